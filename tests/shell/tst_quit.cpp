// Quitting the program with an unsaved document: the main window asks every window first.
#include "capturefixture.h"
#include "commandtable.h"
#include "messageservice.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmductin.h"
#include "tfrmmain.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace capturefixture;

// Each row builds a fresh book, leaves a two-line stock-in unsaved, closes the main window and
// answers the first prompt. What the tables hold afterwards shows whether the save, discard or
// cancel path ran.
class TestQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // This runs before every data row, so the window factories that each row registers through
    // registerShellWindows start from a cleared table.
    void init() { CommandTable::clearFactories(); }

    // There is one row per engine and per answer. For an engine e the rows are "e-yes",
    // "e-yes-refused", "e-no" and "e-cancel". The "yes-refused" row answers Yes, but its save is
    // turned down by the stock-in itself.
    void quitWithUnsavedStockIn_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("answer");
        for (const QString &e : testsupport::engines())
            for (const QString &a : {u"yes"_s, u"yes-refused"_s, u"no"_s, u"cancel"_s})
                QTest::newRow(qPrintable(e + u'-' + a)) << e << a;
    }

    void quitWithUnsavedStockIn() {
        QFETCH(QString, engine);
        QFETCH(QString, answer);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        RecordingMessageService msgs;
        QVERIFY(run(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
        for (const QString &b : {u"Q1"_s, u"Q2"_s}) {
            QVERIFY(addProduct(dm, b));
            QVERIFY(hold(dm, b));
        }
        registerShellWindows();
        TfrmMain frm(dm);
        frm.show();

        // The clerk hands both held barcodes to a stock-in and does not save it.
        auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
        QVERIFY(copy);
        copy->tbSelect->trigger();
        // This queued Yes answers the question raised by the hand-over that the next trigger
        // starts.
        msgs.answers.enqueue(QMessageBox::Yes);
        copy->tbDuctIn->trigger();
        auto *in = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
        QVERIFY(in);
        QCOMPARE(in->lines().size(), 2);
        // Right after the hand-over tabGetTxt is empty. In the "no" row, Q1 and Q2 come back
        // there, which tells a discard apart from a save.
        QCOMPARE(count(dm, u"tabGetTxt"_s), 0);
        // An empty person text makes the Yes-answered save fail, so the refused row must also
        // collect that check's message.
        if (answer == u"yes-refused"_s)
            in->personBox()->setEditText(QString());

        // The texts are cleared so that texts().first() below is the quit prompt and not a
        // question from the setup.
        msgs.clear();
        msgs.answers.enqueue(answer == u"no"_s       ? QMessageBox::No
                             : answer == u"cancel"_s ? QMessageBox::Cancel
                                                     : QMessageBox::Yes);
        // close() returns false when the close is refused, and the cancel and refused rows rely on
        // that.
        const bool closed = frm.close();
        QVERIFY(!msgs.texts().isEmpty());
        QCOMPARE(msgs.texts().first(), u"单据发生变化，是否保存？"_s);

        if (answer == u"yes"_s) {
            QVERIFY(closed);
            QCOMPARE(count(dm, u"tabDuctIn"_s), 1);
            QCOMPARE(count(dm, u"tabStorage"_s), 2);
            QCOMPARE(count(dm, u"tabGetTxt"_s), 0);
        } else if (answer == u"no"_s) {
            QVERIFY(closed);
            QCOMPARE(count(dm, u"tabDuctIn"_s), 0);
            QCOMPARE(column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s),
                     (QStringList{u"Q1"_s, u"Q2"_s}));
        } else {
            // Cancel, or a save that was refused: nothing is lost and the program stays open.
            QVERIFY(!closed);
            QVERIFY(frm.isVisible());
            // The pointer must be the same one, so the stock-in window was kept rather than
            // rebuilt, with both lines still in it.
            QCOMPARE(frm.GetFrmDuctIn(), in);
            QCOMPARE(in->lines().size(), 2);
            QCOMPARE(count(dm, u"tabDuctIn"_s), 0);
            QCOMPARE(count(dm, u"tabGetTxt"_s), 0);
            if (answer == u"yes-refused"_s)
                QVERIFY(msgs.texts().contains(u"交库人不能为空！"_s));
        }
    }
};

QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
