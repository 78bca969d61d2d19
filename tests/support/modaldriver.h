#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the next modal window of type T as a user would, as soon as it shows; the exec() that
// opened it then returns. Closes whatever modal window is up after a few seconds instead, so a
// test fails rather than hangs. The returned guard may be deleted to call it off.
template <class T> QPointer<QTimer> onNextModal(std::function<void(T *)> act) {
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        }
    });
    timer->start();
    return timer;
}
