#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

// Brings the window of a program this one started to the front once it shows. A window that
// appears while another program has the focus is often kept behind it by the window manager;
// on X11 the manager is asked to activate it as a pager would (_NET_ACTIVE_WINDOW naming the
// client window whose _NET_WM_PID is the program's), which it honours. Without an X display, or
// when no such window shows in time, nothing happens.
class ProgramWindow : public QObject {
    Q_OBJECT
public:
    explicit ProgramWindow(QObject *parent = nullptr);
    ~ProgramWindow() override;

    // Watches for a window of process `pid` for up to `timeoutMs`; a new call replaces the last.
    void bringToFront(qint64 pid, int timeoutMs = kWaitMs);
    bool watching() const { return timer_.isActive(); }

    static constexpr int kWaitMs = 8000;
    static constexpr int kLookMs = 100;

Q_SIGNALS:
    // The manager was asked to activate this window.
    void activationAsked(quint32 window);

private:
    struct X11;
    void look();
    void stop();

    std::unique_ptr<X11> x11_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 pid_ = 0;
    int timeoutMs_ = 0;
};
