/*
 * Runs the built scanrecv binary as its own process on the slave side of a pseudo-terminal, with a
 * TerminalSimulator on the master side offering two files. One row names the device on the command
 * line. The other passes no arguments and writes ports.ini mapping COM1 to the device, plus
 * dt900.set with 38400. After a normal exit with code 0, the test checks that the simulator
 * succeeded and that both files arrived byte for byte. It also checks that dt900.set holds the
 * written speed, or 19200 when none was written.
 */
#include "terminalsimulator.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

// The program itself: started in a scratch folder on a pseudo-terminal, it takes the upload and
// ends by itself with exit code 0.
class TestScanRecvProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void receivesAndExits_data() {
        QTest::addColumn<bool>("viaCom1");
        QTest::addColumn<QByteArray>("speedFile");
        QTest::newRow("device path") << false << QByteArray();
        QTest::newRow("COM1 from ports.ini at 38400") << true << QByteArray("38400");
    }
    void receivesAndExits() {
        QFETCH(bool, viaCom1);
        QFETCH(QByteArray, speedFile);
        testsupport::ScratchHome home;
        PtyPair pty;
        QVERIFY(pty.isValid());
        if (!speedFile.isEmpty())
            home.writeFile(QStringLiteral("dt900.set"), speedFile);
        if (viaCom1)
            home.writeFile(QStringLiteral("ports.ini"),
                           "[ports]\nCOM1=" + pty.slavePath().toLocal8Bit() + "\n");

        TerminalSimulator sim(pty.masterFd());
        QByteArray data;
        // Byte values run 0 to 250 and repeat, so index 251 is 0 again; 6000 bytes holds every
        // such value, CR and LF included, many times over.
        for (int i = 0; i < 6000; ++i)
            data.append(char(i % 251));
        sim.addFile(QStringLiteral("TEMP.TXT"), data);
        sim.addFile(QStringLiteral("RK.TXT"), "A1234\r\n");
        sim.start();

        QProcess program;
        program.setWorkingDirectory(home.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(testsupport::binDir() + QStringLiteral("/scanrecv"),
                      viaCom1 ? QStringList() : QStringList{pty.slavePath()});
        QVERIFY(program.waitForStarted(10000));
        const bool ended = program.waitForFinished(30000);
        // Killing before the QVERIFY2 below keeps a hung program from outliving the failed test;
        // its stderr becomes the failure message.
        if (!ended)
            program.kill();
        QVERIFY2(ended, program.readAllStandardError().constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(sim.wait(5000));
        QVERIFY2(sim.succeeded(), qPrintable(sim.error()));
        QCOMPARE(home.readFile(QStringLiteral("TEMP.TXT")), data);
        QCOMPARE(home.readFile(QStringLiteral("RK.TXT")), QByteArray("A1234\r\n"));
        // With no dt900.set written beforehand, the program is expected to leave 19200 in it.
        QCOMPARE(home.readFile(QStringLiteral("dt900.set")),
                 speedFile.isEmpty() ? QByteArray("19200") : speedFile);
    }
};

QTEST_MAIN(TestScanRecvProgram)
#include "tst_scanrecv_program.moc"
