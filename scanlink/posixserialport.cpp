#include "posixserialport.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

} // namespace

bool PosixSerialPort::setQueues(int, int) {
    // The tty driver sizes its own queues.
    return tty_.isOpen();
}

bool PosixSerialPort::applyLineSettings(const LineSettings &s) {
    if (!tty_.isOpen())
        return false;
    kit::TtyDevice::LineMode mode;
    // A record without a speed keeps the current one; a speed beyond int is unknown.
    mode.baud = s.baudRate <= 0x7FFFFFFFu ? int(s.baudRate) : -1;
    mode.dataBits = s.byteSize >= 5 && s.byteSize <= 7 ? s.byteSize : 8;
    mode.parity = s.parity == 1   ? kit::TtyDevice::Parity::Odd
                  : s.parity == 2 ? kit::TtyDevice::Parity::Even
                                  : kit::TtyDevice::Parity::None;
    mode.stopBits = s.stopBits == 2 ? 2 : 1;
    mode.ctsFlow = s.outxCtsFlow;
    mode.xonOutput = s.outX;
    if (!tty_.setLineMode(mode))
        return false;
    if (s.dtrControl != LineSettings::Handshake)
        tty_.setDtr(s.dtrControl == LineSettings::Enable);
    if (s.rtsControl != LineSettings::Handshake)
        tty_.setRts(s.rtsControl == LineSettings::Enable);
    return true;
}

bool PosixSerialPort::setTimeouts(const PortTimeouts &timeouts) {
    timeouts_ = timeouts;
    return tty_.isOpen();
}

qint64 PosixSerialPort::write(const QByteArray &bytes) {
    const std::int64_t budget = timeouts_.writeConstantUs + timeouts_.writePerByteUs * bytes.size();
    return tty_.write(bytes.constData(), bytes.size(), budget);
}

bool PosixSerialPort::read(int n, QByteArray &out) {
    out.clear();
    if (!tty_.isOpen() || tty_.lost())
        return false;
    const auto start = Clock::now();
    const std::int64_t total = timeouts_.readConstantUs + timeouts_.readPerByteUs * n;
    auto lastByte = start;
    char buf[4096];
    while (out.size() < n) {
        std::int64_t wait = total - microsSince(start);
        if (!out.isEmpty() && timeouts_.readIntervalUs > 0)
            wait = std::min(wait, timeouts_.readIntervalUs - microsSince(lastByte));
        if (!tty_.waitReadable(std::max<std::int64_t>(wait, 0)))
            break; // time-out or hang-up
        const qint64 r = tty_.readNow(buf, std::min<qint64>(sizeof buf, n - out.size()));
        if (r < 0)
            break;
        if (r > 0) {
            out.append(buf, r);
            lastByte = Clock::now();
        } else if (wait <= 0) {
            break;
        }
    }
    return !tty_.lost() || !out.isEmpty();
}

void PosixSerialPort::flushOutput() {
    // write() returns only once the driver holds every byte; waiting for the wire (tcdrain)
    // could hang on a peer that stopped reading, and discarding would lose a block.
}
