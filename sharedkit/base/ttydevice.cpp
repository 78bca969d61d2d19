/*
 * Wraps one serial device in POSIX calls. open() takes the device exclusively; setLineMode() then
 * sets raw mode and the line parameters. Reads and writes never block, and every wait goes through
 * pollFor(), which counts down a deadline. The lost_ flag is set on hang-up or error; after that,
 * reads and writes refuse to act until open() clears the flag.
 */
#include "ttydevice.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Only the listed rates are accepted. Any other value returns false, and setLineMode() then fails
// with "unsupported speed".
bool speedFor(int baud, speed_t &speed) {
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

// Any value other than 5, 6 or 7, including invalid ones, gives 8 data bits.
tcflag_t sizeBits(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

} // namespace

TtyDevice::~TtyDevice() {
    close();
}

// Always returns false, so callers can write "return fail(...)". The message is prefixed with the
// device path.
bool TtyDevice::fail(const QString &why) {
    error_ = path_ + QStringLiteral(": ") + why;
    return false;
}

bool TtyDevice::open(const QString &path) {
    // Closing first lets open() be called again on the same object. It also resets lost_, so a
    // line that was lost can be reopened.
    close();
    lost_ = false;
    error_.clear();
    path_ = path;
    // Non-blocking so that a real line without carrier cannot hang the open.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // TIOCEXCL held by another process shows as EBUSY.
        return fail(error == EBUSY ? QStringLiteral("already in use") : systemError(error));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(QStringLiteral("not a serial device"));
    }
    // One owner at a time: a second reader would steal the peer's bytes. The lock holds even for
    // root, whom TIOCEXCL does not stop.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error == EWOULDBLOCK ? QStringLiteral("already in use") : systemError(error));
    }
    ::ioctl(fd, TIOCEXCL); // refused by some drivers; the lock above already keeps us alone
    // The descriptor is stored only after every check has passed, so a failed open leaves the
    // object closed.
    fd_ = fd;
    return true;
}

// Closing the descriptor also releases the flock. TIOCNXCL lifts the exclusive mode before that.
void TtyDevice::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool TtyDevice::setLineMode(const LineMode &mode) {
    if (fd_ < 0)
        return fail(QStringLiteral("not open"));
    // B0 is never applied, because the speed is set only when baud is not 0.
    speed_t speed = B0;
    if (mode.baud != 0 && !speedFor(mode.baud, speed))
        return fail(QStringLiteral("unsupported speed %1").arg(mode.baud));
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return fail(systemError(errno));
    ::cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    if (mode.xonOutput)
        t.c_iflag |= IXON;
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines and CREAD turns the receiver on. Without CREAD, no
    // bytes would arrive.
    t.c_cflag |= sizeBits(mode.dataBits) | CLOCAL | CREAD;
    if (mode.parity == Parity::Odd)
        t.c_cflag |= PARENB | PARODD;
    else if (mode.parity == Parity::Even)
        t.c_cflag |= PARENB;
    if (mode.stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (mode.ctsFlow)
        t.c_cflag |= CRTSCTS;
    // With a non-blocking descriptor a read then returns EAGAIN when nothing is there, so that
    // a read of 0 bytes means a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (mode.baud != 0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return fail(systemError(errno));
    return true;
}

void TtyDevice::setDtr(bool on) {
    int bits = TIOCM_DTR;
    if (fd_ >= 0)
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits); // a pseudo-terminal refuses: no failure
}

void TtyDevice::setRts(bool on) {
    int bits = TIOCM_RTS;
    if (fd_ >= 0)
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

int TtyDevice::bytesWaiting() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0)
        return -1;
    return n;
}

int TtyDevice::bytesQueuedOut() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0)
        return -1;
    return n;
}

// Recomputes the remaining time on each pass, so restarts after EINTR do not extend the deadline.
// For example, with us = 5000 and an interrupt after 2000, it waits at most 3000 more. Any other
// error is reported as POLLERR.
short TtyDevice::pollFor(short events, std::int64_t us) const {
    const auto start = Clock::now();
    for (;;) {
        const std::int64_t left = std::max<std::int64_t>(us - microsSince(start), 0);
        pollfd p{fd_, events, 0};
        const timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}

bool TtyDevice::waitReadable(std::int64_t us) {
    if (fd_ < 0 || lost_)
        return false;
    const short ev = pollFor(POLLIN, us);
    if (ev & POLLIN)
        return true; // bytes sent before a hang-up are still read first
    // Anything other than POLLIN here, such as POLLHUP, POLLERR or POLLNVAL, marks the line as
    // lost.
    if (ev != 0)
        lost_ = true;
    return false;
}

qint64 TtyDevice::readNow(char *data, qint64 max) {
    if (fd_ < 0 || lost_)
        return -1;
    for (;;) {
        const ssize_t r = ::read(fd_, data, size_t(max));
        if (r > 0)
            return r;
        if (r < 0 && errno == EINTR)
            continue;
        // Nothing buffered on the non-blocking descriptor. This is not an error and the line stays
        // usable.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // A read of 0 bytes: a hung-up tty, unless the line was set to return at once (then a
        // hang-up shows in poll).
        if (r == 0 && !(pollFor(POLLIN, 0) & (POLLHUP | POLLERR | POLLNVAL)))
            return 0;
        lost_ = true;
        return -1;
    }
}

// Keeps writing after partial writes. When the driver queue is full (EAGAIN), it polls for room
// with the time left. For example, with timeoutUs = 0, left is 0 after the first refusal, so only
// what fit at once is counted.
qint64 TtyDevice::write(const char *data, qint64 size, std::int64_t timeoutUs) {
    if (fd_ < 0 || lost_)
        return -1;
    const auto start = Clock::now();
    qint64 done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd_, data + done, size_t(size - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        // Errors other than EINTR and EAGAIN end the write and mark the line as lost. The bytes
        // already sent are still returned.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lost_ = true;
            break;
        }
        const std::int64_t left = timeoutUs - microsSince(start);
        if (left <= 0)
            break;
        if (pollFor(POLLOUT, left) & (POLLERR | POLLHUP | POLLNVAL)) {
            lost_ = true;
            break;
        }
    }
    return done;
}

// The budget is recalculated from the current queue size each pass, so it shrinks as bytes go out.
// For example, with perByteUs 1000, constantUs 5000 and 10 bytes queued, it waits until 15000 µs
// have passed. It checks every millisecond. An error (-1) returns false without purging.
bool TtyDevice::drainOutput(std::int64_t perByteUs, std::int64_t constantUs) {
    const auto start = Clock::now();
    for (;;) {
        const int queued = bytesQueuedOut();
        if (queued <= 0)
            return queued == 0;
        if (microsSince(start) >= constantUs + perByteUs * queued) {
            purgeOutput();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TtyDevice::purgeInput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}

void TtyDevice::purgeOutput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCOFLUSH);
}

} // namespace kit
