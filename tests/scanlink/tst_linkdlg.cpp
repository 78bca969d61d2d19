/*
 * Tests the link dialog CLinkDlg: its layout and saved port and drive choice, receiving and
 * sending through outside scanrecv and scansend scripts or through block transfers over a
 * pseudo-terminal played by TerminalSimulator, auto-receive both in process and as a launched
 * program, the add-data dialog and the about box. Each test works in its own ScratchHome folder,
 * where shell scripts log their arguments and working folder. LinkProfile state is shared by all
 * tests through an INI file under a temporary XDG_CONFIG_HOME, and init resets it to index 0
 * before each test. Modal dialogs are driven by onModal, which must be armed before the call that
 * opens and blocks on them.
 */
#include "aboutdlg.h"
#include "adddatadlg.h"
#include "gbk.h"
#include "linkdlg.h"
#include "linkprofile.h"
#include "messageservice.h"
#include "ptypair.h"
#include "recordlayouts.h"
#include "terminalsimulator.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <functional>

using Sim = TerminalSimulator;

namespace {

// A stand-in outside program: a script that notes its arguments and folder, then runs `body`.
void writeStandIn(const testsupport::ScratchHome &home, const QString &name, const QByteArray &body) {
    // The script writes one argument per line to <name>.args and its working folder to <name>.cwd
    // before running the body, so tests can check what the dialog passed and where it ran the
    // script; a run with COM3 leaves "COM3\n" in the .args file.
    home.writeFile(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + name.toLatin1() + ".args\npwd > " +
                             name.toLatin1() + ".cwd\n" + body);
    // Owner read, write and execute let the dialog launch the script directly, with the shebang
    // choosing /bin/sh.
    QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Writes a [ports] section mapping COM<n> to a device path, so a block transfer that opens COMn
// reaches the pty slave.
void mapPort(const testsupport::ScratchHome &home, int n, const QString &device) {
    home.writeFile(QStringLiteral("ports.ini"),
                   "[ports]\nCOM" + QByteArray::number(n) + "=" + device.toLocal8Bit() + "\n");
}

// Only callPauseUs is changed, to 20000 microseconds (20 ms); every other timing field keeps its
// default.
BlockLink::Timing quickTiming() {
    BlockLink::Timing t;
    t.callPauseUs = 20000;
    return t;
}

// Runs `action` on the next modal dialog of type T once it is up.
template <typename T> void onModal(std::function<void(T *)> action) {
    // Polls every 10 ms: once the active modal widget is a T, action runs on it, otherwise the
    // check reschedules itself, with no limit on retries.
    QTimer::singleShot(10, [action] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget()))
            action(d);
        else
            onModal<T>(action);
    });
}

// Upload of two space-separated records around a blank line. The conversion is expected to join
// the fields with commas, pad each record to 12 fields and drop the blank line, so "002" becomes
// "002" followed by 11 commas.
const QByteArray kTemp = "001 00001 6900000000001 ABC\r\n\r\n002\r\n";
QByteArray expectedBarcode() {
    return RecordLayouts::barcodeHeader() + "\r\n001,00001,6900000000001,ABC,,,,,,,,\r\n002,,,,,,,,,,,\r\n";
}

} // namespace

// config_ lives for the whole run, so the profile INI persists from one test to the next unless a
// test removes it.
class TestLinkDlg : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit()); }

    void init() {
        LinkProfile::setComPort(0);
        LinkProfile::setDrive(0);
    }

    void layoutAndProfile() {
        testsupport::ScratchHome home;
        // Without a profile file, both lists fall back to their first entry.
        QFile::remove(LinkProfile::filePath());
        {
            CLinkDlg dlg;
            QCOMPARE(dlg.windowTitle(), QStringLiteral("北岭毛纺集团数据收发程序"));
            auto *port = dlg.findChild<QComboBox *>(QStringLiteral("comboPort"));
            auto *drive = dlg.findChild<QComboBox *>(QStringLiteral("comboDrive"));
            QCOMPARE(port->currentText(), QStringLiteral("COM1"));
            QCOMPARE(drive->currentText(), QStringLiteral("DT900"));
            QStringList captions;
            for (auto *b : dlg.findChildren<QPushButton *>())
                captions << b->text();
            // Exactly these four buttons are expected, in findChildren order.
            QCOMPARE(captions, (QStringList{"接收数据", "发送数据", "添加数据", "退  出"}));
            // Saved the moment a list changes, no closing needed.
            port->setCurrentIndex(3);
            drive->setCurrentIndex(1);
            // The file is read while dlg is still alive, which proves the values are written as
            // soon as a selection changes.
            QSettings ini(LinkProfile::filePath(), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("settings/ComPort")).toInt(), 3);
            QCOMPARE(ini.value(QStringLiteral("settings/Drive")).toInt(), 1);
        }
        QVERIFY(LinkProfile::filePath().startsWith(config_.path()));
        // The earlier dialog is already destroyed, so this one can only get COM4 and DT300 by
        // reloading the file.
        CLinkDlg again;
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("comboPort"))->currentText(),
                 QStringLiteral("COM4"));
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("comboDrive"))->currentText(),
                 QStringLiteral("DT300"));
    }

    void receiveThroughScanrecv() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        // The script leaves the upload in temp.TXT in its working folder; the dialog is expected
        // to convert it to BARCODE.txt and then delete temp.TXT.
        writeStandIn(home, QStringLiteral("scanrecv"),
                     "printf '001 00001 6900000000001 ABC\\r\\n\\r\\n002\\r\\n' > temp.TXT\n");
        // Index 2 is passed to scanrecv as COM3.
        LinkProfile::setComPort(2);
        CLinkDlg dlg;
        dlg.show();
        bool hiddenMeanwhile = false;
        // The signal fires while the dialog is hidden, and onReceive returns only after the
        // program ends and the dialog is shown again.
        connect(&dlg, &CLinkDlg::outsideProgramStarting, this, [&] { hiddenMeanwhile = !dlg.isVisible(); });
        dlg.onReceive();
        QVERIFY(hiddenMeanwhile);
        QVERIFY(dlg.isVisible());
        QCOMPARE(home.readFile(QStringLiteral("scanrecv.args")), QByteArray("COM3\n"));
        // pwd prints the folder without a trailing slash while home.path() ends with one, hence
        // the appended '/'.
        QCOMPARE(home.readFile(QStringLiteral("scanrecv.cwd")).trimmed() + '/', home.path().toLocal8Bit());
        QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")), expectedBarcode());
        QVERIFY(!QFile::exists(home.file(QStringLiteral("temp.TXT"))));
        QVERIFY(messages.shown.isEmpty());
    }

    // With no scanrecv script in the folder, onReceive returns quietly: the dialog stays visible,
    // no BARCODE.txt appears and no message is shown.
    void missingOutsideProgram() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        CLinkDlg dlg;
        dlg.show();
        dlg.onReceive();
        QVERIFY(dlg.isVisible());
        QVERIFY(!QFile::exists(home.file(QStringLiteral("BARCODE.txt"))));
        QVERIFY(messages.shown.isEmpty());
    }

    void sendThroughScansend_data() {
        QTest::addColumn<int>("comPort");
        QTest::addColumn<QString>("files");
        // COM1 and COM2 pass the file name RK.TXT, while COM3 and COM4 pass "*.*"; the arguments
        // come in the order files, folder, port.
        QTest::newRow("COM1") << 0 << "RK.TXT";
        QTest::newRow("COM2") << 1 << "RK.TXT";
        QTest::newRow("COM3") << 2 << "*.*";
        QTest::newRow("COM4") << 3 << "*.*";
    }
    void sendThroughScansend() {
        QFETCH(int, comPort);
        QFETCH(QString, files);
        testsupport::ScratchHome home;
        // Copying RK.txt to sent.txt records the list's content as it was at the moment scansend
        // ran.
        writeStandIn(home, QStringLiteral("scansend"), "cp RK.txt sent.txt\n");
        home.writeFile(QStringLiteral("RK.TXT"), "1,2,3\r\n");
        LinkProfile::setComPort(comPort);
        CLinkDlg dlg;
        dlg.onSend();
        // For comPort 2 this is "*.*\n", then the home path, then "\nCOM3\n".
        const QByteArray args = files.toLatin1() + '\n' + home.path().toLocal8Bit() + '\n' + "COM" +
                                QByteArray::number(comPort + 1) + '\n';
        QCOMPARE(home.readFile(QStringLiteral("scansend.args")), args);
        const QByteArray sent = RecordLayouts::sendLine("1,2,3") + "\r\n";
        QCOMPARE(home.readFile(QStringLiteral("sent.txt")), sent); // rewritten before the start
        QCOMPARE(home.readFile(QStringLiteral("RK.txt")), sent);
        // No TToF.txt may be left in the folder after sending.
        QVERIFY(!QFile::exists(home.file(QStringLiteral("TToF.txt"))));
    }

    // With no RK file, scansend is not started (no .args file appears) and no message is shown.
    void sendWithoutList() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        writeStandIn(home, QStringLiteral("scansend"), "");
        CLinkDlg dlg;
        dlg.onSend();
        QVERIFY(!QFile::exists(home.file(QStringLiteral("scansend.args"))));
        QVERIFY(messages.shown.isEmpty());
    }

    void blockTransfers_data() {
        QTest::addColumn<bool>("send");
        QTest::newRow("receive") << false;
        QTest::newRow("send") << true;
    }
    // COM2 (index 1) is mapped to the pty and drive index 1 is selected; the simulator plays the
    // opposite role, acting as receiver when the dialog sends.
    void blockTransfers() {
        QFETCH(bool, send);
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        PtyPair pty;
        mapPort(home, 2, pty.slavePath());
        LinkProfile::setComPort(1);
        LinkProfile::setDrive(1);
        // Only the send case reads this list; in the receive case the simulator sends kTemp
        // instead.
        home.writeFile(QStringLiteral("RK.txt"), "00001,6900000000001,A\r\n");
        Sim::Script script;
        script.role = send ? Sim::Role::Receiver : Sim::Role::Sender;
        script.data = kTemp;
        Sim sim(pty, script);
        sim.start();
        CLinkDlg dlg;
        dlg.link().setTiming(quickTiming());
        if (send)
            dlg.onSend();
        else
            dlg.onReceive();
        // Waits up to 5000 ms for the simulator's side of the exchange to end.
        const Sim::Result &r = sim.finish(5000);
        QVERIFY(r.completed);
        QCOMPARE(dlg.statusText(), QStringLiteral("传输完成！"));
        if (send) {
            QCOMPARE(r.payload, RecordLayouts::sendLine("00001,6900000000001,A") + "\r\n");
            // The progress text reports the payload's byte count.
            QCOMPARE(dlg.progressText(), QStringLiteral("总共发送 %1 个字节数据").arg(r.payload.size()));
        } else {
            QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")), expectedBarcode());
            QVERIFY(!QFile::exists(home.file(QStringLiteral("temp.TXT"))));
        }
        // Both directions end with exactly one message.
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("端口已经关闭！")});
    }

    void autoReceiveBlocks() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        PtyPair pty;
        mapPort(home, 1, pty.slavePath());
        LinkProfile::setDrive(1);
        Sim::Script script;
        script.role = Sim::Role::Sender;
        script.data = kTemp;
        Sim sim(pty, script);
        sim.start();
        // true starts auto-receive: showing the dialog begins reception on COM1 (index 0, mapped
        // above), and the dialog finishes by itself within 15 s.
        CLinkDlg dlg(true);
        dlg.link().setTiming(quickTiming());
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QVERIFY(!dlg.isVisible());
        QVERIFY(sim.finish(5000).completed);
        QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")), expectedBarcode());
        QVERIFY(!QFile::exists(home.file(QStringLiteral("temp.TXT"))));
    }

    // The real program, started as stockdesk starts it, with a DT900: it runs scanrecv with the
    // port of the setting, converts the upload and ends by itself.
    void autoReceiveProgram() {
        testsupport::ScratchHome home;
        // Only the "002" record is uploaded, so BARCODE.txt holds the header and one line.
        writeStandIn(home, QStringLiteral("scanrecv"), "printf '002\\r\\n' > temp.TXT\n");
        // The child process reads the same INI through the same XDG_CONFIG_HOME, so index 1
        // reaches scanrecv as COM2.
        LinkProfile::setComPort(1);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STOCKDESK_HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(testsupport::binDir() + QStringLiteral("/scanlink"), {QStringLiteral("/AUTORECV")});
        QVERIFY(program.waitForStarted());
        // Killing the program if it is still running after 20 s keeps it from outliving the test.
        const bool ended = program.waitForFinished(20000);
        if (!ended)
            program.kill();
        QVERIFY(ended);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(home.readFile(QStringLiteral("scanrecv.args")), QByteArray("COM2\n"));
        QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")),
                 RecordLayouts::barcodeHeader() + "\r\n002,,,,,,,,,,,\r\n");
        QVERIFY(!QFile::exists(home.file(QStringLiteral("temp.TXT"))));
    }

    void addData() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Rk.txt"), "old\r\n");
        CLinkDlg dlg;
        QStringList seenOnReopen;
        // Confirming appends one record, with the comma inside field 3 left unquoted and encoded
        // as GBK. The dialog then reopens with the same values, and Escape closes it without
        // writing a second record.
        onModal<CAddDataDlg>([&](CAddDataDlg *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("添加数据"));
            const auto edits = d->findChildren<QLineEdit *>();
            QCOMPARE(edits.size(), 11);
            for (int i = 0; i < 11; ++i)
                edits[i]->setText(i == 2 ? QStringLiteral("羊毛,混纺") : QString::number(i + 1));
            d->findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
            // Opened again at once, with what was just typed; Escape leaves without writing.
            onModal<CAddDataDlg>([&](CAddDataDlg *again) {
                seenOnReopen = again->values();
                QTest::keyClick(again, Qt::Key_Escape);
            });
        });
        dlg.onAddData();
        QCOMPARE(seenOnReopen.value(2), QStringLiteral("羊毛,混纺"));
        QCOMPARE(home.readFile(QStringLiteral("Rk.txt")),
                 "old\r\n1,2," + kit::Gbk::encode(u"羊毛,混纺") + ",4,5,6,7,8,9,10,11\r\n");
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("Rk.txt")});
    }

    void addDataCreatesList() {
        testsupport::ScratchHome home;
        // Missing fields are padded to 11 and trailing blanks are kept; RK.txt is created when no
        // list exists.
        QVERIFY(CAddDataDlg::appendRecord({QStringLiteral("1"), QStringLiteral("品种 ")}));
        QVERIFY(CAddDataDlg::appendRecord({QStringLiteral("2")}));
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("RK.txt")});
        QCOMPARE(home.readFile(QStringLiteral("RK.txt")),
                 "1," + kit::Gbk::encode(u"品种 ") + ",,,,,,,,,\r\n2,,,,,,,,,,\r\n"); // as typed, blanks kept
    }

    void addDataCannotWrite() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        // A folder at the RK.txt path makes the write fail, so exactly one message is shown and
        // the dialog stays Rejected with its values.
        QVERIFY(QDir().mkpath(home.file(QStringLiteral("RK.txt"))));
        CAddDataDlg dlg({QStringLiteral("1")});
        dlg.onConfirm();
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(dlg.result(), int(QDialog::Rejected)); // stays open with the typed values
        QCOMPARE(dlg.values().first(), QStringLiteral("1"));
    }

    void aboutBox() {
        CLinkDlg dlg;
        QString title, text;
        // Armed before trigger, since the about box is modal and trigger returns only after btnOk
        // closes it.
        onModal<CAboutDlg>([&](CAboutDlg *d) {
            title = d->windowTitle();
            text = d->findChild<QLabel *>(QStringLiteral("aboutText"))->text();
            d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        dlg.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
        QCOMPARE(title, QStringLiteral("关于 scanlink"));
        QCOMPARE(text, QStringLiteral("scanlink 1.0 版"));
    }
};

QTEST_MAIN(TestLinkDlg)
#include "tst_linkdlg.moc"
