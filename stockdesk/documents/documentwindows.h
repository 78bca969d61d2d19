#pragma once

// Registers the stock document windows (stock-in, stock-out, production requisition and
// return) with the main window's command table.
void registerDocumentWindows();
