#pragma once

#include <QString>
#include <QWidget>

// What a working window may ask of the main window that holds it. The main window implements it;
// windows get it from their factory (WindowContext) and never reach the main window otherwise.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Opens the window of a command, or brings the open one forward, without checking the
    // account's permissions (as one window opening another). Null with `why` set when the command
    // opens no window.
    virtual QWidget *openWindow(const QString &commandId, QString *why = nullptr) = 0;
    // The open window of a command, or null; opens nothing.
    virtual QWidget *openedWindow(const QString &commandId) const = 0;
    // The logged-in account.
    virtual QString currentAccount() const = 0;
    // Whether the logged-in account holds the permission of a command (a command without a
    // permission code is open to every account). For shortcuts into a command's window that do
    // not pass through the menu, such as a row menu.
    virtual bool mayUse(const QString &commandId) const = 0;

    // The typed form of openWindow: the window as the interface the caller needs, or null with
    // `why` telling the user what went wrong.
    template <class T> T *openWindowAs(const QString &commandId, QString *why = nullptr) {
        QWidget *w = openWindow(commandId, why);
        T *typed = dynamic_cast<T *>(w);
        if (w && !typed && why)
            *why = QStringLiteral("窗口“%1”不能接收这项操作。").arg(w->windowTitle());
        return typed;
    }
    template <class T> T *openedWindowAs(const QString &commandId) const {
        return dynamic_cast<T *>(openedWindow(commandId));
    }
};
