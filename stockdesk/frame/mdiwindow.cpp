#include "mdiwindow.h"

#include "mdichild.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>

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
        b->setToolTip(c.tip);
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
            keys_.append({c.key, b});
    }
    return bar;
}

void MdiWindow::closeEvent(QCloseEvent *event) {
    if (!MdiChild::confirmationRemoved(this) && !maybeSave(Closing::Window)) {
        event->ignore();
        return;
    }
    windowClosing();
    event->accept();
}

QToolButton *MdiWindow::buttonForKey(const QKeyEvent *event) const {
    if (keys_.isEmpty())
        return nullptr;
    const QKeySequence pressed(event->keyCombination());
    for (const auto &k : keys_)
        if (k.first.matches(pressed) == QKeySequence::ExactMatch)
            return k.second;
    return nullptr;
}

bool MdiWindow::event(QEvent *event) {
    // A key of this window's table is taken as a key press here instead of going to the
    // shortcut map, where the main window's command with the same key would make it ambiguous.
    // A text field that wants the key (Ctrl+Z to undo typing) has already taken it by then.
    if (event->type() == QEvent::ShortcutOverride && buttonForKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void MdiWindow::keyPressEvent(QKeyEvent *event) {
    if (QToolButton *b = buttonForKey(event)) {
        // The key works only while the button would: a disabled button ignores its key too.
        if (b->isEnabled())
            b->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
