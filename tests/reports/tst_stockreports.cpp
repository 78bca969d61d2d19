// The statements of the inventory reports on both engines against a book with a known history.
#include "ductoutstore.h"
#include "reportfixture.h"
#include "schema.h"
#include "stockbillstore.h"
#include "stockreports.h"
#include "testbook.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace reportfixture;

namespace {

// Parses "yyyy-MM-dd" text into a QDate, so the data rows can write their ranges as literals such
// as day("2026-02-01").
QDate day(const char *text) {
    return QDate::fromString(QString::fromLatin1(text), u"yyyy-MM-dd"_s);
}

// The rows of a report as "a|b|c" over the chosen fields, in the statement's order.
QStringList project(QSqlQuery &q, const QList<int> &fields, const QList<int> &numbers) {
    // Walks the query forward to its end, so a query is projected once per open; each chosen field
    // goes through cellText, as a number only when its index is also in numbers, e.g. fields {0,
    // 7} with numbers {7} give "PD1|100".
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int f : fields)
            cells << cellText(q.value(f), numbers.contains(f));
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// Every test builds its own TestBook for the engine of its data row, so no rows or indexes carry
// over from one row to the next.
class TestStockReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Items issued to production and some of them back: the stock book closes at what stock
    // holds, and the ledger lists the requisition and the return as rows of their own.
    void productionDocumentsCount_data() {
        // One data row per engine that testsupport::engines() names.
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void productionDocumentsCount() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic &dm = *book.dm();
        // Three products with the same origin 江苏 and name 线轴, so the stock book below sums them
        // into a single row.
        for (const QString &b : {u"PD1"_s, u"PD2"_s, u"PD3"_s}) {
            QSqlQuery q(dm.database());
            QVERIFY(q.prepare(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, indate, isOut) "
                              u"VALUES (?, '线轴', '江苏', '2026-01-01', 0)"_s));
            q.addBindValue(b);
            QVERIFY(q.exec());
        }
        // Every document lands on warehouse "1" with contract GC-1 on a February 2026 day; the
        // requisition and the return pass an empty client, and GC-1 is what the ledger then shows
        // in their unit column.
        auto header = [](const QString &number, const QString &client, int dayOfMonth) {
            BillHeader h;
            h.number = number;
            h.date = QDate(2026, 2, dayOfMonth);
            h.supplyId = client;
            h.placeId = u"1"_s;
            h.contractNo = u"GC-1"_s;
            h.giveMan = u"张三"_s;
            h.getMan = u"admin"_s;
            return h;
        };
        // Only lines the check accepted are saved; a nonzero quantity overrides each kept line's
        // quantity, while the default 0 leaves the checked quantity (the stock-in passes 1000000
        // and the ledger then lists each of its lines at 100).
        auto lines = [](const QList<StockBillStore::Check> &checks, qint64 quantity = 0) {
            QList<RepairRecordsub> out;
            for (const StockBillStore::Check &c : checks)
                if (c.verdict == StockBillStore::Verdict::Accepted) {
                    out << c.line;
                    if (quantity)
                        out.last().quantity = quantity;
                }
            return out;
        };
        StockBillStore in(dm, StockBillStore::StockIn);
        DuctOutStore req(dm, DuctOutStore::Requisition);
        DuctOutStore ret(dm, DuctOutStore::Return);
        // Documents are saved in date order, stock-in on the 1st, requisition on the 5th, return
        // on the 9th, so each check runs against the stock the earlier document left.
        BillHeader h = header(u"RK-2026-00001"_s, u"1"_s, 1);
        QVERIFY2(in.save(&h, true, lines(in.checkStockIn({u"PD1"_s, u"PD2"_s, u"PD3"_s}), 1000000)),
                 qPrintable(in.error()));
        h = header(u"LL-1"_s, QString(), 5);
        QVERIFY2(req.save(&h, true, lines(req.checkRequisition({u"PD1"_s, u"PD2"_s}, u"1"_s, u"主仓库"_s))),
                 qPrintable(req.error()));
        h = header(u"TL-1"_s, QString(), 9);
        QVERIFY2(ret.save(&h, true, lines(ret.checkReturn({u"PD2"_s}))), qPrintable(ret.error()));

        StockReports reports(dm);
        QSqlQuery q;
        QVERIFY2(reports.open(StockReports::StockBook, day("2026-02-01"), day("2026-02-28"), &q),
                 qPrintable(reports.error()));
        // The return counts as stock in: 3 × 100 received plus 100 returned gives 400 in, the
        // requisition of PD1 and PD2 gives 200 out, and 0 + 400 − 200 closes at 200.
        QStringList rows = project(q, {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5});
        QCOMPARE(rows, QStringList{u"江苏|线轴|0|400|200|200"_s});
        // Cross-check against the stock table: PD3 and the returned PD2 remain, 100 + 100 = 200,
        // the closing figure above.
        QSqlQuery stock(dm.database());
        QVERIFY(stock.exec(u"SELECT SUM(SNumber) FROM tabStorage"_s) && stock.next());
        QCOMPARE(cellText(stock.value(0), true), u"200"_s);

        QVERIFY2(reports.open(StockReports::Movements, day("2026-02-01"), day("2026-02-28"), &q),
                 qPrintable(reports.error()));
        // Projected fields are 条码, 尺数, 单号, 类别, 单位; requisition lines appear with negative 尺数 and
        // the return with positive, each as its own row.
        rows = project(q, {0, 7, 9, 11, 12}, {7});
        QCOMPARE(rows, (QStringList{u"PD1|100|RK-2026-00001|入库|1普通供应商"_s,
                                    u"PD2|100|RK-2026-00001|入库|1普通供应商"_s,
                                    u"PD3|100|RK-2026-00001|入库|1普通供应商"_s, u"PD1|-100|LL-1|领料|GC-1"_s,
                                    u"PD2|-100|LL-1|领料|GC-1"_s, u"PD2|100|TL-1|退料|GC-1"_s}));
    }

    // Each row gives an engine, a report kind, a date range, the fields to project, which of them
    // are numbers, whether order counts, and the expected projected rows.
    void reports_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<bool>("ordered"); // rows compared in the statement's order
        QTest::addColumn<QStringList>("expected");

        // Stock book: 产地|品种|期初|入库|出库|期末, per origin and product name; names sort by
        // the engine's collation, so the rows are compared as a set.
        const QList<int> book{0, 1, 2, 3, 4, 5}, bookNumbers{2, 3, 4, 5};
        // Worked 江苏|涤纶丝 row: January brought 150.5 in, so February opens at 150.5, takes 30 in and
        // 100 out, and closes at 150.5 + 30 − 100 = 80.5.
        const QStringList febMar{u"江苏|涤纶丝|150.5|30|100|80.5"_s, u"浙江|尼龙线|0|0|0|0"_s,
                                 u"浙江|棉线|200|80|200|80"_s};
        // Movements: 条码|尺数|单号|发生时间|类别|单位|CC, by the documents' serial.
        const QList<int> moves{0, 7, 9, 10, 11, 12, 13}, moveNumbers{7};
        // Ordered by the serial in the last column, not by date: the 03-31 issue with serial 6
        // comes before the 02-20 receipts with serial 7.
        const QStringList febMarMoves{
            u"RA0001|-100|CK2026020001|2026-02-05|出库|1普通客户|2"_s,
            u"RB0001|-200|CK2026030001|2026-03-31|出库|1普通客户|6"_s,
            u"RB0002|80|RK2026020001|2026-02-20|入库|华丰纺织|7"_s,
            u"RA0003|30|RK2026020001|2026-02-20|入库|华丰纺织|7"_s,
        };
        // Order lines: 订单号|日期|条码|名称|备注.
        const QList<int> orders{0, 1, 4, 5, 11};
        // 备注 is text, so no field of these rows is formatted as a number; the whole-year row
        // appends the May order to these three.
        const QStringList febMarOrders{
            u"DD2026020001|2026-02-10|RA0002|涤纶丝|加急"_s,
            u"DD2026020001|2026-02-10|RB0002|棉线|"_s,
            u"DD2026033101|2026-03-31|RB0002|棉线|"_s,
        };

        // Row names carry the engine first; the "end first" rows expect exactly the rows of the
        // forward range, so open must accept a reversed range.
        for (const QString &e : testsupport::engines()) {
            // Returns the address of the QTestData that QTest::newRow made, so each row is filled
            // with *row(...) << ....
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
            };
            *row("stock book february to march")
                << e << int(StockReports::StockBook) << day("2026-02-01") << day("2026-03-31") << book
                << bookNumbers << false << febMar;
            *row("stock book range given end first")
                << e << int(StockReports::StockBook) << day("2026-03-31") << day("2026-02-01") << book
                << bookNumbers << false << febMar;
            *row("stock book january") << e << int(StockReports::StockBook) << day("2026-01-01")
                                       << day("2026-01-31") << book << bookNumbers << false
                                       << QStringList{u"江苏|涤纶丝|0|150.5|0|150.5"_s,
                                                      u"浙江|尼龙线|0|0|0|0"_s, u"浙江|棉线|0|200|0|200"_s};
            *row("stock book april") << e << int(StockReports::StockBook) << day("2026-04-01")
                                     << day("2026-04-30") << book << bookNumbers << false
                                     << QStringList{u"江苏|涤纶丝|80.5|10|0|90.5"_s, u"浙江|尼龙线|0|0|0|0"_s,
                                                    u"浙江|棉线|80|0|0|80"_s};
            *row("stock book whole year")
                << e << int(StockReports::StockBook) << day("2026-01-01") << day("2026-12-31") << book
                << bookNumbers << false
                << QStringList{u"江苏|涤纶丝|0|190.5|100|90.5"_s, u"浙江|尼龙线|0|0|0|0"_s,
                               u"浙江|棉线|0|280|200|80"_s};
            *row("stock book before any movement")
                << e << int(StockReports::StockBook) << day("2025-01-01") << day("2025-12-31") << book
                << bookNumbers << false
                << QStringList{u"江苏|涤纶丝|0|0|0|0"_s, u"浙江|尼龙线|0|0|0|0"_s, u"浙江|棉线|0|0|0|0"_s};

            *row("movements of the end date")
                << e << int(StockReports::Movements) << day("2026-03-01") << day("2026-03-31") << moves
                << moveNumbers << true
                << QStringList{u"RB0001|-200|CK2026030001|2026-03-31|出库|1普通客户|6"_s};
            *row("movements february to march")
                << e << int(StockReports::Movements) << day("2026-02-01") << day("2026-03-31") << moves
                << moveNumbers << true << febMarMoves;
            *row("movements range given end first")
                << e << int(StockReports::Movements) << day("2026-03-31") << day("2026-02-01") << moves
                << moveNumbers << true << febMarMoves;
            *row("movements of one day")
                << e << int(StockReports::Movements) << day("2026-01-10") << day("2026-01-10") << moves
                << moveNumbers << true
                << QStringList{u"RA0001|100|RK2026010001|2026-01-10|入库|华丰纺织|1"_s,
                               u"RA0002|50.5|RK2026010001|2026-01-10|入库|华丰纺织|1"_s,
                               u"RB0001|200|RK2026010001|2026-01-10|入库|华丰纺织|1"_s};
            *row("movements of a quiet month")
                << e << int(StockReports::Movements) << day("2026-06-01") << day("2026-06-30") << moves
                << moveNumbers << true << QStringList{};

            *row("order lines without the removed product")
                << e << int(StockReports::OrderLines) << day("2026-02-01") << day("2026-03-31") << orders
                << QList<int>{} << true << febMarOrders;
            *row("order lines range given end first")
                << e << int(StockReports::OrderLines) << day("2026-03-31") << day("2026-02-01") << orders
                << QList<int>{} << true << febMarOrders;
            *row("order lines whole year")
                << e << int(StockReports::OrderLines) << day("2026-01-01") << day("2026-12-31") << orders
                << QList<int>{} << true
                << (QStringList(febMarOrders) << u"DD2026050001|2026-05-01|RA0003|涤纶丝|"_s);

            // Stock and items in stock read no dates: any range gives the same rows.
            *row("stock by warehouse and item")
                << e << int(StockReports::StockSum) << day("2030-01-01") << day("2030-01-02")
                << QList<int>{0, 1, 2, 4, 5} << QList<int>{5} << false
                << QStringList{u"主仓库|RA0002|涤纶丝|江苏|50.5"_s, u"主仓库|RA0004|涤纶丝|江苏|10"_s,
                               u"二号仓库|RA0003|涤纶丝|江苏|30"_s, u"二号仓库|RB0002|棉线|浙江|80"_s};
            *row("items in stock, one without a supplier")
                << e << int(StockReports::StockDetail) << day("2030-01-01") << day("2030-01-02")
                << QList<int>{0, 1, 2, 8, 9, 10, 11} << QList<int>{8} << false
                << QStringList{u"主仓库|RA0002|涤纶丝|50.5|江苏|华丰纺织|2026-01-10"_s,
                               u"主仓库|RA0004|涤纶丝|10|江苏|华丰纺织|2026-04-02"_s,
                               u"二号仓库|RA0003|涤纶丝|30|江苏|华丰纺织|2026-02-20"_s,
                               u"二号仓库|RB0002|棉线|80|浙江||2026-02-20"_s};
        }
    }

    // Runs one report kind over one range on a freshly seeded book and compares its projected rows
    // with the expected ones.
    void reports() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<int>, fields);
        QFETCH(QList<int>, numbers);
        QFETCH(bool, ordered);
        QFETCH(QStringList, expected);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        StockReports reports(*book.dm());
        QSqlQuery q;
        QVERIFY2(reports.open(kind, from, to, &q), qPrintable(reports.error()));
        QStringList rows = project(q, fields, numbers);
        // Stock book and stock rows depend on the engine's collation, so both sides are sorted
        // before comparing.
        if (!ordered) {
            rows.sort();
            expected.sort();
        }
        QCOMPARE(rows, expected);
    }

    // The fields each kind returns, by name and number: the window's column table goes by position.
    void fieldNames_data() {
        // Names are listed per kind number 0 to 4 and must come back in this exact order.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" 0"_s))
                << e << 0
                << QStringList{u"仓库名称"_s, u"产品条码"_s, u"名称"_s, u"规格"_s, u"生产单位"_s, u"数量"_s};
            QTest::newRow(qPrintable(e + u" 1"_s))
                << e << 1 << QStringList{u"条码"_s,     u"品名"_s, u"样号"_s, u"地色"_s,     u"道数"_s,
                                         u"规格"_s,     u"厚度"_s, u"尺数"_s, u"生产单位"_s, u"单号"_s,
                                         u"发生时间"_s, u"类别"_s, u"单位"_s, u"cc"_s};
            QTest::newRow(qPrintable(e + u" 2"_s))
                << e << 2 << QStringList{u"仓库名称"_s, u"条形码"_s, u"商品名称"_s,   u"样号"_s,
                                         u"地色"_s,     u"道数"_s,   u"规格型号"_s,   u"厚度"_s,
                                         u"尺数"_s,     u"单位"_s,   u"供应商名称"_s, u"接收时间"_s};
            QTest::newRow(qPrintable(e + u" 3"_s))
                << e << 3 << QStringList{u"产地"_s,     u"品种"_s,     u"期初库存"_s,
                                         u"期间入库"_s, u"期间出库"_s, u"期末库存"_s};
            QTest::newRow(qPrintable(e + u" 4"_s))
                << e << 4
                << QStringList{u"订单号"_s, u"日期"_s, u"制单人"_s, u"客户"_s, u"条码"_s, u"名称"_s,
                               u"规格"_s,   u"道数"_s, u"厚度"_s,   u"底色"_s, u"色样"_s, u"备注"_s};
        }
    }

    void fieldNames() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        StockReports reports(*book.dm());
        QSqlQuery q;
        // The range only has to be valid; an empty book still yields the statement's record with
        // its field names.
        QVERIFY2(reports.open(kind, QDate(2026, 1, 1), QDate(2026, 12, 31), &q), qPrintable(reports.error()));
        QStringList got;
        const QSqlRecord rec = q.record();
        // Field names are compared in lower case on both sides, since PostgreSQL folds unquoted
        // names to lower case and the movement list ends in "cc".
        for (int i = 0; i < rec.count(); ++i)
            got << rec.fieldName(i).toLower();
        for (QString &n : names)
            n = n.toLower();
        QCOMPARE(got, names);
    }

    // A book made before the report indexes gets them from the upgrade, once; the stock book's
    // statement then reads the movement lines from the index alone (SQLite's plan says so).
    void upgradeAddsTheIndexes_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }

    void upgradeAddsTheIndexes() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // The three indexes the report statements rely on.
        const QStringList indexes{u"ix_TabStoreDuct_DuctID_RecDate"_s, u"ix_tabDuctIn_CurDate"_s,
                                  u"ix_tabOrder_OrderDate"_s};
        // PostgreSQL stores unquoted index names in lower case, so its lookup lowers both sides;
        // SQLite matches the name as written.
        const QString exists =
            book.isPostgres() ? u"SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = lower(?)"_s
                              : u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"_s;
        // A new book already has each index; dropping it here makes the book look as if it
        // predates the indexes.
        for (const QString &i : indexes) {
            QCOMPARE(scalar(exists, {i}).toInt(), 1);
            QVERIFY(run(u"DROP INDEX "_s + i));
            QCOMPARE(scalar(exists, {i}).toInt(), 0);
        }
        // Exactly one upgrade statement per dropped index is pending, nothing more.
        QCOMPARE(Schema::upgradeStatements(book.dm()->engine()).size(), indexes.size());
        QString error;
        QVERIFY2(Schema::upgrade(book.dm(), &error), qPrintable(error));
        // A second upgrade must succeed with nothing left to create rather than fail on an
        // existing index.
        QVERIFY2(Schema::upgrade(book.dm(), &error), qPrintable(error)); // again: nothing to do
        for (const QString &i : indexes)
            QCOMPARE(scalar(exists, {i}).toInt(), 1);
        // The plan check uses SQLite's EXPLAIN QUERY PLAN output, which PostgreSQL does not
        // produce in this form.
        if (book.isPostgres())
            return;
        QSqlQuery plan(book.dm()->database());
        QVERIFY(plan.prepare(u"EXPLAIN QUERY PLAN "_s + StockReports::statement(StockReports::StockBook)));
        // The stock book statement takes five date parameters; any date gives the same plan.
        for (int i = 0; i < 5; ++i)
            plan.bindValue(i, u"2026-01-01"_s);
        QVERIFY(plan.exec());
        QString text;
        // Column 3 of each EXPLAIN QUERY PLAN row is its detail text.
        while (plan.next())
            text += plan.value(3).toString() + u'\n';
        // A covering index means the movement lines are read from the index without touching the
        // table; no CORRELATED step means no subquery is run again for each outer row.
        QVERIFY2(text.contains(u"COVERING INDEX ix_TabStoreDuct_DuctID_RecDate"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"CORRELATED"_s), qPrintable(text));
    }
};

// The statements need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStockReports)
#include "tst_stockreports.moc"
