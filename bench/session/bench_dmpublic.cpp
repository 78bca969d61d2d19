// Rows per second through the data module against the engines' own bulk paths, on SQLite and
// (when SD_TEST_PG_HOST names a server) PostgreSQL. Prints its figures; not a test.
#include "connectionstring.h"
#include "dmpublic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Rows in each timed pass.
constexpr int N = 10000;

// N rows over ns nanoseconds as rows a second: 10,000 rows in 0.5 × 10^9 ns is 20,000 a second. A
// zero time gives 0 rather than a division by zero.
double rate(qint64 ns) {
    return ns > 0 ? N * 1e9 / double(ns) : 0;
}

struct Figures {
    double lookupTx = 0, lookupBare = 0, insertTx = 0, insertBare = 0, bulk = 0;
};

qint64 timed(const std::function<void()> &f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed();
}

void run(TdmPublic &dm, Figures &f) {
    dm.ExecCom1(
        QStringLiteral("CREATE TABLE bench (id INTEGER PRIMARY KEY, code VARCHAR(50), qty NUMERIC(19,4))"),
        0);
    // Ids run from base to base + N - 1, so each pass needs its own base to avoid clashing on the
    // primary key.
    auto inserts = [&](int base) {
        for (int i = 0; i < N; ++i)
            dm.ExecCom1(QStringLiteral("INSERT INTO bench (id, code, qty) VALUES (?, ?, ?)"), 0,
                        {base + i, QStringLiteral("69010000%1").arg(base + i), QStringLiteral("1.5000")});
    };
    // Each lookup runs the query and then fetches its one row with next.
    auto lookups = [&]() {
        for (int i = 0; i < N; ++i) {
            dm.ExecCom1(QStringLiteral("SELECT code, qty FROM bench WHERE id = ?"), 1, {i});
            dm.qryCom1().next();
        }
    };
    // The order matters: the bare pass writes ids 0 to N - 1, the transaction pass writes N to 2N
    // - 1, and both lookup passes read ids 0 to N - 1, which the first pass wrote.
    f.insertBare = rate(timed([&] { inserts(0); }));
    f.insertTx = rate(timed([&] {
        dm.BeginTrans();
        inserts(N);
        dm.CommitTrans();
    }));
    f.lookupBare = rate(timed(lookups));
    f.lookupTx = rate(timed([&] {
        dm.BeginTrans();
        lookups();
        dm.CommitTrans();
    }));
}

// One transaction around one prepared statement that is reset and bound again for each row, on a
// file separate from the data module's. SQLITE_TRANSIENT makes SQLite copy the code, which is a
// temporary that ends with the iteration; the literal quantity can stay SQLITE_STATIC.
double sqliteBulk(const QString &file) {
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE bulk (id INTEGER PRIMARY KEY, code VARCHAR(50), qty NUMERIC(19,4))",
                 nullptr, nullptr, nullptr);
    const qint64 ns = timed([&] {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO bulk (id, code, qty) VALUES (?, ?, ?)", -1, &st, nullptr);
        for (int i = 0; i < N; ++i) {
            const QByteArray code = QByteArray("69010000") + QByteArray::number(i);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "1.5000", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return rate(ns);
}

// libpq gets the host, port, user and database taken from the parsed connection string. It returns
// 0 when the connection fails.
double pgBulk(const ConnectionString &cs) {
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                .arg(cs.host())
                                .arg(cs.port())
                                .arg(cs.user, cs.database)
                                .toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        PQfinish(c);
        return 0;
    }
    PQclear(PQexec(c, "CREATE TABLE bulk (id INTEGER PRIMARY KEY, code VARCHAR(50), qty NUMERIC(19,4))"));
    // The timed part includes building the whole text buffer, one tab-separated line per row,
    // which goes in a single PQputCopyData call; PQgetResult then collects the outcome of the
    // COPY.
    const qint64 ns = timed([&] {
        PQclear(PQexec(c, "COPY bulk (id, code, qty) FROM STDIN"));
        QByteArray buf;
        for (int i = 0; i < N; ++i)
            buf += QByteArray::number(i) + "\t69010000" + QByteArray::number(i) + "\t1.5000\n";
        PQputCopyData(c, buf.constData(), int(buf.size()));
        PQputCopyEnd(c, nullptr);
        PQclear(PQgetResult(c));
    });
    PQfinish(c);
    return rate(ns);
}

void print(const char *engine, const Figures &f) {
    std::printf("%-10s lookups/s: %9.0f in one transaction, %9.0f without\n", engine, f.lookupTx,
                f.lookupBare);
    // The ratio is bulk over inserts in a transaction: bulk at 200,000 and the data module at
    // 50,000 prints 4.00x.
    std::printf(
        "%-10s inserts/s: %9.0f in one transaction, %9.0f without; bulk path %9.0f (data module %.2fx slower "
        "than bulk in a transaction)\n",
        engine, f.insertTx, f.insertBare, f.bulk, f.insertTx > 0 ? f.bulk / f.insertTx : 0.0);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir home;
    // STOCKDESK_HOME is set to the temporary directory before the data module is created; the
    // SQLite bulk file goes into the same directory.
    qputenv("STOCKDESK_HOME", home.path().toLocal8Bit());
    {
        Figures f;
        TdmPublic dm;
        dm.ConnectDB(ConnectionString::build({}, {}, QStringLiteral("bench"), QStringLiteral(".")));
        run(dm, f);
        dm.CloseDB();
        f.bulk = sqliteBulk(home.path() + QStringLiteral("/bulk.sqlite"));
        print("SQLite", f);
    }
    const QString host = qEnvironmentVariable("SD_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("PostgreSQL: skipped (set SD_TEST_PG_HOST and SD_TEST_PG_PORT)\n");
        return 0;
    }
    const QString server = host + u':' + qEnvironmentVariable("SD_TEST_PG_PORT", QStringLiteral("5432"));
    const QString user = qEnvironmentVariable("SD_TEST_PG_USER", QStringLiteral("postgres"));
    // "bench_" followed by the first 10 of the 32 hex digits of a fresh UUID, so each run uses a
    // database of its own.
    const QString name = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    TdmPublic admin;
    // The database is created through the local connection, which is also used to drop it at the
    // end; WITH (FORCE) drops it even while sessions are still attached to it.
    admin.ConnectLocal(ConnectionString::build({}, user, {}, server));
    admin.ExecLocal(QStringLiteral("CREATE DATABASE ") + name, 0);
    {
        Figures f;
        TdmPublic dm;
        const QString conn = ConnectionString::build({}, user, name, server);
        if (!dm.ConnectDB(conn)) {
            std::printf("PostgreSQL: cannot connect to %s\n", qPrintable(server));
            return 1;
        }
        run(dm, f);
        dm.CloseDB();
        // The connection string is parsed back to get the fields for pgBulk's own libpq
        // connection.
        f.bulk = pgBulk(ConnectionString::parse(conn));
        print("PostgreSQL", f);
    }
    admin.ExecLocal(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"), 0);
    return 0;
}
