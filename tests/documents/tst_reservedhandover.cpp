// Items an order holds, handed over into a stock-out to another customer or into another order,
// on both engines: a scan takes them with a warning for the scan field; a hand-over from a list
// asks once (是 takes them, 否 refuses them with the reason in the refusal box); to the order's
// own customer, or once a stock-out served the order, nothing is asked. The orders keep their
// lines either way.
#include "docfixture.h"
#include "messageservice.h"
#include "orderstore.h"
#include "stockbillstore.h"
#include "testbook.h"
#include "tfrmductinback.h"
#include "tfrmorder.h"
#include "tfrmshwerrmsg.h"

#include "listgrid.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace docfixture;

namespace {

QList<RepairRecordsub> accepted(const QList<StockBillStore::Check> &checks) {
    QList<RepairRecordsub> lines;
    for (const StockBillStore::Check &c : checks)
        if (c.verdict == StockBillStore::Verdict::Accepted)
            lines << c.line;
    return lines;
}

BillHeader header(const QString &number, const QString &client, int day) {
    BillHeader h;
    h.number = number;
    h.date = QDate(2026, 5, day);
    h.supplyId = client;
    h.placeId = u"1"_s;
    h.giveMan = u"张三"_s;
    h.getMan = u"admin"_s;
    return h;
}

// R1 and R2 in stock and held by order DD-1 of 客户甲; R3 in stock, once ordered by 客户甲 (DD-2)
// but sold to 客户乙 since and taken in again; R4 in stock, held by no order. The IDs of 客户甲
// and 客户乙.
bool prepare(QString *first, QString *second) {
    if (!addMan() ||
        !run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('K1', '客户甲', 0)"_s) ||
        !run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('K2', '客户乙', 0)"_s))
        return false;
    *first = scalar(u"SELECT ID FROM tabClient WHERE ClientNO = 'K1'"_s).toString();
    *second = scalar(u"SELECT ID FROM tabClient WHERE ClientNO = 'K2'"_s).toString();
    for (const QString &b : {u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s})
        if (!addProduct(b))
            return false;
    StockBillStore in(dm(), StockBillStore::StockIn);
    StockBillStore out(dm(), StockBillStore::StockOut);
    OrderStore orders(dm());
    BillHeader h = header(u"RK-2026-00001"_s, u"1"_s, 1);
    if (!in.save(&h, true, accepted(in.checkStockIn({u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s}))))
        return false;
    auto order = [&orders](const QString &number, const QStringList &items) {
        OrderHeader o;
        o.number = number;
        o.date = QDate(2026, 5, 2);
        o.man = u"admin"_s;
        o.clientName = u"客户甲"_s;
        QList<OrderRec> lines;
        for (const OrderStore::Check &c : orders.check(items))
            lines << c.line;
        return orders.save(&o, true, lines) == OrderStore::SaveResult::Saved;
    };
    if (!order(u"DD-1"_s, {u"R1"_s, u"R2"_s}) || !order(u"DD-2"_s, {u"R3"_s}))
        return false;
    h = header(u"CK-2026-00001"_s, *second, 3);
    if (!out.save(&h, true, accepted(out.checkStockOut({u"R3"_s}, u"1"_s, u"主仓库"_s))))
        return false;
    h = header(u"RK-2026-00002"_s, u"1"_s, 4);
    return in.save(&h, true, accepted(in.checkStockIn({u"R3"_s})));
}

QString heldR1() {
    return u"条码R1已被订单DD-1（客户客户甲）预订"_s;
}

} // namespace

class TstReservedHandOver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handOver_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("window"); // "stock-out" or "order"
        QTest::addColumn<bool>("toFirst");   // the stock-out's customer is 客户甲, who ordered
        QTest::addColumn<bool>("scan");      // one barcode from the scan field
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("answer");       // the answer to the question, when one is asked
        QTest::addColumn<QString>("question"); // empty: none is asked
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("refused"); // a line of the refusal box; empty: no box
        const QString askOut = heldR1() + u"，仍要出库吗？"_s;
        const QString askTwo = heldR1() + u"\n条码R2已被订单DD-1（客户客户甲）预订，仍要出库吗？"_s;
        const QString askOrder = heldR1() + u"，仍要预订吗？"_s;
        const int yes = QMessageBox::Yes;
        const int no = QMessageBox::No;
        for (const QString &e : testsupport::engines()) {
            const auto row = [&e](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e + u':' + QLatin1String(name)));
            };
            row("stock-out to another customer, 是")
                << e << u"stock-out"_s << false << false << QStringList{u"R1"_s, u"R4"_s} << yes << askOut
                << QStringList() << 2 << QString();
            row("stock-out to another customer, 否")
                << e << u"stock-out"_s << false << false << QStringList{u"R1"_s, u"R4"_s} << no << askOut
                << QStringList() << 1 << heldR1() + u"，没有出库"_s;
            row("two held items, one question")
                << e << u"stock-out"_s << false << false << QStringList{u"R1"_s, u"R2"_s} << yes << askTwo
                << QStringList() << 2 << QString();
            row("stock-out to the order's customer")
                << e << u"stock-out"_s << true << false << QStringList{u"R1"_s, u"R2"_s} << yes << QString()
                << QStringList() << 2 << QString();
            row("order served by a stock-out since")
                << e << u"stock-out"_s << false << false << QStringList{u"R3"_s} << yes << QString()
                << QStringList() << 1 << QString();
            row("stock-out scan") << e << u"stock-out"_s << false << true << QStringList{u"r1"_s} << yes
                                  << QString() << QStringList{u"条码r1已被订单DD-1（客户客户甲）预订"_s} << 1
                                  << QString();
            row("another order, 是") << e << u"order"_s << false << false << QStringList{u"R1"_s, u"R4"_s}
                                     << yes << askOrder << QStringList() << 2 << QString();
            row("another order, 否") << e << u"order"_s << false << false << QStringList{u"R1"_s, u"R4"_s}
                                     << no << askOrder << QStringList() << 1
                                     << heldR1() + u"，没有加入订单"_s;
            row("order scan") << e << u"order"_s << false << true << QStringList{u"R1"_s} << yes << QString()
                              << QStringList{heldR1()} << 1 << QString();
        }
    }
    void handOver() {
        QFETCH(QString, engine);
        QFETCH(QString, window);
        QFETCH(bool, toFirst);
        QFETCH(bool, scan);
        QFETCH(QStringList, offered);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, warnings);
        QFETCH(int, taken);
        QFETCH(QString, refused);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QString first, second;
        QVERIFY(prepare(&first, &second));
        RecordingMessageService msgs;
        msgs.answers.enqueue(QMessageBox::StandardButton(answer));
        QString box;
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
            box = d.moError()->toPlainText();
            return 0;
        });
        HandOver h(u"1"_s, toFirst ? first : second);
        h.setSingleScan(scan);
        int lines = 0;
        if (window == u"stock-out"_s) {
            TfrmDuctInBack w(ctx());
            deliverBarcodes(w, offered, h);
            QCOMPARE(w.clientBox()->currentText(), toFirst ? u"客户甲"_s : u"客户乙"_s);
            lines = int(w.lines().size());
        } else {
            TfrmOrder w(ctx());
            deliverBarcodes(w, offered, h);
            lines = w.tlSaleItem()->model()->sourceRowCount();
        }
        QStringList questions;
        for (const MessageService::Shown &s : std::as_const(msgs.shown))
            if (s.icon == QMessageBox::Question)
                questions << s.text;
        QCOMPARE(questions, question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(h.warnings(), warnings);
        QCOMPARE(lines, taken);
        if (refused.isEmpty())
            QVERIFY2(box.isEmpty(), qPrintable(box));
        else
            QVERIFY2(box.contains(refused), qPrintable(box));
        // The orders keep their lines.
        QCOMPARE(count(u"tabOrderSub"_s), 3);
    }
};

QTEST_MAIN(TstReservedHandOver)
#include "tst_reservedhandover.moc"
