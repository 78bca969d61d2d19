#include "documentwindows.h"

#include "session/commandtable.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"

#include <QMdiSubWindow>
#include <QTimer>

namespace {

// The commands open a document window maximized; the frame exists once the window is shown.
QWidget *maximized(QWidget *w) {
    QTimer::singleShot(0, w, [w] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->showMaximized();
    });
    return w;
}

} // namespace

void registerDocumentWindows() {
    CommandTable::setChildWindow(QStringLiteral("TfrmDuctIn"),
                                 {false, [](QWidget *, int) { return maximized(new TfrmDuctIn); }, {}});
    CommandTable::setChildWindow(QStringLiteral("TfrmDuctInBack"),
                                 {false, [](QWidget *, int) { return maximized(new TfrmDuctInBack); }, {}});
}
