// The statements of the production requisition and return on both engines: the road of items
// from stock to production and back, the hand-over checks of both kinds, refused deletes, and
// that a failure in the middle of a save or a delete leaves no trace.
#include "bookcheck.h"
#include "deskkit.h"
#include "docfixture.h"
#include "ductoutstore.h"
#include "messageservice.h"
#include "stockbillstore.h"
#include "testbook.h"

#include <QSqlError>
#include <QtTest>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

// Pads on the left with '0' up to `width` and never truncates, so zeros("12", 4) gives "0012"
// while a text longer than `width` comes back unchanged.
QString zeros(const QString &text, int width) {
    return QStringLiteral("%1").arg(text, width, QLatin1Char('0'));
}

// A composite barcode of 32 characters: supplier account, contract, product code, quantity and a
// spare field, each padded with leading zeros.
QString composite(const QString &account, const QString &contract, const QString &code, const QString &qty) {
    // With every field inside its width the result is 4+8+8+8+4 = 32 characters. For example,
    // ("12", "HT000001", "P01", "25") gives "0012" + "HT000001" + "00000P01" + "00000025" +
    // "0000". A longer field makes the whole barcode longer.
    return zeros(account, 4) + zeros(contract, 8) + zeros(code, 8) + zeros(qty, 8) + u"0000"_s;
}

// A supplier whose account code the composite barcodes carry; its ID.
QString addSupplier(const QString &account, const QString &name) {
    // ClientNO gets the account padded to five digits, and AccountNo gets the raw account that the
    // composite barcode's first field is matched against. CSFlag is 1 for every row made here.
    run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES (?, ?, 1, ?)"_s,
        {zeros(account, 5), name, account});
    // The ID is looked up by name, so each test gives its suppliers distinct names.
    return scalar(u"SELECT ID FROM tabClient WHERE ClientName = ?"_s, {name}).toString();
}

// A registered item whose barcode is `barcode` and whose product code (tabProduct.BarCode) is
// `code`.
bool addItem(const QString &barcode, const QString &code) {
    // addProduct registers the item under ProductNO = barcode, which the UPDATE then finds. The &&
    // means the product code is only written when that registration succeeded.
    return addProduct(barcode) &&
           run(u"UPDATE tabProduct SET BarCode = ? WHERE ProductNO = ?"_s, {code, barcode});
}

// Header for the stock-in and stock-out bills of StockBillStore, always in warehouse 1.
// returnByOwnLabel also uses it for a stock-out with client ID "2".
BillHeader stockInHeader(const QString &number, const QDate &date, const QString &supplierId) {
    BillHeader h;
    h.number = number;
    h.date = date;
    h.supplyId = supplierId;
    h.placeId = u"1"_s;
    h.contractNo = u"0"_s;
    h.testNo = u"0"_s;
    h.giveMan = u"张三"_s;
    h.getMan = u"admin"_s;
    return h;
}

BillHeader productionHeader(const QString &number, const QDate &date, const QString &placeId = u"1"_s) {
    BillHeader h;
    h.number = number;
    h.date = date;
    h.placeId = placeId;
    h.contractNo = u"PRJ-1"_s;
    h.wrkNo = u"绕线"_s;
    h.wrkGrp = u"王五"_s;
    h.getMan = u"李四"_s;
    h.giveMan = u"admin"_s;
    h.remark = u"备注"_s;
    return h;
}

// Stock-in of the items through the stock-in's own statements.
bool stockIn(const QStringList &barcodes, const QString &supplierId, const QDate &date,
             const QString &number) {
    // All or nothing. If any barcode is not accepted, nothing is saved and the call returns false.
    // The accepted lines go in unchanged, unlike accepted() below.
    StockBillStore in(dm(), StockBillStore::StockIn);
    QList<RepairRecordsub> lines;
    for (const StockBillStore::Check &c : in.checkStockIn(barcodes))
        if (c.verdict == StockBillStore::Verdict::Accepted)
            lines << c.line;
    if (lines.size() != barcodes.size())
        return false;
    BillHeader h = stockInHeader(number, date, supplierId);
    return in.save(&h, true, lines);
}

QList<RepairRecordsub> accepted(const QList<StockBillStore::Check> &checks) {
    QList<RepairRecordsub> lines;
    for (const StockBillStore::Check &c : checks)
        if (c.verdict == StockBillStore::Verdict::Accepted) {
            RepairRecordsub l = c.line;
            l.state = 1;
            l.ID = u"-1"_s;
            lines << l;
        }
    return lines;
}

// One entry per check in order: the refusal text, "accepted" or "dropped". A whole verdict list
// can then be compared in a single QCOMPARE.
QStringList refusals(const QList<StockBillStore::Check> &checks) {
    QStringList out;
    for (const StockBillStore::Check &c : checks)
        out << (c.verdict == StockBillStore::Verdict::Refused    ? c.refusal
                : c.verdict == StockBillStore::Verdict::Accepted ? u"accepted"_s
                                                                 : u"dropped"_s);
    return out;
}

// Every stock row with every column, in ID order.
QStringList stockRows(const QString &where = QString(), const QVariantList &params = {}) {
    QSqlQuery q(dm().database());
    q.prepare(u"SELECT ID, BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo, isState "
              u"FROM tabStorage "_s +
              (where.isEmpty() ? QString() : u"WHERE "_s + where) + u" ORDER BY ID"_s);
    // The parameters bind by position, so their order must follow the ?s in `where`.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    QStringList rows;
    if (!q.exec())
        return {QString(u"failed: "_s + q.lastError().text())};
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < 9; ++c)
            cells << (c == 6 ? TdmPublic::dateText(q.value(c)) : q.value(c).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

// The row counts a production save or delete touches.
QList<int> footprint() {
    // Header, line and stock row counts plus the sum of all AuthorNum counters. A save or delete
    // that leaves a header, a line, a stock row or a raised counter behind changes at least one of
    // these four numbers.
    return {count(u"tabDuctOut"_s), count(u"tabDuctOutSub"_s), count(u"tabStorage"_s),
            scalar(u"SELECT SUM(AuthorNum) FROM tabAuthor"_s).toInt()};
}

} // namespace

// Each test slot opens a TestBook for the engine of its data row and stops if it did not open.
// Most of them then build stock through StockBillStore before driving DuctOutStore.
class TstDuctOutStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fields come back with their leading zeros stripped. In "full", "00000P01" becomes "P01",
    // "00000025" becomes "25", and the spare "0000" becomes "".
    void splitBarcode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("barcode");
        QTest::newRow("full") << composite(u"12"_s, u"HT000001"_s, u"P01"_s, u"25"_s)
                              << QStringList{u"12"_s, u"HT000001"_s, u"P01"_s, u"25"_s, u""_s}
                              << composite(u"12"_s, u"HT000001"_s, u"P01"_s, u"25"_s);
        // Seven characters fill only the account ("0012" becomes "12") and the first three of the
        // contract. The missing fields are empty and the barcode stays as given.
        QTest::newRow("short") << u"0012HT0"_s << QStringList{u"12"_s, u"HT0"_s, u""_s, u""_s, u""_s}
                               << u"0012HT0"_s;
        // Fields are cut from the first 32 characters only: "000000P1" becomes "P1", "00012.50"
        // becomes "12.50", and the spare is "ABCD". The tail "XYZ" reaches no field, but the
        // barcode keeps all 35 characters.
        QTest::newRow("long") << u"0012HT000001000000P100012.50ABCDXYZ"_s
                              << QStringList{u"12"_s, u"HT000001"_s, u"P1"_s, u"12.50"_s, u"ABCD"_s}
                              << u"0012HT000001000000P100012.50ABCDXYZ"_s;
        // Everything from the first comma is dropped before splitting, leaving the 28 characters
        // "0012HT000001000000P100000025". The spare field is therefore empty and the barcode is
        // those 28 characters.
        QTest::newRow("comma") << u"0012HT000001000000P100000025,0000,x"_s
                               << QStringList{u"12"_s, u"HT000001"_s, u"P1"_s, u"25"_s, u""_s}
                               << u"0012HT000001000000P100000025"_s;
        // All-zero fields strip to empty strings, yet the barcode keeps the full text.
        QTest::newRow("zeros") << u"00000000000000000000000000000000"_s
                               << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s}
                               << u"00000000000000000000000000000000"_s;
        // With nothing before the comma, both the barcode and every field are empty.
        QTest::newRow("comma first") << u",0012"_s << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s} << u""_s;
    }
    void splitBarcode() {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QFETCH(QString, barcode);
        // Five fields are always expected, in the order account, contract, product code, quantity
        // and spare.
        const deskkit::CompositeBarcode parts = deskkit::SplitBarcode(text);
        QStringList got(parts.fields.begin(), parts.fields.end());
        QCOMPARE(got, fields);
        QCOMPARE(parts.barcode, barcode);
    }

    // Stock-in of ten items, a requisition of six, its delete, again, a return of three by
    // composite barcodes and its delete, checking every table on the way.
    void roadFromStockToProductionAndBack_data() { addEngineRows(); }
    // The supplier's account "12" is the account field of every composite barcode built below.
    // That is how a return finds the supplier by barcode.
    void roadFromStockToProductionAndBack() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString supplier = addSupplier(u"12"_s, u"供应商甲"_s);
        const QString place2 = addPlace(u"二号仓库"_s);
        QStringList items;
        for (int i = 1; i <= 10; ++i) {
            // Item 2 carries a decimal quantity, item 3 a quantity of zeros only.
            const QString qty = i == 2 ? u"12.50"_s : i == 3 ? u"0"_s : u"25"_s;
            // arg(i, 2, 10, '0') gives "01" to "10", so the product codes are P01 to P10.
            items << composite(u"12"_s, u"HT000001"_s, u"P%1"_s.arg(i, 2, 10, QLatin1Char('0')), qty);
            // Each item's product code matches its composite's code field, so a return can resolve
            // the product from the barcode.
            QVERIFY(addItem(items.last(), u"P%1"_s.arg(i, 2, 10, QLatin1Char('0'))));
        }
        // The stock-in is dated 2026-03-09. That date is expected later as the lines' inDate and
        // after the first delete.
        QVERIFY(stockIn(items, supplier, QDate(2026, 3, 9), u"RK-2026-00001"_s));
        // The counters of typed numbers are raised where the year has a row.
        QVERIFY(
            run(u"INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (3, 0, '2026'), (4, 0, '2026')"_s));
        // One stock row with a contract of its own and reserved by an order, which must come back
        // too.
        QVERIFY(run(u"INSERT INTO tabOrder (ID, OrderNo, OrderDate, ClientName) VALUES (50, 'DD-1', "
                    u"'2026-03-09', '1普通客户')"_s));
        // items[4] is reserved by order DD-1. Together with the HT-OLD contract and isState 1 set
        // on its stock row, this checks that a requisition and its delete carry those values
        // through.
        QVERIFY(run(u"INSERT INTO tabOrderSub (Pid, BarCode) VALUES (50, ?)"_s, {items[4]}));
        QVERIFY(run(u"UPDATE tabStorage SET ContractNo = 'HT-OLD', isState = 1 WHERE BarRecNo = ?"_s,
                    {items[4]}));
        // The first six items go out on the requisition and the other four stay in stock.
        const QStringList six = items.mid(0, 6);
        const QStringList sixRows =
            stockRows(u"BarRecNo IN (?, ?, ?, ?, ?, ?)"_s, {six[0], six[1], six[2], six[3], six[4], six[5]});
        QCOMPARE(sixRows.size(), 6);
        // Snapshot of all ten stock rows, compared after the delete to prove they are restored
        // exactly.
        const QStringList allRows = stockRows();

        // The requisition: lines from the stock rows.
        DuctOutStore req(dm(), DuctOutStore::Requisition);
        // Warehouse ID "1" and its name are passed together; the name is the one that appears in
        // refusal texts (see requisitionChecks).
        QList<RepairRecordsub> lines = accepted(req.checkRequisition(six, u"1"_s, u"主仓库"_s));
        QCOMPARE(lines.size(), 6);
        // Supplier, supplier name and in-date are copied from the stock row the line was taken
        // from.
        QCOMPARE(lines[0].supplierId, supplier);
        QCOMPARE(lines[0].supplierName, u"供应商甲"_s);
        QCOMPARE(lines[0].inDate, u"2026-03-09"_s);
        QCOMPARE(lines[4].contract, u"HT-OLD"_s);
        // Quantities are held multiplied by 10000, so 100 units is 1000000. The requisition line
        // takes the stock row's amount, not the 12.50 written in the barcode.
        QCOMPARE(lines[1].quantity, qint64(1000000)); // the stock-in's chishu, 100
        BillHeader h = productionHeader(u"LL-001"_s, QDate(2026, 3, 20));
        // save fills h.id, which the later queries on PID and loadLines depend on.
        QVERIFY2(req.save(&h, true, lines), qPrintable(req.error()));
        // Ten stock rows minus the six issued leaves four.
        QCOMPARE(count(u"tabStorage"_s), 4);
        QCOMPARE(count(u"tabDuctOut"_s,
                       u"Flag = 0 AND OutComeNo = 'LL-001' AND ContractNo = 'PRJ-1' AND "
                       u"WrkNo = '绕线' AND WrkGrp = '王五' AND GetMan = '李四' AND GiveMan = 'admin'"_s),
                 1);
        QVERIFY(scalar(u"SELECT WholeNo FROM tabDuctOut"_s).toInt() > 0);
        QCOMPARE(scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 4 AND YearNo = '2026'"_s).toInt(), 1);
        // Each requisition line stores the taken amount as a negative pNumber (-100 for 100 units)
        // and the supplier's ID in SupplyName.
        QCOMPARE(count(u"tabDuctOutSub"_s, u"PID = ? AND pNumber = -100 AND SupplyName = ?"_s,
                       {h.id.toInt(), supplier}),
                 6);
        QCOMPARE(
            TdmPublic::dateText(scalar(u"SELECT InDate FROM tabDuctOutSub WHERE BarCode = ?"_s, {six[0]})),
            u"2026-03-09"_s);
        QCOMPARE(scalar(u"SELECT ContractNo FROM tabDuctOutSub WHERE BarCode = ?"_s, {six[4]}).toString(),
                 u"HT-OLD"_s);
        QList<RepairRecordsub> saved;
        QVERIFY(req.loadLines(h.id, &saved));
        QCOMPARE(saved.size(), 6);
        QCOMPARE(saved[5].BarCode, six[5]);
        QCOMPARE(saved[5].quantity, qint64(1000000));
        QCOMPARE(saved[5].supplierName, u"供应商甲"_s);
        QCOMPARE(saved[5].state, 0);

        // Its delete puts the six stock rows back exactly as they were.
        QString why;
        // A requisition whose items are all still out can be deleted.
        QCOMPARE(req.deleteBill(h, &why), DuctOutStore::Outcome::Done);
        // Equal snapshots mean the six rows came back with their IDs, warehouse, supplier, date,
        // the HT-OLD contract and isState 1 of items[4].
        QCOMPARE(stockRows(), allRows);
        QCOMPARE(count(u"tabDuctOut"_s), 0);
        QCOMPARE(count(u"tabDuctOutSub"_s), 0);

        // Requisition again, then the return of three by composite barcodes into the second
        // warehouse: one with a tail after a comma, one with a quantity of zeros.
        lines = accepted(req.checkRequisition(six, u"1"_s, u"主仓库"_s));
        BillHeader h2 = productionHeader(u"LL-002"_s, QDate(2026, 3, 21));
        QVERIFY2(req.save(&h2, true, lines), qPrintable(req.error()));
        QCOMPARE(count(u"tabStorage"_s), 4);

        DuctOutStore ret(dm(), DuctOutStore::Return);
        // items[0] carries a comma tail, items[1] the quantity 12.50 and items[2] the quantity 0.
        // All three are out on LL-002.
        const QStringList offered = {items[0] + u",TAIL,9"_s, items[1], items[2]};
        const QList<StockBillStore::Check> checks = ret.checkReturn(offered);
        // The tail after the comma does not stop items[0] from being accepted.
        QCOMPARE(refusals(checks), QStringList(3, u"accepted"_s));
        const QList<RepairRecordsub> back = accepted(checks);
        // BarCode is the text before the comma. The contract and the quantity come from the
        // barcode fields, not from the HT-OLD row or the issued 100: 25 gives 250000, 12.50 gives
        // 125000 and 0 gives 0.
        QCOMPARE(back[0].BarCode, items[0]);
        QCOMPARE(back[0].supplierId, supplier);
        QCOMPARE(back[0].contract, u"HT000001"_s);
        QCOMPARE(back[0].quantity, qint64(250000));
        QCOMPARE(back[1].quantity, qint64(125000));
        QCOMPARE(back[2].quantity, qint64(0));
        QCOMPARE(back[0].inDate, u"2026-03-09"_s); // the stock-in's date
        QCOMPARE(back[0].ProductNo, items[0]);
        BillHeader hr = productionHeader(u"TL-001"_s, QDate(2026, 4, 1), place2);
        QVERIFY2(ret.save(&hr, true, back), qPrintable(ret.error()));
        QCOMPARE(count(u"tabDuctOut"_s, u"Flag = 1 AND OutComeNo = 'TL-001'"_s), 1);
        QCOMPARE(scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 3 AND YearNo = '2026'"_s).toInt(), 1);
        // The four remaining rows plus the three returned make seven.
        QCOMPARE(count(u"tabStorage"_s), 7);
        for (int i = 0; i < 3; ++i) {
            const QStringList row = stockRows(u"BarRecNo = ?"_s, {items[i]}).value(0).split(u'|');
            QCOMPARE(row.value(2), place2);
            QCOMPARE(row.value(5), supplier);
            QCOMPARE(row.value(6), u"2026-04-01"_s);
            QCOMPARE(row.value(7), u"HT000001"_s);
            // SNumber is the barcode quantity in plain units, so 250000 is stored as 25, 125000 as
            // 12.5 and 0 as 0.
            QCOMPARE(scalar(u"SELECT SNumber FROM tabStorage WHERE BarRecNo = ?"_s, {items[i]}).toDouble(),
                     i == 0   ? 25.0
                     : i == 1 ? 12.5
                              : 0.0);
        }
        // No stock row receives the ",TAIL,9" part.
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo LIKE '%,%'"_s), 0);
        QCOMPARE(count(u"tabDuctOutSub"_s,
                       u"PID = ? AND pNumber >= 0 AND ContractNo = 'HT000001' AND SupplyName = ?"_s,
                       {hr.id.toInt(), supplier}),
                 3);
        // The first line by ID is items[0] without its tail: lines keep the offered order and the
        // cut barcode.
        QCOMPARE(scalar(u"SELECT BarCode FROM tabDuctOutSub WHERE PID = ? ORDER BY ID"_s, {hr.id.toInt()})
                     .toString(),
                 items[0]);
        QCOMPARE(TdmPublic::dateText(scalar(u"SELECT InDate FROM tabDuctOutSub WHERE PID = ? ORDER BY ID"_s,
                                            {hr.id.toInt()})),
                 u"2026-03-09"_s);
        QList<RepairRecordsub> savedBack;
        QVERIFY(ret.loadLines(hr.id, &savedBack));
        QCOMPARE(savedBack.size(), 3);
        QCOMPARE(savedBack[1].quantity, qint64(125000));

        // The requisition cannot be deleted now: three of its items are in stock again.
        const QList<int> before = footprint();
        QCOMPARE(req.deleteBill(h2, &why), DuctOutStore::Outcome::Refused);
        // The reason text lists the blocking items one per line and starts with the first item
        // returned.
        QVERIFY2(why.startsWith(StockBillStore::backInStockText(items[0]) + u"\n"_s), qPrintable(why));
        QCOMPARE(footprint(), before);

        // Deleting the return takes its items' stock rows out again.
        QCOMPARE(ret.deleteBill(hr, &why), DuctOutStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s), 4);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo IN (?, ?, ?)"_s, {items[0], items[1], items[2]}), 0);
        QCOMPARE(count(u"tabDuctOut"_s, u"Flag = 1"_s), 0);
        QCOMPARE(count(u"tabDuctOutSub"_s, u"PID = ?"_s, {hr.id.toInt()}), 0);
        // None of these steps showed a message box; refusals and results come back only through
        // return values and `why`.
        QVERIFY(msgs.shown.isEmpty());
    }

    // What the requisition's hand-over says about each barcode.
    void requisitionChecks_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("verdict");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":in stock here"_s)) << e << u"R1"_s << u"accepted"_s;
            QTest::newRow(qPrintable(e + u":other letter case"_s)) << e << u"r1"_s << u"accepted"_s;
            QTest::newRow(qPrintable(e + u":in another warehouse"_s))
                << e << u"R2"_s << u"仓库[主仓库]中没有条码为：R2的商品"_s;
            QTest::newRow(qPrintable(e + u":not in stock"_s))
                << e << u"R3"_s << u"仓库[主仓库]中没有条码为：R3的商品"_s;
        }
    }
    // R1 is stocked in warehouse 1, R2 only in the second warehouse, and R3 nowhere. A barcode in
    // another warehouse gets the same refusal as one not stocked at all.
    void requisitionChecks() {
        QFETCH(QString, engine);
        QFETCH(QString, barcode);
        QFETCH(QString, verdict);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const QString place2 = addPlace(u"二号仓库"_s);
        for (const QString &b : {u"R1"_s, u"R2"_s, u"R3"_s})
            QVERIFY(addProduct(b));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"SELECT ProductNO, 1, ID, 7, 1, '2026-01-02', 'C1' FROM tabProduct WHERE ProductNO = 'R1'"_s));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"SELECT ProductNO, ?, ID, 7, 1, '2026-01-02', 'C1' FROM tabProduct WHERE ProductNO = 'R2'"_s,
            {place2.toInt()}));
        DuctOutStore req(dm(), DuctOutStore::Requisition);
        // One barcode at a time, so each data row's verdict list has exactly one entry.
        const QList<StockBillStore::Check> checks = req.checkRequisition({barcode}, u"1"_s, u"主仓库"_s);
        QCOMPARE(refusals(checks), QStringList{verdict});
        if (verdict == u"accepted"_s) {
            // Although "r1" was offered, the line keeps the stock row's "R1".
            QCOMPARE(checks[0].line.BarCode, u"R1"_s);
            // SupplyID 1 of the stock row resolves to the supplier named 1普通供应商 in a new TestBook.
            QCOMPARE(checks[0].line.supplierName, u"1普通供应商"_s);
            QCOMPARE(checks[0].line.contract, u"C1"_s);
            // SNumber 7 is scaled by 10000 to 70000.
            QCOMPARE(checks[0].line.quantity, qint64(70000));
        }
    }

    // What the return's hand-over says about each composite barcode, in the order of its checks.
    void returnChecks_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verdict");
        // `good` and `stocked` differ only in the quantity field (5 and 6), so only `stocked`
        // matches a stock row. `unknownBoth` has both an unknown account, 99, and an unknown
        // product, P77.
        const QString good = composite(u"12"_s, u"HT1"_s, u"P01"_s, u"5"_s);
        const QString stocked = composite(u"12"_s, u"HT1"_s, u"P01"_s, u"6"_s);
        const QString unknownBoth = composite(u"99"_s, u"HT1"_s, u"P77"_s, u"5"_s);
        for (const QString &e : testsupport::engines()) {
            auto row = [&](const char *name, const QString &text, const QString &verdict) {
                QTest::newRow(qPrintable(e + u':' + QLatin1String(name))) << e << text << verdict;
            };
            row("accepted", good, u"accepted"_s);
            row("accepted with a tail", good + u",abc"_s, u"accepted"_s);
            // In stock as a whole: refused before it is split (its supplier is unknown too).
            row("whole text in stock", u"W,1"_s, u"库存中已有相同的条码W,1,该条码不能导入!"_s);
            // The stock row would get the text before the comma, which is in stock already.
            row("cut text in stock", stocked + u",tail"_s,
                u"库存中已有相同的条码"_s + stocked + u",该条码不能导入!"_s);
            // Only the supplier is named although the product is unknown as well, so the supplier
            // is checked before the product.
            row("unknown supplier", unknownBoth, u"供应商资料表中没有条码为：99的供应商,该条码不能导入!"_s);
            row("unknown product", composite(u"12"_s, u"HT1"_s, u"P77"_s, u"5"_s),
                u"商品资料表中没有条码为：P77的商品,该条码不能导入!"_s);
            row("nothing before the comma", u",0012"_s, u"条码,0012逗号前没有内容,该条码不能导入!"_s);
        }
    }
    void returnChecks() {
        QFETCH(QString, engine);
        QFETCH(QString, text);
        QFETCH(QString, verdict);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        addSupplier(u"12"_s, u"供应商甲"_s);
        // The item's ProductNO, ITEM-P01, differs from its product code P01. This shows the return
        // resolves the product through tabProduct.BarCode and then takes ProductNO.
        QVERIFY(addItem(u"ITEM-P01"_s, u"P01"_s));
        const QString stocked = composite(u"12"_s, u"HT1"_s, u"P01"_s, u"6"_s);
        // Two rows occupy stock: the composite `stocked`, and the literal text "W,1" with its
        // comma.
        for (const QString &b : {stocked, u"W,1"_s})
            QVERIFY(run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate) "
                        u"VALUES (?, 1, 1, 1, 1, '2026-01-01')"_s,
                        {b}));
        DuctOutStore ret(dm(), DuctOutStore::Return);
        const QList<StockBillStore::Check> checks = ret.checkReturn({text});
        QCOMPARE(refusals(checks), QStringList{verdict});
        // A refusal is a verdict, not an error, so error() stays empty.
        QVERIFY(ret.error().isEmpty());
        if (verdict == u"accepted"_s) {
            // The line's BarCode is the text up to the first comma.
            QCOMPARE(checks[0].line.BarCode, text.section(u',', 0, 0));
            QCOMPARE(checks[0].line.ProductNo, u"ITEM-P01"_s);
            // The quantity field 5 is scaled to 50000.
            QCOMPARE(checks[0].line.quantity, qint64(50000));
            // Never received through a stock-in: today.
            QCOMPARE(checks[0].line.inDate, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        }
    }

    // An item comes back from production by its own label, with what its requisition line took
    // from the stock row; only an item whose latest movement is a requisition does.
    void returnByOwnLabel_data() {
        QTest::addColumn<QString>("engine");
        // What happened to SP-1 after it was taken in (2.5 units, supplier 供应商甲):
        // "requisition", "requisition, return", "stock-out", "requisition, return,
        // stock-out", or nothing.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("verdict");
        // Refusals name the text as it was offered.
        const QString unknownSupplier = u"供应商资料表中没有条码为：sp-1的供应商,该条码不能导入!"_s;
        for (const QString &e : testsupport::engines()) {
            auto row = [&](const char *name, const QString &road, const QString &verdict) {
                QTest::newRow(qPrintable(e + u':' + QLatin1String(name))) << e << road << verdict;
            };
            row("out on a requisition", u"requisition"_s, u"accepted"_s);
            row("back in stock", u"requisition,return"_s, u"库存中已有相同的条码sp-1,该条码不能导入!"_s);
            row("in stock, never issued", QString(), u"库存中已有相同的条码sp-1,该条码不能导入!"_s);
            row("sold on a stock-out", u"stock-out"_s, unknownSupplier);
            row("returned, then sold", u"requisition,return,stock-out"_s, unknownSupplier);
            // A later requisition makes the label acceptable again, even after an earlier return.
            row("issued again after a return", u"requisition,return,requisition"_s, u"accepted"_s);
        }
    }
    void returnByOwnLabel() {
        QFETCH(QString, engine);
        QFETCH(QString, road);
        QFETCH(QString, verdict);
        RecordingMessageService msgs;
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const QString supplier = addSupplier(u"12"_s, u"供应商甲"_s);
        QVERIFY(addProduct(u"SP-1"_s));
        const QString productId = scalar(u"SELECT ID FROM tabProduct WHERE ProductNO = 'SP-1'"_s).toString();
        StockBillStore in(dm(), StockBillStore::StockIn);
        QList<RepairRecordsub> lines = accepted(in.checkStockIn({u"SP-1"_s}));
        QCOMPARE(lines.size(), 1);
        lines[0].quantity = 25000;
        BillHeader h = stockInHeader(u"RK-2026-00001"_s, QDate(2026, 3, 2), supplier);
        QVERIFY2(in.save(&h, true, lines), qPrintable(in.error()));
        // n counts the steps, and step n is dated 2 + n March: the first step is on the 3rd, the
        // second on the 4th, the third on the 5th.
        int n = 0;
        for (const QString &step : road.split(u',', Qt::SkipEmptyParts)) {
            ++n;
            const QDate day(2026, 3, 2 + n);
            if (step == u"requisition"_s) {
                DuctOutStore req(dm(), DuctOutStore::Requisition);
                BillHeader r = productionHeader(u"LL-"_s + QString::number(n), day);
                QVERIFY2(req.save(&r, true, accepted(req.checkRequisition({u"SP-1"_s}, u"1"_s, u"主仓库"_s))),
                         qPrintable(req.error()));
            } else if (step == u"return"_s) {
                DuctOutStore ret(dm(), DuctOutStore::Return);
                BillHeader r = productionHeader(u"TL-"_s + QString::number(n), day);
                // The return in the road uses the label itself, in upper case.
                const QList<RepairRecordsub> back = accepted(ret.checkReturn({u"SP-1"_s}));
                QCOMPARE(back.size(), 1);
                QVERIFY2(ret.save(&r, true, back), qPrintable(ret.error()));
            } else {
                StockBillStore out(dm(), StockBillStore::StockOut);
                BillHeader o = stockInHeader(u"CK-2026-0000"_s + QString::number(n), day, u"2"_s);
                QVERIFY2(out.save(&o, true, accepted(out.checkStockOut({u"SP-1"_s}, u"1"_s, u"主仓库"_s))),
                         qPrintable(out.error()));
            }
        }
        DuctOutStore ret(dm(), DuctOutStore::Return);
        // The final check offers the label in lower case, so acceptance is case-insensitive while
        // refusals quote "sp-1".
        const QList<StockBillStore::Check> checks = ret.checkReturn({u"sp-1"_s});
        QCOMPARE(refusals(checks), QStringList{verdict});
        QVERIFY(ret.error().isEmpty());
        if (verdict != u"accepted"_s)
            return;
        const RepairRecordsub &l = checks[0].line;
        QCOMPARE(l.BarCode, u"SP-1"_s);
        QCOMPARE(l.ProductNo, u"SP-1"_s);
        QCOMPARE(l.productId, productId);
        QCOMPARE(l.supplierId, supplier);
        QCOMPARE(l.supplierName, u"供应商甲"_s);
        QCOMPARE(l.quantity, qint64(25000));
        // The contract is expected to be the one on the newest requisition line for SP-1 (highest
        // ID).
        const QString contract =
            scalar(u"SELECT ContractNo FROM tabDuctOutSub WHERE BarCode = 'SP-1' ORDER BY ID DESC LIMIT 1"_s)
                .toString();
        QCOMPARE(l.contract, contract);
        // The date the stock row had when the requisition took it: the stock-in's, or the last
        // return's.
        QCOMPARE(l.inDate, road.endsWith(u"return,requisition"_s) ? u"2026-03-04"_s : u"2026-03-02"_s);
        // Saved, it stands in stock again as it stood before it was issued.
        BillHeader r = productionHeader(u"TL-9"_s, QDate(2026, 3, 20), addPlace(u"仓库2"_s));
        QVERIFY2(ret.save(&r, true, accepted(checks)), qPrintable(ret.error()));
        // The stock row comes back with 2.5 units and the original supplier, but in the return's
        // own warehouse.
        QCOMPARE(count(u"tabStorage"_s,
                       u"BarRecNo = 'SP-1' AND SupplyID = ? AND PlaceID = ? AND SNumber = 2.5"_s,
                       {supplier, r.placeId}),
                 1);
        // BookCheck runs over the whole book after the return. Its finding texts are joined only
        // to show in the failure message.
        BookCheck check(dm());
        QList<BookCheck::Finding> found;
        QVERIFY2(check.run(&found), qPrintable(check.error()));
        QStringList texts;
        for (const BookCheck::Finding &f : found)
            texts << f.text;
        QVERIFY2(found.isEmpty(), qPrintable(texts.join(u'\n')));
    }

    // A number is taken for both kinds: a requisition's number cannot be a return's, and the
    // reverse.
    void numbersAreUniqueAcrossBothKinds_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("first");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":requisition first"_s)) << e << int(DuctOutStore::Requisition);
            QTest::newRow(qPrintable(e + u":return first"_s)) << e << int(DuctOutStore::Return);
        }
    }
    void numbersAreUniqueAcrossBothKinds() {
        QFETCH(QString, engine);
        QFETCH(int, first);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        addSupplier(u"12"_s, u"供应商甲"_s);
        QVERIFY(addItem(u"N1"_s, u"P01"_s));
        // The stock-in uses client ID "1", not the supplier added above; the requisition only
        // needs N1 in warehouse 1.
        QVERIFY(stockIn({u"N1"_s}, u"1"_s, QDate(2026, 1, 1), u"RK-1"_s));
        DuctOutStore req(dm(), DuctOutStore::Requisition);
        DuctOutStore ret(dm(), DuctOutStore::Return);
        DuctOutStore &a = first == DuctOutStore::Requisition ? req : ret;
        DuctOutStore &b = first == DuctOutStore::Requisition ? ret : req;
        // A requisition takes N1 from stock, while a return offers a composite with account 12,
        // contract "1", product P01 and quantity 1.
        auto linesOf = [&](DuctOutStore &s) {
            return s.kind() == DuctOutStore::Requisition
                       ? accepted(s.checkRequisition({u"N1"_s}, u"1"_s, u"主仓库"_s))
                       : accepted(s.checkReturn({composite(u"12"_s, u"1"_s, u"P01"_s, u"1"_s)}));
        };
        BillHeader ha = productionHeader(u"SC-1"_s, QDate(2026, 2, 1));
        QVERIFY2(a.save(&ha, true, linesOf(a)), qPrintable(a.error()));
        QVERIFY(a.numberTaken(u"SC-1"_s));
        QVERIFY(b.numberTaken(u"sc-1"_s)); // letter case as the column compares
        QVERIFY(b.numberTaken(u"SC-1"_s));
        const QList<int> before = footprint();
        BillHeader hb = productionHeader(u"SC-1"_s, QDate(2026, 2, 2));
        // The save is refused because the number is taken, and footprint() is compared to show
        // nothing was written.
        QVERIFY(!b.save(&hb, true, linesOf(b)));
        QCOMPARE(b.refusal().reason, DuctOutStore::SaveRefusal::NumberTaken);
        QCOMPARE(DuctOutStore::refusalText(b.refusal()), u"已有相同的单号存在,请输入新的单号!"_s);
        QCOMPARE(footprint(), before);
    }

    // A saved document is found by its own kind only; 向前 and 向后 walk one kind.
    void loadsWalkOneKind_data() { addEngineRows(); }
    void loadsWalkOneKind() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        for (int i = 0; i < 4; ++i)
            QVERIFY(
                run(u"INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES (?, 1, ?, "
                    u"'2026-01-01', ?)"_s,
                    {i % 2, u"D%1"_s.arg(i), i + 1}));
        DuctOutStore req(dm(), DuctOutStore::Requisition);
        DuctOutStore ret(dm(), DuctOutStore::Return);
        QString next;
        QVERIFY(req.nextId(&next));
        // Each expected value is one past the highest ID of the store's own kind: 3 + 1 for
        // requisitions and 4 + 1 for returns.
        QCOMPARE(next, u"4"_s);
        QVERIFY(ret.nextId(&next));
        QCOMPARE(next, u"5"_s);
        BillHeader h;
        // Going back from ID 4, the requisition store skips return 4 and 2 and finds D2 with ID 3.
        // The next step finds D0, and then there is nothing before it.
        QVERIFY(req.loadHeader(StockBillStore::Seek::Prior, u"4"_s, &h));
        QCOMPARE(h.number, u"D2"_s);
        // placeName is filled in from PlaceID 1.
        QCOMPARE(h.placeName, u"主仓库"_s);
        QVERIFY(req.loadHeader(StockBillStore::Seek::Prior, h.id, &h));
        QCOMPARE(h.number, u"D0"_s);
        QVERIFY(!req.loadHeader(StockBillStore::Seek::Prior, h.id, &h));
        // Going forward from 2, the return store finds D3 with ID 4.
        QVERIFY(ret.loadHeader(StockBillStore::Seek::Next, u"2"_s, &h));
        QCOMPARE(h.number, u"D3"_s);
        QVERIFY(!req.loadHeader(StockBillStore::Seek::ById, u"2"_s, &h)); // a return
        QVERIFY(ret.loadHeader(StockBillStore::Seek::ById, u"2"_s, &h));
        QString id;
        QVERIFY(ret.idOfNumber(u"D3"_s, &id));
        QCOMPARE(id, u"4"_s);
    }

    // A book made before the line table kept the stock row gets the columns on the first save,
    // and its older lines still go back into stock.
    void olderBookGetsTheColumns_data() { addEngineRows(); }
    void olderBookGetsTheColumns() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // Drops the three columns that link a line to its stock row.
        for (const char *c : {"StoreID", "StorePlaceID", "StoreState"})
            QVERIFY(run(u"ALTER TABLE tabDuctOutSub DROP COLUMN "_s + QLatin1String(c)));
        QVERIFY(addProduct(u"O1"_s));
        QVERIFY(addProduct(u"O2"_s));
        QVERIFY(stockIn({u"O1"_s, u"O2"_s}, u"1"_s, QDate(2026, 1, 5), u"RK-1"_s));
        // The older program numbered no movement either.
        QVERIFY(run(u"UPDATE TabStoreDuct SET MoveSeq = NULL"_s));
        // A requisition of the older program: no stock row ID kept.
        QVERIFY(
            run(u"INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES (0, 1, 'OLD', "
                u"'2026-01-06', 99)"_s));
        const QString oldId = scalar(u"SELECT ID FROM tabDuctOut WHERE OutComeNo = 'OLD'"_s).toString();
        // The line is built from O2's stock row as an older requisition would have written it:
        // negative SNumber as pNumber, contract C9 and SupplyName '1'. The next statement removes
        // the stock row, as the issue did.
        QVERIFY(run(
            u"INSERT INTO tabDuctOutSub (PID, BarCode, ContractNo, DuctID, SupplyName, pNumber, InDate) "
            u"SELECT ?, BarRecNo, 'C9', ProductID, '1', -SNumber, CurDate FROM tabStorage WHERE BarRecNo = 'O2'"_s,
            {oldId.toInt()}));
        QVERIFY(run(u"DELETE FROM tabStorage WHERE BarRecNo = 'O2'"_s));

        DuctOutStore req(dm(), DuctOutStore::Requisition);
        BillHeader old;
        QVERIFY(req.loadHeader(StockBillStore::Seek::ById, oldId, &old));
        QString why;
        // The line has no stock row ID, yet the delete rebuilds O2 in warehouse 1 with supplier 1,
        // contract C9 and the full 100 units taken from -pNumber.
        QCOMPARE(req.deleteBill(old, &why), DuctOutStore::Outcome::Done);
        QCOMPARE(count(u"tabStorage"_s,
                       u"BarRecNo = 'O2' AND PlaceID = 1 AND SupplyID = 1 AND ContractNo = 'C9' "
                       u"AND SNumber = 100"_s),
                 1);

        const QStringList before = stockRows(u"BarRecNo = 'O1'"_s);
        BillHeader h = productionHeader(u"NEW"_s, QDate(2026, 1, 7));
        QVERIFY2(req.save(&h, true, accepted(req.checkRequisition({u"O1"_s}, u"1"_s, u"主仓库"_s))),
                 qPrintable(req.error()));
        QVERIFY(req.ensureStockColumns());
        QCOMPARE(count(u"tabDuctOutSub"_s, u"StoreID IS NOT NULL"_s), 1);
        QCOMPARE(req.deleteBill(h, &why), DuctOutStore::Outcome::Done);
        // With StoreID kept, deleting the new requisition restores O1's row exactly as it was
        // before, including its ID.
        QCOMPARE(stockRows(u"BarRecNo = 'O1'"_s), before);
    }

    // A failure in the middle of a save or a delete of either document leaves every table as it
    // was, and its text comes back from the store without a box.
    void failureMidwayLeavesNoTrace_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("step");
        for (const QString &e : testsupport::engines())
            for (const char *step :
                 {"requisition save", "requisition delete", "return save", "return delete"})
                QTest::newRow(qPrintable(e + u':' + QLatin1String(step))) << e << QString::fromLatin1(step);
    }
    void failureMidwayLeavesNoTrace() {
        QFETCH(QString, engine);
        QFETCH(QString, step);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString supplier = addSupplier(u"12"_s, u"供应商甲"_s);
        QStringList items;
        for (int i = 1; i <= 6; ++i) {
            // Each item has quantity 3, and its product code P1 to P6 matches its barcode.
            items << composite(u"12"_s, u"HT1"_s, u"P%1"_s.arg(i), u"3"_s);
            QVERIFY(addItem(items.last(), u"P%1"_s.arg(i)));
        }
        QVERIFY(stockIn(items, supplier, QDate(2026, 1, 1), u"RK-1"_s));
        DuctOutStore req(dm(), DuctOutStore::Requisition);
        DuctOutStore ret(dm(), DuctOutStore::Return);
        // A saved requisition of three and a saved return of one of them.
        BillHeader hreq = productionHeader(u"LL-1"_s, QDate(2026, 1, 2));
        // The baseline: LL-1 holds items 0–2 out of stock.
        QVERIFY(req.save(&hreq, true, accepted(req.checkRequisition(items.mid(0, 3), u"1"_s, u"主仓库"_s))));
        BillHeader hret = productionHeader(u"TL-1"_s, QDate(2026, 1, 3));
        QVERIFY(ret.save(&hret, true, accepted(ret.checkReturn({items[0]}))));
        // These lines are checked while items 3–5 are still in stock and are used for the failing
        // save below.
        const QList<RepairRecordsub> reqLines =
            accepted(req.checkRequisition(items.mid(3, 3), u"1"_s, u"主仓库"_s));
        QString why;
        // TL-1 is deleted again, so items[0] goes back out. Its only purpose was to exercise a
        // return before the baseline.
        QVERIFY(ret.deleteBill(hret, &why) == DuctOutStore::Outcome::Done);
        // items[2] is offered with a ",x" tail, so its stock row would get the text before the
        // comma.
        const QList<RepairRecordsub> retLines = accepted(ret.checkReturn({items[1], items[2] + u",x"_s}));
        QCOMPARE(reqLines.size(), 3);
        QCOMPARE(retLines.size(), 2);
        BillHeader hret2 = productionHeader(u"TL-2"_s, QDate(2026, 1, 3));
        // Only items[1] goes back into stock. That is what makes LL-1 refuse its delete in the
        // "requisition delete" step.
        QVERIFY(ret.save(&hret2, true, {retLines[0]}));

        const QStringList stock = stockRows();
        const QList<int> before = footprint();
        // The counter row with ID 2 is compared on its own, so a failed step must leave this
        // number unchanged.
        const QVariant whole = scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 2"_s);
        DuctOutStore *failed = nullptr;
        if (step == u"requisition save"_s) {
            // The stock rows go after the lines went in: the third one fails.
            QVERIFY(injectFailure(u"tabStorage"_s, u"DELETE"_s, u"BarRecNo"_s, items[5]));
            BillHeader h = productionHeader(u"LL-2"_s, QDate(2026, 1, 4));
            QVERIFY(!req.save(&h, true, reqLines));
            failed = &req;
        } else if (step == u"requisition delete"_s) {
            // Its second item is back in stock through the return: that return goes first.
            QCOMPARE(req.deleteBill(hreq, &why), DuctOutStore::Outcome::Refused);
            QCOMPARE(ret.deleteBill(hret2, &why), DuctOutStore::Outcome::Done);
            const QStringList afterReturn = stockRows();
            // The baseline moves to the state after the return's delete, which is why this branch
            // checks `mid` and returns early instead of reaching the checks at the end.
            const QList<int> mid = footprint();
            // The header goes last, after the stock rows came back and the lines went.
            QVERIFY(injectFailure(u"tabDuctOut"_s, u"DELETE"_s));
            QCOMPARE(req.deleteBill(hreq, &why), DuctOutStore::Outcome::Failed);
            QCOMPARE(footprint(), mid);
            QCOMPARE(stockRows(), afterReturn);
            // The error text reaches the store's error() and no message box is shown.
            QVERIFY2(req.error().contains(u"injected failure"_s), qPrintable(req.error()));
            QVERIFY(msgs.shown.isEmpty());
            return;
        } else if (step == u"return save"_s) {
            // The stock rows go in after the lines: the second one fails.
            QVERIFY(injectFailure(u"tabStorage"_s, u"INSERT"_s, u"BarRecNo"_s, items[2]));
            BillHeader h = productionHeader(u"TL-3"_s, QDate(2026, 1, 4));
            QVERIFY(!ret.save(&h, true, {retLines[1]}));
            failed = &ret;
        } else {
            // Deleting TL-2 fails on its header, and the stock row of items[1] must stay as it
            // was.
            QVERIFY(injectFailure(u"tabDuctOut"_s, u"DELETE"_s));
            QCOMPARE(ret.deleteBill(hret2, &why), DuctOutStore::Outcome::Failed);
            failed = &ret;
        }
        // Every table and the counter must match the snapshot taken before the failing step.
        QCOMPARE(footprint(), before);
        QCOMPARE(stockRows(), stock);
        QCOMPARE(scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 2"_s), whole);
        QVERIFY2(failed->error().contains(u"injected failure"_s), qPrintable(failed->error()));
        QVERIFY(msgs.shown.isEmpty());
    }
};

// Generates main() for the test class. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TstDuctOutStore)
#include "tst_ductoutstore.moc"
