#pragma once

// Registers every window the main window's commands open (CommandTable::setChildWindow /
// setDialog). Each window of the program adds its line in shellwindows.cpp; the program calls
// this once before the main window is created.
void registerShellWindows();
