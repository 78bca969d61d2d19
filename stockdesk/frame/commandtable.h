#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include "windowcontext.h"

#include <functional>

class QWidget;

// One command of the main window, as data: the menus, the toolbar and the permission gating
// are all built from these rows.
struct ShellCommand {
    QString id;      // stable key, used by the toolbar and by callers
    QString menu;    // the main menu that holds it
    QString submenu; // a submenu of that menu, or empty
    QString caption;
    QString code; // permission code; empty: never gated
    QKeySequence shortcut;
    bool visible = true; // false: the command exists with its code and shortcut but has no entry
    bool separatorBefore = false;
    QString target; // window class (or dialog) it opens; "main.*" for the main window's own
    int kind = -1;  // kind number handed to the window, -1 for none
};

// The command table of the main window and the factories that windows plug in.
//
// A window built later registers itself here (see shellwindows.cpp) by the class name its
// commands name as target; the main window needs no change for it. A command whose target has
// no factory yet tells the user plainly that it is not available.
class CommandTable {
public:
    // An MDI child window: created as a child of the main window, one per class, or one per
    // class and kind when perKind is set (report and journal windows).
    struct ChildWindow {
        bool perKind = false;
        std::function<QWidget *(const WindowContext &context, int kind)> create;
        // Called when an open window of this kind is brought forward again (a report sets itself
        // up again for the kind, the personnel window turns to its first page). May be empty.
        std::function<void(QWidget *window, int kind)> bringForward;
    };
    // A modal dialog or an action of its own (code lists, backup, restore).
    using Dialog = std::function<void(const WindowContext &context, int kind)>;

    struct ToolButton {
        QString caption;
        QString commandId; // empty: closes the main window
        QKeySequence shortcut;
        bool barBefore = false;
    };

    static const QList<ShellCommand> &commands();
    static const ShellCommand *find(const QString &id);
    static QStringList menus();
    static const QList<ToolButton> &toolbar();

    static void setChildWindow(const QString &target, const ChildWindow &window);
    static void setDialog(const QString &target, const Dialog &dialog);
    static const ChildWindow *childWindow(const QString &target);
    static const Dialog *dialog(const QString &target);
    static void clearFactories();
};
