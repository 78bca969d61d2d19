#pragma once

// Plugs the inventory reports into the main window's command table.
void registerReportWindows();
