#include "mdiwindow.h"

#include "mdichild.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace {

const char *const kLeavesKeys = "sdLeavesCommandKeys";

// Sits on a field that leaves the command keys: the key is neither claimed nor typed there, so
// it goes on to the window and the menu.
class CommandKeyPass : public QObject {
public:
    explicit CommandKeyPass(QLineEdit *edit) : QObject(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (!edit || !MdiWindow::passesCommandKey(edit, key))
            return false;
        // Ignored and taken: the parents see the key, the field does not.
        key->ignore();
        return true;
    }
};

} // namespace

QString MdiWindow::tipForKey(const QString &tip, const QKeySequence &key) {
    static const QRegularExpression named(QStringLiteral("\\(([^()]+)\\)\\s*$"));
    const QRegularExpressionMatch m = named.match(tip);
    if (!m.hasMatch())
        return tip;
    const QKeySequence said = QKeySequence::fromString(m.captured(1).trimmed(), QKeySequence::PortableText);
    if (said.count() != 1 || said[0].key() == Qt::Key_unknown)
        return tip; // a note in brackets, not a key
    // A letter alone is no command key ("方案(A)"); a key with Ctrl or Alt, or F5, Del, ... is.
    const bool commandKey = said[0].keyboardModifiers() != Qt::NoModifier || said[0].key() >= Qt::Key_Escape;
    if (!commandKey || said.matches(key) == QKeySequence::ExactMatch)
        return tip;
    return tip.left(m.capturedStart()).trimmed();
}

MdiWindow::MdiWindow(const WindowContext &context, QWidget *parent) : QWidget(parent), context_(context) {}

QToolButton *MdiWindow::toolButton(const QString &name) const {
    return findChild<QToolButton *>(name);
}

QToolBar *MdiWindow::buildToolBar(const QList<ToolCommand> &commands) {
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    for (const ToolCommand &c : commands) {
        if (c.separatorBefore)
            bar->addSeparator();
        auto *b = new QToolButton(bar);
        b->setObjectName(c.name);
        // The tip names the key only when it is bound: a key that does nothing is not offered.
        b->setToolTip(tipForKey(c.tip, c.key));
        if (c.icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(c.icon));
        b->setAutoRaise(true);
        const auto run = c.run;
        connect(b, &QToolButton::clicked, this, [run] {
            if (run)
                run();
        });
        bar->addWidget(b);
        if (!c.key.isEmpty())
            keys_.append({c.key, b, nullptr});
    }
    return bar;
}

void MdiWindow::bindKey(const QKeySequence &key, QAction *action) {
    if (!key.isEmpty() && action)
        keys_.append({key, nullptr, action});
}

void MdiWindow::leaveCommandKeys(QLineEdit *edit) {
    if (!edit || edit->property(kLeavesKeys).toBool())
        return;
    edit->setProperty(kLeavesKeys, true);
    edit->installEventFilter(new CommandKeyPass(edit));
}

bool MdiWindow::passesCommandKey(const QLineEdit *edit, const QKeyEvent *event) {
    const bool noTyping = edit->property(kLeavesKeys).toBool() || edit->isReadOnly();
    if (!noTyping)
        return false;
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (event->matches(QKeySequence::Copy))
        return !edit->hasSelectedText();
    if (event->matches(QKeySequence::Cut))
        return edit->isReadOnly() || !edit->hasSelectedText();
    if (event->matches(QKeySequence::Paste))
        return edit->isReadOnly();
    // Letters and digits with Ctrl or Alt are commands; the keys that move in the text stay.
    const int k = event->key();
    return (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9);
}

void MdiWindow::closeEvent(QCloseEvent *event) {
    if (!MdiChild::confirmationRemoved(this) && !maybeSave(Closing::Window)) {
        event->ignore();
        return;
    }
    windowClosing();
    event->accept();
}

const MdiWindow::WindowKey *MdiWindow::keyFor(const QKeyEvent *event) const {
    if (keys_.isEmpty())
        return nullptr;
    const QKeySequence pressed(event->keyCombination());
    for (const WindowKey &k : keys_)
        if ((k.button || k.action) && k.key.matches(pressed) == QKeySequence::ExactMatch)
            return &k;
    return nullptr;
}

void MdiWindow::trigger(const WindowKey &key) {
    if (key.button) {
        if (key.button->isEnabled())
            key.button->click();
    } else if (key.action && key.action->isEnabled()) {
        key.action->trigger();
    }
}

bool MdiWindow::event(QEvent *event) {
    // A key of this window's table is taken as a key press here instead of going to the
    // shortcut map, where the main window's command with the same key would make it ambiguous
    // (and Alt+S would open the menu 系统(&S)). A text field that wants the key (Ctrl+Z to undo
    // typing) has already taken it by then; a field that leaves the command keys has not.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (keyFor(key)) {
            // The press goes to the focused child first; it is taken there (eventFilter), so that
            // a field never types the letter of an Alt key nor a list searches for it.
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus != this && isAncestorOf(focus)) {
                claimed_ = key->keyCombination();
                claimedFrom_ = focus;
                focus->installEventFilter(this);
            }
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool MdiWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && claimedFrom_ && watched == claimedFrom_) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ours = key->keyCombination() == claimed_;
        claimedFrom_ = nullptr;
        if (const WindowKey *k = ours ? keyFor(key) : nullptr) {
            const WindowKey run = *k;
            event->accept();
            trigger(run);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MdiWindow::keyPressEvent(QKeyEvent *event) {
    if (const WindowKey *k = keyFor(event)) {
        claimedFrom_ = nullptr;
        const WindowKey run = *k;
        event->accept();
        trigger(run);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MdiWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A read-only field shows a value; the menu's keys work there as elsewhere in the window.
    if (!fieldsLeft_) {
        fieldsLeft_ = true;
        const QList<QLineEdit *> edits = findChildren<QLineEdit *>();
        for (QLineEdit *e : edits)
            if (!e->property(kLeavesKeys).toBool())
                e->installEventFilter(new CommandKeyPass(e));
    }
}
