#pragma once

#include "bookarchive.h"
#include "windowcontext.h"

#include <QDate>
#include <QString>

#include <functional>

class QWidget;
class TdmPublic;

// The main window's commands 数据库备份 (kind 0) and 数据库恢复 (kind 1), one handler as before:
// the file dialog, the hourglass and a progress box while the book is written or read, and the
// message at the end. The work itself is BookArchive's.
class DatabaseBackup {
public:
    static void run(const WindowContext &context, int kind);

    // Backup to the file the user picks (HistoryDB/bak<book code>-yyyy-mm-dd.BAK proposed); a file
    // of that name is replaced only when the user says so. True when written.
    static bool backup(QWidget *parent, TdmPublic &dm);
    // Restore from the file the user picks. The file is checked first, then the user is asked,
    // naming the book and the backup's book and date; only then does `closeWindows` run (the main
    // window's windows asked and closed), and false from it gives the restore up. True when the
    // book was restored.
    static bool restore(QWidget *parent, TdmPublic &dm, const std::function<bool()> &closeWindows = {});

    // HistoryDB/ beside the program, and the name proposed for a backup of the book `bookCode`
    // made on `day`: every book its own name, so that two books backed up on one day do not
    // meet in one file. Without a code, the name of a book that has none ("bak<date>.BAK").
    static QString historyFolder();
    static QString proposedFile(const QDate &day = QDate::currentDate(), const QString &bookCode = QString());
    // The code a book's backups are named by: the code its identity carries, else its database.
    static QString bookCode(TdmPublic &dm);
    // The question before a file of that name is replaced.
    static QString replaceQuestion(const QString &file);
    // The question before a restore: the book replaced, the backup's file, book and date.
    static QString restoreQuestion(const QString &book, const QString &file,
                                   const BookArchive::Verdict &verdict);
    static QString backupFilter();
    static QString restoreFilter();
    // What the user is told when a file is refused (with `file` named in it).
    static QString refusal(const BookArchive::Verdict &verdict, const QString &file, bool postgres);
    static QString unverifiedQuestion(const QString &file);

    // At start: the copies an embedded book's restore killed half-way left beside the book
    // (".<book>.sqlite.XXXXXX" with its journal) are removed, unless a program still works in one.
    // Returns the files removed.
    static QStringList removeRestoreLeftovers();
};
