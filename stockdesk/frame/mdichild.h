#pragma once

#include <QString>

class QWidget;

// What the main window knows about one of its MDI child windows. A child window that asks
// before closing checks confirmationRemoved() in its close handler first: the main window's
// close-all and re-login take the question away so that no window can refuse.
class MdiChild {
public:
    static void removeConfirmation(QWidget *window);
    static bool confirmationRemoved(const QWidget *window);

    static void setIdentity(QWidget *window, const QString &windowClass, int kind);
    static QString windowClass(const QWidget *window);
    static int kind(const QWidget *window);
};
