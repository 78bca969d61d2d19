#include "posixserialport.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Waits up to `us` microseconds for `events`; the revents, 0 on time-out.
short waitFor(int fd, short events, std::int64_t us) {
    pollfd p{fd, events, 0};
    timespec ts{};
    if (us > 0) {
        ts.tv_sec = us / 1000000;
        ts.tv_nsec = (us % 1000000) * 1000;
    }
    for (;;) {
        const int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}

bool speedFor(std::uint32_t baud, speed_t &speed) {
    switch (baud) {
    case 1200:
        speed = B1200;
        return true;
    case 2400:
        speed = B2400;
        return true;
    case 4800:
        speed = B4800;
        return true;
    case 9600:
        speed = B9600;
        return true;
    case 19200:
        speed = B19200;
        return true;
    case 38400:
        speed = B38400;
        return true;
    case 57600:
        speed = B57600;
        return true;
    case 115200:
        speed = B115200;
        return true;
    case 230400:
        speed = B230400;
        return true;
    default:
        return false;
    }
}

} // namespace

PosixSerialPort::~PosixSerialPort() {
    close();
}

bool PosixSerialPort::open(const QString &devicePath) {
    close();
    lost_ = false;
    const QByteArray path = QFile::encodeName(devicePath);
    // Non-blocking so that a real line without carrier cannot hang the open; reads and writes
    // wait in poll() with the port's time-outs.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    return true;
}

void PosixSerialPort::close() {
    if (fd_ < 0)
        return;
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool PosixSerialPort::setQueues(int, int) {
    // The tty driver sizes its own queues.
    return fd_ >= 0;
}

void PosixSerialPort::setModemLine(int line, bool on) {
    int bits = line;
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits); // a pseudo-terminal refuses: not a failure
}

bool PosixSerialPort::applyLineSettings(const LineSettings &s) {
    if (fd_ < 0)
        return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.byteSize) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    if (s.parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (s.parity == 2)
        t.c_cflag |= PARENB;
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (s.outxCtsFlow)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.outX)
        t.c_iflag |= IXON;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // Speed 0 would hang the line up; a record without a speed keeps the current one.
    if (s.baudRate != 0) {
        speed_t speed;
        if (!speedFor(s.baudRate, speed))
            return false;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    if (s.dtrControl != LineSettings::Handshake)
        setModemLine(TIOCM_DTR, s.dtrControl == LineSettings::Enable);
    if (s.rtsControl != LineSettings::Handshake)
        setModemLine(TIOCM_RTS, s.rtsControl == LineSettings::Enable);
    return true;
}

bool PosixSerialPort::setTimeouts(const PortTimeouts &timeouts) {
    timeouts_ = timeouts;
    return fd_ >= 0;
}

qint64 PosixSerialPort::write(const QByteArray &bytes) {
    if (fd_ < 0 || lost_)
        return -1;
    const auto start = Clock::now();
    const std::int64_t budget = timeouts_.writeConstantUs + timeouts_.writePerByteUs * bytes.size();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN) {
            lost_ = true;
            break;
        }
        const std::int64_t left = budget - microsSince(start);
        if (left <= 0)
            break;
        const short ev = waitFor(fd_, POLLOUT, left);
        if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
            lost_ = true;
            break;
        }
    }
    return done;
}

bool PosixSerialPort::read(int n, QByteArray &out) {
    out.clear();
    if (fd_ < 0 || lost_)
        return false;
    const auto start = Clock::now();
    const std::int64_t total = timeouts_.readConstantUs + timeouts_.readPerByteUs * n;
    auto lastByte = start;
    char buf[4096];
    while (out.size() < n) {
        std::int64_t wait = total - microsSince(start);
        if (!out.isEmpty() && timeouts_.readIntervalUs > 0)
            wait = std::min(wait, timeouts_.readIntervalUs - microsSince(lastByte));
        const short ev = waitFor(fd_, POLLIN, std::max<std::int64_t>(wait, 0));
        if (ev == 0)
            break; // time-out
        if (!(ev & POLLIN)) {
            lost_ = true;
            break;
        }
        const ssize_t r = ::read(fd_, buf, std::min<size_t>(sizeof buf, size_t(n - out.size())));
        if (r > 0) {
            out.append(buf, r);
            lastByte = Clock::now();
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A tty reads 0 bytes only once it has been hung up.
            lost_ = true;
            break;
        }
        if (wait <= 0 && r <= 0)
            break;
    }
    return !lost_ || !out.isEmpty();
}

void PosixSerialPort::flushOutput() {
    // write() returns only once the driver holds every byte; waiting for the wire (tcdrain)
    // could hang on a peer that stopped reading, and discarding would lose a block.
}
