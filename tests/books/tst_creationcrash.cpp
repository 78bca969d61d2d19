// A book creation or an embedded restore killed (SIGKILL) half-way, in a child process, on a real
// SQLite file and a real PostgreSQL server: what it leaves is only a temporary database of the
// program's own, removed at the next start (files) or by the wizard's offer (server), after which
// the same book is created; a temporary database someone works in, or one the program did not
// make, is never removed.
#include "bookarchive.h"
#include "bookcreation.h"
#include "bookidentity.h"
#include "connectionstring.h"
#include "databasebackup.h"
#include "dmpublic.h"
#include "logincheck.h"
#include "schema.h"
#include "testbook.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString uniqueName() {
    static QAtomicInt serial;
    return u"sdcrash_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
}

NewBook newBook(const QString &engine) {
    NewBook b;
    b.bookNo = u"kb"_s;
    b.admin = u"Boss"_s;
    b.adminPassword = u"pw"_s;
    b.database = uniqueName();
    if (engine == u"postgres"_s) {
        b.server = testsupport::pgServer();
        b.user = testsupport::pgUser();
        b.password = testsupport::pgPassword();
    } else {
        b.server = u"."_s;
        b.user = u"sa"_s;
    }
    return b;
}

QString childPath() {
    return QCoreApplication::applicationDirPath() + u"/creationchild"_s;
}

QString booksFolder() {
    return QFileInfo(TdmPublic::bookFilePath(u"x"_s)).absolutePath();
}

QStringList booksFiles() {
    return QDir(booksFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs the child to its end (or its death). The exit status tells which.
QProcess::ExitStatus runChild(const QStringList &args, QString *err, int killAfterMs = -1) {
    QProcess p;
    p.setProgram(childPath());
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(10000)) {
        *err = p.errorString();
        return QProcess::CrashExit;
    }
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs))
        p.kill(); // SIGKILL
    p.waitForFinished(120000);
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus();
}

// The server's databases whose names start with `prefix`, asked without the code under test.
QStringList serverDatabases(const NewBook &b, const QString &prefix) {
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    QStringList out;
    if (!dm.OpenMaster() || !dm.ExecLocal(u"SELECT datname FROM pg_database ORDER BY datname"_s, 1))
        return {u"?"_s};
    while (dm.qryLocal().next())
        if (dm.qryLocal().value(0).toString().startsWith(prefix))
            out << dm.qryLocal().value(0).toString();
    dm.qryLocal().finish();
    return out;
}

bool serverExec(const NewBook &b, const QString &sql) {
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    return dm.OpenMaster() && dm.ExecLocal(sql, 0);
}

void dropDatabase(const NewBook &b, const QString &name) {
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    if (dm.OpenMaster())
        Schema::dropDatabase(&dm, name);
}

bool bookThere(const NewBook &b) {
    if (b.isEmbedded())
        return QFile::exists(TdmPublic::bookFilePath(b.database));
    return serverDatabases(b, QString()).contains(b.database);
}

// The temporary databases of creations on the book's server (or in Books/, without their
// journal and log files), by name alone.
QStringList temporaries(const NewBook &b) {
    if (b.isEmbedded())
        return booksFiles().filter(QRegularExpression(u"\\.creating-.*\\.sqlite$"_s));
    return serverDatabases(b, BookCreation::temporaryPrefix());
}

// Sessions the server still counts on temporary databases (a killed client's session ends a
// moment after the client).
int temporarySessions(const NewBook &b) {
    if (b.isEmbedded())
        return 0;
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    if (!dm.OpenMaster() ||
        !dm.ExecLocal(
            u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname LIKE ? AND backend_type = 'client backend'"_s,
            1, {QString(BookCreation::temporaryPrefix().replace(u'_', u"\\_"_s) + u'%')}) ||
        !dm.qryLocal().next())
        return -1;
    const int n = dm.qryLocal().value(0).toInt();
    dm.qryLocal().finish();
    return n;
}

} // namespace

class TestCreationCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFile::exists(childPath()), qPrintable(childPath())); }

    // Killed at each point of the creation: the book is not there under its name, only the
    // temporary database is; it is cleaned, and the same book is then created and works.
    void killedCreationThenSameBook_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("stage");
        for (const QString &e : testsupport::engines())
            for (const QString &stage :
                 {u"made"_s, u"statement:1"_s, u"statement:40"_s, u"statement:last"_s, u"complete"_s})
                QTest::addRow("%s-%s", qPrintable(e), qPrintable(stage)) << e << stage;
    }
    void killedCreationThenSameBook() {
        QFETCH(QString, engine);
        QFETCH(QString, stage);
        testsupport::ScratchHome home;
        const NewBook b = newBook(engine);
        auto drop = qScopeGuard([&] {
            if (!b.isEmbedded())
                for (const QString &name : temporaries(b) + QStringList{b.database})
                    dropDatabase(b, name);
        });
        QString err;
        QCOMPARE(runChild({u"create"_s, b.server, b.user, b.password, b.database, stage}, &err),
                 QProcess::CrashExit);
        QVERIFY2(!bookThere(b), qPrintable(err));
        const QStringList left = temporaries(b);
        QCOMPARE(left.size(), 1); // what the kill left: the temporary database alone
        QTRY_COMPARE_WITH_TIMEOUT(temporarySessions(b), 0, 20000);

        // The next start (files), or the wizard's offer (server).
        TdmPublic dm;
        BookCreation creation(dm);
        if (b.isEmbedded()) {
            QStringList found;
            QVERIFY(creation.leftovers(b, &found));
            QCOMPARE(found, left);
            QCOMPARE(BookCreation::removeLeftoverFiles().size(), 1);
        } else {
            QStringList found, removed;
            QVERIFY2(creation.leftovers(b, &found), qPrintable(creation.error()));
            QCOMPARE(found, left);
            QVERIFY2(creation.removeLeftovers(b, &removed), qPrintable(creation.error()));
            QCOMPARE(removed, left);
        }
        QCOMPARE(temporaries(b), QStringList());
        if (b.isEmbedded())
            QCOMPARE(booksFiles(), QStringList());

        QVERIFY2(creation.create(b), qPrintable(creation.error()));
        QCOMPARE(temporaries(b), QStringList());
        if (b.isEmbedded())
            QCOMPARE(booksFiles(), QStringList{b.database + u".sqlite"_s});
        QVERIFY(dm.ConnectDB(b.bookConnString()));
        QVERIFY(Schema::missingTables(&dm).isEmpty());
        QVERIFY(LoginCheck::check(dm, u"boss"_s, u"pw"_s).ok);
        dm.CloseDB();
    }

    // Killed from outside at a moment of chance: whatever it left, after the cleaning the book is
    // either complete under its name or not there at all, never a temporary database, and a book
    // that is not there is then created.
    void killedAtAnyMoment_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("delay");
        for (const QString &e : testsupport::engines())
            for (int delay : {20, 60, 120, 250, 400})
                QTest::addRow("%s-%dms", qPrintable(e), delay) << e << delay;
    }
    void killedAtAnyMoment() {
        QFETCH(QString, engine);
        QFETCH(int, delay);
        testsupport::ScratchHome home;
        const NewBook b = newBook(engine);
        auto drop = qScopeGuard([&] {
            if (!b.isEmbedded())
                for (const QString &name : temporaries(b) + QStringList{b.database})
                    dropDatabase(b, name);
        });
        QString err;
        runChild({u"create"_s, b.server, b.user, b.password, b.database, u"none"_s}, &err, delay);
        QTRY_COMPARE_WITH_TIMEOUT(temporarySessions(b), 0, 20000);
        TdmPublic dm;
        BookCreation creation(dm);
        if (b.isEmbedded())
            BookCreation::removeLeftoverFiles();
        else
            QVERIFY2(creation.removeLeftovers(b), qPrintable(creation.error()));
        QCOMPARE(temporaries(b), QStringList());
        if (bookThere(b)) {
            QVERIFY(dm.ConnectDB(b.bookConnString()));
            QVERIFY(Schema::missingTables(&dm).isEmpty());
            dm.CloseDB();
        } else {
            QVERIFY2(creation.create(b), qPrintable(creation.error()));
        }
        QVERIFY(bookThere(b));
    }

    // A restore of an embedded book killed while its copy lies beside the book: the next start
    // removes the copy and its journal; the book is as it was.
    void killedRestoreLeftoversGoAtStart() {
        TestBook book(u"sqlite"_s);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // Enough rows that the copy takes a while.
        QVERIFY(book.dm()->ExecCom2(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            u"INSERT INTO tabProduct (ProductNO, ProductName) SELECT 'P' || i, "
            u"'名称' || i FROM n"_s,
            0));
        BookIdentity(*book.dm()).ensure(nullptr);
        const QString backup = book.home().file(u"HistoryDB/kb.BAK"_s);
        QDir().mkpath(QFileInfo(backup).absolutePath());
        BookArchive archive(*book.dm());
        QVERIFY2(archive.backup(backup), qPrintable(archive.error()));
        QVERIFY(book.dm()->ExecCom2(u"INSERT INTO tabProduct (ProductNO) VALUES ('AFTER')"_s, 0));
        book.dm()->CloseDB();

        const QStringList before = booksFiles();
        QString err;
        QCOMPARE(runChild({u"restore"_s, book.dbName(), backup}, &err), QProcess::CrashExit);
        const QStringList copies = booksFiles().filter(QRegularExpression(u"^\\..*\\.sqlite\\.[A-Za-z]+"_s));
        QVERIFY2(!copies.isEmpty(), qPrintable(booksFiles().join(u' ') + u'\n' + err));

        // A restore copy of another program that is still at work stays.
        const QString busy = booksFolder() + u"/.other.sqlite.AbCdEf"_s;
        QProcess holder;
        holder.start(childPath(), {u"hold"_s, busy});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
        auto stop = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
        });

        const QStringList removed = DatabaseBackup::removeRestoreLeftovers();
        QCOMPARE(removed.size(), 1);
        QVERIFY(QFile::exists(busy));
        QStringList after = booksFiles();
        after.removeAll(u".other.sqlite.AbCdEf"_s);
        after.removeAll(u".other.sqlite.AbCdEf-journal"_s);
        QCOMPARE(after.filter(QRegularExpression(u"^\\."_s)), QStringList());
        QVERIFY(QFile::exists(TdmPublic::bookFilePath(book.dbName())));

        // The book is the book before the restore, with the row written after the backup.
        QVERIFY(book.dm()->ConnectDB(book.connString()));
        QVERIFY(book.dm()->ExecCom2(u"SELECT COUNT(*) FROM tabProduct WHERE ProductNO = 'AFTER'"_s, 1));
        QVERIFY(book.dm()->qryCom2().next());
        QCOMPARE(book.dm()->qryCom2().value(0).toInt(), 1);
        book.dm()->qryCom2().finish();
        Q_UNUSED(before);

        // Once its program is gone, the copy goes at the next start too.
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(DatabaseBackup::removeRestoreLeftovers(), QStringList{busy});
        QVERIFY(!QFile::exists(busy));
    }

    // Only the program's own temporary databases are leftovers: not one with the prefix that has
    // tables but no mark, not one without the prefix, not one a creation is at work in.
    void onlyTheProgramsOwnAreLeftovers() {
        if (testsupport::pgServer().isEmpty())
            QSKIP("no PostgreSQL server");
        const NewBook b = newBook(u"postgres"_s);
        const QString prefix = BookCreation::temporaryPrefix();
        const QString marked = prefix + u"marked"_s + QString::number(QCoreApplication::applicationPid());
        const QString emptyUnmarked =
            prefix + u"empty"_s + QString::number(QCoreApplication::applicationPid());
        const QString someones = prefix + u"someones"_s + QString::number(QCoreApplication::applicationPid());
        const QString busy = prefix + u"busy"_s + QString::number(QCoreApplication::applicationPid());
        const QString plain = u"sdplain_"_s + QString::number(QCoreApplication::applicationPid());
        auto drop = qScopeGuard([&] {
            for (const QString &n : {marked, emptyUnmarked, someones, busy, plain})
                dropDatabase(b, n);
        });
        for (const QString &n : {marked, emptyUnmarked, someones, busy, plain})
            QVERIFY(serverExec(b, u"CREATE DATABASE "_s + n));
        for (const QString &n : {marked, busy, plain})
            QVERIFY(serverExec(b, u"COMMENT ON DATABASE "_s + n + u" IS 'stockdesk incomplete book kb'"_s));
        {
            NewBook s = b;
            s.database = someones;
            TdmPublic dm;
            QVERIFY(dm.ConnectDB(s.bookConnString()));
            QVERIFY(dm.ExecCom2(u"CREATE TABLE precious (x integer)"_s, 0));
        }
        NewBook inUse = b;
        inUse.database = busy;
        TdmPublic worker;
        QVERIFY(worker.ConnectDB(inUse.bookConnString()));

        TdmPublic dm;
        BookCreation creation(dm);
        QStringList found;
        QVERIFY2(creation.leftovers(b, &found), qPrintable(creation.error()));
        QStringList expected{marked, emptyUnmarked};
        expected.sort();
        QCOMPARE(found, expected);
        QStringList removed;
        QVERIFY2(creation.removeLeftovers(b, &removed), qPrintable(creation.error()));
        QCOMPARE(removed, expected);
        const QStringList still = serverDatabases(b, QString());
        QVERIFY(!still.contains(marked));
        QVERIFY(!still.contains(emptyUnmarked));
        QVERIFY(still.contains(someones));
        QVERIFY(still.contains(busy));
        QVERIFY(still.contains(plain));
    }
};

QTEST_GUILESS_MAIN(TestCreationCrash)
#include "tst_creationcrash.moc"
