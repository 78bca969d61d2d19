/*
 * Receives an upload from the terminal through a timer-paced state machine: it polls, reads the
 * upload header, requests the files, then reads each file header and its data frames, answering
 * every frame with ACK or NAK and writing the data into files in the current folder. Frames are
 * read in time slices across ticks so the window stays responsive. State 7 is the shared wait that
 * leads to the next state when input arrives or to a fallback when the line stays quiet. Counters
 * and progress go out as signals, and every ending passes through EndReception, which may offer a
 * restart or ask the window to close.
 */
#include "uploadreceiver.h"

#include "gbk.h"
#include "linespeedfile.h"
#include "messageservice.h"
#include "portnames.h"
#include "posixserialport.h"
#include "programfolder.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

// Framing bytes: DLE escapes the next byte, DLE STX opens a frame, DLE ETX closes it before the
// check byte, DLE EOT ends the upload.
constexpr char DLE = 0x10;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;

// Four bytes from `at` as a big-endian unsigned number, e.g. 00 00 01 00 gives 256; the caller
// keeps at + 3 inside `b`.
quint32 bigEndian32(const QByteArray &b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

} // namespace

// A blank port name means COM1; any other is kept trimmed.
UploadReceiver::UploadReceiver(const QString &portName, QObject *parent)
    : QObject(parent), portName_(portName.trimmed().isEmpty() ? QStringLiteral("COM1") : portName.trimmed()),
      port_(std::make_unique<PosixSerialPort>()) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &UploadReceiver::tick);
    // The frame buffer is reserved once to FrameCapacity, the most a frame ever stores.
    frame_.reserve(FrameCapacity);
}

UploadReceiver::~UploadReceiver() {
    timer_.stop();
    closeFile();
    closePort();
}

QByteArray UploadReceiver::pollMessage() {
    return QByteArray("P&&&&&&\x10\x05");
}
QByteArray UploadReceiver::requestMessage() {
    return QByteArray("\x10\x06\x10\x02\x20\x23\x26\x26\x26\x26\x26\x26\x10\x03\x02");
}
QByteArray UploadReceiver::ackMessage() {
    return QByteArray("\x10\x06");
}
QByteArray UploadReceiver::nakMessage() {
    return QByteArray("\x10\x15");
}
QByteArray UploadReceiver::cancelMessage() {
    return QByteArray("\x10\x08");
}

QString UploadReceiver::text(Field field) const {
    return texts_[field];
}

void UploadReceiver::setText(Field field, const QString &text) {
    texts_[field] = text;
    Q_EMIT textChanged(field, text);
}

void UploadReceiver::setProgress(qint64 value, qint64 maximum) {
    progressValue_ = value;
    progressMax_ = maximum;
    Q_EMIT progressChanged(value, maximum);
}

// Groups digits by three from the right: 1234567 gives "1,234,567", -1234 gives "-1,234".
QString UploadReceiver::countText(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return value < 0 ? u'-' + digits : digits;
}

void UploadReceiver::ShowCount(Field field, qint64 value) {
    setText(field, countText(value));
}

QString UploadReceiver::DescribeFile(QString &name) {
    return descriptions_.describe(name);
}

// Clears the counters and every field but StatusLine and ComPort, and shows progress 0 of 0.
void UploadReceiver::resetCounters() {
    transfer_ = false;
    filesAnnounced_ = 0;
    totalBytes_ = 0;
    fileCounter_ = 0;
    receivedBytes_ = 0;
    fileSize_ = 0;
    fileReceived_ = 0;
    fileName_.clear();
    for (Field f : {TotalFile, NowFile, TotalSize, NowSize, FileName, FileSize, NowFileSize})
        setText(f, QString());
    setProgress(0, 0);
}

// Returns true at once while the timer runs. Otherwise reloads the descriptions, reopens the port
// at the speed from dt900.set and starts the ticks at state 1, the poll; a port that fails to open
// or configure brings a warning, a close request and false.
bool UploadReceiver::Start() {
    if (timer_.isActive())
        return true;
    lastReason_ = -1;
    setText(StatusLine, QStringLiteral("等待连接中..."));
    resetCounters();

    const QString here = QDir::currentPath();
    descriptions_.load(here);
    Q_EMIT descriptionsChanged(descriptions_.lines());

    closePort();
    bool opened = port_->open(kit::PortNames::devicePath(portName_));
    if (opened) {
        lineSpeed_ = LineSpeedFile::read(here);
        // E.g. "19200,n,8,1 On COM1"; it is shown before configure, even when configure then
        // fails.
        setText(ComPort, QStringLiteral("%1,n,8,1 On %2").arg(lineSpeed_).arg(portName_));
        opened = port_->configure(lineSpeed_);
    }
    if (!opened) {
        MessageService::instance().show(dialogParent_, QString(),
                                        QStringLiteral("传输端口 %1 开启错误!!!\n请确认 !").arg(portName_),
                                        QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
        Q_EMIT closeRequested();
        return false;
    }
    closeFile();
    frameUnderWay_ = false;
    idle_ = 0;
    retries_ = 0;
    state_ = 1;
    timer_.start(tickMs_);
    return true;
}

void UploadReceiver::closePort() {
    if (port_->isOpen())
        port_->close();
}

bool UploadReceiver::closeFile() {
    if (!file_.isOpen())
        return true;
    file_.close();
    return file_.error() == QFileDevice::NoError;
}

void UploadReceiver::Cancel() {
    // When the cancel message cannot go out, SendControl has already ended reception as TimedOut.
    if (SendControl(cancelMessage()))
        EndReception(Cancelled);
}

// Tells the window whether it may close. After the timer stops and port and file are released, an
// interrupted transfer offers a resend; choosing it restarts reception and keeps the window open.
bool UploadReceiver::CloseDown() {
    timer_.stop();
    if (port_->isOpen()) {
        port_->purgeInput();
        port_->purgeOutput();
        port_->close();
    }
    closeFile();
    if (!transfer_)
        return true;
    const auto answer = MessageService::instance().show(
        dialogParent_, QStringLiteral("数据中断"), QStringLiteral("数据传输中断 !\n是否要重传?\n请确认.."),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return true;
    return !Start(); // a port that will not open again closes the window after all
}

// Blocking form of the frame read: continueFrame with no slice (-1) until it gives the length, 0
// for silence, -1 for DLE EOT or -2 for a bad check byte.
int UploadReceiver::ReadFrame(QByteArray &buffer, int seconds) {
    FrameRead read;
    beginFrame(read, buffer);
    int result;
    while ((result = continueFrame(read, buffer, seconds, -1)) == FramePending) {
    }
    return result;
}

void UploadReceiver::beginFrame(FrameRead &read, QByteArray &buffer) {
    buffer.clear();
    read = FrameRead{};
    read.quiet.start();
}

int UploadReceiver::continueFrame(FrameRead &read, QByteArray &buffer, int seconds, int sliceMs) {
    // The silence limit restarts with every chunk received, so a frame times out only after
    // `seconds` of quiet line, however long it takes overall.
    const qint64 quietLimit = qint64(seconds) * secondMs_;
    QElapsedTimer slice;
    slice.start();
    char chunk[512];
    for (;;) {
        // Whatever follows the check byte in the same read is dropped, as the purge after each
        // frame would drop it.
        const int n = port_->isOpen() ? port_->read(chunk, int(sizeof chunk)) : -1;
        if (n < 0)
            return 0; // the device is gone: the same as a line that stays silent
        if (n == 0) {
            const qint64 left = quietLimit - read.quiet.elapsed();
            if (left < 0)
                return 0;
            // Waits at most 20 ms at a time, and never past the slice, so both limits are
            // rechecked often; the + 1 keeps a wait of at least 1 ms when no time is left.
            qint64 wait = qMin<qint64>(left + 1, 20);
            if (sliceMs >= 0) {
                const qint64 sliceLeft = sliceMs - slice.elapsed();
                if (sliceLeft <= 0)
                    return FramePending;
                wait = qMin(wait, sliceLeft);
            }
            port_->waitReadable(int(wait));
            continue;
        }
        read.quiet.restart();
        for (int i = 0; i < n; ++i) {
            const char c = chunk[i];
            // The check byte must equal the XOR of every byte seen since beginFrame, including DLE
            // STX, DLE ETX and any bytes before the frame; the result is the data length.
            if (read.wantBcc)
                return quint8(c) == read.bcc ? read.length : -2;
            read.bcc ^= quint8(c);
            // Outside a frame only DLE STX and DLE EOT act; every other byte is skipped but still
            // enters the XOR.
            if (!read.inFrame) {
                if (read.afterDle && c == STX) {
                    read.inFrame = true;
                    read.afterDle = false;
                    read.length = 0;
                    buffer.clear();
                } else if (read.afterDle && c == EOT) {
                    return -1;
                } else {
                    read.afterDle = c == DLE;
                }
                continue;
            }
            if (read.afterDle) {
                read.afterDle = false;
                if (c == ETX) {
                    read.wantBcc = true;
                    continue;
                }
                if (c == EOT)
                    return -1;
                if (c == STX) { // a new frame begins: what came before is dropped
                    read.length = 0;
                    buffer.clear();
                    continue;
                }
                // DLE DLE is one 0x10 of data; DLE before anything else is dropped, the byte kept.
            } else if (c == DLE) {
                read.afterDle = true;
                continue;
            }
            // Bytes beyond FrameCapacity are counted but not kept, so the length returned can
            // exceed what `buffer` holds.
            if (buffer.size() < FrameCapacity)
                buffer.append(c);
            ++read.length;
        }
        // A line that never falls quiet still hands the thread back to the window now and then.
        if (sliceMs >= 0 && slice.elapsed() >= sliceMs)
            return FramePending;
    }
}

// Carries one frame read across ticks in frameRead_ and frame_: a new one begins only when none is
// under way, each call gets ReadSliceMs with a 2-second silence limit, and any result but
// FramePending ends it.
int UploadReceiver::readFrameSlice() {
    if (!frameUnderWay_) {
        beginFrame(frameRead_, frame_);
        frameUnderWay_ = true;
    }
    const int result = continueFrame(frameRead_, frame_, 2, ReadSliceMs);
    if (result != FramePending)
        frameUnderWay_ = false;
    return result;
}

// False when the port is closed or not every byte went out; reception has then ended as TimedOut
// and the caller must return without changing state.
bool UploadReceiver::SendControl(const QByteArray &text) {
    // Sent as the zero-terminated string it is: up to the first 0 byte.
    const qsizetype end = text.indexOf('\0');
    const QByteArray bytes = end < 0 ? text : text.left(end);
    const int written = port_->isOpen() ? port_->write(bytes) : 0;
    if (port_->isOpen())
        port_->purgeOutput();
    if (written != bytes.size()) {
        EndReception(TimedOut);
        return false;
    }
    return true;
}

// Stops the ticks and records the reason. Only during a transfer and for reasons from TimedOut
// through Cancelled are file and port closed and a resend offered, Ok restarting through Start;
// every other case asks the window to close.
void UploadReceiver::EndReception(int reason) {
    timer_.stop();
    frameUnderWay_ = false;
    lastReason_ = reason;
    QString message;
    switch (reason) {
    case TimedOut:
        message = QStringLiteral("传送数据发生[逾时]错误!!!\n是否要重传?\n请确认..");
        break;
    case Interrupted:
    case Cancelled:
        message = QStringLiteral("传送数据发生[中断]错误!!!\n是否要重传?\n请确认..");
        break;
    case Failed:
        message = QStringLiteral("传送数据发生错误!!!\n是否要重传?\n请确认...");
        break;
    case CannotOpen:
        message = QStringLiteral("传送文件 <%1> 无法开启 !!!\n是否要重传?\n请确认..").arg(fileName_);
        break;
    default:
        break;
    }
    if (transfer_ && reason >= TimedOut && reason <= Cancelled) {
        closeFile();
        closePort();
        const auto answer =
            MessageService::instance().show(dialogParent_, QString(), message, QMessageBox::Question,
                                            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer == QMessageBox::Ok) {
            Start();
            return;
        }
    }
    Q_EMIT closeRequested();
}

// Sets where state 7 goes: to next_ when input arrives, to fallback_ after WaitTicks idle ticks. A
// counted wait restarts retries_ and each fallback adds one until MaxRetries ends as Failed; an
// uncounted one, the poll, never gives up.
void UploadReceiver::waitFor(int next, int fallback, bool counted) {
    next_ = next;
    fallback_ = fallback;
    counted_ = counted;
    if (counted)
        retries_ = 0;
}

// Answers a bad frame with NAK in state 4, repeats the NAK while the line stays quiet, and reads
// the resent frame in state `again`.
void UploadReceiver::reject(int again) {
    waitFor(again, 4, true);
    state_ = 4;
}

bool UploadReceiver::dataFrameFits(int length, qint64 remaining) {
    // Full frames carry 2048 bytes after the 3 leading ones, the last one what is left; an empty
    // file gets one frame with nothing after the leading bytes.
    if (length < 3 || length > FullDataFrame)
        return false;
    // E.g. with 100 bytes left only length 103 fits, with none left only length 3.
    return length - 3 == qMin<qint64>(remaining, FullDataFrame - 3);
}

QString UploadReceiver::headerFileName(const QByteArray &frame) {
    // Bytes 2-9 are the name and 10-12 the extension, blanks removed: "RK" padded with six blanks
    // and then "TXT" give "RK.TXT".
    QByteArray bytes = frame.mid(2, 8) + '.' + frame.mid(10, 3);
    bytes.replace(" ", "");
    return kit::Gbk::decode(bytes);
}

bool UploadReceiver::isPlainFileName(const QString &name) {
    // A header whose name and extension are all blanks comes out as "." and is refused here.
    if (name.isEmpty() || name == u"." || name.contains(QLatin1String("..")) || QDir::isAbsolutePath(name))
        return false;
    // "\" separates folders for the terminal and for the case-blind lookup alike, and a drive
    // ("C:") names a place of its own: neither may reach the file system.
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0))
            return false;
    }
    return true;
}

bool UploadReceiver::startFile(const QByteArray &frame) {
    QString name = headerFileName(frame);
    // With descriptions loaded, DescribeFile upper-cases `name` in place, so the file is stored
    // and shown under the capitalised name.
    const QString shown = DescribeFile(name);
    setText(StatusLine, QStringLiteral("正在传输\"%1\"数据...").arg(shown));
    fileName_ = name;
    setText(FileName, name);
    // Bytes 13-16 of the file header hold its size, big-endian.
    fileSize_ = bigEndian32(frame, 13);
    ShowCount(FileSize, fileSize_);
    fileReceived_ = 0;
    closeFile();
    // The terminal names the file; it never chooses where it goes.
    bool opened = false;
    if (isPlainFileName(name)) {
        file_.setFileName(kit::ProgramFolder::resolveCaseBlind(QDir::currentPath(), name));
        // Truncate replaces an earlier file of that name; on any refusal fileName_ is already set
        // for the CannotOpen message.
        opened = file_.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    if (!opened) {
        EndReception(CannotOpen);
        return false;
    }
    ++fileCounter_;
    ShowCount(NowFile, fileCounter_);
    ShowCount(NowFileSize, 0);
    return true;
}

// Writes the bytes after the 3 leading ones and updates counters and progress against the upload
// total. A completed file is closed and the next frame expected is another file header (3), or the
// end signal (9) once fileCounter_ equals filesAnnounced_; otherwise more data (8). State 5
// acknowledges first.
bool UploadReceiver::storeData(const QByteArray &frame, int length) {
    const qint64 n = length - 3;
    if (n > 0 && file_.write(frame.constData() + 3, n) != n) {
        EndReception(CannotOpen); // disk full or the file went away: the upload must not look complete
        return false;
    }
    fileReceived_ += n;
    receivedBytes_ += n;
    ShowCount(NowSize, receivedBytes_);
    ShowCount(NowFileSize, fileReceived_);
    setProgress(receivedBytes_, progressMax_);
    int next = 8;
    if (fileReceived_ >= fileSize_) {
        if (!closeFile()) {
            EndReception(CannotOpen);
            return false;
        }
        next = fileCounter_ == filesAnnounced_ ? 9 : 3;
    }
    waitFor(next, 5, true);
    state_ = 5;
    return true;
}

void UploadReceiver::tick() {
    switch (state_) {
    case 1: // poll until the terminal answers
        idle_ = 0;
        // No transfer yet, so an ending here asks for no resend.
        transfer_ = false;
        if (!SendControl(pollMessage()))
            return;
        // An unanswered poll is sent again after WaitTicks, without limit.
        waitFor(2, 1, false);
        state_ = 7;
        return;
    case 2: { // upload header
        const int n = readFrameSlice();
        if (n == FramePending)
            return;
        // Leftover input is dropped after each frame, so the next one starts on an empty queue.
        port_->purgeInput();
        if (n == 0)
            return EndReception(TimedOut);
        if (n == -1)
            return EndReception(Interrupted);
        // 16 bytes are needed for the file count at 11 and the total at 12-15.
        if (n < 16)
            return reject(2);
        transfer_ = true;
        filesAnnounced_ = quint8(frame_[11]);
        totalBytes_ = bigEndian32(frame_, 12);
        setText(StatusLine, QStringLiteral("数据传送中..."));
        ShowCount(TotalFile, filesAnnounced_);
        ShowCount(TotalSize, totalBytes_);
        fileCounter_ = 0;
        receivedBytes_ = 0;
        setText(NowSize, QStringLiteral("%1 bytes").arg(0));
        setProgress(0, totalBytes_);
        state_ = 6;
        return;
    }
    case 3: { // file header
        const int n = readFrameSlice();
        if (n == FramePending)
            return;
        port_->purgeInput();
        if (n == 0)
            return EndReception(TimedOut);
        if (n == -1)
            return EndReception(Interrupted);
        // A file header is exactly 17 bytes.
        if (n != 17)
            return reject(3);
        if (!startFile(frame_))
            return;
        // Silence after the ACK falls back to state 5, which sends the ACK again.
        waitFor(8, 5, true);
        state_ = 5;
        return;
    }
    case 4:
        if (SendControl(nakMessage()))
            state_ = 7;
        return;
    case 5:
        if (SendControl(ackMessage()))
            state_ = 7;
        return;
    case 6:
        idle_ = 0;
        if (!SendControl(requestMessage()))
            return;
        // Fallback 7 re-enters the wait itself: silence only counts retries up to Failed, and the
        // request is not sent again.
        waitFor(3, 7, true);
        state_ = 7;
        return;
    case 7: {
        // Only the presence of input is checked; -1 from a failed device counts as an idle tick.
        const int waiting = port_->bytesWaiting();
        if (waiting > 0) {
            idle_ = 0;
            state_ = next_;
            return;
        }
        if (++idle_ < WaitTicks)
            return;
        state_ = fallback_;
        if (counted_) {
            idle_ = 0;
            if (++retries_ >= MaxRetries)
                return EndReception(Failed);
        }
        return;
    }
    case 8: { // data
        const int n = readFrameSlice();
        if (n == FramePending)
            return;
        port_->purgeInput();
        // Silence, DLE EOT, a bad check byte and a wrong length are all answered with NAK.
        if (n <= 0 || !dataFrameFits(n, fileSize_ - fileReceived_))
            return reject(8);
        // A failed write ends reception inside storeData, so its result needs no check here.
        storeData(frame_, n);
        return;
    }
    case 9: { // the terminal's end signal
        const int n = readFrameSlice();
        if (n == FramePending)
            return;
        // Only DLE EOT ends as Done, which with transfer_ cleared just closes the window; silence
        // or any frame counts as interrupted.
        if (n == -1) {
            transfer_ = false;
            return EndReception(Done);
        }
        return EndReception(Interrupted);
    }
    default:
        timer_.stop();
        return;
    }
}
