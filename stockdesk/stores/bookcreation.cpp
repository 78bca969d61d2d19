/*
 * Builds a new book's database all or nothing and answers the wizard's connection checks. create()
 * checks the name, then createEmbedded() or createOnServer() makes an empty database under a
 * temporary name, sets created_ and made_, fills it through runStatements() in one transaction,
 * and renames it to the book's name. When a step fails after the database exists, create() calls
 * discard() to remove it. The state shared by all of these is created_, made_, madeFile_ and the
 * error_ and failedStatement_ that fail() sets. leftovers(), removeLeftovers() and
 * removeUnusedFiles() find and delete temporaries from unfinished runs, skipping any that another
 * connection holds.
 */
#include "bookcreation.h"

#include "connectionstring.h"
#include "dmpublic.h"
#include "passwordhash.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The script's statements: separated by lines holding only "GO", as the data module reads them.
QStringList splitScript(const QString &script) {
    // Each statement is the text between separator lines, trimmed; empty chunks are dropped, so
    // "A\nGO\n\nGO\nB" gives ["A", "B"].
    QStringList out;
    QString current;
    const QStringList lines = script.split(u'\n');
    for (QString line : lines) {
        // Lines with Windows line endings keep a trailing CR, which would stop "GO" from matching.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The match ignores case and surrounding spaces, so a line " go " also ends a statement.
        if (line.trimmed().compare(u"GO"_s, Qt::CaseInsensitive) == 0) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += line + u'\n';
        }
    }
    // The last statement needs no closing GO.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QString engineError(TdmPublic &dm) {
    const QSqlError e = dm.database().lastError();
    // The driver's own message is preferred; Qt's general text is used only when the driver gave
    // none.
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// The comment that marks a temporary database as one this program made for a book.
const QString kMark = u"stockdesk incomplete book"_s;
// A temporary embedded book: "<name>.creating-XXXXXX.sqlite" (a name the wizard cannot give a
// book: it allows neither "." nor "-").
const QRegularExpression kCreatingFile(uR"(^.+\.creating-[A-Za-z0-9]{6}\.sqlite$)"_s);
// The suffixes SQLite appends to a database's name for its rollback journal, WAL log and
// shared-memory file.
const QStringList kSideFiles{u"-journal"_s, u"-wal"_s, u"-shm"_s};

QString booksFolder() {
    // The folder is taken from the path of a sample book name, so it is the folder every book file
    // is put in.
    return QFileInfo(TdmPublic::bookFilePath(u"book"_s)).absolutePath();
}

// Renames `from` to `to` in one step, never over a file that is there.
bool renameNoReplace(const QString &from, const QString &to, QString *why, bool *existed) {
    *existed = false;
    // The POSIX calls below need names in the local 8-bit file name encoding.
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE the kernel checks for the target and renames in one step, failing with
    // EEXIST when the target is there.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These three errors mean the kernel or the file system lacks the flag, so the link fallback
    // is tried; any other error is final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        *existed = errno == EEXIST;
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    // A file system without it: a second name (refused when taken), then the first one goes.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    *existed = errno == EEXIST;
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Whether a connection of another program holds the SQLite file (a transaction in it).
bool heldByAnother(const QString &path) {
    // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing file is not created
    // by the check.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return false; // gone, or not a database: nobody works in it
    }
    // A zero timeout makes a lock held elsewhere return at once instead of waiting.
    sqlite3_busy_timeout(db, 0);
    // EXCLUSIVE asks for the write lock immediately, so it fails as busy or locked while another
    // connection has a transaction open.
    const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    // The lock was only a test; nothing in the file changes.
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    // Masking with 0xff turns extended result codes into their primary code, so for example a
    // busy-recovery result also counts as busy.
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The SQLite files of `folder` whose names match (a journal or log counts for its file).
QStringList matchingFiles(const QString &folder, const QRegularExpression &pattern) {
    QStringList out;
    // Hidden and system entries are listed too, so that side files are not missed; the names come
    // sorted.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (QString name : names) {
        for (const QString &side : kSideFiles)
            if (name.endsWith(side)) {
                // For example "shop.creating-a1b2c3.sqlite-wal" becomes
                // "shop.creating-a1b2c3.sqlite", so a journal or log stands for its database.
                name.chop(side.size());
                break;
            }
        const QString path = folder + u'/' + name;
        // A database and its side files produce one path, not one per file.
        if (pattern.match(name).hasMatch() && !out.contains(path))
            out << path;
    }
    return out;
}

QString randomSuffix(int length) {
    // 36 characters; sizeof counts the terminating NUL, hence the minus one, so bounded(36) picks
    // indices 0 to 35.
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars) - 1)]);
    return s;
}

QString sqlLiteral(QString text) {
    // Single quotes are doubled: O'Neil becomes 'O''Neil'.
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

} // namespace

bool NewBook::isEmbedded() const {
    return ConnectionString{password, user, database, server}.isEmbedded();
}

QString NewBook::serverConnString() const {
    // An empty server becomes "." and the database is left empty, so the connection reaches the
    // server alone and opens no book.
    return ConnectionString::build(password, user, QString(), server.trimmed().isEmpty() ? u"."_s : server);
}

QString NewBook::bookConnString() const {
    return ConnectionString::build(password, user, database, server.trimmed().isEmpty() ? u"."_s : server);
}

bool BookCreation::fail(const QString &why, const QString &statement) {
    // Callers write "return fail(...)"; a call without a statement clears failedStatement_.
    error_ = why;
    failedStatement_ = statement;
    return false;
}

bool BookCreation::serverReachable(const NewBook &book) {
    error_.clear();
    if (book.isEmbedded()) {
        // The embedded engine has no server: what it needs is a folder where the book's file can
        // be made.
        const QString folder = QFileInfo(TdmPublic::bookFilePath(u"book"_s)).absolutePath();
        // mkpath makes the folder when it is missing; writability is then checked on the folder
        // itself.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
            return fail(u"帐套文件夹 %1 不能写入"_s.arg(QDir::toNativeSeparators(folder)));
        return true;
    }
    // The connection only tests the login and is closed straight away; the error is taken before
    // closing.
    const bool ok = dm_.ConnectDB(book.serverConnString());
    if (!ok)
        fail(engineError(dm_));
    dm_.CloseDB();
    return ok;
}

bool BookCreation::databaseOpens(const NewBook &book) {
    error_.clear();
    if (!Schema::isValidDatabaseName(book.database))
        return fail(u"数据库名无效: "_s + book.database);
    if (book.isEmbedded() && !QFileInfo::exists(TdmPublic::bookFilePath(book.database))) {
        // Opening would make an empty file: registering must not create anything.
        return fail(
            u"帐套文件 %1 不存在"_s.arg(QDir::toNativeSeparators(TdmPublic::bookFilePath(book.database))));
    }
    bool ok = dm_.ConnectDB(book.bookConnString());
    if (ok && book.isEmbedded()) {
        // SQLite opens any file lazily; the first read tells whether it is a database.
        QSqlQuery q = dm_.storeQuery();
        ok = dm_.run(q, u"SELECT COUNT(*) FROM sqlite_master"_s, {}, &error_);
        // The query is released before the connection closes.
        q.finish();
    } else if (!ok) {
        error_ = engineError(dm_);
    }
    dm_.CloseDB();
    return ok;
}

bool BookCreation::databaseIsBook(const NewBook &book, QStringList *missing) {
    missing->clear();
    if (!databaseOpens(book))
        return false;
    // databaseOpens() leaves the module closed, so the book is opened again to list its tables.
    if (!dm_.ConnectDB(book.bookConnString())) {
        error_ = engineError(dm_);
        return false;
    }
    *missing = Schema::missingTables(&dm_);
    dm_.CloseDB();
    return true;
}

bool BookCreation::databaseExists(const NewBook &book, bool *exists) {
    error_.clear();
    *exists = false;
    if (book.isEmbedded()) {
        *exists = QFileInfo::exists(TdmPublic::bookFilePath(book.database));
        return true;
    }
    if (!Schema::isValidDatabaseName(book.database))
        return fail(u"数据库名无效: "_s + book.database);
    if (!dm_.ConnectLocal(book.serverConnString()))
        return fail(u"连接服务器失败"_s);
    QString why;
    if (!Schema::databaseExists(&dm_, book.database, exists, &why))
        return fail(why);
    return true;
}

QList<BookCreation::Statement> BookCreation::statements(const NewBook &book, bool postgres) const {
    const TdmPublic::Engine engine = postgres ? TdmPublic::Engine::PostgreSQL : TdmPublic::Engine::SQLite;
    QList<Statement> out;
    // Order: schema, the rows every book starts with, the administrator update, then the BookNo
    // row.
    for (const QString &s : splitScript(Schema::script(engine) + Schema::initDataScript(engine)))
        out.append({s, {}});
    // The seeded account becomes the administrator the wizard was given, with its password in the
    // protected form only.
    if (book.adminCodes.isEmpty())
        out.append({u"UPDATE tabPower SET Acct = ?, Pwd = ?"_s,
                    {book.admin.trimmed(), PasswordHash::protect(book.adminPassword)}});
    else
        out.append({u"UPDATE tabPower SET Acct = ?, Pwd = ?, Qx = ?"_s,
                    {book.admin.trimmed(), PasswordHash::protect(book.adminPassword), book.adminCodes}});
    out.append({u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookNo', ?)"_s, {book.bookNo}});
    return out;
}

bool BookCreation::runStatements(const NewBook &book) {
    QList<Statement> list = statements(book, dm_.isPostgres());
    // The hook may change the list; it runs before the transaction opens.
    if (edit_)
        edit_(list);
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return fail(engineError(dm_), u"BEGIN"_s);
    QSqlQuery q = dm_.storeQuery();
    // The total is counted after the hook, so progress shows the edited list, for example 3 of 40.
    const int total = int(list.size());
    int done = 0;
    for (const Statement &s : std::as_const(list)) {
        QString why;
        if (!dm_.run(q, s.sql, s.params, &why)) {
            // The query is released before returning, while the transaction is still open.
            q.finish();
            return fail(why, s.sql);
        }
        report(Stage::Statement, ++done, total);
    }
    q.finish();
    if (!trans.commit())
        return fail(engineError(dm_), u"COMMIT"_s);
    return true;
}

bool BookCreation::create(const NewBook &book) {
    error_.clear();
    failedStatement_.clear();
    // A successful create() leaves created_ set, so the same object refuses a second creation
    // until discard() clears it.
    if (created_)
        return fail(u"帐套数据库已经建立"_s);
    // The name goes into a file name or a quoted identifier, so it is checked before anything is
    // made.
    if (!Schema::isValidDatabaseName(book.database))
        return fail(u"数据库名无效: "_s + book.database);
    const bool ok = book.isEmbedded() ? createEmbedded(book) : createOnServer(book);
    // discard() runs only when a database was made; its own error goes on a second line, and the
    // failed statement stays the original one.
    if (!ok && created_) {
        const QString why = error_, statement = failedStatement_;
        if (!discard())
            return fail(why + u"\n"_s + error_, statement);
        return fail(why, statement);
    }
    // Reached on success and on failures that made nothing; either way the module is left closed.
    dm_.CloseDB();
    return ok;
}

bool BookCreation::createEmbedded(const NewBook &book) {
    const QString file = TdmPublic::bookFilePath(book.database);
    const QString shown = QDir::toNativeSeparators(file);
    // An early refusal only; the rename below is what guarantees an existing book is never
    // overwritten.
    if (QFileInfo::exists(file))
        return fail(u"帐套文件 %1 已存在，不能新建。"_s.arg(shown));
    QDir().mkpath(booksFolder());
    // Built beside the book under a name of its own, and given the book's name only when complete.
    // Made here (never taken over from another creation), with the mode SQLite gives a new file.
    QString temporary;
    // O_CREAT with O_EXCL creates the file only when no file has that name, so another creation's
    // file is never taken over. On EEXIST a new suffix is drawn: attempts 0 to 21, 22 in all,
    // before giving up. SQLite treats the empty file as a new database.
    for (int attempt = 0; temporary.isEmpty(); ++attempt) {
        const QString path =
            booksFolder() + u'/' + book.database + u".creating-"_s + randomSuffix(6) + u".sqlite"_s;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            temporary = path;
        } else if (errno != EEXIST || attempt > 20) {
            return fail(
                u"帐套文件 %1 不能建立: %2"_s.arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    made_ = book;
    // The file name without its last suffix, e.g. "shop.creating-a1b2c3", so the connection
    // reaches the temporary file.
    made_.database = QFileInfo(temporary).completeBaseName();
    madeFile_ = temporary;
    created_ = true; // from here on the file is ours to remove
    report(Stage::Made);
    if (!dm_.ConnectDB(made_.bookConnString()))
        return fail(u"帐套文件 %1 不能建立: %2"_s.arg(shown, engineError(dm_)));
    if (!runStatements(book))
        return false;
    // The file stands alone before it is renamed: its log folded in and gone.
    QSqlQuery q = dm_.storeQuery();
    QString why;
    if (!dm_.run(q, u"PRAGMA journal_mode=DELETE"_s, {}, &why) || !q.next() ||
        q.value(0).toString().compare(u"delete"_s, Qt::CaseInsensitive) != 0) {
        q.finish();
        return fail(why.isEmpty() ? u"帐套文件不能写完"_s : why);
    }
    q.finish();
    // The connection is closed before the rename so nothing holds the temporary file.
    dm_.CloseDB();
    report(Stage::Complete);
    bool existed = false;
    // On failure created_ is still set, so create() removes the temporary file; `existed`
    // separates a book that appeared meanwhile from other errors.
    if (!renameNoReplace(madeFile_, file, &why, &existed))
        return fail(existed ? u"帐套文件 %1 已存在，不能新建。"_s.arg(shown)
                            : u"帐套文件 %1 不能建立: %2"_s.arg(shown, why));
    // From here on discard() would remove the finished book under its own name.
    made_.database = book.database;
    madeFile_ = file;
    report(Stage::Named);
    return true;
}

bool BookCreation::createOnServer(const NewBook &book) {
    if (!dm_.ConnectLocal(book.serverConnString()))
        return fail(u"连接服务器失败"_s);
    bool exists = false;
    QString why;
    if (!Schema::databaseExists(&dm_, book.database, &exists, &why))
        return fail(why, u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
    if (exists)
        return fail(u"数据库 %1 已存在，不能新建。"_s.arg(book.database));
    // Built under a name of its own, marked as the program's, and renamed when complete.
    const QString temporary = temporaryPrefix() + randomSuffix(12);
    if (!Schema::createDatabase(&dm_, temporary, &why))
        return fail(why, u"CREATE DATABASE "_s + Schema::quoteIdentifier(temporary));
    made_ = book;
    made_.database = temporary;
    // Set straight after creation so any later failure makes create() drop the database.
    created_ = true;
    // Identifiers and comments cannot be bound: the book's name is checked and quoted.
    const QString comment = u"COMMENT ON DATABASE "_s + Schema::quoteIdentifier(temporary) + u" IS "_s +
                            sqlLiteral(kMark + u' ' + book.database);
    if (!dm_.ExecLocal(comment, 0))
        return fail(dm_.lastError(), comment);
    report(Stage::Made);
    if (!dm_.ConnectDB(made_.bookConnString()))
        return fail(engineError(dm_));
    if (!runStatements(book))
        return false;
    // PostgreSQL refuses to rename a database that has open connections, including the module's
    // own.
    dm_.CloseDB();
    report(Stage::Complete);
    const QString rename = u"ALTER DATABASE "_s + Schema::quoteIdentifier(temporary) + u" RENAME TO "_s +
                           Schema::quoteIdentifier(book.database);
    if (!dm_.ExecLocal(rename, 0)) {
        why = dm_.lastError();
        // The rename may fail because a database with the book's name appeared after the first
        // check; that case is reported as such.
        if (Schema::databaseExists(&dm_, book.database, &exists) && exists)
            return fail(u"数据库 %1 已存在，不能新建。"_s.arg(book.database));
        return fail(why, rename);
    }
    // From here on discard() drops the finished book.
    made_.database = book.database;
    // The book is complete under its own name: the mark goes (kept, it would only mislead).
    dm_.ExecLocal(u"COMMENT ON DATABASE "_s + Schema::quoteIdentifier(book.database) + u" IS NULL"_s, 0);
    report(Stage::Named);
    return true;
}

bool BookCreation::discard() {
    if (!created_)
        return true;
    dm_.CloseDB();
    if (made_.isEmbedded()) {
        // Success needs the file listed as removed and gone; a file another program holds is
        // skipped by removeUnusedFiles() and counts as a failure.
        if (!removeUnusedFiles({madeFile_}).contains(madeFile_) || QFileInfo::exists(madeFile_)) {
            error_ = u"帐套文件 %1 未能删除"_s.arg(QDir::toNativeSeparators(madeFile_));
            return false;
        }
    } else {
        QString why;
        if (!dm_.ConnectLocal(made_.serverConnString()) ||
            !Schema::dropDatabase(&dm_, made_.database, &why)) {
            error_ = u"数据库 %1 未能删除: %2"_s.arg(made_.database, why);
            return false;
        }
    }
    // created_ is cleared only on success, so a failed discard can be retried.
    created_ = false;
    return true;
}

QString BookCreation::temporaryPrefix() {
    return u"stockdesk_incomplete_"_s;
}

bool BookCreation::leftovers(const NewBook &server, QStringList *names) {
    error_.clear();
    names->clear();
    if (server.isEmbedded()) {
        for (const QString &path : matchingFiles(booksFolder(), kCreatingFile))
            if (!heldByAnother(path))
                *names << QFileInfo(path).fileName();
        return true;
    }
    if (!dm_.ConnectLocal(server.serverConnString()))
        return fail(u"连接服务器失败"_s);
    QSqlQuery &q = dm_.qryLocal();
    // The underscores are escaped because "_" matches any single character in LIKE; the third
    // column counts client sessions connected to each database.
    if (!dm_.ExecLocal(u"SELECT d.datname, COALESCE(shobj_description(d.oid, 'pg_database'), ''), "
                       u"(SELECT COUNT(*) FROM pg_stat_activity a WHERE a.datname = d.datname "
                       u"AND a.backend_type = 'client backend') "
                       u"FROM pg_database d WHERE d.datname LIKE ? ORDER BY d.datname"_s,
                       1, {QString(temporaryPrefix().replace(u'_', u"\\_"_s) + u'%')}))
        return fail(dm_.lastError());
    QStringList unmarked;
    while (q.next()) {
        if (q.value(2).toLongLong() > 0)
            continue; // a creation at work
        // A database that carries a different comment is neither marked nor unmarked, and is left
        // alone.
        if (q.value(1).toString().startsWith(kMark))
            *names << q.value(0).toString();
        else if (q.value(1).toString().isEmpty())
            unmarked << q.value(0).toString();
    }
    q.finish();
    // Made and killed before its mark: the program's only when nothing at all is in it.
    for (const QString &name : std::as_const(unmarked)) {
        NewBook b = server;
        b.database = name;
        // An unmarked database that cannot be opened is skipped, not claimed.
        if (!dm_.ConnectDB(b.bookConnString()))
            continue;
        QSqlQuery c = dm_.storeQuery();
        // Counts relations outside the system schemas; zero means nothing at all was made in it.
        if (dm_.run(c, u"SELECT COUNT(*) FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace "
                       u"WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') "
                       u"AND n.nspname NOT LIKE 'pg\\_%'"_s) &&
            c.next() && c.value(0).toLongLong() == 0)
            *names << name;
        c.finish();
        dm_.CloseDB();
    }
    // Marked and unmarked names end up in one sorted list.
    names->sort();
    return true;
}

bool BookCreation::removeLeftovers(const NewBook &server, QStringList *removed) {
    QStringList names;
    if (!leftovers(server, &names))
        return false;
    if (removed)
        removed->clear();
    if (server.isEmbedded()) {
        QStringList paths;
        // Names become full paths in the books folder; removeUnusedFiles() checks each file's lock
        // again before deleting it.
        for (const QString &name : std::as_const(names))
            paths << booksFolder() + u'/' + name;
        for (const QString &path : removeUnusedFiles(paths))
            if (removed)
                *removed << QFileInfo(path).fileName();
        return true;
    }
    QStringList kept;
    for (const QString &name : std::as_const(names)) {
        // Not forced: a database someone works in stays.
        if (Schema::isValidDatabaseName(name) &&
            dm_.ExecLocal(u"DROP DATABASE IF EXISTS "_s + Schema::quoteIdentifier(name), 0)) {
            if (removed)
                *removed << name;
        } else {
            kept << name;
        }
    }
    if (!kept.isEmpty())
        return fail(u"未能删除: "_s + kept.join(u", "_s) + u"\n"_s + dm_.lastError());
    return true;
}

QStringList BookCreation::removeLeftoverFiles() {
    // No data module is needed: it scans the books folder and deletes unheld temporary files.
    return removeUnusedFiles(matchingFiles(booksFolder(), kCreatingFile));
}

QStringList BookCreation::removeUnusedFiles(const QStringList &paths) {
    QStringList removed;
    for (const QString &path : paths) {
        if (heldByAnother(path))
            continue;
        bool gone = true;
        // The empty suffix comes first, so the database file is removed before its journal, log
        // and shared-memory files; a file that is already missing counts as gone.
        for (const QString &suffix : QStringList{QString()} + kSideFiles)
            if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
                gone = false;
        if (gone)
            removed << path;
    }
    return removed;
}
