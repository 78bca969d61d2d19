// Backup and restore of a book holding 1,000,000 movement lines, on SQLite and (when
// SD_TEST_PG_HOST names a server) on PostgreSQL twice, over loopback and through the latency proxy
// with a 1 ms round trip (pg_dump and pg_restore then reach the server through it as well), through
// the store the commands use: the backup, the check of the file, and the restore. Prints its
// figures; not a test. Target on SQLite: under 10 s for the backup and for the restore (check
// included). An argument names the one engine to run.
#include "benchnetwork.h"
#include "bookarchive.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "testbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>

namespace {

constexpr int kLines = 1000000;

double seconds(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e9;
}

bool fill(TdmPublic *dm) {
    // One statement generating the lines on the server: the figures are about backup and restore.
    const QString sql =
        dm->isPostgres()
            ? QStringLiteral(
                  "INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag) "
                  "SELECT i / 100 + 1, 1, i, DATE '2026-01-01' + (i % 365), 1, "
                  "'69' || lpad(i::text, 10, '0'), i % 2 FROM generate_series(1, :lines) AS s(i)")
            : QStringLiteral(
                  "INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag) "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :lines) "
                  "SELECT i / 100 + 1, 1, i, date('2026-01-01', '+' || (i % 365) || ' days'), 1, "
                  "printf('69%010d', i), i % 2 FROM n");
    SaveTransaction t(dm);
    // Spelled out rather than through arg(): printf's "%010d" would read as a place marker.
    return dm->ExecCom2(QString(sql).replace(QStringLiteral(":lines"), QString::number(kLines)), 0) &&
           t.commit();
}

qint64 lines(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM TabStoreDuct")) && q.next() ? q.value(0).toLongLong()
                                                                                   : -1;
}

void runEngine(const QString &engine, const QString &network, LatencyProxy *proxy) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    TdmPublic *dm = book.dm();
    QElapsedTimer t;
    t.start();
    if (!fill(dm)) {
        std::printf("%s: filling failed: %s\n", qPrintable(engine), qPrintable(dm->lastError()));
        return;
    }
    std::printf("%s (%s): %d movement lines written in %.2f s\n", qPrintable(engine), qPrintable(network),
                kLines, seconds(t));
    if (proxy)
        proxy->resetRoundTrips();

    BookArchive archive(*dm);
    int reports = 0;
    archive.setProgress([&](const QString &, qint64, qint64) { ++reports; });
    const QString file = book.home().file(QStringLiteral("bench.BAK"));

    t.restart();
    if (!archive.backup(file)) {
        std::printf("%s: backup failed: %s\n", qPrintable(engine), qPrintable(archive.error()));
        return;
    }
    const double backup = seconds(t);
    const qint64 size = QFileInfo(file).size();

    dm->ExecCom2(QStringLiteral("DELETE FROM TabStoreDuct WHERE ID % 2 = 0"), 0);
    t.restart();
    const BookArchive::Verdict verdict = archive.check(file);
    const double check = seconds(t);
    if (!verdict.restorable()) {
        std::printf("%s: the backup was refused (%d): %s\n", qPrintable(engine), int(verdict.kind),
                    qPrintable(verdict.detail));
        return;
    }
    t.restart();
    if (!archive.restore(file, verdict)) {
        std::printf("%s: restore failed: %s\n", qPrintable(engine), qPrintable(archive.error()));
        return;
    }
    const double restore = seconds(t);
    const qint64 back = lines(dm);

    std::printf("%s (%s): backup %.2f s (%.1f MB); check %.2f s; restore %.2f s; check + restore %.2f s; "
                "%lld lines after the restore; %d progress reports",
                qPrintable(engine), qPrintable(network), backup, double(size) / 1e6, check, restore,
                check + restore, static_cast<long long>(back), reports);
    if (proxy)
        std::printf("; %lld round trips through the proxy", static_cast<long long>(proxy->roundTrips()));
    std::printf("\n");
    if (engine == QLatin1String("sqlite"))
        std::printf("sqlite: target under 10 s each: backup %s, restore %s\n", backup < 10 ? "met" : "MISSED",
                    check + restore < 10 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    RecordingMessageService messages; // nothing may wait for a person
    QStringList engines = benchEngines();
    if (argc > 1)
        engines = {QString::fromLocal8Bit(argv[1])};
    for (const QString &engine : std::as_const(engines)) {
        if (engine == QLatin1String("postgres"))
            forEachNetwork(
                [&](const QString &network, LatencyProxy *proxy) { runEngine(engine, network, proxy); });
        else
            runEngine(engine, QStringLiteral("embedded"), nullptr);
    }
    std::fflush(stdout);
    return 0;
}
