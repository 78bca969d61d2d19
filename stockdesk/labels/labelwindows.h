#pragma once

// Registers the windows of barcode batches and label printing with the main window's command
// table.
void registerLabelWindows();
