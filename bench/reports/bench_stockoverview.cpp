// The stock overview over a book of 100,000 items and 1,000,000 movement lines: each item moved
// ten times over the last two years (in and out four times by stock documents, then requisitioned
// and returned), 1,000 documents a step, every item in stock again in one of four warehouses and
// twenty categories, received on one of 700 days. Prints the store's time (this month per day, and
// two years per month), the whole window's load and its F5, and the list of the largest age bucket;
// on SQLite, and on PostgreSQL when SD_TEST_PG_HOST names a server, over loopback and through the
// latency proxy with a 1 ms round trip, with the round trips. Targets: the window within 2 s on
// SQLite and within 3 s on PostgreSQL at 1 ms. Not a test. An argument names the one engine to run.
#include "benchnetwork.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "stockoverview.h"
#include "testbook.h"
#include "tfrmstockoverview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 100000;
constexpr int kPerDocument = 100;
constexpr int kDocuments = kItems / kPerDocument; // a step
constexpr int kSteps = 10;                        // movement lines an item
constexpr int kStockSteps = 8;                    // steps 0..7 stock documents, 8 and 9 production

struct Seeder {
    TdmPublic *dm;
    QDate base; // the first document day
    QString error;

    QString code(const QString &number) const {
        if (dm->isPostgres())
            return u"'69' || lpad(("_s + number + u")::text, 8, '0')"_s;
        return u"printf('69%08d', "_s + number + u')';
    }
    QString range(int from, int to) const {
        if (dm->isPostgres())
            return u"WITH n(i) AS (SELECT generate_series(%1, %2)) "_s.arg(from).arg(to - 1);
        return u"WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "_s.arg(from)
            .arg(to - 1);
    }
    // `days` after the base day, as the engine writes a date.
    QString day(const QString &days) const {
        if (dm->isPostgres())
            return u"(DATE '"_s + base.toString(u"yyyy-MM-dd"_s) + u"' + ("_s + days + u"))"_s;
        return u"date('"_s + base.toString(u"yyyy-MM-dd"_s) + u"', '+' || ("_s + days + u") || ' days')"_s;
    }
    bool exec(const QString &sql) {
        QSqlQuery q(dm->database());
        if (q.exec(sql))
            return true;
        error = q.lastError().text() + u": "_s + sql.left(300);
        return false;
    }
};

bool seed(TdmPublic *dm, const QDate &today, QString *error) {
    Seeder s{dm, today.addDays(-(kSteps * 70)), {}};
    bool ok = s.exec(u"INSERT INTO tabPlace (ID, PlaceNo, PlaceName) VALUES (2, '00002', '二号仓库'), "
                     u"(3, '00003', '三号仓库'), (4, '00004', '四号仓库')"_s) &&
              s.exec(s.range(0, 20) + u"INSERT INTO tabPrdtType (PrdtTypeId, pPrdtType, prdtName, remark) "
                                      u"SELECT i + 2, 1, '类别' || (i + 1), '' FROM n"_s) &&
              s.exec(s.range(0, kItems) +
                     u"INSERT INTO tabProduct (ID, ProductNO, ProductName, specs, TypeID) SELECT i + 1, "_s +
                     s.code(u"i"_s) + u", '品种' || (i % 500), (i % 7) || '0D', 2 + i % 20 FROM n"_s);
    // Step k of document g is dated k * 70 + g % 70 days after the base day.
    for (int k = 0; ok && k < kSteps; ++k) {
        const QString date = s.day(QString::number(k * 70) + u" + i % 70"_s);
        const int first = (k < kStockSteps ? k : k - kStockSteps) * kDocuments;
        if (k < kStockSteps)
            ok = s.exec(s.range(0, kDocuments) +
                        u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                        u"SELECT i + %1, %2, 1, 1, 'D%3-' || i, "_s.arg(first + 1)
                            .arg(k % 2)
                            .arg(k) +
                        date + u", i + %1 FROM n"_s.arg(first + 1));
        else
            ok = s.exec(s.range(0, kDocuments) +
                        u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) "
                        u"SELECT i + %1, %2, 1, 'P%3-' || i, "_s.arg(first + 1)
                            .arg(k - kStockSteps)
                            .arg(k) +
                        date + u", i + %1 FROM n"_s.arg(first + 1 + 100000));
    }
    for (int k = 0; ok && k < kSteps; ++k) {
        const int first = (k < kStockSteps ? k : k - kStockSteps) * kDocuments;
        const QString sign = (k < kStockSteps ? k % 2 == 0 : k == kSteps - 1) ? u"1"_s : u"-1"_s;
        if (k < kStockSteps)
            ok = s.exec(
                s.range(0, kItems) +
                u"INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag, "
                u"MoveSeq) SELECT i / 100 + %1, 1, i + 1, NULL, %2, "_s.arg(first + 1)
                    .arg(sign) +
                s.code(u"i"_s) + u", %1, 10 * i + %2 FROM n"_s.arg(k % 2).arg(k));
        else
            ok = s.exec(s.range(0, kItems) +
                        u"INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, pNumber, StorePlaceID, MoveSeq) "
                        u"SELECT i / 100 + %1, "_s.arg(first + 1) +
                        s.code(u"i"_s) + u", i + 1, %1, 1, 10 * i + %2 FROM n"_s.arg(sign).arg(k));
    }
    ok = ok &&
         s.exec(
             s.range(0, kItems) +
             u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo, "
             u"isState) SELECT "_s +
             s.code(u"i"_s) + u", 1 + i % 4, i + 1, 1 + i % 3, 1, "_s + s.day(u"i % 700"_s) +
             u", '', CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END FROM n"_s) &&
         (!dm->isPostgres() || s.exec(u"ANALYZE"_s));
    if (!ok)
        *error = s.error;
    return ok;
}

struct Figure {
    double s = 0;
    qint64 trips = -1;
};

QString show(const Figure &f) {
    QString out = u"%1 s"_s.arg(f.s, 0, 'f', 3);
    if (f.trips >= 0)
        out += u", %1 round trips"_s.arg(f.trips);
    return out;
}

template <class F> Figure timed(LatencyProxy *proxy, F &&run) {
    if (proxy)
        proxy->resetRoundTrips();
    QElapsedTimer t;
    t.start();
    run();
    Figure f;
    f.s = double(t.nsecsElapsed()) / 1e9;
    if (proxy)
        f.trips = qint64(proxy->roundTrips());
    return f;
}

void runBook(const QString &engine, const QString &network, LatencyProxy *proxy) {
    const QByteArray label = (network.isEmpty() ? engine : engine + u" ("_s + network + u')').toUtf8();
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%-22s skipped: %s\n", label.constData(), qPrintable(book.error()));
        return;
    }
    TdmPublic *dm = book.dm();
    const QDate today = QDate::currentDate();
    QElapsedTimer t;
    t.start();
    QString error;
    if (!seed(dm, today, &error)) {
        std::printf("%-22s cannot fill the book: %s\n", label.constData(), qPrintable(error));
        return;
    }
    {
        QSqlQuery q(dm->database());
        q.exec(u"SELECT (SELECT COUNT(*) FROM TabStoreDuct) + (SELECT COUNT(*) FROM tabDuctOutSub), "
               u"(SELECT COUNT(*) FROM tabProduct), (SELECT COUNT(*) FROM tabStorage)"_s);
        q.next();
        std::printf("%-22s %lld movement lines, %lld products, %lld stock rows written in %.1f s\n",
                    label.constData(), q.value(0).toLongLong(), q.value(1).toLongLong(),
                    q.value(2).toLongLong(), double(t.elapsed()) / 1000);
    }

    StockOverview store(*dm);
    Overview o;
    OverviewRequest month;
    month.today = today;
    month.from = QDate(today.year(), today.month(), 1);
    month.to = today;
    month.edges = StockOverview::defaultEdges();
    bool ok = true;
    // The first reading warms the engine's cache as a second window would find it.
    store.load(month, &o);
    const Figure f1 = timed(proxy, [&] { ok = store.load(month, &o); });
    std::printf("%-22s store, this month per day: %s, %lld items, %lld days moved%s%s\n", label.constData(),
                qPrintable(show(f1)), static_cast<long long>(o.totalItems()),
                static_cast<long long>(o.movements.size()),
                ok ? "" : ", FAILED: ", qPrintable(store.error()));
    OverviewRequest years = month;
    years.from = today.addYears(-2);
    years.period = OverviewRequest::Period::Month;
    const Figure f2 = timed(proxy, [&] { ok = store.load(years, &o); });
    std::printf("%-22s store, two years per month: %s, %lld months moved%s%s\n", label.constData(),
                qPrintable(show(f2)), static_cast<long long>(o.movements.size()),
                ok ? "" : ", FAILED: ", qPrintable(store.error()));

    TfrmStockOverview *w = nullptr;
    const Figure open = timed(proxy, [&] {
        w = new TfrmStockOverview(book.context());
        w->resize(1366, 700);
        w->show();
        QApplication::processEvents();
    });
    const Figure again = timed(proxy, [&] {
        w->refresh();
        QApplication::processEvents();
    });
    const double target = engine == u"sqlite"_s ? 2.0 : 3.0;
    std::printf("%-22s window opened with its figures: %s; F5: %s\n", label.constData(),
                qPrintable(show(open)), qPrintable(show(again)));
    if (engine == u"sqlite"_s || proxy)
        std::printf("%-22s target the window within %.0f s: %s\n", label.constData(), target,
                    open.s < target && again.s < target ? "met" : "MISSED");
    QList<AgedItem> list;
    const Figure bucket = timed(proxy, [&] { ok = store.bucketItems(month, 3, QString(), &list); });
    std::printf("%-22s items of the bucket 181–365 days: %s, %lld items%s%s\n", label.constData(),
                qPrintable(show(bucket)), static_cast<long long>(list.size()),
                ok ? "" : ", FAILED: ", qPrintable(store.error()));
    const Figure shown = timed(proxy, [&] {
        w->showBucket(3, QString());
        QApplication::processEvents();
    });
    std::printf("%-22s the same bucket listed in the window: %s\n", label.constData(),
                qPrintable(show(shown)));
    delete w;
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
