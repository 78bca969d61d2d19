/*
 * Builds a throw-away book. A fresh data module takes over dmPublic, and the engine picks the
 * connection string; on postgres this comes after a uniquely named database is created through the
 * server connection. The book is then connected and given its schema and seed data. Any failing
 * step records a message through fail() and returns early, leaving ok() false. The destructor
 * closes the book, drops a database it created and gives dmPublic back.
 */
#include "testbook.h"

#include "connectionstring.h"
#include "messageservice.h"
#include "schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>

namespace {

// The process id, a per-process counter and a random number keep names apart. Two books in one
// process differ by the counter and parallel test processes by pid, as in "sdtest_4321_0_123456".
QString uniqueDatabaseName() {
    static QAtomicInt serial;
    return QStringLiteral("sdtest_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(serial.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->generate() % 1000000u);
}

} // namespace

TestBook::TestBook(const QString &engine) : dm_(std::make_unique<TdmPublic>()), engine_(engine) {
    // Saved so that the destructor can put it back.
    previous_ = dmPublic;
    dmPublic = dm_.get();
    installErrorReporter(*dm_);

    if (engine_ == QLatin1String("sqlite")) {
        dbName_ = QStringLiteral("testbook");
        connString_ = ConnectionString::build(QString(), QString(), dbName_, QStringLiteral("."));
    } else if (engine_ == QLatin1String("postgres")) {
        const QString server = testsupport::pgServer();
        if (server.isEmpty()) {
            fail(QStringLiteral("no PostgreSQL test server (SD_TEST_PG_HOST)"));
            return;
        }
        dbName_ = uniqueDatabaseName();
        // ConnString carries no database name yet, so OpenMaster reaches the server before the
        // book's database exists.
        dm_->ConnString =
            ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), QString(), server);
        if (!dm_->OpenMaster()) {
            fail(QStringLiteral("cannot reach the PostgreSQL test server ") + server);
            return;
        }
        QString why;
        if (!Schema::createDatabase(dm_.get(), dbName_, &why)) {
            fail(why);
            return;
        }
        // Set only after creation succeeds, so the destructor drops only a database this book
        // made.
        createdDatabase_ = true;
        connString_ =
            ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), dbName_, server);
    } else {
        fail(QStringLiteral("unknown engine ") + engine_);
        return;
    }

    if (!dm_->ConnectDB(connString_)) {
        fail(QStringLiteral("cannot open the book: ") + dm_->database().lastError().text());
        return;
    }
    // The module is marked connected as user admin before the schema is built on it.
    dm_->DBName = dbName_;
    dm_->Connected = true;
    dm_->CurrentAcct = QStringLiteral("admin");
    QString why;
    if (!Schema::create(dm_.get(), &why) || !Schema::initData(dm_.get(), &why)) {
        fail(why);
        return;
    }
    ok_ = true;
}

TestBook::~TestBook() {
    dm_->CloseDB();
    if (createdDatabase_) {
        // The maintenance connection of the same server; sessions a test left open (a helper
        // process, a second connection) are ended by the drop.
        if (dm_->OpenMaster()) {
            QString why;
            if (!Schema::dropDatabase(dm_.get(), dbName_, &why))
                qWarning("TestBook: cannot drop %s: %s", qPrintable(dbName_), qPrintable(why));
        }
    }
    // Restored only if dmPublic still points at this module; a value something else put there
    // meanwhile is left alone.
    if (dmPublic == dm_.get())
        dmPublic = previous_;
    dm_.reset();
}

// Returns false so a caller may return its result directly.
bool TestBook::fail(const QString &why) {
    error_ = QStringLiteral("TestBook(%1): %2").arg(engine_, why);
    ok_ = false;
    return false;
}

void TestBook::installErrorReporter(TdmPublic &dm) {
    // As the program does: a failed ExecCom1 shows its box through the message service.
    dm.setErrorReporter([](const QString &title, const QString &text) {
        MessageService::instance().show(nullptr, title, text, QMessageBox::Critical, QMessageBox::Ok,
                                        QMessageBox::Ok);
    });
}
