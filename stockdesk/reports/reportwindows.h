#pragma once

// Plugs the inventory reports and the item history into the main window's command table, and
// gives every list's row menu 单品追溯 for rows with an item barcode.
void registerReportWindows();
