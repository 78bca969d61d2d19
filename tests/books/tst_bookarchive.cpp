// Backup and restore of a book through its store, on real SQLite files and a real PostgreSQL server
// with the real pg_dump and pg_restore.
#include "bookarchive.h"
#include "bookidentity.h"
#include "connectionstring.h"
#include "messageservice.h"
#include "noglobalmodule.h"
#include "testbook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;
using Kind = BookArchive::Verdict::Kind;

namespace {

// Adds an "engine" column with one data row for each engine in testsupport::engines().
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Prepares once, then inserts each code with the fixed name 线轴. It returns false at the first
// failed insert; earlier rows stay.
bool addProducts(TdmPublic *dm, const QStringList &codes) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabProduct (ProductNO, ProductName) VALUES (?, '线轴')"_s);
    for (const QString &c : codes) {
        q.addBindValue(c);
        if (!q.exec())
            return false;
    }
    return true;
}

// Sorted by ProductNO. A failed query yields one element with the error in angle brackets, so
// comparisons print the cause.
QStringList products(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    if (!q.exec(u"SELECT ProductNO FROM tabProduct ORDER BY ProductNO"_s))
        return {u"<"_s + q.lastError().text() + u'>'};
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Returns whatever read left in id, which starts empty. The read's result is not checked, so
// callers judge the text itself, such as its 32-character size.
QString bookId(TdmPublic *dm) {
    QString id;
    BookIdentity(*dm).read(&id);
    return id;
}

void truncateTo(const QString &file, qint64 size) {
    QFile f(file);
    // QVERIFY fails the running test but returns only from this helper.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(size));
}

// A SQLite database that is no book of ours, for a PostgreSQL book to refuse.
void writeSqliteFile(const QString &file) {
    {
        // A named connection keeps the default connection of the book untouched.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery(db).exec(u"CREATE TABLE t (x INTEGER)"_s);
        db.close();
    }
    // The QSqlDatabase handle is destroyed at the end of the block above, before the connection is
    // removed. Qt warns if a connection is removed while a handle to it is still alive.
    QSqlDatabase::removeDatabase(u"foreign"_s);
}

// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString &folder, const QByteArray &needle) {
    QStringList hits;
    // Walks subfolders and hidden files too, reading each file whole. Files it cannot open are
    // skipped.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            hits << f.fileName();
    }
    return hits;
}

// Command lines of the running processes that hold `needle`, and whether a process named `tool`
// was among them.
QStringList commandLinesHolding(const QByteArray &needle, const QByteArray &tool, bool *toolSeen) {
    QStringList hits;
    // Reads the Linux /proc tree. Entries that are not processes, or processes that exit
    // meanwhile, fail to open and are skipped.
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile f(u"/proc/"_s + pid + u"/cmdline"_s);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmd = f.readAll();
        if (cmd.contains(tool))
            *toolSeen = true;
        if (cmd.contains(needle))
            hits << QString::fromLocal8Bit(cmd).replace(QChar(0), u' ');
    }
    return hits;
}

} // namespace

class TestBookArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh recording service for each test, kept until cleanup so that everything shown during
    // the test can be checked there.
    void init() { messages_ = std::make_unique<RecordingMessageService>(); }
    void cleanup() {
        // A store never shows anything.
        QVERIFY2(messages_->shown.isEmpty(), qPrintable(messages_->texts().join(u'\n')));
        messages_.reset();
    }

    void backupChangeRestore_data() { addEngineRows(); }
    void backupChangeRestore() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        NoGlobalModule noGlobal;
        TdmPublic *dm = book.dm();
        QVERIFY(addProducts(dm, {u"A1"_s, u"A2"_s}));
        const QString id = bookId(dm);
        // The book starts with a 32-character identity, which the backup must carry and the
        // restore must keep.
        QCOMPARE(id.size(), 32);

        const QString file = book.home().file(u"HistoryDB/bak2026-12-16.BAK"_s);
        QDir().mkpath(QFileInfo(file).absolutePath());
        BookArchive archive(*dm);
        QStringList steps;
        qint64 lastDone = -1, lastTotal = -1;
        // Collects each step name once, and the last done and total reported. The checks below
        // expect the final report to have done equal to total.
        archive.setProgress([&](const QString &step, qint64 done, qint64 total) {
            if (!steps.contains(step))
                steps << step;
            lastDone = done;
            lastTotal = total;
        });
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(steps.contains(BookArchive::backupStep()));
        QVERIFY(lastTotal > 0);
        QCOMPARE(lastDone, lastTotal);
        // Nothing but the backup is left in its folder.
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(file).fileName()});

        // Changes after the backup: gone again after the restore.
        QVERIFY(addProducts(dm, {u"B1"_s}));
        QVERIFY(dm->ExecCom2(u"DELETE FROM tabProduct WHERE ProductNO = 'A1'"_s, 0));
        QCOMPARE(products(dm), (QStringList{u"A2"_s, u"B1"_s}));

        const BookArchive::Verdict v = archive.check(file);
        // The book's own backup checks as Ok, and the identity read from the file equals the
        // book's.
        QCOMPARE(int(v.kind), int(Kind::Ok));
        QCOMPARE(v.fileBookId, id);
        QVERIFY2(archive.restore(file, v), qPrintable(archive.error()));
        QVERIFY(steps.contains(BookArchive::restoreStep()));
        QVERIFY(dm->Connected);
        QCOMPARE(products(dm), (QStringList{u"A1"_s, u"A2"_s}));
        QCOMPARE(bookId(dm), id);
        // The book works on: its identity columns go on from where the backup left them.
        QVERIFY(dm->ExecCom2(u"INSERT INTO tabProduct (ProductNO) VALUES ('C1')"_s, 0));
        QCOMPARE(products(dm).size(), 3);
        // The book's folder holds no leftover of the restore.
        if (engine == u"sqlite"_s) {
            // Every file left in Books must start with the book's file name; a restore copy under
            // any other name fails here.
            const QStringList left = QDir(book.home().file(u"Books"_s)).entryList(QDir::Files | QDir::Hidden);
            for (const QString &f : left)
                QVERIFY2(f.startsWith(u"testbook.sqlite"_s), qPrintable(f));
        }
    }

    // The caller's event loop goes on while a long backup or restore runs: a window stays
    // responsive and its progress box is painted. What other users write meanwhile stays out of
    // the backup whole: it is of one moment.
    void eventLoopRunsMeanwhile_data() { addEngineRows(); }
    void eventLoopRunsMeanwhile() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // 100000 rows are enough to make the backup take a while. PostgreSQL builds them with
        // generate_series, SQLite with a recursive common table expression.
        const QString fill = book.isPostgres()
                                 ? u"INSERT INTO TabStoreDuct (PID, DuctID, BarCode) SELECT i, i, 'B' || i "
                                   u"FROM generate_series(1, 100000) AS s(i)"_s
                                 : u"INSERT INTO TabStoreDuct (PID, DuctID, BarCode) WITH RECURSIVE n(i) AS "
                                   u"(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                   u"SELECT i, i, 'B' || i FROM n"_s;
        QVERIFY(dm->ExecCom2(fill, 0));

        // Another user receiving items while the backup runs: a product and its stock row together.
        TdmPublic writer;
        // A second connection stands in for another user writing during the backup.
        QVERIFY(writer.ConnectDB(book.connString()));
        int ticks = 0, written = 0;
        QTimer timer;
        // Each 1 ms tick writes a product and a stock row with the same code in one transaction;
        // written counts the commits that succeeded.
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            // After the backup the writer is closed, so ticks during the restore only count, with
            // nothing written.
            if (!writer.database().isOpen())
                return;
            const QString code = u"W%1"_s.arg(ticks);
            SaveTransaction t(&writer);
            if (writer.ExecCom2(u"INSERT INTO tabProduct (ProductNO) VALUES (?)"_s, 0, {code}) &&
                writer.ExecCom2(u"INSERT INTO tabStorage (BarRecNo) VALUES (?)"_s, 0, {code}) && t.commit())
                ++written;
        });
        timer.start();
        BookArchive archive(*dm);
        const QString file = book.home().file(u"big.BAK"_s);
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        // At least one tick shows the event loop ran while the backup was in progress.
        QVERIFY(ticks > 0);
        writer.CloseDB();
        // Reset, so that ticks > 0 below proves the event loop also runs during the restore.
        ticks = 0;
        const BookArchive::Verdict v = archive.check(file);
        QCOMPARE(int(v.kind), int(Kind::Ok));
        QVERIFY2(archive.restore(file, v), qPrintable(archive.error()));
        QVERIFY(ticks > 0);
        timer.stop();
        QSqlQuery q(dm->database());
        QVERIFY(q.exec(u"SELECT (SELECT COUNT(*) FROM TabStoreDuct), (SELECT COUNT(*) FROM tabProduct), "
                       u"(SELECT COUNT(*) FROM tabStorage)"_s) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 100000);
        // Equal counts show each pair written by the other user is either wholly in the backup or
        // wholly out of it.
        QCOMPARE(q.value(1).toInt(), q.value(2).toInt());
        // The restored book holds no more products than the writer committed.
        QVERIFY(q.value(1).toInt() <= written);
    }

    void backingUpTwiceReplacesTheFile_data() { addEngineRows(); }
    void backingUpTwiceReplacesTheFile() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        const QString file = book.home().file(u"bak2026-12-16.BAK"_s);
        BookArchive archive(*dm);
        QVERIFY(addProducts(dm, {u"FIRST"_s}));
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        QVERIFY(addProducts(dm, {u"SECOND"_s}));
        // The second backup writes to the same path; the restore below must bring back that second
        // state.
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        QVERIFY(dm->ExecCom2(u"DELETE FROM tabProduct"_s, 0));
        const BookArchive::Verdict v = archive.check(file);
        QCOMPARE(int(v.kind), int(Kind::Ok));
        QVERIFY2(archive.restore(file, v), qPrintable(archive.error()));
        // Both products return after the DELETE, so the file held the second backup, not the
        // first.
        QCOMPARE(products(dm), (QStringList{u"FIRST"_s, u"SECOND"_s}));
    }

    void refusedFilesLeaveTheBookAlone_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        for (const QString &e : testsupport::engines()) {
            // Adds one row with the engine prefixed to the row's name and the expected kind stored
            // as an int.
            const auto row = [&](const char *name, const char *file, Kind kind) {
                QTest::addRow("%s %s", qPrintable(e), name) << e << QString::fromLatin1(file) << int(kind);
            };
            row("another book", "other", Kind::OtherBook);
            row("cut short", "truncated", Kind::Incomplete);
            row("text file", "text", Kind::NotABackup);
            row("empty file", "empty", Kind::NotABackup);
            row("other engine", "engine", Kind::OtherEngine);
            row("missing", "missing", Kind::Unreadable);
            // On PostgreSQL a SQLite file is already the other-engine case, so the
            // foreign-database row exists for SQLite only.
            if (e == u"sqlite"_s) // a database, but no book
                row("foreign database", "foreign", Kind::NotABackup);
        }
    }
    void refusedFilesLeaveTheBookAlone() {
        QFETCH(QString, engine);
        QFETCH(QString, file);
        QFETCH(int, kind);
        // The other book's backup goes under the system temp folder with a unique name, and the
        // scope guard removes it even when a check fails.
        const QString other =
            QDir::temp().filePath(u"sd-other-"_s + QUuid::createUuid().toString(QUuid::Id128));
        auto removeOther = qScopeGuard([&] { QFile::remove(other); });
        if (file == u"other"_s) {
            TestBook second(engine);
            QVERIFY2(second.ok(), qPrintable(second.error()));
            QVERIFY(addProducts(second.dm(), {u"OTHER"_s}));
            BookArchive a(*second.dm());
            QVERIFY2(a.backup(other), qPrintable(a.error()));
        }

        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(addProducts(dm, {u"MINE"_s}));
        BookArchive archive(*dm);
        QString path = book.home().file(u"x.BAK"_s);
        if (file == u"other"_s) {
            path = other;
        } else if (file == u"truncated"_s) {
            QVERIFY2(archive.backup(path), qPrintable(archive.error()));
            // Two thirds of a real backup; a 3000-byte file would be cut to 2000 bytes.
            truncateTo(path, QFileInfo(path).size() * 2 / 3);
        } else if (file == u"text"_s) {
            book.home().writeFile(u"x.BAK"_s, "BookNo=dscs,Company=df\r\nnot a backup at all\r\n");
        } else if (file == u"empty"_s) {
            book.home().writeFile(u"x.BAK"_s, QByteArray());
        } else if (file == u"engine"_s) {
            if (engine == u"sqlite"_s)
                book.home().writeFile(u"x.BAK"_s, QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01", 12));
            else
                writeSqliteFile(path);
        } else if (file == u"foreign"_s) {
            writeSqliteFile(path);
        } else if (file == u"missing"_s) {
            // The path is never created, so the check cannot read it.
            path = book.home().file(u"no such file.BAK"_s);
        }
        // The file's bytes before the check, compared after the refused restore; this stays empty
        // when no file exists.
        const QByteArray before = QFile::exists(path) ? book.home().readFile(QFileInfo(path).fileName()) : "";

        const BookArchive::Verdict v = archive.check(path);
        QCOMPARE(int(v.kind), kind);
        QVERIFY(!v.restorable());
        // Restoring with a refused verdict must fail without touching the book.
        QVERIFY(!archive.restore(path, v));
        // The book as it was, online, and the file untouched.
        QVERIFY(dm->Connected);
        QVERIFY(dm->database().isOpen());
        QCOMPARE(products(dm), QStringList{u"MINE"_s});
        // Only files inside the book's home are compared; the other book's backup lives in the
        // temp folder.
        if (path.startsWith(book.home().path()) && QFile::exists(path))
            QCOMPARE(book.home().readFile(QFileInfo(path).fileName()), before);
    }

    // Books made before the identity row: they back up and restore; a backup without an identity
    // is only taken when the caller agrees (Unverified), and the book keeps its own identity.
    void booksWithoutIdentity_data() { addEngineRows(); }
    void booksWithoutIdentity() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(dm->ExecCom2(u"DROP TABLE tabBookMeta"_s, 0));
        QVERIFY(addProducts(dm, {u"OLD"_s}));
        BookArchive archive(*dm);
        const QString legacy = book.home().file(u"legacy.BAK"_s);
        QVERIFY2(archive.backup(legacy), qPrintable(archive.error()));

        BookArchive::Verdict v = archive.check(legacy);
        // Without an identity on either side, the check can only say Unverified, and both
        // identities are empty.
        QCOMPARE(int(v.kind), int(Kind::Unverified));
        QVERIFY(v.fileBookId.isEmpty() && v.bookId.isEmpty());

        // The commands give such a book an identity before they start.
        QString id;
        BookIdentity identity(*dm);
        QVERIFY2(identity.ensure(&id), qPrintable(identity.error()));
        QCOMPARE(id.size(), 32);
        QString again;
        // A second ensure keeps the identity made by the first.
        QVERIFY(identity.ensure(&again));
        QCOMPARE(again, id);

        QVERIFY(addProducts(dm, {u"NEW"_s}));
        v = archive.check(legacy);
        QCOMPARE(int(v.kind), int(Kind::Unverified));
        // The book now has an identity, but the file still has none, so the verdict stays
        // Unverified and names the book's identity.
        QCOMPARE(v.bookId, id);
        QVERIFY2(archive.restore(legacy, v), qPrintable(archive.error()));
        QCOMPARE(products(dm), QStringList{u"OLD"_s});
        // The restored data comes from the file, while the identity stays the book's own.
        QCOMPARE(bookId(dm), id);

        const QString stamped = book.home().file(u"stamped.BAK"_s);
        QVERIFY2(archive.backup(stamped), qPrintable(archive.error()));
        // A backup made after ensure carries the identity and checks as Ok.
        QCOMPARE(int(archive.check(stamped).kind), int(Kind::Ok));
    }

    // Other users of the book: PostgreSQL ends their sessions, as taking the database offline did;
    // an embedded book that another program holds open is not replaced under it.
    void otherUsersOfTheBook_data() { addEngineRows(); }
    void otherUsersOfTheBook() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(addProducts(dm, {u"KEPT"_s}));
        BookArchive archive(*dm);
        const QString file = book.home().file(u"b.BAK"_s);
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        QVERIFY(addProducts(dm, {u"LATER"_s}));

        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        QVERIFY(other.ExecCom2(u"SELECT COUNT(*) FROM tabProduct"_s, 1));
        // Finishing the query releases its result set while the connection itself stays open.
        other.qryCom2().finish();

        const BookArchive::Verdict v = archive.check(file);
        QCOMPARE(int(v.kind), int(Kind::Ok));
        const bool restored = archive.restore(file, v);
        QVERIFY(dm->Connected);
        // PostgreSQL restores and ends the other session, so its next query fails. SQLite refuses
        // with a message naming other programs, keeps LATER, and leaves the other connection
        // working.
        if (engine == u"postgres"_s) {
            QVERIFY2(restored, qPrintable(archive.error()));
            QCOMPARE(products(dm), QStringList{u"KEPT"_s});
            QVERIFY(!other.ExecCom2(u"SELECT COUNT(*) FROM tabProduct"_s, 1));
        } else {
            QVERIFY(!restored);
            QVERIFY2(archive.error().contains(u"其他程序"_s), qPrintable(archive.error()));
            QCOMPARE(products(dm), (QStringList{u"KEPT"_s, u"LATER"_s}));
            QVERIFY(other.ExecCom2(u"SELECT COUNT(*) FROM tabProduct"_s, 1));
        }
    }

    // The server password reaches pg_dump and pg_restore through their environment only: not on a
    // command line, not in the trace, the log or any file written.
    void noPasswordAnywhere_data() { addEngineRows(); }
    void noPasswordAnywhere() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const QString password =
            u"Pw-"_s + QString::number(QRandomGenerator::global()->generate64(), 36) + u"-secret"_s;
        ConnectionString cs = ConnectionString::parse(book.connString());
        cs.password = password;
        // The test server trusts its clients, so any password connects; what matters is where it goes.
        book.dm()->CloseDB(); // the book's only user is the module below
        TdmPublic dm;
        QVERIFY(dm.ConnectDB(cs.toString()));
        dm.DBName = cs.database;
        dm.Connected = true;
        // These fields are set by hand as a login would set them; WriteOperLog then writes a row
        // into TabOperRecord.
        dm.CurrentAcct = u"admin"_s;
        QVERIFY(addProducts(&dm, {u"P1"_s}));
        dm.WriteOperLog(u"登录"_s, u"test"_s);

        const QByteArray needle = password.toUtf8();
        QStringList onCommandLines;
        bool toolSeen = false;
        BookArchive archive(dm);
        archive.setProgress([&](const QString &, qint64, qint64) {
            // Each progress report scans every running process's command line for the password.
            onCommandLines += commandLinesHolding(needle, "pg_", &toolSeen);
        });
        const QString file = book.home().file(u"HistoryDB/p.BAK"_s);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY2(archive.backup(file), qPrintable(archive.error()));
        const BookArchive::Verdict v = archive.check(file);
        QCOMPARE(int(v.kind), int(Kind::Ok));
        QVERIFY2(archive.restore(file, v), qPrintable(archive.error()));
        QVERIFY(dm.Connected);

        QVERIFY2(onCommandLines.isEmpty(), qPrintable(onCommandLines.join(u'\n')));
        // Only PostgreSQL runs the pg_ tools, so only there must the scan have seen one.
        if (engine == u"postgres"_s)
            QVERIFY(toolSeen); // the command lines were looked at while the tools ran
        // The password must not be left in the test process's own environment either.
        QVERIFY(!qEnvironmentVariableIsSet("PGPASSWORD") || qgetenv("PGPASSWORD") != needle);
        QCOMPARE(filesHolding(book.home().path(), needle), QStringList());
        // The trace file exists, so the file search above covered it.
        QVERIFY(QFile::exists(TdmPublic::traceFilePath()));
        QSqlQuery q(dm.database());
        // Every column of every operation-log row is checked; at least one row, from WriteOperLog,
        // must exist.
        QVERIFY(q.exec(u"SELECT ManID, OperDate, IpAddress, OperType, WinFlag, Remark FROM TabOperRecord"_s));
        int rows = 0;
        for (; q.next(); ++rows)
            for (int c = 0; c < 6; ++c)
                QVERIFY(!q.value(c).toString().contains(password));
        QVERIFY(rows > 0);
        // The query is finished before the connection it uses is closed.
        q.finish();
        dm.CloseDB();
    }

private:
    std::unique_ptr<RecordingMessageService> messages_;
};

// QTEST_GUILESS_MAIN runs with a QCoreApplication; the store itself shows no window.
QTEST_GUILESS_MAIN(TestBookArchive)
#include "tst_bookarchive.moc"
