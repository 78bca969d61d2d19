/*
 * Tests BlockLink's SendFileBlocks and ReceiveFileBlocks against a TerminalSimulator on a
 * pseudo-terminal. Each test builds a Rig, whose ports.ini points one COM number at the pty's
 * slave and the rest at a missing device. It scripts the simulator, starts it, and then makes the
 * blocking link call. Next it calls finish, which ends the simulator within the given limit. Last
 * it compares the link's return value, the simulator's Result, the recorded message boxes, the
 * status and progress texts, and the files in the scratch home. Timing helpers shorten the link's
 * waits, so that count and time limits are reached within seconds.
 */
#include "blocklink.h"
#include "messageservice.h"
#include "ptypair.h"
#include "terminalsimulator.h"
#include "testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using Sim = TerminalSimulator;

namespace {

// The link's own read time-outs with a short pause between calls: every wait that ends with
// an answer stays as fast as the terminal answers.
BlockLink::Timing quickTiming() {
    // Only the call pause changes; every other field keeps the link's default.
    BlockLink::Timing t;
    t.callPauseUs = 20000;
    return t;
}

// For the tests about the read counts (1000 attempts, 300 or 1000 silent reads): reads of 2 ms a
// byte instead of 10 ms, so each limit is reached five times sooner.
BlockLink::Timing limitTiming() {
    BlockLink::Timing t = quickTiming();
    t.readPerByteUs = 2000;
    return t;
}

// For the tests of line noise: reads of half a millisecond a byte, so that a block's time-out is
// about a second, and a pause of 300 ms lies well beyond the 20 ms between two bytes.
BlockLink::Timing noiseTiming() {
    BlockLink::Timing t = quickTiming();
    t.readPerByteUs = 500;
    return t;
}

// Terminals that would keep a wait going.
enum Terminal {
    // Passed through the data table as int and chosen by waitsEndInTime's switch.
    CallingTerminal,     // calls every 50 ms: it wants to send too
    DeafTerminal,        // never answers the call
    SilentAfterBlock,    // never answers the first block
    NoisyEndAnswer,      // answers each end request with noise
    NoiseInsteadOfCalls, // noise every 2 ms, never a call
    NoiseInsteadOfEnd,   // after the last block, noise every 2 ms and never the end request
};

// Text as the terminal files hold it: printable GBK lines, never a zero byte.
QByteArray textData(int size, quint32 seed = 7) {
    // A fixed seed makes each row's data repeatable. Bytes run from 0x20 to 0x7E, with CRLF and a
    // two-byte pair mixed in. No byte is ever zero, which matters because the last block's text is
    // cut at its first zero.
    QRandomGenerator rng(seed);
    QByteArray d;
    d.reserve(size);
    while (d.size() < size) {
        if (rng.bounded(40) == 0) {
            d += "\r\n";
            continue;
        }
        d += char(rng.bounded(0x20, 0x7F));
        if (rng.bounded(10) == 0)
            d += "\xD6\xD0"; // 中
    }
    // A CRLF or a pair can overshoot the size, so the data is cut back, possibly through the
    // middle of a pair.
    d.truncate(size);
    return d;
}

// 2046 bytes whose sum is a multiple of 256: the block goes with checksum 0.
QByteArray zeroSumBlock() {
    // 2045 × 'A' (65) sums to 132925, which is 61 modulo 256. The last byte is therefore 256 − 61
    // = 195, and the total of 133120 is 520 × 256.
    QByteArray d(BlockLink::PayloadSize - 1, 'A');
    d += char(256 - (65 * (BlockLink::PayloadSize - 1)) % 256);
    return d;
}

// Members are built in order: the scratch home, the pty, the recorder and then the link. The
// constructor then writes ports.ini for COM1 to COM4, with only comPort pointing at the pty.
struct Rig {
    testsupport::ScratchHome home;
    PtyPair pty;
    RecordingMessageService messages;
    BlockLink link;
    QStringList statuses;
    QStringList progress;

    explicit Rig(int comPort = 1) {
        QByteArray ini = "[ports]\n";
        for (int n = 1; n <= 4; ++n)
            ini += "COM" + QByteArray::number(n) + "=" +
                   (n == comPort ? pty.slavePath().toLocal8Bit() : QByteArray("/nonexistent/tty")) + "\n";
        home.writeFile(QStringLiteral("ports.ini"), ini);
        link.setTiming(quickTiming());
        // The handlers only append, so tests can check the last status or look for any earlier
        // one.
        link.setStatusHandler([this](const QString &s) { statuses.append(s); });
        link.setProgressHandler([this](const QString &s) { progress.append(s); });
    }
    QString file(const QString &name) const { return home.file(name); }
};

} // namespace

class TestBlockLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksum() {
        QByteArray payload(BlockLink::PayloadSize, '\0');
        QCOMPARE(BlockLink::BlockChecksum(payload.constData()), 0);
        payload.fill('\xFF');
        // 255 × 2046 = 521730, whose low byte is 2. Both sides are masked to 8 bits.
        QCOMPARE(BlockLink::BlockChecksum(payload.constData()) & 0xFF, (255 * 2046) & 0xFF);
        const QByteArray z = zeroSumBlock();
        QCOMPARE(BlockLink::BlockChecksum(z.constData()) & 0xFF, 0);
    }

    // In "send" rows the program sends and the simulator receives. The rows cover an empty file,
    // exactly one full block, one byte short of a block, many blocks, and both directions through
    // an adapter.
    void transfer_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("adapter");
        QTest::newRow("send empty") << QByteArray() << true << false;
        QTest::newRow("receive empty") << QByteArray() << false << false;
        QTest::newRow("send 2046, checksum 0") << zeroSumBlock() << true << false;
        QTest::newRow("receive 2046, checksum 0") << zeroSumBlock() << false << false;
        QTest::newRow("send 2045") << textData(2045) << true << false;
        QTest::newRow("send 100 KB") << textData(100 * 1024) << true << false;
        QTest::newRow("receive 100 KB") << textData(100 * 1024, 11) << false << false;
        QTest::newRow("send 100 KB infrared") << textData(100 * 1024, 3) << true << true;
        QTest::newRow("receive 100 KB infrared") << textData(100 * 1024, 5) << false << true;
    }
    void transfer() {
        QFETCH(QByteArray, data);
        QFETCH(bool, send);
        QFETCH(bool, adapter);
        Rig rig;
        Sim::Script script;
        // The simulator takes the opposite role to the program.
        script.role = send ? Sim::Role::Receiver : Sim::Role::Sender;
        script.adapterEcho = adapter;
        script.data = data;
        Sim sim(rig.pty, script);
        sim.start();
        bool ok;
        const QString path = rig.file(send ? QStringLiteral("RK.txt") : QStringLiteral("temp.TXT"));
        if (send) {
            rig.home.writeFile(QStringLiteral("RK.txt"), data);
            ok = rig.link.SendFileBlocks(1, path);
        } else {
            ok = rig.link.ReceiveFileBlocks(1, path);
        }
        // Called after the link has returned; the simulator must have reached completed within 5
        // s.
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(ok);
        QVERIFY(r.completed);
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
        QCOMPARE(rig.messages.shown.first().title, QStringLiteral("消息"));
        QCOMPARE(rig.messages.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(rig.statuses.last(), QStringLiteral("传输完成！"));
        QVERIFY(rig.statuses.contains(adapter ? QStringLiteral("从 IrDA 接收数据")
                                              : QStringLiteral("从串口接收数据")));
        // The adapter got its probe (again at the next speed when the echo came late), the
        // bell, the speed code for 115200 and "Q"; a plain line saw the five unanswered probes.
        if (adapter) {
            // The last three preamble bytes are the bell, '4' and 'Q'. Everything before them must
            // be probe bytes, between one and five of them.
            const QByteArray probes = r.preamble.left(r.preamble.size() - 3);
            QVERIFY2(!probes.isEmpty() && probes.size() <= 5 && probes == QByteArray(probes.size(), '\x0F'),
                     r.preamble.toHex().constData());
            QCOMPARE(r.preamble.right(3), QByteArray("\x07"
                                                     "4Q"));
        } else {
            // Without an echo, all five probes go unanswered and the preamble holds exactly those.
            QCOMPARE(r.preamble, QByteArray(5, '\x0F'));
        }
        QCOMPARE(rig.link.byteCount(), int(data.size()));
        if (send) {
            QCOMPARE(r.payload, data);
            QCOMPARE(rig.progress.last(), QStringLiteral("总共发送 %1 个字节数据").arg(data.size()));
        } else {
            QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
            QCOMPARE(rig.progress.last(), QStringLiteral("总共接收 %1 个字节数据").arg(data.size()));
        }
        // Whole blocks, then one last block (empty when the file fills its blocks exactly).
        QCOMPARE(r.blocks.size(), int(data.size() / 2046) + 1);
        for (const QByteArray &b : r.blocks)
            QCOMPARE(b.size(), BlockLink::BlockSize);
        QCOMPARE(r.blocks.last().at(0), BlockLink::EOT);
        // zeroSumBlock gives a full block with checksum byte 0, followed by an EOT block of
        // nothing but zeros.
        if (data.size() == 2046) {
            QCOMPARE(r.blocks.first().at(0), BlockLink::SOH);
            QCOMPARE(r.blocks.first().at(2047), '\0');
            QCOMPARE(r.blocks.last(), QByteArray(1, BlockLink::EOT) + QByteArray(2047, '\0'));
        }
    }

    // Block 1 of three gets the row's answer. After NAK or CAN the program sends that block again,
    // and the repeat gets the simulator's default ACK.
    void senderRepeatsOrGoesOn_data() {
        QTest::addColumn<char>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("NAK") << BlockLink::NAK << QStringLiteral("接受到NAK 信号") << true;
        QTest::newRow("CAN") << BlockLink::CAN << QStringLiteral("接受到一个 CAN 信号") << true;
        QTest::newRow("unknown") << 'x' << QStringLiteral("接收一个无法识别的控制信号") << false;
    }
    void senderRepeatsOrGoesOn() {
        QFETCH(char, answer);
        QFETCH(QString, box);
        QFETCH(bool, repeated);
        Rig rig;
        // 2 × 2046 + 100 bytes make two SOH blocks and an EOT block.
        const QByteArray data = textData(2 * 2046 + 100);
        rig.home.writeFile(QStringLiteral("RK.txt"), data);
        Sim::Script script;
        script.blockAnswers = {BlockLink::ACK, answer};
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        const Sim::Result &r = sim.finish(5000);
        QCOMPARE(rig.messages.texts(), (QStringList{box, QStringLiteral("端口已经关闭！")}));
        QCOMPARE(rig.messages.shown.first().title, QStringLiteral("消息"));
        // A repeat adds a fourth sending, identical to the block it repeats.
        QCOMPARE(r.blocks.size(), repeated ? 4 : 3);
        if (repeated)
            QCOMPARE(r.blocks.at(2), r.blocks.at(1));
        else
            QVERIFY(rig.statuses.contains(box));
        // The simulator leaves a NAK'd or CAN'd copy out of its payload and keeps the repeat, so
        // the payload is whole in every row.
        QCOMPARE(r.payload, data);
        // A repeated block is not counted again.
        QCOMPARE(rig.link.byteCount(), int(data.size()));
    }

    void badChecksumAnsweredWithCan() {
        Rig rig;
        // Four blocks: three full and one EOT. Block 1 first goes with its checksum one too high.
        const QByteArray data = textData(3 * 2046 + 10);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        script.corruptOnce = {1};
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.completed);
        // One answer per full sending: block 0, bad block 1, good block 1 and block 2. The EOT
        // block gets no answer.
        QCOMPARE(r.answers, QByteArray("\x06\x18\x06\x06"));
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data); // the bad block once, when good
        QCOMPARE(rig.link.byteCount(), int(data.size()));
        QCOMPARE(rig.messages.texts(),
                 (QStringList{QStringLiteral("CUOWU数据块!"), QStringLiteral("端口已经关闭！")}));
        const QByteArray good = Sim::blocksFor(data).at(1);
        // The progress texts show the checksums as signed bytes; the received one is the computed
        // one plus one.
        const int computed = qint8(good.at(2047));
        const int received = qint8(char(good.at(2047) + 1));
        QVERIFY(rig.progress.contains(QStringLiteral("计算的 %1,接收的 %2").arg(computed).arg(received)));
        QVERIFY(rig.progress.contains(QStringLiteral("接收 %1 , 计算 %1").arg(computed)));
        QVERIFY(rig.statuses.contains(QStringLiteral("校验和数据 MEI 错误")));
    }

    void unknownBlockSkipped() {
        Rig rig;
        // SOH, junk, EOT: the junk block sits between the full block and the last one.
        const QByteArray data = textData(2046 + 500);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        script.junkBefore = {1};
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        QVERIFY(sim.finish(5000).completed);
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
        QCOMPARE(rig.messages.texts().first(), QStringLiteral("接收一个无法识别的数据块!"));
        QVERIFY(rig.statuses.contains(QStringLiteral("接收一个无法识别的数据块")));
    }

    // The link's own time-outs: a silent terminal is called once a second for as long as it
    // stays silent.
    void silentTerminalIsCalledEverySecond() {
        Rig rig;
        rig.link.setTiming(BlockLink::Timing{});
        rig.home.writeFile(QStringLiteral("RK.txt"), "001");
        Sim::Script script;
        script.ignoreCallsMs = 3300;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.completed);
        QCOMPARE(r.payload, QByteArray("001"));
        QVERIFY2(r.calls >= 4, qPrintable(QString::number(r.calls)));
        for (int i = 1; i < r.calls; ++i) {
            const qint64 gap = r.callTimesMs.at(i) - r.callTimesMs.at(i - 1);
            // Each gap must be at least 950 ms and under 1500 ms.
            QVERIFY2(gap >= 950 && gap < 1500, qPrintable(QString::number(gap)));
        }
    }

    void terminalAbortsCall() {
        Rig rig;
        rig.home.writeFile(QStringLiteral("RK.txt"), "001");
        Sim::Script script;
        script.abortCall = true;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        // The call was answered with 'p', so no block ever reached the terminal.
        QCOMPARE(sim.finish(5000).blocks.size(), 0);
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
        QCOMPARE(rig.statuses.last(), QStringLiteral("建立通讯"));
        QVERIFY(!rig.link.portOpen());
    }

    // 600000 unanswered reads end the send; with reads that return at once they take about a
    // second instead of the link's hour and a half.
    void blockNeverAnswered() {
        Rig rig;
        BlockLink::Timing t = quickTiming();
        // Zero time per byte makes each unanswered read return at once.
        t.readPerByteUs = 0;
        rig.link.setTiming(t);
        rig.home.writeFile(QStringLiteral("RK.txt"), textData(3000));
        Sim::Script script;
        // The first full block gets no answer, and the simulator then only watches for 'p'.
        script.blockAnswers = {Sim::Silent};
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.abortSeen);
        QCOMPARE(rig.statuses.last(), QStringLiteral("红外传输超时。传输中断"));
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
    }

    void endRequestNeverAnswered() {
        Rig rig;
        rig.link.setTiming(limitTiming());
        rig.home.writeFile(QStringLiteral("RK.txt"), "abc");
        Sim::Script script;
        script.answerEnd = false;
        Sim sim(rig.pty, script);
        sim.start();
        // The call still returns true: the blocks went through, and only the statuses show that
        // the end request failed.
        QVERIFY(rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.abortSeen);
        QVERIFY(r.endRequests >= 1);
        QCOMPARE(rig.statuses.mid(rig.statuses.size() - 2),
                 (QStringList{QStringLiteral("没有建立联系.稍后重试"), QStringLiteral("正常退出")}));
    }

    void receiverNeverCalled() {
        Rig rig;
        rig.link.setTiming(limitTiming());
        Sim::Script script;
        script.role = Sim::Role::Sender;
        // The simulator never calls; the link gives up with 'p' and leaves no output file behind.
        script.neverCall = true;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        QVERIFY(sim.finish(5000).abortSeen);
        QCOMPARE(rig.statuses.mid(rig.statuses.size() - 2),
                 (QStringList{QStringLiteral("联系失败.稍后重试"), QStringLiteral("安全退出")}));
        QVERIFY(!QFile::exists(rig.file(QStringLiteral("temp.TXT"))));
    }

    // A block read that brings nothing is waited out once per transfer; the second ends it.
    // Reads take half a millisecond a byte here, so a silent block read lasts about a second.
    void receiverSilentReads_data() {
        QTest::addColumn<bool>("endsSilent");
        QTest::newRow("one silent read tolerated") << false;
        QTest::newRow("second silent read ends") << true;
    }
    void receiverSilentReads() {
        QFETCH(bool, endsSilent);
        Rig rig;
        BlockLink::Timing t = quickTiming();
        t.readPerByteUs = 500;
        rig.link.setTiming(t);
        const QByteArray data = textData(2 * 2046 + 7);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        // stopAfterBlocks = 1 means the second block never comes, so a second silent read follows
        // the first. A 1500 ms pause before block 1 is longer than a silent block read, about a
        // second at 0.5 ms a byte, so exactly one silent read is waited out.
        if (endsSilent) {
            script.stopAfterBlocks = 1;
        } else {
            script.pauseBeforeBlock = 1;
            script.pauseMs = 1500;
        }
        Sim sim(rig.pty, script);
        sim.start();
        const bool ok = rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT")));
        const Sim::Result &r = sim.finish(8000);
        QVERIFY(rig.statuses.contains(QStringLiteral("仍在等待数据包")));
        if (endsSilent) {
            QVERIFY(!ok);
            QVERIFY(r.abortSeen);
            QCOMPARE(rig.messages.texts(),
                     (QStringList{QStringLiteral("连接超时.线路断开"), QStringLiteral("端口已经关闭！")}));
            QCOMPARE(rig.messages.shown.first().title, QStringLiteral("中断"));
            // The full block that arrived before the silence stays in the file.
            QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data.left(2046)); // what came stays
        } else {
            QVERIFY(ok);
            QVERIFY(r.completed);
            QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
        }
    }

    void endRequestNeverSent() {
        Rig rig;
        rig.link.setTiming(limitTiming());
        const QByteArray data = textData(300);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        // All blocks go out but HT never does. The call returns true, the file is whole, and the
        // missing end shows only in the box and status.
        script.sendEnd = false;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        QVERIFY(sim.finish(5000).abortSeen);
        QVERIFY(rig.statuses.contains(QStringLiteral("没有联系")));
        QCOMPARE(rig.messages.texts().first(), QStringLiteral("连接超时.稍后重试"));
        QCOMPARE(rig.messages.shown.first().title, QStringLiteral("检测"));
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
    }

    void portCannotBeOpened_data() {
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("regularFile");
        QTest::newRow("send, missing device") << true << false;
        QTest::newRow("receive, missing device") << false << false;
        QTest::newRow("receive, not a tty") << false << true;
    }
    // No Rig and no pty: only COM2 is listed, pointing at a missing device or at RK.txt itself.
    // Both the infrared and the serial attempt fail, each with its own box, and RK.txt must come
    // through unchanged.
    void portCannotBeOpened() {
        QFETCH(bool, send);
        QFETCH(bool, regularFile);
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        home.writeFile(QStringLiteral("RK.txt"), "001");
        const QString device =
            regularFile ? home.file(QStringLiteral("RK.txt")) : QStringLiteral("/nonexistent/tty");
        home.writeFile(QStringLiteral("ports.ini"), "[ports]\nCOM2=" + device.toLocal8Bit() + "\n");
        BlockLink link;
        QStringList statuses;
        link.setStatusHandler([&](const QString &s) { statuses.append(s); });
        const bool ok = send ? link.SendFileBlocks(2, home.file(QStringLiteral("RK.txt")))
                             : link.ReceiveFileBlocks(2, home.file(QStringLiteral("temp.TXT")));
        QVERIFY(!ok);
        QCOMPARE(messages.texts(),
                 (QStringList{QStringLiteral("打开红外口失败！"), QStringLiteral("打开串口失败！")}));
        for (const auto &m : messages.shown) {
            QCOMPARE(m.title, QStringLiteral("Error"));
            QCOMPARE(m.icon, QMessageBox::Warning);
        }
        QCOMPARE(statuses.last(), QStringLiteral("打开端口失败!"));
        QCOMPARE(home.readFile(QStringLiteral("RK.txt")), QByteArray("001"));
    }

    // The terminal goes away in the middle: the transfer ends at once with the messages of a
    // lost line, and what was received stays.
    void terminalVanishes_data() {
        QTest::addColumn<bool>("send");
        QTest::newRow("while sending") << true;
        QTest::newRow("while receiving") << false;
    }
    void terminalVanishes() {
        QFETCH(bool, send);
        Rig rig;
        const QByteArray data = textData(5 * 2046);
        Sim::Script script;
        script.role = send ? Sim::Role::Receiver : Sim::Role::Sender;
        script.data = data;
        // Both vanish settings are set, and only the one for the simulator's role takes effect.
        // The receiving simulator closes after its second block; the sending simulator closes
        // before its third sending.
        script.vanishAfterBlocks = 2;
        script.vanishAfterSent = 2;
        Sim sim(rig.pty, script);
        sim.start();
        QElapsedTimer clock;
        clock.start();
        bool ok;
        if (send) {
            rig.home.writeFile(QStringLiteral("RK.txt"), data);
            ok = rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt")));
        } else {
            ok = rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT")));
        }
        sim.finish(5000);
        QVERIFY(!ok);
        QVERIFY(!rig.link.portOpen());
        // A closed master must end the transfer well before the ordinary time-outs would.
        QVERIFY2(clock.elapsed() < 10000, "a lost line is not waited out");
        if (send) {
            QCOMPARE(rig.statuses.last(), QStringLiteral("红外传输超时。传输中断"));
            QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
            QCOMPARE(rig.home.readFile(QStringLiteral("RK.txt")), data);
        } else {
            QCOMPARE(rig.messages.texts(),
                     (QStringList{QStringLiteral("连接超时.线路断开"), QStringLiteral("端口已经关闭！")}));
            // The two full blocks that arrived before the line vanished stay in the file.
            QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data.left(2 * 2046));
        }
    }

    // A terminal that has been calling since before the port was opened leaves calls in the input
    // beyond the one that is answered (the adapter probes take some of them). They are no part of
    // the first block: the file arrives whole.
    void callsQueuedBeforeTheAnswer_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("leadMs");
        // About 14 calls in 700 ms at a 50 ms interval, or about 7 in 6.5 s at one a second, queue
        // in the line before the port is opened.
        QTest::newRow("calls every 50 ms") << 50 << 700;
        QTest::newRow("calls every second") << 1000 << 6500;
    }
    void callsQueuedBeforeTheAnswer() {
        QFETCH(int, intervalMs);
        QFETCH(int, leadMs);
        Rig rig;
        const QByteArray data = textData(2 * 2046 + 300, 21);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        script.callIntervalMs = intervalMs;
        Sim sim(rig.pty, script);
        sim.start();
        // The simulator is already calling while the link has not yet opened the port.
        QTest::qSleep(leadMs); // the terminal calls; the program has not opened the port yet
        QVERIFY(rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.completed);
        // Two full blocks, one ACK each; any queued call mistaken for a block would spoil the
        // file.
        QCOMPARE(r.answers, QByteArray("\x06\x06"));
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
        QCOMPARE(rig.statuses.last(), QStringLiteral("传输完成！"));
    }

    // Line noise on the way to the program: every transfer ends with the exact file, or as failed.
    // Reads of half a millisecond a byte here: the block time-out is about a second.
    void blockSplitByAPause_data() {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("waitedOnce");
        // Data of 2 × 2046 + 300 bytes puts its text at offsets 1 to 300 of block 2. Offset 2000
        // therefore lies in the zero padding. Only the 1500 ms pause outlasts the block time-out
        // of about a second.
        QTest::newRow("full block, 300 ms") << 0 << 1000 << 300 << false;
        QTest::newRow("full block after its first byte, 300 ms") << 1 << 1 << 300 << false;
        QTest::newRow("last block, 300 ms") << 2 << 100 << 300 << false;
        QTest::newRow("last block in its padding, 300 ms") << 2 << 2000 << 300 << false;
        QTest::newRow("last block, longer than the block time-out") << 2 << 100 << 1500 << true;
    }
    void blockSplitByAPause() {
        QFETCH(int, block);
        QFETCH(int, at);
        QFETCH(int, pauseMs);
        QFETCH(bool, waitedOnce);
        Rig rig;
        rig.link.setTiming(noiseTiming());
        const QByteArray data = textData(2 * 2046 + 300, 23);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        script.splitBlock = block;
        script.splitAt = at;
        script.splitPauseMs = pauseMs;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        const Sim::Result &r = sim.finish(8000);
        QVERIFY(r.completed);
        QCOMPARE(r.answers, QByteArray("\x06\x06"));
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data);
        QCOMPARE(rig.link.byteCount(), int(data.size()));
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
        QCOMPARE(rig.statuses.contains(QStringLiteral("仍在等待数据包")), waitedOnce);
    }

    // The last block has no checksum, but its text ends at the first zero and zeros fill the rest:
    // a flipped byte that breaks this ends the transfer as failed, with only the full blocks kept.
    void flippedByteInTheLastBlock_data() {
        QTest::addColumn<int>("at");
        // Rows cover a text byte turned zero, a padding byte turned non-zero, a non-zero checksum
        // place, and a changed kind byte, which makes the block of unknown kind.
        QTest::addColumn<int>("mask"); // 0: the byte becomes zero
        QTest::addColumn<QString>("box");
        const QString bad = QStringLiteral("CUOWU数据块!");
        QTest::newRow("text byte turned zero") << 11 << 0 << bad;
        QTest::newRow("first text byte turned zero") << 1 << 0 << bad;
        QTest::newRow("padding byte") << 1500 << 0x20 << bad;
        QTest::newRow("checksum place") << 2047 << 0x01 << bad;
        QTest::newRow("kind byte") << 0 << 0x40 << QStringLiteral("接收一个无法识别的数据块!");
    }
    void flippedByteInTheLastBlock() {
        QFETCH(int, at);
        QFETCH(int, mask);
        QFETCH(QString, box);
        Rig rig;
        rig.link.setTiming(noiseTiming());
        const QByteArray data = textData(2 * 2046 + 300, 29);
        const QByteArray last = Sim::blocksFor(data).last();
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = data;
        script.flipLastAt = at;
        // A mask of 0 in the table means XOR with the byte itself, which turns it to zero.
        script.flipMask = mask ? char(mask) : last.at(at);
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        const Sim::Result &r = sim.finish(8000);
        QVERIFY(!r.completed);
        QVERIFY(r.abortSeen);
        // Only the two full blocks, accepted before the damaged last block, stay in the file.
        QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")), data.left(2 * 2046));
        QCOMPARE(rig.messages.texts().first(), box);
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("端口已经关闭！"));
        QVERIFY(!rig.link.portOpen());
    }

    // Waits that the terminal could keep going for ever (noise, its own calls) or for about 100
    // minutes (a block never answered, at the link's own read time-outs) end at the time limits,
    // here shortened to 1.5 s, as the count limits would end them.
    void waitsEndInTime_data() {
        QTest::addColumn<int>("terminal");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("lastStatuses");
        QTest::addColumn<bool>("fileArrives");
        const QStringList sendEnd{QStringLiteral("没有建立联系.稍后重试"), QStringLiteral("正常退出")};
        // Each row gives the terminal's behaviour, the direction, the expected return value, the
        // closing statuses, and whether the file still arrives whole.
        QTest::newRow("send: the terminal calls every 50 ms")
            << int(CallingTerminal) << true << false << QStringList{QStringLiteral("没有建立联系.稍后重试")}
            << false;
        QTest::newRow("send: the call is never answered")
            << int(DeafTerminal) << true << false << QStringList{QStringLiteral("没有建立联系.稍后重试")}
            << false;
        QTest::newRow("send: a block is never answered")
            << int(SilentAfterBlock) << true << false << QStringList{QStringLiteral("红外传输超时。传输中断")}
            << false;
        QTest::newRow("send: noise answers the end request")
            << int(NoisyEndAnswer) << true << true << sendEnd << true;
        QTest::newRow("receive: noise in place of the call")
            << int(NoiseInsteadOfCalls) << false << false
            << QStringList{QStringLiteral("联系失败.稍后重试"), QStringLiteral("安全退出")} << false;
        QTest::newRow("receive: noise in place of the end request")
            << int(NoiseInsteadOfEnd) << false << true << QStringList{QStringLiteral("没有联系")} << true;
    }
    void waitsEndInTime() {
        QFETCH(int, terminal);
        QFETCH(bool, send);
        QFETCH(bool, result);
        QFETCH(QStringList, lastStatuses);
        QFETCH(bool, fileArrives);
        Rig rig;
        // The link's own read time-outs, with only the call and answer time limits cut to 1.5 s.
        BlockLink::Timing t = BlockLink::Timing{}; // the link's own read time-outs
        t.callLimitUs = 1500000;
        t.answerLimitUs = 1500000;
        rig.link.setTiming(t);
        const QByteArray data = textData(2046 + 500, 31);
        Sim::Script script;
        script.role = send ? Sim::Role::Receiver : Sim::Role::Sender;
        script.data = data;
        switch (Terminal(terminal)) {
        case CallingTerminal:
            // The role is forced to sender whatever the row says: both sides keep calling and
            // neither answers.
            script.role = Sim::Role::Sender;
            script.callIntervalMs = 50;
            break;
        case DeafTerminal:
            script.neverAnswer = true;
            break;
        case SilentAfterBlock:
            script.blockAnswers = {Sim::Silent};
            break;
        case NoisyEndAnswer:
            script.endAnswer = 'x';
            break;
        case NoiseInsteadOfCalls:
            script.babble = Sim::Script::Babble::InsteadOfCalls;
            break;
        case NoiseInsteadOfEnd:
            script.babble = Sim::Script::Babble::InsteadOfEnd;
            break;
        }
        Sim sim(rig.pty, script);
        sim.start();
        bool ok;
        if (send) {
            rig.home.writeFile(QStringLiteral("RK.txt"), data);
            ok = rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt")));
        } else {
            ok = rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT")));
        }
        const Sim::Result &r = sim.finish(5000);
        QCOMPARE(ok, result);
        QVERIFY(r.abortSeen);
        QVERIFY(!r.completed);
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(rig.statuses.mid(rig.statuses.size() - lastStatuses.size()), lastStatuses);
        if (send) {
            // In the noise rows after the last block, the file has already arrived when the wait
            // is ended.
            QCOMPARE(r.payload == data, fileArrives);
            QCOMPARE(rig.home.readFile(QStringLiteral("RK.txt")), data);
        } else {
            QCOMPARE(rig.home.readFile(QStringLiteral("temp.TXT")) == data, fileArrives);
        }
    }

    void receiveFileCannotBeCreated() {
        Rig rig;
        // A directory at the output path makes file creation fail after the call; the link must
        // then abort with 'p'.
        QVERIFY(QDir().mkpath(rig.file(QStringLiteral("temp.TXT")))); // a folder in the file's place
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = textData(100);
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.ReceiveFileBlocks(1, rig.file(QStringLiteral("temp.TXT"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.abortSeen);
        QCOMPARE(rig.messages.texts().size(), 2);
        QVERIFY(rig.messages.texts().first().startsWith(QStringLiteral("无法创建文件")));
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("端口已经关闭！"));
    }

    // A full disk: the block that does not fit is not acknowledged, the terminal is told to give up.
    void receiveDiskFull() {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        Rig rig;
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = textData(3 * 2046);
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(!rig.link.ReceiveFileBlocks(1, QStringLiteral("/dev/full")));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.abortSeen);
        QCOMPARE(r.answers, QByteArray("p"));
        QCOMPARE(rig.messages.texts(),
                 (QStringList{QStringLiteral("写入文件失败 /dev/full"), QStringLiteral("端口已经关闭！")}));
    }

    void sendFileMissing() {
        Rig rig;
        // The default script receives, and RK.txt is never written. The link must abort before
        // sending any block.
        Sim sim(rig.pty, Sim::Script{});
        sim.start();
        QVERIFY(!rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.abortSeen);
        QVERIFY(r.blocks.isEmpty());
        QCOMPARE(rig.messages.texts().size(), 2);
        QVERIFY(rig.messages.texts().first().startsWith(QStringLiteral("无法读取文件")));
    }

    void com4OnBothPaths_data() {
        QTest::addColumn<bool>("adapter");
        QTest::newRow("infrared") << true;
        QTest::newRow("serial") << false;
    }
    void com4OnBothPaths() {
        QFETCH(bool, adapter);
        // Rig(4) points COM4 at the pty, so the transfer must use port 4 on both the infrared and
        // the serial path.
        Rig rig(4);
        rig.home.writeFile(QStringLiteral("RK.txt"), "001");
        Sim::Script script;
        script.adapterEcho = adapter;
        Sim sim(rig.pty, script);
        sim.start();
        QVERIFY(rig.link.SendFileBlocks(4, rig.file(QStringLiteral("RK.txt"))));
        QCOMPARE(sim.finish(5000).payload, QByteArray("001"));
        QVERIFY(rig.statuses.contains(adapter ? QStringLiteral("从 IrDA 接收数据")
                                              : QStringLiteral("从串口接收数据")));
    }

    // The line settings live for the run: DTR, switched on only by the serial path, stays on
    // through a later infrared transfer.
    void lineSettingsCarryOver() {
        // Two transfers in turn, serial first and then through an adapter, each with its own Rig.
        // The static line settings are checked after both.
        for (bool adapter : {false, true}) {
            Rig rig;
            rig.home.writeFile(QStringLiteral("RK.txt"), "001");
            Sim::Script script;
            script.adapterEcho = adapter;
            Sim sim(rig.pty, script);
            sim.start();
            QVERIFY(rig.link.SendFileBlocks(1, rig.file(QStringLiteral("RK.txt"))));
            QVERIFY(sim.finish(5000).completed);
        }
        const LineSettings &ls = BlockLink::lineSettings();
        QCOMPARE(ls.dtrControl, LineSettings::Enable);
        QCOMPARE(ls.rtsControl, LineSettings::Enable);
        QCOMPARE(ls.baudRate, 115200u);
        QCOMPARE(int(ls.byteSize), 8);
        QVERIFY(!ls.outxCtsFlow && !ls.outX);
    }
};

QTEST_MAIN(TestBlockLink)
#include "tst_blocklink.moc"
