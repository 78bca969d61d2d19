#pragma once

#include "serialport.h"

// A serial port over a POSIX file descriptor (termios): real ttys, USB adapters and
// pseudo-terminals alike. Modem-line requests that the device does not support are not errors.
class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort &) = delete;
    PosixSerialPort &operator=(const PosixSerialPort &) = delete;

    bool open(const QString &device) override;
    bool configure(int baud) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    QString errorText() const override { return error_; }

    int bytesWaiting() override;
    int read(char *data, int max) override;
    bool waitReadable(int ms) override;
    int write(const QByteArray &data) override;
    void purgeInput() override;
    void purgeOutput() override;

    // Write time-out for `bytes` bytes, as the line expects: 50 ms a byte plus 500 ms.
    static int writeTimeoutMs(qsizetype bytes) { return int(qMin<qsizetype>(bytes, 1000000) * 50 + 500); }

private:
    bool fail(const QString &what);

    int fd_ = -1;
    QString device_;
    QString error_;
};
