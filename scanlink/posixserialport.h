#pragma once

#include "serialport.h"

// A serial device through termios: real ttys and pseudo-terminals alike. Modem-line ioctls
// that the device refuses (a pseudo-terminal has no DTR or RTS) are ignored.
class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort &) = delete;
    PosixSerialPort &operator=(const PosixSerialPort &) = delete;

    bool open(const QString &devicePath) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool setQueues(int inBytes, int outBytes) override;
    bool applyLineSettings(const LineSettings &settings) override;
    bool setTimeouts(const PortTimeouts &timeouts) override;
    qint64 write(const QByteArray &bytes) override;
    bool read(int n, QByteArray &out) override;
    void flushOutput() override;
    bool lost() const override { return lost_; }

private:
    void setModemLine(int line, bool on);

    int fd_ = -1;
    bool lost_ = false;
    PortTimeouts timeouts_;
};
