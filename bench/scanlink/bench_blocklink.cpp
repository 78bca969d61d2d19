// Prints the bytes per second of a 1 MB file sent and received with the block protocol over a
// pseudo-terminal, beside the raw rate of the same pseudo-terminal, so that the protocol's own
// cost shows as a ratio. The link runs with its real time-outs.
#include "blocklink.h"
#include "messageservice.h"
#include "ptypair.h"
#include "terminalsimulator.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// 1,048,576 bytes, the figure both rates divide by.
constexpr int kSize = 1024 * 1024;

// Printable characters from 0x21 to 0x7E (the upper bound of bounded is exclusive), with a newline
// at every index where i % 80 == 79, so lines of 79 characters; the fixed seed 42 gives the same
// bytes on every run.
QByteArray textData() {
    QRandomGenerator rng(42);
    QByteArray d(kSize, ' ');
    for (int i = 0; i < kSize; ++i)
        d[i] = (i % 80 == 79) ? '\n' : char(rng.bounded(0x21, 0x7F));
    return d;
}

// Raw rate: the program's side writes, the terminal's side reads, nothing else.
double rawRate(const QByteArray &data) {
    PtyPair pty;
    // O_NOCTTY keeps the slave from becoming the controlling terminal of this process.
    const int slave = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QElapsedTimer clock;
    clock.start();
    // The master is drained on its own thread while this thread writes; with nothing reading, the
    // writes would stall once the pseudo-terminal's buffer filled. The reader stops at the full
    // size, or early on end of file or error.
    std::thread reader([&] {
        QByteArray buf(65536, '\0');
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t r = ::read(pty.masterFd(), buf.data(), size_t(buf.size()));
            if (r <= 0)
                break;
            got += r;
        }
    });
    qsizetype done = 0;
    while (done < data.size()) {
        // A write may take only part of what is offered, so done advances by what was written and
        // the rest is offered again.
        const ssize_t w = ::write(slave, data.constData() + done, size_t(data.size() - done));
        if (w <= 0)
            break;
        done += w;
    }
    // Joining before the clock is read makes the time run until the last byte has been read, not
    // just written.
    reader.join();
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    ::close(slave);
    return double(data.size()) / secs;
}

double protocolRate(const QByteArray &data, bool send, const testsupport::ScratchHome &home) {
    PtyPair pty;
    // The slave is named COM1 in ports.ini, and the link is then called with port 1; both files
    // are rewritten on each call, so the send run and the receive run share one scratch home.
    home.writeFile(QStringLiteral("ports.ini"), "[ports]\nCOM1=" + pty.slavePath().toLocal8Bit() + "\n");
    home.writeFile(QStringLiteral("RK.txt"), data);
    TerminalSimulator::Script script;
    // The simulator plays the other end: it receives when the link sends, and sends when the link
    // receives.
    script.role = send ? TerminalSimulator::Role::Receiver : TerminalSimulator::Role::Sender;
    script.data = data;
    script.callIntervalMs = 50;
    TerminalSimulator sim(pty, script);
    BlockLink link;
    sim.start();
    QElapsedTimer clock;
    clock.start();
    const bool ok = send ? link.SendFileBlocks(1, home.file(QStringLiteral("RK.txt")))
                         : link.ReceiveFileBlocks(1, home.file(QStringLiteral("temp.TXT")));
    // Only the link's own call is timed; finish, and its wait, come after the clock is read.
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    const auto &r = sim.finish(10000);
    // A failed or damaged transfer still returns a rate; it is only flagged by the printed line.
    const bool intact = send ? r.payload == data : home.readFile(QStringLiteral("temp.TXT")) == data;
    if (!ok || !intact)
        std::printf("  (transfer %s)\n", ok ? "arrived damaged" : "failed");
    return double(data.size()) / secs;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    testsupport::ScratchHome home;
    RecordingMessageService messages;
    const QByteArray data = textData();

    const double raw = rawRate(data);
    const double sent = protocolRate(data, true, home);
    const double received = protocolRate(data, false, home);
    // 115200 baud at ten bits a byte is 115200 / 10 = 11520 bytes a second.
    std::printf("1 MB over a pseudo-terminal (the 115200 baud wire itself carries 11520 B/s)\n");
    std::printf("  raw pseudo-terminal : %12.0f B/s\n", raw);
    // The ratio is how many times faster the bare pseudo-terminal is: raw 40,000,000 B/s against
    // 4,000,000 B/s through the protocol prints 10.0.
    std::printf("  SendFileBlocks      : %12.0f B/s   raw/protocol %.1f\n", sent, raw / sent);
    std::printf("  ReceiveFileBlocks   : %12.0f B/s   raw/protocol %.1f\n", received, raw / received);
    return 0;
}
