#pragma once

#include "windowcontext.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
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

    // A field that takes barcodes and nothing else typed (a scan field): the keys of the menu and of
    // the window pass through it as if it had no text. Only Ctrl+C (and Ctrl+X) with selected text
    // copy, and Ctrl+V pastes. A read-only field of a window behaves so too.
    static void leaveCommandKeys(QLineEdit *edit);
    // The tooltip as shown for a command bound to `key`: a key named at its end in brackets
    // ("删除(DEL)") that is not that key is left out.
    static QString tipForKey(const QString &tip, const QKeySequence &key);
    // Whether the field lets that key through to the menu and the window.
    static bool passesCommandKey(const QLineEdit *edit, const QKeyEvent *event);

protected:
    // A toolbar of tool buttons from the table; each key is bound to its command for the whole
    // window, so it works wherever the focus is inside the window, and wins over a main-window
    // command with the same key while the focus is here (Ctrl+Z resets a document here, and opens
    // the movement report elsewhere).
    QToolBar *buildToolBar(const QList<ToolCommand> &commands);
    // A key of the window for a command that is an action (a toolbar of actions); it works as the
    // keys of buildToolBar do.
    void bindKey(const QKeySequence &key, QAction *action);
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Called once the window is sure to close, before it is destroyed.
    virtual void windowClosing() {}
    void closeEvent(QCloseEvent *event) override;

private:
    struct WindowKey {
        QKeySequence key;
        QPointer<QToolButton> button;
        QPointer<QAction> action;
    };
    const WindowKey *keyFor(const QKeyEvent *event) const;
    // Runs the key's command when it is enabled (a disabled button ignores its key too).
    static void trigger(const WindowKey &key);

    WindowContext context_;
    QList<WindowKey> keys_;
    // A key claimed for this window while the focus was in a child: its press is taken from that
    // child before the child can type it ("s" of Alt+S into a text field).
    QKeyCombination claimed_;
    QPointer<QWidget> claimedFrom_;
    bool fieldsLeft_ = false;
};
