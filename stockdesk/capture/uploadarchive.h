#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The archive of every scan file brought in (a text file, the terminal's BARCODE.txt, the loader's
// temp.txt), kept in Uploads/ of the program folder before anything of it is held:
//
//     Uploads/2026-12/20261216-143005-120-terminal.txt    the file, byte for byte as read
//     Uploads/2026-12/index.txt                           one line an archived file
//
// index.txt is GBK, one line per archived file ended by CR LF, six fields separated by tabs:
//     time (yyyy-MM-dd HH:mm:ss)  user  kind (file|terminal|loader)  source  lines  file name
// Tabs and line ends inside a field are written as blanks. A line is appended whole in one write;
// a line that does not read as all six fields with a file name of the archive's own pattern (a
// line cut short by a full disk) is passed over. Files only: no database, no widgets.
class UploadArchive {
public:
    enum class Kind { File, Terminal, Loader };
    struct Entry {
        QDateTime time;
        QString user;
        Kind kind = Kind::File;
        QString source; // file: the original path; terminal: kind and port; loader: the program
        int lines = 0;  // lines of the file that are not empty
        QString month;  // the month folder, "yyyy-MM"
        QString fileName;
        QString path; // the archived copy
    };
    enum class Outcome { Archived, SourceUnreadable, ArchiveFailed };

    // The archive under `folder` (with or without a trailing "/"); by default Uploads/ of the
    // program folder.
    explicit UploadArchive(const QString &folder = defaultFolder());
    static QString defaultFolder();
    QString folder() const { return folder_; }

    // Copies the file into the month folder of `when` under a name of its own and appends its
    // index line. On ArchiveFailed nothing of it stays in the archive; error() says why.
    Outcome archive(const QString &sourcePath, Kind kind, const QString &source, const QString &user,
                    Entry *entry = nullptr, const QDateTime &when = QDateTime::currentDateTime());

    // Every indexed file, newest first. False (with error()) when an index exists but cannot be
    // read; the entries of the other months are still given.
    bool list(QList<Entry> *entries);

    // Removes the archived files of every month before the `olderThanMonths` months preceding the
    // month of `today` (0: all months before this one). The index of a month keeps the lines of
    // the files that could not be removed; a month folder left empty goes too. False (with
    // error()) when anything could not be removed.
    bool prune(int olderThanMonths, int *removed, const QDate &today = QDate::currentDate());

    // The barcodes of an archived file, read as its kind is read on import: a picked file as a
    // plain list or in the link program's layout, the terminal's file by its barcode column after
    // the column names, the loader's by its barcode column.
    static bool readBarcodes(const Entry &entry, QStringList *barcodes, QString *error);

    // The terminal as the link program is set up: its kind and port, e.g. "DT900 COM1 (/dev/ttyS0)".
    static QString terminalSource();
    static QString loaderSource() { return QStringLiteral("DT900 load.exe"); }

    static QString kindName(Kind kind); // as the index writes it
    static QString kindText(Kind kind); // as the window shows it
    static QString indexName() { return QStringLiteral("index.txt"); }
    static bool isArchiveName(const QString &fileName);

    QString error() const { return error_; }

private:
    QString monthFolder(const QString &month) const { return folder_ + month + u'/'; }
    bool readIndex(const QString &month, QList<Entry> *entries, QString *error) const;
    bool appendIndexLine(const QString &indexPath, const QByteArray &line, QString *error) const;
    bool rewriteIndex(const QString &month, const QList<Entry> &entries, QString *error) const;
    static QByteArray indexLine(const Entry &entry);
    QStringList months() const;

    QString folder_;
    QString error_;
};
