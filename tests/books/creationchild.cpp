// A child process for the crash tests: makes a book, restores one or holds a file, and kills
// itself (SIGKILL, nothing cleaned up) at the point it is told. The program folder is the
// parent's scratch folder (STOCKDESK_HOME is inherited).
//
//   creationchild create <server> <user> <password> <database> <stage>
//       stage: made | statement:<n> | statement:last | complete | none
//   creationchild restore <database> <backup file>
//       copies the backup beside the book and dies before the copy replaces it
//   creationchild hold <sqlite file>
//       holds a write transaction in the file until killed ("held" on stdout once it does)
#include "bookarchive.h"
#include "bookcreation.h"
#include "connectionstring.h"
#include "dmpublic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

int create(const QStringList &a) {
    NewBook b;
    b.bookNo = u"kb"_s;
    b.admin = u"Boss"_s;
    b.adminPassword = u"pw"_s;
    b.server = a.value(0);
    b.user = a.value(1);
    b.password = a.value(2);
    b.database = a.value(3);
    const QString stage = a.value(4);
    TdmPublic dm;
    BookCreation creation(dm);
    creation.setProgress([&](BookCreation::Stage s, int done, int total) {
        using S = BookCreation::Stage;
        if ((stage == u"made"_s && s == S::Made) || (stage == u"complete"_s && s == S::Complete) ||
            (s == S::Statement && stage == u"statement:last"_s && done == total) ||
            (s == S::Statement && stage == u"statement:"_s + QString::number(done)))
            die();
    });
    if (!creation.create(b)) {
        QTextStream(stderr) << creation.error() << "\n";
        return 1;
    }
    return 0;
}

int restore(const QStringList &a) {
    TdmPublic dm;
    if (!dm.ConnectDB(ConnectionString::build(QString(), u"sa"_s, a.value(0), u"."_s))) {
        QTextStream(stderr) << dm.lastError() << "\n";
        return 1;
    }
    BookArchive archive(dm);
    const QString file = a.value(1);
    const BookArchive::Verdict verdict = archive.check(file);
    if (!verdict.restorable()) {
        QTextStream(stderr) << "not restorable: " << verdict.detail << "\n";
        return 1;
    }
    const QString folder = QFileInfo(TdmPublic::bookFilePath(a.value(0))).absolutePath();
    archive.setProgress([&](const QString &, qint64, qint64) {
        // Dies as soon as the copy beside the book is there (being written, or written).
        if (!QDir(folder).entryList({u".*.sqlite.*"_s}, QDir::Files | QDir::Hidden).isEmpty())
            die();
    });
    archive.restore(file, verdict);
    QTextStream(stderr) << "the restore ended before it could be killed\n";
    return 3;
}

int hold(const QStringList &a) {
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s);
    db.setDatabaseName(a.value(0));
    QSqlQuery q(db);
    if (!db.open() || !q.exec(u"BEGIN IMMEDIATE"_s) || !q.exec(u"CREATE TABLE held (x INTEGER)"_s)) {
        QTextStream(stderr) << "cannot hold " << a.value(0) << "\n";
        return 1;
    }
    QTextStream(stdout) << "held\n";
    for (;;)
        QThread::sleep(1);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    if (!args.isEmpty())
        args.removeFirst();
    if (mode == u"create"_s)
        return create(args);
    if (mode == u"restore"_s)
        return restore(args);
    if (mode == u"hold"_s)
        return hold(args);
    QTextStream(stderr) << "usage: creationchild create|restore|hold ...\n";
    return 2;
}
