#include "posixserialport.h"

namespace {

// The speeds the terminal offers; anything else runs at 19200.
int lineSpeed(int baud) {
    switch (baud) {
    case 9600:
    case 38400:
    case 57600:
    case 115200:
        return baud;
    default:
        return 19200;
    }
}

} // namespace

bool PosixSerialPort::configure(int baud) {
    if (!tty_.isOpen())
        return false;
    kit::TtyDevice::LineMode mode; // raw 8N1
    mode.baud = lineSpeed(baud);
    if (!tty_.setLineMode(mode)) {
        tty_.close(); // errorText() keeps the reason
        return false;
    }
    tty_.purgeInput();
    tty_.purgeOutput();
    tty_.setRts(true);
    tty_.setDtr(true);
    return true;
}

int PosixSerialPort::read(char *data, int max) {
    return int(tty_.readNow(data, max));
}

bool PosixSerialPort::waitReadable(int ms) {
    return tty_.waitReadable(qMax(ms, 0) * qint64(1000));
}

int PosixSerialPort::write(const QByteArray &data) {
    const qint64 written =
        tty_.write(data.constData(), data.size(), writeTimeoutMs(data.size()) * qint64(1000));
    return int(qMax<qint64>(written, 0));
}

void PosixSerialPort::purgeOutput() {
    // Dropping the output queue at once would cut off the message just written on a real line:
    // let it drain within the write time-out first, and drop only what is still stuck then.
    tty_.drainOutput(WriteMsPerByte * 1000, WriteMsConstant * 1000);
}
