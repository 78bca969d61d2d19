// The stock overview's figures on a real book, both engines: stock by warehouse and category
// with the reserved items (an order deleted gives its item back), the movement lines of stock and
// production documents per day and per month, the ages in buckets with the edges on day 30 and
// day 31 and buckets of one's own, the slowest movers, the items of a bucket with their last
// document, the stock list of a warehouse or a category, and bad bucket edges.
#include "money.h"
#include "overviewfixture.h"
#include "stockoverview.h"
#include "stockreports.h"
#include "testbook.h"

#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace overviewfixture;

namespace {

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

QString q(qint64 tenThousandths) {
    return Money::toText(tenThousandths);
}

// A bar as "name|items|quantity|reserved".
QStringList bars(const QList<StockBar> &list) {
    QStringList out;
    for (const StockBar &b : list)
        out << QStringList{b.name, QString::number(b.items), q(b.quantity), QString::number(b.reserved)}.join(
            u'|');
    return out;
}

// A warehouse's ages as "name|items a bucket...|undated" and, beside, the quantities.
QStringList ageing(const QList<AgeingRow> &rows) {
    QStringList out;
    for (const AgeingRow &r : rows) {
        QStringList cells{r.placeName};
        for (qint64 n : r.items)
            cells << QString::number(n);
        cells << QString::number(r.undated);
        QStringList quantities;
        for (qint64 n : r.quantity)
            quantities << q(n);
        out << cells.join(u'|') + u" / "_s + quantities.join(u'|');
    }
    return out;
}

// A period as "yyyy-MM-dd|in items:quantity|out|requisition|return".
QStringList movements(const QList<MovementPoint> &points) {
    QStringList out;
    for (const MovementPoint &p : points) {
        QStringList cells{p.period.toString(u"yyyy-MM-dd"_s)};
        for (int k = 0; k < MovementPoint::kKinds; ++k)
            cells << QString::number(p.items[size_t(k)]) + u":"_s + q(p.quantity[size_t(k)]);
        out << cells.join(u'|');
    }
    return out;
}

QStringList items(const QList<AgedItem> &list) {
    QStringList out;
    for (const AgedItem &i : list)
        out << QStringList{i.barcode,
                           i.product,
                           i.placeName,
                           i.received.toString(u"yyyy-MM-dd"_s),
                           QString::number(i.days),
                           i.lastKind,
                           i.lastNumber,
                           i.lastDate.toString(u"yyyy-MM-dd"_s)}
                   .join(u'|');
    return out;
}

OverviewRequest request(const QList<int> &edges = StockOverview::defaultEdges()) {
    OverviewRequest r;
    r.today = today();
    r.from = QDate(2026, 6, 1);
    r.to = QDate(2026, 6, 30);
    r.edges = edges;
    return r;
}

QStringList column(QSqlQuery &rows, int field) {
    QStringList out;
    while (rows.next())
        out << rows.value(field).toString();
    return out;
}

} // namespace

class TestStockOverview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Items, quantity and reserved items by warehouse and by category; the deleted order's item
    // is no longer reserved, an empty warehouse has no bar, a product without a category or with
    // one that is gone counts as not classified.
    void stockByPlaceAndCategory_data() { addEngineRows(); }
    void stockByPlaceAndCategory() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));

        StockOverview store(*book.dm());
        Overview o;
        QVERIFY2(store.load(request(), &o), qPrintable(store.error()));
        QCOMPARE(bars(o.byPlace), (QStringList{u"主仓库|6|335.5000|1"_s, u"二号仓库|4|480.0000|0"_s}));
        QCOMPARE(o.byPlace.at(0).id, QString::number(f.place1));
        QCOMPARE(bars(o.byCategory), (QStringList{u"棉线|3|320.0000|0"_s, u"涤纶|5|385.5000|1"_s,
                                                  StockOverview::uncategorisedText() + u"|2|110.0000|0"_s}));
        QCOMPARE(o.byCategory.at(1).id, QString::number(f.polyester));
        QVERIFY(o.byCategory.last().id.isEmpty());
        QCOMPARE(o.totalItems(), 10);
        QCOMPARE(o.totalQuantity(), qint64(8155000));
    }

    // The ages to 2026-06-30: day 30 is the first bucket, day 31 the second, day 180 and day 365
    // the last days of theirs, day 366 over 365; an item without a date is counted apart. Edges
    // of one's own move the items.
    void ageBuckets_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("edges");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("labels");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" default"_s))
                << e << u"30,90,180,365"_s
                << QStringList{u"主仓库|1|1|1|1|1|1 / 100.0000|100.0000|60.0000|40.0000|25.5000"_s,
                               u"二号仓库|2|0|1|1|0|0 / 200.0000|0.0000|80.0000|200.0000|0.0000"_s}
                << QStringList{u"0–30天"_s, u"31–90天"_s, u"91–180天"_s, u"181–365天"_s, u"365天以上"_s};
            QTest::newRow(qPrintable(e + u" day 31 in the first"_s))
                << e << u"31, 365"_s
                << QStringList{u"主仓库|2|2|1|1 / 200.0000|100.0000|25.5000"_s,
                               u"二号仓库|2|2|0|0 / 200.0000|280.0000|0.0000"_s}
                << QStringList{u"0–31天"_s, u"32–365天"_s, u"365天以上"_s};
            QTest::newRow(qPrintable(e + u" day 365 over"_s))
                << e << u"364"_s
                << QStringList{u"主仓库|4|1|1 / 300.0000|25.5000"_s, u"二号仓库|3|1|0 / 280.0000|200.0000"_s}
                << QStringList{u"0–364天"_s, u"364天以上"_s};
        }
    }
    void ageBuckets() {
        QFETCH(QString, engine);
        QFETCH(QString, edges);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, labels);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));
        QList<int> parsed;
        QString why;
        QVERIFY2(StockOverview::parseEdges(edges, &parsed, &why), qPrintable(why));
        StockOverview store(*book.dm());
        Overview o;
        QVERIFY2(store.load(request(parsed), &o), qPrintable(store.error()));
        QCOMPARE(ageing(o.ageing), expected);
        QStringList shown;
        for (int b = 0; b < StockOverview::bucketCount(parsed); ++b)
            shown << StockOverview::bucketLabel(parsed, b);
        QCOMPARE(shown, labels);
        qint64 all = 0;
        for (qint64 n : o.bucketTotals())
            all += n;
        QCOMPARE(all, 9); // every dated item in one bucket
    }

    // Lines of stock-ins, stock-outs, requisitions and returns by their document's day, both
    // ends of the range included, the range given either way round; per month the days add up.
    void movementsPerPeriod_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("months");
        QTest::addColumn<QStringList>("expected");
        const QStringList june = {
            u"2026-06-01|2:150.0000|0:0.0000|0:0.0000|0:0.0000"_s,
            u"2026-06-05|0:0.0000|0:0.0000|1:100.0000|0:0.0000"_s,
            u"2026-06-10|0:0.0000|0:0.0000|0:0.0000|1:100.0000"_s,
            u"2026-06-15|0:0.0000|1:50.0000|0:0.0000|0:0.0000"_s,
            u"2026-06-30|1:100.0000|0:0.0000|0:0.0000|0:0.0000"_s,
        };
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" june by day"_s))
                << e << QDate(2026, 6, 1) << QDate(2026, 6, 30) << false << june;
            QTest::newRow(qPrintable(e + u" june the other way round"_s))
                << e << QDate(2026, 6, 30) << QDate(2026, 6, 1) << false << june;
            QTest::newRow(qPrintable(e + u" two days"_s))
                << e << QDate(2026, 5, 31) << QDate(2026, 6, 1) << false
                << QStringList{u"2026-05-31|1:100.0000|0:0.0000|0:0.0000|0:0.0000"_s, june.first()};
            QTest::newRow(qPrintable(e + u" by month"_s))
                << e << QDate(2026, 5, 1) << QDate(2026, 6, 30) << true
                << QStringList{u"2026-05-01|2:200.0000|0:0.0000|0:0.0000|0:0.0000"_s,
                               u"2026-06-01|3:250.0000|1:50.0000|1:100.0000|1:100.0000"_s};
            QTest::newRow(qPrintable(e + u" nothing moved"_s))
                << e << QDate(2026, 7, 1) << QDate(2026, 7, 31) << false << QStringList{};
        }
    }
    void movementsPerPeriod() {
        QFETCH(QString, engine);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, months);
        QFETCH(QStringList, expected);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));
        OverviewRequest r = request();
        r.from = from;
        r.to = to;
        r.period = months ? OverviewRequest::Period::Month : OverviewRequest::Period::Day;
        StockOverview store(*book.dm());
        Overview o;
        QVERIFY2(store.load(r, &o), qPrintable(store.error()));
        QCOMPARE(movements(o.movements), expected);
        QVERIFY(o.from <= o.to);
    }

    // Products (name and 规格) by the mean days their items sat, the longest first;
    // items without a receipt date are left out.
    void slowMovers_data() { addEngineRows(); }
    void slowMovers() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));
        OverviewRequest r = request();
        r.slowMovers = 3;
        StockOverview store(*book.dm());
        Overview o;
        QVERIFY2(store.load(r, &o), qPrintable(store.error()));
        QStringList shown;
        for (const SlowMover &m : o.slowMovers)
            shown << QStringList{m.name,
                                 m.specs,
                                 QString::number(m.items),
                                 q(m.quantity),
                                 m.oldest.toString(u"yyyy-MM-dd"_s),
                                 QString::number(m.oldestDays),
                                 QString::number(m.averageDays, 'f', 1)}
                         .join(u'|');
        QCOMPARE(shown, (QStringList{u"涤纶丝|300D|1|25.5000|2025-06-29|366|366.0"_s,
                                     u"棉线|40S|3|320.0000|2025-06-30|365|252.0"_s,
                                     u"涤纶丝|150D|4|360.0000|2026-03-01|121|45.5"_s}));
    }

    // The items of one bucket, oldest first, with the document that moved each last: a returned
    // item shows its return, not the requisition before it nor its first stock-in.
    void itemsOfABucket_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("bucket");
        QTest::addColumn<bool>("firstPlace");
        QTest::addColumn<QStringList>("expected");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" 0-30 everywhere"_s))
                << e << 0 << false
                << QStringList{u"OV-A1|涤纶丝|主仓库|2026-05-31|30|商品入库|RK-00|2026-05-31"_s,
                               u"OV-R1|回用丝|二号仓库|2026-06-10|20|生产退料|TL-1|2026-06-10"_s,
                               u"OV-A3|涤纶丝|二号仓库|2026-06-30|0|商品入库|RK-2|2026-06-30"_s};
            QTest::newRow(qPrintable(e + u" 0-30 main"_s))
                << e << 0 << true
                << QStringList{u"OV-A1|涤纶丝|主仓库|2026-05-31|30|商品入库|RK-00|2026-05-31"_s};
            QTest::newRow(qPrintable(e + u" 31-90 main"_s))
                << e << 1 << true
                << QStringList{u"OV-A2|涤纶丝|主仓库|2026-05-30|31|商品入库|RK-0|2026-05-30"_s};
            QTest::newRow(qPrintable(e + u" over 365"_s))
                << e << 4 << false << QStringList{u"OV-A4|涤纶丝|主仓库|2025-06-29|366|||"_s};
            QTest::newRow(qPrintable(e + u" 181-365"_s))
                << e << 3 << false
                << QStringList{u"OV-B1|棉线|二号仓库|2025-06-30|365|||"_s,
                               u"OV-D1|棉线|主仓库|2025-12-01|211|||"_s};
            QTest::newRow(qPrintable(e + u" without a date"_s))
                << e << -1 << false << QStringList{u"OV-C1|尼龙线|主仓库||0|||"_s};
        }
    }
    void itemsOfABucket() {
        QFETCH(QString, engine);
        QFETCH(int, bucket);
        QFETCH(bool, firstPlace);
        QFETCH(QStringList, expected);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));
        StockOverview store(*book.dm());
        QList<AgedItem> list;
        QVERIFY2(
            store.bucketItems(request(), bucket, firstPlace ? QString::number(f.place1) : QString(), &list),
            qPrintable(store.error()));
        QCOMPARE(items(list), expected);
        QVERIFY(!store.bucketItems(request(), 5, QString(), &list));
        QVERIFY(!store.error().isEmpty());
    }

    // The stock list of a bar: the stock report's rows of that warehouse or category only, in its
    // fields and order.
    void stockOfAScope_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("by");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("expected");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" place"_s))
                << e << int(StockScope::By::Place) << u"二号仓库"_s
                << QStringList{u"OV-A3"_s, u"OV-B1"_s, u"OV-B2"_s, u"OV-R1"_s};
            QTest::newRow(qPrintable(e + u" empty place"_s))
                << e << int(StockScope::By::Place) << u"三号仓库"_s << QStringList{};
            QTest::newRow(qPrintable(e + u" category"_s))
                << e << int(StockScope::By::Category) << u"涤纶"_s
                << QStringList{u"OV-A1"_s, u"OV-A2"_s, u"OV-A4"_s, u"OV-O1"_s, u"OV-A3"_s};
            QTest::newRow(qPrintable(e + u" not classified"_s))
                << e << int(StockScope::By::Category) << QString() << QStringList{u"OV-C1"_s, u"OV-R1"_s};
            QTest::newRow(qPrintable(e + u" all"_s))
                << e << int(StockScope::By::All) << QString()
                << QStringList{u"OV-A1"_s, u"OV-A2"_s, u"OV-A4"_s, u"OV-C1"_s, u"OV-D1"_s,
                               u"OV-O1"_s, u"OV-A3"_s, u"OV-B1"_s, u"OV-B2"_s, u"OV-R1"_s};
        }
    }
    void stockOfAScope() {
        QFETCH(QString, engine);
        QFETCH(int, by);
        QFETCH(QString, which);
        QFETCH(QStringList, expected);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY2(f.ok, qPrintable(f.why));
        StockScope scope;
        scope.by = StockScope::By(by);
        if (scope.by == StockScope::By::Place)
            scope.id = which == u"二号仓库"_s ? QString::number(f.place2) : QString::number(f.place3);
        else if (scope.by == StockScope::By::Category && !which.isEmpty())
            scope.id = QString::number(f.polyester);
        StockOverview store(*book.dm());
        QSqlQuery rows;
        QVERIFY2(store.openStock(scope, &rows), qPrintable(store.error()));
        QSqlQuery all;
        StockReports reports(*book.dm());
        QVERIFY(reports.open(StockReports::StockDetail, {}, {}, &all));
        QCOMPARE(rows.record().count(), all.record().count());
        for (int i = 0; i < all.record().count(); ++i)
            QCOMPARE(rows.record().fieldName(i), all.record().fieldName(i));
        QCOMPARE(column(rows, 1), expected);
    }

    // Edges typed by hand: whole days, ascending; anything else is refused with its reason.
    void parseEdges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("default") << u"30,90,180,365"_s << u"30,90,180,365"_s << QString();
        QTest::newRow("blanks and Chinese commas") << u" 7， 30 、60 "_s << u"7,30,60"_s << QString();
        QTest::newRow("one edge") << u"45"_s << u"45"_s << QString();
        QTest::newRow("empty") << u"  "_s << QString() << u"请输入库龄分段"_s;
        QTest::newRow("not ascending") << u"30,30,90"_s << QString() << u"从小到大"_s;
        QTest::newRow("descending") << u"90,30"_s << QString() << u"从小到大"_s;
        QTest::newRow("zero") << u"0,30"_s << QString() << u"整天数"_s;
        QTest::newRow("decimal") << u"30.5"_s << QString() << u"整天数"_s;
        QTest::newRow("text") << u"30,abc"_s << QString() << u"“abc”"_s;
        QTest::newRow("too many") << u"1,2,3,4,5,6,7,8,9,10,11,12,13"_s << QString() << u"最多"_s;
    }
    void parseEdges() {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QFETCH(QString, reason);
        QList<int> edges;
        QString why;
        const bool ok = StockOverview::parseEdges(text, &edges, &why);
        QCOMPARE(ok, reason.isEmpty());
        QCOMPARE(StockOverview::edgesText(edges), parsed);
        if (!ok)
            QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // A request without a day to count to or with bad edges, and a statement that fails, give
    // false with the reason and no figures.
    void failuresSayWhy_data() { addEngineRows(); }
    void failuresSayWhy() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        StockOverview store(*book.dm());
        Overview o;
        OverviewRequest r = request();
        r.today = QDate();
        QVERIFY(!store.load(r, &o));
        QVERIFY(!store.error().isEmpty());
        r = request({90, 30});
        QVERIFY(!store.load(r, &o));
        QVERIFY2(store.error().contains(u"从小到大"_s), qPrintable(store.error()));

        QVERIFY(store.load(request(), &o));
        QVERIFY(!o.byPlace.isEmpty());
        // PostgreSQL prepares no DDL: the statement runs as it is.
        QSqlQuery ddl(book.dm()->database());
        QVERIFY(ddl.exec(u"ALTER TABLE tabPrdtType RENAME TO tabPrdtTypeGone"_s));
        QVERIFY(!store.load(request(), &o));
        QVERIFY(!store.error().isEmpty());
        QVERIFY(o.byPlace.isEmpty());
        QVERIFY(o.ageing.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStockOverview)
#include "tst_stockoverview.moc"
