#pragma once

#include <QByteArray>
#include <QString>

// The serial line as the receiver sees it. The receiver works on any implementation, so the same
// code drives a real tty, a USB adapter or a pseudo-terminal.
class SerialPort {
public:
    virtual ~SerialPort();

    // Opens the device for reading and writing, for this process alone. On failure the port stays
    // closed and errorText() says why.
    virtual bool open(const QString &device) = 0;
    // Sets the line: `baud` bits per second, 8 data bits, no parity, one stop bit, raw bytes, reads
    // that return at once with what is buffered; empties both queues and raises RTS and DTR where
    // the device has them.
    virtual bool configure(int baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString errorText() const = 0;

    // Bytes received and not yet read; -1 when the device failed.
    virtual int bytesWaiting() = 0;
    // Reads what is buffered, at most `max` bytes, without waiting: count, 0 when nothing, -1 on error.
    virtual int read(char *data, int max) = 0;
    // Waits up to `ms` for something to read; true when there is.
    virtual bool waitReadable(int ms) = 0;
    // Writes all of `data` within the write time-out (50 ms a byte plus 500 ms); the count written.
    virtual int write(const QByteArray &data) = 0;

    // Drops what was received and not read.
    virtual void purgeInput() = 0;
    // Lets what was written leave the port (within the write time-out), then drops whatever is left.
    virtual void purgeOutput() = 0;
};
