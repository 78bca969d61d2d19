// The book check over a book of 1,000,000 movement lines: 250,000 items, each received and then
// issued, requisitioned, returned, reserved or received again in one of four patterns, with the
// stock rows and reservation marks those movements leave. The check must find nothing on it; then
// 350 rows are broken in six ways and it must find exactly those. On SQLite, and on PostgreSQL when
// SD_TEST_PG_HOST names a server, over loopback and through the latency proxy with a 1 ms round
// trip, with the round trips the check took. Target: under 5 s on SQLite and on PostgreSQL over
// loopback. Prints its figures; not a test. An argument names the one engine to run.
#include "benchnetwork.h"
#include "bookcheck.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "testbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 250000;
constexpr int kPerDocument = 100; // items a document holds
constexpr int kDocuments = kItems / kPerDocument;

// Header IDs: tabDuctIn RK-A 1.., CK-A 2501.., RK-B 5001..; tabDuctOut LL 1.., TL 2501.. (into
// 二号仓库); tabOrder DD 1...
//
// Item i, by i % 4, in movement order (MoveSeq 10 * i + step):
//   0  in RK-A (主仓库), requisition LL, return TL into 二号仓库, order DD  → in stock in 二号仓库, marked
//   1  in RK-A, out CK-A, in RK-B (主仓库)                               → in stock in 主仓库
//   2  in RK-A, requisition LL, return TL (its line: 主仓库), out CK-A, order DD → not in stock
//   3  in RK-A, order DD, out CK-A, in RK-B                              → in stock in 主仓库, marked
// Lines: 562,500 stock document lines, 250,000 production lines, 187,500 order lines.
struct Seeder {
    TdmPublic *dm;
    QString error;

    QString code(const QString &number) const {
        if (dm->isPostgres())
            return u"'69' || lpad(("_s + number + u")::text, 8, '0')"_s;
        return u"printf('69%08d', "_s + number + u')';
    }
    // The numbers [from, to) as the table n(i), put before the statement.
    QString range(int from, int to) const {
        if (dm->isPostgres())
            return u"WITH n(i) AS (SELECT generate_series(%1, %2)) "_s.arg(from).arg(to - 1);
        return u"WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "_s.arg(from)
            .arg(to - 1);
    }
    bool exec(const QString &sql) {
        QSqlQuery q(dm->database());
        if (q.exec(sql))
            return true;
        error = q.lastError().text() + u": "_s + sql.left(300);
        return false;
    }
    // `statement` ends in "FROM n ..." over the items.
    bool items(const QString &statement) { return exec(range(0, kItems) + statement); }
    bool documents(const QString &statement) { return exec(range(0, kDocuments) + statement); }

    QString storeLine(const QString &pid, int place, const QString &date, int number, int flag, int step,
                      const QString &where) const {
        return u"INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag, "
               u"MoveSeq) SELECT "_s +
               pid + u", "_s + QString::number(place) + u", i + 1, '"_s + date + u"', "_s +
               QString::number(number) + u", "_s + code(u"i"_s) + u", "_s + QString::number(flag) +
               u", 10 * i + "_s + QString::number(step) + u" FROM n WHERE "_s + where;
    }
};

bool seed(TdmPublic *dm, QString *error) {
    Seeder s{dm, {}};
    const bool ok =
        s.exec(u"INSERT INTO tabPlace (ID, PlaceNo, PlaceName) VALUES (2, '00002', '二号仓库')"_s) &&
        s.documents(u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    u"SELECT i + 1, 0, 1, 1, 'RK-A' || i, '2026-01-01', i + 1 FROM n"_s) &&
        s.documents(u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    u"SELECT i + 2501, 1, 2, 1, 'CK-A' || i, '2026-01-03', i + 2501 FROM n"_s) &&
        s.documents(u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    u"SELECT i + 5001, 0, 1, 1, 'RK-B' || i, '2026-01-05', i + 5001 FROM n"_s) &&
        s.documents(u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) "
                    u"SELECT i + 1, 0, 1, 'LL-' || i, '2026-01-02', i + 7501 FROM n"_s) &&
        s.documents(u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) "
                    u"SELECT i + 2501, 1, 2, 'TL-' || i, '2026-01-03', i + 10001 FROM n"_s) &&
        s.documents(u"INSERT INTO tabOrder (ID, OrderNo, OrderDate, Man, ClientName) "
                    u"SELECT i + 1, 'DD-' || i, '2026-01-04', 'admin', '1普通客户' FROM n"_s) &&
        s.items(u"INSERT INTO tabProduct (ID, ProductNO, ProductName, TypeID) SELECT i + 1, "_s +
                s.code(u"i"_s) + u", '涤纶线', 1 FROM n"_s) &&
        // Stock documents.
        s.items(s.storeLine(u"i / 100 + 1"_s, 1, u"2026-01-01"_s, 1, 0, 1, u"1 = 1"_s)) &&
        s.items(s.storeLine(u"i / 100 + 2501"_s, 1, u"2026-01-03"_s, -1, 1, 2, u"i % 4 = 1"_s)) &&
        s.items(s.storeLine(u"i / 100 + 2501"_s, 1, u"2026-01-03"_s, -1, 1, 4, u"i % 4 = 2"_s)) &&
        s.items(s.storeLine(u"i / 100 + 2501"_s, 1, u"2026-01-03"_s, -1, 1, 3, u"i % 4 = 3"_s)) &&
        s.items(s.storeLine(u"i / 100 + 5001"_s, 1, u"2026-01-05"_s, 1, 0, 3, u"i % 4 = 1"_s)) &&
        s.items(s.storeLine(u"i / 100 + 5001"_s, 1, u"2026-01-05"_s, 1, 0, 4, u"i % 4 = 3"_s)) &&
        // Production documents: the requisition keeps the stock row's warehouse, the return the
        // warehouse it put the item into.
        s.items(
            u"INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, SupplyName, pNumber, StoreID, StorePlaceID, "
            u"StoreState, MoveSeq) SELECT i / 100 + 1, "_s +
            s.code(u"i"_s) + u", i + 1, '1', -1, NULL, 1, 0, 10 * i + 2 FROM n WHERE i % 4 IN (0, 2)"_s) &&
        s.items(
            u"INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, SupplyName, pNumber, StoreID, StorePlaceID, "
            u"StoreState, MoveSeq) SELECT i / 100 + 2501, "_s +
            s.code(u"i"_s) +
            u", i + 1, '1', 1, NULL, CASE WHEN i % 4 = 0 THEN 2 ELSE 1 END, NULL, 10 * i + 3 FROM n WHERE i "
            u"% 4 IN (0, 2)"_s) &&
        // Orders.
        s.items(u"INSERT INTO tabOrderSub (Pid, BarCode, MoveSeq) SELECT i / 100 + 1, "_s + s.code(u"i"_s) +
                u", 10 * i + CASE i % 4 WHEN 0 THEN 4 WHEN 2 THEN 5 ELSE 2 END FROM n WHERE i % 4 <> 1"_s) &&
        // What the movements leave in stock.
        s.items(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo, "
            u"isState) SELECT "_s +
            s.code(u"i"_s) +
            u", CASE WHEN i % 4 = 0 THEN 2 ELSE 1 END, i + 1, 1, 1, '2026-01-05', '', CASE WHEN i % 4 = 1 "
            u"THEN 0 ELSE 1 END FROM n WHERE i % 4 <> 2"_s) &&
        (!dm->isPostgres() || s.exec(u"ANALYZE"_s));
    if (!ok)
        *error = s.error;
    return ok;
}

// The rows broken, and the findings they must give: kind → barcodes or documents.
struct Breaks {
    QMap<int, QSet<QString>> expected;
    int count() const {
        int n = 0;
        for (const QSet<QString> &s : expected)
            n += int(s.size());
        return n;
    }
};

QString item(int i) {
    return u"69%1"_s.arg(i, 8, 10, QLatin1Char('0'));
}

bool breakRows(TdmPublic *dm, Breaks *b, QString *error) {
    Seeder s{dm, {}};
    using K = BookCheck::Kind;
    const auto within = [&](int from, int to, const QString &where) -> QString {
        return s.range(from, to) + u"SELECT "_s + s.code(u"i"_s) + u" FROM n WHERE "_s + where;
    };
    const bool ok =
        // 100 received items gone from stock.
        s.exec(u"DELETE FROM tabStorage WHERE BarRecNo IN ("_s + within(0, 400, u"i % 4 = 1"_s) + u')') &&
        // 100 reserved items without their mark.
        s.exec(u"UPDATE tabStorage SET isState = 0 WHERE BarRecNo IN ("_s + within(0, 400, u"i % 4 = 3"_s) +
               u')') &&
        // 50 items in the other warehouse.
        s.exec(u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo IN ("_s + within(400, 600, u"i % 4 = 1"_s) +
               u')') &&
        // A requisition gone under its 50 lines (items 1000 .. 1099).
        s.exec(u"DELETE FROM tabDuctOut WHERE ID = 11"_s) &&
        // 20 receipts under the numbers of others (a book from before the unique numbers).
        s.exec(u"DROP INDEX ux_tabDuctIn_InComeNo"_s) &&
        s.exec(u"UPDATE tabDuctIn SET InComeNo = 'RK-A' || (ID - 5001) WHERE ID BETWEEN 5001 AND 5020"_s) &&
        // 30 products in a category that is gone.
        s.exec(u"UPDATE tabProduct SET TypeID = 99 WHERE ID <= 30"_s);
    if (!ok) {
        *error = s.error;
        return false;
    }
    for (int i = 0; i < 400; ++i) {
        if (i % 4 == 1)
            b->expected[int(K::StockDisagrees)].insert(item(i));
        if (i % 4 == 3)
            b->expected[int(K::OrderWithoutMark)].insert(item(i));
    }
    for (int i = 400; i < 600; ++i)
        if (i % 4 == 1)
            b->expected[int(K::StockDisagrees)].insert(item(i));
    for (int i = 1000; i < 1100; ++i)
        if (i % 4 == 0 || i % 4 == 2)
            b->expected[int(K::OrphanLine)].insert(item(i));
    for (int j = 0; j < 20; ++j)
        b->expected[int(K::RepeatedNumber)].insert(u"入库单 RK-A"_s + QString::number(j));
    for (int i = 0; i < 30; ++i)
        b->expected[int(K::MissingReference)].insert(item(i));
    return true;
}

struct Figure {
    double s = 0;
    qint64 trips = -1;
};

Figure check(TdmPublic *dm, LatencyProxy *proxy, QList<BookCheck::Finding> *found, QString *error) {
    if (proxy)
        proxy->resetRoundTrips();
    QElapsedTimer t;
    t.start();
    BookCheck bc(*dm);
    if (!bc.run(found))
        *error = bc.error();
    Figure f;
    f.s = double(t.nsecsElapsed()) / 1e9;
    if (proxy)
        f.trips = qint64(proxy->roundTrips());
    return f;
}

QString show(const Figure &f) {
    QString out = u"%1 s"_s.arg(f.s, 0, 'f', 2);
    if (f.trips >= 0)
        out += u", %1 round trips"_s.arg(f.trips);
    return out;
}

void runBook(const QString &engine, const QString &network, LatencyProxy *proxy) {
    const QByteArray label = (network.isEmpty() ? engine : engine + u" ("_s + network + u')').toUtf8();
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%-22s skipped: %s\n", label.constData(), qPrintable(book.error()));
        return;
    }
    TdmPublic *dm = book.dm();
    QElapsedTimer t;
    t.start();
    QString error;
    if (!seed(dm, &error)) {
        std::printf("%-22s cannot fill the book: %s\n", label.constData(), qPrintable(error));
        return;
    }
    QSqlQuery q(dm->database());
    q.exec(u"SELECT (SELECT COUNT(*) FROM TabStoreDuct) + (SELECT COUNT(*) FROM tabDuctOutSub) + "
           u"(SELECT COUNT(*) FROM tabOrderSub), (SELECT COUNT(*) FROM tabStorage)"_s);
    const qint64 lines = q.next() ? q.value(0).toLongLong() : -1;
    const qint64 stock = q.value(1).toLongLong();
    q.finish();
    std::printf("%-22s %lld movement lines, %lld stock rows, %d items written in %.1f s\n", label.constData(),
                static_cast<long long>(lines), static_cast<long long>(stock), kItems,
                double(t.elapsed()) / 1000);

    QList<BookCheck::Finding> found;
    const Figure clean = check(dm, proxy, &found, &error);
    std::printf("%-22s check of the consistent book: %s, %lld findings%s%s\n", label.constData(),
                qPrintable(show(clean)), static_cast<long long>(found.size()),
                error.isEmpty() ? "" : ", FAILED: ", qPrintable(error));
    for (int i = 0; i < qMin(5, int(found.size())); ++i)
        std::printf("%-22s   %s\n", label.constData(), qPrintable(found.at(i).text));
    if (!proxy && (engine == u"sqlite"_s || network == u"loopback"_s))
        std::printf("%-22s target under 5 s with no finding: %s\n", label.constData(),
                    clean.s < 5 && found.isEmpty() && error.isEmpty() ? "met" : "MISSED");

    Breaks breaks;
    if (!breakRows(dm, &breaks, &error)) {
        std::printf("%-22s cannot break the book: %s\n", label.constData(), qPrintable(error));
        return;
    }
    const Figure broken = check(dm, proxy, &found, &error);
    QMap<int, QSet<QString>> got;
    for (const BookCheck::Finding &f : std::as_const(found))
        got[int(f.kind)].insert(f.barcode.isEmpty() ? f.document : f.barcode);
    QStringList perKind;
    for (BookCheck::Kind k : BookCheck::allKinds()) {
        const QSet<QString> &g = got.value(int(k));
        if (!g.isEmpty() || breaks.expected.contains(int(k)))
            perKind << BookCheck::kindName(k) + u' ' + QString::number(g.size());
    }
    const bool exact = got == breaks.expected && found.size() == breaks.count() && error.isEmpty();
    std::printf("%-22s check after breaking %d rows: %s, %lld findings (%s): %s\n", label.constData(),
                breaks.count(), qPrintable(show(broken)), static_cast<long long>(found.size()),
                qPrintable(perKind.join(u", "_s)), exact ? "exactly the broken rows" : "NOT the broken rows");
    if (!error.isEmpty())
        std::printf("%-22s %s\n", label.constData(), qPrintable(error));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    RecordingMessageService messages; // nothing may wait for a person
    QStringList engines = benchEngines();
    if (argc > 1)
        engines = {QString::fromLocal8Bit(argv[1])};
    for (const QString &engine : std::as_const(engines)) {
        if (engine == u"postgres"_s)
            forEachNetwork(
                [&](const QString &network, LatencyProxy *proxy) { runBook(engine, network, proxy); });
        else
            runBook(engine, QString(), nullptr);
    }
    std::fflush(stdout);
    return 0;
}
