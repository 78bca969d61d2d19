#pragma once

// Registers the windows of barcode capture with the main window's command table.
void registerCaptureWindows();
