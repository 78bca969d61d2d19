#include "sqlitebookfile.h"

#include "bookidentity.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace SqliteBookFile {

namespace {

// One connection of SQLite's own, closed with its owner.
class Db {
public:
    Db() = default;
    ~Db() {
        if (db_)
            sqlite3_close_v2(db_);
    }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    bool open(const QString &path, bool immutable, int flags, QString *error) {
        QByteArray name = QFile::encodeName(path);
        if (immutable) {
            // A URI, so that "immutable" can be said: the file is only read and nothing (no
            // shared-memory or log file) is made beside it.
            name = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        if (sqlite3_open_v2(name.constData(), &db_, flags, nullptr) != SQLITE_OK)
            return failed(error);
        sqlite3_extended_result_codes(db_, 1);
        return true;
    }
    bool exec(const char *sql, QString *error) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(error);
        return true;
    }
    // Rows of a statement; `params` bound as text.
    bool rows(const char *sql, QList<QStringList> *out, QString *error, const QStringList &params = {}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return failed(error);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray v = params.at(i).toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            if (out)
                out->append(row);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return failed(error);
        return true;
    }
    sqlite3 *handle() const { return db_; }
    bool failed(QString *error) const {
        if (error)
            *error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : u"out of memory"_s;
        return false;
    }

private:
    sqlite3 *db_ = nullptr;
};

quint32 be32(const QByteArray &b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

} // namespace

Header readHeader(const QString &path) {
    Header h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        h.error = f.errorString();
        return h;
    }
    const QByteArray head = f.read(100);
    const qint64 size = f.size();
    f.close(); // before SQLite opens the file: closing any descriptor drops the process's locks on it
    h.readable = true;
    static const QByteArray sqliteMagic("SQLite format 3\0", 16);
    h.postgresDump = head.startsWith("PGDMP");
    h.sqlite =
        head.startsWith(sqliteMagic) || (head.size() < 16 && !head.isEmpty() && sqliteMagic.startsWith(head));
    if (!h.sqlite || head.size() < 100)
        return h;
    // The page size and, when the header's count is current, the number of pages: a file cut
    // short is shorter than they say.
    quint32 pageSize = (quint32(quint8(head[16])) << 8) | quint8(head[17]);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = be32(head, 28);
    const bool countCurrent = be32(head, 24) == be32(head, 92) && pages > 0;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return h;
    h.complete = size % pageSize == 0 && (!countCurrent || size >= qint64(pages) * pageSize);
    return h;
}

Contents inspect(const QString &path, bool quickCheck) {
    Contents c;
    Db db;
    if (!db.open(path, true, SQLITE_OPEN_READONLY, &c.error))
        return c;
    QList<QStringList> rows;
    if (!db.rows("SELECT name FROM sqlite_master WHERE type = 'table'", &rows, &c.error))
        return c;
    c.opened = true;
    for (const QStringList &r : std::as_const(rows))
        c.tables << r.value(0);
    if (c.tables.contains(BookIdentity::tableName(), Qt::CaseInsensitive)) {
        rows.clear();
        if (!db.rows("SELECT MetaKey, MetaValue FROM tabBookMeta WHERE MetaKey IN ('BookId', 'BookNo')",
                     &rows, &c.error)) {
            c.opened = false;
            return c;
        }
        for (const QStringList &r : std::as_const(rows)) {
            if (r.value(0) == u"BookId"_s)
                c.bookId = r.value(1);
            else if (r.value(0) == u"BookNo"_s)
                c.bookNo = r.value(1);
        }
    }
    if (quickCheck) {
        rows.clear();
        if (db.rows("PRAGMA quick_check", &rows, &c.error)) {
            c.sound = rows.size() == 1 && rows.first().value(0) == u"ok"_s;
            if (!c.sound && !rows.isEmpty())
                c.error = rows.first().value(0);
        }
    }
    return c;
}

bool copy(const QString &source, bool immutableSource, const QString &target, Counter &counter,
          QString *error) {
    Db src, dst;
    if (!src.open(source, immutableSource, immutableSource ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                  error))
        return false;
    sqlite3_busy_timeout(src.handle(), 10000);
    // The read transaction stays open across the steps: the copy is of one moment, and other
    // writers (to the log) do not make the backup start over.
    if (!src.exec("BEGIN", error) || !src.rows("SELECT COUNT(*) FROM sqlite_master", nullptr, error))
        return false;
    if (!dst.open(target, false, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error))
        return false;
    sqlite3_backup *b = sqlite3_backup_init(dst.handle(), "main", src.handle(), "main");
    if (!b)
        return dst.failed(error);
    int rc;
    do {
        rc = sqlite3_backup_step(b, 4096);
        counter.total = sqlite3_backup_pagecount(b);
        counter.done = counter.total - sqlite3_backup_remaining(b);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    src.exec("COMMIT", nullptr);
    // The copy stands alone: a rollback journal (none left) rather than the source's log mode.
    QList<QStringList> mode;
    if (!dst.rows("PRAGMA journal_mode=DELETE", &mode, error))
        return false;
    return true;
}

bool stamp(const QString &path, const QString &bookId, QString *error) {
    Db db;
    if (!db.open(path, false, SQLITE_OPEN_READWRITE, error))
        return false;
    const QByteArray create = BookIdentity::createTableStatement().toUtf8();
    return db.exec("BEGIN IMMEDIATE", error) && db.exec(create.constData(), error) &&
           db.rows("DELETE FROM tabBookMeta WHERE MetaKey = 'BookId'", nullptr, error) &&
           db.rows("INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookId', ?)", nullptr, error,
                   {bookId}) &&
           db.exec("COMMIT", error);
}

bool takeOver(const QString &path, QString *error) {
    Db db;
    if (!db.open(path, false, SQLITE_OPEN_READWRITE, error))
        return false;
    sqlite3_busy_timeout(db.handle(), 2000);
    // Leaving the log mode needs the only connection to the file: another program working in the
    // book makes this fail, and the book is then not replaced under it.
    QList<QStringList> mode;
    QString why;
    if (!db.rows("PRAGMA journal_mode=DELETE", &mode, &why) || mode.value(0).value(0) != u"delete"_s) {
        if (error)
            *error = u"帐套正被其他程序使用，请先关闭它们。"_s +
                     (why.isEmpty() ? QString() : u" ("_s + why + u')');
        return false;
    }
    return true;
}

} // namespace SqliteBookFile
