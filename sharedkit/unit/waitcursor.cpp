/*
 * Sets Qt's override wait cursor on construction and restores it on destruction, only when a
 * QGuiApplication exists.
 */
#include "waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace sharedkit {

WaitCursor::WaitCursor() {
    if (qGuiApp) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        active_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (active_)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace sharedkit
