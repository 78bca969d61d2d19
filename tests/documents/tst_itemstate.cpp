// Every item's state through deletes, re-saves and two workstations, on both engines: a document
// may be deleted or changed only while it is each of its items' latest movement, reservation
// marks follow the order lines, a document another workstation deleted is never written to, and
// numbers stay unique per kind. After every sequence the book check finds nothing.
#include "bookcheck.h"
#include "docfixture.h"
#include "ductoutstore.h"
#include "messageservice.h"
#include "orderstore.h"
#include "schema.h"
#include "stockbillstore.h"
#include "testbook.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <barrier>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

QString zeros(const QString &text, int width) {
    return QStringLiteral("%1").arg(text, width, QLatin1Char('0'));
}

// A registered item that a return can take back too: its barcode is a composite code whose
// supplier account is 12 and whose product code is `code`.
QString addItem(const QString &code) {
    const QString barcode = u"0012"_s + zeros(u"HT1"_s, 8) + zeros(code, 8) + zeros(u"3"_s, 8) + u"0000"_s;
    addProduct(barcode);
    run(u"UPDATE tabProduct SET BarCode = ? WHERE ProductNO = ?"_s, {code, barcode});
    return barcode;
}

// One workstation: its own data module and the stores on it, driven as the windows drive them
// (hand-over check, then save; load, then delete).
struct Desk {
    TdmPublic &dm;
    StockBillStore in{dm, StockBillStore::StockIn};
    StockBillStore out{dm, StockBillStore::StockOut};
    DuctOutStore req{dm, DuctOutStore::Requisition};
    DuctOutStore ret{dm, DuctOutStore::Return};
    OrderStore orders{dm};
    QString why;

    explicit Desk(TdmPublic &d) : dm(d) {}

    static BillHeader header(const QString &number, int day, const QString &client = u"1"_s) {
        BillHeader h;
        h.number = number;
        h.date = QDate(2026, 5, day);
        h.supplyId = client;
        h.placeId = u"1"_s;
        h.contractNo = u"PRJ-1"_s;
        h.testNo = u"0"_s;
        h.giveMan = u"张三"_s;
        h.getMan = u"admin"_s;
        h.wrkNo = u"绕线"_s;
        return h;
    }
    static QList<RepairRecordsub> accepted(const QList<StockBillStore::Check> &checks, qsizetype expected) {
        QList<RepairRecordsub> lines;
        for (const StockBillStore::Check &c : checks)
            if (c.verdict == StockBillStore::Verdict::Accepted) {
                RepairRecordsub l = c.line;
                l.state = 1;
                lines << l;
            }
        if (lines.size() != expected)
            qWarning() << "hand-over took" << lines.size() << "of" << expected;
        return lines;
    }

    BillHeader stockIn(const QStringList &items, const QString &number, int day) {
        BillHeader h = header(number, day);
        if (!in.save(&h, true, accepted(in.checkStockIn(items), items.size())))
            qWarning() << "stock-in" << number << in.error() << in.refusal().reason;
        return h;
    }
    BillHeader stockOut(const QStringList &items, const QString &number, int day) {
        BillHeader h = header(number, day, u"2"_s);
        if (!out.save(&h, true, accepted(out.checkStockOut(items, u"1"_s, u"主仓库"_s), items.size())))
            qWarning() << "stock-out" << number << out.error() << out.refusal().reason;
        return h;
    }
    BillHeader requisition(const QStringList &items, const QString &number, int day) {
        BillHeader h = header(number, day);
        if (!req.save(&h, true, accepted(req.checkRequisition(items, u"1"_s, u"主仓库"_s), items.size())))
            qWarning() << "requisition" << number << req.error() << req.refusal().reason;
        return h;
    }
    BillHeader giveBack(const QStringList &items, const QString &number, int day) {
        BillHeader h = header(number, day);
        if (!ret.save(&h, true, accepted(ret.checkReturn(items), items.size())))
            qWarning() << "return" << number << ret.error() << ret.refusal().reason;
        return h;
    }
    OrderHeader order(const QStringList &items, const QString &number, int day) {
        OrderHeader h;
        h.number = number;
        h.date = QDate(2026, 5, day);
        h.man = u"admin"_s;
        h.clientName = u"1普通客户"_s;
        QList<OrderRec> lines;
        for (const OrderStore::Check &c : orders.check(items))
            lines << c.line;
        if (orders.save(&h, true, lines) != OrderStore::SaveResult::Saved)
            qWarning() << "order" << number << orders.error();
        return h;
    }
};

// Where the item is: "1" (warehouse 1), "1*" (reserved there), "-" (not in stock).
QString where(const QString &barcode) {
    QSqlQuery q(dmPublic->database());
    q.prepare(u"SELECT PlaceID, isState FROM tabStorage WHERE BarRecNo = ?"_s);
    q.addBindValue(barcode);
    if (!q.exec() || !q.next())
        return u"-"_s;
    return q.value(0).toString() + (q.value(1).toInt() != 0 ? u"*"_s : QString());
}

// The book check's findings, one a line; empty when the book is sound.
QString findings(TdmPublic &dm) {
    BookCheck check(dm);
    QList<BookCheck::Finding> found;
    if (!check.run(&found))
        return u"book check failed: "_s + check.error();
    QStringList lines;
    for (const BookCheck::Finding &f : found)
        lines << f.text;
    return lines.join(u'\n');
}

} // namespace

class TstItemState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Deletes of a document that is no longer an item's latest movement are refused whole,
    // naming the item and the later document; in the right order everything goes.
    void deletesFollowTheMovements_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sequence");
        for (const QString &e : testsupport::engines())
            for (const char *s :
                 {"requisition, return, stock-out; delete the requisition",
                  "return, requisition, return; delete the first return",
                  "order, requisition; delete the order", "stock-in, stock-out; delete the stock-in",
                  "stock-out, stock-in again; delete the stock-out",
                  "stock-in, order; delete a line of the stock-in"})
                QTest::newRow(qPrintable(e + u": "_s + QLatin1String(s))) << e << QString::fromLatin1(s);
    }
    void deletesFollowTheMovements() {
        QFETCH(QString, engine);
        QFETCH(QString, sequence);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', "
                    u"'供应商甲', 1, '12')"_s));
        const QString x = addItem(u"P1"_s), y = addItem(u"P2"_s);
        Desk d(dm());
        const BillHeader rk = d.stockIn({x, y}, u"RK-1"_s, 1);
        QString why;

        if (sequence.startsWith(u"requisition, return, stock-out"_s)) {
            const BillHeader ll = d.requisition({x}, u"LL-1"_s, 2);
            d.giveBack({x}, u"TL-1"_s, 3);
            d.stockOut({x}, u"CK-1"_s, 4);
            QCOMPARE(where(x), u"-"_s);
            QCOMPARE(d.req.deleteBill(ll, &why), DuctOutStore::Outcome::Refused);
            QVERIFY2(
                why.contains(u"条码"_s + x + u"已有后续单据：生产退料单 TL-1（2026-05-03），不能删除！"_s),
                qPrintable(why));
            QCOMPARE(where(x), u"-"_s); // sold, and stays so
        } else if (sequence.startsWith(u"return, requisition, return"_s)) {
            d.requisition({x}, u"LL-1"_s, 2);
            const BillHeader t1 = d.giveBack({x}, u"TL-1"_s, 3);
            d.requisition({x}, u"LL-2"_s, 4);
            const BillHeader t2 = d.giveBack({x}, u"TL-2"_s, 5);
            QCOMPARE(d.ret.deleteBill(t1, &why), DuctOutStore::Outcome::Refused);
            QVERIFY2(why.contains(u"生产领料单 LL-2"_s), qPrintable(why));
            QCOMPARE(where(x), u"1"_s); // the row the second return made is still there
            QCOMPARE(d.ret.deleteBill(t2, &why), DuctOutStore::Outcome::Done);
            QCOMPARE(where(x), u"-"_s);
        } else if (sequence.startsWith(u"order, requisition"_s)) {
            const OrderHeader o = d.order({x}, u"DD-1"_s, 2);
            QCOMPARE(where(x), u"1*"_s);
            const BillHeader ll = d.requisition({x}, u"LL-1"_s, 3);
            QCOMPARE(d.orders.deleteOrder(o.id), OrderStore::Outcome::Refused);
            QVERIFY2(d.orders.refusal().contains(u"生产领料单 LL-1"_s), qPrintable(d.orders.refusal()));
            QVERIFY(findings(dm()).isEmpty());
            // Undone in the right order: the item comes back held by the order, then free.
            QCOMPARE(d.req.deleteBill(ll, &why), DuctOutStore::Outcome::Done);
            QCOMPARE(where(x), u"1*"_s);
            QCOMPARE(d.orders.deleteOrder(o.id), OrderStore::Outcome::Done);
            QCOMPARE(where(x), u"1"_s);
        } else if (sequence.startsWith(u"stock-in, stock-out"_s)) {
            d.stockOut({y}, u"CK-1"_s, 2);
            QCOMPARE(d.in.deleteBill(rk, &why), StockBillStore::Outcome::Refused);
            QVERIFY2(why.startsWith(StockBillStore::leftStockText() + u'\n'), qPrintable(why));
            QVERIFY2(why.contains(u"条码"_s + y + u"已有后续单据：出库单 CK-1"_s), qPrintable(why));
            QCOMPARE(where(x), u"1"_s);
        } else if (sequence.startsWith(u"stock-out, stock-in again"_s)) {
            const BillHeader ck = d.stockOut({x}, u"CK-1"_s, 2);
            d.stockIn({x}, u"RK-2"_s, 3);
            QCOMPARE(d.out.deleteBill(ck, &why), StockBillStore::Outcome::Refused);
            QVERIFY2(why.startsWith(StockBillStore::backInStockText(x)), qPrintable(why));
            QCOMPARE(where(x), u"1"_s);
        } else {
            d.order({y}, u"DD-1"_s, 2);
            QList<RepairRecordsub> lines;
            QVERIFY(d.in.loadLines(rk.id, &lines));
            QCOMPARE(lines.size(), 2);
            const RepairRecordsub &lineY = lines[0].BarCode == y ? lines[0] : lines[1];
            const RepairRecordsub &lineX = lines[0].BarCode == x ? lines[0] : lines[1];
            QCOMPARE(d.in.deleteLine(rk, lineY, &why), StockBillStore::Outcome::Refused);
            QVERIFY2(why.contains(u"订单 DD-1"_s), qPrintable(why));
            QCOMPARE(d.in.deleteLine(rk, lineX, &why), StockBillStore::Outcome::Done);
            QCOMPARE(where(x), u"-"_s);
            QCOMPARE(where(y), u"1*"_s);
        }
        QCOMPARE(findings(dm()), QString());
        QVERIFY(msgs.shown.isEmpty());
    }

    // The mark is the order lines' word on every path that makes or restores a stock row.
    void marksFollowTheOrders_data() { addEngineRows(); }
    void marksFollowTheOrders() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', "
                    u"'供应商甲', 1, '12')"_s));
        const QString x = addItem(u"P1"_s), y = addItem(u"P2"_s), z = addItem(u"P3"_s);
        Desk d(dm());
        QString why;
        // Ordered before it is received: it comes in reserved.
        d.order({x}, u"DD-1"_s, 1);
        d.stockIn({x, y, z}, u"RK-1"_s, 2);
        QCOMPARE(where(x) + where(y) + where(z), u"1*11"_s);
        // Issued to production, ordered while away, given back: it comes back reserved.
        d.requisition({y}, u"LL-1"_s, 3);
        d.order({y}, u"DD-2"_s, 4);
        d.giveBack({y}, u"TL-1"_s, 5);
        QCOMPARE(where(y), u"1*"_s);
        // Sold while reserved, the stock-out deleted after the order went: back unreserved.
        const OrderHeader o3 = d.order({z}, u"DD-3"_s, 6);
        const BillHeader ck = d.stockOut({z}, u"CK-1"_s, 7);
        QCOMPARE(d.orders.deleteOrder(o3.id), OrderStore::Outcome::Refused);
        QCOMPARE(d.out.deleteBill(ck, &why), StockBillStore::Outcome::Done);
        QCOMPARE(where(z), u"1*"_s);
        QCOMPARE(d.orders.deleteOrder(o3.id), OrderStore::Outcome::Done);
        QCOMPARE(where(z), u"1"_s);
        QCOMPARE(findings(dm()), QString());
    }

    // A document another workstation deleted is not written to: refused with nothing written.
    void resaveOfADeletedDocument_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        for (const QString &e : testsupport::engines())
            for (const char *k : {"order", "requisition", "return", "stock-in", "stock-out"})
                QTest::newRow(qPrintable(e + u": "_s + QLatin1String(k))) << e << QString::fromLatin1(k);
    }
    void resaveOfADeletedDocument() {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', "
                    u"'供应商甲', 1, '12')"_s));
        const QString x = addItem(u"P1"_s), y = addItem(u"P2"_s), z = addItem(u"P3"_s);
        Desk a(dm()), b(other);
        QString why;
        if (kind != u"stock-in"_s)
            a.stockIn({x, y, z}, u"RK-1"_s, 1);
        if (kind == u"return"_s)
            a.requisition({x, y, z}, u"LL-1"_s, 2);
        const int linesBefore =
            count(u"TabStoreDuct"_s) + count(u"tabDuctOutSub"_s) + count(u"tabOrderSub"_s);
        bool refused = false;
        QString text;
        if (kind == u"order"_s) {
            OrderHeader h = a.order({x}, u"DD-1"_s, 3);
            QCOMPARE(b.orders.deleteOrder(h.id), OrderStore::Outcome::Done);
            QList<OrderRec> lines;
            for (const OrderStore::Check &c : a.orders.check({x, y}))
                lines << c.line;
            refused = a.orders.save(&h, false, lines) == OrderStore::SaveResult::Gone;
            text = OrderStore::goneText();
            QCOMPARE(b.orders.deleteOrder(h.id), OrderStore::Outcome::Refused);
            QCOMPARE(b.orders.refusal(), u"单据已被其他用户删除！"_s);
        } else if (kind == u"requisition"_s || kind == u"return"_s) {
            DuctOutStore &mine = kind == u"return"_s ? a.ret : a.req;
            DuctOutStore &theirs = kind == u"return"_s ? b.ret : b.req;
            BillHeader h =
                kind == u"return"_s ? a.giveBack({x}, u"TL-1"_s, 3) : a.requisition({x}, u"LL-1"_s, 3);
            QCOMPARE(theirs.deleteBill(h, &why), DuctOutStore::Outcome::Done);
            const QList<RepairRecordsub> more =
                kind == u"return"_s ? Desk::accepted(mine.checkReturn({y}), 1)
                                    : Desk::accepted(mine.checkRequisition({y}, u"1"_s, u"主仓库"_s), 1);
            refused = !mine.save(&h, false, more) && mine.refusal().reason == DuctOutStore::SaveRefusal::Gone;
            text = DuctOutStore::refusalText(mine.refusal());
            QCOMPARE(theirs.deleteBill(h, &why), DuctOutStore::Outcome::Refused);
            QCOMPARE(why, u"单据已被其他用户删除！"_s);
        } else {
            StockBillStore &mine = kind == u"stock-in"_s ? a.in : a.out;
            StockBillStore &theirs = kind == u"stock-in"_s ? b.in : b.out;
            BillHeader h =
                kind == u"stock-in"_s ? a.stockIn({x}, u"RK-1"_s, 3) : a.stockOut({x}, u"CK-1"_s, 3);
            QCOMPARE(theirs.deleteBill(h, &why), StockBillStore::Outcome::Done);
            const QList<RepairRecordsub> more =
                kind == u"stock-in"_s ? Desk::accepted(mine.checkStockIn({y}), 1)
                                      : Desk::accepted(mine.checkStockOut({y}, u"1"_s, u"主仓库"_s), 1);
            refused =
                !mine.save(&h, false, more) && mine.refusal().reason == StockBillStore::SaveRefusal::Gone;
            text = StockBillStore::refusalText(mine.refusal(), h.number);
            QCOMPARE(theirs.deleteBill(h, &why), StockBillStore::Outcome::Refused);
            QCOMPARE(why, u"单据已被其他用户删除！"_s);
        }
        QVERIFY(refused);
        QCOMPARE(text, u"单据已被其他用户删除，没有保存！"_s);
        // Nothing written: no line under the missing document, no item moved or marked.
        QCOMPARE(count(u"TabStoreDuct"_s) + count(u"tabDuctOutSub"_s) + count(u"tabOrderSub"_s), linesBefore);
        QCOMPARE(where(y), kind == u"stock-in"_s ? u"-"_s : kind == u"return"_s ? u"-"_s : u"1"_s);
        QCOMPARE(findings(dm()), QString());
    }

    // Checked in one warehouse, saved after another workstation moved the item to another one:
    // the save is refused and the item stays where it is.
    void saveFindsTheItemMoved_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("requisition");
        for (const QString &e : testsupport::engines())
            for (bool r : {false, true})
                QTest::newRow(qPrintable(e + (r ? u": requisition"_s : u": stock-out"_s))) << e << r;
    }
    void saveFindsTheItemMoved() {
        QFETCH(QString, engine);
        QFETCH(bool, requisition);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        const QString x = addItem(u"P1"_s), y = addItem(u"P2"_s);
        const QString second = addPlace(u"二号仓库"_s);
        Desk a(dm()), b(other);
        a.stockIn({x, y}, u"RK-1"_s, 1);
        // B checks both out of 主仓库; meanwhile A issues X and takes it in again elsewhere.
        const QList<RepairRecordsub> lines =
            requisition ? Desk::accepted(b.req.checkRequisition({x, y}, u"1"_s, u"主仓库"_s), 2)
                        : Desk::accepted(b.out.checkStockOut({x, y}, u"1"_s, u"主仓库"_s), 2);
        a.stockOut({x}, u"CK-1"_s, 2);
        BillHeader moved = Desk::header(u"RK-2"_s, 3);
        moved.placeId = second;
        QVERIFY(a.in.save(&moved, true, Desk::accepted(a.in.checkStockIn({x}), 1)));
        BillHeader h = Desk::header(u"X-1"_s, 4, u"2"_s);
        if (requisition) {
            QVERIFY(!b.req.save(&h, true, lines));
            QCOMPARE(b.req.refusal().reason, DuctOutStore::SaveRefusal::LeftStock);
            QCOMPARE(b.req.refusal().barcodes, QStringList{x});
        } else {
            QVERIFY(!b.out.save(&h, true, lines));
            QCOMPARE(b.out.refusal().reason, StockBillStore::SaveRefusal::LeftStock);
            QCOMPARE(b.out.refusal().barcodes, QStringList{x});
        }
        QCOMPARE(where(x), second);
        QCOMPARE(where(y), u"1"_s);
        QCOMPARE(findings(dm()), QString());
    }

    // Two workstations at once: one deletes an order while the other saves an order holding
    // the same item; the item stays marked exactly while an order holds it.
    void concurrentOrdersKeepTheMark_data() { addEngineRows(); }
    void concurrentOrdersKeepTheMark() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        constexpr int kRounds = 40;
        QStringList items;
        for (int i = 0; i < kRounds; ++i)
            items << addItem(u"Q%1"_s.arg(i));
        Desk a(dm());
        a.stockIn(items, u"RK-1"_s, 1);
        QStringList firstOrders;
        for (int i = 0; i < kRounds; ++i)
            firstOrders << a.order({items[i]}, u"A-%1"_s.arg(i), 2).id;
        // Each thread its own connection, made in the thread.
        std::atomic<int> failures{0};
        std::barrier start(2);
        auto deleter = QThread::create([&] {
            TdmPublic mine;
            if (!mine.ConnectDB(book.connString())) {
                ++failures;
                return;
            }
            OrderStore s(mine);
            for (const QString &id : std::as_const(firstOrders)) {
                start.arrive_and_wait(); // both workstations at the same item at once
                if (s.deleteOrder(id) == OrderStore::Outcome::Failed)
                    ++failures;
            }
        });
        auto saver = QThread::create([&] {
            TdmPublic mine;
            if (!mine.ConnectDB(book.connString())) {
                ++failures;
                return;
            }
            Desk b(mine);
            for (int i = 0; i < kRounds; ++i) {
                OrderHeader h;
                h.number = u"B-%1"_s.arg(i);
                h.date = QDate(2026, 5, 3);
                h.clientName = u"1普通客户"_s;
                QList<OrderRec> lines;
                for (const OrderStore::Check &c : b.orders.check({items[i]}))
                    lines << c.line;
                start.arrive_and_wait();
                if (b.orders.save(&h, true, lines) != OrderStore::SaveResult::Saved)
                    ++failures;
            }
        });
        deleter->start();
        saver->start();
        QVERIFY(deleter->wait(60000));
        QVERIFY(saver->wait(60000));
        delete deleter;
        delete saver;
        QCOMPARE(failures.load(), 0);
        // Whichever came first, the second order holds every item; a first order whose delete
        // came after the second order's line was refused and still holds its item too.
        for (const QString &x : std::as_const(items))
            QCOMPARE(where(x), u"1*"_s);
        QCOMPARE(findings(dm()), QString());
    }

    // Numbers stay unique per kind whichever workstation saves; an older book gets the unique
    // index from the upgrade only where no number repeats.
    void numbersUniquePerKind_data() { addEngineRows(); }
    void numbersUniquePerKind() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        const QString x = addItem(u"P1"_s), y = addItem(u"P2"_s);
        Desk a(dm()), b(other);
        a.stockIn({x, y}, u"RK-1"_s, 1);
        // Both checked the number while it was free; the second save is refused.
        QVERIFY(!a.orders.numberTaken(u"DD-7"_s) && !b.orders.numberTaken(u"DD-7"_s));
        a.order({x}, u"DD-7"_s, 2);
        OrderHeader h;
        h.number = u"dd-7"_s; // numbers compare without letter case
        h.date = QDate(2026, 5, 2);
        h.clientName = u"1普通客户"_s;
        QList<OrderRec> lines;
        for (const OrderStore::Check &c : b.orders.check({y}))
            lines << c.line;
        QCOMPARE(b.orders.save(&h, true, lines), OrderStore::SaveResult::NumberTaken);
        QCOMPARE(where(y), u"1"_s);
        a.requisition({x}, u"LL-7"_s, 3);
        BillHeader r = Desk::header(u"LL-7"_s, 3);
        QVERIFY(!b.req.save(&r, true, Desk::accepted(b.req.checkRequisition({y}, u"1"_s, u"主仓库"_s), 1)));
        QCOMPARE(b.req.refusal().reason, DuctOutStore::SaveRefusal::NumberTaken);
        QCOMPARE(where(y), u"1"_s);
        QCOMPARE(findings(dm()), QString());
        // The indexes themselves, whatever a store checks first.
        QVERIFY(!run(u"INSERT INTO tabOrder (OrderNo) VALUES ('DD-7')"_s));
        QVERIFY(!run(u"INSERT INTO tabDuctOut (Flag, OutComeNo, WholeNo) VALUES (0, 'LL-7', 99)"_s));
        QVERIFY(run(u"INSERT INTO tabDuctOut (Flag, OutComeNo, WholeNo) VALUES (1, 'LL-7', 99)"_s));

        // An older book: without the indexes, one number repeated among the orders.
        QVERIFY(run(u"DROP INDEX ux_tabOrder_OrderNo"_s));
        QVERIFY(run(u"DROP INDEX ux_tabDuctOut_Flag_OutComeNo"_s));
        QVERIFY(run(u"INSERT INTO tabOrder (OrderNo) VALUES ('DD-7')"_s));
        QString error;
        QVERIFY2(Schema::upgrade(&dm(), &error), qPrintable(error));
        QVERIFY(run(u"INSERT INTO tabOrder (OrderNo) VALUES ('DD-7')"_s)); // left alone
        QVERIFY(!run(u"INSERT INTO tabDuctOut (Flag, OutComeNo, WholeNo) VALUES (0, 'LL-7', 99)"_s));
        QVERIFY(findings(dm()).contains(u"DD-7"_s));
    }

    // An older book gets the movement columns from the upgrade, and its lines without a place
    // in the sequence count as older than every line written since.
    void olderBookUpgrades_data() { addEngineRows(); }
    void olderBookUpgrades() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString x = addItem(u"P1"_s);
        // The book as an older program left it: no MoveSeq, a stock-in written then.
        for (const char *table : {"TabStoreDuct", "tabDuctOutSub", "tabOrderSub"})
            QVERIFY(run(u"ALTER TABLE "_s + QLatin1String(table) + u" DROP COLUMN MoveSeq"_s));
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) VALUES "
                    u"(0, 1, 1, 'RK-0', '2026-06-30', 1)"_s));
        QVERIFY(
            run(u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
                u"SELECT h.ID, p.ProductNO, p.ID, 1, 100, '2026-06-30', 0 FROM tabProduct p, tabDuctIn h"_s));
        QVERIFY(
            run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate) SELECT "
                u"ProductNO, 1, ID, 100, 1, '2026-06-30' FROM tabProduct"_s));
        QString error;
        QVERIFY2(Schema::upgrade(&dm(), &error), qPrintable(error));
        QVERIFY2(Schema::upgrade(&dm(), &error), qPrintable(error)); // again: nothing to do
        Desk d(dm());
        // Dated before the old stock-in, written after it: it is the later movement all the same.
        d.stockOut({x}, u"CK-1"_s, 1);
        BillHeader old;
        old.id = scalar(u"SELECT ID FROM tabDuctIn WHERE InComeNo = 'RK-0'"_s).toString();
        QString why;
        QCOMPARE(d.in.deleteBill(old, &why), StockBillStore::Outcome::Refused);
        QVERIFY2(why.contains(u"出库单 CK-1"_s), qPrintable(why));
        QCOMPARE(findings(dm()), QString());
    }
};

QTEST_MAIN(TstItemState)
#include "tst_itemstate.moc"
