#pragma once

#include "linesettings.h"
#include "porttimeouts.h"
#include "serialport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The block protocol spoken with the DT300 terminal over one COM port, plain serial or through
// the infrared adapter. A transfer runs to its end on the caller's thread; it reports through
// the status and progress lines and message boxes of the window that owns it.
class BlockLink {
public:
    enum class Direction { Send, Receive };
    enum class Path { None, Infrared, Serial };

    static constexpr char DLE = 0x10;
    static constexpr char ACK = 0x06;
    static constexpr char SOH = 0x01;
    static constexpr char EOT = 0x04;
    static constexpr char NAK = 0x15;
    static constexpr char CAN = 0x18;
    static constexpr char HT = 0x09;
    static constexpr char ABORT = 'p';

    static constexpr int BlockSize = 2048;
    static constexpr int PayloadSize = 2046;
    static constexpr int LinkSpeed = 115200;

    // The read counts behind each wait; they stay fixed, only the time a read may take changes.
    // Timing::callLimitUs and Timing::answerLimitUs bound each wait in time as well.
    static constexpr int BlockAnswerSilentReads = 600000;
    static constexpr int EndAnswerSilentReads = 300;
    static constexpr int CallAttempts = 1000;
    static constexpr int EndRequestSilentReads = 1000;

    // Every time the protocol waits, in microseconds. The defaults are the link's own; tests
    // shrink them to run quickly.
    struct Timing {
        std::int64_t readIntervalUs = 20000;
        std::int64_t readPerByteUs = 10000;
        std::int64_t readConstantUs = 0;
        std::int64_t writePerByteUs = 10000;
        std::int64_t writeConstantUs = 1000000;
        std::int64_t callPauseUs = 1000000;     // between two unanswered calls
        std::int64_t firstBlockPauseUs = 10000; // before the first block
        std::int64_t probeWindowUs = 100000;    // adapter probe: retries of a failing read
        // However the terminal behaves, no wait lasts longer than these: the sender's calling, and
        // every other wait for a byte from the terminal (an answer, a call, the end request).
        std::int64_t callLimitUs = 120000000;
        std::int64_t answerLimitUs = 60000000;

        PortTimeouts portTimeouts() const {
            return {readIntervalUs, readPerByteUs, readConstantUs, writePerByteUs, writeConstantUs};
        }
    };

    // Without a port the real serial device is used.
    explicit BlockLink(std::unique_ptr<SerialPort> port = {});
    ~BlockLink();
    BlockLink(const BlockLink &) = delete;
    BlockLink &operator=(const BlockLink &) = delete;

    void setTiming(const Timing &timing) { timing_ = timing; }
    const Timing &timing() const { return timing_; }

    // Where status and progress lines go and which window owns the message boxes.
    void setStatusHandler(std::function<void(const QString &)> handler) { status_ = std::move(handler); }
    void setProgressHandler(std::function<void(const QString &)> handler) { progress_ = std::move(handler); }
    void setRepaintHandler(std::function<void()> handler) { repaint_ = std::move(handler); }
    void setMessageParent(QWidget *parent) { parent_ = parent; }

    // Port number 1 to 4 stands for "COM1" to "COM4".
    bool SendFileBlocks(int portNumber, const QString &path);
    bool ReceiveFileBlocks(int portNumber, const QString &path);

    bool OpenInfraredLink(int portNumber, int speed, Direction direction);
    bool OpenSerialLink(int portNumber, int speed);
    bool SetupInfraredAdapter(int speed);
    bool ProbeAdapterSpeed(int baud);
    void ClosePort();
    void PortWrite(const QByteArray &bytes);
    QByteArray PortRead(int n);
    // Sum of the PayloadSize bytes at `payload`; the low 8 bits are the block's checksum.
    static int BlockChecksum(const char *payload);

    int byteCount() const { return byteCount_; }
    Path openedPath() const { return path_; }
    bool portOpen() const { return port_->isOpen(); }

    // The line settings of this run, carried from one transfer to the next.
    static LineSettings &lineSettings();

private:
    bool openPort(int portNumber, Direction direction);
    bool applySettings();
    void pause(std::int64_t us);
    void status(const QString &text);
    void progress(const QString &text);
    void repaint();
    void message(const QString &text, const QString &caption, bool warning = false);
    void abortTransfer();
    // Adds to `block` until it holds BlockSize bytes or the block time-out (the time-out of a
    // BlockSize read) has passed; a pause between bytes does not end it. With `dropCalls`, calls
    // (DLE) before the block's first byte are dropped.
    void collectBlock(QByteArray &block, bool dropCalls);
    static std::int64_t elapsedUs(const QElapsedTimer &clock) { return clock.nsecsElapsed() / 1000; }

    std::unique_ptr<SerialPort> port_;
    Timing timing_;
    Path path_ = Path::None;
    int byteCount_ = 0;
    QWidget *parent_ = nullptr;
    std::function<void(const QString &)> status_;
    std::function<void(const QString &)> progress_;
    std::function<void()> repaint_;
};
