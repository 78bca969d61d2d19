// The explained stocktake's store on both engines: each situation of an item written with plain
// SQL, and the explanation the store gives for it.
#include "capturefixture.h"
#include "stocktakefixture.h"
#include "stocktakestore.h"
#include "testbook.h"

#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

using namespace capturefixture;
using namespace stocktakefixture;

namespace {

using Kind = StocktakeStore::Kind;

// The barcode each situation sets up. Any difference for another barcode fails the
// single-difference check.
const QString kItem = u"6901000001"_s;
const QString kAgreed = u"6901000099"_s; // held and in stock in the counted warehouse: no difference

// The counted warehouse is 1 (the book's first); 二号仓库 is another; 华东纺织 a customer.
struct Book {
    TdmPublic *dm;
    // Warehouse ID as text, as addPlace returns it; toInt() gives the PlaceID for addStock.
    QString otherPlace;
    // Customer ID as text, passed as the receiver of stock-outs.
    QString client;
};

using Situation = std::function<bool(const Book &)>;

// Gives each engine from testsupport::engines() one data row, tagged with its name.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Joins each difference as barcode, kind text and explanation. It is used only as the failure
// message when a no-difference situation yields rows.
QString describe(const QList<StocktakeStore::Difference> &list) {
    QStringList out;
    for (const StocktakeStore::Difference &d : list)
        out << d.barcode + u' ' + StocktakeStore::kindText(d.kind) + u' ' + StocktakeStore::explanation(d);
    return out.join(u" | "_s);
}

} // namespace

// Registers the std::function type, so QFETCH can carry a situation through the data table.
Q_DECLARE_METATYPE(Situation)

class TestStocktakeStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void explanations_data();
    void explanations();
    void manyItemsInTwoStatements_data() { addEngineRows(); }
    void manyItemsInTwoStatements();
    void stockInTakesRegisteredItemsOnly_data() { addEngineRows(); }
    void stockInTakesRegisteredItemsOnly();
    void failedLookUpExplainsNothing_data() { addEngineRows(); }
    void failedLookUpExplainsNothing();
};

// Crosses every engine with every situation, so each row is tagged "engine: situation".
void TestStocktakeStore::explanations_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<int>("kind");     // -1: no difference
    QTest::addColumn<QString>("text"); // the explanation of kItem
    QTest::addColumn<int>("document"); // DocumentKind of the difference

    // One situation: its name, the setup it runs, the expected kind (-1 for none), the explanation
    // and the document kind.
    struct Row {
        const char *name;
        Situation situation;
        int kind;
        QString text;
        StocktakeStore::DocumentKind document;
    };
    using DK = StocktakeStore::DocumentKind;
    const QList<Row> rows{
        {"scanned and in stock here",
         [](const Book &b) { return hold(b.dm, kItem) && addStock(b.dm, kItem, 1); },
         -1,
         {},
         DK::None},
        {"same item in other letter case",
         [](const Book &b) { return hold(b.dm, u"abc-1"_s) && addStock(b.dm, u"ABC-1"_s, 1); },
         -1,
         {},
         DK::None},
        {"in another warehouse",
         [](const Book &b) {
             // Registered, held and stocked only in the second warehouse: explained by where it
             // is, with no document.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStock(b.dm, kItem, b.otherPlace.toInt());
         },
         int(Kind::OtherPlace), u"在仓库“二号仓库”中"_s, DK::None},
        {"another warehouse wins over an order",
         [](const Book &b) {
             // Unregistered, stocked elsewhere and also ordered: the warehouse explanation is
             // expected, not the order.
             return hold(b.dm, kItem) && addStock(b.dm, kItem, b.otherPlace.toInt()) &&
                    addOrder(b.dm, u"DD-2026-00001"_s, u"2026-02-01"_s, u"华东纺织"_s, kItem);
         },
         int(Kind::OtherPlace), u"在仓库“二号仓库”中"_s, DK::None},
        {"issued on a stock-out",
         [](const Book &b) {
             // Received into warehouse 1, then issued to the customer: Issued, with document kind
             // StockOut.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem) &&
                    addStockDocument(b.dm, true, u"CK-2026-00001"_s, u"2026-02-01"_s, b.client, kItem);
         },
         int(Kind::Issued), u"已由出库单 CK-2026-00001 发给客户“华东纺织”"_s, DK::StockOut},
        {"issued the day it came in",
         [](const Book &b) {
             // Both documents carry the same date and the stock-out is written first; Issued is
             // still expected.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, true, u"CK-2026-00001"_s, u"2026-01-05"_s, b.client, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem);
         },
         int(Kind::Issued), u"已由出库单 CK-2026-00001 发给客户“华东纺织”"_s, DK::StockOut},
        {"issued on a stock-out dated before its receipt, written after it",
         [](const Book &b) {
             // The receipt is dated after the stock-out. MoveSeq is set to StoreFlag + 1, so the
             // stock-out ranks after the receipt by sequence though earlier by date, and Issued is
             // expected.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-03-05"_s, u"1"_s, kItem) &&
                    addStockDocument(b.dm, true, u"CK-2026-00001"_s, u"2026-02-01"_s, b.client, kItem) &&
                    run(b.dm, u"UPDATE TabStoreDuct SET MoveSeq = StoreFlag + 1"_s);
         },
         int(Kind::Issued), u"已由出库单 CK-2026-00001 发给客户“华东纺织”"_s, DK::StockOut},
        {"issued on a requisition",
         [](const Book &b) {
             // The false flag writes a requisition to a department: Issued, with document kind
             // Requisition.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem) &&
                    addProductionDocument(b.dm, false, u"LL-2026-00001"_s, u"2026-01-20"_s, u"一车间"_s,
                                          kItem);
         },
         int(Kind::Issued), u"已由领料单 LL-2026-00001 领给“一车间”"_s, DK::Requisition},
        {"issued on a requisition to a project and a person",
         [](const Book &b) {
             // The department is cleared and a project and a person are set directly in
             // tabDuctOut, so the explanation names both.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem) &&
                    addProductionDocument(b.dm, false, u"LL-2026-00001"_s, u"2026-01-20"_s, QString(),
                                          kItem) &&
                    run(b.dm,
                        u"UPDATE tabDuctOut SET ContractNo = 'GC-8', GetMan = '周八', GetDuctDept = NULL"_s);
         },
         int(Kind::Issued), u"已由领料单 LL-2026-00001 领给“工程GC-8的周八”"_s, DK::Requisition},
        {"issued on a requisition to a project",
         [](const Book &b) {
             // An empty department is passed and only the project is set, so the recipient text
             // shows the project alone.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem) &&
                    addProductionDocument(b.dm, false, u"LL-2026-00001"_s, u"2026-01-20"_s, QString(),
                                          kItem) &&
                    run(b.dm, u"UPDATE tabDuctOut SET ContractNo = 'GC-8'"_s);
         },
         int(Kind::Issued), u"已由领料单 LL-2026-00001 领给“工程GC-8”"_s, DK::Requisition},
        {"issue wins over an order",
         [](const Book &b) {
             // Ordered, then issued later: the stock-out explains it rather than the order.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addOrder(b.dm, u"DD-2026-00001"_s, u"2026-01-10"_s, u"华东纺织"_s, kItem) &&
                    addStockDocument(b.dm, true, u"CK-2026-00001"_s, u"2026-02-01"_s, b.client, kItem);
         },
         int(Kind::Issued), u"已由出库单 CK-2026-00001 发给客户“华东纺织”"_s, DK::StockOut},
        {"reserved by an order",
         [](const Book &b) {
             // Registered and ordered but never received: Reserved, with no document kind.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addOrder(b.dm, u"DD-2026-00001"_s, u"2026-01-10"_s, u"华东纺织"_s, kItem);
         },
         int(Kind::Reserved), u"已被订单 DD-2026-00001 预订（客户“华东纺织”）"_s, DK::None},
        {"received, left stock without a document",
         [](const Book &b) {
             // Received but neither stocked nor issued: LeftStock, with the stock-in as its last
             // document.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem);
         },
         int(Kind::LeftStock),
         u"不在任何仓库的库存中，没有出库单据（最后单据：入库单 RK-2026-00001，2026-01-05）"_s, DK::StockIn},
        {"returned after its issue, not in stock",
         [](const Book &b) {
             // Requisitioned, then returned (true), yet not back in stock: LeftStock, naming the
             // return as its last document.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) &&
                    addProductionDocument(b.dm, false, u"LL-2026-00001"_s, u"2026-01-20"_s, u"一车间"_s,
                                          kItem) &&
                    addProductionDocument(b.dm, true, u"TL-2026-00001"_s, u"2026-03-01"_s, u"一车间"_s,
                                          kItem);
         },
         int(Kind::LeftStock),
         u"不在任何仓库的库存中，没有出库单据（最后单据：退料单 TL-2026-00001，2026-03-01）"_s, DK::Return},
        {"never received", [](const Book &b) { return hold(b.dm, kItem) && addProduct(b.dm, kItem); },
         int(Kind::NeverReceived), u"从未入库"_s, DK::None},
        {"not registered", [](const Book &b) { return hold(b.dm, kItem); }, int(Kind::Unregistered),
         u"未登记"_s, DK::None},
        {"registered twice, never received",
         [](const Book &b) {
             // Registered a second time under another name, yet only one NeverReceived difference
             // is expected.
             return hold(b.dm, kItem) && addProduct(b.dm, kItem) && addProduct(b.dm, kItem, u"重复"_s);
         },
         int(Kind::NeverReceived), u"从未入库"_s, DK::None},
        {"registered twice, missing",
         [](const Book &b) {
             // Not held, registered twice and stocked: one Missing difference. The product name
             // comes from the first registration, checked below.
             return addProduct(b.dm, kItem) && addProduct(b.dm, kItem, u"重复"_s) &&
                    addStock(b.dm, kItem, 1) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem);
         },
         int(Kind::Missing), u"缺失（最后单据：入库单 RK-2026-00001，2026-01-05）"_s, DK::StockIn},
        {"missing, received on a stock-in",
         [](const Book &b) {
             // Not held but stocked in warehouse 1: Missing, explained by its stock-in.
             return addProduct(b.dm, kItem) && addStock(b.dm, kItem, 1) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem);
         },
         int(Kind::Missing), u"缺失（最后单据：入库单 RK-2026-00001，2026-01-05）"_s, DK::StockIn},
        {"missing, back in from a return",
         [](const Book &b) {
             // Stock-in, then a requisition and a return on the same date: the return is named as
             // the last document.
             return addProduct(b.dm, kItem) && addStock(b.dm, kItem, 1) &&
                    addStockDocument(b.dm, false, u"RK-2026-00001"_s, u"2026-01-05"_s, u"1"_s, kItem) &&
                    addProductionDocument(b.dm, false, u"LL-2026-00001"_s, u"2026-03-01"_s, u"一车间"_s,
                                          kItem) &&
                    addProductionDocument(b.dm, true, u"TL-2026-00001"_s, u"2026-03-01"_s, u"一车间"_s,
                                          kItem);
         },
         int(Kind::Missing), u"缺失（最后单据：退料单 TL-2026-00001，2026-03-01）"_s, DK::Return},
        {"missing without a document", [](const Book &b) { return addStock(b.dm, kItem, 1); },
         int(Kind::Missing), u"缺失（没有单据）"_s, DK::None},
        {"in stock elsewhere and not scanned",
         [](const Book &b) { return addStock(b.dm, kItem, b.otherPlace.toInt()); },
         -1,
         {},
         DK::None},
    };
    // Every engine with every situation, so each engine is checked against each expected
    // explanation.
    for (const QString &engine : testsupport::engines())
        for (const Row &r : rows)
            QTest::newRow(qPrintable(engine + u": "_s + QLatin1String(r.name)))
                << engine << r.situation << r.kind << r.text << int(r.document);
}

void TestStocktakeStore::explanations() {
    QFETCH(QString, engine);
    QFETCH(Situation, situation);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, document);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    // Each situation gets the second warehouse and the customer, whether or not it uses them.
    const Book b{dm, addPlace(dm, u"二号仓库"_s), addCustomer(dm, u"华东纺织"_s)};
    QVERIFY(!b.otherPlace.isEmpty() && b.otherPlace != u"1"_s && !b.client.isEmpty());
    // kAgreed is held and stocked in warehouse 1, so it must never be listed; any extra row fails
    // the size check.
    QVERIFY(addProduct(dm, kAgreed) && hold(dm, kAgreed) && addStock(dm, kAgreed, 1));
    QVERIFY(situation(b));

    // explain fills found with the differences for warehouse 1 and returns false on failure,
    // leaving the reason in error().
    StocktakeStore store(*dm);
    QList<StocktakeStore::Difference> found;
    QVERIFY2(store.explain(u"1"_s, &found), qPrintable(store.error()));
    // Rows with kind -1 expect no difference at all, not even for kItem.
    if (kind < 0) {
        QVERIFY2(found.isEmpty(), qPrintable(describe(found)));
        return;
    }
    QCOMPARE(found.size(), 1);
    const StocktakeStore::Difference &d = found.first();
    QCOMPARE(d.barcode, kItem);
    QCOMPARE(int(d.kind), kind);
    QCOMPARE(StocktakeStore::explanation(d), text);
    QCOMPARE(int(d.documentKind), document);
    // Items a stock-in could take must carry their registered product name.
    if (StocktakeStore::stockInTakes(d))
        QCOMPARE(d.productName, u"涤纶线"_s);
    // registered is set exactly when a product name was found.
    QCOMPARE(d.registered, !d.productName.isEmpty());
    if (d.kind == Kind::Unregistered)
        QVERIFY(d.productName.isEmpty());
    if (d.kind == Kind::Missing && d.documentKind != StocktakeStore::DocumentKind::None)
        QCOMPARE(d.productName, u"涤纶线"_s); // the first product of a barcode registered twice
    if (d.kind == Kind::OtherPlace)
        QCOMPARE(d.placeId, b.otherPlace);
}

// Thousands of items of every kind: the same explanations as one at a time, two statements.
void TestStocktakeStore::manyItemsInTwoStatements() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    const QString other = addPlace(dm, u"二号仓库"_s);
    const QString client = addCustomer(dm, u"华东纺织"_s);
    QVERIFY(!other.isEmpty() && !client.isEmpty());
    // i % 5: 0 agreed, 1 in the other warehouse, 2 issued, 3 not registered, 4 missing.
    const int n = 2500;
    // Barcodes are 69 followed by i padded to eight digits; i = 7 gives 6900000007. Barcode order
    // therefore matches i, and mid(2) gives i back.
    const auto code = [](int i) { return u"69%1"_s.arg(i, 8, 10, QLatin1Char('0')); };
    // One transaction wraps all 2500 setups, and COMMIT must succeed before the store reads.
    QVERIFY(run(dm, u"BEGIN"_s));
    for (int i = 0; i < n; ++i) {
        const QString c = code(i);
        bool ok = true;
        switch (i % 5) {
        case 0:
            ok = addProduct(dm, c) && hold(dm, c) && addStock(dm, c, 1);
            break;
        case 1:
            // Not registered, yet stocked in the other warehouse: expected as OtherPlace rather
            // than Unregistered.
            ok = hold(dm, c) && addStock(dm, c, other.toInt());
            break;
        case 2:
            ok = addProduct(dm, c) && hold(dm, c) &&
                 addStockDocument(dm, true, u"CK-"_s + c, u"2026-02-01"_s, client, c);
            break;
        case 3:
            ok = hold(dm, c);
            break;
        case 4:
            // Registered and stocked in warehouse 1 but not held: missing.
            ok = addProduct(dm, c) && addStock(dm, c, 1);
            break;
        }
        QVERIFY2(ok, qPrintable(c));
    }
    QVERIFY(run(dm, u"COMMIT"_s));

    StocktakeStore store(*dm);
    QList<StocktakeStore::Difference> found;
    QVERIFY2(store.explain(u"1"_s, &found), qPrintable(store.error()));
    // 2500 / 5 * 4 = 2000: every item except the agreeing fifth.
    QCOMPARE(found.size(), n / 5 * 4);
    QMap<int, int> perKind;
    for (const StocktakeStore::Difference &d : std::as_const(found)) {
        ++perKind[int(d.kind)];
        // mid(2) drops the 69 prefix, and toInt reads the padded digits back as i.
        const int i = d.barcode.mid(2).toInt();
        switch (i % 5) {
        case 1:
            QCOMPARE(StocktakeStore::explanation(d), u"在仓库“二号仓库”中"_s);
            break;
        case 2:
            QCOMPARE(StocktakeStore::explanation(d), u"已由出库单 CK-%1 发给客户“华东纺织”"_s.arg(d.barcode));
            break;
        case 3:
            QCOMPARE(int(d.kind), int(Kind::Unregistered));
            break;
        case 4:
            QCOMPARE(StocktakeStore::explanation(d), u"缺失（没有单据）"_s);
            QCOMPARE(d.productName, u"涤纶线"_s);
            break;
        // Items with i % 5 == 0 agree and must not appear.
        default:
            QFAIL(qPrintable(u"agreed item listed: "_s + d.barcode));
        }
    }
    QCOMPARE(perKind.value(int(Kind::OtherPlace)), n / 5);
    QCOMPARE(perKind.value(int(Kind::Issued)), n / 5);
    QCOMPARE(perKind.value(int(Kind::Unregistered)), n / 5);
    QCOMPARE(perKind.value(int(Kind::Missing)), n / 5);
    // The held side first, then the missing, each in barcode order.
    for (int i = 1; i < found.size(); ++i) {
        // Once a Missing row appears, every later row is Missing too. Within each side barcodes
        // strictly increase, which also rules out duplicates.
        const bool sameSide = (found[i - 1].kind == Kind::Missing) == (found[i].kind == Kind::Missing);
        QVERIFY(found[i - 1].kind != Kind::Missing || found[i].kind == Kind::Missing);
        if (sameSide)
            QVERIFY(found[i - 1].barcode < found[i].barcode);
    }
}

// Both issued, but one has left the registry since: a stock-in would refuse it, so it is not offered.
void TestStocktakeStore::stockInTakesRegisteredItemsOnly() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    const QString client = addCustomer(dm, u"华东纺织"_s);
    // Only the first barcode is registered. Both are held and issued on their own stock-outs, so
    // both are Issued, but only the first may go to a stock-in.
    QVERIFY(addProduct(dm, u"6901000001"_s));
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s}) {
        QVERIFY(hold(dm, b));
        QVERIFY(addStockDocument(dm, true, u"CK-"_s + b, u"2026-02-01"_s, client, b));
    }
    StocktakeStore store(*dm);
    QList<StocktakeStore::Difference> found;
    QVERIFY2(store.explain(u"1"_s, &found), qPrintable(store.error()));
    // Listed in barcode order, so found[0] is 6901000001.
    QCOMPARE(found.size(), 2);
    QCOMPARE(int(found[0].kind), int(Kind::Issued));
    QCOMPARE(int(found[1].kind), int(Kind::Issued));
    QVERIFY(found[0].registered && StocktakeStore::stockInTakes(found[0]));
    QVERIFY(!found[1].registered && !StocktakeStore::stockInTakes(found[1]));
}

void TestStocktakeStore::failedLookUpExplainsNothing() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    // One held and one missing item give the lookups rows to explain.
    QVERIFY(hold(dm, kItem) && addStock(dm, u"6901000002"_s, 1));
    // Dropping an order table makes the order lookup fail on either engine.
    QVERIFY(run(dm, u"DROP TABLE tabOrderSub"_s));
    StocktakeStore store(*dm);
    // found starts non-empty, so the check shows that a failed explain clears it instead of
    // leaving stale rows.
    QList<StocktakeStore::Difference> found{StocktakeStore::Difference{}};
    QVERIFY(!store.explain(u"1"_s, &found));
    QVERIFY(found.isEmpty());
    // "taborders" matches the dropped tabOrderSub in any letter case.
    QVERIFY2(store.error().contains(u"taborders"_s, Qt::CaseInsensitive), qPrintable(store.error()));
}

QTEST_MAIN(TestStocktakeStore)
#include "tst_stocktakestore.moc"
