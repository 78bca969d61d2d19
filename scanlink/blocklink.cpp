/*
 * Moves a file over a serial port in fixed-size blocks, first trying an infrared adapter on the
 * port and falling back to a plain serial setup. A sender calls with DLE until it gets ACK, then
 * sends SOH blocks of kind byte, payload and a checksum in the last byte, resending on CAN or NAK.
 * It ends with an EOT block and asks with HT until ACK; the receiver plays the other side. Line
 * settings live in one static LineSettings shared by every BlockLink and changed in place before
 * each applySettings. Status, progress and repaint are optional callbacks, and timing_ supplies
 * every time limit.
 */
#include "blocklink.h"

#include "messageservice.h"
#include "portnames.h"
#include "posixserialport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>

namespace {

QString portName(int portNumber) {
    return QStringLiteral("COM%1").arg(portNumber);
}

QString dataPathText(BlockLink::Path path) {
    return path == BlockLink::Path::Infrared ? QStringLiteral("从 IrDA 接收数据")
                                             : QStringLiteral("从串口接收数据");
}

// Reads until `size` bytes or the end of the file; -1 on a read error.
qint64 readFull(QFile &file, char *into, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        const qint64 r = file.read(into + got, size - got);
        if (r < 0)
            return -1;
        // End of file gives a short count, which SendFileBlocks takes as its last block.
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

} // namespace

// With no port given, a PosixSerialPort is used.
BlockLink::BlockLink(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {
    if (!port_)
        port_ = std::make_unique<PosixSerialPort>();
}

BlockLink::~BlockLink() {
    if (port_->isOpen())
        port_->close();
}

LineSettings &BlockLink::lineSettings() {
    // A single instance for all BlockLinks. Fields a step does not set keep what earlier steps
    // left. For example, the flow fields set at the end of SetupInfraredAdapter take effect at the
    // next applySettings.
    static LineSettings settings;
    return settings;
}

bool BlockLink::applySettings() {
    return port_->applyLineSettings(lineSettings());
}

void BlockLink::pause(std::int64_t us) {
    if (us > 0)
        QThread::usleep(static_cast<unsigned long>(us));
}

void BlockLink::status(const QString &text) {
    if (status_)
        status_(text);
}

void BlockLink::progress(const QString &text) {
    if (progress_)
        progress_(text);
}

void BlockLink::repaint() {
    if (repaint_)
        repaint_();
}

void BlockLink::message(const QString &text, const QString &caption, bool warning) {
    MessageService::instance().show(parent_, caption, text,
                                    warning ? QMessageBox::Warning : QMessageBox::NoIcon, QMessageBox::Ok,
                                    QMessageBox::Ok);
}

void BlockLink::PortWrite(const QByteArray &bytes) {
    port_->write(bytes);
}

QByteArray BlockLink::PortRead(int n) {
    QByteArray bytes;
    port_->read(n, bytes);
    port_->flushOutput();
    return bytes;
}

// Adds the payload bytes as unsigned values; callers keep only the low 8 bits. Bytes 0xFF and 0x02
// with all others zero sum to 0x101, which becomes checksum 0x01.
int BlockLink::BlockChecksum(const char *payload) {
    int sum = 0;
    for (int i = 0; i < PayloadSize; ++i)
        sum += static_cast<unsigned char>(payload[i]);
    return sum;
}

void BlockLink::ClosePort() {
    if (!port_->isOpen())
        return;
    port_->close();
    // Resetting path_ happens only when a port was open; every such close also shows a warning
    // message.
    path_ = Path::None;
    message(QStringLiteral("端口已经关闭！"), QStringLiteral("消息"), true);
}

// Sends 0x0F at the given baud with RTS off and waits up to probeWindowUs. The result is true only
// when the first byte read back is that same 0x0F. RTS is switched back on whether or not it
// answered.
bool BlockLink::ProbeAdapterSpeed(int baud) {
    LineSettings &ls = lineSettings();
    ls.baudRate = std::uint32_t(baud);
    ls.rtsControl = LineSettings::Disable;
    applySettings();
    PortWrite(QByteArray(1, '\x0F'));
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    for (;;) {
        QByteArray echo;
        // The first successful read ends the probe, whatever byte it brought.
        if (port_->read(1, echo)) {
            answered = !echo.isEmpty() && echo.at(0) == '\x0F';
            break;
        }
        if (clock.nsecsElapsed() / 1000 >= timing_.probeWindowUs)
            break;
        pause(1000); // a failing read returns at once; do not spin on it
    }
    ls.rtsControl = LineSettings::Enable;
    applySettings();
    return answered;
}

bool BlockLink::SetupInfraredAdapter(int speed) {
    port_->setTimeouts(timing_.portTimeouts());
    LineSettings &ls = lineSettings();
    ls.baudRate = 115200;
    ls.byteSize = 8;
    ls.parity = 0;
    ls.stopBits = 0;
    applySettings();

    bool found = false;
    // Speeds are tried from the lowest up, and the first that echoes is kept.
    for (int baud : {9600, 19200, 38400, 57600, 115200}) {
        if (ProbeAdapterSpeed(baud)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    ls.rtsControl = LineSettings::Disable;
    applySettings();
    PortWrite(QByteArray(1, '\x07'));
    // Only 115200 and 19200 have codes of their own; any other speed, 57600 for instance, sends
    // '2' and switches to 9600 baud.
    char code = '2';
    std::uint32_t newBaud = 9600;
    if (speed == 115200) {
        code = '4';
        newBaud = 115200;
    } else if (speed == 19200) {
        code = '3';
        newBaud = 19200;
    }
    PortWrite(QByteArray(1, code));
    PortWrite(QByteArray(1, 'Q'));
    ls.rtsControl = LineSettings::Enable;
    ls.baudRate = newBaud;
    applySettings();

    // These are set after the last applySettings here, so they reach the port only when it is
    // applied again. OpenInfraredLink does that at once for sending.
    ls.outxCtsFlow = false;
    ls.outX = false;
    ls.parity = 0;
    ls.byteSize = 8;
    return true;
}

bool BlockLink::OpenInfraredLink(int portNumber, int speed, Direction direction) {
    if (!port_->open(kit::PortNames::devicePath(portName(portNumber)))) {
        message(QStringLiteral("打开红外口失败！"), QStringLiteral("Error"), true);
        return false;
    }
    // Sending uses queues of 2057 bytes, receiving 2048.
    const int queue = direction == Direction::Send ? 2057 : 2048;
    port_->setQueues(queue, queue);
    if (!SetupInfraredAdapter(speed)) {
        // The port is closed on a failed probe so that openPort can open it again for the serial
        // attempt.
        port_->close();
        return false;
    }
    if (direction == Direction::Send)
        applySettings();
    port_->setTimeouts(timing_.portTimeouts());
    path_ = Path::Infrared;
    return true;
}

bool BlockLink::OpenSerialLink(int portNumber, int speed) {
    if (!port_->open(kit::PortNames::devicePath(portName(portNumber)))) {
        message(QStringLiteral("打开串口失败！"), QStringLiteral("Error"), true);
        return false;
    }
    port_->setQueues(2048, 2048);
    LineSettings &ls = lineSettings();
    ls.baudRate = std::uint32_t(speed);
    ls.byteSize = 8;
    ls.parity = 0;
    ls.stopBits = 0;
    ls.dtrControl = LineSettings::Enable;
    ls.rtsControl = LineSettings::Enable;
    ls.outxCtsFlow = false;
    ls.outX = false;
    if (!applySettings()) {
        port_->close();
        message(QStringLiteral("初始化端口失败"), QStringLiteral("错误"), true);
        return false;
    }
    port_->setTimeouts(timing_.portTimeouts());
    path_ = Path::Serial;
    return true;
}

bool BlockLink::openPort(int portNumber, Direction direction) {
    path_ = Path::None;
    // The serial setup runs only when the infrared one fails, and both use LinkSpeed.
    return OpenInfraredLink(portNumber, LinkSpeed, direction) || OpenSerialLink(portNumber, LinkSpeed);
}

void BlockLink::abortTransfer() {
    // The peer gets ABORT before the port closes.
    PortWrite(QByteArray(1, ABORT));
    ClosePort();
}

void BlockLink::collectBlock(QByteArray &block, bool dropCalls) {
    // One budget covers the whole block: a constant part plus a per-byte part for BlockSize bytes.
    // With hypothetical values 200000 µs, 100 µs and 130 bytes, that is 213000 µs.
    const std::int64_t budget = timing_.readConstantUs + timing_.readPerByteUs * BlockSize;
    QElapsedTimer clock;
    clock.start();
    PortTimeouts timeouts = timing_.portTimeouts();
    timeouts.readIntervalUs = 0; // a pause inside a block does not end it
    timeouts.readPerByteUs = 0;
    while (block.size() < BlockSize) {
        const std::int64_t left = budget - elapsedUs(clock);
        // Each read waits only for what is left of the budget, so several partial reads share one
        // deadline.
        timeouts.readConstantUs = std::max<std::int64_t>(left, 0);
        port_->setTimeouts(timeouts);
        QByteArray got = PortRead(BlockSize - int(block.size()));
        // Leading DLEs are stripped only while nothing has been kept yet, so DLE bytes inside the
        // payload stay. A read made up entirely of DLEs leaves the block empty, and the next read
        // is stripped as well.
        if (dropCalls && block.isEmpty()) {
            qsizetype calls = 0;
            while (calls < got.size() && got.at(calls) == DLE)
                ++calls;
            got.remove(0, calls);
        }
        block += got;
        // A read made with no budget left, or a lost line, ends collecting; the caller then sees a
        // short block.
        if (left <= 0 || port_->lost())
            break;
    }
    port_->setTimeouts(timing_.portTimeouts());
}

bool BlockLink::SendFileBlocks(int portNumber, const QString &path) {
    byteCount_ = 0;
    status(QStringLiteral("正在检测通讯端口的工作状态"));
    if (!openPort(portNumber, Direction::Send)) {
        status(QStringLiteral("打开端口失败!"));
        return false;
    }
    status(dataPathText(path_));

    status(QStringLiteral("建立通讯"));
    QElapsedTimer calling;
    calling.start();
    for (;;) {
        if (elapsedUs(calling) >= timing_.callLimitUs) {
            // Nobody answered in time, or the line only brought something else (another sender's
            // calls, noise): give up rather than call for ever.
            status(QStringLiteral("没有建立联系.稍后重试"));
            abortTransfer();
            return false;
        }
        // Each round sends one DLE and reads at most one byte. Bytes other than ACK and ABORT are
        // ignored, and calling resumes without a pause.
        PortWrite(QByteArray(1, DLE));
        const QByteArray answer = PortRead(1);
        if (answer.isEmpty()) {
            // Silence is waited out without limit, a line that has gone away is not.
            if (port_->lost()) {
                ClosePort();
                return false;
            }
            pause(timing_.callPauseUs);
            continue;
        }
        if (answer.at(0) == ACK)
            break;
        if (answer.at(0) == ABORT) {
            ClosePort();
            return false;
        }
    }
    status(QStringLiteral("正确建立"));
    status(QStringLiteral("数据正在传输"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message(QStringLiteral("无法读取文件 %1").arg(path), QStringLiteral("消息"), true);
        abortTransfer();
        return false;
    }
    pause(timing_.firstBlockPauseUs);

    QByteArray block(BlockSize, '\0');
    bool repeat = false;
    bool last = false;
    for (;;) {
        // On a repeat the previous block is left untouched, so a resend carries the same bytes and
        // byteCount_ does not grow.
        if (!repeat) {
            block.fill('\0');
            // The block is zeroed first, so a short last read leaves zeros after its text and in
            // the checksum byte, which the receiver's padding check expects.
            const qint64 got = readFull(file, block.data() + 1, PayloadSize);
            if (got < 0) {
                message(QStringLiteral("无法读取文件 %1").arg(path), QStringLiteral("消息"), true);
                abortTransfer();
                return false;
            }
            // A full payload makes an SOH block. Anything shorter, including 0 bytes, makes the
            // EOT block. A file of exactly two payloads is sent as two SOH blocks and an EOT block
            // with no text.
            if (got == PayloadSize) {
                block[0] = SOH;
                block[BlockSize - 1] = char(BlockChecksum(block.constData() + 1) & 0xFF);
            } else {
                block[0] = EOT;
                last = true;
            }
            byteCount_ += int(got);
        }
        repeat = false;
        PortWrite(block);
        progress(QStringLiteral("目前已经发送 %1 个字节数据").arg(byteCount_));
        // No answer is awaited for the EOT block; the closing HT exchange follows.
        if (last)
            break;

        char answer = 0;
        int silent = 0;
        QElapsedTimer waiting;
        waiting.start();
        for (;;) {
            const QByteArray a = PortRead(1);
            if (!a.isEmpty()) {
                answer = a.at(0);
                break;
            }
            // Either the number of silent reads or the time limit ends the wait, whichever comes
            // first.
            if (++silent >= BlockAnswerSilentReads || elapsedUs(waiting) >= timing_.answerLimitUs ||
                port_->lost()) {
                status(QStringLiteral("红外传输超时。传输中断"));
                abortTransfer();
                return false;
            }
        }
        if (answer == ACK)
            continue;
        if (answer == CAN) {
            message(QStringLiteral("接受到一个 CAN 信号"), QStringLiteral("消息"));
            repeat = true;
        } else if (answer == NAK) {
            message(QStringLiteral("接受到NAK 信号"), QStringLiteral("消息"));
            repeat = true;
        } else {
            message(QStringLiteral("接收一个无法识别的控制信号"), QStringLiteral("消息"));
            status(QStringLiteral("接收一个无法识别的控制信号"));
        }
    }

    status(QStringLiteral("传输完成正在断开连接"));
    status(QStringLiteral("正在断开连接"));
    file.close();
    int silent = 0;
    QElapsedTimer ending;
    ending.start();
    for (;;) {
        // Each round sends HT and reads one byte. The file is already sent, so a failed ending
        // still returns true.
        PortWrite(QByteArray(1, HT));
        const QByteArray a = PortRead(1);
        if (!a.isEmpty() && a.at(0) == ACK) {
            status(QStringLiteral("通讯已经正常结束"));
            progress(QStringLiteral("总共发送 %1 个字节数据").arg(byteCount_));
            ClosePort();
            status(QStringLiteral("传输完成！"));
            repaint();
            return true;
        }
        // Other bytes do not count as silence, but they do not keep the request going for ever.
        if ((a.isEmpty() && ++silent >= EndAnswerSilentReads) || elapsedUs(ending) >= timing_.answerLimitUs) {
            status(QStringLiteral("没有建立联系.稍后重试"));
            abortTransfer();
            status(QStringLiteral("正常退出"));
            return true;
        }
    }
}

bool BlockLink::ReceiveFileBlocks(int portNumber, const QString &path) {
    byteCount_ = 0;
    status(QStringLiteral("检测通讯端口..."));
    if (!openPort(portNumber, Direction::Receive)) {
        status(QStringLiteral("打开端口失败!"));
        return false;
    }
    status(dataPathText(path_));

    status(QStringLiteral("建立联系中..."));
    bool called = false;
    QElapsedTimer waiting;
    waiting.start();
    // A line that never falls silent ends no attempt: the time limit still ends the call phase.
    for (int attempt = 1; attempt <= CallAttempts && !called && elapsedUs(waiting) < timing_.answerLimitUs;
         ++attempt) {
        if (attempt == 1)
            progress(QStringLiteral("    "));
        else
            status(QStringLiteral("建立联系中..."));
        for (;;) {
            const QByteArray b = PortRead(1);
            if (b.isEmpty())
                break;
            if (b.at(0) == DLE) {
                called = true;
                break;
            }
            if (elapsedUs(waiting) >= timing_.answerLimitUs)
                break;
        }
    }
    if (!called) {
        status(QStringLiteral("联系失败.稍后重试"));
        abortTransfer();
        status(QStringLiteral("安全退出"));
        return false;
    }

    // One ACK answers the call, and the receiver then opens the output file.
    PortWrite(QByteArray(1, ACK));
    status(QStringLiteral("数据正在传输"));
    // Unbuffered, so that a full disk shows at the block that did not fit.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        message(QStringLiteral("无法创建文件 %1").arg(path), QStringLiteral("消息"), true);
        abortTransfer();
        return false;
    }
    // Writing zero bytes counts as success, for an EOT block with no text. On failure the file is
    // closed and the transfer aborted, and the caller returns false.
    auto append = [&](const char *bytes, qint64 n) {
        if (n == 0 || file.write(bytes, n) == n)
            return true;
        message(QStringLiteral("写入文件失败 %1").arg(path), QStringLiteral("消息"), true);
        file.close();
        abortTransfer();
        return false;
    };
    status(QStringLiteral("接收数据报"));

    // waitedOnce is never reset, so the whole transfer gets one extra wait; a second short block
    // anywhere ends it.
    bool waitedOnce = false;
    bool firstBlock = true;
    for (;;) {
        // A block is judged only once it is whole. The terminal may still have been calling while
        // the port was opened and the adapter probed; those calls come before the first block.
        QByteArray block;
        for (;;) {
            // On a retry the block keeps the part already received, and only the first block drops
            // leading calls.
            collectBlock(block, firstBlock);
            if (block.size() == BlockSize)
                break;
            // The block time-out passed with nothing, or with part of a block: waited out once.
            if (!waitedOnce) {
                waitedOnce = true;
                status(QStringLiteral("仍在等待数据包"));
                continue;
            }
            message(QStringLiteral("连接超时.线路断开"), QStringLiteral("中断"));
            PortWrite(QByteArray(1, ABORT));
            file.close();
            ClosePort();
            return false;
        }
        firstBlock = false;
        const char kind = block.at(0);
        if (kind == SOH) {
            status(QStringLiteral("接收一个数据块"));
            // Only the low 8 bits are compared. On a match the payload is written and ACK sent;
            // otherwise CAN asks the sender to repeat the block.
            const int computed = BlockChecksum(block.constData() + 1) & 0xFF;
            const int received = static_cast<unsigned char>(block.at(BlockSize - 1));
            if (computed == received) {
                status(QStringLiteral("校验和数据 MEI 错误"));
                progress(QStringLiteral("接收 %1 , 计算 %2").arg(qint8(received)).arg(qint8(computed)));
                if (!append(block.constData() + 1, PayloadSize))
                    return false;
                byteCount_ += PayloadSize;
                PortWrite(QByteArray(1, ACK));
            } else {
                progress(QStringLiteral("计算的 %1,接收的 %2").arg(qint8(computed)).arg(qint8(received)));
                message(QStringLiteral("CUOWU数据块!"), QStringLiteral("消息"));
                PortWrite(QByteArray(1, CAN));
            }
            progress(QStringLiteral("已经接收 %1 个字节数据").arg(byteCount_));
            continue;
        }
        if (kind == EOT) {
            status(QStringLiteral("接收最后一个数据块"));
            // The text length is the number of bytes before the first zero, at most PayloadSize; a
            // payload of "AB" followed by zeros gives 2.
            const int length = int(qstrnlen(block.constData() + 1, PayloadSize));
            // The last block has no checksum; what follows its text up to the end is zeros. A byte
            // that is not shows a damaged block, whose text cannot be trusted either.
            const bool zeroPadded =
                std::all_of(block.cbegin() + 1 + length, block.cend(), [](char c) { return c == 0; });
            if (!zeroPadded) {
                message(QStringLiteral("CUOWU数据块!"), QStringLiteral("消息"));
                PortWrite(QByteArray(1, ABORT));
                file.close();
                ClosePort();
                return false;
            }
            if (!append(block.constData() + 1, length))
                return false;
            byteCount_ += length;
            repaint();
            progress(QStringLiteral("已经接收 %1 个字节数据").arg(byteCount_));
            status(QStringLiteral("正在断开连接"));
            file.close();

            int silent = 0;
            QElapsedTimer ending;
            ending.start();
            for (;;) {
                const QByteArray b = PortRead(1);
                // Other bytes do not count as silence, but they do not keep the wait going for ever.
                if ((b.isEmpty() && ++silent >= EndRequestSilentReads) ||
                    elapsedUs(ending) >= timing_.answerLimitUs) {
                    status(QStringLiteral("没有联系"));
                    message(QStringLiteral("连接超时.稍后重试"), QStringLiteral("检测"));
                    abortTransfer();
                    return true;
                }
                if (b.isEmpty())
                    continue;
                if (b.at(0) == HT) {
                    // HT is answered with two ACK bytes before the port is closed.
                    PortWrite(QByteArray(1, ACK));
                    PortWrite(QByteArray(1, ACK));
                    status(QStringLiteral("通讯已经正常结束"));
                    progress(QStringLiteral("总共接收 %1 个字节数据").arg(byteCount_));
                    ClosePort();
                    status(QStringLiteral("传输完成！"));
                    repaint();
                    return true;
                }
            }
        }
        // An unknown kind byte gets no answer. The loop goes on to collect the next block.
        message(QStringLiteral("接收一个无法识别的数据块!"), QStringLiteral("消息"));
        status(QStringLiteral("接收一个无法识别的数据块"));
    }
}
