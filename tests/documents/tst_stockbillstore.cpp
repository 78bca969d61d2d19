// The statements of stock-in and stock-out documents on both engines: hand-over checks, what a
// save writes, deletes and their refusals, that a failure midway leaves no trace, and that a failed
// statement comes back as the store's outcome and error text, never as a box.
#include "counters.h"
#include "docfixture.h"
#include "messageservice.h"
#include "picklists.h"
#include "stockbillstore.h"
#include "testbook.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

// Supplier and warehouse default to "1"; stock-out tests pass "2", which the pick-list test shows
// is the customer entry.
BillHeader header(const QString &number, const QDate &date, const QString &supplyId = QStringLiteral("1"),
                  const QString &placeId = QStringLiteral("1")) {
    BillHeader h;
    h.number = number;
    h.date = date;
    h.supplyId = supplyId;
    h.placeId = placeId;
    h.contractNo = QStringLiteral("0");
    h.testNo = QStringLiteral("0");
    h.giveMan = QStringLiteral("张三");
    h.getMan = QStringLiteral("admin");
    h.remark = QStringLiteral("备注");
    return h;
}

// Runs the stock-in hand-over check per barcode and keeps only accepted lines, so a refused
// barcode silently shortens the list; callers that care compare sizes. A second workstation passes
// its own connection instead of dm().
QList<RepairRecordsub> acceptIn(const QStringList &barcodes, TdmPublic &on = dm()) {
    StockBillStore in(on, StockBillStore::StockIn);
    QList<RepairRecordsub> lines;
    for (const QString &b : barcodes) {
        RepairRecordsub l;
        QString why;
        if (in.checkStockIn(b, &l, &why) == StockBillStore::Verdict::Accepted)
            lines << l;
    }
    return lines;
}

// Same for stock-out, with the warehouse ID to check and the warehouse name that goes into a
// refusal text.
QList<RepairRecordsub> acceptOut(const QStringList &barcodes, const QString &placeId = QStringLiteral("1"),
                                 TdmPublic &on = dm()) {
    StockBillStore out(on, StockBillStore::StockOut);
    QList<RepairRecordsub> lines;
    for (const QString &b : barcodes) {
        RepairRecordsub l;
        QString why;
        if (out.checkStockOut(b, placeId, QStringLiteral("主仓库"), &l, &why) ==
            StockBillStore::Verdict::Accepted)
            lines << l;
    }
    return lines;
}

// Every row count a save or delete touches, for before/after comparisons.
QList<int> footprint() {
    // The tabAuthor sum catches a counter bump that the row counts alone would miss, so equal
    // footprints prove a refused or failed call wrote nothing.
    return {count(QStringLiteral("tabDuctIn")), count(QStringLiteral("TabStoreDuct")),
            count(QStringLiteral("tabStorage")),
            count(QStringLiteral("tabProduct"), QStringLiteral("isOut = 1")),
            scalar(QStringLiteral("SELECT SUM(AuthorNum) FROM tabAuthor")).toInt()};
}

} // namespace

class TstStockBillStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The value is in ten-thousandths, with trailing zeros dropped: 125000 → "12.5", 1 → "0.0001",
    // -50000 → "-5", 0 → "0".
    void quantityText_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << qint64(1000000) << "100";
        QTest::newRow("one decimal") << qint64(125000) << "12.5";
        QTest::newRow("smallest") << qint64(1) << "0.0001";
        QTest::newRow("negative") << qint64(-50000) << "-5";
        QTest::newRow("zero") << qint64(0) << "0";
    }
    void quantityText() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(StockBillStore::quantityText(value), text);
    }

    void handOverChecks_data() {
        QTest::addColumn<QString>("engine");
        // Kind 0 is stock-in and 1 is stock-out, cast to StockBillStore::Kind in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("refusal");
        // Filled in with the barcode through arg for each unregistered case.
        const QString notRegistered = QStringLiteral("商品资料表中没有条码为：%1的商品,该条码不能导入!");
        for (const QString &e : testsupport::engines()) {
            // Starts a row named engine:name with the engine already streamed and returns a
            // pointer to it, so the caller dereferences it and streams the remaining columns.
            auto row = [&](const char *name) {
                return &(QTest::newRow(qPrintable(e + u':' + QLatin1String(name))) << e);
            };
            *row("in: registered") << 0 << "A001" << int(StockBillStore::Verdict::Accepted) << "";
            *row("in: issued earlier") << 0 << "A004" << int(StockBillStore::Verdict::Accepted) << "";
            *row("in: unregistered") << 0 << "ZZZ" << int(StockBillStore::Verdict::Refused)
                                     << notRegistered.arg(QStringLiteral("ZZZ"));
            *row("in: in stock elsewhere") << 0 << "A002" << int(StockBillStore::Verdict::Refused)
                                           << "库存中已有相同的条码A002,该条码不能导入!";
            *row("out: in stock here") << 1 << "A003" << int(StockBillStore::Verdict::Accepted) << "";
            *row("out: only in another warehouse") << 1 << "A002" << int(StockBillStore::Verdict::Refused)
                                                   << "主仓库库存中没有相同的条码A002,该条码不能导入!";
            *row("out: not in stock") << 1 << "A001" << int(StockBillStore::Verdict::Refused)
                                      << "主仓库库存中没有相同的条码A001,该条码不能导入!";
            *row("out: stock row of an unregistered item")
                << 1 << "GHOST" << int(StockBillStore::Verdict::Refused)
                << notRegistered.arg(QStringLiteral("GHOST"));
        }
    }
    void handOverChecks() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, barcode);
        QFETCH(int, verdict);
        QFETCH(QString, refusal);
        // Each row gets a fresh book on its engine; the recording service collects anything that
        // would be shown, so the test can assert nothing is.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // addPlace returns the new warehouse's ID as text, used for the stock row placed outside
        // warehouse 1.
        const QString other = addPlace(QStringLiteral("二号库"));
        // Each product is made with 120, which an accepted line carries as 1200000
        // ten-thousandths.
        for (const QString &b : {u"A001"_s, u"A002"_s, u"A003"_s, u"A004"_s})
            QVERIFY(addProduct(b, 120));
        // A004 is marked as issued, yet stock-in still accepts it.
        QVERIFY(run(u"UPDATE tabProduct SET isOut = 1 WHERE ProductNO = 'A004'"_s));
        // A002 is in stock only in the second warehouse: stock-in refuses it anywhere, stock-out
        // from warehouse 1 refuses it too.
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('A002', ?, 2, 120)"_s,
            {other.toInt()}));
        // A003 is in stock at warehouse 1, the only barcode stock-out accepts.
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('A003', 1, 3, 120)"_s));
        // A stock row whose product 99 does not exist: stock-out refuses it with the
        // not-registered text, not the stock text.
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('GHOST', 1, 99, 1)"_s));

        StockBillStore store(dm(), StockBillStore::Kind(kind));
        RepairRecordsub line;
        QString why;
        // The stock-out check also takes the warehouse ID and the name used in its refusal text.
        const auto v = kind == 0 ? store.checkStockIn(barcode, &line, &why)
                                 : store.checkStockOut(barcode, u"1"_s, u"主仓库"_s, &line, &why);
        QCOMPARE(int(v), verdict);
        QCOMPARE(why, refusal);
        // An accepted line has ID "-1" and state 1, takes its quantity from the product, and has a
        // placeId only for stock-out, set to the warehouse checked.
        if (v == StockBillStore::Verdict::Accepted) {
            QCOMPARE(line.BarCode, barcode);
            QCOMPARE(line.ProductNo, barcode);
            QCOMPARE(line.ProductName, u"线轴"_s);
            QCOMPARE(line.quantity, qint64(1200000));
            QCOMPARE(line.state, 1);
            QCOMPARE(line.ID, u"-1"_s);
            QCOMPARE(line.placeId, kind == 0 ? QString() : u"1"_s);
        }
        // Refusals come back in `why` only; nothing is shown.
        QVERIFY(msgs.shown.isEmpty());
    }

    void stockInSaveWritesHeaderLinesAndStock_data() { addEngineRows(); }
    void stockInSaveWritesHeaderLinesAndStock() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"B1"_s, 100));
        QVERIFY(addProduct(u"B2"_s, 250));
        const QDate date(2026, 3, 9);
        // The counter row starts at 4 and the save bumps it to 5.
        QVERIFY(run(u"INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (0, 4, '2026')"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        BillHeader h = header(u"RK-2026-00005"_s, date);
        // true marks a first save; save fills h.id with the new header's ID.
        QVERIFY(in.save(&h, true, acceptIn({u"B1"_s, u"B2"_s})));
        QVERIFY(!h.id.isEmpty());

        // Flag 0 marks a stock-in header; stock-out headers carry Flag 1.
        QCOMPARE(count(u"tabDuctIn"_s,
                       u"Flag = 0 AND InComeNo = 'RK-2026-00005' AND SupplyID = 1 AND PlaceID = 1"_s),
                 1);
        QVERIFY(scalar(u"SELECT WholeNo FROM tabDuctIn"_s).toInt() > 0);
        QCOMPARE(scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 0 AND YearNo = '2026'"_s).toInt(), 5);
        // Lines link to the header through PID, with StoreFlag 0 and a positive pNumber.
        QCOMPARE(count(u"TabStoreDuct"_s, u"PID = ? AND StoreFlag = 0 AND PlaceID = 1 AND pNumber > 0"_s,
                       {h.id.toInt()}),
                 2);
        QCOMPARE(TdmPublic::dateText(scalar(u"SELECT RecDate FROM TabStoreDuct WHERE BarCode = 'B2'"_s)),
                 u"2026-03-09"_s);
        // pNumber holds the plain quantity 250, which loads back as 2500000 ten-thousandths.
        QCOMPARE(scalar(u"SELECT pNumber FROM TabStoreDuct WHERE BarCode = 'B2'"_s).toDouble(), 250.0);
        // Stock rows take the header's supplier and warehouse, and an empty ContractNo although
        // the header's contract number is "0".
        QCOMPARE(count(u"tabStorage"_s, u"PlaceID = 1 AND SupplyID = 1 AND ContractNo = ''"_s), 2);
        QCOMPARE(TdmPublic::dateText(scalar(u"SELECT CurDate FROM tabStorage WHERE BarRecNo = 'B1'"_s)),
                 u"2026-03-09"_s);
        // Receiving leaves every product's isOut at 0.
        QCOMPARE(count(u"tabProduct"_s, u"isOut = 1"_s), 0);

        BillHeader back;
        // A reload by ID fills clientName from the supplier, which the save itself was not given.
        QVERIFY(in.loadHeader(StockBillStore::Seek::ById, h.id, &back));
        QCOMPARE(back.number, h.number);
        QCOMPARE(back.date, date);
        QCOMPARE(back.clientName, u"1普通供应商"_s);
        QCOMPARE(back.giveMan, u"张三"_s);
        QList<RepairRecordsub> lines;
        QVERIFY(in.loadLines(h.id, &lines));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].BarCode, u"B2"_s);
        QCOMPARE(lines[1].quantity, qint64(2500000));
        // Loaded lines have state 0, where hand-over lines have 1.
        QCOMPARE(lines[1].state, 0);
        QVERIFY(msgs.shown.isEmpty());
    }

    void stockOutSaveAndDelete_data() { addEngineRows(); }
    void stockOutSaveAndDelete() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"C1"_s, 100));
        QVERIFY(addProduct(u"C2"_s, 80));
        const QString other = addPlace(u"二号库"_s);
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader hin = header(u"RK-2026-00001"_s, QDate(2026, 1, 5));
        QVERIFY(in.save(&hin, true, acceptIn({u"C1"_s, u"C2"_s})));

        // The stock-out goes to customer "2".
        BillHeader hout = header(u"CK-2026-00001"_s, QDate(2026, 2, 7), u"2"_s);
        const QList<RepairRecordsub> lines = acceptOut({u"C1"_s});
        QCOMPARE(lines.size(), 1);
        QVERIFY(out.save(&hout, true, lines));
        // Issuing removes C1's stock row, sets isOut and writes a line with StoreFlag 1 and a
        // negative pNumber of -100; loadLines turns it back into 1000000.
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'C1'"_s), 0);
        QCOMPARE(count(u"tabProduct"_s, u"ProductNO = 'C1' AND isOut = 1"_s), 1);
        QCOMPARE(scalar(u"SELECT pNumber FROM TabStoreDuct WHERE StoreFlag = 1"_s).toDouble(), -100.0);
        QList<RepairRecordsub> loaded;
        QVERIFY(out.loadLines(hout.id, &loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].quantity, qint64(1000000)); // positive in the window

        // Deleting puts the item back into the warehouse it was issued from (whatever the window
        // shows now), under the customer and the date.
        BillHeader shown = hout;
        // The header handed to deleteBill shows the second warehouse, yet the item goes back to
        // warehouse 1 with SupplyID 2 from the stock-out and CurDate from its date.
        shown.placeId = other;
        QString why;
        QCOMPARE(out.deleteBill(shown, &why), StockBillStore::Outcome::Done);
        // The stock-out's header and lines are gone and isOut is cleared again.
        QCOMPARE(count(u"tabDuctIn"_s, u"Flag = 1"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s, u"StoreFlag = 1"_s), 0);
        QCOMPARE(
            count(u"tabStorage"_s, u"BarRecNo = 'C1' AND PlaceID = 1 AND SupplyID = 2 AND ContractNo = ''"_s),
            1);
        QCOMPARE(TdmPublic::dateText(scalar(u"SELECT CurDate FROM tabStorage WHERE BarRecNo = 'C1'"_s)),
                 u"2026-02-07"_s);
        QCOMPARE(count(u"tabProduct"_s, u"isOut = 1"_s), 0);
        QVERIFY(msgs.shown.isEmpty());
    }

    // Deleting a stock-out whose item was received again would put it in stock twice.
    void stockOutDeleteRefusedWhenItemIsBackInStock_data() { addEngineRows(); }
    void stockOutDeleteRefusedWhenItemIsBackInStock() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"D1"_s));
        QVERIFY(addProduct(u"D2"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h1 = header(u"RK-1"_s, QDate(2026, 1, 1));
        // D1 and D2 come in, both go out, then D2 comes in again under RK-2.
        QVERIFY(in.save(&h1, true, acceptIn({u"D1"_s, u"D2"_s})));
        BillHeader h2 = header(u"CK-1"_s, QDate(2026, 1, 2), u"2"_s);
        QVERIFY(out.save(&h2, true, acceptOut({u"D1"_s, u"D2"_s})));
        BillHeader h3 = header(u"RK-2"_s, QDate(2026, 1, 3));
        QVERIFY(in.save(&h3, true, acceptIn({u"D2"_s})));
        QList<RepairRecordsub> lines;
        QVERIFY(out.loadLines(h2.id, &lines));
        const QList<int> before = footprint();
        QString why;
        // The whole document is refused; the text starts with D2's back-in-stock text and then
        // names the later document and its number.
        QCOMPARE(out.deleteBill(h2, &why), StockBillStore::Outcome::Refused);
        QVERIFY2(
            why.startsWith(StockBillStore::backInStockText(u"D2"_s) + u"\n条码D2已有后续单据：入库单 RK-2"_s),
            qPrintable(why));
        // Deleting D2's line alone is refused as well, and neither refusal writes anything.
        QCOMPARE(out.deleteLine(h2, lines[1], &why), StockBillStore::Outcome::Refused);
        QCOMPARE(footprint(), before);
        // The line of the item still issued can go.
        QCOMPARE(out.deleteLine(h2, lines[0], &why), StockBillStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'D1'"_s), 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"StoreFlag = 1"_s), 1);
    }

    void stockInDeleteRefusedWhenItemLeftStock_data() { addEngineRows(); }
    void stockInDeleteRefusedWhenItemLeftStock() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"E1"_s));
        QVERIFY(addProduct(u"E2"_s));
        QVERIFY(addProduct(u"E3"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h1 = header(u"RK-1"_s, QDate(2026, 1, 1));
        // E1 to E3 come in and E2 goes out under CK-1.
        QVERIFY(in.save(&h1, true, acceptIn({u"E1"_s, u"E2"_s, u"E3"_s})));
        BillHeader h2 = header(u"CK-1"_s, QDate(2026, 1, 2), u"2"_s);
        QVERIFY(out.save(&h2, true, acceptOut({u"E2"_s})));
        QList<RepairRecordsub> lines;
        QVERIFY(in.loadLines(h1.id, &lines));
        const QList<int> before = footprint();
        QString why;
        // Refused with the left-stock text, followed by the later stock-out's number.
        QCOMPARE(in.deleteBill(h1, &why), StockBillStore::Outcome::Refused);
        QVERIFY2(why.startsWith(u"已经出库不能删除\n条码E2已有后续单据：出库单 CK-1"_s), qPrintable(why));
        QCOMPARE(in.deleteLine(h1, lines[1], &why), StockBillStore::Outcome::Refused);
        QCOMPARE(footprint(), before);
        // A line still in stock goes at once, with its stock row.
        QCOMPARE(in.deleteLine(h1, lines[0], &why), StockBillStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'E1'"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s, u"BarCode = 'E1'"_s), 0);
        // Without the issued item the document can be deleted, stock and all.
        QList<RepairRecordsub> issued;
        QVERIFY(out.loadLines(h2.id, &issued));
        // Deleting the stock-out puts E2 back in stock, so the stock-in, now E2 and E3, deletes in
        // full.
        QCOMPARE(out.deleteBill(h2, &why), StockBillStore::Outcome::Done);
        QVERIFY(in.loadLines(h1.id, &lines));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(in.deleteBill(h1, &why), StockBillStore::Outcome::Done);
        QCOMPARE(count(u"tabDuctIn"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s), 0);
        QCOMPARE(count(u"tabStorage"_s), 0);
    }

    // Documents longer than one statement's chunk: the delete checks and the put-back work on
    // every line, and a refusal names the first offending line in document order.
    void largeDocumentsDeleteWhole_data() { addEngineRows(); }
    void largeDocumentsDeleteWhole() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QStringList barcodes;
        {
            // The 600 products are created in one transaction and committed once; arg pads to four
            // digits, so i = 7 gives L0007.
            SaveTransaction t(&dm());
            for (int i = 0; i < 600; ++i) {
                barcodes << u"L%1"_s.arg(i, 4, 10, QLatin1Char('0'));
                QVERIFY(addProduct(barcodes.last()));
            }
            QVERIFY(t.commit());
        }
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h1 = header(u"RK-1"_s, QDate(2026, 1, 1));
        // 600 lines, more than one statement chunk, on both save and issue.
        QVERIFY(in.save(&h1, true, acceptIn(barcodes)));
        BillHeader h2 = header(u"CK-1"_s, QDate(2026, 1, 2), u"2"_s);
        QVERIFY(out.save(&h2, true, acceptOut(barcodes)));
        // Every item is issued, so no stock row is left.
        QCOMPARE(count(u"tabStorage"_s), 0);

        // Two items far apart in the stock-out come back in stock: the earlier one is named.
        BillHeader h3 = header(u"RK-2"_s, QDate(2026, 1, 3));
        // L0555 is listed first here, but L0300 comes first in the stock-out's line order, and
        // that is the one named.
        QVERIFY(in.save(&h3, true, acceptIn({u"L0555"_s, u"L0300"_s})));
        QList<RepairRecordsub> outLines;
        QVERIFY(out.loadLines(h2.id, &outLines));
        QCOMPARE(outLines.size(), 600);
        QList<int> before = footprint();
        QString why;
        QCOMPARE(out.deleteBill(h2, &why), StockBillStore::Outcome::Refused);
        QVERIFY2(why.startsWith(StockBillStore::backInStockText(u"L0300"_s)), qPrintable(why));
        QCOMPARE(footprint(), before);

        QList<RepairRecordsub> back;
        QVERIFY(in.loadLines(h3.id, &back));
        // RK-2 goes first so its two items are out of stock again; the stock-out delete then puts
        // all 600 back under customer 2.
        QCOMPARE(in.deleteBill(h3, &why), StockBillStore::Outcome::Done);
        QCOMPARE(out.deleteBill(h2, &why), StockBillStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s, u"SupplyID = 2"_s), 600);
        QCOMPARE(count(u"tabProduct"_s, u"isOut = 1"_s), 0);

        // One item leaves again: the whole stock-in is refused, nothing changes.
        BillHeader h4 = header(u"CK-2"_s, QDate(2026, 1, 4), u"2"_s);
        // L0599, the last line of the stock-in, leaves again, which is enough to refuse the whole
        // 600-line stock-in.
        QVERIFY(out.save(&h4, true, acceptOut({u"L0599"_s})));
        QList<RepairRecordsub> inLines;
        QVERIFY(in.loadLines(h1.id, &inLines));
        before = footprint();
        QCOMPARE(in.deleteBill(h1, &why), StockBillStore::Outcome::Refused);
        QVERIFY2(why.startsWith(StockBillStore::leftStockText()), qPrintable(why));
        QCOMPARE(footprint(), before);
        QList<RepairRecordsub> last;
        QVERIFY(out.loadLines(h4.id, &last));
        // Deleting in reverse order clears everything: the stock-out first, then the stock-in.
        QCOMPARE(out.deleteBill(h4, &why), StockBillStore::Outcome::Done);
        QCOMPARE(in.deleteBill(h1, &why), StockBillStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s), 0);
    }

    void numbersAreUniqueAcrossBothKinds_data() { addEngineRows(); }
    void numbersAreUniqueAcrossBothKinds() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"F1"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h = header(u"X-1"_s, QDate(2026, 1, 1));
        QVERIFY(in.save(&h, true, acceptIn({u"F1"_s})));
        BillHeader o = header(u"CK-7"_s, QDate(2026, 1, 1), u"2"_s);
        QVERIFY(out.save(&o, true, acceptOut({u"F1"_s})));
        // X-1 was saved as a stock-in and CK-7 as a stock-out; the stock-in store finds both, and
        // CK-7 even in lower case.
        QVERIFY(in.numberTaken(u"X-1"_s));
        QVERIFY(in.numberTaken(u"ck-7"_s)); // numbers compare without letter case
        QVERIFY(!in.numberTaken(u"RK-9"_s));
    }

    // Two workstations on one book, in a fixed order: hand-over A, hand-over B, save A, save B.
    // B's save finds that A took some of its items and names them; nothing of B is written.
    void secondWorkstationRefusedNamingTakenItems_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":stock-in"_s)) << e << 0;
            QTest::newRow(qPrintable(e + u":stock-out"_s)) << e << 1;
        }
    }
    void secondWorkstationRefusedNamingTakenItems() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // A second connection to the same book plays the second workstation.
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        for (const QString &b : {u"W1"_s, u"W2"_s, u"W3"_s, u"W4"_s}) {
            QVERIFY(addProduct(b));
            // For stock-out, each product gets a stock row at warehouse 1 with SNumber 100, copied
            // from its product row.
            if (kind == 1)
                QVERIFY(run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) "
                            "SELECT ProductNO, 1, ID, 100 FROM tabProduct WHERE ProductNO = ?"_s,
                            {b}));
        }
        const QStringList mine = {u"W1"_s, u"W2"_s, u"W3"_s};
        const QStringList theirs = {u"W4"_s, u"W3"_s, u"W1"_s};
        // Picks the check for the kind and runs it on the connection given.
        const auto handOver = [&](const QStringList &barcodes, TdmPublic &on) {
            return kind == 0 ? acceptIn(barcodes, on) : acceptOut(barcodes, u"1"_s, on);
        };
        const QList<RepairRecordsub> linesA = handOver(mine, dm());
        const QList<RepairRecordsub> linesB = handOver(theirs, other);
        // Both hand-overs pass, because neither document is saved yet and each workstation sees
        // all its items free.
        QCOMPARE(linesA.size(), 3);
        QCOMPARE(linesB.size(), 3);

        StockBillStore a(dm(), StockBillStore::Kind(kind));
        StockBillStore b(other, StockBillStore::Kind(kind));
        BillHeader ha = header(kind ? u"CK-A"_s : u"RK-A"_s, QDate(2026, 4, 1), kind ? u"2"_s : u"1"_s);
        BillHeader hb = header(kind ? u"CK-B"_s : u"RK-B"_s, QDate(2026, 4, 1), kind ? u"2"_s : u"1"_s);
        // A saves first and takes W1, W2 and W3.
        QVERIFY2(a.save(&ha, true, linesA), qPrintable(a.error()));
        const QList<int> before = footprint();
        // B's save returns false with an empty error: a refusal, not a failed statement.
        QVERIFY(!b.save(&hb, true, linesB));
        QVERIFY2(b.error().isEmpty(), qPrintable(b.error()));
        const auto reason =
            kind == 0 ? StockBillStore::SaveRefusal::AlreadyInStock : StockBillStore::SaveRefusal::LeftStock;
        QCOMPARE(b.refusal().reason, reason);
        // Only the taken W3 and W1 are named, in B's line order, not A's; W4 is free.
        QCOMPARE(b.refusal().barcodes, (QStringList{u"W3"_s, u"W1"_s})); // in B's line order
        // refusalText builds the message from the reason and the barcodes.
        QCOMPARE(StockBillStore::refusalText(b.refusal(), hb.number),
                 kind == 0 ? u"库存中已有相同的条码W3,W1,单据没有保存!"_s
                           : u"条码W3,W1已被其他单据出库,单据没有保存!"_s);
        QCOMPARE(footprint(), before);
        QCOMPARE(count(u"tabDuctIn"_s, u"InComeNo = ?"_s, {hb.number}), 0);
        // W4 is untouched: the stock-in added no stock for it, and the stock-out left its stock
        // row in place.
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'W4'"_s), kind == 0 ? 0 : 1);
        // Without the taken items B's document saves.
        QVERIFY2(b.save(&hb, true, {linesB.first()}), qPrintable(b.error()));
        QCOMPARE(b.refusal().reason, StockBillStore::SaveRefusal::None);
        QVERIFY(msgs.shown.isEmpty());
    }

    // Both workstations propose the same number for a new document; the second save is refused
    // with the next free number, which then saves. The schema keeps numbers unique across both
    // kinds and regardless of letter case.
    void secondWorkstationGetsTheNextFreeNumber_data() { addEngineRows(); }
    void secondWorkstationGetsTheNextFreeNumber() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        QVERIFY(addProduct(u"V1"_s));
        QVERIFY(addProduct(u"V2"_s));
        const QDate date(2026, 5, 2);
        // Neither connection has saved yet, so MakeBillNo proposes the same number on both.
        const QString proposedA = Counters::MakeBillNo(Counters::StockIn, date, &dm());
        const QString proposedB = Counters::MakeBillNo(Counters::StockIn, date, &other);
        QCOMPARE(proposedA, u"RK-2026-00001"_s);
        QCOMPARE(proposedB, proposedA);
        // A number typed on another document sits where the counter goes next.
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    "VALUES (1, 2, 1, 'RK-2026-00002', '2026-05-01', 90)"_s));
        const QList<RepairRecordsub> linesA = acceptIn({u"V1"_s});
        const QList<RepairRecordsub> linesB = acceptIn({u"V2"_s}, other);
        StockBillStore a(dm(), StockBillStore::StockIn);
        StockBillStore b(other, StockBillStore::StockIn);
        BillHeader ha = header(proposedA, date);
        // B's number is lower-cased, so the clash must be found without regard to letter case.
        BillHeader hb = header(proposedB.toLower(), date);
        QVERIFY2(a.save(&ha, true, linesA), qPrintable(a.error()));
        const QList<int> before = footprint();
        QVERIFY(!b.save(&hb, true, linesB));
        QVERIFY2(b.error().isEmpty(), qPrintable(b.error()));
        QCOMPARE(b.refusal().reason, StockBillStore::SaveRefusal::NumberTaken);
        // The proposal skips both A's number and the typed stock-out number and lands on the one
        // after them.
        QCOMPARE(b.refusal().proposedNumber, u"RK-2026-00003"_s);
        // The text quotes B's number as typed, in lower case, then the new number.
        QCOMPARE(StockBillStore::refusalText(b.refusal(), hb.number),
                 u"单号rk-2026-00001已被其他单据使用,新的单号为RK-2026-00003,请再保存!"_s);
        QCOMPARE(footprint(), before);
        // B adopts the proposal and saves; A's number stays on one header, and B's single line
        // hangs under B's own header.
        hb.number = b.refusal().proposedNumber;
        QVERIFY2(b.save(&hb, true, linesB), qPrintable(b.error()));
        QCOMPARE(count(u"tabDuctIn"_s, u"InComeNo = 'RK-2026-00001'"_s), 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"PID = ?"_s, {hb.id.toInt()}), 1);
        // The schema refuses a twin of either kind, whatever the letter case.
        QVERIFY(!run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                     "VALUES (1, 2, 1, 'rk-2026-00003', '2026-05-01', 91)"_s));
        QVERIFY(msgs.shown.isEmpty());
    }

    // A book from before the unique number may hold two documents under one number: deleting
    // one, or one of its lines, leaves the other whole.
    void deleteGoesByDocumentNotNumber_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("wholeDocument");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":document"_s)) << e << true;
            QTest::newRow(qPrintable(e + u":line"_s)) << e << false;
        }
    }
    void deleteGoesByDocumentNotNumber() {
        QFETCH(QString, engine);
        QFETCH(bool, wholeDocument);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"K1"_s));
        QVERIFY(addProduct(u"K2"_s));
        // Dropping the unique index lets two headers share one number.
        QVERIFY(run(u"DROP INDEX ux_tabDuctIn_InComeNo"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        BillHeader h = header(u"RK-TWIN"_s, QDate(2026, 1, 1));
        QVERIFY(in.save(&h, true, acceptIn({u"K1"_s})));
        // The twin header is a stock-in found by its WholeNo of 77, with its K2 line and stock row
        // written directly.
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    "VALUES (0, 1, 1, 'RK-TWIN', '2026-01-02', 77)"_s));
        const int twin = scalar(u"SELECT ID FROM tabDuctIn WHERE WholeNo = 77"_s).toInt();
        QVERIFY(run(u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, StoreFlag) "
                    "VALUES (?, 'K2', 2, 1, 100, 0)"_s,
                    {twin}));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('K2', 1, 2, 100)"_s));
        QList<RepairRecordsub> lines;
        QVERIFY(in.loadLines(h.id, &lines));
        QCOMPARE(lines.size(), 1);
        QString why;
        // Either the whole document or its only line is deleted, depending on the row.
        const auto outcome = wholeDocument ? in.deleteBill(h, &why) : in.deleteLine(h, lines.first(), &why);
        QCOMPARE(outcome, StockBillStore::Outcome::Done);
        // The twin's header, its line and K2's stock survive; h's line and K1's stock go, and h's
        // header stays when only the line went.
        QCOMPARE(count(u"tabDuctIn"_s, u"ID = ?"_s, {twin}), 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"PID = ?"_s, {twin}), 1);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'K2'"_s), 1);
        QCOMPARE(count(u"tabDuctIn"_s, u"ID = ?"_s, {h.id.toInt()}), wholeDocument ? 0 : 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"PID = ?"_s, {h.id.toInt()}), 0);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'K1'"_s), 0);
        // Saving the header again touches this document only.
        if (!wholeDocument) {
            h.remark = u"改过"_s;
            // false saves an existing document; with no lines only the header is written, and the
            // remark lands on exactly one header.
            QVERIFY(in.save(&h, false, {}));
            QCOMPARE(count(u"tabDuctIn"_s, u"Remark = '改过'"_s), 1);
        }
    }

    // The header boxes' lists: suppliers for the stock-in, customers for the stock-out, every
    // warehouse and every person, each with its ID and in the order of it.
    void pickLists_data() { addEngineRows(); }
    void pickLists() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // CSFlag 1 marks a supplier and 0 a customer; rows 1 and 2 are already in the book, so
        // these get IDs 3 and 4.
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('9', '华丰纺织', 1)"_s));
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('8', '东方商场', 0)"_s));
        const QString second = addPlace(u"二号库"_s);
        // People are inserted out of ManID order and come back sorted by ManID.
        QVERIFY(run(u"INSERT INTO tabMan (ManID, ManName) VALUES ('002', '李四')"_s));
        QVERIFY(run(u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
        auto show = [](const QList<PickLists::Entry> &list) {
            QStringList out;
            for (const PickLists::Entry &e : list)
                out << e.id + u'=' + e.name;
            return out;
        };
        const PickLists lists(dm());
        QList<PickLists::Entry> list;
        QString error;
        QVERIFY(lists.clients(PickLists::ClientKind::Supplier, &list, &error));
        QCOMPARE(show(list), (QStringList{u"1=1普通供应商"_s, u"3=华丰纺织"_s}));
        QVERIFY(lists.clients(PickLists::ClientKind::Customer, &list, &error));
        QCOMPARE(show(list), (QStringList{u"2=1普通客户"_s, u"4=东方商场"_s}));
        // indexOf gives a position by ID within the list passed: ID 4 is at 1, and supplier 1 is
        // not in the customer list, so -1.
        QCOMPARE(PickLists::indexOf(list, u"4"_s), 1);
        QCOMPARE(PickLists::indexOf(list, u"1"_s), -1);
        QVERIFY(lists.places(&list, &error));
        QCOMPARE(show(list), (QStringList{u"1=主仓库"_s, second + u"=二号库"_s}));
        QVERIFY(lists.people(&list, &error));
        QCOMPARE(show(list), (QStringList{u"001=张三"_s, u"002=李四"_s}));
        QVERIFY(error.isEmpty());
        // A list that cannot be read comes back empty with the engine's text.
        QVERIFY(run(u"ALTER TABLE tabMan RENAME TO gone_away"_s));
        QVERIFY(!lists.people(&list, &error));
        QVERIFY(list.isEmpty());
        QVERIFY2(error.contains(u"tabMan"_s, Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(msgs.shown.isEmpty());
    }

    // 向前/向后 walk the documents of one kind only.
    void seekWalksOneKind_data() { addEngineRows(); }
    void seekWalksOneKind() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // Four headers expected to get IDs 1 to 4, with Flag = i % 2: N1 and N3 are stock-outs, N2
        // and N4 stock-ins.
        for (int i = 1; i <= 4; ++i)
            QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                        "VALUES (?, 1, 1, ?, '2026-01-01', ?)"_s,
                        {i % 2, u"N%1"_s.arg(i), i}));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h;
        // Prior from 5, past the end, gives N4, then N2, then nothing, skipping N3 and N1.
        QVERIFY(in.loadHeader(StockBillStore::Seek::Prior, u"5"_s, &h));
        QCOMPARE(h.number, u"N4"_s);
        QVERIFY(in.loadHeader(StockBillStore::Seek::Prior, h.id, &h));
        QCOMPARE(h.number, u"N2"_s);
        QVERIFY(!in.loadHeader(StockBillStore::Seek::Prior, h.id, &h));
        // Next from 0 on the stock-out store gives N1.
        QVERIFY(out.loadHeader(StockBillStore::Seek::Next, u"0"_s, &h));
        QCOMPARE(h.number, u"N1"_s);
        QVERIFY(!out.loadHeader(StockBillStore::Seek::ById, u"2"_s, &h)); // the stock-out loads its own kind
        QVERIFY(in.loadHeader(StockBillStore::Seek::ById, u"3"_s, &h));   // the stock-in loads any
        QVERIFY(in.error().isEmpty());
        QString next;
        // The next ID is 5, one past the highest ID of either kind.
        QVERIFY(out.nextId(&next));
        QCOMPARE(next, u"5"_s);
    }

    void failureMidwayLeavesNoTrace_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("step");
        for (const QString &e : testsupport::engines())
            for (const char *step :
                 {"stock-in save", "stock-out save", "stock-in delete", "stock-out delete"})
                QTest::newRow(qPrintable(e + u':' + QLatin1String(step))) << e << QString::fromLatin1(step);
    }
    void failureMidwayLeavesNoTrace() {
        QFETCH(QString, engine);
        QFETCH(QString, step);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        for (const QString &b : {u"G1"_s, u"G2"_s, u"G3"_s, u"H1"_s, u"H2"_s, u"H3"_s})
            QVERIFY(addProduct(b));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader hin = header(u"RK-1"_s, QDate(2026, 1, 1));
        QVERIFY(in.save(&hin, true, acceptIn({u"G1"_s, u"G2"_s, u"G3"_s, u"H1"_s, u"H2"_s})));
        BillHeader hout = header(u"CK-1"_s, QDate(2026, 1, 2), u"2"_s);
        QVERIFY(out.save(&hout, true, acceptOut({u"G1"_s, u"G2"_s})));
        const QList<RepairRecordsub> inLines = acceptIn({u"H3"_s});
        const QList<RepairRecordsub> outLines = acceptOut({u"H1"_s, u"H2"_s});
        QList<RepairRecordsub> savedOut;
        QVERIFY(out.loadLines(hout.id, &savedOut));
        QList<RepairRecordsub> savedIn;
        QVERIFY(in.loadLines(hin.id, &savedIn));
        // The tabAuthor row with ID 2 is recorded to show a failed call leaves it as it was.
        const QVariant whole = scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 2"_s);
        const QList<int> before = footprint();
        QString why;
        StockBillStore *failed = nullptr;
        if (step == QLatin1String("stock-in save")) {
            // The second line's stock row fails after the header and the first line went in.
            RepairRecordsub failing = inLines.first();
            // A copy of H3's line renamed FAILS, so the injected failure hits the second line's
            // stock row after the header and the first line went in.
            failing.BarCode = u"FAILS"_s;
            const QList<RepairRecordsub> lines = {inLines.first(), failing};
            QVERIFY(injectFailure(u"tabStorage"_s, u"INSERT"_s, u"BarRecNo"_s, u"FAILS"_s));
            BillHeader h = header(u"RK-2"_s, QDate(2026, 1, 3));
            QVERIFY(!in.save(&h, true, lines));
            failed = &in;
        } else if (step == QLatin1String("stock-out save")) {
            // The failure hits H2's line, after H1's line went in.
            QVERIFY(injectFailure(u"TabStoreDuct"_s, u"INSERT"_s, u"BarCode"_s, u"H2"_s));
            BillHeader h = header(u"CK-2"_s, QDate(2026, 1, 3), u"2"_s);
            QVERIFY(!out.save(&h, true, outLines));
            failed = &out;
        } else if (step == QLatin1String("stock-in delete")) {
            // The stock-out is deleted first so the stock-in has no issued items and passes its
            // checks; only the header delete then fails.
            QVERIFY(out.deleteBill(hout, &why) == StockBillStore::Outcome::Done);
            const QList<int> afterOutDelete = footprint();
            QVERIFY(injectFailure(u"tabDuctIn"_s, u"DELETE"_s));
            QCOMPARE(in.deleteBill(hin, &why), StockBillStore::Outcome::Failed);
            // The footprint must equal the one after the stock-out delete; the common checks below
            // are skipped, since they expect G1 and G2 still issued.
            QCOMPARE(footprint(), afterOutDelete);
            QVERIFY2(in.error().contains(u"injected failure"_s), qPrintable(in.error()));
            QVERIFY(msgs.shown.isEmpty());
            return;
        } else {
            // The stock-out delete fails at the header delete and must leave the stock rows and
            // isOut flags as they were.
            QVERIFY(injectFailure(u"tabDuctIn"_s, u"DELETE"_s));
            QCOMPARE(out.deleteBill(hout, &why), StockBillStore::Outcome::Failed);
            failed = &out;
        }
        QCOMPARE(footprint(), before);
        QCOMPARE(scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 2"_s), whole);
        // G1 and G2 are still issued, and H1, H2 and G3 still in stock, whichever step failed.
        QCOMPARE(count(u"tabProduct"_s, u"isOut = 1 AND ProductNO IN ('G1', 'G2')"_s), 2);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo IN ('H1', 'H2', 'G3')"_s), 3);
        // The engine's text comes back from the store; showing it is the window's business.
        QVERIFY2(failed->error().contains(u"injected failure"_s), qPrintable(failed->error()));
        // why stays empty, because a failure is not a refusal.
        QVERIFY(why.isEmpty());
        QVERIFY(msgs.shown.isEmpty());
    }

    // Every kind of call reports a failed statement in its result with the engine's text, and
    // shows nothing. The tables are renamed away underneath the store.
    void failedStatementsComeBackAsErrorText_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("call");
        for (const QString &e : testsupport::engines())
            for (const char *call : {"next ID", "number taken", "stock-in check", "stock-out check",
                                     "load header", "load lines", "save", "delete document", "delete line"})
                QTest::newRow(qPrintable(e + u':' + QLatin1String(call))) << e << QString::fromLatin1(call);
    }
    void failedStatementsComeBackAsErrorText() {
        QFETCH(QString, engine);
        QFETCH(QString, call);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProduct(u"M1"_s));
        QVERIFY(addProduct(u"M2"_s));
        StockBillStore in(dm(), StockBillStore::StockIn);
        StockBillStore out(dm(), StockBillStore::StockOut);
        BillHeader h = header(u"RK-1"_s, QDate(2026, 1, 1));
        QVERIFY(in.save(&h, true, acceptIn({u"M1"_s})));
        QList<RepairRecordsub> saved;
        QVERIFY(in.loadLines(h.id, &saved));
        const QList<RepairRecordsub> fresh = acceptIn({u"M2"_s});
        QCOMPARE(fresh.size(), 1);
        // The table each call reaches first.
        const QString table =
            call == QLatin1String("stock-in check") || call == QLatin1String("stock-out check") ||
                    call == QLatin1String("delete document") || call == QLatin1String("delete line")
                ? u"tabStorage"_s
            : call == QLatin1String("load lines") ? u"TabStoreDuct"_s
                                                  : u"tabDuctIn"_s;
        // The table is renamed away, so the first statement of the call fails.
        QVERIFY(run(u"ALTER TABLE %1 RENAME TO gone_away"_s.arg(table)));
        // The expected table name; the stock-in check case swaps it for tabProduct.
        QString missing = table; // both engines name the table they miss
        QString why;
        bool failed = false;
        StockBillStore *store = &in;
        if (call == QLatin1String("next ID")) {
            QString id;
            failed = !in.nextId(&id);
            // nextId returns false and leaves "1" in id.
            QCOMPARE(id, u"1"_s);
        } else if (call == QLatin1String("number taken")) {
            // A failed lookup answers true, the same as a taken number.
            failed = in.numberTaken(u"RK-9"_s); // a failed lookup counts as taken
        } else if (call == QLatin1String("stock-in check")) {
            // A failed stock lookup lets the barcode through to the product lookup.
            RepairRecordsub line;
            // The first check passes despite the missing stock table; once tabProduct is gone too,
            // the verdict is Dropped and the error names tabProduct.
            QCOMPARE(in.checkStockIn(u"M2"_s, &line, &why), StockBillStore::Verdict::Accepted);
            QVERIFY(run(u"ALTER TABLE tabProduct RENAME TO product_gone"_s));
            QCOMPARE(in.checkStockIn(u"M2"_s, &line, &why), StockBillStore::Verdict::Dropped);
            missing = u"tabProduct"_s;
            failed = true;
        } else if (call == QLatin1String("stock-out check")) {
            // A failed stock lookup refuses as a missing stock row would.
            RepairRecordsub line;
            // Refused with the ordinary not-in-stock text, so why is not empty and the why check
            // below skips this case.
            QCOMPARE(out.checkStockOut(u"M1"_s, u"1"_s, u"主仓库"_s, &line, &why),
                     StockBillStore::Verdict::Refused);
            QCOMPARE(why, u"主仓库库存中没有相同的条码M1,该条码不能导入!"_s);
            store = &out;
            failed = true;
        } else if (call == QLatin1String("load header")) {
            BillHeader back;
            failed = !in.loadHeader(StockBillStore::Seek::ById, h.id, &back);
        } else if (call == QLatin1String("load lines")) {
            QList<RepairRecordsub> lines;
            failed = !in.loadLines(h.id, &lines);
            QVERIFY(lines.isEmpty());
        } else if (call == QLatin1String("save")) {
            BillHeader again = h;
            // false re-saves the existing document with one fresh line; the missing tabDuctIn
            // makes it fail.
            failed = !in.save(&again, false, fresh);
        } else if (call == QLatin1String("delete document")) {
            failed = in.deleteBill(h, &why) == StockBillStore::Outcome::Failed;
        } else {
            failed = in.deleteLine(h, saved.first(), &why) == StockBillStore::Outcome::Failed;
        }
        QVERIFY(failed);
        // The error names the missing table in any letter case.
        QVERIFY2(store->error().contains(missing, Qt::CaseInsensitive), qPrintable(store->error()));
        if (call != QLatin1String("stock-out check"))
            QVERIFY(why.isEmpty());
        QVERIFY(msgs.shown.isEmpty());
    }
};

// Runs every private slot in order; each _data slot feeds the slot of the same name.
QTEST_MAIN(TstStockBillStore)
#include "tst_stockbillstore.moc"
