#pragma once

// Registers the personnel window with the command table.
void registerPersonnelWindows();
