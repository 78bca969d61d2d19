#include "mdiwindow.h"

#include "mdichild.h"

#include <QAction>
#include <QCloseEvent>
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
        if (!c.key.isEmpty()) {
            auto *a = new QAction(this);
            a->setObjectName(c.name + QStringLiteral("Key"));
            a->setShortcut(c.key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // The key works only while the button would: a disabled button ignores its key too.
            connect(a, &QAction::triggered, b, [b] {
                if (b->isEnabled())
                    b->click();
            });
            addAction(a);
        }
    }
    return bar;
}

void MdiWindow::closeEvent(QCloseEvent *event) {
    if (!MdiChild::confirmationRemoved(this) && !maybeSave()) {
        event->ignore();
        return;
    }
    windowClosing();
    event->accept();
}
