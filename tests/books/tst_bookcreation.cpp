// Creating a new book's database through its store, on a real SQLite file and a real PostgreSQL
// server: all or nothing, and never over a database that is there already.
#include "bookcreation.h"
#include "bookidentity.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "logincheck.h"
#include "messageservice.h"
#include "noglobalmodule.h"
#include "passwordhash.h"
#include "permissionlist.h"
#include "schema.h"
#include "testbook.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Declares the single "engine" column and adds one row per engine from testsupport::engines(), so
// each _data slot that calls this runs its test once per engine, with the row named after the
// engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Builds names unique across concurrent runs and across calls: the process id separates runs, and
// the static counter, bumped atomically, separates calls. For example, pid 4711 gives sdnew_4711_0
// and then sdnew_4711_1.
QString uniqueName() {
    static QAtomicInt serial;
    return u"sdnew_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
}

// Each call gets a fresh database name. Any engine other than "postgres" gets server "." and user
// "sa", with no password.
NewBook newBook(const QString &engine) {
    NewBook b;
    b.bookNo = u"nb"_s;
    b.admin = u"Boss"_s;
    // The password mixes upper and lower case with non-ASCII characters. This lets
    // createsAWorkingBook check that a differently cased password is refused and that its UTF-8
    // bytes never reach the trace file.
    b.adminPassword = u"Adm1n-口令"_s;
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

// Whether the book's database is there, asked without the code under test.
bool databaseThere(const NewBook &b) {
    // An embedded book is a file, so the filesystem is asked. A server book is looked up over the
    // server's master connection.
    if (b.isEmbedded())
        return QFile::exists(TdmPublic::bookFilePath(b.database));
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    bool exists = false;
    // If the master cannot be opened or the lookup fails, the result is true. A test asserting
    // that nothing was left behind then fails instead of passing unseen.
    if (!dm.OpenMaster() || !Schema::databaseExists(&dm, b.database, &exists))
        return true; // cannot tell: count it as left behind
    return exists;
}

// Drops what a test made, whatever happened.
void dropDatabase(const NewBook &b) {
    // Embedded books live under the ScratchHome folder, so only server databases are dropped here,
    // and only when a name is set.
    if (b.isEmbedded() || b.database.isEmpty())
        return;
    TdmPublic dm;
    dm.ConnString = b.serverConnString();
    // The drop's result is not checked, because this runs from scope guards after the test's own
    // checks.
    if (dm.OpenMaster())
        Schema::dropDatabase(&dm, b.database);
}

} // namespace

class TestBookCreation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each slot gets a fresh recording message service. cleanup() fails the test if any message
    // was shown, printing their texts.
    void init() { messages_ = std::make_unique<RecordingMessageService>(); }
    void cleanup() {
        QVERIFY2(messages_->shown.isEmpty(), qPrintable(messages_->texts().join(u'\n')));
        messages_.reset();
    }

    // The administrator logs in with the password given and holds 101 to 104; the book carries its
    // identity and code; the password is kept only in its protected form.
    void createsAWorkingBook_data() { addEngineRows(); }
    void createsAWorkingBook() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        NoGlobalModule noGlobal;
        const NewBook b = newBook(engine);
        // The guard drops the database on every way out, including an early return from a failed
        // QVERIFY.
        auto drop = qScopeGuard([&] { dropDatabase(b); });
        TdmPublic wizardDm;
        BookCreation creation(wizardDm);
        // On failure, the report carries both the error and the statement that failed.
        QVERIFY2(creation.create(b), qPrintable(creation.error() + u'\n' + creation.failedStatement()));
        QVERIFY(creation.createdDatabase());
        // create() must leave the TdmPublic it was given closed. The book is then reopened through
        // a separate TdmPublic.
        QVERIFY(!wizardDm.database().isOpen()); // nothing of the wizard's stays connected

        TdmPublic dm;
        QVERIFY(dm.ConnectDB(b.bookConnString()));
        QVERIFY(Schema::missingTables(&dm).isEmpty());
        const LoginCheck::Result login = LoginCheck::check(dm, u"boss"_s, b.adminPassword);
        QVERIFY2(login.ok, qPrintable(login.error));
        const QStringList codes = PermissionList::parse(login.qx);
        for (const QString &code : {u"101"_s, u"102"_s, u"103"_s, u"104"_s})
            QVERIFY2(codes.contains(code), qPrintable(login.qx));
        // The account was given as "boss" while "Boss" is stored, and it logged in. Changing only
        // the password's first letter is refused. So the test expects account names to match
        // regardless of case, and passwords to match exactly.
        QVERIFY(!LoginCheck::check(dm, u"boss"_s, u"adm1n-口令"_s).ok);
        QVERIFY(!LoginCheck::check(dm, u"admin"_s, QString()).ok);

        QSqlQuery q(dm.database());
        // Exactly one tabPower row is expected: the administrator under the name as given, with
        // the password only in protected form.
        QVERIFY(q.exec(u"SELECT Acct, Pwd FROM tabPower"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"Boss"_s);
        QVERIFY(PasswordHash::isProtected(q.value(1).toString()));
        QVERIFY(!q.next());
        q.finish();

        QString id, code;
        QVERIFY(BookIdentity(dm).read(&id, &code));
        // The identity must be 32 lowercase hexadecimal characters, and the code must be the book
        // number given.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());
        QCOMPARE(code, u"nb"_s);
        // The rows every book starts with are there.
        QVERIFY(q.exec(u"SELECT PlaceName FROM tabPlace"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"主仓库"_s);
        q.finish();
        dm.CloseDB();

        // Bak.Txt must record the parameterized UPDATE of the account but never the password's
        // bytes.
        const QByteArray trace = home.readFile(u"Bak.Txt"_s);
        QVERIFY(trace.contains("UPDATE tabPower SET Acct = ?, Pwd = ?"));
        QVERIFY(!trace.contains(b.adminPassword.toUtf8()));

        // Two books made alike still tell themselves apart.
        NewBook second = newBook(engine);
        // A second book with the same settings but a fresh name must still get a different
        // identity.
        auto dropSecond = qScopeGuard([&] { dropDatabase(second); });
        TdmPublic otherDm;
        BookCreation other(otherDm);
        QVERIFY2(other.create(second), qPrintable(other.error()));
        QVERIFY(dm.ConnectDB(second.bookConnString()));
        QString secondId;
        QVERIFY(BookIdentity(dm).read(&secondId));
        QVERIFY(secondId != id);
        dm.CloseDB();
    }

    // A statement failing half-way (a real failure of the engine) leaves no database behind and
    // names the statement.
    void failureHalfWayLeavesNothing_data() { addEngineRows(); }
    void failureHalfWayLeavesNothing() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        const NewBook b = newBook(engine);
        auto drop = qScopeGuard([&] { dropDatabase(b); });
        TdmPublic dm;
        BookCreation creation(dm);
        int total = 0;
        const QString broken = u"INSERT INTO tabNoSuchTable (x) VALUES (1)"_s;
        // The hook sees the full statement list before any statement runs. It inserts the broken
        // INSERT at the middle: with 60 statements it goes in at index 30, so creation fails after
        // many statements have already succeeded.
        creation.setScriptEdit([&](QList<BookCreation::Statement> &list) {
            total = int(list.size());
            list.insert(list.size() / 2, {broken, {}});
        });
        QVERIFY(!creation.create(b));
        // More than 50 statements shows the failure landed deep inside the real script.
        QVERIFY(total > 50);
        QCOMPARE(creation.failedStatement(), broken);
        QVERIFY(!creation.error().isEmpty());
        QVERIFY(!creation.createdDatabase());
        // This is checked without BookCreation. For SQLite, the Books folder must also hold no
        // files at all, hidden ones included.
        QVERIFY(!databaseThere(b));
        if (b.isEmbedded())
            QVERIFY(QDir(home.file(u"Books"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A database that is there already is refused and left exactly as it was.
    void existingDatabaseIsNeverTouched_data() { addEngineRows(); }
    void existingDatabaseIsNeverTouched() {
        QFETCH(QString, engine);
        // TestBook makes a complete book. The 'KEEP' row marks it, so a rewrite or recreation of
        // the database would show.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(book.dm()->ExecCom2(u"INSERT INTO tabProduct (ProductNO) VALUES ('KEEP')"_s, 0));
        NewBook b = newBook(engine);
        b.database = book.dbName();
        // The NewBook points at the existing database, using the password TestBook connected with.
        b.password = ConnectionString::parse(book.connString()).password;
        TdmPublic dm;
        BookCreation creation(dm);
        bool exists = false;
        QVERIFY2(creation.databaseExists(b, &exists), qPrintable(creation.error()));
        QVERIFY(exists);
        QVERIFY(!creation.create(b));
        QVERIFY2(creation.error().contains(u"已存在"_s), qPrintable(creation.error()));
        QVERIFY(!creation.createdDatabase());
        // Reading KEEP back shows the database was neither dropped nor replaced.
        QVERIFY(book.dm()->ExecCom2(u"SELECT ProductNO FROM tabProduct"_s, 1));
        QVERIFY(book.dm()->qryCom2().next());
        QCOMPARE(book.dm()->qryCom2().value(0).toString(), u"KEEP"_s);
        book.dm()->qryCom2().finish();
    }

    // discard() removes only what create() made: the book's line could not be written after all.
    void discardRemovesTheNewDatabase_data() { addEngineRows(); }
    void discardRemovesTheNewDatabase() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        const NewBook b = newBook(engine);
        auto drop = qScopeGuard([&] { dropDatabase(b); });
        TdmPublic dm;
        BookCreation creation(dm);
        QVERIFY2(creation.create(b), qPrintable(creation.error()));
        QVERIFY(databaseThere(b));
        // discard() drops only what create() made and clears createdDatabase(). A second call
        // finds nothing to do and still succeeds.
        QVERIFY2(creation.discard(), qPrintable(creation.error()));
        QVERIFY(!databaseThere(b));
        QVERIFY(!creation.createdDatabase());
        QVERIFY(creation.discard()); // nothing more to do
    }

    // The wizard's checks of its server page.
    void connectionChecks_data() { addEngineRows(); }
    void connectionChecks() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic dm;
        BookCreation creation(dm);
        NewBook b = newBook(engine);
        b.password = ConnectionString::parse(book.connString()).password;
        // No database name is set yet, so only the server itself is tried.
        QVERIFY2(creation.serverReachable(b), qPrintable(creation.error()));

        b.database = book.dbName();
        QVERIFY2(creation.databaseOpens(b), qPrintable(creation.error()));

        b.database = u"nosuchbook"_s;
        // A missing database must fail to open without being created by the attempt.
        QVERIFY(!creation.databaseOpens(b));
        QVERIFY(!databaseThere(b)); // asking made nothing

        if (engine == u"sqlite"_s) {
            // 4096 bytes of 'x' are not an SQLite database, so the file exists yet must not open.
            book.home().writeFile(u"Books/garbage.sqlite"_s, QByteArray(4096, 'x'));
            b.database = u"garbage"_s;
            QVERIFY(!creation.databaseOpens(b));
        } else {
            NewBook away = b;
            // Nothing is expected to listen on port 1 of the loopback address, so the check must
            // fail and set an error.
            away.server = u"127.0.0.1:1"_s;
            QVERIFY(!creation.serverReachable(away));
            QVERIFY(!creation.error().isEmpty());
        }
        // None of the checks may leave the connection of the TdmPublic handed to BookCreation
        // open.
        QVERIFY(!dm.database().isOpen());
    }

private:
    // The service is owned per test: made in init() and released in cleanup().
    std::unique_ptr<RecordingMessageService> messages_;
};

// The test runs without a GUI application, so it needs no display.
QTEST_GUILESS_MAIN(TestBookCreation)
#include "tst_bookcreation.moc"
