/*
 * Exercises the kit library's building blocks one test at a time: GBK encoding and fixed-width
 * byte fields, case-blind lookup and seeding of the program folder, mapping of COM port names to
 * device paths, and the serial device wrapper. The serial tests open a TtyDevice on the slave side
 * of a PtyPair and play the far end through the master descriptor, with readMaster and plain write
 * calls. Most tests stand alone with a ScratchHome or a temporary folder of their own.
 * programFolderOfInstalledPrograms changes XDG_DATA_HOME and sets it back at its end.
 */
#include "gbk.h"
#include "portnames.h"
#include "programfolder.h"
#include "ptypair.h"
#include "testsupport.h"
#include "ttydevice.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

using kit::Gbk;
using kit::TtyDevice;

namespace {

// What the peer on the master side receives within `ms`, up to `n` bytes.
QByteArray readMaster(int fd, int n, int ms = 2000) {
    // Polls in 20 ms steps until `n` bytes have arrived or `ms` have passed, so a silent peer
    // costs at most `ms`. A read that returns 0 or fails, as when the other side is gone, ends the
    // loop early with what came so far.
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < n && clock.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        // A poll time-out or a failed poll only retries; the elapsed check of the loop bounds the
        // whole wait.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[256];
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0)
            break;
        got.append(buf, r);
    }
    return got;
}

} // namespace

class TestKitBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gbkRoundTrip() {
        const QString text = QStringLiteral("线轴ABC北京");
        const QByteArray bytes = Gbk::encode(text);
        // Four CJK characters take two bytes each and the three ASCII letters one each, hence 4 ×
        // 2 + 3 = 11 bytes. The first four bytes are those of the first two characters.
        QCOMPARE(bytes.left(4), QByteArray("\xCF\xDF\xD6\xE1"));
        QCOMPARE(bytes.size(), 11);
        QCOMPARE(Gbk::decode(bytes), text);
    }

    // fitText pads or cuts to exactly `width` bytes and never splits a two-byte character. In "no
    // split", A takes 1 byte and 北 2; 京 would end at byte 5 of 4, so it is dropped and one blank
    // fills the last byte. `left` puts the padding before the text.
    void fitBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("pad right") << "AB" << 4 << false << QByteArray("AB  ");
        QTest::newRow("pad left") << "AB" << 4 << true << QByteArray("  AB");
        QTest::newRow("cut ascii") << "ABCDEF" << 3 << false << QByteArray("ABC");
        QTest::newRow("no split") << "A北京" << 4 << false << Gbk::encode(u"A北") + ' ';
        QTest::newRow("exact") << "北京" << 4 << false << Gbk::encode(u"北京");
        QTest::newRow("zero") << "北京" << 0 << false << QByteArray();
    }
    void fitBytes() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, left);
        QFETCH(QByteArray, expected);
        QCOMPARE(Gbk::fitText(text, width, left), expected);
    }

    // ScratchHome's folder becomes the program folder. filePath matches each path component
    // against the existing names without regard to case.
    void programFolderIsCaseBlind() {
        testsupport::ScratchHome home;
        QCOMPARE(kit::ProgramFolder::path(), home.path());
        home.writeFile(QStringLiteral("RK.TXT"), "x");
        home.writeFile(QStringLiteral("DB/Templates.frf"), "y");
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("Rk.txt")), home.file(QStringLiteral("RK.TXT")));
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("db/templates.FRF")),
                 home.file(QStringLiteral("DB/Templates.frf")));
        // A missing file keeps the spelling given.
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("temp.TXT")),
                 home.file(QStringLiteral("temp.TXT")));
        // A program asked for as load.exe resolves to the file named load in the program folder.
        home.writeFile(QStringLiteral("load"), "#!/bin/sh\n");
        QCOMPARE(kit::ProgramFolder::programPath(QStringLiteral("load.exe")),
                 home.file(QStringLiteral("load")));
    }

    // The layouts the programs meet: a build folder, a folder of one's own, an installed
    // program in <prefix>/bin with its files in <prefix>/share/stockdesk.
    void programFolderOfInstalledPrograms() {
        // Builds a small root in a temporary folder: usr/share/stockdesk holds the shipped files,
        // usr/bin stands for the program's folder, and XDG_DATA_HOME points into the same tree, so
        // the user folder lands at data/stockdesk/.
        QTemporaryDir root;
        const QString top = root.path() + u'/';
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(top + QStringLiteral("data")));
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(top + name).absolutePath());
            QFile f(top + name);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        const auto read = [&](const QString &name) {
            QFile f(top + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        write(QStringLiteral("usr/share/stockdesk/Config.ini"), "shipped");
        write(QStringLiteral("usr/share/stockdesk/DB/订单.frf"), "layout");
        QDir().mkpath(top + QStringLiteral("usr/bin"));

        // Out parameters: seeded reports that the user folder was filled from the shipped files,
        // and why carries the reason when it was not.
        bool seeded = false;
        QString why;
        const QString user = top + QStringLiteral("data/stockdesk/");
        // An executable folder without Config.ini, whose sibling share/stockdesk exists, resolves
        // to the user data folder. That folder is filled from the shipped files, subfolders
        // included.
        QCOMPARE(kit::ProgramFolder::forExecutableFolder(top + QStringLiteral("usr/bin"), &seeded, &why),
                 user);
        QVERIFY2(seeded, qPrintable(why));
        QCOMPARE(read(QStringLiteral("data/stockdesk/Config.ini")), QByteArray("shipped"));
        QCOMPARE(read(QStringLiteral("data/stockdesk/DB/订单.frf")), QByteArray("layout"));

        // What the user changed stays; what a newer package ships is added.
        write(QStringLiteral("data/stockdesk/Config.ini"), "mine");
        write(QStringLiteral("usr/share/stockdesk/DB/出库单.frf"), "new layout");
        QCOMPARE(kit::ProgramFolder::forExecutableFolder(top + QStringLiteral("usr/bin"), &seeded, &why),
                 user);
        QVERIFY2(seeded, qPrintable(why));
        QCOMPARE(read(QStringLiteral("data/stockdesk/Config.ini")), QByteArray("mine"));
        QCOMPARE(read(QStringLiteral("data/stockdesk/DB/出库单.frf")), QByteArray("new layout"));
        // Copying the newly shipped file leaves no .part file beside it.
        QVERIFY(!QFileInfo::exists(top + QStringLiteral("data/stockdesk/DB/出库单.frf.part")));

        // A folder with its own Config.ini (a build folder, an unpacked copy) is used as it is.
        write(QStringLiteral("opt/desk/Config.ini"), "own");
        QCOMPARE(kit::ProgramFolder::forExecutableFolder(top + QStringLiteral("opt/desk")),
                 top + QStringLiteral("opt/desk/"));
        // build/bin has neither a Config.ini nor a share/stockdesk beside it and comes back as it
        // is. Like every folder returned here, it ends in a slash.
        QDir().mkpath(top + QStringLiteral("build/bin"));
        QCOMPARE(kit::ProgramFolder::forExecutableFolder(top + QStringLiteral("build/bin")),
                 top + QStringLiteral("build/bin/"));

        // A user folder that cannot be made is reported, not taken for a seeded one.
        write(QStringLiteral("blocked"), "a file where the data folder should be");
        // A plain file named blocked now sits where the data folder must go, so creating
        // blocked/stockdesk fails. The path is still returned, but seeded is false and why
        // explains.
        qputenv("XDG_DATA_HOME", QFile::encodeName(top + QStringLiteral("blocked")));
        QCOMPARE(kit::ProgramFolder::forExecutableFolder(top + QStringLiteral("usr/bin"), &seeded, &why),
                 top + QStringLiteral("blocked/stockdesk/"));
        QVERIFY(!seeded);
        QVERIFY(why.contains(QStringLiteral("cannot create")));
        // Set back so later tests see the environment they started with.
        qputenv("XDG_DATA_HOME", oldData);
    }

    // Without ports.ini, COMn maps to /dev/ttyS(n-1), e.g. COM2 to /dev/ttyS1. An entry in the
    // [ports] section overrides this and is matched without regard to case. A name that is already
    // a device path passes through unchanged.
    void portNames() {
        testsupport::ScratchHome home;
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
        home.writeFile(QStringLiteral("ports.ini"), "[ports]\nCOM2=/dev/pts/7\n");
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("com2")), QStringLiteral("/dev/pts/7"));
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));
    }

    // Each row gives one way the open fails, together with the reason expected after "path: " in
    // errorText. A missing file gets the system's own text; a regular file and a device another
    // TtyDevice holds get fixed texts.
    void ttyOpenRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("regular file") << "file"
                                      << "not a serial device";
        QTest::newRow("held by another") << "held"
                                         << "already in use";
    }
    void ttyOpenRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        testsupport::ScratchHome home;
        PtyPair pty;
        QVERIFY(pty.isValid());
        TtyDevice holder;
        QString path = pty.slavePath();
        if (kind == "missing") {
            path = QStringLiteral("/nonexistent/ttyX");
        } else if (kind == "file") {
            home.writeFile(QStringLiteral("RK.TXT"), "001");
            path = home.file(QStringLiteral("RK.TXT"));
        } else {
            // For "held", a first TtyDevice opens the slave, so the second open below must be
            // refused.
            QVERIFY2(holder.open(path), qPrintable(holder.errorText()));
        }
        TtyDevice tty;
        // A refused open leaves the device closed.
        QVERIFY(!tty.open(path));
        QVERIFY(!tty.isOpen());
        QCOMPARE(tty.errorText(), path + QStringLiteral(": ") + reason);
        if (kind == "held") {
            // Once the holder lets go, the device is free again.
            holder.close();
            QVERIFY2(tty.open(path), qPrintable(tty.errorText()));
            QVERIFY(tty.errorText().isEmpty());
        }
    }

    void ttyRoundTrip() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        TtyDevice tty;
        QVERIFY2(tty.open(pty.slavePath()), qPrintable(tty.errorText()));
        // The line mode is set after the open; 38400 is a rate the wrapper accepts, unlike 12345
        // in ttyUnknownSpeed.
        TtyDevice::LineMode mode;
        mode.baud = 38400;
        QVERIFY2(tty.setLineMode(mode), qPrintable(tty.errorText()));
        tty.setDtr(true); // a pseudo-terminal has no modem lines: ignored
        tty.setRts(false);

        // Raw both ways: no CR/LF translation, no signal characters, no XON/XOFF, no echo.
        const QByteArray out("\x10\x02\r\n\x03\x11\x13\x7F\x00\xFF", 10);
        // The length 10 is given because the bytes contain a zero, which would end the literal
        // read as a C string. write's last argument is a time-out in microseconds:
        // ttyWriteStopsAtDeadline measures 100000 of them as at least 100 ms.
        QCOMPARE(tty.write(out.constData(), out.size(), 500000), qint64(out.size()));
        QVERIFY(tty.drainOutput(1000, 100000));
        QCOMPARE(readMaster(pty.masterFd(), out.size()), out);

        // The literal is split after "\x00" because a hex escape swallows every hex digit that
        // follows, so "\x00abc" would be one escape. The explicit 8 keeps the zero byte.
        const QByteArray in("\r\x04\x1A\x11\x00"
                            "abc",
                            8);
        QCOMPARE(::write(pty.masterFd(), in.constData(), size_t(in.size())), ssize_t(in.size()));
        QVERIFY(tty.waitReadable(2000000));
        // Retried because the bytes may reach the slave in pieces, until all 8 wait in its input.
        QTRY_COMPARE(tty.bytesWaiting(), int(in.size()));
        char buf[64];
        QCOMPARE(tty.readNow(buf, sizeof buf), qint64(in.size()));
        QCOMPARE(QByteArray(buf, int(in.size())), in);
        // Nothing more: a quick time-out, and the line is not lost.
        QCOMPARE(tty.readNow(buf, sizeof buf), qint64(0));
        // readNow does not block: with nothing waiting it returns 0, not -1, and waitReadable
        // gives up after its 20000 µs.
        QVERIFY(!tty.waitReadable(20000));
        QVERIFY(!tty.lost());
        // Nothing came back to the master, so the slave echoed nothing of what it read.
        QVERIFY(readMaster(pty.masterFd(), 1, 50).isEmpty());
    }

    // 12345 is no rate the wrapper knows. setLineMode fails, puts the speed in errorText, and
    // leaves the device open.
    void ttyUnknownSpeed() {
        PtyPair pty;
        TtyDevice tty;
        QVERIFY(tty.open(pty.slavePath()));
        TtyDevice::LineMode mode;
        mode.baud = 12345;
        QVERIFY(!tty.setLineMode(mode));
        QCOMPARE(tty.errorText(), pty.slavePath() + QStringLiteral(": unsupported speed 12345"));
        QVERIFY(tty.isOpen());
    }

    void ttyWriteStopsAtDeadline() {
        // The peer reads nothing: the write gives up after its time-out with what went out.
        PtyPair pty;
        TtyDevice tty;
        QVERIFY(tty.open(pty.slavePath()));
        QVERIFY(tty.setLineMode({}));
        // 1 MiB written into a pseudo-terminal whose master never reads fills its buffer, so the
        // write waits. When its 100000 µs run out it returns the count already sent, which is
        // above 0 and below the size. A time-out does not mark the line lost.
        const QByteArray big(1 << 20, 'x');
        QElapsedTimer clock;
        clock.start();
        const qint64 written = tty.write(big.constData(), big.size(), 100000);
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(written > 0 && written < big.size());
        QVERIFY(!tty.lost());
    }

    void ttyHangUpIsLost() {
        PtyPair pty;
        TtyDevice tty;
        QVERIFY(tty.open(pty.slavePath()));
        QVERIFY(tty.setLineMode({}));
        // Closing the master is the hang-up the slave side sees.
        pty.closeMaster();
        // The hang-up wakes a waiting reader at once; the read then fails and the line stays lost.
        QElapsedTimer clock;
        clock.start();
        // Only the time is checked: the wait must end well within its 2 s, under 1 s.
        tty.waitReadable(2000000);
        QVERIFY(clock.elapsed() < 1000);
        char buf[16];
        QCOMPARE(tty.readNow(buf, sizeof buf), qint64(-1));
        // Once lost, the device refuses everything: write and readNow return -1, and waitReadable
        // reports nothing readable even with a zero wait.
        QVERIFY(tty.lost());
        QCOMPARE(tty.write("x", 1, 100000), qint64(-1));
        QVERIFY(!tty.waitReadable(0));
        QCOMPARE(tty.readNow(buf, sizeof buf), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestKitBase)
#include "tst_kitbase.moc"
