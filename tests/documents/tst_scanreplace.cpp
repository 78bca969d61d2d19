// A scan or a hand-over into a document window that shows a loaded document starts a new one;
// when the loaded document was changed, the clerk is asked first (是 saves it, 否 drops the
// changes, 取消 keeps it and the barcodes are not taken, nothing lost). "已扫 N 个" counts the
// new document's scans. Both engines.
#include "docfixture.h"
#include "handover.h"
#include "messageservice.h"
#include "scanfield.h"
#include "testbook.h"
#include "tfrmductin.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

QStringList barcodesOf(const TfrmStockBill &w) {
    QStringList out;
    for (const RepairRecordsub &l : w.lines())
        out << l.BarCode;
    return out;
}

QString countText(const TfrmStockBill &w) {
    return w.scanField()->findChild<QLabel *>(u"lblScanCount"_s)->text();
}

} // namespace

class TestScanReplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scanIntoLoadedDocument_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("scan"); // false: a hand-over of a list
        QTest::addColumn<int>("answer");
        for (const QString &e : testsupport::engines())
            for (bool scan : {true, false}) {
                const QString how = scan ? u"scan"_s : u"hand-over"_s;
                QTest::newRow(qPrintable(e + u' ' + how + u" unchanged"_s))
                    << e << false << scan << int(QMessageBox::NoButton);
                QTest::newRow(qPrintable(e + u' ' + how + u" 是"_s))
                    << e << true << scan << int(QMessageBox::Yes);
                QTest::newRow(qPrintable(e + u' ' + how + u" 否"_s))
                    << e << true << scan << int(QMessageBox::No);
                QTest::newRow(qPrintable(e + u' ' + how + u" 取消"_s))
                    << e << true << scan << int(QMessageBox::Cancel);
            }
    }
    void scanIntoLoadedDocument() {
        QFETCH(QString, engine);
        QFETCH(bool, changed);
        QFETCH(bool, scan);
        QFETCH(int, answer);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"B1"_s));
        QVERIFY(addProduct(u"B2"_s));
        TfrmDuctIn w(ctx());
        ScanField *field = w.scanField();
        ScanSettings quiet;
        quiet.beep = false;
        field->setSettings(quiet);
        QCOMPARE(field->scan(u"B1"_s), ScanField::Outcome::Taken);
        QVERIFY(w.saveBill());
        QVERIFY(!w.isNewBill());
        const QString savedId = w.currentId();
        if (changed)
            w.remarkBox()->setText(u"改过的备注"_s);
        msgs.clear();
        if (answer != QMessageBox::NoButton)
            msgs.answers.enqueue(QMessageBox::StandardButton(answer));

        HandOver handOver;
        if (scan) {
            const ScanField::Outcome outcome = field->scan(u"B2"_s);
            QCOMPARE(outcome,
                     answer == QMessageBox::Cancel ? ScanField::Outcome::Refused : ScanField::Outcome::Taken);
        } else {
            deliverBarcodes(w, {u"B2"_s}, handOver);
        }
        const QString savedRemark =
            scalar(u"SELECT Remark FROM tabDuctIn WHERE ID = ?"_s, {savedId}).toString();
        if (!changed) {
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        } else {
            QVERIFY(!msgs.shown.isEmpty());
            QVERIFY2(msgs.shown.first().text.contains(u"发生变化"_s), qPrintable(msgs.texts().join(u'\n')));
            QCOMPARE(msgs.shown.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        QCOMPARE(savedRemark, answer == QMessageBox::Yes ? u"改过的备注"_s : QString());
        if (answer == QMessageBox::Cancel) {
            // The changed document stays as it was; the barcode is told, and a listed one is held
            // in the import table again.
            QVERIFY(!w.isNewBill());
            QCOMPARE(w.currentId(), savedId);
            QCOMPARE(w.remarkBox()->text(), u"改过的备注"_s);
            QCOMPARE(barcodesOf(w), QStringList{u"B1"_s});
            if (scan) {
                QCOMPARE(field->refusalCount(), 1);
                QVERIFY2(field->refusalLines().constLast().contains(u"B2"_s),
                         qPrintable(field->refusalLines().join(u'\n')));
            } else {
                QCOMPARE(handOver.refusals().size(), 1);
                QVERIFY2(handOver.refusals().constFirst().contains(u"放回导入表"_s),
                         qPrintable(handOver.refusals().join(u'\n')));
                QCOMPARE(count(u"tabGetTxt"_s, u"BarRecNo = ?"_s, {u"B2"_s}), 1);
            }
            return;
        }
        QVERIFY(w.isNewBill());
        QCOMPARE(barcodesOf(w), QStringList{u"B2"_s});
        QCOMPARE(w.remarkBox()->text(), QString());
        if (scan) {
            // The new document's count: one scan.
            QCOMPARE(field->takenCount(), 1);
            QCOMPARE(countText(w), u"已扫 1 个"_s);
        }
    }

    // "已扫 N 个" starts again with every new document: deleting or resetting an unsaved one,
    // saving and moving on to a new one.
    void scanCountRestartsWithANewDocument_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("button");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" 删除"_s)) << e << u"tbCancle"_s;
            QTest::newRow(qPrintable(e + u" 重置"_s)) << e << u"tbRetry"_s;
        }
    }
    void scanCountRestartsWithANewDocument() {
        QFETCH(QString, engine);
        QFETCH(QString, button);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"B1"_s));
        QVERIFY(addProduct(u"B2"_s));
        TfrmDuctIn w(ctx());
        ScanField *field = w.scanField();
        ScanSettings quiet;
        quiet.beep = false;
        field->setSettings(quiet);
        QCOMPARE(field->scan(u"B1"_s), ScanField::Outcome::Taken);
        QCOMPARE(field->scan(u"B2"_s), ScanField::Outcome::Taken);
        QCOMPARE(countText(w), u"已扫 2 个"_s);
        w.button(button)->click();
        QVERIFY(w.lines().isEmpty());
        QCOMPARE(field->takenCount(), 0);
        QCOMPARE(countText(w), u"已扫 0 个"_s);
    }
};

QTEST_MAIN(TestScanReplace)
#include "tst_scanreplace.moc"
