#pragma once

#include "descriptionlist.h"
#include "serialport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;

// The DT900 upload receiver: polls the terminal, takes its upload header, then each file header
// and the file's data frames, acknowledging or rejecting every frame, and writes the files into
// the current folder. Driven by a timer, one state action a tick, so the window stays a thin
// shell and tests drive the same code without one.
class UploadReceiver : public QObject {
    Q_OBJECT
public:
    // The texts the window shows.
    enum Field {
        StatusLine,
        ComPort,
        TotalFile,
        NowFile,
        TotalSize,
        NowSize,
        FileName,
        FileSize,
        NowFileSize
    };
    Q_ENUM(Field)

    // Reasons of EndReception.
    enum Reason { Done = 0, TimedOut = 1, Interrupted = 2, Failed = 3, CannotOpen = 4, Cancelled = 5 };

    static constexpr int FrameCapacity = 4096;
    static constexpr int FullDataFrame = 2051;
    static constexpr int WaitTicks = 50;
    static constexpr int MaxRetries = 10;
    // The longest a tick spends reading one frame before it hands the thread back to the window.
    static constexpr int ReadSliceMs = 50;

    // `portName` as given on the command line: "COM1".."COM4" or a device path; empty means "COM1".
    explicit UploadReceiver(const QString &portName, QObject *parent = nullptr);
    ~UploadReceiver() override;

    // Time units: a tick of the state timer (10 ms) and the "second" of ReadFrame's waits (1000 ms).
    // Tests that are not about time-outs shorten them.
    void setTickInterval(int ms) { tickMs_ = ms; }
    int tickInterval() const { return tickMs_; }
    void setSecondLength(int ms) { secondMs_ = ms; }
    int secondLength() const { return secondMs_; }

    // The line to use in place of the POSIX serial port (before Start()).
    void setPort(std::unique_ptr<SerialPort> port) { port_ = std::move(port); }

    // Parent of the message boxes.
    void setDialogParent(QWidget *parent) { dialogParent_ = parent; }

    QString portName() const { return portName_; }

    // Resets the counters, loads rezin.dat, opens the port and starts polling. Does nothing while
    // running. False when the port could not be opened (the user was told, close was requested).
    bool Start();
    bool isRunning() const { return timer_.isActive(); }

    // The cancel button: tells the terminal, then ends as cancelled.
    void Cancel();

    // The window is closing: stops, releases the port and the file. While a transfer is under way
    // the user is asked whether to retry; true means close, false means it was restarted.
    bool CloseDown();

    // The protocol pieces. ReadFrame reads one whole frame before it returns; the timer's states
    // read theirs in slices, so that the window keeps working while bytes arrive.
    int ReadFrame(QByteArray &buffer, int seconds);
    bool SendControl(const QByteArray &text);
    void EndReception(int reason);
    void ShowCount(Field field, qint64 value);
    QString DescribeFile(QString &name);

    static QString countText(qint64 value);
    // Whether a data frame of `length` bytes fits a file with `remaining` bytes still to come.
    static bool dataFrameFits(int length, qint64 remaining);
    // The file name a file header carries, blanks removed.
    static QString headerFileName(const QByteArray &frame);
    // A name that stays inside the current folder: no folder separator ("/" or "\"), no drive
    // ("C:"), no "..", no NUL.
    static bool isPlainFileName(const QString &name);

    // Messages to the terminal.
    static QByteArray pollMessage();
    static QByteArray requestMessage();
    static QByteArray ackMessage();
    static QByteArray nakMessage();
    static QByteArray cancelMessage();

    // What the window shows and the tests read.
    QString text(Field field) const;
    qint64 progressValue() const { return progressValue_; }
    qint64 progressMaximum() const { return progressMax_; }
    int state() const { return state_; }
    bool transferring() const { return transfer_; }
    int filesAnnounced() const { return filesAnnounced_; }
    int filesStarted() const { return fileCounter_; }
    qint64 bytesAnnounced() const { return totalBytes_; }
    qint64 bytesReceived() const { return receivedBytes_; }
    int lineSpeed() const { return lineSpeed_; }
    int lastReason() const { return lastReason_; }
    const QStringList &descriptions() const { return descriptions_.lines(); }

Q_SIGNALS:
    void textChanged(UploadReceiver::Field field, const QString &text);
    void progressChanged(qint64 value, qint64 maximum);
    void descriptionsChanged(const QStringList &lines);
    // The window is to close (it then calls CloseDown()).
    void closeRequested();

private:
    // A frame being read, carried from one tick to the next.
    struct FrameRead {
        quint8 bcc = 0;
        bool inFrame = false;
        bool afterDle = false;
        bool wantBcc = false;
        int length = 0;
        QElapsedTimer quiet; // since the last byte came
    };
    // Still reading: the frame is neither complete nor given up.
    static constexpr int FramePending = -3;

    void beginFrame(FrameRead &read, QByteArray &buffer);
    // Goes on reading until ReadFrame's result is known, or (sliceMs >= 0) until sliceMs have passed:
    // then FramePending.
    int continueFrame(FrameRead &read, QByteArray &buffer, int seconds, int sliceMs);
    // The frame of the current state, ReadFrame with 2 seconds, one slice a tick.
    int readFrameSlice();
    void tick();
    void setText(Field field, const QString &text);
    void setProgress(qint64 value, qint64 maximum);
    void waitFor(int next, int fallback, bool counted);
    void reject(int again);
    bool startFile(const QByteArray &frame);
    bool storeData(const QByteArray &frame, int length);
    bool closeFile();
    void closePort();
    void resetCounters();

    QString portName_;
    std::unique_ptr<SerialPort> port_;
    QFile file_;
    QTimer timer_;
    QWidget *dialogParent_ = nullptr;
    int tickMs_ = 10;
    int secondMs_ = 1000;
    int lineSpeed_ = 0;

    bool transfer_ = false;
    int filesAnnounced_ = 0;
    qint64 totalBytes_ = 0;
    int fileCounter_ = 0;
    qint64 receivedBytes_ = 0;
    qint64 fileSize_ = 0;
    qint64 fileReceived_ = 0;
    QString fileName_;
    QByteArray frame_;
    FrameRead frameRead_;
    bool frameUnderWay_ = false;

    int state_ = 0;
    int next_ = 0;
    int fallback_ = 0;
    int idle_ = 0;
    int retries_ = 0;
    bool counted_ = false;
    int lastReason_ = -1;

    DescriptionList descriptions_;
    QString texts_[NowFileSize + 1];
    qint64 progressValue_ = 0;
    qint64 progressMax_ = 0;
};
