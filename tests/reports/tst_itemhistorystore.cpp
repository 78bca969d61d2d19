// The item history store on a real book, both engines: every kind of event of an item that went
// the whole road, in order with its document, warehouse, party and persons; the state of items
// in stock, issued, used by production, never received and not registered; barcodes with quotes
// and in other letter case; and the order of events on one day.
#include "ductoutstore.h"
#include "historyfixture.h"
#include "itemhistorystore.h"
#include "stockbillstore.h"
#include "testbook.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace historyfixture;

// Registers ItemEvent with the meta-type system so that orderOfEvents_data can hold a
// QList<ItemEvent> column and orderOfEvents can fetch it.
Q_DECLARE_METATYPE(ItemEvent)

namespace {

// Adds one data row per engine from testsupport::engines(), tagged with the engine name, so each
// test that uses it runs once on every engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// One event as "kind|date|number|place|party|handler|maker|quantity|remark".
QString line(const ItemEvent &e) {
    // Empty fields keep their separators, so a string such as "条码生成||||||||" still pins each field
    // to its place. It means a label event whose eight fields after the kind are all empty.
    return QStringList{ItemHistoryStore::kindText(e.kind),
                       e.date,
                       e.number,
                       e.place,
                       e.party,
                       e.handler,
                       e.maker,
                       e.quantity,
                       e.remark}
        .join(u'|');
}

// Keeps the events in the store's order, so comparing the result against an expected list checks
// both the content and the order.
QStringList lines(const ItemHistory &h) {
    QStringList out;
    for (const ItemEvent &e : h.events)
        out << line(e);
    return out;
}

// The number is the kind text followed by the serial, so StockIn with serial 5 gives "商品入库5".
// orderOfEvents reads only these numbers, and each one names both the kind and the row. A moveSeq
// of 0 means the event has no movement sequence.
ItemEvent makeEvent(ItemEvent::Kind kind, const QString &date, qint64 serial, qint64 moveSeq = 0) {
    ItemEvent e;
    e.kind = kind;
    e.date = date;
    e.serial = serial;
    e.moveSeq = moveSeq;
    e.number = ItemHistoryStore::kindText(kind) + QString::number(serial);
    return e;
}

} // namespace

// Each test slot has a _data twin that supplies its rows; most rows are just the engine.
// orderOfEvents needs no book, because it sorts hand-made events.
class TestItemHistoryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole road of one item, oldest first, with each document's number, date, warehouse,
    // supplier / client / project, persons and quantity; the document IDs open the right headers.
    void wholeLifeInOrder_data() { addEngineRows(); }
    // Seeds the fixture book, looks up HT0001, and checks the product card, every event line in
    // order, the document IDs, and the current state.
    void wholeLifeInOrder() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY(f.ok);

        ItemHistoryStore store(*book.dm());
        ItemHistory h;
        // lookUp returns false only when a statement fails, as failedStatementIsReported shows.
        // The store's error is printed in that case.
        QVERIFY2(store.lookUp(u"HT0001"_s, &h), qPrintable(store.error()));
        QVERIFY(h.registered);
        QCOMPARE(h.product.barcode, u"HT0001"_s);
        QCOMPARE(h.product.name, u"涤纶丝"_s);
        QCOMPARE(h.product.specs, u"150D"_s);
        QCOMPARE(h.product.registeredOn, u"2026-01-05"_s);
        QCOMPARE(h.product.picture, picturePng());

        // The first two events, registration and label, carry no document. Each of the other seven
        // is one document line, in date order.
        const QStringList expected = {
            u"条码登记|2026-01-05|||||||涤纶丝"_s,
            u"条码生成||||||||"_s,
            u"商品入库|2026-02-01|RK-1|主仓库|华丰纺织|张三|admin|100|备注RK-1"_s,
            u"客户订单|2026-02-01|DD-1||李四商行||王五||加急"_s,
            u"商品出库|2026-02-10|CK-1|主仓库|1普通客户|赵六|admin|100|备注CK-1"_s,
            u"生产退料|2026-02-15|TL-1|二号仓库|GC-7 / 甲班|孙七|admin|100|"_s,
            u"生产领料|2026-02-20|LL-1|二号仓库|GC-8|周八|admin|100|"_s,
            u"商品入库|2026-03-01|RK-2|主仓库|华丰纺织|张三|admin|100|备注RK-2"_s,
            u"客户订单|2026-03-02|DD-2||钱九贸易||王五||加急"_s,
        };
        QCOMPARE(lines(h), expected);

        // Each document event carries the ID of its own header.
        const QStringList numbers = {u"RK-1"_s, u"DD-1"_s, u"CK-1"_s, u"TL-1"_s,
                                     u"LL-1"_s, u"RK-2"_s, u"DD-2"_s};
        // Starts at index 2 to skip registration and label, so event i pairs with numbers.at(i -
        // 2). For example, event 4 is CK-1. f.ids maps each seeded document number to its header
        // ID.
        for (int i = 2; i < h.events.size(); ++i) {
            QCOMPARE(h.events.at(i).number, numbers.at(i - 2));
            QCOMPARE(h.events.at(i).documentId, f.ids.value(numbers.at(i - 2)));
            QVERIFY(ItemHistoryStore::hasDocument(h.events.at(i)));
        }
        // Registration and label events have no document ID, so hasDocument is false for them.
        QVERIFY(!ItemHistoryStore::hasDocument(h.events.at(0)));
        QVERIFY(!ItemHistoryStore::hasDocument(h.events.at(1)));

        // Now: in 主仓库 since the second stock-in, held by both orders.
        QVERIFY(h.state.inStock);
        QCOMPARE(h.state.place, u"主仓库"_s);
        QCOMPARE(h.state.stockSince, u"2026-03-01"_s);
        // Each order holding the item is listed as "number（party）". stateText joins these with "、"
        // after the stock clause.
        QVERIFY(h.state.reservedMark);
        QCOMPARE(h.state.reservedBy, (QStringList{u"DD-1（李四商行）"_s, u"DD-2（钱九贸易）"_s}));
        // Index 7 is RK-2, the last event that moves the item. DD-2 at index 8 only reserves it,
        // so it does not count as a movement.
        QCOMPARE(h.state.lastMovement, 7);
        QCOMPARE(ItemHistoryStore::stateText(h),
                 u"在库：仓库“主仓库”，2026-03-01入库；已被订单DD-1（李四商行）、DD-2（钱九贸易）预订"_s);
    }

    // Where an item stands now, as the state line says it, and which barcodes are found at all:
    // letter case does not matter, quotes are data, an unknown barcode is no failure.
    void stateOfItems_data() {
        // A barcode row gives the expected registration flag, the event count, and the full state
        // line.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("state");
        for (const QString &e : testsupport::engines()) {
            auto row = [&e](const char *name) -> QTestData & {
                // Row tags join engine and case, for example an engine name followed by "-issued".
                return QTest::newRow(qPrintable(e + u'-' + QLatin1String(name)));
            };
            // HT0002 has three events: registration, stock-in RK-1, and stock-out CK-2.
            row("issued") << e << u"HT0002"_s << true << 3
                          << u"已出库：出库单CK-2（2026-02-12）发给客户“1普通客户”"_s;
            row("requisitioned") << e << u"HT0003"_s << true << 3
                                 << u"已领用：生产领料单LL-1（2026-02-20）工程“GC-8”"_s;
            // Registered but never received: the only event is the registration, and the state
            // says so.
            row("never received") << e << u"HT0004"_s << true << 1 << u"从未入库"_s;
            row("quotes") << e << quoted() << true << 2 << u"在库：仓库“主仓库”，2026-02-01入库"_s;
            row("other letter case") << e << u" ht0002 "_s << true << 3
                                     << u"已出库：出库单CK-2（2026-02-12）发给客户“1普通客户”"_s;
            // An unknown barcode is not a failure. lookUp succeeds with registered false and no
            // events.
            row("unknown") << e << u"NOPE-1"_s << false << 0
                           << u"条码NOPE-1未登记：条码登记表中没有这个条码。"_s;
            // The quotes are matched as plain data. Nothing is found, and the text appears
            // unchanged in the state line.
            row("quote injection") << e << u"x' OR '1'='1"_s << false << 0
                                   << u"条码x' OR '1'='1未登记：条码登记表中没有这个条码。"_s;
        }
    }
    void stateOfItems() {
        QFETCH(QString, engine);
        QFETCH(QString, barcode);
        QFETCH(bool, registered);
        QFETCH(int, events);
        QFETCH(QString, state);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        ItemHistoryStore store(*book.dm());
        ItemHistory h;
        QVERIFY2(store.lookUp(barcode, &h), qPrintable(store.error()));
        QCOMPARE(h.barcode, barcode.trimmed());
        QCOMPARE(h.registered, registered);
        QCOMPARE(h.events.size(), events);
        QCOMPARE(ItemHistoryStore::stateText(h), state);
        // A registered item's history always starts with its registration event.
        if (registered)
            QCOMPARE(h.events.first().kind, ItemEvent::Registered);
        // An empty barcode reads nothing and says nothing.
        QVERIFY(store.lookUp(u"  "_s, &h));
        QVERIFY(h.events.isEmpty());
        QCOMPARE(ItemHistoryStore::stateText(h), QString());
    }

    // Events of a product that is gone from the registry are still shown, and the state says
    // the barcode is not registered.
    void eventsOfARemovedProduct_data() { addEngineRows(); }
    void eventsOfARemovedProduct() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        // Removes only the registry row. The stock documents that name HT0002 stay in the book.
        QVERIFY(run(book.dm(), u"DELETE FROM tabProduct WHERE ProductNO = 'HT0002'"_s));
        ItemHistoryStore store(*book.dm());
        ItemHistory h;
        QVERIFY2(store.lookUp(u"HT0002"_s, &h), qPrintable(store.error()));
        QVERIFY(!h.registered);
        // No registration event appears, because it comes from the registry row that was just
        // deleted.
        QCOMPARE(lines(h),
                 (QStringList{u"商品入库|2026-02-01|RK-1|主仓库|华丰纺织|张三|admin|100|备注RK-1"_s,
                              u"商品出库|2026-02-12|CK-2|主仓库|1普通客户|赵六|admin|100|备注CK-2"_s}));
        // The not-registered notice comes first, then "；" and the issued state taken from the
        // remaining documents.
        QCOMPARE(
            ItemHistoryStore::stateText(h),
            u"条码HT0002未登记：条码登记表中没有这个条码。；已出库：出库单CK-2（2026-02-12）发给客户“1普通客户”"_s);
    }

    // A failed statement is reported, not read as an empty history.
    void failedStatementIsReported_data() { addEngineRows(); }
    void failedStatementIsReported() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        // With the order lines table gone, the part of the lookup that reads orders cannot run.
        QVERIFY2(book.dm()->ExecCom2(u"DROP TABLE tabOrderSub"_s, 0), qPrintable(book.dm()->lastError()));
        ItemHistoryStore store(*book.dm());
        ItemHistory h;
        QVERIFY(!store.lookUp(u"HT0001"_s, &h));
        QVERIFY(!store.error().isEmpty());
    }

    // The same day's road saved through the documents' own stores: the history lists it in the
    // order it happened, not by kind.
    void sameDayRoadAsSaved_data() { addEngineRows(); }
    // All four bills are dated 2026-04-01. By kind alone, the requisition LL-1 would sort after
    // the stock-out, so the expected order shows that the saved movement sequence decides.
    void sameDayRoadAsSaved() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // Registers SD-1 on the same day as the bills, so even its registration falls on that day.
        QVERIFY(run(dm, u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, indate, isOut) "
                        u"VALUES ('SD-1', '线轴', '个', '2026-04-01', 0)"_s));
        const QDate day(2026, 4, 1);
        // Every bill shares the day and placeId "1". supplyId holds the party and is left empty
        // for the two production bills.
        auto header = [&day](const QString &number, const QString &client) {
            BillHeader h;
            h.number = number;
            h.date = day;
            h.supplyId = client;
            h.placeId = u"1"_s;
            h.giveMan = u"张三"_s;
            h.getMan = u"admin"_s;
            return h;
        };
        // Passes on only the lines its store accepted, so each bill saves just the lines its own
        // check let through.
        auto lines = [](const QList<StockBillStore::Check> &checks) {
            QList<RepairRecordsub> out;
            for (const StockBillStore::Check &c : checks)
                if (c.verdict == StockBillStore::Verdict::Accepted)
                    out << c.line;
            return out;
        };
        StockBillStore in(*dm, StockBillStore::StockIn);
        StockBillStore out(*dm, StockBillStore::StockOut);
        DuctOutStore req(*dm, DuctOutStore::Requisition);
        DuctOutStore ret(*dm, DuctOutStore::Return);
        BillHeader h = header(u"RK-2026-00001"_s, u"1"_s);
        // Saves in the order in, requisition, return, out. This is the order the history must
        // reproduce.
        QVERIFY2(in.save(&h, true, lines(in.checkStockIn({u"SD-1"_s}))), qPrintable(in.error()));
        h = header(u"LL-1"_s, QString());
        QVERIFY2(req.save(&h, true, lines(req.checkRequisition({u"SD-1"_s}, u"1"_s, u"主仓库"_s))),
                 qPrintable(req.error()));
        h = header(u"TL-1"_s, QString());
        QVERIFY2(ret.save(&h, true, lines(ret.checkReturn({u"SD-1"_s}))), qPrintable(ret.error()));
        h = header(u"CK-2026-00001"_s, u"2"_s);
        QVERIFY2(out.save(&h, true, lines(out.checkStockOut({u"SD-1"_s}, u"1"_s, u"主仓库"_s))),
                 qPrintable(out.error()));
        ItemHistoryStore store(*dm);
        ItemHistory history;
        QVERIFY2(store.lookUp(u"SD-1"_s, &history), qPrintable(store.error()));
        QStringList got;
        for (const ItemEvent &e : history.events)
            got << ItemHistoryStore::kindText(e.kind) + u' ' + e.number;
        QCOMPARE(got, (QStringList{u"条码登记 "_s, u"商品入库 RK-2026-00001"_s, u"生产领料 LL-1"_s,
                                   u"生产退料 TL-1"_s, u"商品出库 CK-2026-00001"_s}));
        // Index 4 is CK-2026-00001, the last movement. After it the item is out of stock.
        QCOMPARE(history.state.lastMovement, 4);
        QVERIFY(!history.state.inStock);
    }

    // Oldest first: by date; an undated label right after the registration; on one day the
    // movements as they happened (the movement sequence); lines without one before those with
    // one, among themselves by the kind order (in before reserved before out), then by row.
    void orderOfEvents_data() {
        QTest::addColumn<QList<ItemEvent>>("events");
        QTest::addColumn<QString>("registeredOn");
        QTest::addColumn<QStringList>("order");
        using K = ItemEvent;
        // Dates are ISO strings, so sorting by date puts 01-01, then 02-01, then 03-01 first to
        // last, whatever the input order.
        QTest::newRow("by date") << QList<ItemEvent>{makeEvent(K::StockOut, u"2026-03-01"_s, 1),
                                                     makeEvent(K::StockIn, u"2026-02-01"_s, 2),
                                                     makeEvent(K::Registered, u"2026-01-01"_s, 3)}
                                 << u"2026-01-01"_s
                                 << QStringList{u"条码登记3"_s, u"商品入库2"_s, u"商品出库1"_s};
        // With no movement sequence, one day sorts by kind: in, return, order, out, requisition.
        // Input serials 5 to 1 therefore come out as 5, 4, 3, 2, 1.
        QTest::newRow("one day by kind")
            << QList<ItemEvent>{makeEvent(K::Requisition, u"2026-02-01"_s, 1),
                                makeEvent(K::StockOut, u"2026-02-01"_s, 2),
                                makeEvent(K::Reserved, u"2026-02-01"_s, 3),
                                makeEvent(K::Return, u"2026-02-01"_s, 4),
                                makeEvent(K::StockIn, u"2026-02-01"_s, 5)}
            << u"2026-01-01"_s
            << QStringList{u"商品入库5"_s, u"生产退料4"_s, u"客户订单3"_s, u"商品出库2"_s, u"生产领料1"_s};
        // Taken in, issued to production, back, sold: all on one day.
        QTest::newRow("one day by movement sequence")
            << QList<ItemEvent>{makeEvent(K::StockOut, u"2026-02-01"_s, 1, 14),
                                makeEvent(K::Return, u"2026-02-01"_s, 2, 13),
                                makeEvent(K::Requisition, u"2026-02-01"_s, 3, 12),
                                makeEvent(K::StockIn, u"2026-02-01"_s, 4, 11),
                                makeEvent(K::Registered, u"2026-02-01"_s, 5)}
            << u"2026-02-01"_s
            << QStringList{u"条码登记5"_s, u"商品入库4"_s, u"生产领料3"_s, u"生产退料2"_s, u"商品出库1"_s};
        // The sequence wins over kind. The stock-out with sequence 21 comes before the stock-in
        // with 23, even though kind order would put the stock-in first.
        QTest::newRow("sold, then ordered and taken in again, on one day")
            << QList<ItemEvent>{makeEvent(K::StockIn, u"2026-02-01"_s, 1, 23),
                                makeEvent(K::Reserved, u"2026-02-01"_s, 2, 22),
                                makeEvent(K::StockOut, u"2026-02-01"_s, 3, 21)}
            << QString() << QStringList{u"商品出库3"_s, u"客户订单2"_s, u"商品入库1"_s};
        // moveSeq 0 counts as having no sequence, so the stock-out with 0 sorts before the
        // stock-in with 5.
        QTest::newRow("lines from before the sequence first")
            << QList<ItemEvent>{makeEvent(K::StockIn, u"2026-02-01"_s, 1, 5),
                                makeEvent(K::StockOut, u"2026-02-01"_s, 2, 0)}
            << QString() << QStringList{u"商品出库2"_s, u"商品入库1"_s};
        // Same day, same kind, no sequence: the lower serial comes first, so 4 is listed before 9.
        QTest::newRow("one day one kind by row")
            << QList<ItemEvent>{makeEvent(K::StockIn, u"2026-02-01"_s, 9),
                                makeEvent(K::StockIn, u"2026-02-01"_s, 4)}
            << QString() << QStringList{u"商品入库4"_s, u"商品入库9"_s};
        // The undated label goes right after the registration, which sorts first on its own day.
        // It is therefore ahead of the stock-in dated the same day.
        QTest::newRow("label after registration")
            << QList<ItemEvent>{makeEvent(K::StockIn, u"2026-01-02"_s, 1),
                                makeEvent(K::LabelMade, QString(), 7),
                                makeEvent(K::Registered, u"2026-01-02"_s, 2)}
            << u"2026-01-02"_s << QStringList{u"条码登记2"_s, u"条码生成7"_s, u"商品入库1"_s};
        // With no registration date and no registration event, the undated label sorts before
        // every dated event.
        QTest::newRow("label of an undated registration first")
            << QList<ItemEvent>{makeEvent(K::StockIn, u"2026-01-02"_s, 1),
                                makeEvent(K::LabelMade, QString(), 7)}
            << QString() << QStringList{u"条码生成7"_s, u"商品入库1"_s};
    }
    void orderOfEvents() {
        QFETCH(QList<ItemEvent>, events);
        QFETCH(QString, registeredOn);
        QFETCH(QStringList, order);
        // Sorts the list in place through the pointer. registeredOn decides where undated label
        // events go.
        ItemHistoryStore::sortEvents(&events, registeredOn);
        QStringList got;
        for (const ItemEvent &e : events)
            got << e.number;
        QCOMPARE(got, order);
    }
};

// The store tests need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestItemHistoryStore)
#include "tst_itemhistorystore.moc"
