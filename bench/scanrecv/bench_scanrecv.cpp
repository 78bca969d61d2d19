// Prints how fast a 1 MB upload goes through the receiver over a pseudo-terminal at the 38400
// setting, beside what the bare pseudo-terminal carries and what a real 38400 line would take.
#include "messageservice.h"
#include "terminalsimulator.h"
#include "uploadreceiver.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// 1,048,576 bytes, or 512 frames of 2 KB.
constexpr int kUpload = 1 << 20;

// Bytes a second from master to slave on a bare pseudo-terminal in raw mode.
double rawRate(qint64 total) {
    PtyPair pty;
    const int slave = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    // Raw mode stops the line discipline from echoing, translating or holding bytes back until a
    // newline, and the flush drops anything already queued, so only the written bytes are counted.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::tcflush(slave, TCIOFLUSH);
    QElapsedTimer clock;
    clock.start();
    // The writer offers 4,096-byte blocks to the master; when a write takes nothing, it waits up
    // to 10 ms for room before trying again.
    std::thread writer([&] {
        QByteArray block(4096, 'x');
        qint64 sent = 0;
        while (sent < total) {
            const ssize_t n =
                ::write(pty.masterFd(), block.constData(), size_t(qMin<qint64>(block.size(), total - sent)));
            if (n > 0) {
                sent += n;
            } else {
                pollfd p{pty.masterFd(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    });
    qint64 received = 0;
    char buf[65536];
    // The slave is read on this thread until every byte has arrived; the clock is read only after
    // the writer has been joined.
    while (received < total) {
        const ssize_t n = ::read(slave, buf, sizeof buf);
        if (n > 0)
            received += n;
    }
    writer.join();
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::close(slave);
    return total / seconds;
}

// ok holds only when the receiver ended with Done and the file on disk matches the upload byte for
// byte; seconds runs from Start until the close; lineSpeed is what the receiver reports.
struct UploadFigures {
    bool ok = false;
    double seconds = 0;
    int lineSpeed = 0;
};

UploadFigures upload(int tickMs) {
    UploadFigures f;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The receiver works in the current directory, so the temporary directory is made current for
    // the run, dt900.set is written there, and the previous directory is restored before
    // returning.
    QDir::setCurrent(dir.path());
    QFile set(dir.filePath(QStringLiteral("dt900.set")));
    if (set.open(QIODevice::WriteOnly))
        set.write("38400");
    set.close();

    PtyPair pty;
    RecordingMessageService messages;
    UploadReceiver rx(pty.slavePath());
    rx.setTickInterval(tickMs);
    bool closed = false;
    // closeRequested is answered by CloseDown, and closed takes its result, which is what
    // waitUntil polls for.
    QObject::connect(&rx, &UploadReceiver::closeRequested, &rx, [&] { closed = rx.CloseDown(); });
    TerminalSimulator sim(pty.masterFd());
    QByteArray data(kUpload, Qt::Uninitialized);
    // The pattern repeats every 256 bytes: index 37 gives 259 & 0xFF = 3.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7) & 0xFF);
    sim.addFile(QStringLiteral("BIG.BIN"), data);
    sim.start();
    QElapsedTimer clock;
    clock.start();
    if (rx.Start() && waitUntil([&] { return closed; }, 600000)) {
        f.seconds = clock.nsecsElapsed() / 1e9;
        QFile out(dir.filePath(QStringLiteral("BIG.BIN")));
        f.ok =
            rx.lastReason() == UploadReceiver::Done && out.open(QIODevice::ReadOnly) && out.readAll() == data;
    }
    f.lineSpeed = rx.lineSpeed();
    sim.stop();
    QDir::setCurrent(previous);
    return f;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // 64 MiB is sent for the raw figure, so the bare rate is measured over much more data than the
    // upload.
    const double raw = rawRate(64LL << 20);
    std::printf("%-44s : %10.1f KB/s\n", "raw pseudo-terminal, master to slave", raw / 1024);
    // 38400 / 10 = 3840 bytes a second, so 1,048,576 bytes take about 273 s.
    const double line = 38400.0 / 10; // 8N1: ten bits a byte
    std::printf("%-44s : %10.1f KB/s, 1 MB in %.0f s\n", "a real 38400 line (8N1), for comparison",
                line / 1024, kUpload / line);
    // The same upload runs with a 10 ms and then a 1 ms receiver tick.
    for (int tick : {10, 1}) {
        const UploadFigures f = upload(tick);
        // The time a frame is seconds × 1000 / 512: 2.56 s gives 5.0 ms; a failed run prints a
        // rate of 0.
        std::printf(
            "1 MB upload at the %d setting, %2d ms tick : %10.1f KB/s, %.2f s, %.1f ms a 2 KB frame%s\n",
            f.lineSpeed, tick, f.ok ? kUpload / f.seconds / 1024 : 0.0, f.seconds,
            f.seconds * 1000 / (kUpload / 2048.0), f.ok ? "" : "  FAILED");
    }
    return 0;
}
