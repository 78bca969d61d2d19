#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

class TdmPublic;

// Backup and restore of the connected book, on either engine.
//
// - Embedded books: SQLite's online backup, a consistent copy while the book stays open; a
//   restore copies the backup beside the book's file, checks the copy and renames it over the
//   file, with the book's connection closed in between.
// - PostgreSQL books: pg_dump in its custom format to a file of this workstation; a restore ends
//   the other sessions on the database and runs pg_restore in one transaction. Both tools are
//   started without a shell and get the password in a password file of their own (ToolPassword),
//   never on their command line nor in their environment.
//
// A backup file is written beside its final name and renamed over it once complete, so a failed
// backup leaves an earlier file of that name as it was. A restore takes a file only when check()
// found it readable, of the book's engine, complete and of this book (see Verdict); the book is
// otherwise left as it was, connected.
//
// Long steps keep the caller's event loop running (the window stays responsive) and report
// through the progress callback; nothing is shown.
class BookArchive {
public:
    struct Verdict {
        enum class Kind {
            Ok,          // of this book
            Unverified,  // the file or the book has no identity (made before books carried one)
            Unreadable,  // cannot be opened or read
            OtherEngine, // a backup of the other engine
            NotABackup,  // not a book backup at all
            Incomplete,  // cut short or damaged
            OtherBook,   // a backup of another book
        };
        Kind kind = Kind::Unreadable;
        QString fileBookId;  // the backup's identity; empty when it carries none
        QString fileBookNo;  // the book code the backup names, when it names one
        QString bookId;      // the connected book's identity
        QString detail;      // the engine's or the tool's words
        int dataEntries = 0; // PostgreSQL: table contents in the archive, for the progress

        // Whether restore() may take the file (Unverified only once the user agreed).
        bool restorable() const { return kind == Kind::Ok || kind == Kind::Unverified; }
    };

    // `step` names what runs; `total` 0 means the amount is not known.
    using Progress = std::function<void(const QString &step, qint64 done, qint64 total)>;

    explicit BookArchive(TdmPublic &dm) : dm_(dm) {}

    void setProgress(Progress progress) { progress_ = std::move(progress); }

    // A backup of the connected book to `file`, replacing a file of that name once complete.
    bool backup(const QString &file);
    // What `file` is, measured against the connected book. Changes nothing.
    Verdict check(const QString &file);
    // Puts the backup back over the book (the verdict of check() on the same file, restorable).
    // The book's connection is closed for the time and opened again whatever the outcome.
    bool restore(const QString &file, const Verdict &verdict);

    QString error() const { return error_; }

    // The password of a PostgreSQL client tool, in a password file of its own: mode 0600 in the
    // temporary folder, named to the tool by PGPASSFILE and removed when this object goes,
    // whatever became of the tool. PGPASSWORD, which PostgreSQL advises against (other users
    // may read a process's environment on some systems), is taken out of the tool's environment.
    class ToolPassword {
    public:
        explicit ToolPassword(const QString &password);
        ~ToolPassword();
        ToolPassword(const ToolPassword &) = delete;
        ToolPassword &operator=(const ToolPassword &) = delete;

        // False when the file could not be written (error()).
        bool ok() const { return error_.isEmpty(); }
        QString error() const { return error_; }
        // The file; empty for an empty password (no file is made).
        QString filePath() const;
        // `env` for the tool: without PGPASSWORD, with PGPASSFILE naming the file.
        QProcessEnvironment apply(QProcessEnvironment env) const;
        // The file's one line: every server, port, database and user, the password with ":" and
        // "\" escaped.
        static QString line(const QString &password);

    private:
        std::unique_ptr<QTemporaryFile> file_;
        QString error_;
    };

    // The PostgreSQL client tool of that name: the newest installed, else the one on PATH.
    static QString toolPath(const QString &name);

    static QString backupStep() { return QStringLiteral("正在备份数据库…"); }
    static QString checkStep() { return QStringLiteral("正在检查备份文件…"); }
    static QString restoreStep() { return QStringLiteral("正在恢复数据库…"); }

private:
    bool fail(const QString &why);
    void report(const QString &step, qint64 done, qint64 total);

    bool backupSqlite(const QString &file);
    bool backupPostgres(const QString &file);
    Verdict checkSqlite(const QString &file);
    Verdict checkPostgres(const QString &file);
    bool restoreSqlite(const QString &file, const Verdict &verdict);
    bool restorePostgres(const QString &file, const Verdict &verdict);
    bool reopen();

    TdmPublic &dm_;
    Progress progress_;
    QString error_;
};
