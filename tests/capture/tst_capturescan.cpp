// Scanning into the import window: each Enter of the scan field holds one barcode and appends
// its row; a barcode held already is signalled beside the field, without a box; a burst in the
// list is a scan, Space still marks rows.
#include "capturefixture.h"
#include "listgrid.h"
#include "messageservice.h"
#include "scanfield.h"
#include "testbook.h"
#include "testsupport.h"
#include "tfrmcopy.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

using namespace capturefixture;
using namespace Qt::StringLiterals;

namespace {

void scanInto(QWidget *w, const QString &text) {
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Return);
}

std::vector<QVariantList> gridRows(const ListGrid *grid) {
    std::vector<QVariantList> rows;
    const ListGridModel *m = grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < m->columnCountAll(); ++c)
            row << m->value(r, c).toString();
        rows.push_back(row);
    }
    return rows;
}

ScanSettings quiet() {
    ScanSettings s;
    s.beep = false;
    s.burstMs = 120; // wide, so that a busy machine does not split a burst
    return s;
}

} // namespace

class TstCaptureScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scansIntoHoldingTable_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void scansIntoHoldingTable() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(book.dm(), u"P1"_s, u"涤纶线一"_s));
        QVERIFY(addProduct(book.dm(), u"P2"_s, u"涤纶线二"_s));
        QVERIFY(run(book.dm(), u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('H0', '2026-01-05')"_s));
        TfrmCopy w(book.context());
        ScanField *scan = w.scanField;
        QVERIFY(scan);
        scan->setSettings(quiet());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(scan->edit()));
        QCOMPARE(w.grid->model()->sourceRowCount(), 1);
        // Marks stay as they are while scans append rows.
        w.toggleMark(0);

        scanInto(scan->edit(), u" P1 "_s);
        scanInto(scan->edit(), u"UNREG"_s);
        scanInto(scan->edit(), u"P1"_s); // held already
        scanInto(scan->edit(), u"H0"_s); // held before the window opened
        scanInto(scan->edit(), u"P2"_s);
        QTest::keyClick(scan->edit(), Qt::Key_Return); // nothing

        QCOMPARE(column(book.dm(), u"SELECT BarRecNo FROM tabGetTxt ORDER BY id"_s),
                 (QStringList{u"H0"_s, u"P1"_s, u"UNREG"_s, u"P2"_s}));
        QCOMPARE(scan->takenCount(), 3);
        QCOMPARE(scan->refusalCount(), 2);
        QVERIFY(scan->refusalLines().at(0).startsWith(u"P1："_s));
        QVERIFY(scan->refusalLines().at(0).contains(u"已在导入表中"_s));
        QVERIFY(scan->refusalLines().at(1).startsWith(u"H0："_s));
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(msgs.dialogsRun.isEmpty());
        QVERIFY(w.isMarked(0));
        QCOMPARE(w.markedBarcodes(), QStringList{u"H0"_s});

        // The appended rows are those a refill reads, unregistered names included.
        const std::vector<QVariantList> appended = gridRows(w.grid);
        QCOMPARE(appended.size(), size_t(4));
        QCOMPARE(appended[2].at(TfrmCopy::kNameColumn).toString(), TfrmCopy::unregisteredText());
        QCOMPARE(appended[1].at(TfrmCopy::kNameColumn).toString(), u"涤纶线一"_s);
        w.RefreshList();
        std::vector<QVariantList> refilled = gridRows(w.grid);
        refilled[0][TfrmCopy::kMarkColumn] = u"1"_s; // a refill forgets the mark
        QCOMPARE(appended, refilled);
        QCOMPARE(w.grid->model()->footerText(0),
                 QString(w.grid->model()->column(0).footerFormat).replace(u'#', u"4"_s));

        // A burst in the list is a scan; Space there still marks the current row.
        QTreeView *view = w.grid->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        scanInto(view, u"P3X"_s);
        QCOMPARE(count(book.dm(), u"tabGetTxt"_s), 5);
        QCOMPARE(w.grid->model()->sourceRowCount(), 5);
        QTRY_VERIFY(scan->edit()->hasFocus());
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        w.grid->setCurrentSourceRow(4);
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(w.isMarked(4));
        QVERIFY(msgs.shown.isEmpty());
    }

    // With the list sorted by a column, a scan's row still shows where the sort puts it.
    void scanIntoSortedList() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(run(book.dm(), u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('M5', '2026-01-05')"_s));
        TfrmCopy w(book.context());
        w.scanField->setSettings(quiet());
        w.grid->model()->sortBy(0, Qt::DescendingOrder);
        w.scanField->scan(u"Z9"_s);
        w.scanField->scan(u"A1"_s);
        const ListGridModel *m = w.grid->model();
        QStringList shown;
        for (int r : m->shownRows())
            shown << m->value(r, 0).toString();
        QCOMPARE(shown, (QStringList{u"Z9"_s, u"M5"_s, u"A1"_s}));
        QCOMPARE(m->footerText(0), QString(m->column(0).footerFormat).replace(u'#', u"3"_s));
    }
};

QTEST_MAIN(TstCaptureScan)
#include "tst_capturescan.moc"
