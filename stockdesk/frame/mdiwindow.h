#pragma once

#include "windowcontext.h"

#include <QKeySequence>
#include <QList>
#include <QStyle>
#include <QWidget>

#include <functional>

class QToolBar;
class QToolButton;

// The skeleton of every MDI child window: the context it was made with, a toolbar built from a
// small table whose keys work while the focus is anywhere in the window, opening maximised, and
// maybeSave() before it closes (its own close box, close-all, quitting the program).
class MdiWindow : public QWidget {
    Q_OBJECT
public:
    struct ToolCommand {
        QString name; // object name of the button, the legacy control name ("tbOk")
        QString tip;  // tooltip, naming the key when there is one
        QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
        QKeySequence key;
        std::function<void()> run;
        bool separatorBefore = false;
    };

    explicit MdiWindow(const WindowContext &context, QWidget *parent = nullptr);

    const WindowContext &context() const { return context_; }
    TdmPublic &dm() const { return *context_.dm; }
    ShellServices *shell() const { return context_.shell; }

    // Whether the window may close now; a window with unsaved work asks here. The main window asks
    // every child before the program ends (Closing::Program).
    enum class Closing { Window, Program };
    virtual bool maybeSave(Closing why) {
        Q_UNUSED(why);
        return true;
    }
    // Commands open the window maximised unless it says otherwise.
    virtual bool opensMaximized() const { return true; }

    QToolButton *toolButton(const QString &name) const;

protected:
    // A toolbar of tool buttons from the table; each key is bound to its command for the whole
    // window, so it works wherever the focus is inside the window, and wins over a main-window
    // command with the same key while the focus is here (Ctrl+Z resets a document here, and opens
    // the movement report elsewhere).
    QToolBar *buildToolBar(const QList<ToolCommand> &commands);
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Called once the window is sure to close, before it is destroyed.
    virtual void windowClosing() {}
    void closeEvent(QCloseEvent *event) override;

private:
    QToolButton *buttonForKey(const QKeyEvent *event) const;

    WindowContext context_;
    QList<QPair<QKeySequence, QToolButton *>> keys_;
};
