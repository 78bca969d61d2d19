#pragma once

#include <QString>
#include <QWidget>

// What a working window may ask of the main window that holds it. The main window implements it;
// windows get it from their factory (WindowContext) and never reach the main window otherwise.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // What an account is told when it opens a command it does not hold, by the menu, the toolbar
    // or from another window alike.
    static QString noPermissionText() { return QStringLiteral("您没有被授权使用该功能！"); }

    // Opens the window of a command, or brings the open one forward. Every way into a window
    // comes through here (the menu, the toolbar and one window opening another), and here the
    // logged-in account's permission for the command is checked first, with mayUse(): an account
    // without it gets null, noPermissionText() in `why` or, without `why`, in the shell's own box.
    // Null with `why` set also when the command opens no window.
    QWidget *openWindow(const QString &commandId, QString *why = nullptr) {
        if (!mayUse(commandId)) {
            if (why)
                *why = noPermissionText();
            else
                tellNoPermission();
            return nullptr;
        }
        return openPermitted(commandId, why);
    }
    // The open window of a command, or null; opens nothing.
    virtual QWidget *openedWindow(const QString &commandId) const = 0;
    // The logged-in account.
    virtual QString currentAccount() const = 0;
    // Whether the logged-in account holds the permission of a command (a command without a
    // permission code is open to every account). The one check openWindow() makes; a window asks
    // it only to decide whether to offer a way into another command at all (a row menu's entry).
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

protected:
    // Opens (or brings forward) the window of a command the account may use; only openWindow()
    // calls it.
    virtual QWidget *openPermitted(const QString &commandId, QString *why) = 0;
    // The refusal of openWindow() when the caller gave no `why`: the box the menu shows.
    virtual void tellNoPermission() = 0;
};
