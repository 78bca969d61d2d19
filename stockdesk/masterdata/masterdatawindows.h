#pragma once

// Plugs the product registry into the main window's command table.
void registerMasterdataWindows();
