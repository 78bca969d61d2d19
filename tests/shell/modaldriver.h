#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the next modal dialog of type T as soon as it runs, the way a user would; the call
// that opened it (exec()) then returns. Gives up after a few seconds so a test fails instead of
// hanging.
template <class T> void onNextModal(std::function<void(T *)> act) {
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dlg);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        }
    });
    timer->start();
}
