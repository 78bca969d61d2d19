/*
 * Reads and writes the book identity rows BookId and BookNo in tabBookMeta over the data module's
 * open connection. read() treats a missing table as an identity with no id; write() creates the
 * table when needed and replaces one key inside a transaction. ensure() reads first and, when
 * there is no id, stamps a fresh one with a plain insert; if the insert fails it reads again and
 * takes the id already stored.
 */
#include "bookidentity.h"

#include "dmpublic.h"

#include <QSqlDatabase>
#include <QUuid>
#include <QVariant>

using namespace Qt::StringLiterals;

QString BookIdentity::createTableStatement() {
    return u"CREATE TABLE IF NOT EXISTS tabBookMeta (MetaKey VARCHAR(50) NOT NULL PRIMARY KEY, "
           u"MetaValue VARCHAR(255))"_s;
}

QString BookIdentity::newId() {
    // Id128 gives 32 hexadecimal digits, with no braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool BookIdentity::hasTable() {
    const QStringList tables = dm_.database().tables(QSql::Tables);
    // Case is ignored because engines may report table names in lower case; PostgreSQL folds
    // unquoted names.
    return tables.contains(tableName(), Qt::CaseInsensitive);
}

bool BookIdentity::read(QString *bookId, QString *bookNo) {
    error_.clear();
    if (bookId)
        bookId->clear();
    if (bookNo)
        bookNo->clear();
    if (!dm_.database().isOpen()) {
        error_ = u"数据库未连接"_s;
        return false;
    }
    if (!hasTable())
        return true;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT MetaKey, MetaValue FROM tabBookMeta WHERE MetaKey IN ('BookId', 'BookNo')"_s, {},
                 &error_))
        return false;
    while (q.next()) {
        const QString key = q.value(0).toString();
        if (key == u"BookId"_s && bookId)
            *bookId = q.value(1).toString();
        else if (key == u"BookNo"_s && bookNo)
            *bookNo = q.value(1).toString();
    }
    return true;
}

bool BookIdentity::write(const QString &key, const QString &value) {
    SaveTransaction trans(&dm_);
    QSqlQuery q = dm_.storeQuery();
    if (!trans.started()) {
        error_ = u"无法开始事务"_s;
        return false;
    }
    // Deleting before inserting leaves exactly one row for the key, whether or not it was there
    // before.
    if (!dm_.run(q, createTableStatement(), {}, &error_) ||
        !dm_.run(q, u"DELETE FROM tabBookMeta WHERE MetaKey = ?"_s, {key}, &error_) ||
        !dm_.run(q, u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES (?, ?)"_s, {key, value}, &error_))
        return false;
    q.finish();
    if (!trans.commit()) {
        error_ = u"无法提交事务"_s;
        return false;
    }
    return true;
}

bool BookIdentity::ensure(QString *bookId) {
    QString id;
    if (!read(&id))
        return false;
    if (id.isEmpty()) {
        // Two workstations stamping at once: the key is the primary key, so one of them fails
        // and reads the other's id instead.
        const QString fresh = newId();
        bool stamped = false;
        {
            SaveTransaction trans(&dm_);
            QSqlQuery q = dm_.storeQuery();
            stamped = trans.started() && dm_.run(q, createTableStatement(), {}, &error_) &&
                      dm_.run(q, u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookId', ?)"_s,
                              {fresh}, &error_);
            q.finish();
            stamped = stamped && trans.commit();
        }
        if (stamped)
            id = fresh;
        else if (const QString why = error_; !read(&id) || id.isEmpty()) {
            // The stamp's error is kept when there is one; otherwise the re-read's error stands.
            error_ = why.isEmpty() ? error_ : why;
            return false;
        }
    }
    if (bookId)
        *bookId = id;
    error_.clear();
    return true;
}

bool BookIdentity::setBookId(const QString &bookId) {
    error_.clear();
    return write(u"BookId"_s, bookId);
}
