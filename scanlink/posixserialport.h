#pragma once

#include "serialport.h"
#include "ttydevice.h"

// The link's port on a tty device (real ttys and pseudo-terminals alike): the line record and
// the time-outs of the link mapped onto the device. Modem lines that the device cannot switch
// (a pseudo-terminal has no DTR or RTS) are ignored.
class PosixSerialPort : public SerialPort {
public:
    bool open(const QString &devicePath) override { return tty_.open(devicePath); }
    void close() override { tty_.close(); }
    bool isOpen() const override { return tty_.isOpen(); }
    bool setQueues(int inBytes, int outBytes) override;
    bool applyLineSettings(const LineSettings &settings) override;
    bool setTimeouts(const PortTimeouts &timeouts) override;
    qint64 write(const QByteArray &bytes) override;
    bool read(int n, QByteArray &out) override;
    void flushOutput() override;
    bool lost() const override { return tty_.lost(); }

private:
    kit::TtyDevice tty_;
    PortTimeouts timeouts_;
};
