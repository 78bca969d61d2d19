#pragma once

#include "linesettings.h"
#include "porttimeouts.h"

#include <QByteArray>
#include <QString>

// The port the block protocol talks through. The real one is a POSIX tty; the interface keeps
// the protocol free of the device so that any line (tty, pseudo-terminal) can carry it.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens an existing device for reading and writing, exclusively.
    virtual bool open(const QString &devicePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Driver queue sizes; a hint the device may ignore.
    virtual bool setQueues(int inBytes, int outBytes) = 0;
    // Applies the whole record; false when the device refuses the line settings. Modem lines
    // that the device cannot switch are no failure.
    virtual bool applyLineSettings(const LineSettings &settings) = 0;
    virtual bool setTimeouts(const PortTimeouts &timeouts) = 0;

    // Writes the bytes within the write time-out; returns how many went out.
    virtual qint64 write(const QByteArray &bytes) = 0;
    // Reads up to n bytes within the read time-outs into `out` (empty when nothing came).
    // False when the read call itself fails (device gone, hang-up).
    virtual bool read(int n, QByteArray &out) = 0;
    // Hands everything written so far to the device.
    virtual void flushOutput() = 0;

    // The device has hung up or vanished: no read or write will succeed again until reopened.
    virtual bool lost() const = 0;
};
