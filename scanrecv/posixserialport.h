#pragma once

#include "serialport.h"
#include "ttydevice.h"

// The receiver's port on a tty device: real ttys, USB adapters and pseudo-terminals alike.
// Modem-line requests that the device does not support are not errors.
class PosixSerialPort : public SerialPort {
public:
    bool open(const QString &device) override { return tty_.open(device); }
    bool configure(int baud) override;
    void close() override { tty_.close(); }
    bool isOpen() const override { return tty_.isOpen(); }
    QString errorText() const override { return tty_.errorText(); }

    int bytesWaiting() override { return tty_.bytesWaiting(); }
    int read(char *data, int max) override;
    bool waitReadable(int ms) override;
    int write(const QByteArray &data) override;
    void purgeInput() override { tty_.purgeInput(); }
    void purgeOutput() override;

    // Write time-out for `bytes` bytes, as the line expects: 50 ms a byte plus 500 ms.
    static constexpr int WriteMsPerByte = 50;
    static constexpr int WriteMsConstant = 500;
    static int writeTimeoutMs(qsizetype bytes) {
        return int(qMin<qsizetype>(bytes, 1000000) * WriteMsPerByte + WriteMsConstant);
    }

private:
    kit::TtyDevice tty_;
};
