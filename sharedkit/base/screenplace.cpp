/*
 * Centres a window's frame on the available area of its screen, leaving out taskbars and panels.
 */
#include "screenplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kit {

void centreOnScreen(QWidget *window) {
    // A window with no screen yet uses the primary screen. If there is no screen at all, the
    // window is not moved.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace kit
