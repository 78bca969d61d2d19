/*
 * Builds TForm1 inside the test process against a TerminalSimulator on a pseudo-terminal, with a
 * RecordingMessageService that records each message box and answers from a queue the test fills
 * beforehand. WindowSession owns one such setup per test and switches the working directory to a
 * scratch folder, so received files land there. The tests cover the start-up texts, the window
 * closing itself after a full upload, the question when closing mid-transfer, the Cancel button,
 * Cancel while the terminal keeps sending stray bytes, and a port that cannot be opened. waitUntil
 * keeps the event loop turning while each test waits for the form or the simulator to reach a
 * state.
 */
#include "messageservice.h"
#include "terminalsimulator.h"
#include "testsupport.h"
#include "tform1.h"
#include "waituntil.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Members are built in declaration order, so pty exists before sim and form take its master
// descriptor and slave path. previousDir is read before the constructor body changes the
// directory. They are destroyed in reverse, so form goes before sim and pty.
struct WindowSession {
    testsupport::ScratchHome home;
    QString previousDir = QDir::currentPath();
    PtyPair pty;
    RecordingMessageService messages;
    TerminalSimulator sim;
    TForm1 form;

    // A null port means the pty's own slave path. portErrorCloses passes a path that cannot open
    // instead.
    explicit WindowSession(const QString &port = QString())
        : sim(pty.masterFd()), form(port.isNull() ? pty.slavePath() : port) {
        QDir::setCurrent(home.path());
        // Both receiver settings are made before any test calls show(), so the receiver uses them
        // from its first run.
        form.receiver().setTickInterval(4);
        form.receiver().setSecondLength(250);
    }
    // The simulator is stopped before the directory is restored and before members are torn down.
    ~WindowSession() {
        sim.stop();
        QDir::setCurrent(previousDir);
    }
    QString labelText(const char *name) const {
        // Looks the label up by object name on each call, so it reads the text as it is at that
        // moment.
        return form.findChild<QLabel *>(QLatin1String(name))->text();
    }
};

} // namespace

class TestScanRecvWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textsOnStart() {
        WindowSession w;
        w.form.show();
        // Captions are checked only once the receiver runs, so StatusLine already shows the
        // waiting text.
        QVERIFY(waitUntil([&] { return w.form.receiver().isRunning(); }, 5000));
        QCOMPARE(w.form.windowTitle(), QStringLiteral("CASIO DT900 数据上传程序"));
        QCOMPARE(w.labelText("StatusLine"), QStringLiteral("等待连接中..."));
        const QStringList captions{QStringLiteral("文件数量"),   QStringLiteral("完成比例"),
                                   QStringLiteral("已传数量"),   QStringLiteral("数据总长度"),
                                   QStringLiteral("已传总长度"), QStringLiteral("连接参数:"),
                                   QStringLiteral("文件长度"),   QStringLiteral("已传长度")};
        // Label1 through Label8 carry the captions in list order: i = 0 checks "Label1" against
        // 文件数量, and i = 7 checks "Label8" against 已传长度.
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(w.labelText(qPrintable(QStringLiteral("Label%1").arg(i + 1))), captions[i]);
        QCOMPARE(w.form.findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->title(),
                 QStringLiteral("当前状态"));
        QCOMPARE(w.form.findChild<QPushButton *>(QStringLiteral("btnCancel"))->text(),
                 QStringLiteral("取消(&C)"));
        QVERIFY(w.form.findChild<QListWidget *>(QStringLiteral("ListBox1"))->isHidden());
        QVERIFY(w.form.findChild<QLabel *>(QStringLiteral("Label10"))->isHidden());
        QVERIFY(w.form.findChild<QLabel *>(QStringLiteral("Label11"))->isHidden());
        // The port label joins the default line settings with the slave device path.
        QCOMPARE(w.labelText("ComPort"), QStringLiteral("19200,n,8,1 On ") + w.pty.slavePath());
        QVERIFY(w.labelText("TotalFile").isEmpty());
        QVERIFY(w.form.close());
        QVERIFY(w.messages.shown.isEmpty());
    }

    void closesItselfAfterUpload() {
        WindowSession w;
        // rezin.dat names RK.TXT; after the upload ListBox1 holds exactly one entry.
        w.home.writeFile(QStringLiteral("rezin.dat"), "RK.TXTstock in\r\n");
        w.sim.addFile(QStringLiteral("RK.TXT"), QByteArray(5000, 'r'));
        w.sim.addFile(QStringLiteral("B.TXT"), "b");
        w.sim.start();
        w.form.show();
        QVERIFY(waitUntil([&] { return !w.form.isVisible(); }, 30000));
        QVERIFY2(w.sim.succeeded(), qPrintable(w.sim.error()));
        QVERIFY(w.messages.shown.isEmpty());
        QCOMPARE(w.home.readFile(QStringLiteral("RK.TXT")), QByteArray(5000, 'r'));
        QCOMPARE(w.home.readFile(QStringLiteral("B.TXT")), QByteArray("b"));
        QCOMPARE(w.form.findChild<QListWidget *>(QStringLiteral("ListBox1"))->count(), 1);
        QCOMPARE(w.labelText("NowFile"), QStringLiteral("2"));
        // 5000 bytes of RK.TXT plus 1 of B.TXT gives 5001, shown with a group separator as
        // "5,001".
        QCOMPARE(w.labelText("TotalSize"), QStringLiteral("5,001"));
        QCOMPARE(w.labelText("NowSize"), QStringLiteral("5,001"));
        auto *bar = w.form.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        QCOMPARE(bar->maximum(), 5001);
        QCOMPARE(bar->value(), 5001);
    }

    // Closing while a transfer is under way asks first: Yes keeps the window and starts again.
    void closeDuringTransfer_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no") << int(QMessageBox::No) << true;
        QTest::newRow("yes") << int(QMessageBox::Yes) << false;
    }
    void closeDuringTransfer() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        WindowSession w;
        w.sim.addFile(QStringLiteral("A.TXT"), "x");
        // With the simulator going quiet, the receiver stays in its transferring state long enough
        // for the test to act.
        w.sim.setSilentAfter(1);
        w.sim.start();
        w.form.show();
        QVERIFY(waitUntil([&] { return w.form.receiver().transferring(); }, 10000));
        // The answer is queued before close(), because the form asks synchronously inside
        // closeEvent.
        w.messages.answers << QMessageBox::StandardButton(answer);
        QCOMPARE(w.form.close(), closes);
        QCOMPARE(w.messages.shown.size(), 1);
        QCOMPARE(w.messages.shown[0].title, QStringLiteral("数据中断"));
        QCOMPARE(w.messages.shown[0].text, QStringLiteral("数据传输中断 !\n是否要重传?\n请确认.."));
        QCOMPARE(w.form.isVisible(), !closes);
        // Answering Yes keeps the receiver running, and it returns to waiting for a connection.
        QCOMPARE(w.form.receiver().isRunning(), !closes);
        if (!closes) {
            QVERIFY(!w.form.receiver().transferring());
            QCOMPARE(w.labelText("StatusLine"), QStringLiteral("等待连接中..."));
            QVERIFY(w.form.close());
        }
    }

    void cancelButton() {
        WindowSession w;
        w.sim.addFile(QStringLiteral("A.TXT"), "x");
        w.sim.setSilentAfter(1);
        w.sim.start();
        w.form.show();
        QVERIFY(waitUntil([&] { return w.form.receiver().transferring(); }, 10000));
        // Two answers for two boxes: Cancel to the interruption question, then No to the second
        // box, after which the window is gone.
        w.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        QTest::mouseClick(w.form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        QVERIFY(!w.form.isVisible());
        QCOMPARE(w.messages.shown.size(), 2);
        QCOMPARE(w.messages.shown[0].text,
                 QStringLiteral("传送数据发生[中断]错误!!!\n是否要重传?\n请确认.."));
        // The receiver has to tell the terminal about the cancel, not just close its own window.
        QVERIFY(waitUntil([&] { return w.sim.cancelReceived(); }, 5000));
    }

    // A terminal that keeps sending bytes which never make a frame does not freeze the window:
    // Cancel still works, and the terminal hears it while its bytes are still coming.
    void cancelWhileBytesKeepArriving() {
        WindowSession w;
        w.sim.addFile(QStringLiteral("A.TXT"), "x");
        // The simulator keeps sending bytes that never form a frame, as the comment above
        // describes.
        w.sim.babbleAfter(0, 50, 5000);
        w.sim.start();
        w.form.show();
        // At least five babbled rounds must have passed before the click, so the cancel lands
        // while bytes are still arriving.
        QVERIFY(waitUntil([&] { return w.form.receiver().transferring() && w.sim.babbled() >= 5; }, 10000));
        w.messages.answers << QMessageBox::Cancel << QMessageBox::No;
        QTest::mouseClick(w.form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        QVERIFY(!w.form.isVisible());
        QCOMPARE(w.form.receiver().lastReason(), int(UploadReceiver::Cancelled));
        QVERIFY(waitUntil([&] { return w.sim.cancelReceived(); }, 5000));
        // The simulator confirms the cancel reached it during the babbling, not after it stopped.
        QVERIFY(w.sim.cancelWhileBabbling());
    }

    void portErrorCloses() {
        // A port under a folder that does not exist fails to open, and its path shows up in the
        // message text.
        WindowSession w(QStringLiteral("/nonexistent/ttyQ"));
        w.form.show();
        QVERIFY(waitUntil([&] { return !w.form.isVisible(); }, 5000));
        QCOMPARE(w.messages.shown.size(), 1);
        QCOMPARE(w.messages.shown[0].text,
                 QStringLiteral("传输端口 /nonexistent/ttyQ 开启错误!!!\n请确认 !"));
    }
};

QTEST_MAIN(TestScanRecvWindow)
#include "tst_scanrecv_window.moc"
