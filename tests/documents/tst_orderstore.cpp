// The statements of customer orders on both engines: the hand-over lookup, what a save writes,
// that the reservation mark follows the order lines (set at save, cleared when no order line holds
// the item any more), and that a failure midway leaves no trace.
#include "docfixture.h"
#include "messageservice.h"
#include "orderstore.h"
#include "testbook.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace docfixture;

namespace {

OrderHeader orderHeader(const QString &number) {
    OrderHeader h;
    h.number = number;
    h.date = QDate(2026, 3, 14);
    h.man = u"admin"_s;
    h.clientName = u"东方商场"_s;
    h.remark = u"样品"_s;
    return h;
}

QList<OrderRec> linesOf(const QStringList &barcodes) {
    QList<OrderRec> lines;
    for (const QString &b : barcodes) {
        OrderRec l;
        l.BarCode = b;
        l.Remark = u"备注-"_s + b;
        lines << l;
    }
    return lines;
}

// Inserts one stock row of quantity 1 for the barcode; isState is the reservation mark, 0 by
// default, and 1 lets a test start from an item already reserved by some other order.
bool addStock(const QString &barcode, int isState = 0) {
    return run(
        u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo, "
        u"isState) VALUES (?, 1, 0, 1, 1, '2026-01-05', '', ?)"_s,
        {barcode, isState});
}

// The marks of the items, "-" for an item without a stock row.
QString marks(const QStringList &barcodes) {
    // scalar gives an invalid QVariant when no stock row matches, and that case prints "-"; for
    // example P1 marked, P3 without stock and P5 unmarked read "1 - 0".
    QStringList out;
    for (const QString &b : barcodes) {
        const QVariant v = scalar(u"SELECT isState FROM tabStorage WHERE BarRecNo = ?"_s, {b});
        out << (v.isValid() ? v.toString() : u"-"_s);
    }
    return out.join(u' ');
}

// Lists the stored lines of one order as "BarCode=Remark" in insertion order (ORDER BY ID), so a
// comparison also checks that lines keep the order they were saved in.
QStringList orderLines(const QString &id) {
    QSqlQuery q(dm().database());
    q.prepare(u"SELECT BarCode, Remark FROM tabOrderSub WHERE Pid = ? ORDER BY ID"_s);
    // An empty id converts to 0 here, so for an order never saved the list comes back from Pid 0
    // rather than failing.
    q.addBindValue(id.toLongLong());
    // The result of exec is not checked: a failing query reads as an order without lines.
    q.exec();
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + u'=' + q.value(1).toString();
    return out;
}

} // namespace

class TstOrderStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkFindsRegisteredItems_data() { addEngineRows(); }
    void checkFindsRegisteredItems() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(
            run(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, "
                u"typeNO, chishu) VALUES ('ab-1', '涤纶线', '个', '150D', '白', '0.3', '12', '7', 1200)"_s));
        // The product exists only in tabProduct, with no stock row and no order line, and check
        // still accepts it.
        OrderStore store(dm());
        // Not in stock and never ordered: an order takes it all the same.
        const QList<OrderStore::Check> checks = store.check({u"AB-1"_s, u"NONE"_s});
        QCOMPARE(checks.size(), 2);
        QCOMPARE(checks[0].verdict, OrderStore::Verdict::Accepted);
        const OrderRec &l = checks[0].line;
        // The product row holds "ab-1" while "AB-1" is offered, so the lookup matches without
        // letter case and the line keeps the text as offered.
        QCOMPARE(l.BarCode, u"AB-1"_s); // as offered
        QCOMPARE(
            QStringList({l.ProductName, l.Specs, l.CUnit, l.Ply, l.ColorText, l.dNumber, l.TypeNO, l.chishu}),
            QStringList({u"涤纶线"_s, u"150D"_s, u"个"_s, u"0.3"_s, u"白"_s, u"12"_s, u"7"_s, u"1200"_s}));
        QVERIFY(l.Remark.isEmpty());
        // An ID of "-1" marks a line not stored yet, unlike the loaded lines further down, which
        // carry their real row ID.
        QCOMPARE(l.ID, u"-1"_s);
        QCOMPARE(checks[1].verdict, OrderStore::Verdict::Refused);
        QCOMPARE(checks[1].refusal, u"商品资料表中没有条码为：NONE的商品,该条码不能导入!"_s);
        // check reports refusals only through its returned list, never through the message
        // service.
        QVERIFY(msgs.shown.isEmpty());
    }

    void saveWritesOrderAndReservesItems_data() { addEngineRows(); }
    void saveWritesOrderAndReservesItems() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // P3 and P4 get products but no stock rows, P2 starts already marked, and P5 has stock but
        // is not ordered, so each branch of the marking is covered.
        for (const QString &b : {u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s})
            QVERIFY(addProduct(b));
        QVERIFY(addStock(u"P1"_s));
        QVERIFY(addStock(u"P2"_s, 1)); // reserved already by another order
        QVERIFY(addStock(u"P5"_s));    // not in this order
        OrderStore store(dm());
        OrderHeader h = orderHeader(u"CK-2026-00001"_s);
        // true saves a new order; save writes the assigned ID back into h.id, which the checks
        // below compare against the row.
        QCOMPARE(store.save(&h, true, linesOf({u"P3"_s, u"P1"_s, u"P2"_s, u"P4"_s})),
                 OrderStore::SaveResult::Saved);
        QSqlQuery q(dm().database());
        QVERIFY(q.exec(u"SELECT ID, OrderNo, OrderDate, Man, ClientName, Remark FROM tabOrder"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), h.id);
        QCOMPARE(q.value(1).toString(), u"CK-2026-00001"_s);
        QCOMPARE(TdmPublic::dateText(q.value(2)), u"2026-03-14"_s);
        QCOMPARE(q.value(3).toString(), u"admin"_s);
        QCOMPARE(q.value(4).toString(), u"东方商场"_s);
        QCOMPARE(q.value(5).toString(), u"样品"_s);
        QVERIFY(!q.next());
        QCOMPARE(orderLines(h.id),
                 QStringList({u"P3=备注-P3"_s, u"P1=备注-P1"_s, u"P2=备注-P2"_s, u"P4=备注-P4"_s}));
        // Traced: P1 is marked by this save, P2 stays 1, P3 and P4 have no stock row to mark, and
        // P5, outside the order, stays 0.
        QCOMPARE(marks({u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s, u"P5"_s}), u"1 1 - - 0"_s);
        // Loading gives the header and the lines back in their order.
        OrderHeader loaded;
        QVERIFY(store.loadHeader(OrderStore::Seek::ById, h.id, &loaded));
        QCOMPARE(loaded.number, h.number);
        QCOMPARE(loaded.date, h.date);
        QList<OrderRec> lines;
        QVERIFY(store.loadLines(h.id, &lines));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0].BarCode, u"P3"_s);
        // linesOf set neither name nor chishu, so loadLines fills them from the product data that
        // addProduct wrote.
        QCOMPARE(lines[0].ProductName, u"线轴"_s);
        QCOMPARE(lines[0].chishu, u"100"_s);
        QCOMPARE(lines[0].Remark, u"备注-P3"_s);
        QVERIFY(lines[0].ID != u"-1"_s);

        // A second save with other remarks rewrites every line.
        lines[1].Remark = u"改过"_s;
        // false resaves the loaded order in place: still one order, and the marks of the kept
        // items do not change.
        QCOMPARE(store.save(&loaded, false, lines), OrderStore::SaveResult::Saved);
        QCOMPARE(orderLines(h.id),
                 QStringList({u"P3=备注-P3"_s, u"P1=改过"_s, u"P2=备注-P2"_s, u"P4=备注-P4"_s}));
        QCOMPARE(count(u"tabOrder"_s), 1);
        QCOMPARE(marks({u"P1"_s, u"P2"_s, u"P5"_s}), u"1 1 0"_s);

        // The duplicate-number test looks at orders only, and writes nothing.
        OrderHeader again = orderHeader(u"CK-2026-00001"_s);
        // NumberTaken comes back before any write, so P5 stays unmarked and no second order
        // appears.
        QCOMPARE(store.save(&again, true, linesOf({u"P5"_s})), OrderStore::SaveResult::NumberTaken);
        QCOMPARE(count(u"tabOrder"_s), 1);
        QCOMPARE(marks({u"P5"_s}), u"0"_s);
        QVERIFY(msgs.shown.isEmpty());
    }

    // The mark stays true: an item is reserved exactly while some order line holds it.
    void reservationFollowsOrderLines_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected"); // marks of P1 P2 P3
        for (const QString &e : testsupport::engines()) {
            // Expected marks, traced: deleting A frees P1 and P3 while B still holds P2; deleting
            // B is refused; A resaved without P1 frees only P1; A resaved after P3 lost its
            // product frees only P3.
            QTest::newRow(qPrintable(e + u" delete order A"_s)) << e << u"deleteA"_s << u"0 1 0"_s;
            QTest::newRow(qPrintable(e + u" delete order B"_s)) << e << u"deleteB"_s << u"1 1 1"_s;
            QTest::newRow(qPrintable(e + u" resave A without P1"_s)) << e << u"dropP1"_s << u"0 1 1"_s;
            QTest::newRow(qPrintable(e + u" resave A after P3 lost its product"_s))
                << e << u"lostP3"_s << u"1 1 0"_s;
        }
    }
    void reservationFollowsOrderLines() {
        QFETCH(QString, engine);
        QFETCH(QString, change);
        QFETCH(QString, expected);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        for (const QString &b : {u"P1"_s, u"P2"_s, u"P3"_s}) {
            QVERIFY(addProduct(b));
            QVERIFY(addStock(b));
        }
        OrderStore store(dm());
        OrderHeader a = orderHeader(u"A"_s), b = orderHeader(u"B"_s);
        // B is saved before A, so A's P2 line is the later one; the deleteB row depends on this
        // order.
        QCOMPARE(store.save(&b, true, linesOf({u"P2"_s})), OrderStore::SaveResult::Saved);
        QCOMPARE(store.save(&a, true, linesOf({u"P1"_s, u"P2"_s, u"P3"_s})), OrderStore::SaveResult::Saved);
        QCOMPARE(marks({u"P1"_s, u"P2"_s, u"P3"_s}), u"1 1 1"_s);
        if (change == u"deleteA"_s) {
            QCOMPARE(store.deleteOrder(a.id), OrderStore::Outcome::Done);
            QCOMPARE(count(u"tabOrder"_s), 1);
        } else if (change == u"deleteB"_s) {
            // A's line of P2 came after B's: B is no longer P2's latest movement.
            QCOMPARE(store.deleteOrder(b.id), OrderStore::Outcome::Refused);
            // The refusal names the order that blocks the delete by its number.
            QVERIFY2(store.refusal().contains(u"订单 A"_s), qPrintable(store.refusal()));
            QCOMPARE(count(u"tabOrder"_s), 2);
        } else {
            if (change == u"lostP3"_s)
                QVERIFY(run(u"DELETE FROM tabProduct WHERE ProductNO = 'P3'"_s));
            QList<OrderRec> lines;
            QVERIFY(store.loadLines(a.id, &lines));
            if (change == u"dropP1"_s)
                lines.removeFirst();
            // Both branches arrive at two lines: P2 and P3 after dropping P1, or P1 and P2 once
            // P3's line is hidden.
            QCOMPARE(lines.size(), 2); // a line without its product is not shown
            QCOMPARE(store.save(&a, false, lines), OrderStore::SaveResult::Saved);
            QCOMPARE(orderLines(a.id).size(), 2);
        }
        QCOMPARE(marks({u"P1"_s, u"P2"_s, u"P3"_s}), expected);
    }

    // A statement failing in the middle leaves every table as it was.
    void failureMidwayChangesNothing_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("what");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" new order, marking"_s)) << e << u"newMark"_s;
            QTest::newRow(qPrintable(e + u" new order, lines"_s)) << e << u"newLines"_s;
            QTest::newRow(qPrintable(e + u" saved order, lines"_s)) << e << u"resave"_s;
            QTest::newRow(qPrintable(e + u" delete"_s)) << e << u"delete"_s;
        }
    }
    void failureMidwayChangesNothing() {
        QFETCH(QString, engine);
        QFETCH(QString, what);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        for (const QString &b : {u"P1"_s, u"P2"_s, u"P3"_s}) {
            QVERIFY(addProduct(b));
            QVERIFY(addStock(b));
        }
        OrderStore store(dm());
        OrderHeader saved = orderHeader(u"OLD"_s);
        // Only resave and delete need an existing order OLD holding P1; in the new-order rows
        // saved.id stays empty.
        if (what == u"resave"_s || what == u"delete"_s)
            QCOMPARE(store.save(&saved, true, linesOf({u"P1"_s})), OrderStore::SaveResult::Saved);
        // The marks, order count and OLD's lines are taken before the failure is armed, so the
        // asserts below compare against the state the failing call found.
        const QString before = marks({u"P1"_s, u"P2"_s, u"P3"_s});
        const int orders = count(u"tabOrder"_s);
        const QStringList savedLines = orderLines(saved.id);
        // P2 precedes P3 in the lines saved below, so a failure tied to P3's row comes after P2's
        // statements have already run: midway, as the case names say.
        if (what == u"newMark"_s)
            QVERIFY(injectFailure(u"tabStorage"_s, u"UPDATE"_s, u"BarRecNo"_s, u"P3"_s));
        else if (what == u"delete"_s)
            QVERIFY(injectFailure(u"tabOrderSub"_s, u"DELETE"_s));
        else
            QVERIFY(injectFailure(u"tabOrderSub"_s, u"INSERT"_s, u"BarCode"_s, u"P3"_s));
        if (what == u"delete"_s) {
            QCOMPARE(store.deleteOrder(saved.id), OrderStore::Outcome::Failed);
        } else {
            // resave works on a copy of OLD, keeping its id; the other rows take a fresh header.
            // The remark "changed" lets the count below detect any header row written or updated.
            OrderHeader h = what == u"resave"_s ? saved : orderHeader(u"NEW"_s);
            h.remark = u"changed"_s;
            QCOMPARE(store.save(&h, what != u"resave"_s, linesOf({u"P2"_s, u"P3"_s})),
                     OrderStore::SaveResult::Failed);
        }
        // error carries the database's text of the failed statement.
        QVERIFY(store.error().contains(u"injected failure"_s));
        QCOMPARE(count(u"tabOrder"_s), orders);
        QCOMPARE(count(u"tabOrder"_s, u"Remark = 'changed'"_s), 0);
        QCOMPARE(orderLines(saved.id), savedLines);
        QCOMPARE(marks({u"P1"_s, u"P2"_s, u"P3"_s}), before);
        QVERIFY(msgs.shown.isEmpty());
    }

    void seekMovesThroughOrders_data() { addEngineRows(); }
    void seekMovesThroughOrders() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(addProduct(u"P1"_s));
        OrderStore store(dm());
        QStringList ids;
        for (const QString &n : {u"O1"_s, u"O2"_s, u"O3"_s}) {
            OrderHeader h = orderHeader(n);
            QCOMPARE(store.save(&h, true, linesOf({u"P1"_s})), OrderStore::SaveResult::Saved);
            ids << h.id;
        }
        QString next;
        QVERIFY(store.nextId(&next));
        // nextId is one past the last stored id; for example, orders stored with ids 1, 2 and 3
        // give "4".
        QCOMPARE(next, QString::number(ids.last().toInt() + 1));
        OrderHeader h;
        // Seeking Prior from an id with no order yet finds the newest order, O3.
        QVERIFY(store.loadHeader(OrderStore::Seek::Prior, next, &h));
        QCOMPARE(h.number, u"O3"_s);
        QVERIFY(store.loadHeader(OrderStore::Seek::Prior, h.id, &h));
        QCOMPARE(h.number, u"O2"_s);
        QVERIFY(store.loadHeader(OrderStore::Seek::Next, h.id, &h));
        QCOMPARE(h.number, u"O3"_s);
        // Running off either end returns false with an empty error, so the end of the list does
        // not count as a failure.
        QVERIFY(!store.loadHeader(OrderStore::Seek::Next, h.id, &h));
        QVERIFY(store.error().isEmpty());
        QVERIFY(!store.loadHeader(OrderStore::Seek::Prior, ids.first(), &h));
        QVERIFY(store.numberTaken(u"o2"_s)); // numbers compare without letter case
        QVERIFY(!store.numberTaken(u"O4"_s));
    }
};

QTEST_MAIN(TstOrderStore)
#include "tst_orderstore.moc"
