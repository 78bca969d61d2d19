#include "posixserialport.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speedConstant(int baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B19200;
    }
}

} // namespace

PosixSerialPort::~PosixSerialPort() {
    close();
}

bool PosixSerialPort::fail(const QString &what) {
    error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    close();
    return false;
}

bool PosixSerialPort::open(const QString &device) {
    close();
    error_.clear();
    const QByteArray path = device.toLocal8Bit();
    fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return fail(device);
    // One owner at a time: another process holding the line would steal the terminal's frames.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return fail(device);
    ::ioctl(fd_, TIOCEXCL); // refused by some drivers; the lock above already keeps us alone
    device_ = device;
    return true;
}

bool PosixSerialPort::configure(int baud) {
    if (fd_ < 0)
        return false;
    const QString device = device_;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return fail(device);
    // Raw 8N1, keeping whatever else the port reported.
    tio.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Reads return at once with what is buffered.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speedConstant(baud);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return fail(device);
    ::tcflush(fd_, TCIOFLUSH);
    // A pseudo-terminal has no modem lines: that is fine.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIS, &lines);
    return true;
}

void PosixSerialPort::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

int PosixSerialPort::bytesWaiting() {
    if (fd_ < 0)
        return -1;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0)
        return -1;
    return n;
}

int PosixSerialPort::read(char *data, int max) {
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(max));
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

bool PosixSerialPort::waitReadable(int ms) {
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    return r > 0 && (p.revents & POLLIN);
}

int PosixSerialPort::write(const QByteArray &data) {
    if (fd_ < 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    const int limit = writeTimeoutMs(data.size());
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        const qint64 left = limit - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, 50)));
    }
    return int(done);
}

void PosixSerialPort::purgeInput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}

void PosixSerialPort::purgeOutput() {
    if (fd_ < 0)
        return;
    // Dropping the output queue at once would cut off the message just written on a real line:
    // let it drain within the write time-out first, and drop only what is still stuck then. (On a
    // pseudo-terminal a flush would even reach into the other side's input, so an empty queue is
    // left alone.)
    QElapsedTimer clock;
    clock.start();
    int queued = 0;
    while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (clock.elapsed() >= writeTimeoutMs(queued)) {
            ::tcflush(fd_, TCOFLUSH);
            return;
        }
        ::usleep(1000);
    }
}
