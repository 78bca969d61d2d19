#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done()` holds or `ms` pass. Unlike QTest::qWaitFor it never sleeps
// between rounds, so a fast timer keeps its pace while the test waits.
template <typename Predicate> bool waitUntil(Predicate done, int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the loop wakes even when nothing else is going on
    wake.start(20);
    QEventLoop loop;
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
