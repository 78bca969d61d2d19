/*
 * Tests the TdmPublic data module and ConnectionString, running most slots once for each engine
 * that testsupport::engines() lists. Each such slot builds a Scratch, which creates an empty,
 * uniquely named database, connects its own TdmPublic to it and publishes that object through
 * dmPublic. On postgres the database is created through a second TdmPublic connected without a
 * database; elsewhere an embedded connection string with server "." is used. The slots drive the
 * ExecCom1/2/3, ExecSysExt, ExecLocal and run calls, then check both the query results and the GBK
 * trace file Bak.Txt read from the ScratchHome. Scratch's destructor closes the module and clears
 * dmPublic before the postgres database is dropped.
 */
#include "connectionstring.h"
#include "deskkit.h"
#include "dmpublic.h"
#include "gbk.h"
#include "testsupport.h"

#include <QFile>
#include <QSqlError>
#include <QUuid>
#include <QtTest>

using testsupport::ScratchHome;

namespace {

// A fresh, empty database on one engine with a connected data module; dropped afterwards.
class Scratch {
public:
    // QUuid::Id128 gives 32 hex digits with no braces or hyphens, so the name is "dmt_" plus 12
    // hex digits, for example dmt_3f2a9c0b1d4e. That is a plain identifier that can be spliced
    // into CREATE and DROP without quoting. A failing QVERIFY returns from the constructor, and
    // the remaining setup steps are not run.
    explicit Scratch(const QString &engine) : engine_(engine) {
        name_ = QStringLiteral("dmt_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // Postgres needs the database to exist before connecting to it, so an admin connection
        // without a database creates it first. Other engines get an embedded connection string
        // (server ".") naming the database.
        if (engine == QLatin1String("postgres")) {
            TdmPublic admin;
            QVERIFY(admin.ConnectLocal(pgConn(QString())));
            // Mode 0 executes without keeping a result set, which is all that a DDL statement
            // needs.
            QVERIFY(admin.ExecLocal(QStringLiteral("CREATE DATABASE ") + name_, 0));
            conn_ = pgConn(name_);
        } else {
            conn_ = ConnectionString::build(QString(), QString(), name_, QStringLiteral("."));
        }
        // Set before connecting so that operation log rows carry this address as IpAddress, which
        // operLogBeforeLogin checks.
        dm.LocalIP = QStringLiteral("10.1.2.3");
        QVERIFY(dm.ConnectDB(conn_));
        // Code that reaches the module through the global dmPublic sees this test's instance until
        // the destructor clears it.
        dmPublic = &dm;
    }
    // The module is closed first, and WITH (FORCE) makes postgres drop the database even if
    // sessions remain. IF EXISTS tolerates a constructor that failed before CREATE. If the admin
    // connection fails, the database is left in place.
    ~Scratch() {
        dm.CloseDB();
        dmPublic = nullptr;
        if (engine_ == QLatin1String("postgres")) {
            TdmPublic admin;
            if (admin.ConnectLocal(pgConn(QString())))
                admin.ExecLocal(
                    QStringLiteral("DROP DATABASE IF EXISTS ") + name_ + QStringLiteral(" WITH (FORCE)"), 0);
        }
    }
    // An empty db yields a string with no Initial Catalog part (see connectionStringForms), which
    // is how the admin connection reaches the server without naming a database.
    static QString pgConn(const QString &db) {
        return ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), db,
                                       testsupport::pgServer());
    }
    // The trace is stored GBK-encoded, so it is decoded before any text comparison. Without this
    // the Chinese checks in valuesAreBoundNeverTraced could not match.
    QString trace() const { return kit::Gbk::decode(home.readFile(QStringLiteral("Bak.Txt"))); }
    // Entries end in CRLF, so SkipEmptyParts drops the empty piece after the final separator, and
    // last() is the most recent statement.
    QStringList traceLines() const { return trace().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }
    // Runs through ExecCom3 so qryCom1 and qryCom2 keep their results. Returns -1 when the
    // statement fails or yields no row, so a missing table never equals a real count.
    int count(const QString &table) {
        if (!dm.ExecCom3(QStringLiteral("SELECT COUNT(*) FROM ") + table, 1) || !dm.qryCom3().next())
            return -1;
        return dm.qryCom3().value(0).toInt();
    }

    // Declared before dm, so the home holding Bak.Txt is built before the module and destroyed
    // after it.
    ScratchHome home;
    TdmPublic dm;

private:
    // engine_ decides in the destructor whether a postgres database must be dropped.
    QString engine_, name_, conn_;
};

// One data row per engine, named after the engine, so every slot whose _data calls this runs once
// on each engine.
void addEngines() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

} // namespace

// Each slot checks one rule of TdmPublic or ConnectionString.
class TestDmPublic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStatementClosesFirst_data() { addEngines(); }
    // qryCom1 first yields 1 from the ascending select. Re-executing it with the descending select
    // must yield 30 (3 × 10) first, so nothing of the old result survives.
    void secondStatementClosesFirst() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(s.dm.ExecCom1(QStringLiteral("CREATE TABLE t (a INTEGER)"), 0));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(s.dm.ExecCom1(QStringLiteral("INSERT INTO t (a) VALUES (?)"), 0, {i}));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT a FROM t ORDER BY a"), 1));
        QVERIFY(s.dm.qryCom1().next());
        QCOMPARE(s.dm.qryCom1().value(0).toInt(), 1);
        // A second statement on the same query replaces the first result set ...
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT a * 10 FROM t ORDER BY a DESC"), 1));
        QVERIFY(s.dm.qryCom1().next());
        QCOMPARE(s.dm.qryCom1().value(0).toInt(), 30);
        // ... while another query keeps its own.
        QVERIFY(s.dm.ExecCom2(QStringLiteral("SELECT a FROM t ORDER BY a"), 1));
        // ExecCom1 runs between ExecCom2 and the reading of qryCom2. If the two shared a query,
        // the loop would see the single COUNT row, or none, instead of the three rows.
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT COUNT(*) FROM t"), 1));
        int seen = 0;
        while (s.dm.qryCom2().next())
            ++seen;
        QCOMPARE(seen, 3);
    }

    void modeZeroLeavesNoResultSet_data() { addEngines(); }
    // Mode 0 runs even a SELECT without an active result, so next() fails. Mode 1 on the same
    // statement leaves the query active.
    void modeZeroLeavesNoResultSet() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT 1"), 0));
        QVERIFY(!s.dm.qryCom1().isActive());
        QVERIFY(!s.dm.qryCom1().next());
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT 1"), 1));
        QVERIFY(s.dm.qryCom1().isActive());
    }

    void failureIsReportedAndTraced_data() { addEngines(); }
    // Only ExecCom1 calls the reporter, and the failed statement is traced as "F: " plus its text.
    // ExecCom2 and ExecCom3 trace without reporting, ExecSysExt neither traces nor reports, and
    // run returns the engine's message through its out parameter.
    void failureIsReportedAndTraced() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QList<QPair<QString, QString>> reported;
        // The lambda captures reported by reference and records each title and text pair, so the
        // test can count reports per call.
        s.dm.setErrorReporter([&](const QString &title, const QString &text) {
            reported.append({title, text});
        });
        const QString bad = QStringLiteral("SELECT nothing FROM no_such_table");
        QVERIFY(!s.dm.ExecCom1(bad, 1));
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported[0].first, QStringLiteral("Sql语句执行错误"));
        // Only the prefix is compared: the text starts with the statement, and anything the engine
        // adds after it is not checked.
        QVERIFY(reported[0].second.startsWith(bad));
        QCOMPARE(s.traceLines().last(), QStringLiteral("F: ") + bad);
        QCOMPARE(s.traceLines().filter(QStringLiteral("F: ")).size(), 1);

        // The silent operations say nothing; ExecSysExt and ExecLocal keep no trace.
        QVERIFY(!s.dm.ExecCom2(bad, 1));
        QVERIFY(!s.dm.ExecCom3(bad, 0));
        QCOMPARE(reported.size(), 1);
        // Three "F: " lines now exist, one each from ExecCom1, ExecCom2 and ExecCom3, and reported
        // is still 1.
        QCOMPARE(s.traceLines().filter(QStringLiteral("F: ")).size(), 3);
        QVERIFY(!s.dm.ExecSysExt(bad, 0));
        // The whole trace is still those three lines, so the failed ExecSysExt added nothing.
        QCOMPARE(s.traceLines().size(), 3);
        QVERIFY(s.dm.ExecCom2(QStringLiteral("SELECT 1"), 1));
        QCOMPARE(s.traceLines().last(), QStringLiteral("T: SELECT 1"));

        // A store's statement: traced, the engine's reason returned, nothing reported.
        QSqlQuery q = s.dm.storeQuery();
        QString error;
        QVERIFY(!s.dm.run(q, bad, {1}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(reported.size(), 1);
        QCOMPARE(s.traceLines().last(), QStringLiteral("F: ") + bad);
        QVERIFY(s.dm.run(q, QStringLiteral("SELECT ? + 1"), {41}, &error));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
    }

    void valuesAreBoundNeverTraced_data() { addEngines(); }
    // The value holds a quote, a DROP, semicolons and Chinese text. It comes back unchanged
    // through INSERT and WHERE, and the trace has the statement with "?" but none of the value.
    void valuesAreBoundNeverTraced() {
        QFETCH(QString, engine);
        Scratch s(engine);
        const QString nasty = QStringLiteral("6901'; DROP TABLE t; --\"线轴\";;");
        QVERIFY(s.dm.ExecCom1(QStringLiteral("CREATE TABLE t (code VARCHAR(50))"), 0));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("INSERT INTO t (code) VALUES (?)"), 0, {nasty}));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT code FROM t WHERE code = ?"), 1, {nasty}));
        QVERIFY(s.dm.qryCom1().next());
        QCOMPARE(s.dm.qryCom1().value(0).toString(), nasty);
        QVERIFY(!s.trace().contains(QStringLiteral("DROP")));
        QVERIFY(!s.trace().contains(QStringLiteral("线轴")));
        QVERIFY(s.trace().contains(QStringLiteral("T: INSERT INTO t (code) VALUES (?)")));
    }

    void repeatedStatementStaysRight_data() { addEngines(); }
    // Inserts 1 and 2, lets RunSql put another statement on qryCom1, then inserts 3. The result
    // count 3 and sum 1+2+3=6 show that the third ExecCom1 ran the INSERT and not the SELECT left
    // on the query. Otherwise the result would be 2 and 3.
    void repeatedStatementStaysRight() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(s.dm.ExecCom1(QStringLiteral("CREATE TABLE t (a INTEGER)"), 0));
        const QString ins = QStringLiteral("INSERT INTO t (a) VALUES (?)");
        QVERIFY(s.dm.ExecCom1(ins, 0, {1}));
        QVERIFY(s.dm.ExecCom1(ins, 0, {2})); // the prepared statement is reused
        // Another user of the same query replaces its statement in between.
        QVERIFY(deskkit::RunSql(s.dm.qryCom1(), QStringLiteral("SELECT a FROM t WHERE a = ?"), false, {1}));
        QVERIFY(s.dm.ExecCom1(ins, 0, {3}));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("SELECT COUNT(*), SUM(a) FROM t"), 1));
        QVERIFY(s.dm.qryCom1().next());
        QCOMPARE(s.dm.qryCom1().value(0).toInt(), 3);
        QCOMPARE(s.dm.qryCom1().value(1).toInt(), 6);
    }

    void operLogBeforeLogin_data() { addEngines(); }
    // The first entry is written while CurrentAcct has not been set, the second after setting
    // ADMIN. The ORDER BY is what the checks rely on to put the earlier entry first.
    void operLogBeforeLogin() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(
            s.dm.ExecCom1(QStringLiteral("CREATE TABLE TabOperRecord (ID INTEGER, ManID VARCHAR(20), "
                                         "OperDate VARCHAR(20), IpAddress VARCHAR(20), OperType VARCHAR(20), "
                                         "WinFlag VARCHAR(50), Remark VARCHAR(200))"),
                          0));
        s.dm.WriteOperLog(QStringLiteral("登录"), QStringLiteral("主窗口"));
        s.dm.CurrentAcct = QStringLiteral("ADMIN");
        s.dm.WriteOperLog(QStringLiteral("删除"), QStringLiteral("商品"), QStringLiteral("0001"));
        QVERIFY(s.dm.ExecCom1(
            QStringLiteral("SELECT ManID, IpAddress, OperType, Remark, OperDate FROM TabOperRecord "
                           "ORDER BY OperType DESC"),
            1));
        QVERIFY(s.dm.qryCom1().next());
        // Before a login ManID is an empty string, not NULL. Remark is empty when no third
        // argument is given.
        QCOMPARE(s.dm.qryCom1().value(0).toString(), QString());
        QVERIFY(!s.dm.qryCom1().value(0).isNull());
        QCOMPARE(s.dm.qryCom1().value(1).toString(), QStringLiteral("10.1.2.3"));
        QCOMPARE(s.dm.qryCom1().value(3).toString(), QString());
        // OperDate is stored as text in the yyyy-MM-dd hh:mm:ss form, so it must parse back to a
        // valid date and time.
        QVERIFY(
            QDateTime::fromString(s.dm.qryCom1().value(4).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
        QVERIFY(s.dm.qryCom1().next());
        QCOMPARE(s.dm.qryCom1().value(0).toString(), QStringLiteral("ADMIN"));
        // The log is never traced.
        QVERIFY(!s.trace().contains(QStringLiteral("TabOperRecord (ManID")));
    }

    void failedSaveLeavesNothing_data() { addEngines(); }
    // line is seeded with code 'B', so the third statement in the save breaks UNIQUE after two
    // inserts have already succeeded.
    void failedSaveLeavesNothing() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(
            s.dm.ExecCom1(QStringLiteral("CREATE TABLE head (id INTEGER PRIMARY KEY, no VARCHAR(20))"), 0));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("CREATE TABLE line (pid INTEGER, code VARCHAR(20) UNIQUE)"), 0));
        QVERIFY(s.dm.ExecCom1(QStringLiteral("INSERT INTO line (pid, code) VALUES (0, 'B')"), 0));
        {
            // started() reports that a transaction was opened. Leaving the block without commit()
            // undoes both successful inserts, as the counts after the block show.
            SaveTransaction tx(&s.dm);
            QVERIFY(tx.started());
            QVERIFY(s.dm.ExecCom2(QStringLiteral("INSERT INTO head (id, no) VALUES (1, 'RK-1')"), 0));
            QVERIFY(s.dm.ExecCom2(QStringLiteral("INSERT INTO line (pid, code) VALUES (1, 'A')"), 0));
            // The third statement fails: the code is taken.
            QVERIFY(!s.dm.ExecCom2(QStringLiteral("INSERT INTO line (pid, code) VALUES (1, 'B')"), 0));
        }
        // After the rollback no transaction is left open, so the COUNT queries run on their own.
        QVERIFY(!s.dm.InTransaction());
        QCOMPARE(s.count(QStringLiteral("head")), 0);
        // Only the seeded 'B' row remains in line, and head is empty.
        QCOMPARE(s.count(QStringLiteral("line")), 1);

        // A nested save joins the outer one; only the outer commit lands it.
        {
            SaveTransaction outer(&s.dm);
            {
                SaveTransaction inner(&s.dm);
                QVERIFY(s.dm.ExecCom2(QStringLiteral("INSERT INTO head (id, no) VALUES (2, 'RK-2')"), 0));
                // The inner commit leaves the transaction open, as InTransaction() confirms. Only
                // the outer commit makes head count 1.
                QVERIFY(inner.commit());
            }
            QVERIFY(s.dm.InTransaction());
            QVERIFY(outer.commit());
        }
        QCOMPARE(s.count(QStringLiteral("head")), 1);
    }

    // traceLimit is static, so it is shared by every TdmPublic; it is restored after the loop.
    // Each entry "T: SELECT n\r\n" is 13 bytes for n 0 to 9 and 14 for 10 to 19, 270 bytes in all.
    // This passes 200, so Bak.Txt is rotated into Bak.1.Txt at least once.
    void traceRotates() {
        Scratch s(QStringLiteral("sqlite"));
        const qint64 old = TdmPublic::traceLimit;
        TdmPublic::traceLimit = 200;
        for (int i = 0; i < 20; ++i)
            QVERIFY(s.dm.ExecCom2(QStringLiteral("SELECT %1").arg(i), 1));
        TdmPublic::traceLimit = old;
        QVERIFY(QFile::exists(s.home.file(QStringLiteral("Bak.1.Txt"))));
        // The limit plus one line's slack: at most 200 bytes remain before the rotation point, and
        // the newest entry is still in Bak.Txt.
        QVERIFY(QFileInfo(s.home.file(QStringLiteral("Bak.Txt"))).size() <= 200 + 20);
        QVERIFY(s.trace().endsWith(QStringLiteral("T: SELECT 19\r\n")));
    }

    void openMaster_data() { addEngines(); }
    // After OpenMaster the ExecLocal path answers a query. The server-time statement may come back
    // as a date-time value or as text in the yyyy-MM-dd hh:mm:ss form, depending on the engine, so
    // either is accepted.
    void openMaster() {
        QFETCH(QString, engine);
        Scratch s(engine);
        QVERIFY(s.dm.OpenMaster());
        QVERIFY(s.dm.ExecLocal(QStringLiteral("SELECT 1"), 1));
        QVERIFY(s.dm.qryLocal().next());
        QVERIFY(s.dm.ExecCom1(s.dm.serverNowStatement(), 1));
        QVERIFY(s.dm.qryCom1().next());
        QVERIFY(
            s.dm.qryCom1().value(0).toDateTime().isValid() ||
            QDateTime::fromString(s.dm.qryCom1().value(0).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
    }

    // Three rows: an empty string, a database name with a parent-directory part on the embedded
    // server, and a server on port 1 of the loopback address.
    void connectionFailures_data() {
        QTest::addColumn<QString>("conn");
        QTest::newRow("no book") << QString();
        QTest::newRow("path in name")
            << ConnectionString::build({}, {}, QStringLiteral("../x"), QStringLiteral("."));
        QTest::newRow("no server") << ConnectionString::build({}, QStringLiteral("sa"), QStringLiteral("x"),
                                                              QStringLiteral("127.0.0.1:1"));
    }
    // ConnectDB's own failure does not call the reporter, since the count is 1 after the single
    // failed ExecCom1. No x.sqlite may appear in the scratch home for any row.
    void connectionFailures() {
        QFETCH(QString, conn);
        ScratchHome home;
        TdmPublic dm;
        int reported = 0;
        dm.setErrorReporter([&](const QString &, const QString &) { ++reported; });
        QVERIFY(!dm.ConnectDB(conn));
        QCOMPARE(dm.engine(), TdmPublic::Engine::None);
        // Every later statement fails and is reported as any failed statement.
        QVERIFY(!dm.ExecCom1(QStringLiteral("SELECT 1"), 1));
        QCOMPARE(reported, 1);
        QVERIFY(!QFile::exists(home.file(QStringLiteral("x.sqlite"))));
    }

    // An empty password is still written as "Password=", and an empty database drops the Initial
    // Catalog part. parse splits the server "host:port" into host() and port(). Only "." counts as
    // embedded.
    void connectionStringForms() {
        QCOMPARE(ConnectionString::build(QString(), QStringLiteral("sa"), QStringLiteral("dddddddd"),
                                         QStringLiteral(".")),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;Initial "
                                "Catalog=dddddddd;Data Source=."));
        QCOMPARE(
            ConnectionString::build(QStringLiteral("pw"), QStringLiteral("sa"), QString(),
                                    QStringLiteral("db1")),
            QStringLiteral(
                "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Data Source=db1"));
        // The password contains ';' and '=', the characters that separate parts, so a round trip
        // through build and parse checks that they are escaped and read back.
        const ConnectionString cs = ConnectionString::parse(
            ConnectionString::build(QStringLiteral("p;w=x"), QStringLiteral("sa"), QStringLiteral("d"),
                                    QStringLiteral("db.example:6543")));
        QCOMPARE(cs.password, QStringLiteral("p;w=x"));
        QCOMPARE(cs.user, QStringLiteral("sa"));
        QCOMPARE(cs.database, QStringLiteral("d"));
        QCOMPARE(cs.host(), QStringLiteral("db.example"));
        QCOMPARE(cs.port(), 6543);
        QVERIFY(!cs.isEmbedded());
        QVERIFY(ConnectionString::parse(QStringLiteral("Data Source=.")).isEmbedded());

        // A password that looks like more parts stays a password.
        const QString sly = QStringLiteral("x;Initial Catalog=other;Data Source=evil.example;User ID=root");
        // Each field must come back as given, and none of the keys inside the password may
        // override the real user, database or server.
        const ConnectionString back = ConnectionString::parse(ConnectionString::build(
            sly, QStringLiteral("sa"), QStringLiteral("book"), QStringLiteral("db1:5432")));
        QCOMPARE(back.password, sly);
        QCOMPARE(back.user, QStringLiteral("sa"));
        QCOMPARE(back.database, QStringLiteral("book"));
        QCOMPARE(back.server, QStringLiteral("db1:5432"));
        // With no database, the password's embedded Data Source text still stays in the password
        // and the server stays ".".
        const ConnectionString noDb = ConnectionString::parse(ConnectionString::build(
            QStringLiteral("p;Data Source=evil"), QStringLiteral("sa"), {}, QStringLiteral(".")));
        QCOMPARE(noDb.server, QStringLiteral("."));
        QCOMPARE(noDb.password, QStringLiteral("p;Data Source=evil"));
        QVERIFY(noDb.database.isEmpty());
    }
};

// Generates main() to run every private slot. The .moc include is required because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestDmPublic)
#include "tst_dmpublic.moc"
