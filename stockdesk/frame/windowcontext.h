#pragma once

class QWidget;
class ShellServices;
class TdmPublic;

// What a window factory hands to every window it creates: the book's data module and the main
// window's services. `shell` is null where a window runs without a main window (tests, tools).
struct WindowContext {
    TdmPublic *dm = nullptr;
    ShellServices *shell = nullptr;
    QWidget *mainWindow = nullptr;
};
