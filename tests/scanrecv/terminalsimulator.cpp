/*
 * Plays the terminal side of an upload over the master end of a pseudo-terminal, on a thread
 * started by start() and joined by stop(). script() waits for the receiver's first poll, then
 * sends the upload header and each file's header and data frames through sendUntilAcked.
 * sendUntilAcked frames the bytes, writes them and reads answers through await, repeating a frame
 * on DLE NAK. Faults set before start() alter or withhold frames chosen by index, while idle() and
 * babble() keep listening for cancels and acknowledgements. The test thread reads the atomic
 * counters, and under mutex_ the error, sent bytes and accepted lengths.
 */
#include "terminalsimulator.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr char DLE = 0x10;
}

// Non-blocking reads and writes let every loop here check stop_ between attempts rather than wait
// inside a system call.
TerminalSimulator::TerminalSimulator(int masterFd) : fd_(masterFd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// Joins the script thread before the object goes away.
TerminalSimulator::~TerminalSimulator() {
    stop();
}

void TerminalSimulator::addFile(const QString &dottedName, const QByteArray &content) {
    // Splits at the last dot, so "RK.TXT" gives RK and TXT. A name without a dot gets an empty
    // extension.
    const qsizetype dot = dottedName.lastIndexOf(u'.');
    const QString name = dot < 0 ? dottedName : dottedName.left(dot);
    const QString ext = dot < 0 ? QString() : dottedName.mid(dot + 1);
    addRawFile(name.toLatin1(), ext.toLatin1(), content);
}

void TerminalSimulator::addRawFile(const QByteArray &name, const QByteArray &ext, const QByteArray &content) {
    // Names longer than 8 bytes and extensions longer than 3 are cut; shorter ones are padded with
    // blanks.
    files_.append({name.left(8).leftJustified(8, ' '), ext.left(3).leftJustified(3, ' '), content});
}

QByteArray TerminalSimulator::frame(const QByteArray &data, bool corruptBcc) {
    QByteArray out;
    out.reserve(data.size() * 2 + 5);
    // DLE STX opens the frame. A DLE inside the data is sent twice so it cannot be read as a
    // control pair.
    out.append(DLE).append(char(0x02));
    for (char c : data) {
        out.append(c);
        if (c == DLE)
            out.append(c);
    }
    out.append(DLE).append(char(0x03));
    // The check byte is the XOR of every byte already in out, including the framing and the
    // doubled DLEs. For data "A", the bytes 10 02 41 10 03 give 0x40. The nonzero mask makes a
    // corrupted check byte always differ from the right one.
    quint8 bcc = 0;
    for (char c : std::as_const(out))
        bcc ^= quint8(c);
    out.append(char(corruptBcc ? bcc ^ 0x5A : bcc));
    return out;
}

QByteArray TerminalSimulator::uploadHeader(int files, quint32 totalBytes) {
    QByteArray h("DT900UPLOAD");
    // The file count takes one byte, then the total goes out most significant byte first:
    // 0x00012345 becomes 00 01 23 45.
    h.append(char(files));
    for (int shift = 24; shift >= 0; shift -= 8)
        h.append(char(totalBytes >> shift));
    return h;
}

QByteArray TerminalSimulator::fileHeader(const QByteArray &name, const QByteArray &ext, quint32 size) {
    // The header is 17 bytes: FH, the 8-byte name, the 3-byte extension and the 4-byte big-endian
    // size.
    QByteArray h("FH");
    h.append(name.left(8).leftJustified(8, ' '));
    h.append(ext.left(3).leftJustified(3, ' '));
    for (int shift = 24; shift >= 0; shift -= 8)
        h.append(char(size >> shift));
    return h;
}

void TerminalSimulator::start() {
    // Both flags are cleared before the thread starts, so a previous run's stop or finish is not
    // seen.
    finished_ = false;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

bool TerminalSimulator::wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    // finished_ is checked every 2 ms, so a false result means the script was still running when
    // ms ran out.
    while (!finished_ && clock.elapsed() < ms)
        ::usleep(2000);
    return finished_;
}

void TerminalSimulator::stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

QString TerminalSimulator::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

QByteArray TerminalSimulator::sentBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

QList<int> TerminalSimulator::acceptedLengths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

void TerminalSimulator::fail(const QString &what) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first failure is kept; later calls leave it as is.
    if (error_.isEmpty())
        error_ = what;
}

void TerminalSimulator::send(const QByteArray &bytes) {
    {
        // Bytes are recorded before they are written, so sentBytes() includes a frame even when
        // stop cuts its writing short.
        std::lock_guard<std::mutex> lock(mutex_);
        sent_ += bytes;
    }
    qsizetype done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // When nothing was written, this waits up to 20 ms for room on the line before trying
        // again.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
}

TerminalSimulator::Answer TerminalSimulator::await(bool wantRequest, bool wantPoll) {
    // The receiver's messages: polls (P&&&&&& DLE ENQ) between answers are skipped; the request is
    // DLE ACK followed by its frame, a plain acknowledgement is DLE ACK alone.
    static const QByteArray request =
        QByteArray("\x10\x06\x10\x02\x20\x23\x26\x26\x26\x26\x26\x26\x10\x03\x02");
    // The timeout counts from entry, not from the last byte received.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Scans for DLE pairs. Other bytes are stepped over and stay in pending_ until a later
        // pair's removal takes them.
        for (qsizetype i = 0; i + 1 < pending_.size(); ++i) {
            if (pending_[i] != DLE)
                continue;
            const char c = pending_[i + 1];
            // A poll is consumed. Unless a poll is wanted, the scan restarts from the beginning of
            // what remains.
            if (c == 0x05) {
                ++polls_;
                pending_.remove(0, i + 2);
                if (wantPoll)
                    return Answer::Poll;
                i = -1;
                continue;
            }
            if (c == 0x15) {
                pending_.remove(0, i + 2);
                ++naks_;
                return Answer::Nak;
            }
            if (c == 0x08) {
                pending_.remove(0, i + 2);
                cancel_ = true;
                return Answer::Cancel;
            }
            if (c == 0x06) {
                // A DLE ACK may begin the full request, so too few bytes means reading more before
                // deciding. A DLE ACK not followed by the request counts as a plain
                // acknowledgement.
                if (wantRequest) {
                    if (pending_.size() - i < request.size())
                        break; // the rest of the request is still on its way
                    if (pending_.mid(i, request.size()) == request) {
                        pending_.remove(0, i + request.size());
                        return Answer::Request;
                    }
                }
                pending_.remove(0, i + 2);
                return Answer::Ack;
            }
        }
        // Stop and timeout are checked only after the scan, so answers already read are still
        // returned.
        if (stop_)
            return Answer::Stopped;
        if (clock.elapsed() > answerTimeoutMs_)
            return Answer::TimedOut;
        pollfd p{fd_, POLLIN, 0};
        // Waits up to 10 ms for input. On hangup or error it sleeps 5 ms so the loop does not
        // spin.
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                pending_.append(buf, n);
        } else if (p.revents & (POLLHUP | POLLERR)) {
            ::usleep(5000);
        }
    }
}

bool TerminalSimulator::sendUntilAcked(const QByteArray &data, bool wantRequest) {
    // The index is taken once per frame, so repeats after DLE NAK share it, and each fault below
    // applies only to the first try.
    const int index = frameIndex_++;
    // From silentAfter_ on nothing is sent. idle() returns only on stop, and the false return ends
    // the script.
    if (silentAfter_ >= 0 && index >= silentAfter_) {
        idle();
        return false;
    }
    bool firstTry = true;
    for (;;) {
        const bool corrupt = firstTry && corruptBcc_.contains(index);
        QByteArray body = data;
        // The extra byte is added before framing, so the check byte still matches and only the
        // length is wrong.
        if (firstTry && lengthen_.contains(index))
            body.append('X');
        const bool stall = firstTry && stall_.contains(index);
        const int splitPause = firstTry ? split_.value(index, -1) : -1;
        const bool flip = firstTry && flip_.contains(index);
        firstTry = false;
        // Stale input is cleared before each send, so an answer left over from an earlier frame is
        // not taken for this one's.
        drainInput();
        QByteArray bytes = frame(body, corrupt);
        if (flip) {
            const Flip f = flip_.value(index);
            // A negative offset counts from the end: in a 12-byte frame, -1 is byte 11, the check
            // byte.
            const qsizetype at = f.offset < 0 ? bytes.size() + f.offset : f.offset;
            bytes[at] = char(quint8(bytes.at(at)) ^ f.mask);
        }
        if (stall) {
            // Sends half the frame, then stays silent until stop.
            send(bytes.left(bytes.size() / 2));
            idle();
            return false;
        }
        if (splitPause >= 0) {
            send(bytes.left(bytes.size() / 2));
            QElapsedTimer pause;
            pause.start();
            while (!stop_ && pause.elapsed() < splitPause)
                ::usleep(2000);
            send(bytes.mid(bytes.size() / 2));
        } else {
            send(bytes);
        }
        const Answer a = await(wantRequest);
        // A NAK sends the frame again, now without the injected faults.
        if (a == Answer::Nak)
            continue;
        if ((wantRequest && a == Answer::Request) || (!wantRequest && a == Answer::Ack)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // This records the length of the body as accepted, so a lengthened frame accepted
                // on its first try counts its extra byte.
                accepted_.append(int(body.size()));
            }
            // Once the chosen frame is accepted, noise replaces the next frame and the script
            // ends.
            if (index == babbleAfter_) {
                babble();
                return false;
            }
            return true;
        }
        // Stopped ends the loop without recording an error.
        if (a == Answer::TimedOut)
            fail(QStringLiteral("no answer to frame %1").arg(index));
        else if (a == Answer::Cancel)
            fail(QStringLiteral("cancelled at frame %1").arg(index));
        else if (a != Answer::Stopped)
            fail(QStringLiteral("unexpected answer to frame %1").arg(index));
        return false;
    }
}

void TerminalSimulator::drainInput() {
    // Whatever the receiver said before this frame (a repeated poll or acknowledgement) is old news.
    char buf[4096];
    // On the non-blocking descriptor, read returns -1 once nothing is left, which ends the drain.
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
    pending_.clear();
}

bool TerminalSimulator::listen() {
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0)
        return false;
    pending_.append(buf, n);
    // Each DLE pair is counted once by stepping over its second byte. A DLE left as the last byte
    // is kept for its partner in the next read, so 10 06 10 counts one acknowledgement and keeps
    // 10.
    for (qsizetype i = 0; i + 1 < pending_.size(); ++i) {
        if (pending_[i] != DLE)
            continue;
        if (pending_[i + 1] == 0x08) {
            cancel_ = true;
            if (babbling_)
                cancelWhileBabbling_ = true;
        } else if (pending_[i + 1] == 0x06) {
            ++silentAcks_;
        } else if (pending_[i + 1] == 0x05) {
            ++polls_;
        }
        ++i;
    }
    pending_ = pending_.endsWith(DLE) ? QByteArray(1, DLE) : QByteArray();
    return true;
}

void TerminalSimulator::idle() {
    // Silent, but still listening for the receiver's cancel message.
    while (!stop_) {
        if (!listen())
            ::usleep(5000);
    }
}

void TerminalSimulator::babble() {
    // Bytes that never make a frame, listening all the while.
    drainInput();
    babbling_ = true;
    QElapsedTimer clock;
    clock.start();
    while (!stop_ && clock.elapsed() < babbleForMs_) {
        // Noise byte k goes out once k intervals have passed. With 50 ms over 200 ms, bytes go
        // near 0, 50, 100 and 150 ms.
        if (clock.elapsed() >= qint64(babbled_) * babbleIntervalMs_) {
            send(QByteArray(1, 'N'));
            ++babbled_;
        }
        if (!listen())
            ::usleep(2000);
    }
    babbling_ = false;
    idle();
}

void TerminalSimulator::run() {
    script();
    // finished_ is set whether or not the script failed; succeeded() also checks the error.
    finished_ = true;
}

void TerminalSimulator::script() {
    if (mode_ == Mode::SilentAlways)
        return idle();
    // Wait for the first poll.
    const Answer first = await(false, true);
    if (first != Answer::Poll) {
        if (first != Answer::Stopped)
            fail(QStringLiteral("no poll"));
        return;
    }
    if (mode_ == Mode::EotEarly) {
        send(QByteArray("\x10\x04"));
        return;
    }
    quint32 total = 0;
    for (const File &f : std::as_const(files_))
        total += quint32(f.content.size());
    // Frame 0 must be answered with the request; file headers and data frames need a plain DLE
    // ACK.
    if (!sendUntilAcked(uploadHeader(int(files_.size()), total), true))
        return;
    for (const File &f : std::as_const(files_)) {
        if (!sendUntilAcked(fileHeader(f.name, f.ext, quint32(f.content.size())), false))
            return;
        qsizetype offset = 0;
        // Each data frame carries three zero bytes, then up to 2048 content bytes. So 5000 bytes
        // go as 2048, 2048 and 904, and an empty file still sends one frame holding only the three
        // zero bytes.
        do {
            const qsizetype n = qMin<qsizetype>(2048, f.content.size() - offset);
            if (!sendUntilAcked(QByteArray("\0\0\0", 3) + f.content.mid(offset, n), false))
                return;
            offset += n;
        } while (offset < f.content.size());
    }
    if (mode_ == Mode::NoEndSignal) {
        // The extra 8-byte frame goes out without waiting for an answer, and the terminal then
        // stays silent.
        send(frame(QByteArray("\0\0\0"
                              "extra",
                              8)));
        return idle();
    }
    // DLE EOT ends the upload, and no answer is awaited.
    send(QByteArray("\x10\x04"));
}
