#pragma once

#include "ptypair.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// The DT900 side of the upload protocol on the master of a pseudo-terminal: answers the poll with
// the upload header, then sends each file's header and data frames, repeating a frame on DLE NAK,
// and ends with DLE EOT. Faults can be injected to see how the receiver copes.
class TerminalSimulator {
public:
    struct File {
        QByteArray name; // up to 8 bytes, padded with blanks
        QByteArray ext;  // up to 3 bytes, padded with blanks
        QByteArray content;
    };
    enum class Mode {
        Normal,
        EotEarly,     // DLE EOT in place of the upload header
        SilentAlways, // never answers
        NoEndSignal,  // after the last file, one more data frame in place of DLE EOT
    };

    // Puts the master into non-blocking mode: the script polls.
    explicit TerminalSimulator(int masterFd);
    ~TerminalSimulator();

    // "RK.TXT" style names.
    void addFile(const QString &dottedName, const QByteArray &content);
    void addRawFile(const QByteArray &name, const QByteArray &ext, const QByteArray &content);
    void setMode(Mode mode) { mode_ = mode; }
    // Sends the first `frames` frames, then falls silent (still listening).
    void setSilentAfter(int frames) { silentAfter_ = frames; }
    // Frames are counted from 0 (the upload header) in the order first sent; the listed ones go
    // out once with a wrong check byte / one byte too many, then correctly on DLE NAK.
    void corruptBccOf(int frameIndex) { corruptBcc_.insert(frameIndex); }
    void lengthenFrame(int frameIndex) { lengthen_.insert(frameIndex); }
    // The listed frame stops half way and the terminal falls silent.
    void stallFrame(int frameIndex) { stall_.insert(frameIndex); }
    // The listed frame goes out the first time in two halves with a pause of `pauseMs` between.
    void splitFrame(int frameIndex, int pauseMs) { split_.insert(frameIndex, pauseMs); }
    // The listed frame goes out once with its byte at `offset` on the line flipped by `mask`
    // (a negative offset counts from the end: -1 is the check byte), then correctly on DLE NAK.
    void flipByteOf(int frameIndex, int offset, quint8 mask) { flip_.insert(frameIndex, {offset, mask}); }
    // Once the listed frame is answered, a noise byte every `intervalMs` for `forMs` in place of the
    // next frame; then silence (still listening).
    void babbleAfter(int frameIndex, int intervalMs, int forMs) {
        babbleAfter_ = frameIndex;
        babbleIntervalMs_ = intervalMs;
        babbleForMs_ = forMs;
    }
    // How long to wait for an answer before giving up.
    void setAnswerTimeout(int ms) { answerTimeoutMs_ = ms; }

    void start();
    // Waits for the script to end (or `ms` to pass); true when it ended.
    bool wait(int ms);
    void stop();

    bool succeeded() const { return finished_ && error_.isEmpty(); }
    QString error() const;
    int naksReceived() const { return naks_; }
    int pollsReceived() const { return polls_; }
    // DLE ACKs heard while silent.
    int acksWhileSilent() const { return silentAcks_; }
    bool cancelReceived() const { return cancel_; }
    // Noise bytes sent so far, and whether the cancel message came while they were still going.
    int babbled() const { return babbled_; }
    bool cancelWhileBabbling() const { return cancelWhileBabbling_; }
    // Every byte that went out, as sent.
    QByteArray sentBytes() const;
    // Data lengths of the frames the receiver acknowledged, in order (header frames included).
    QList<int> acceptedLengths() const;

    static QByteArray frame(const QByteArray &data, bool corruptBcc = false);
    static QByteArray uploadHeader(int files, quint32 totalBytes);
    static QByteArray fileHeader(const QByteArray &name, const QByteArray &ext, quint32 size);

private:
    enum class Answer { Ack, Nak, Request, Poll, Cancel, TimedOut, Stopped };
    void run();
    void script();
    Answer await(bool wantRequest, bool wantPoll = false);
    void drainInput();
    bool sendUntilAcked(const QByteArray &data, bool wantRequest);
    void send(const QByteArray &bytes);
    void idle();
    void babble();
    // Reads what the receiver said and notes cancels, acknowledgements and polls; false when nothing came.
    bool listen();
    void fail(const QString &what);

    int fd_;
    QList<File> files_;
    Mode mode_ = Mode::Normal;
    QSet<int> corruptBcc_;
    QSet<int> lengthen_;
    QSet<int> stall_;
    QHash<int, int> split_;
    struct Flip {
        int offset;
        quint8 mask;
    };
    QHash<int, Flip> flip_;
    int babbleAfter_ = -1;
    int babbleIntervalMs_ = 50;
    int babbleForMs_ = 0;
    int answerTimeoutMs_ = 10000;
    int frameIndex_ = 0;
    int silentAfter_ = -1;
    QByteArray pending_;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> naks_{0};
    std::atomic<int> polls_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<int> silentAcks_{0};
    std::atomic<int> babbled_{0};
    std::atomic<bool> babbling_{false};
    std::atomic<bool> cancelWhileBabbling_{false};
    mutable std::mutex mutex_;
    QString error_;
    QByteArray sent_;
    QList<int> accepted_;
};
