/*
 * Tests an UploadReceiver by having a TerminalSimulator play the terminal over a pseudo-terminal
 * pair, and check frame parsing, stored files, the message boxes shown and the reason the
 * reception ended. Each terminal test builds a Session, which makes a scratch folder the current
 * folder, shortens the receiver's timing and records close requests and status lines. The usual
 * order is: queue files and faults on the simulator, queue message-box answers, start the
 * simulator, call Start, wait for the close flag, then compare. Helpers such as countText,
 * dataFrameFits, LineSpeedFile and DescriptionList are tested on their own from data rows.
 */
#include "gbk.h"
#include "linespeedfile.h"
#include "messageservice.h"
#include "terminalsimulator.h"
#include "testsupport.h"
#include "uploadreceiver.h"
#include "waituntil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <unistd.h>

namespace {

// One receiver on one pseudo-terminal in a scratch folder that is also the current folder. The
// window's part is played here: a close request closes unless CloseDown() restarted.
struct Session {
    // Declared first, so it is destroyed last, after the destructor body has already moved the
    // current folder out of it.
    testsupport::ScratchHome home;
    // A default member initialiser runs before the constructor body, so this records the folder
    // that was current before the switch to home.
    QString previousDir = QDir::currentPath();
    // Must come before rx and sim: members are initialised in declaration order, and both of their
    // initialisers read the slave path or master descriptor from it.
    PtyPair pty;
    // Tests push answers in the order the boxes will appear, and read back each shown box's title,
    // text and buttons.
    RecordingMessageService messages;
    UploadReceiver rx;
    TerminalSimulator sim;
    // Set only when CloseDown returns true inside the close handler; waitClosed polls it.
    bool closed = false;
    // Keeps every status text in order, so a test can check that a line appeared even after later
    // lines replaced it.
    QStringList statusLines;

    // Only a null port falls back to the pty slave. An empty but non-null string is passed
    // through, and portSettings relies on that to make the receiver look up COM1 in ports.ini.
    explicit Session(const QString &port = QString())
        : rx(port.isNull() ? pty.slavePath() : port), sim(pty.masterFd()) {
        // The tests look for received files and dt900.set under home, so the folder switch has to
        // happen before any Start.
        QDir::setCurrent(home.path());
        // A 4 ms tick and a 250 ms "second" keep time-outs short, and several tests derive their
        // time bounds from these values.
        rx.setTickInterval(4);
        rx.setSecondLength(250);
        // The handler runs in rx's context. A false result from CloseDown leaves closed unset, so
        // waitClosed keeps waiting.
        QObject::connect(&rx, &UploadReceiver::closeRequested, &rx, [this] {
            if (rx.CloseDown())
                closed = true;
        });
        QObject::connect(&rx, &UploadReceiver::textChanged, &rx,
                         [this](UploadReceiver::Field f, const QString &t) {
                             if (f == UploadReceiver::StatusLine)
                                 statusLines << t;
                         });
    }
    // The body runs before any member is destroyed, so the simulator stops while the receiver and
    // pseudo-terminal still exist.
    ~Session() {
        sim.stop();
        QDir::setCurrent(previousDir);
    }
    // Returns false if no close came within ms milliseconds (30 s by default).
    bool waitClosed(int ms = 30000) {
        return waitUntil([this] { return closed; }, ms);
    }
    QByteArray read(const QString &name) const { return home.readFile(name); }
    // Where things stood, for a failure message.
    QByteArray where() const {
        // Used as the QVERIFY2 message, so a stuck wait reports how far the receiver and the
        // terminal got.
        return QStringLiteral("state %1, reason %2, polls %3, naks %4, frames accepted %5, terminal: %6")
            .arg(rx.state())
            .arg(rx.lastReason())
            .arg(sim.pollsReceived())
            .arg(sim.naksReceived())
            .arg(sim.acceptedLengths().size())
            .arg(sim.error())
            .toUtf8();
    }
};

// The same seed always gives the same bytes. Every 97th byte, starting at index 0, is forced to
// 0x10; for size 2048 that is indices 0, 97 … 2037, which makes 22 such bytes.
QByteArray randomBytes(int size, quint32 seed) {
    // Leaving the buffer uninitialised is harmless, because the loop overwrites every byte.
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : b)
        c = char(gen.bounded(256));
    // Plenty of DLEs, so stuffing is exercised on every frame.
    for (int i = 0; i < size; i += 97)
        b[i] = 0x10;
    return b;
}

// Every entry below `root` with its contents ("<dir>" for a folder).
QMap<QString, QByteArray> treeOf(const QString &root) {
    // Keys are paths relative to root; files that cannot be opened are recorded as "<unreadable>".
    // Comparing two snapshots catches any entry that was added, removed or changed, hidden ones
    // included.
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QByteArray content("<dir>");
        if (!info.isDir()) {
            QFile f(info.filePath());
            content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        tree.insert(QDir(root).relativeFilePath(info.filePath()), content);
    }
    return tree;
}

// Builds the frame lengths the simulator should accept for one file: a 17-byte first frame, then
// one frame per 2048-byte chunk. The do-while still adds a 3-byte frame for an empty file. For
// 2049 bytes this gives {17, 2051, 4}; for 1 << 20 bytes it gives 17 followed by 512 frames of
// 2051.
QList<int> dataFrames(qsizetype size) {
    QList<int> lengths{17};
    qsizetype left = size;
    do {
        const qsizetype n = qMin<qsizetype>(left, 2048);
        // Chunk length plus 3. This matches dataFrameFits, where length 2051 fits a full 2048-byte
        // chunk and length 4 fits a last chunk of 1 byte.
        lengths << int(3 + n);
        left -= n;
    } while (left > 0);
    return lengths;
}

// The texts of the expected boxes, compared character for character with what the receiver shows.
const QString kRetryFailed = QStringLiteral("传送数据发生错误!!!\n是否要重传?\n请确认...");
const QString kInterrupted = QStringLiteral("传送数据发生[中断]错误!!!\n是否要重传?\n请确认..");
const QString kCloseQuestion = QStringLiteral("数据传输中断 !\n是否要重传?\n请确认..");

} // namespace

class TestScanRecv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fails the whole run at the start if no pseudo-terminal pair can be made, since almost every
    // test needs one.
    void initTestCase() { QVERIFY(PtyPair().isValid()); }

    // Digits are grouped in threes with commas. The last row needs more than 32 signed bits.
    void showCount_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1,000";
        QTest::newRow("12345") << qint64(12345) << "12,345";
        QTest::newRow("1000005") << qint64(1000005) << "1,000,005";
        QTest::newRow("1234567") << qint64(1234567) << "1,234,567";
        QTest::newRow("4294967295") << qint64(4294967295) << "4,294,967,295";
    }
    void showCount() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(UploadReceiver::countText(value), text);
        // Never started, so no port is opened; ShowCount has to give the field the same text that
        // countText returns.
        UploadReceiver rx(QStringLiteral("COM1"));
        rx.ShowCount(UploadReceiver::TotalSize, value);
        QCOMPARE(rx.text(UploadReceiver::TotalSize), text);
    }

    // Only content reading 38400, with or without a trailing CRLF, gives 38400; anything else
    // gives 19200. The file is created with "19200" only when it is missing. Existing content,
    // even empty or junk, is left as it was.
    void lineSpeedFile_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("missing") << false << QByteArray() << 19200 << QByteArray("19200");
        QTest::newRow("38400") << true << QByteArray("38400") << 38400 << QByteArray("38400");
        QTest::newRow("38400 line end")
            << true << QByteArray("38400\r\n") << 38400 << QByteArray("38400\r\n");
        QTest::newRow("19200") << true << QByteArray("19200") << 19200 << QByteArray("19200");
        QTest::newRow("9600 kept") << true << QByteArray("9600") << 19200 << QByteArray("9600");
        QTest::newRow("junk kept") << true << QByteArray("fast") << 19200 << QByteArray("fast");
        QTest::newRow("empty") << true << QByteArray() << 19200 << QByteArray();
    }
    void lineSpeedFile() {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(int, speed);
        QFETCH(QByteArray, after);
        testsupport::ScratchHome home;
        if (present)
            home.writeFile(QStringLiteral("dt900.set"), content);
        QCOMPARE(LineSpeedFile::read(home.path()), speed);
        QVERIFY(QFile::exists(home.file(QStringLiteral("dt900.set"))));
        QCOMPARE(home.readFile(QStringLiteral("dt900.set")), after);
    }

    // rezin.dat is GBK text, one file name followed by its description per line. describe
    // upper-cases the name it is given in place, except in the no-file row, where the name stays
    // lower case. When nothing matches, it returns the name as it was passed in.
    void describeFile_data() {
        QTest::addColumn<QByteArray>("rezin");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<QString>("described");
        const QByteArray lines = kit::Gbk::encode(u"BAR.TXT条码\r\nRK.TXT入库数据\r\nRK.TXTX其他\r\n");
        QTest::newRow("no file") << QByteArray() << "rk.txt"
                                 << "rk.txt"
                                 << "rk.txt";
        QTest::newRow("match, capitalised") << lines << "rk.txt"
                                            << "RK.TXT"
                                            << "入库数据";
        // Both RK.TXT and RK.TXTX start with RK.TXT; the expected answer is the description from
        // the first line.
        QTest::newRow("first match wins") << lines << "RK.TXT"
                                          << "RK.TXT"
                                          << "入库数据";
        QTest::newRow("no match") << lines << "abc.dat"
                                  << "ABC.DAT"
                                  << "abc.dat";
        // Each character here takes 2 bytes in GBK. 19 bytes hold 9 whole characters (18 bytes),
        // and the half character left over is dropped.
        QTest::newRow("description cut at 19 bytes")
            << kit::Gbk::encode(u"A.TXT一二三四五六七八九十") << "a.txt"
            << "A.TXT"
            << "一二三四五六七八九";
    }
    void describeFile() {
        QFETCH(QByteArray, rezin);
        QFETCH(QString, name);
        QFETCH(QString, nameAfter);
        QFETCH(QString, described);
        testsupport::ScratchHome home;
        if (!rezin.isEmpty())
            home.writeFile(QStringLiteral("rezin.dat"), rezin);
        DescriptionList list;
        list.load(home.path());
        QCOMPARE(list.describe(name), described);
        QCOMPARE(name, nameAfter);
    }

    // Every row fits exactly when length − 3 equals min(remaining, 2048). For example, 2050 with
    // 4096 remaining gives 2047, not 2048, so it does not fit; 2 with 0 remaining gives −1, so it
    // does not fit.
    void dataFrameFits_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("fits");
        QTest::newRow("full of 2048") << 2051 << qint64(2048) << true;
        QTest::newRow("full of more") << 2051 << qint64(100000) << true;
        QTest::newRow("short when full due") << 2050 << qint64(4096) << false;
        QTest::newRow("too long") << 2052 << qint64(100000) << false;
        QTest::newRow("last of 1") << 4 << qint64(1) << true;
        QTest::newRow("last too long") << 5 << qint64(1) << false;
        QTest::newRow("last too short") << 2050 << qint64(2048) << false;
        QTest::newRow("empty file") << 3 << qint64(0) << true;
        QTest::newRow("empty frame, data due") << 3 << qint64(5) << false;
        QTest::newRow("shorter than leading bytes") << 2 << qint64(0) << false;
    }
    void dataFrameFits() {
        QFETCH(int, length);
        QFETCH(qint64, remaining);
        QFETCH(bool, fits);
        QCOMPARE(UploadReceiver::dataFrameFits(length, remaining), fits);
    }

    // Results: the number of data bytes for a good frame, −2 for a bad check byte (data still
    // returned), −1 for DLE EOT (with data read so far), 0 when no complete frame arrived in time.
    void readFrame_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain") << TerminalSimulator::frame("ABC") << 3 << QByteArray("ABC");
        QTest::newRow("doubled DLE") << TerminalSimulator::frame(QByteArray("\x10\x10\x10", 3)) << 3
                                     << QByteArray("\x10\x10\x10", 3);
        QTest::newRow("bad BCC") << TerminalSimulator::frame("ABC", true) << -2 << QByteArray("ABC");
        QTest::newRow("end signal") << QByteArray("\x10\x04") << -1 << QByteArray();
        QTest::newRow("end inside a frame") << QByteArray("\x10\x02"
                                                          "AB\x10\x04")
                                            << -1 << QByteArray("AB");
        // The check byte is an XOR over every byte read, including junk before the frame. One 'Q'
        // spoils it; two 'Q's cancel out (Q ^ Q = 0).
        QTest::newRow("junk before counts in BCC")
            << "Q" + TerminalSimulator::frame("ABC") << -2 << QByteArray("ABC");
        QTest::newRow("junk that cancels out")
            << "QQ" + TerminalSimulator::frame("ABC") << 3 << QByteArray("ABC");
        QByteArray loneDle("\x10\x02"
                           "A\x10"
                           "B\x10\x03");
        // The check byte is the XOR of all bytes as sent, DLE STX through DLE ETX, including the
        // lone DLE that the parser drops.
        quint8 bcc = 0;
        for (char c : std::as_const(loneDle))
            bcc ^= quint8(c);
        QTest::newRow("DLE before other byte dropped") << loneDle + char(bcc) << 2 << QByteArray("AB");
        QTest::newRow("silence") << QByteArray() << 0 << QByteArray();
        QTest::newRow("frame stops half way") << QByteArray("\x10\x02"
                                                            "ABC")
                                              << 0 << QByteArray("ABC");
    }
    void readFrame() {
        QFETCH(QByteArray, line);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        Session s;
        // With the second length at 100 ms, a wait of 1 must take at least 100 ms before giving 0,
        // which the result == 0 branch checks.
        s.rx.setSecondLength(100);
        QVERIFY(s.rx.Start()); // opens the port; the timer does not tick while this runs
        // The bytes go to the master side in one write, before ReadFrame starts reading from the
        // slave.
        QCOMPARE(::write(s.pty.masterFd(), line.constData(), size_t(line.size())), ssize_t(line.size()));
        QByteArray buffer;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(s.rx.ReadFrame(buffer, 1), result);
        QCOMPARE(buffer, data);
        if (result == 0)
            QVERIFY(clock.elapsed() >= 100);
        QVERIFY(s.rx.CloseDown());
    }

    // A terminal that hangs up is a device gone: the read gives up at once instead of waiting out
    // the quiet time, and closing the port afterwards does not hang.
    void readFrameAfterHangUp() {
        Session s;
        // A wait of 5 at 1000 ms per "second" would run about 5 s; the test allows under 2 s, so
        // the hang-up must end the read early.
        s.rx.setSecondLength(1000);
        QVERIFY(s.rx.Start());
        s.pty.closeMaster();
        QByteArray buffer;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(s.rx.ReadFrame(buffer, 5), 0);
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(buffer.isEmpty());
        QVERIFY(s.rx.CloseDown());
    }

    // The sizes cover one exact full frame (2048), a full frame plus a 1-byte last frame (2049),
    // an empty file (a single 3-byte frame) and 512 full frames (1 MiB). DLE bytes every 97
    // positions force stuffing in each frame.
    void upload() {
        Session s;
        const QByteArray exact = randomBytes(2048, 1);
        const QByteArray oneMore = randomBytes(2049, 2);
        const QByteArray big = randomBytes(1 << 20, 3);
        s.sim.addFile(QStringLiteral("RK.TXT"), exact);
        s.sim.addFile(QStringLiteral("A.DAT"), oneMore);
        s.sim.addFile(QStringLiteral("EMPTY.TXT"), QByteArray());
        s.sim.addFile(QStringLiteral("BIG.BIN"), big);
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(60000), s.where().constData());
        QVERIFY(s.sim.wait(5000));
        QVERIFY2(s.sim.succeeded(), qPrintable(s.sim.error()));
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Done));
        QCOMPARE(s.messages.shown.size(), 0);
        QCOMPARE(s.sim.naksReceived(), 0);

        QCOMPARE(s.read(QStringLiteral("RK.TXT")), exact);
        QCOMPARE(s.read(QStringLiteral("A.DAT")), oneMore);
        QVERIFY(QFile::exists(s.home.file(QStringLiteral("EMPTY.TXT"))));
        QCOMPARE(s.read(QStringLiteral("EMPTY.TXT")), QByteArray());
        // Uses QVERIFY with == so that a failure does not print a megabyte of content.
        QVERIFY(s.read(QStringLiteral("BIG.BIN")) == big);

        // The 16-byte frame comes once per upload, before the per-file lists.
        QList<int> expected{16};
        expected << QList<int>{17, 2051} << QList<int>{17, 2051, 4} << QList<int>{17, 3}
                 << dataFrames(big.size());
        QCOMPARE(s.sim.acceptedLengths(), expected);

        const qint64 total = exact.size() + oneMore.size() + big.size();
        QCOMPARE(s.rx.text(UploadReceiver::TotalFile), QStringLiteral("4"));
        QCOMPARE(s.rx.text(UploadReceiver::NowFile), QStringLiteral("4"));
        QCOMPARE(s.rx.text(UploadReceiver::TotalSize), UploadReceiver::countText(total));
        // 2048 + 2049 + 0 + 1048576 = 1,052,673: after the upload, the received total equals the
        // announced total.
        QCOMPARE(s.rx.text(UploadReceiver::NowSize), QStringLiteral("1,052,673"));
        // The file fields show the last file received.
        QCOMPARE(s.rx.text(UploadReceiver::FileName), QStringLiteral("BIG.BIN"));
        QCOMPARE(s.rx.text(UploadReceiver::FileSize), QStringLiteral("1,048,576"));
        QCOMPARE(s.rx.text(UploadReceiver::NowFileSize), QStringLiteral("1,048,576"));
        QCOMPARE(s.rx.progressValue(), total);
        QCOMPARE(s.rx.progressMaximum(), total);
        QVERIFY(s.statusLines.contains(QStringLiteral("数据传送中...")));
        QVERIFY(s.statusLines.contains(QStringLiteral("正在传输\"RK.TXT\"数据...")));
        QVERIFY(!s.rx.transferring());
    }

    // The file count is one byte: uploads of 128 files and more still end normally.
    void moreThan127Files() {
        Session s;
        // Names run F000 to F129 (zero-padded to three digits), all empty, so the count passes
        // both 127 and 128.
        for (int i = 0; i < 130; ++i)
            s.sim.addFile(QStringLiteral("F%1.TXT").arg(i, 3, 10, QLatin1Char('0')), QByteArray());
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(60000), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Done));
        QCOMPARE(s.messages.shown.size(), 0);
        QCOMPARE(s.rx.text(UploadReceiver::TotalFile), QStringLiteral("130"));
        QVERIFY(QFile::exists(s.home.file(QStringLiteral("F129.TXT"))));
    }

    // A damaged or misshapen frame is answered with DLE NAK and taken when it comes again.
    void rejectedFrame_data() {
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("lengthen");
        // Frame indexes for a 3000-byte file: 0 upload header, 1 file header, 2 the full 2048-byte
        // data frame, 3 the last data frame of 952 bytes. Length faults are not tried on frame 0.
        QTest::newRow("upload header BCC") << 0 << false;
        QTest::newRow("file header BCC") << 1 << false;
        QTest::newRow("data BCC") << 2 << false;
        QTest::newRow("last data BCC") << 3 << false;
        QTest::newRow("file header length") << 1 << true;
        QTest::newRow("full data length") << 2 << true;
        QTest::newRow("last data length") << 3 << true;
    }
    void rejectedFrame() {
        QFETCH(int, frame);
        QFETCH(bool, lengthen);
        Session s;
        const QByteArray content = randomBytes(3000, 7);
        s.sim.addFile(QStringLiteral("DATA.TXT"), content);
        if (lengthen)
            s.sim.lengthenFrame(frame);
        else
            s.sim.corruptBccOf(frame);
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QVERIFY(s.sim.wait(5000));
        QVERIFY2(s.sim.succeeded(), qPrintable(s.sim.error()));
        // Exactly one NAK for one faulty frame; the resent copy is taken, and the file still
        // matches byte for byte.
        QCOMPARE(s.sim.naksReceived(), 1);
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Done));
        QCOMPARE(s.messages.shown.size(), 0);
        QCOMPARE(s.read(QStringLiteral("DATA.TXT")), content);
    }

    // Ten waits without an answer end the reception; the user is asked, then asked again on close.
    void silentTerminal_data() {
        QTest::addColumn<int>("silentAfter");
        QTest::addColumn<int>("acks");
        QTest::newRow("after the request") << 1 << 0;
        // Silence after the request leaves nothing to acknowledge, so that row expects 0.
        QTest::newRow("after a file header") << 2 << 9; // plus the first acknowledgement: ten
        QTest::newRow("after a data frame") << 3 << 9;
    }
    void silentTerminal() {
        QFETCH(int, silentAfter);
        QFETCH(int, acks);
        Session s;
        s.sim.addFile(QStringLiteral("A.TXT"), randomBytes(5000, 9));
        s.sim.setSilentAfter(silentAfter);
        // First box Cancel declines the retry; second box No answers the close question, so the
        // session closes.
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        // The receiver must have waited through at least nine full waits of WaitTicks ticks at the
        // session's tick length before failing.
        QVERIFY(clock.elapsed() >= 9 * UploadReceiver::WaitTicks * s.rx.tickInterval());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Failed));
        QCOMPARE(s.messages.shown.size(), 2);
        QCOMPARE(s.messages.shown[0].text, kRetryFailed);
        QCOMPARE(s.messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(s.messages.shown[1].title, QStringLiteral("数据中断"));
        QCOMPARE(s.messages.shown[1].text, kCloseQuestion);
        QCOMPARE(s.messages.shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
        // Stopping the simulator first makes the acknowledgement count final before it is read.
        s.sim.stop();
        QCOMPARE(s.sim.acksWhileSilent(), acks);
        // What arrived before stays in the folder.
        if (silentAfter == 3)
            QCOMPARE(s.read(QStringLiteral("A.TXT")).size(), 2048);
    }

    // A frame that stops half way: before the upload header the window just closes; a header later
    // is a time-out the user is asked about; a data frame is rejected and awaited again.
    void frameStopsHalfWay_data() {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QStringList>("texts");
        const QStringList timedOut{QStringLiteral("传送数据发生[逾时]错误!!!\n是否要重传?\n请确认.."),
                                   kCloseQuestion};
        // Before the upload header nothing is in progress, so no box is expected at all.
        QTest::newRow("upload header") << 0 << int(UploadReceiver::TimedOut) << QStringList();
        QTest::newRow("file header") << 1 << int(UploadReceiver::TimedOut) << timedOut;
        QTest::newRow("data") << 2 << int(UploadReceiver::Failed)
                              << QStringList{kRetryFailed, kCloseQuestion};
    }
    void frameStopsHalfWay() {
        QFETCH(int, frame);
        QFETCH(int, reason);
        QFETCH(QStringList, texts);
        Session s;
        s.sim.addFile(QStringLiteral("A.TXT"), randomBytes(100, 5));
        s.sim.stallFrame(frame);
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), reason);
        QCOMPARE(s.messages.texts(), texts);
    }

    void retryRestartsPolling() {
        Session s;
        s.sim.addFile(QStringLiteral("A.TXT"), "x");
        s.sim.setSilentAfter(1);
        // Ok on the first box asks for a retry: the receiver goes back to polling instead of
        // closing.
        s.messages.answers << QMessageBox::Ok;
        s.sim.start();
        QVERIFY(s.rx.Start());
        // Waits for that first box only. The later checks show the receiver running, not
        // transferring, back on its waiting status line, and not closed.
        QVERIFY(waitUntil([&] { return s.messages.shown.size() == 1; }, 20000));
        QVERIFY(s.rx.isRunning());
        QVERIFY(!s.rx.transferring());
        QCOMPARE(s.rx.text(UploadReceiver::StatusLine), QStringLiteral("等待连接中..."));
        QVERIFY(!s.closed);
        QVERIFY(s.rx.CloseDown()); // nothing under way: no question
        QCOMPARE(s.messages.shown.size(), 1);
    }

    void endSignalBeforeHeader() {
        Session s;
        // The terminal sends the end signal before any upload header; this ends as Interrupted
        // without a box.
        s.sim.setMode(TerminalSimulator::Mode::EotEarly);
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Interrupted));
        QCOMPARE(s.messages.shown.size(), 0);
        QVERIFY(!s.rx.transferring());
    }

    // After the last file only the end signal will do; the files are complete all the same.
    void somethingElseInPlaceOfEnd() {
        Session s;
        s.sim.setMode(TerminalSimulator::Mode::NoEndSignal);
        s.sim.addFile(QStringLiteral("A.TXT"), "complete");
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Interrupted));
        // The extra parentheses stop the commas in the braced list from splitting the macro
        // arguments.
        QCOMPARE(s.messages.texts(), (QStringList{kInterrupted, kCloseQuestion}));
        QCOMPARE(s.read(QStringLiteral("A.TXT")), QByteArray("complete"));
    }

    void pollsUntilAnswered() {
        Session s;
        // The terminal never answers. For eight wait periods the receiver must neither close nor
        // give up, and it must keep polling.
        s.sim.setMode(TerminalSimulator::Mode::SilentAlways);
        s.sim.start();
        QVERIFY(s.rx.Start());
        // The negation is intended: this wait is expected to time out.
        QVERIFY(!waitUntil([&] { return s.closed; }, 8 * UploadReceiver::WaitTicks * s.rx.tickInterval()));
        QVERIFY(s.rx.isRunning());
        QVERIFY(!s.closed);
        QVERIFY(s.rx.CloseDown());
        QCOMPARE(s.messages.shown.size(), 0);
        // The simulator stayed silent, so all the receiver saw was its own polling.
        QVERIFY(s.sim.sentBytes().isEmpty());
        QVERIFY2(s.sim.pollsReceived() >= 3, s.where().constData()); // one poll every 50 ticks
    }

    void cancelTellsTheTerminal() {
        Session s;
        s.sim.addFile(QStringLiteral("A.TXT"), "x");
        s.sim.setSilentAfter(1);
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        // Cancel is called only once a transfer is under way, because the expected boxes are the
        // interrupted question followed by the close question.
        QVERIFY(waitUntil([&] { return s.rx.transferring(); }, 10000));
        s.rx.Cancel();
        // Checked straight after Cancel, with no wait: the close request and both boxes happen
        // within the call.
        QVERIFY(s.closed);
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Cancelled));
        QCOMPARE(s.messages.shown.size(), 2);
        QCOMPARE(s.messages.shown[0].text, kInterrupted);
        QVERIFY(waitUntil([&] { return s.sim.cancelReceived(); }, 5000));
    }

    void descriptionAndCapitals() {
        Session s;
        s.home.writeFile(QStringLiteral("rezin.dat"),
                         kit::Gbk::encode(u"RK.TXT入库条码\r\nCK.TXT出库条码\r\n"));
        // Name and extension go on the line as given, in lower case; the stored file is
        // upper-cased, and the status line uses the rezin.dat description when there is one and
        // the file name otherwise.
        s.sim.addRawFile("rk", "txt", "123");
        s.sim.addRawFile("NEW", "DAT", "456");
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QVERIFY2(s.sim.succeeded(), qPrintable(s.sim.error()));
        // descriptions() returns the rezin.dat lines as loaded, name and description together.
        QCOMPARE(s.rx.descriptions(),
                 (QStringList{QStringLiteral("RK.TXT入库条码"), QStringLiteral("CK.TXT出库条码")}));
        QVERIFY(s.statusLines.contains(QStringLiteral("正在传输\"入库条码\"数据...")));
        QVERIFY(s.statusLines.contains(QStringLiteral("正在传输\"NEW.DAT\"数据...")));
        const QStringList files = QDir(s.home.path()).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("RK.TXT")));
        QVERIFY(!files.contains(QStringLiteral("rk.txt")));
        QCOMPARE(s.read(QStringLiteral("RK.TXT")), QByteArray("123"));
    }

    void blanksRemovedAndOldSpellingKept() {
        Session s;
        // An existing file whose name differs only in case is overwritten under its existing
        // spelling, and no upper-case twin is created.
        s.home.writeFile(QStringLiteral("temp.TXT"), "old contents");
        s.sim.addRawFile("TEMP", "TXT", "new");
        // Blanks are removed from both parts: "A B" and "T X" become AB.TX.
        s.sim.addRawFile("A B", "T X", "spaced");
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QVERIFY2(s.sim.succeeded(), qPrintable(s.sim.error()));
        QCOMPARE(s.read(QStringLiteral("temp.TXT")), QByteArray("new"));
        QVERIFY(!QFile::exists(s.home.file(QStringLiteral("TEMP.TXT"))));
        QCOMPARE(s.read(QStringLiteral("AB.TX")), QByteArray("spaced"));
    }

    // The terminal names a file; it cannot place it anywhere but the current folder.
    void hostileFileName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("ext");
        QTest::addColumn<QString>("outside");
        // outside is where the name would land if used as given: name, a dot, then the extension
        // (empty here). It is removed first, so its absence afterwards shows nothing was written
        // there. The dots row has no such place.
        QTest::newRow("parent") << QByteArray("../x") << QByteArray() << "../x.";
        QTest::newRow("absolute") << QByteArray("/etc/x") << QByteArray() << "/etc/x.";
        QTest::newRow("dots") << QByteArray("..") << QByteArray("x") << QString();
        QTest::newRow("sub folder") << QByteArray("sub/x") << QByteArray("TXT") << "sub/x.TXT";
    }
    void hostileFileName() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, ext);
        QFETCH(QString, outside);
        Session s;
        QDir().mkpath(s.home.file(QStringLiteral("sub")));
        const QString target = outside.isEmpty() ? QString() : QDir(s.home.path()).absoluteFilePath(outside);
        if (!target.isEmpty())
            QFile::remove(target);
        s.sim.addRawFile(name, ext, "evil");
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::CannotOpen));
        QVERIFY(!s.messages.shown.isEmpty());
        QVERIFY2(s.messages.shown[0].text.startsWith(QStringLiteral("传送文件 <")),
                 qPrintable(s.messages.lastText()));
        QVERIFY(s.messages.shown[0].text.contains(QStringLiteral("> 无法开启 !!!\n是否要重传?\n请确认..")));
        QVERIFY(target.isEmpty() || !QFile::exists(target));
        // Only the dt900.set written by Start may be in the folder, and sub must stay empty.
        QCOMPARE(QDir(s.home.path()).entryList(QDir::Files), QStringList{QStringLiteral("dt900.set")});
        QVERIFY(QDir(s.home.file(QStringLiteral("sub"))).isEmpty());
    }

    // However the terminal spells a name, the file lands in the current folder or nowhere: names
    // with a separator of either system, a drive, ".." or NUL are refused before anything is
    // opened, and neither the current folder nor its parent changes.
    void receivedNameWithPathRefused_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("ext");
        QTest::newRow("backslash onto a print template")
            << kit::Gbk::encode(u"DB\\订单") << QByteArray("frf");
        QTest::newRow("backslash into a folder") << QByteArray("sub\\x") << QByteArray("TXT");
        QTest::newRow("leading backslash") << QByteArray("\\x") << QByteArray("TXT");
        QTest::newRow("trailing backslash") << QByteArray("sub\\") << QByteArray("TXT");
        QTest::newRow("backslash in the extension") << QByteArray("sub") << QByteArray("\\x");
        QTest::newRow("backslash to the parent") << QByteArray("..\\x") << QByteArray("TXT");
        QTest::newRow("slash into a folder") << QByteArray("sub/x") << QByteArray("TXT");
        QTest::newRow("slash to the parent") << QByteArray("../x") << QByteArray("TXT");
        QTest::newRow("parent") << QByteArray("..") << QByteArray("TXT");
        QTest::newRow("drive") << QByteArray("C:x") << QByteArray("TXT");
        QTest::newRow("drive and backslash") << QByteArray("C:\\x") << QByteArray("TXT");
        QTest::newRow("colon in the extension") << QByteArray("x") << QByteArray("T:T");
        QTest::newRow("NUL") << QByteArray("x\0y", 3) << QByteArray("TXT");
    }
    void receivedNameWithPathRefused() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, ext);
        Session s;
        // The scratch folder has a parent of its own to watch: work/ is the current folder.
        const QString work = s.home.file(QStringLiteral("work"));
        s.home.writeFile(QStringLiteral("work/dt900.set"), "19200");
        // Sits where a backslash name in the first row would point if read as a path, so any write
        // through that path would change the snapshot.
        s.home.writeFile(QStringLiteral("work/DB/订单.frf"), "template");
        QVERIFY(QDir().mkpath(work + QStringLiteral("/sub")));
        QVERIFY(QDir::setCurrent(work));
        // Taken before the upload; any write, truncation or new entry under home makes the final
        // comparison fail.
        const QMap<QString, QByteArray> before = treeOf(s.home.path());

        s.sim.addRawFile(name, ext, "evil");
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::CannotOpen));
        QVERIFY(!s.messages.shown.isEmpty());
        QVERIFY2(s.messages.shown[0].text.startsWith(QStringLiteral("传送文件 <")),
                 qPrintable(s.messages.lastText()));
        // Zero files started shows the name was refused before anything was opened.
        QCOMPARE(s.rx.filesStarted(), 0);
        QCOMPARE(treeOf(s.home.path()), before);
    }

    // A noisy line: a frame split by a pause, a flipped byte, noise in place of a frame. Every
    // upload ends with the exact file, or is reported as failed and never as complete.
    void lineNoise_data() {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("flipAt");
        QTest::addColumn<int>("babbleAfter");
        QTest::addColumn<bool>("exact");
        // Frames: 0 upload header, 1 file header, 2 and 3 full data, 4 the last data frame. The
        // receiver's "second" is 250 ms here, so a frame may pause up to 500 ms.
        QTest::newRow("data frame split by a short pause") << 3 << 300 << -1 << 0 << -1 << true;
        QTest::newRow("last frame split by a short pause") << 4 << 300 << -1 << 0 << -1 << true;
        QTest::newRow("last frame split by a long pause") << 4 << 900 << -1 << 0 << -1 << true;
        // flipAt is a byte offset into the frame; negative values count from the end, so −1 is the
        // check byte. The flipped byte becomes 0x41.
        QTest::newRow("flipped byte in the last frame") << -1 << 0 << 4 << 100 << -1 << true;
        QTest::newRow("flipped end of the last frame") << -1 << 0 << 4 << -3 << -1 << true;
        QTest::newRow("flipped check byte of the last frame") << -1 << 0 << 4 << -1 << -1 << true;
        // Starting after frame 2, noise replaces frames every 50 ms for 1500 ms, so the file can
        // never be completed.
        QTest::newRow("noise every 50 ms in place of a frame") << -1 << 0 << -1 << 0 << 2 << false;
    }
    void lineNoise() {
        QFETCH(int, split);
        QFETCH(int, pauseMs);
        QFETCH(int, flip);
        QFETCH(int, flipAt);
        QFETCH(int, babbleAfter);
        QFETCH(bool, exact);
        Session s;
        // 2 × 2048 + 900 = 4996 bytes, giving frames 2 and 3 full and frame 4 carrying the last
        // 900 bytes.
        const QByteArray content = randomBytes(2 * 2048 + 900, 13);
        s.sim.addFile(QStringLiteral("NOISE.TXT"), content);
        if (split >= 0)
            s.sim.splitFrame(split, pauseMs);
        if (flip >= 0)
            s.sim.flipByteOf(flip, flipAt, 0x41);
        if (babbleAfter >= 0)
            s.sim.babbleAfter(babbleAfter, 50, 1500);
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        // The rows marked exact must finish as Done with no box and identical content. The noise
        // row may end with any reason except Done, must have shown a box, and must have left a
        // file that differs.
        if (exact) {
            QCOMPARE(s.rx.lastReason(), int(UploadReceiver::Done));
            QCOMPARE(s.messages.shown.size(), 0);
            QCOMPARE(s.read(QStringLiteral("NOISE.TXT")), content);
            QVERIFY(s.sim.wait(5000));
            QVERIFY2(s.sim.succeeded(), qPrintable(s.sim.error()));
        } else {
            QVERIFY(s.rx.lastReason() != int(UploadReceiver::Done));
            QVERIFY(!s.messages.shown.isEmpty());
            QVERIFY(s.read(QStringLiteral("NOISE.TXT")) != content);
            QVERIFY(s.sim.babbled() > 10);
        }
    }

    // A write that fails (a full disk) ends the reception; it never looks like a complete upload.
    void fullDisk() {
        // Linux-only device whose writes fail with no space left.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        Session s;
        // A link named FULL.TXT makes the receiver write the uploaded file into /dev/full; the
        // expected result is CannotOpen with the file's name in the box.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), s.home.file(QStringLiteral("FULL.TXT"))));
        s.sim.addFile(QStringLiteral("FULL.TXT"), "lost?");
        s.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        s.sim.start();
        QVERIFY(s.rx.Start());
        QVERIFY2(s.waitClosed(), s.where().constData());
        QCOMPARE(s.rx.lastReason(), int(UploadReceiver::CannotOpen));
        QCOMPARE(s.messages.shown[0].text,
                 QStringLiteral("传送文件 <FULL.TXT> 无法开启 !!!\n是否要重传?\n请确认.."));
    }

    void portSettings_data() {
        QTest::addColumn<QByteArray>("setFile");
        QTest::addColumn<bool>("viaCom1");
        QTest::addColumn<QString>("shown");
        // %1 in the expected text is replaced with the slave path. In the COM1 row, the port comes
        // from the ports.ini mapping, which the test writes.
        QTest::newRow("no argument, no dt900.set") << QByteArray() << true << "19200,n,8,1 On COM1";
        QTest::newRow("38400") << QByteArray("38400") << false << "38400,n,8,1 On %1";
        // A speed of 9600 in the file is run as 19200, but the file keeps its content, as the
        // dt900.set check below shows.
        QTest::newRow("9600 means 19200") << QByteArray("9600") << false << "19200,n,8,1 On %1";
    }
    void portSettings() {
        QFETCH(QByteArray, setFile);
        QFETCH(bool, viaCom1);
        QFETCH(QString, shown);
        Session s(viaCom1 ? QStringLiteral("") : QString());
        if (!setFile.isEmpty())
            s.home.writeFile(QStringLiteral("dt900.set"), setFile);
        if (viaCom1)
            s.home.writeFile(QStringLiteral("ports.ini"),
                             "[ports]\nCOM1=" + s.pty.slavePath().toLocal8Bit() + "\n");
        QVERIFY(s.rx.Start());
        QCOMPARE(s.rx.portName(), viaCom1 ? QStringLiteral("COM1") : s.pty.slavePath());
        QCOMPARE(s.rx.text(UploadReceiver::ComPort),
                 shown.contains(u"%1") ? shown.arg(s.pty.slavePath()) : shown);
        QCOMPARE(s.rx.lineSpeed(), setFile == "38400" ? 38400 : 19200);
        // A missing dt900.set is created holding "19200" by the time Start returns.
        QCOMPARE(s.read(QStringLiteral("dt900.set")), setFile.isEmpty() ? QByteArray("19200") : setFile);
        QVERIFY(s.rx.CloseDown());
    }

    void portCannotOpen() {
        // Start fails and requests a close, and the handler sets closed. There is one port-error
        // box, and dt900.set is not created.
        Session s(QStringLiteral("/nonexistent/ttyX"));
        QVERIFY(!s.rx.Start());
        QVERIFY(s.closed);
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].text,
                 QStringLiteral("传输端口 /nonexistent/ttyX 开启错误!!!\n请确认 !"));
        QVERIFY(!QFile::exists(s.home.file(QStringLiteral("dt900.set"))));
    }

    void portIsExclusive() {
        Session s;
        QVERIFY(s.rx.Start());
        // A second receiver on the same slave path must fail to open it while the first holds it
        // open.
        UploadReceiver second(s.pty.slavePath());
        // Its own close handler, since the Session's handler only listens to rx.
        QObject::connect(&second, &UploadReceiver::closeRequested, &second, [&] { second.CloseDown(); });
        QVERIFY(!second.Start());
        // The single box recorded is the one from the second receiver's failed Start.
        QCOMPARE(s.messages.shown.size(), 1);
        QVERIFY(s.rx.CloseDown());
    }
};

QTEST_MAIN(TestScanRecv)
#include "tst_scanrecv.moc"
