// The stock book (opening, receipts, issues and closing per origin and product name) and the
// movements of one month over 100,000 products and 1,000,000 movement lines, through the report
// window (statement and list), on SQLite and (when SD_TEST_PG_HOST names a server) PostgreSQL over
// loopback and over a 1 ms round trip. Beside the stock book, the same sums taken with one
// sub-select per product and column, for the ratio. The book is filled with each engine's bulk
// path: one INSERT ... SELECT over a recursive CTE in one transaction on SQLite, over
// generate_series on PostgreSQL. Each engine runs in a process of its own, so that its peak memory
// (getrusage) is its own. Prints its figures; not a test.
//
//   bench_reports [sqlite|postgres]      SD_BENCH_PRODUCTS, SD_BENCH_LINES change the sizes
#include "benchnetwork.h"
#include "dmpublic.h"
#include "listgrid.h"
#include "messageservice.h"
#include "stockreports.h"
#include "testbook.h"
#include "tfrmstorage.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Products, documents and lines; a document holds kLinesPerDoc lines, every fourth one is a
// stock-out, and the documents spread evenly over the 365 days of 2025.
int products() {
    const int n = qEnvironmentVariableIntValue("SD_BENCH_PRODUCTS");
    return n > 0 ? n : 100000;
}
int lines() {
    const int n = qEnvironmentVariableIntValue("SD_BENCH_LINES");
    return n > 0 ? n : 1000000;
}
constexpr int kLinesPerDoc = 100;
constexpr int kOrigins = 20;
constexpr int kNames = 500;

double seconds(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// This process's processor time (user + system): on a busy machine the wall time says more about
// the other processes than about the report.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

bool exec(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    bool ok = false;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (int i = 0; ok && i < params.size(); ++i)
            q.bindValue(i, params[i]);
        ok = ok && q.exec();
    }
    if (!ok)
        std::printf("  failed: %s\n  %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
    return ok;
}

bool fill(TdmPublic *dm) {
    const int n = products(), m = lines(), docs = (m + kLinesPerDoc - 1) / kLinesPerDoc;
    const QVariantList sizes{n, docs, m};
    if (dm->isPostgres()) {
        // Three set-based statements on the server: products, documents, lines.
        return exec(dm,
                    u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, "
                    "typeNO, chishu, isOut) SELECT '69' || lpad(i::text, 10, '0'), '品种' || (i % %1), "
                    "'产地' || (i % %2), '150D', '本白', '0.3', '12', 'YH-1', 100, 0 "
                    "FROM generate_series(0, %3 - 1) AS i"_s.arg(kNames)
                        .arg(kOrigins)
                        .arg(n)) &&
               exec(dm, u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                        "SELECT CASE WHEN d % 4 = 3 THEN 1 ELSE 0 END, 1, 1, 'D' || d, "
                        "DATE '2025-01-01' + (d::bigint * 365 / %1)::int, d + 1 "
                        "FROM generate_series(0, %1 - 1) AS d"_s.arg(docs)) &&
               exec(
                   dm,
                   u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
                   "SELECT b.doc0 + j / %1, '69' || lpad(((j::bigint * 7919) % %2)::text, 10, '0'), "
                   "b.prod0 + (j::bigint * 7919) % %2, 1, "
                   "CASE WHEN (j / %1) % 4 = 3 THEN -(j % 50 + 1) ELSE j % 50 + 1 END, "
                   "DATE '2025-01-01' + ((j / %1)::bigint * 365 / %3)::int, "
                   "CASE WHEN (j / %1) % 4 = 3 THEN 1 ELSE 0 END "
                   "FROM generate_series(0, %4 - 1) AS j, "
                   "(SELECT (SELECT MIN(ID) FROM tabDuctIn) AS doc0, (SELECT MIN(ID) FROM tabProduct) AS prod0) b"_s
                       .arg(kLinesPerDoc)
                       .arg(n)
                       .arg(docs)
                       .arg(m)) &&
               // What autovacuum does soon after a load: statistics and the visibility map.
               exec(dm, u"VACUUM ANALYZE tabProduct"_s) && exec(dm, u"VACUUM ANALYZE tabDuctIn"_s) &&
               exec(dm, u"VACUUM ANALYZE TabStoreDuct"_s);
    }
    Q_UNUSED(sizes);
    SaveTransaction t(dm);
    const QString series =
        u"WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < ? - 1) "_s;
    const bool ok =
        exec(dm,
             series +
                 u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, "
                 "typeNO, chishu, isOut) SELECT printf('69%010d', i), '品种' || (i % %1), "
                 "'产地' || (i % %2), '150D', '本白', '0.3', '12', 'YH-1', 100, 0 FROM s"_s.arg(kNames)
                     .arg(kOrigins),
             {n}) &&
        exec(dm,
             series + u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                      "SELECT CASE WHEN i % 4 = 3 THEN 1 ELSE 0 END, 1, 1, 'D' || i, "
                      "date('2025-01-01', '+' || (i * 365 / ?) || ' days'), i + 1 FROM s"_s,
             {docs, docs}) &&
        exec(dm,
             series +
                 u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
                 "SELECT (SELECT MIN(ID) FROM tabDuctIn) + i / %1, printf('69%010d', (i * 7919) % ?), "
                 "(SELECT MIN(ID) FROM tabProduct) + (i * 7919) % ?, 1, "
                 "CASE WHEN (i / %1) % 4 = 3 THEN -(i % 50 + 1) ELSE i % 50 + 1 END, "
                 "date('2025-01-01', '+' || ((i / %1) * 365 / ?) || ' days'), "
                 "CASE WHEN (i / %1) % 4 = 3 THEN 1 ELSE 0 END FROM s"_s.arg(kLinesPerDoc),
             {m, n, n, docs});
    return ok && t.commit() && exec(dm, u"ANALYZE"_s);
}

// The stock book with one sub-select per product and column: what the grouped statement replaces.
QString naiveStockBook() {
    return u"SELECT CUnit AS 产地, ProductName AS 品种, SUM(o) AS 期初库存, SUM(r) AS 期间入库, SUM(i) AS "
           u"期间出库, "
           "SUM(c) AS 期末库存 FROM (SELECT p.CUnit, p.ProductName, "
           "COALESCE((SELECT SUM(pNumber) FROM TabStoreDuct d WHERE d.DuctID = p.ID AND d.RecDate < ?), 0) "
           "AS o, "
           "COALESCE((SELECT SUM(pNumber) FROM TabStoreDuct d WHERE d.DuctID = p.ID AND d.RecDate >= ? "
           "AND d.RecDate <= ? AND d.pNumber > 0), 0) AS r, "
           "ABS(COALESCE((SELECT SUM(pNumber) FROM TabStoreDuct d WHERE d.DuctID = p.ID AND d.RecDate >= ? "
           "AND d.RecDate <= ? AND d.pNumber < 0), 0)) AS i, "
           "COALESCE((SELECT SUM(pNumber) FROM TabStoreDuct d WHERE d.DuctID = p.ID AND d.RecDate <= ?), 0) "
           "AS c "
           "FROM tabProduct p) x GROUP BY CUnit, ProductName"_s;
}

struct Figure {
    double s = 0;
    int rows = 0;
    quint64 trips = 0;
    double cpu = 0;
    double statement = 0; // the statement and its rows read, without the list
};

// The statement alone with every value of its rows read once, as the list reads them.
double statementOnly(TdmPublic *dm, int kind, const QDate &from, const QDate &to) {
    QElapsedTimer t;
    t.start();
    StockReports reports(*dm);
    QSqlQuery q;
    if (!reports.open(kind, from, to, &q))
        return -1;
    const int n = q.record().count();
    while (q.next())
        for (int i = 0; i < n; ++i)
            q.value(i);
    return seconds(t);
}

// A report as the manager waits for it: the statement and the list filled.
Figure report(TdmPublic *dm, int kind, const QDate &from, const QDate &to, LatencyProxy *proxy) {
    TfrmStorage w(WindowContext{dm, nullptr, nullptr}, StockReports::OrderLines); // empty until set up
    w.fromBox()->setDate(from);
    w.toBox()->setDate(to);
    if (proxy)
        proxy->resetRoundTrips();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    w.SetUpKind(kind);
    Figure f{seconds(t), w.grid()->model()->sourceRowCount(), proxy ? quint64(proxy->roundTrips()) : 0,
             cpuSeconds() - cpu, statementOnly(dm, kind, from, to)};
    return f;
}

Figure naive(TdmPublic *dm, const QDate &from, const QDate &to) {
    const QString a = from.toString(u"yyyy-MM-dd"_s), b = to.toString(u"yyyy-MM-dd"_s);
    QElapsedTimer t;
    t.start();
    QSqlQuery q = dm->storeQuery();
    Figure f;
    if (!dm->run(q, naiveStockBook(), {a, a, b, a, b, b}))
        return f;
    while (q.next())
        ++f.rows;
    f.s = seconds(t);
    return f;
}

void runOne(const QString &engine, const QString &network, LatencyProxy *proxy) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    QElapsedTimer t;
    t.start();
    if (!fill(dm))
        return;
    const QString label = u"%1 %2"_s.arg(engine, -8).arg(network, -9);
    std::printf("%s fill %d products, %d lines: %.1f s\n", qPrintable(label), products(), lines(),
                seconds(t));
    std::fflush(stdout);

    auto line = [&](const char *what, const Figure &f, const QString &extra = {}) {
        QString text =
            u"%1 %2: %3 rows in %4 s"_s.arg(label, QLatin1String(what)).arg(f.rows, 6).arg(f.s, 0, 'f', 3);
        if (proxy)
            text += u" (%1 rt)"_s.arg(f.trips);
        text += u", here %1 s processor; statement alone %2 s"_s.arg(f.cpu, 0, 'f', 3)
                    .arg(f.statement, 0, 'f', 3);
        text += u"  peak %1 MB"_s.arg(peakMb()) + extra;
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    };
    const QDate q2from(2025, 4, 1), q2to(2025, 6, 30);
    const Figure book3 = report(dm, StockReports::StockBook, q2from, q2to, proxy);
    const Figure book3again = report(dm, StockReports::StockBook, q2from, q2to, proxy);
    line("stock book 2025-04-01..06-30 (first)", book3);
    QString ratio;
    if (!proxy) {
        const Figure slow = naive(dm, q2from, q2to);
        ratio = u"  (one sub-select per product and column: %1 s, %2 times the grouped statement)"_s
                    .arg(slow.s, 0, 'f', 3)
                    .arg(book3again.s > 0 ? slow.s / book3again.s : 0, 0, 'f', 1);
        if (slow.rows != book3again.rows)
            ratio += u"  ROWS DIFFER: %1"_s.arg(slow.rows);
    }
    line("stock book 2025-04-01..06-30 (again)", book3again, ratio);
    line("movements  2025-06-01..06-30        ",
         report(dm, StockReports::Movements, QDate(2025, 6, 1), QDate(2025, 6, 30), proxy));
    if (!msgs.shown.isEmpty())
        std::printf("  message: %s\n", qPrintable(msgs.lastText()));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::printf("targets: stock book < 2 s and one month of movements < 1 s on SQLite, < 3 s and < 1.5 s "
                    "on PostgreSQL; peak memory < 500 MB\n");
        std::fflush(stdout);
        for (const QString &engine : benchEngines()) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(app.applicationFilePath(), {engine});
            p.waitForFinished(-1);
        }
        return 0;
    }
    if (args.first() == u"sqlite"_s) {
        runOne(u"sqlite"_s, u"local"_s, nullptr);
        return 0;
    }
    forEachNetwork([](const QString &label, LatencyProxy *proxy) { runOne(u"postgres"_s, label, proxy); });
    return 0;
}
