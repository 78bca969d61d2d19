#pragma once

#include <QString>

#include <cstdint>

namespace kit {

// One serial device through termios, held by this process alone: real ttys, USB adapters and
// pseudo-terminals alike. The descriptor never blocks; every wait is a poll with a deadline, so
// that a line without carrier or a peer that stopped reading cannot hang the caller.
// Once the device hangs up or fails, lost() stays true until it is opened again.
class TtyDevice {
public:
    enum class Parity { None, Odd, Even };
    // The line as set by setLineMode(): raw bytes always (no echo, no translation, no signals).
    struct LineMode {
        int baud = 0; // 0 keeps the current speed: speed 0 would hang the line up
        int dataBits = 8;
        Parity parity = Parity::None;
        int stopBits = 1;
        bool ctsFlow = false;   // the output waits for CTS
        bool xonOutput = false; // the output obeys XON/XOFF
    };

    TtyDevice() = default;
    ~TtyDevice();
    TtyDevice(const TtyDevice &) = delete;
    TtyDevice &operator=(const TtyDevice &) = delete;

    // Opens an existing tty for reading and writing. Refuses what is not a tty and a device that
    // another program holds; on failure the device stays closed and errorText() says why.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Why the last open() or setLineMode() failed; kept after close().
    QString errorText() const { return error_; }
    // The device hung up or failed: nothing will be read or written until it is opened again.
    bool lost() const { return lost_; }

    // False (with errorText()) for an unknown speed or a device that refuses the settings.
    bool setLineMode(const LineMode &mode);
    // Modem lines; a device without them (a pseudo-terminal) ignores the request.
    void setDtr(bool on);
    void setRts(bool on);

    // Bytes received and not yet read; -1 when the device fails.
    int bytesWaiting() const;
    // Bytes written and still in the driver's output queue; -1 when the device fails.
    int bytesQueuedOut() const;

    // Waits up to `us` microseconds (0: just looks) for something to read. False on time-out, and
    // when the line is lost (lost() then says so).
    bool waitReadable(std::int64_t us);
    // Reads what is buffered, at most `max` bytes, without waiting: the count, 0 when nothing is
    // there, -1 when the device is closed or the line is lost.
    qint64 readNow(char *data, qint64 max);
    // Writes `size` bytes, waiting for room up to `timeoutUs` in all (0: only what fits at once).
    // The count that went out, short on time-out or loss; -1 when closed or already lost.
    qint64 write(const char *data, qint64 size, std::int64_t timeoutUs);

    // Lets the output queue drain while it takes less than constantUs + perByteUs for each byte
    // still queued, then drops what is left. An empty queue is left alone (on a pseudo-terminal a
    // flush would reach into the other side's input). True when everything went out.
    bool drainOutput(std::int64_t perByteUs, std::int64_t constantUs);
    // Drops what was received and not read.
    void purgeInput();
    // Drops what was written and not sent.
    void purgeOutput();

private:
    // Polls for `events` up to `us` microseconds: the revents, 0 on time-out.
    short pollFor(short events, std::int64_t us) const;
    bool fail(const QString &why);

    int fd_ = -1;
    bool lost_ = false;
    QString path_;
    QString error_;
};

} // namespace kit
