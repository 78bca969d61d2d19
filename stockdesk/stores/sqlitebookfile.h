#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// A book's SQLite file reached through SQLite's own interface rather than the data module: the
// online backup, reading a backup without changing it, and handing the book's file over to a
// restore. Each function opens its own connections and may run on a worker thread.
namespace SqliteBookFile {

// What the first bytes of a file say about it.
struct Header {
    bool readable = false;
    bool sqlite = false;       // "SQLite format 3"
    bool postgresDump = false; // a pg_dump custom archive ("PGDMP")
    bool complete = false;     // as long as the header says it is
    QString error;
};
Header readHeader(const QString &path);

struct Contents {
    bool opened = false; // a database whose tables could be listed
    bool sound = false;  // PRAGMA quick_check found nothing wrong (when asked)
    QStringList tables;
    QString bookId;
    QString bookNo;
    QString error;
};
// Reads the file as it is (opened immutable: nothing is written beside it).
Contents inspect(const QString &path, bool quickCheck);

// Pages copied so far and in all, for the progress.
struct Counter {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

// Copies `source` into the new, empty file `target` with the online backup: one read snapshot
// of the source for the whole copy, so writers of an open book neither block it nor make it
// start over. The copy keeps no write-ahead log. `immutableSource` for a backup file, which is
// only read.
bool copy(const QString &source, bool immutableSource, const QString &target, Counter &counter,
          QString *error);

// Writes `bookId` as the identity of the file's book.
bool stamp(const QString &path, const QString &bookId, QString *error);

// Makes sure no other connection has the book's file open and folds its write-ahead log back in,
// so that the file may be replaced. Fails while another program works in the book.
bool takeOver(const QString &path, QString *error);

} // namespace SqliteBookFile
