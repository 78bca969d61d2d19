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

    // Backup to the file the user picks (HistoryDB/bakyyyy-mm-dd.BAK proposed). True when written.
    static bool backup(QWidget *parent, TdmPublic &dm);
    // Restore from the file the user picks. The file is checked first; only a good one makes
    // `closeWindows` run (the main window's windows asked and closed), and false from it gives
    // the restore up. True when the book was restored.
    static bool restore(QWidget *parent, TdmPublic &dm, const std::function<bool()> &closeWindows = {});

    // HistoryDB/ beside the program, and the name proposed for a backup made on `day`.
    static QString historyFolder();
    static QString proposedFile(const QDate &day = QDate::currentDate());
    static QString backupFilter();
    static QString restoreFilter();
    // What the user is told when a file is refused (with `file` named in it).
    static QString refusal(const BookArchive::Verdict &verdict, const QString &file, bool postgres);
    static QString unverifiedQuestion(const QString &file);
};
