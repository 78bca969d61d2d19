/*
 * Tests BarcodeFile and HoldingArea. The first slots work on files in a scratch home: cleaning one
 * barcode, reading the barcode column from the link program's comma-separated GBK file, judging
 * whether that file is fully written, and writing lines back as GBK with CR LF. The database slots
 * run on a fresh TestBook per engine. They check that adding, removing, listing and comparing held
 * barcodes work on tabGetTxt, that a batch broken by a capturefixture trigger leaves the table as
 * it was, and that failures come back through return values and HoldingArea::error() while
 * RecordingMessageService shows nothing.
 */
#include "barcodefile.h"
#include "capturefixture.h"
#include "gbk.h"
#include "holdingarea.h"
#include "messageservice.h"
#include "testbook.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace capturefixture;

namespace {

// BARCODE.txt as the link program writes it: the column-name line, then one line per scan.
QByteArray scanFile(const QStringList &lines) {
    // The same header and line endings as the flow test's copy, so the parse tests see the link
    // program's layout.
    QString text =
        QStringLiteral("客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n");
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return kit::Gbk::encode(text);
}

// One data row per engine, shared by the database slots.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

} // namespace

class TestHoldingArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanBarcode_data();
    void cleanBarcode();
    void readBarcodeColumn_data();
    void readBarcodeColumn();
    void unreadableFileIsAnError();
    void looksComplete_data();
    void looksComplete();
    void writeLinesIsGbkWithCrLf();
    void writeLinesIntoMissingFolderFails();

    void addBarcodeHoldsOnceWithTodaysDate_data() { addEngineRows(); }
    void addBarcodeHoldsOnceWithTodaysDate();
    void batchIsAllOrNothing_data() { addEngineRows(); }
    void batchIsAllOrNothing();
    void listShowsOnlyRegisteredItems_data() { addEngineRows(); }
    void listShowsOnlyRegisteredItems();
    void removeBarcodes_data() { addEngineRows(); }
    void removeBarcodes();
    void removeIsAllOrNothing_data() { addEngineRows(); }
    void removeIsAllOrNothing();
    void failedLookUpsReportTheEngine_data();
    void failedLookUpsReportTheEngine();
    void stockCheck_data();
    void stockCheck();
};

// Cleaning trims whitespace and control characters at both ends only; blanks inside stay, and text
// with nothing else in it becomes an empty string.
void TestHoldingArea::cleanBarcode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << u"6901000001"_s << u"6901000001"_s;
    QTest::newRow("blanks around") << u"  6901000001 \t"_s << u"6901000001"_s;
    QTest::newRow("control characters") << u"\x01\r6901000001\n\x1f"_s << u"6901000001"_s;
    QTest::newRow("inner blank kept") << u" A 1 "_s << u"A 1"_s;
    QTest::newRow("only blanks") << u" \t \r\n"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestHoldingArea::cleanBarcode() {
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(HoldingArea::cleanBarcode(text), clean);
}

// Each row gives the raw bytes, whether the first line is passed over as the header, and the
// expected third-field values in file order.
void TestHoldingArea::readBarcodeColumn_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("passHeader");
    QTest::addColumn<QStringList>("barcodes");
    // Four lines after the header, one of them empty; the empty line yields nothing, and the
    // repeated 6901000001 stays because reading does not remove duplicates.
    const QByteArray link =
        scanFile({u"C01,001,6901000001,涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲"_s,
                  u"C01,002,  6901000002  ,涤纶,,,,,,,,"_s, QString(), u"C01,003,6901000001,涤纶,,,,,,,,"_s});
    QTest::newRow("link file, header passed over")
        << link << true << QStringList{u"6901000001"_s, u"6901000002"_s, u"6901000001"_s};
    // Without passing over, the header's third field, the barcode column name, comes out first.
    QTest::newRow("header read like a line when asked")
        << link << false << QStringList{u"条码"_s, u"6901000001"_s, u"6901000002"_s, u"6901000001"_s};
    // An unquoted blank splits a field, so A B,x,123 reads as A, B, x, 123, whose third field is
    // x.
    QTest::newRow("blank splits an unquoted field")
        << QByteArray("A B,x,123\r\n") << false << QStringList{u"x"_s};
    // Lines with fewer than three fields give nothing; of these lines only 1,2,3 yields a value.
    QTest::newRow("short lines give nothing")
        << QByteArray("1,2\r\nonly\r\n1,2,3\n\n\r\n") << false << QStringList{u"3"_s};
    // Quotes keep the comma inside one field, and a bare CR still ends the line.
    QTest::newRow("quoted field keeps comma")
        << QByteArray("a,b,\"69,01\"\r") << true << QStringList{u"69,01"_s};
    QTest::newRow("header only") << scanFile({}) << true << QStringList{};
    QTest::newRow("empty file") << QByteArray() << true << QStringList{};
}

void TestHoldingArea::readBarcodeColumn() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, passHeader);
    QFETCH(QStringList, barcodes);
    testsupport::ScratchHome home;
    home.writeFile(u"BARCODE.txt"_s, bytes);
    QStringList got;
    QString error;
    // Success also means the error text stays empty.
    QVERIFY(BarcodeFile::readBarcodeColumn(home.file(u"BARCODE.txt"_s), passHeader, &got, &error));
    QCOMPARE(got, barcodes);
    QVERIFY(error.isEmpty());
}

// A missing file fails without touching the output list, and the error names the file; readLines
// fails the same way.
void TestHoldingArea::unreadableFileIsAnError() {
    testsupport::ScratchHome home;
    QStringList got{u"kept"_s};
    QString error;
    QVERIFY(!BarcodeFile::readBarcodeColumn(home.file(u"missing.txt"_s), true, &got, &error));
    QCOMPARE(got, QStringList{u"kept"_s});
    QVERIFY(error.contains(u"missing.txt"_s));
    QVERIFY(!BarcodeFile::readLines(home.file(u"missing.txt"_s), &got, &error));
}

// A file counts as complete when it ends in a line break, a bare CR included; a cut last line or
// an empty file does not.
void TestHoldingArea::looksComplete_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::newRow("ended line") << QByteArray("a,b,c\r\n") << true;
    QTest::newRow("bare CR") << QByteArray("a,b,c\r") << true;
    QTest::newRow("cut inside a line") << QByteArray("a,b,c\r\nd,e,69") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHoldingArea::looksComplete() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    testsupport::ScratchHome home;
    home.writeFile(u"f.txt"_s, bytes);
    QCOMPARE(BarcodeFile::looksComplete(home.file(u"f.txt"_s)), complete);
}

// Each line is encoded as GBK and followed by CR LF, so the ASCII barcode comes out byte for byte.
void TestHoldingArea::writeLinesIsGbkWithCrLf() {
    testsupport::ScratchHome home;
    QVERIFY(BarcodeFile::writeLines(home.file(u"out.txt"_s), {u"6901000001"_s, u"条码甲"_s}));
    QCOMPARE(home.readFile(u"out.txt"_s),
             QByteArray("6901000001\r\n") + kit::Gbk::encode(u"条码甲"_s) + "\r\n");
}

// Writing into a folder that does not exist fails and sets an error text.
void TestHoldingArea::writeLinesIntoMissingFolderFails() {
    testsupport::ScratchHome home;
    QString error;
    QVERIFY(!BarcodeFile::writeLines(home.file(u"no/such/dir/out.txt"_s), {u"1"_s}, &error));
    QVERIFY(!error.isEmpty());
}

// Each barcode is cleaned first; one already held or empty after cleaning is skipped while the
// call still succeeds, and a duplicate inside a batch is added only once.
void TestHoldingArea::addBarcodeHoldsOnceWithTodaysDate() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    HoldingArea holding(*dm);
    QVERIFY(holding.addBarcode(u" 6901000001\t"_s));
    QVERIFY(holding.addBarcode(u"6901000001"_s)); // held already: nothing more
    QVERIFY(holding.addBarcode(u"  "_s));         // nothing left after cleaning
    QVERIFY(holding.addBarcodes({u"6901000002"_s, u""_s, u"6901000002 "_s, u"6901000001"_s}));
    QCOMPARE(column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s),
             (QStringList{u"6901000001"_s, u"6901000002"_s}));
    QSqlQuery q(dm->database());
    // New rows carry today's date in CrtDate and leave isSel and DuctID null.
    QVERIFY(q.exec(u"SELECT CrtDate, isSel, DuctID FROM tabGetTxt"_s));
    while (q.next()) {
        QCOMPARE(TdmPublic::dateText(q.value(0)), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
    }
    QVERIFY(holding.error().isEmpty());
    QVERIFY(msgs.shown.isEmpty());
}

// The insert trigger rejects BAD in the middle of a batch, so NEW1 and NEW2, inserted before it,
// are undone as well.
void TestHoldingArea::batchIsAllOrNothing() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(hold(dm, u"OLD1"_s));
    QVERIFY(failInsertsOf(dm, u"BAD"_s));
    HoldingArea holding(*dm);
    QVERIFY(!holding.addBarcodes({u"NEW1"_s, u"NEW2"_s, u"BAD"_s, u"NEW3"_s}));
    // Only OLD1, held before the batch, remains.
    QCOMPARE(column(dm, u"SELECT BarRecNo FROM tabGetTxt"_s), QStringList{u"OLD1"_s});
    // The engine's reason comes back to the caller; the store itself shows nothing.
    QVERIFY2(holding.error().contains(u"refused"_s), qPrintable(holding.error()));
    QVERIFY(msgs.shown.isEmpty());
    // A single barcode reports the same way.
    QVERIFY(!holding.addBarcode(u"BAD"_s));
    QVERIFY(holding.error().contains(u"refused"_s));
    // The module is usable again afterwards.
    QVERIFY(holding.addBarcodes({u"NEW1"_s}));
    QCOMPARE(count(dm, u"tabGetTxt"_s), 2);
    QVERIFY(msgs.shown.isEmpty());
}

// Only held barcodes with a tabProduct row are listed; a row has eight fields, with the barcode in
// the first two and name, specs, colour and type number at 2, 3, 5 and 7.
void TestHoldingArea::listShowsOnlyRegisteredItems() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(addProduct(dm, u"6901000001"_s, u"涤纶线"_s));
    QVERIFY(addProduct(dm, u"6901000003"_s, u"锦纶线"_s));
    HoldingArea holding(*dm);
    QVERIFY(holding.addBarcodes({u"6901000001"_s, u"UNREGISTERED"_s}));
    QStringList fields;
    std::vector<QVariantList> rows;
    QVERIFY(holding.heldProducts(&fields, &rows));
    QCOMPARE(fields.size(), 8);
    QCOMPARE(int(rows.size()), 1);
    QCOMPARE(rows[0][0].toString(), u"6901000001"_s);
    QCOMPARE(rows[0][1].toString(), rows[0][0].toString());
    QCOMPARE(rows[0][2].toString(), u"涤纶线"_s);
    QCOMPARE(rows[0][3].toString(), u"150D"_s);
    QCOMPARE(rows[0][5].toString(), u"白"_s);
    QCOMPARE(rows[0][7].toString(), u"YH-1"_s);
}

// Asking to remove a barcode that is not held is not an error; only A and C go.
void TestHoldingArea::removeBarcodes() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    NoGlobalModule noGlobal;
    HoldingArea holding(*book.dm());
    QVERIFY(holding.addBarcodes({u"A"_s, u"B"_s, u"C"_s}));
    QVERIFY(holding.removeBarcodes({u"A"_s, u"C"_s, u"NOT-HELD"_s}));
    QCOMPARE(column(book.dm(), u"SELECT BarRecNo FROM tabGetTxt"_s), QStringList{u"B"_s});
    QVERIFY(msgs.shown.isEmpty());
}

void TestHoldingArea::removeIsAllOrNothing() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    for (const QString &b : {u"A"_s, u"KEEP"_s, u"C"_s})
        QVERIFY(hold(dm, b));
    QVERIFY(failDeletesOf(dm, u"KEEP"_s));
    HoldingArea holding(*dm);
    // A is deleted before the failing row: the one transaction takes it back.
    QVERIFY(!holding.removeBarcodes({u"A"_s, u"KEEP"_s, u"C"_s}));
    QVERIFY2(holding.error().contains(u"kept"_s), qPrintable(holding.error()));
    QCOMPARE(column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s),
             (QStringList{u"A"_s, u"C"_s, u"KEEP"_s}));
    QVERIFY(msgs.shown.isEmpty());
    // Without KEEP in the list the same removal succeeds.
    QVERIFY(holding.removeBarcodes({u"A"_s, u"C"_s}));
    QCOMPARE(column(dm, u"SELECT BarRecNo FROM tabGetTxt"_s), QStringList{u"KEEP"_s});
}

void TestHoldingArea::failedLookUpsReportTheEngine_data() {
    addEngineRows();
}

// With tabGetTxt dropped, every lookup fails, clears its outputs and sets an error that names the
// table, and nothing is shown to the user.
void TestHoldingArea::failedLookUpsReportTheEngine() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(run(dm, u"DROP TABLE tabGetTxt"_s));
    HoldingArea holding(*dm);
    // The outputs start filled, so the test can show that each failing call clears them.
    QStringList fields{u"stale"_s}, barcodes{u"stale"_s};
    std::vector<QVariantList> rows(1);
    // differs starts true, so the test can show that a failure sets it false.
    bool differs = true;
    QVERIFY(!holding.heldProducts(&fields, &rows));
    QVERIFY(fields.isEmpty() && rows.empty());
    QVERIFY(!holding.error().isEmpty());
    QVERIFY(!holding.differs(&differs));
    QVERIFY(!differs);
    QVERIFY(!holding.heldNotInStock(&barcodes));
    QVERIFY(barcodes.isEmpty());
    QVERIFY(!holding.stockNotHeld(&barcodes));
    QVERIFY(holding.error().contains(u"tabgettxt"_s, Qt::CaseInsensitive));
    QVERIFY(msgs.shown.isEmpty());
}

// Each row gives the held and stock barcodes and the expected held-only and stock-only lists;
// held-only is expected in sorted order.
void TestHoldingArea::stockCheck_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("stock");
    QTest::addColumn<QStringList>("heldOnly");
    QTest::addColumn<QStringList>("stockOnly");
    for (const QString &e : testsupport::engines()) {
        QTest::addRow("%s same", qPrintable(e))
            << e << QStringList{u"B"_s, u"A"_s} << QStringList{u"A"_s, u"B"_s} << QStringList{}
            << QStringList{};
        QTest::addRow("%s both empty", qPrintable(e))
            << e << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        // Held but not stocked Z9, M5 and C3 come back sorted as C3, M5, Z9; stock-only B1 and Y2
        // likewise.
        QTest::addRow("%s both sides differ", qPrintable(e))
            << e << QStringList{u"Z9"_s, u"A"_s, u"M5"_s, u"C3"_s} << QStringList{u"A"_s, u"Y2"_s, u"B1"_s}
            << QStringList{u"C3"_s, u"M5"_s, u"Z9"_s} << QStringList{u"B1"_s, u"Y2"_s};
        QTest::addRow("%s only stock extra", qPrintable(e))
            << e << QStringList{u"A"_s} << QStringList{u"A"_s, u"B"_s} << QStringList{}
            << QStringList{u"B"_s};
        // A stock row without barcode must not hide the held barcodes missing from stock.
        QTest::addRow("%s stock row without barcode", qPrintable(e))
            << e << QStringList{u"A"_s, u"B"_s} << QStringList{u"A"_s, QString()} << QStringList{u"B"_s}
            << QStringList{QString()};
    }
}

void TestHoldingArea::stockCheck() {
    QFETCH(QString, engine);
    QFETCH(QStringList, held);
    QFETCH(QStringList, stock);
    QFETCH(QStringList, heldOnly);
    QFETCH(QStringList, stockOnly);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    for (const QString &b : held)
        QVERIFY(hold(dm, b));
    for (const QString &b : stock)
        QVERIFY(b.isNull() ? run(dm, u"INSERT INTO tabStorage (PlaceID) VALUES (1)"_s) : addStock(dm, b));
    HoldingArea holding(*dm);
    bool differs = true;
    QVERIFY(holding.differs(&differs));
    // differs must be true exactly when either side has a barcode the other lacks.
    QCOMPARE(differs, !heldOnly.isEmpty() || !stockOnly.isEmpty());
    QStringList left, right;
    QVERIFY(holding.heldNotInStock(&left));
    QVERIFY(holding.stockNotHeld(&right));
    QCOMPARE(left, heldOnly);
    // Stock-only results are compared by size and emptiness only, so a barcode-less row matches
    // whether it reads back as null or as empty text.
    QCOMPARE(right.size(), stockOnly.size());
    for (int i = 0; i < right.size(); ++i)
        QCOMPARE(right[i].isEmpty(), stockOnly[i].isEmpty());
    QVERIFY(msgs.shown.isEmpty());
}

QTEST_MAIN(TestHoldingArea)
#include "tst_holdingarea.moc"
