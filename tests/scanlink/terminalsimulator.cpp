/*
 * Plays the handheld terminal's side of the block protocol on the pseudo-terminal's master side,
 * in a thread of its own. start makes the master non-blocking and launches run, which runs
 * runReceiver or runSender by the script's role and then sets done_. finish waits for done_ or a
 * deadline, sets stop_ and joins. Both roles read and write only through readSome and writeAll,
 * which give up once stop_ is set or the master is closed, and their phase loops test stopping(),
 * so the test thread can always end them. Each role works through call, blocks and end request,
 * testing the script's misbehaviour settings at fixed points, and records what it saw in result_,
 * which the test reads only after the join.
 */
#include "terminalsimulator.h"

#include "ptypair.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// These bytes are the protocol as the code below uses it. The program calls with DLE and the
// called side answers ACK. Full blocks start with SOH and the last block with EOT. NAK or CAN
// makes the sender repeat a block, HT asks for the end, and 'p' aborts.
constexpr char DLE = 0x10, ACK = 0x06, SOH = 0x01, EOT = 0x04, NAK = 0x15, CAN = 0x18, HT = 0x09, ABORT = 'p';
constexpr char PROBE = 0x0F;
// A block is one kind byte, 2046 payload bytes and one checksum byte: 1 + 2046 + 1 = 2048.
constexpr int BlockSize = 2048, PayloadSize = 2046;

// A steady clock, so elapsed times are not disturbed by changes to the wall clock.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TerminalSimulator::TerminalSimulator(PtyPair &pty, Script script) : pty_(pty), script_(std::move(script)) {}

// The thread runs member functions through `this`, so it is stopped and joined before the object
// goes.
TerminalSimulator::~TerminalSimulator() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

// The low 8 bits of the unsigned sum of exactly PayloadSize bytes. For example, 2046 bytes of 0xFF
// sum to 521730, whose low byte is 2. Callers pass the block pointer plus one, which skips the
// kind byte.
char TerminalSimulator::checksum(const char *payload) {
    unsigned sum = 0;
    for (int i = 0; i < PayloadSize; ++i)
        sum += static_cast<unsigned char>(payload[i]);
    return char(sum & 0xFF);
}

// Cuts data into 2046-byte slices. Each full slice becomes an SOH block with its checksum in the
// last byte. The remainder becomes an EOT block padded with zeros and with no checksum, and that
// block is still sent when the remainder is empty. So 2046 bytes give SOH plus an all-zero EOT
// block, 2045 bytes give a single EOT block, and the block count is always size / 2046 + 1.
QList<QByteArray> TerminalSimulator::blocksFor(const QByteArray &data) {
    QList<QByteArray> blocks;
    qsizetype at = 0;
    for (;;) {
        QByteArray b(BlockSize, '\0');
        // n is 0 when the data ends exactly on a block boundary; the copy then does nothing and
        // the block stays all zeros.
        const qsizetype n = std::min<qsizetype>(PayloadSize, data.size() - at);
        memcpy(b.data() + 1, data.constData() + at, size_t(n));
        at += n;
        if (n == PayloadSize) {
            b[0] = SOH;
            b[BlockSize - 1] = checksum(b.constData() + 1);
            blocks.append(b);
            continue;
        }
        b[0] = EOT;
        blocks.append(b);
        return blocks;
    }
}

// Non-blocking, so writeAll never hangs on a full pty buffer and can still see stop_. startNs_ is
// set before the thread starts, so elapsedMs counts from start.
void TerminalSimulator::start() {
    fcntl(pty_.masterFd(), F_SETFL, fcntl(pty_.masterFd(), F_GETFL) | O_NONBLOCK);
    startNs_ = nowNs();
    thread_ = std::thread([this] { run(); });
}

// Polls in 5 ms steps. On time-out, stop_ makes the remaining loops return; after the join nothing
// writes result_ any more. The reference points into this object.
const TerminalSimulator::Result &TerminalSimulator::finish(int timeoutMs) {
    const qint64 until = nowNs() + qint64(timeoutMs) * 1000000;
    while (!done_ && nowNs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    return result_;
}

qint64 TerminalSimulator::elapsedMs() const {
    return (nowNs() - startNs_) / 1000000;
}

void TerminalSimulator::run() {
    if (script_.role == Role::Receiver)
        runReceiver();
    else
        runSender();
    // Set after every return from a role, including early ones, so finish ends its wait as soon as
    // the script has played out.
    done_ = true;
}

// Empty on stop, on a closed master, on time-out, on hang-up and on a failed read.
QByteArray TerminalSimulator::readSome(int max, int timeoutMs) {
    const int fd = pty_.masterFd();
    if (fd < 0 || stopping())
        return {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) {
        // A hung-up or failed descriptor makes poll return at once; the 1 ms sleep keeps the
        // callers' retry loops from spinning.
        if (p.revents & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    }
    QByteArray buf(max, '\0');
    const ssize_t r = ::read(fd, buf.data(), size_t(max));
    if (r <= 0)
        return {};
    buf.truncate(r);
    return buf;
}

// Writes until every byte is out. On EAGAIN or EINTR it waits up to 20 ms for room. Any other
// error, a stop, or a master closed by closeMaster drops the rest.
void TerminalSimulator::writeAll(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size() && !stopping() && pty_.masterFd() >= 0) {
        const ssize_t w = ::write(pty_.masterFd(), bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{pty_.masterFd(), POLLOUT, 0};
        poll(&p, 1, 20);
    }
}

void TerminalSimulator::runReceiver() {
    QByteArray pending;
    // Hands out bytes one at a time from pending, refilling it with a 20 ms read; false means
    // nothing came in that time.
    auto nextByte = [&](char &c) {
        if (pending.isEmpty())
            pending = readSome(4096, 20);
        if (pending.isEmpty())
            return false;
        c = pending.at(0);
        pending.remove(0, 1);
        return true;
    };
    // Used once the script has gone silent: it keeps reading only to record whether the program
    // gave up with 'p'.
    auto watchForAbort = [&] {
        char c;
        while (!stopping()) {
            if (nextByte(c) && c == ABORT) {
                result_.abortSeen = true;
                return;
            }
        }
    };

    // Call phase.
    for (;;) {
        if (stopping())
            return;
        char c;
        if (!nextByte(c))
            continue;
        // The echoed probe still falls through to the preamble, because it is not DLE. This is why
        // a plain line's preamble holds the unanswered probes.
        if (c == PROBE && script_.adapterEcho)
            writeAll(QByteArray(1, PROBE));
        if (c == ABORT) {
            result_.abortSeen = true;
            return;
        }
        if (c != DLE) {
            result_.preamble += c;
            continue;
        }
        ++result_.calls;
        result_.callTimesMs.append(elapsedMs());
        // Calls are counted and timed even when ignored; the program is expected to call again.
        if (script_.neverAnswer || elapsedMs() < script_.ignoreCallsMs)
            continue;
        if (script_.abortCall) {
            writeAll(QByteArray(1, ABORT));
            return;
        }
        writeAll(QByteArray(1, ACK));
        break;
    }

    // Blocks.
    int fullArrivals = 0;
    for (;;) {
        QByteArray block;
        while (block.isEmpty()) {
            if (stopping())
                return;
            char c;
            // A DLE before the first byte of a block is skipped: the program may have called again
            // before it saw the ACK.
            if (!nextByte(c) || c == DLE) // a late call crossing our answer
                continue;
            if (c == ABORT) {
                result_.abortSeen = true;
                return;
            }
            block += c;
        }
        // The rest of the block is taken from pending in bulk; a read that times out adds nothing
        // and the loop tries again.
        while (block.size() < BlockSize) {
            if (stopping())
                return;
            if (pending.isEmpty())
                pending = readSome(4096, 20);
            const qsizetype take = std::min<qsizetype>(BlockSize - block.size(), pending.size());
            block += pending.left(take);
            pending.remove(0, take);
        }
        result_.blocks.append(block);
        // Counts every received block, the EOT block included; the default -1 never matches.
        if (script_.vanishAfterBlocks == result_.blocks.size()) {
            pty_.closeMaster();
            return;
        }
        if (block.at(0) == SOH) {
            char answer = ACK;
            // A wrong checksum always gets CAN, whatever the script says.
            if (checksum(block.constData() + 1) != block.at(BlockSize - 1))
                answer = CAN;
            else if (fullArrivals < script_.blockAnswers.size())
                answer = script_.blockAnswers.at(fullArrivals);
            ++fullArrivals;
            if (answer == Silent) {
                watchForAbort();
                return;
            }
            // Only accepted blocks join the payload. An unrecognised answer such as 'x' counts as
            // accepted here.
            if (answer != NAK && answer != CAN)
                result_.payload += block.mid(1, PayloadSize);
            writeAll(QByteArray(1, answer));
            continue;
        }
        if (block.at(0) == EOT) {
            // The text of the last block ends at its first zero or after 2046 bytes.
            result_.payload +=
                QByteArray(block.constData() + 1, qstrnlen(block.constData() + 1, PayloadSize));
            break;
        }
    }

    // End request.
    for (;;) {
        if (stopping())
            return;
        char c;
        if (!nextByte(c))
            continue;
        if (c == ABORT) {
            result_.abortSeen = true;
            return;
        }
        if (c != HT)
            continue;
        // Every HT is counted. If answerEnd is false none is answered; if endAnswer is not ACK,
        // each one is answered and the loop goes on.
        ++result_.endRequests;
        if (script_.answerEnd) {
            writeAll(QByteArray(1, script_.endAnswer));
            if (script_.endAnswer != ACK)
                continue;
            result_.completed = true;
            return;
        }
    }
}

void TerminalSimulator::runSender() {
    QByteArray pending;
    // Takes a time-out so the call phase can read in 5 ms steps and keep its call interval.
    auto nextByte = [&](char &c, int timeoutMs) {
        if (pending.isEmpty())
            pending = readSome(4096, timeoutMs);
        if (pending.isEmpty())
            return false;
        c = pending.at(0);
        pending.remove(0, 1);
        return true;
    };
    auto watchForAbort = [&] {
        char c;
        while (!stopping()) {
            if (nextByte(c, 20) && c == ABORT) {
                result_.abortSeen = true;
                return;
            }
        }
    };

    if (script_.babble == Script::Babble::InsteadOfCalls)
        return babbleUntilAbort(pending);

    // Call until answered; behind an adapter only once the program has set it up.
    bool adapterReady = !script_.adapterEcho;
    // Far in the past, so the first call goes out at once.
    qint64 lastCall = -1000000;
    for (;;) {
        if (stopping())
            return;
        if (!script_.neverCall && adapterReady && elapsedMs() - lastCall >= script_.callIntervalMs) {
            writeAll(QByteArray(1, DLE));
            lastCall = elapsedMs();
        }
        char c;
        if (!nextByte(c, 5))
            continue;
        if (c == PROBE && script_.adapterEcho)
            writeAll(QByteArray(1, PROBE));
        // An ACK counts as the answer only once a call has gone out; earlier, it stays in the
        // preamble.
        if (c == ACK && lastCall >= 0)
            break;
        if (c == ABORT) {
            result_.abortSeen = true;
            return;
        }
        result_.preamble += c;
        if (c == 'Q')
            adapterReady = true;
    }

    const QList<QByteArray> blocks = blocksFor(script_.data);
    // Counts every sending of a block, repeats included but not junk; stopAfterBlocks and
    // vanishAfterSent compare against it.
    int sent = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        if (script_.pauseBeforeBlock == i) {
            const qint64 until = elapsedMs() + script_.pauseMs;
            while (!stopping() && elapsedMs() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (script_.stopAfterBlocks == sent) {
            watchForAbort();
            return;
        }
        if (script_.vanishAfterSent == sent) {
            pty_.closeMaster();
            return;
        }
        // A block of 'Z' bytes whose kind byte is neither SOH nor EOT. It is recorded, but no
        // answer is awaited.
        if (script_.junkBefore.contains(i)) {
            const QByteArray junk(BlockSize, 'Z');
            writeAll(junk);
            result_.blocks.append(junk);
        }
        // Corruption and splitting apply only to the first sending; a repeat goes out whole and
        // with the right checksum.
        bool corrupt = script_.corruptOnce.contains(i);
        bool split = script_.splitBlock == i;
        for (;;) {
            QByteArray out = blocks.at(i);
            if (corrupt) {
                out[BlockSize - 1] = char(out.at(BlockSize - 1) + 1);
                corrupt = false;
            }
            // With flipMask equal to the byte at that offset, the XOR turns the byte to zero.
            if (out.at(0) == EOT && script_.flipLastAt >= 0)
                out[script_.flipLastAt] = char(out.at(script_.flipLastAt) ^ script_.flipMask);
            if (split) {
                writeAll(out.left(script_.splitAt));
                const qint64 until = elapsedMs() + script_.splitPauseMs;
                while (!stopping() && elapsedMs() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                writeAll(out.mid(script_.splitAt));
                split = false;
            } else {
                writeAll(out);
            }
            result_.blocks.append(out);
            ++sent;
            // The EOT block gets no answer; the sender moves straight to the end request.
            if (out.at(0) == EOT)
                break;
            char c = 0;
            while (!nextByte(c, 20)) {
                if (stopping())
                    return;
            }
            result_.answers += c;
            if (c == ABORT) {
                result_.abortSeen = true;
                return;
            }
            // CAN or NAK sends the same block again; ACK or any other byte moves on to the next
            // block.
            if (c != CAN && c != NAK)
                break;
        }
    }

    if (script_.babble == Script::Babble::InsteadOfEnd)
        return babbleUntilAbort(pending);
    if (!script_.sendEnd) {
        watchForAbort();
        return;
    }
    // One HT, then two ACKs are awaited; completed is set only if both arrive.
    writeAll(QByteArray(1, HT));
    while (!stopping() && result_.endAcks < 2) {
        char c;
        if (!nextByte(c, 20))
            continue;
        if (c == ACK)
            ++result_.endAcks;
        if (c == ABORT) {
            result_.abortSeen = true;
            return;
        }
    }
    result_.completed = result_.endAcks == 2;
}

// Sends the babble byte at its interval and reads in 1 ms steps so the interval holds. It discards
// what it reads, including bytes left over from the caller, after checking for 'p'.
void TerminalSimulator::babbleUntilAbort(QByteArray &pending) {
    qint64 last = -1000000;
    while (!stopping()) {
        if (elapsedMs() - last >= script_.babbleIntervalMs) {
            writeAll(QByteArray(1, script_.babbleByte));
            last = elapsedMs();
        }
        if (pending.isEmpty())
            pending = readSome(4096, 1);
        if (pending.contains(ABORT)) {
            result_.abortSeen = true;
            return;
        }
        pending.clear();
    }
}
