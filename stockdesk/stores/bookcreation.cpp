#include "bookcreation.h"

#include "connectionstring.h"
#include "dmpublic.h"
#include "passwordhash.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// The script's statements: separated by lines holding only "GO", as the data module reads them.
QStringList splitScript(const QString &script) {
    QStringList out;
    QString current;
    const QStringList lines = script.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().compare(u"GO"_s, Qt::CaseInsensitive) == 0) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += line + u'\n';
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QString engineError(TdmPublic &dm) {
    const QSqlError e = dm.database().lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

} // namespace

bool NewBook::isEmbedded() const {
    return ConnectionString{password, user, database, server}.isEmbedded();
}

QString NewBook::serverConnString() const {
    return ConnectionString::build(password, user, QString(), server.trimmed().isEmpty() ? u"."_s : server);
}

QString NewBook::bookConnString() const {
    return ConnectionString::build(password, user, database, server.trimmed().isEmpty() ? u"."_s : server);
}

bool BookCreation::fail(const QString &why, const QString &statement) {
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
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
            return fail(u"帐套文件夹 %1 不能写入"_s.arg(QDir::toNativeSeparators(folder)));
        return true;
    }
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
        q.finish();
    } else if (!ok) {
        error_ = engineError(dm_);
    }
    dm_.CloseDB();
    return ok;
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
    for (const QString &s : splitScript(Schema::script(engine) + Schema::initDataScript(engine)))
        out.append({s, {}});
    // The seeded account becomes the administrator the wizard was given, with its password in the
    // protected form only.
    out.append({u"UPDATE tabPower SET Acct = ?, Pwd = ?"_s,
                {book.admin.trimmed(), PasswordHash::protect(book.adminPassword)}});
    out.append({u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookNo', ?)"_s, {book.bookNo}});
    return out;
}

bool BookCreation::runStatements(const NewBook &book) {
    QList<Statement> list = statements(book, dm_.isPostgres());
    if (edit_)
        edit_(list);
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return fail(engineError(dm_), u"BEGIN"_s);
    QSqlQuery q = dm_.storeQuery();
    for (const Statement &s : std::as_const(list)) {
        QString why;
        if (!dm_.run(q, s.sql, s.params, &why)) {
            q.finish();
            return fail(why, s.sql);
        }
    }
    q.finish();
    if (!trans.commit())
        return fail(engineError(dm_), u"COMMIT"_s);
    return true;
}

bool BookCreation::create(const NewBook &book) {
    error_.clear();
    failedStatement_.clear();
    if (created_)
        return fail(u"帐套数据库已经建立"_s);
    if (!Schema::isValidDatabaseName(book.database))
        return fail(u"数据库名无效: "_s + book.database);

    if (book.isEmbedded()) {
        const QString file = TdmPublic::bookFilePath(book.database);
        if (QFileInfo::exists(file))
            return fail(u"帐套文件 %1 已存在，不能新建。"_s.arg(QDir::toNativeSeparators(file)));
        made_ = book;
        created_ = true; // from here on the file is ours to remove
        if (!dm_.ConnectDB(book.bookConnString())) {
            const QString why = engineError(dm_);
            discard();
            return fail(u"帐套文件 %1 不能建立: %2"_s.arg(QDir::toNativeSeparators(file), why));
        }
    } else {
        if (!dm_.ConnectLocal(book.serverConnString()))
            return fail(u"连接服务器失败"_s);
        bool exists = false;
        QString why;
        if (!Schema::databaseExists(&dm_, book.database, &exists, &why))
            return fail(why, u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
        if (exists)
            return fail(u"数据库 %1 已存在，不能新建。"_s.arg(book.database));
        if (!Schema::createDatabase(&dm_, book.database, &why))
            return fail(why, u"CREATE DATABASE "_s + Schema::quoteIdentifier(book.database));
        made_ = book;
        created_ = true;
        if (!dm_.ConnectDB(book.bookConnString())) {
            why = engineError(dm_);
            discard();
            return fail(why);
        }
    }

    if (!runStatements(book)) {
        const QString why = error_, statement = failedStatement_;
        if (!discard())
            return fail(why + u"\n"_s + error_, statement);
        return fail(why, statement);
    }
    dm_.CloseDB();
    return true;
}

bool BookCreation::discard() {
    if (!created_)
        return true;
    dm_.CloseDB();
    if (made_.isEmbedded()) {
        const QString file = TdmPublic::bookFilePath(made_.database);
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
            QFile::remove(file + suffix);
        if (QFileInfo::exists(file)) {
            error_ = u"帐套文件 %1 未能删除"_s.arg(QDir::toNativeSeparators(file));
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
    created_ = false;
    return true;
}
