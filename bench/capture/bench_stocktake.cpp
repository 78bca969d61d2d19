// The explained stocktake on a book of 100,000 held barcodes against 100,000 in stock in the counted
// warehouse, with documents behind them: a stock-in of every stocked item, items issued on a
// stock-out, items reserved by an order, items in another warehouse, registered items never
// received, unregistered scans, and stock nobody scanned. The store's explanation alone, then the
// window explaining and listing it. On SQLite, and on PostgreSQL when SD_TEST_PG_HOST names a
// server, once over loopback and once through a proxy with a 1 ms round trip, with the round
// trips each step took. Prints its figures; not a test.
#include "benchnetwork.h"
#include "listgrid.h"
#include "messageservice.h"
#include "stocktakestore.h"
#include "testbook.h"
#include "tfrmstocktake.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Item numbers. Held: 0 .. 98,999 and 1,000 unregistered scans; in stock in warehouse 1:
// 10,000 .. 109,999; so 99,000 .. 109,999 are missing.
constexpr int kHeldRegistered = 99000;
// Unregistered scans are numbered 900,000 to 900,999. They go into the held list but never into
// tabProduct.
constexpr int kUnregistered = 1000;
// The counted warehouse, PlaceID 1, holds items 10,000 to 109,999, which is 100,000 rows. Items
// 99,000 to 109,999 are in stock but not held, so 11,000 go unscanned.
constexpr int kStockFrom = 10000;
constexpr int kStockTo = 110000; // exclusive
// Items 0 to 1,999 are held and stocked, but in the second warehouse.
constexpr int kOtherPlaceTo = 2000;
// Items 2,000 to 5,999 came in on RK-BENCH and left on CK-BENCH. They have no stock row.
constexpr int kIssuedTo = 6000;
// Items 6,000 to 7,999 have only an order line on DD-BENCH.
constexpr int kReservedTo = 8000; // 8,000 .. 9,999 never received

// Builds the fixtures with set-based SQL and keeps the text of the first failed statement in
// error.
struct Seeder {
    TdmPublic *dm;
    QString error;

    // Produces a SQL expression, not a value, that builds the barcode from a column or number.
    // PostgreSQL uses lpad and SQLite uses printf, so 42 yields 690000000042 on both.
    QString code(const QString &number) const {
        if (dm->isPostgres())
            return QString(u"'69' || lpad(("_s + number + u")::text, 10, '0')"_s);
        return QString(u"'69' || printf('%010d', "_s + number + u')');
    }
    // `insert` ending in "SELECT ... FROM n", over n.i in [from, to).
    bool over(int from, int to, const QString &insert) {
        // The recursive CTE yields n.i from `from` up to `to`-1, so over(0, 3, ...) gives 0, 1, 2.
        // The anchor row is always produced, so even a range with `to` not above `from` inserts
        // one row.
        const QString sql =
            u"WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "_s.arg(from).arg(
                to - 1) +
            insert;
        return exec(sql);
    }
    bool exec(const QString &sql) {
        QSqlQuery q(dm->database());
        if (q.exec(sql))
            return true;
        // Only the first 200 characters of the SQL are kept. The && chain in seed stops at the
        // first false, so error describes that statement.
        error = q.lastError().text() + u": "_s + sql.left(200);
        return false;
    }
    QString storeLine(const QString &number, int flag) const {
        // The PID subquery finds the document by its InComeNo, and BillNo repeats that number. The
        // flag is 0 for the stock-in lines and 1 for the stock-out lines.
        return u"INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BillNo, BarCode, "
               u"StoreFlag) "
               u"SELECT (SELECT ID FROM tabDuctIn WHERE InComeNo = '"_s +
               number + u"'), 1, 0, '2026-01-05', 1, '"_s + number + u"', "_s + code(u"i"_s) + u", "_s +
               QString::number(flag) + u" FROM n"_s;
    }
};

bool seed(TdmPublic *dm, QString *error) {
    Seeder s{dm, {}};
    // The documents, client and order must exist before the store lines and order lines, because
    // those look up their parent IDs by subquery.
    const bool ok =
        s.exec(u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00002', '二号仓库')"_s) &&
        s.exec(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('C-B', '华东纺织', 0)"_s) &&
        s.exec(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) VALUES "
               u"(0, 1, 1, 'RK-BENCH', '2026-01-05', 0), "
               u"(1, (SELECT MAX(ID) FROM tabClient), 1, 'CK-BENCH', '2026-02-01', 0)"_s) &&
        s.exec(u"INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName) VALUES "
               u"('DD-BENCH', '2026-01-10', 'admin', '华东纺织')"_s) &&
        s.over(0, kStockTo,
               u"INSERT INTO tabProduct (ProductNO, ProductName, specs, ply, ColorText, dNumber, typeNO, "
               u"chishu) "
               u"SELECT "_s +
                   s.code(u"i"_s) + u", '涤纶线', '150D', '0.3', '白', '12', 'YH-1', 1200 FROM n"_s) &&
        s.over(0, kHeldRegistered,
               u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) SELECT "_s + s.code(u"i"_s) +
                   u", '2026-03-01' FROM n"_s) &&
        s.over(900000, 900000 + kUnregistered,
               u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) SELECT "_s + s.code(u"i"_s) +
                   u", '2026-03-01' FROM n"_s) &&
        s.over(
            kStockFrom, kStockTo,
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"SELECT "_s +
                s.code(u"i"_s) + u", 1, 0, 1, 1, '2026-01-05', '' FROM n"_s) &&
        s.over(
            0, kOtherPlaceTo,
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"SELECT "_s +
                s.code(u"i"_s) + u", (SELECT MAX(ID) FROM tabPlace), 0, 1, 1, '2026-01-05', '' FROM n"_s) &&
        // Every stocked or issued item came in on the stock-in; the issued ones left on the stock-out.
        s.over(kOtherPlaceTo, kIssuedTo, s.storeLine(u"RK-BENCH"_s, 0)) &&
        s.over(kStockFrom, kStockTo, s.storeLine(u"RK-BENCH"_s, 0)) &&
        s.over(kOtherPlaceTo, kIssuedTo, s.storeLine(u"CK-BENCH"_s, 1)) &&
        s.over(kIssuedTo, kReservedTo,
               u"INSERT INTO tabOrderSub (Pid, BarCode) SELECT (SELECT MAX(ID) FROM tabOrder), "_s +
                   s.code(u"i"_s) + u" FROM n"_s) &&
        (!dm->isPostgres() || s.exec(u"ANALYZE"_s));
    if (!ok)
        *error = s.error;
    return ok;
}

struct Figure {
    double ms = 0;
    qint64 trips = -1;
};

Figure measure(LatencyProxy *proxy, const std::function<void()> &step) {
    if (proxy)
        proxy->resetRoundTrips();
    QElapsedTimer t;
    t.start();
    step();
    Figure f;
    f.ms = double(t.nsecsElapsed()) / 1e6;
    if (proxy)
        f.trips = qint64(proxy->roundTrips());
    return f;
}

QString show(const Figure &f) {
    QString s = u"%1 ms"_s.arg(f.ms, 0, 'f', 0);
    if (f.trips >= 0)
        s += u", %1 round trips"_s.arg(f.trips);
    return s;
}

void runBook(const QString &engine, const QString &network, LatencyProxy *proxy) {
    const QString name = network.isEmpty() ? engine : engine + u" ("_s + network + u')';
    const QByteArray label = name.toUtf8();
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%-22s skipped: %s\n", label.constData(), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    QString error;
    // Seeding is timed on its own, outside measure, so no round trips are counted for it.
    QElapsedTimer seeding;
    seeding.start();
    if (!seed(book.dm(), &error)) {
        std::printf("%-22s cannot seed the book: %s\n", label.constData(), qPrintable(error));
        return;
    }
    std::printf("%-22s seeded in %lld ms\n", label.constData(), qint64(seeding.elapsed()));

    StocktakeStore store(*book.dm());
    QList<StocktakeStore::Difference> found;
    bool ok = false;
    // "1" is the counted warehouse, the PlaceID the seed gives the 100,000 stocked items.
    const Figure explain = measure(proxy, [&] { ok = store.explain(u"1"_s, &found); });
    QMap<int, int> perKind;
    for (const StocktakeStore::Difference &d : std::as_const(found))
        ++perKind[int(d.kind)];
    QStringList counts;
    // Goes over every kind, not only the ones found. QMap::value returns 0 for a missing key, so a
    // kind with no differences is printed as 0.
    for (StocktakeStore::Kind k : StocktakeStore::allKinds())
        counts << StocktakeStore::kindText(k) + u' ' + QString::number(perKind.value(int(k)));
    // The held total is 99,000 registered plus 1,000 unregistered, shown against the 100,000 in
    // stock.
    std::printf("%-22s explained %d held against %d in stock: %s, %s (target: a few seconds at rtt 1 ms); "
                "%lld differences: %s\n",
                label.constData(), kHeldRegistered + kUnregistered, kStockTo - kStockFrom,
                ok ? "ok" : "FAILED", qPrintable(show(explain)), qint64(found.size()),
                qPrintable(counts.join(u", "_s)));
    if (!ok)
        std::printf("%-22s %s\n", label.constData(), qPrintable(store.error()));

    TfrmStocktake *w = nullptr;
    // Only the construction is timed, so the figure covers everything the window does while it is
    // built. The grid and count label are read after the timing stops.
    const Figure window = measure(proxy, [&] { w = new TfrmStocktake(book.context()); });
    std::printf("%-22s window opened, explained and listed: %s, %d rows, %s\n", label.constData(),
                qPrintable(show(window)), w->grid->model()->sourceRowCount(),
                qPrintable(w->lblCounts->text()));
    delete w;
    std::fflush(stdout);
}

} // namespace

// Offscreen is used only when QT_QPA_PLATFORM is unset, so a platform chosen by the caller is
// kept.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runBook(u"sqlite"_s, QString(), nullptr);
    // PostgreSQL runs only when testsupport::engines() lists it, once for each network
    // forEachNetwork offers.
    if (testsupport::engines().contains(u"postgres"_s))
        forEachNetwork(
            [](const QString &network, LatencyProxy *proxy) { runBook(u"postgres"_s, network, proxy); });
    return 0;
}
