/*
 * Keeps each MDI child's close-confirmation flag, window class and kind as dynamic Qt properties
 * on the widget itself, so no separate registry is needed.
 */
#include "mdichild.h"

#include <QVariant>
#include <QWidget>

namespace {
const char *const kNoConfirm = "sdNoCloseConfirm";
const char *const kClass = "sdWindowClass";
const char *const kKind = "sdKind";
} // namespace

void MdiChild::removeConfirmation(QWidget *window) {
    window->setProperty(kNoConfirm, true);
}

bool MdiChild::confirmationRemoved(const QWidget *window) {
    return window->property(kNoConfirm).toBool();
}

void MdiChild::setIdentity(QWidget *window, const QString &windowClass, int kind) {
    window->setProperty(kClass, windowClass);
    window->setProperty(kKind, kind);
}

QString MdiChild::windowClass(const QWidget *window) {
    return window->property(kClass).toString();
}

// A window that was never given an identity reports -1, the same value a command with no kind
// uses.
int MdiChild::kind(const QWidget *window) {
    const QVariant v = window->property(kKind);
    return v.isValid() ? v.toInt() : -1;
}
