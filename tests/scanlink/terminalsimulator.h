#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include <atomic>
#include <thread>

class PtyPair;

// The handheld terminal's side of the block protocol, on the master side of a pseudo-terminal,
// in a thread of its own. As receiver it takes what the program sends; as sender it uploads
// `data`. Misbehaviour is scripted: answers, corrupt checksums, silence, abort, vanishing.
// An infrared adapter in front of the terminal echoes the probe byte.
class TerminalSimulator {
public:
    enum class Role { Receiver, Sender };
    static constexpr char Silent = 0; // in blockAnswers: never answer again

    struct Script {
        Role role = Role::Receiver;
        bool adapterEcho = false; // answer the adapter probe 0x0F with 0x0F

        // Receiver (the program sends).
        bool neverAnswer = false;   // ignore every call
        int ignoreCallsMs = 0;      // ignore calls for this long after start
        bool abortCall = false;     // answer the call with "p"
        QList<char> blockAnswers;   // answers to the full blocks in order; ACK after the list
        bool answerEnd = true;      // answer the end request HT with ACK
        char endAnswer = 0x06;      // what answers each HT (anything but ACK: the end never comes)
        int vanishAfterBlocks = -1; // close the line after receiving this many blocks

        // Sender (the program receives).
        QByteArray data;
        bool neverCall = false;
        int callIntervalMs = 200;
        QSet<int> corruptOnce;     // full blocks first sent with a wrong checksum
        QSet<int> junkBefore;      // a block of unknown kind goes before these blocks
        int pauseBeforeBlock = -1; // stay silent for pauseMs before this block
        int pauseMs = 0;
        int stopAfterBlocks = -1; // go silent after sending this many blocks
        int vanishAfterSent = -1; // close the line after sending this many blocks
        bool sendEnd = true;      // send HT after the last block
        int splitBlock = -1;      // this block goes out in two parts: splitAt bytes, a pause, the rest
        int splitAt = 0;
        int splitPauseMs = 0;
        int flipLastAt = -1; // the byte at this offset of the last block goes out XORed with flipMask
        char flipMask = 0;
        // Noise: babbleByte every babbleIntervalMs in place of the calls, or after the last block in
        // place of the end request, until the program gives up ("p").
        enum class Babble { None, InsteadOfCalls, InsteadOfEnd };
        Babble babble = Babble::None;
        char babbleByte = 'x';
        int babbleIntervalMs = 2;
    };

    struct Result {
        QByteArray preamble;       // bytes seen before the first call was answered
        int calls = 0;             // DLE seen (receiver)
        QList<qint64> callTimesMs; // when each DLE came
        QList<QByteArray> blocks;  // every block as it came (receiver) or went (sender)
        QByteArray payload;        // what the receiver kept
        QByteArray answers;        // answers the sender got to its blocks
        int endRequests = 0;       // HT seen (receiver)
        int endAcks = 0;           // ACK to HT seen (sender)
        bool abortSeen = false;    // "p" came
        bool completed = false;    // the transfer ran to its normal end
    };

    TerminalSimulator(PtyPair &pty, Script script);
    ~TerminalSimulator();

    void start();
    // Waits for the simulator to end, at most `timeoutMs`, then stops it; the result.
    const Result &finish(int timeoutMs = 30000);

    static QList<QByteArray> blocksFor(const QByteArray &data);
    static char checksum(const char *payload);

private:
    void run();
    void runReceiver();
    void runSender();
    // Reads what is there within `timeoutMs` (at most `max` bytes); empty on time-out.
    QByteArray readSome(int max, int timeoutMs);
    void writeAll(const QByteArray &bytes);
    // Sends the babble byte at its interval until "p" comes or the simulator stops.
    void babbleUntilAbort(QByteArray &pending);
    qint64 elapsedMs() const;
    bool stopping() const { return stop_.load(); }

    PtyPair &pty_;
    Script script_;
    Result result_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    qint64 startNs_ = 0;
};
