#pragma once

// Registers the stock-in and stock-out windows with the main window's command table.
void registerDocumentWindows();
