/*
 * Keeps every imported scan file as a byte-for-byte copy in a month folder, next to a GBK index of
 * tab-separated lines. archive() reads the source whole, copies it under a time-and-kind name that
 * it creates exclusively, then appends the index line, and removes the copy if that append fails.
 * list() reads each month's index through readIndex and sorts the entries newest first. prune()
 * deletes the files of months before a cut-off, then removes that month's index and folder or
 * rewrites the index with the lines whose files stayed. archive, list and prune clear error_ on
 * entry and leave their reasons in it.
 */
#include "uploadarchive.h"

#include "barcodefile.h"
#include "gbk.h"
#include "portnames.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Both archive() and readIndex use this format, so changing it makes the existing index lines fail
// to parse and be skipped.
const QString kTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
const QString kMonthFormat = u"yyyy-MM"_s;
// readIndex skips any index line that splits into another count of tab-separated fields.
constexpr int kFields = 6;
// Two imports in the same millisecond get -2, -3, ... after the kind.
constexpr int kMaxNameTries = 1000;

const QRegularExpression &archiveNamePattern() {
    // Matches the names archive() builds, e.g. "20261216-143005-120-terminal-2.txt": date, time,
    // milliseconds, kind, an optional "-n", ".txt". readIndex and prune use it to tell archive
    // files from anything else in a folder; the static local compiles it once.
    static const QRegularExpression re(u"^\\d{8}-\\d{6}-\\d{3}-(file|terminal|loader)(-\\d+)?\\.txt$"_s);
    return re;
}

const QRegularExpression &monthPattern() {
    // Only directories named like "2026-12" count as months, so months() and prune pass over any
    // other folder.
    static const QRegularExpression re(u"^\\d{4}-\\d{2}$"_s);
    return re;
}

// A field of an index line: no tab or line end can reach the file.
QString field(QString text) {
    // Each tab, CR or LF becomes one blank, e.g. "a\tb\r\n" becomes "a b  ", so the six fields
    // stay on one line.
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

int contentLines(const QByteArray &bytes) {
    QString text = kit::Gbk::decode(bytes);
    // CR LF and a lone CR both become LF first, so "a\r\nb\rc" counts 3 lines; lines of only
    // blanks count 0.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    int n = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        n += line.trimmed().isEmpty() ? 0 : 1;
    return n;
}

// Reverses kindName over the three kinds; any other text gives false and leaves *kind as it was.
bool kindFromName(const QString &name, UploadArchive::Kind *kind) {
    for (UploadArchive::Kind k :
         {UploadArchive::Kind::File, UploadArchive::Kind::Terminal, UploadArchive::Kind::Loader}) {
        if (UploadArchive::kindName(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

} // namespace

UploadArchive::UploadArchive(const QString &folder) : folder_(folder) {
    // With the trailing "/", monthFolder and the other joins can be plain concatenation.
    if (!folder_.endsWith(u'/'))
        folder_ += u'/';
}

QString UploadArchive::defaultFolder() {
    return kit::ProgramFolder::filePath(u"Uploads"_s) + u'/';
}

QString UploadArchive::kindName(Kind kind) {
    switch (kind) {
    case Kind::File:
        return u"file"_s;
    case Kind::Terminal:
        return u"terminal"_s;
    case Kind::Loader:
        return u"loader"_s;
    }
    return {};
}

QString UploadArchive::kindText(Kind kind) {
    switch (kind) {
    case Kind::File:
        return u"文本文件"_s;
    case Kind::Terminal:
        return u"采集器"_s;
    case Kind::Loader:
        return u"DT900导入"_s;
    }
    return {};
}

bool UploadArchive::isArchiveName(const QString &fileName) {
    return archiveNamePattern().match(fileName).hasMatch();
}

QString UploadArchive::terminalSource() {
    // The link program's own profile: which terminal and which port it speaks to.
    const QSettings profile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                u"/scanlink.ini"_s,
                            QSettings::IniFormat);
    bool ok = false;
    // A Drive value that is not a number or lies outside 0..1 counts as 0, shown as DT900; only 1
    // gives DT300.
    int drive = profile.value(u"settings/Drive"_s, 0).toInt(&ok);
    if (!ok || drive < 0 || drive > 1)
        drive = 0;
    int port = profile.value(u"settings/ComPort"_s, 0).toInt(&ok);
    // ComPort 0..3 maps to COM1..COM4, e.g. 2 gives "COM3"; any other value falls back to COM1.
    if (!ok || port < 0 || port > 3)
        port = 0;
    const QString com = u"COM%1"_s.arg(port + 1);
    return u"%1 %2 (%3)"_s.arg(drive == 1 ? u"DT300"_s : u"DT900"_s, com, kit::PortNames::devicePath(com));
}

QByteArray UploadArchive::indexLine(const Entry &e) {
    // The field order matches readIndex's indices 0 to 5; the kind name and the number need no
    // field() because they cannot hold a tab or line end.
    const QString line = field(e.time.toString(kTimeFormat)) + u'\t' + field(e.user) + u'\t' +
                         kindName(e.kind) + u'\t' + field(e.source) + u'\t' + QString::number(e.lines) +
                         u'\t' + field(e.fileName) + u"\r\n"_s;
    return kit::Gbk::encode(line);
}

UploadArchive::Outcome UploadArchive::archive(const QString &sourcePath, Kind kind, const QString &source,
                                              const QString &user, Entry *entry, const QDateTime &when) {
    error_.clear();
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        error_ = u"无法读取文件 %1: %2"_s.arg(sourcePath, in.errorString());
        return Outcome::SourceUnreadable;
    }
    // The whole source is read before anything is created, so an unreadable source leaves the
    // archive untouched.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        error_ = u"无法读取文件 %1: %2"_s.arg(sourcePath, in.errorString());
        return Outcome::SourceUnreadable;
    }
    in.close();

    Entry e;
    e.time = when;
    e.user = user;
    e.kind = kind;
    e.source = source;
    e.lines = contentLines(bytes);
    // The month folder follows `when`, not the clock at the moment of writing.
    e.month = when.toString(kMonthFormat);
    const QString dir = monthFolder(e.month);
    if (!QDir().mkpath(dir)) {
        error_ = u"无法建立上传档案文件夹 %1"_s.arg(QDir::toNativeSeparators(dir));
        return Outcome::ArchiveFailed;
    }

    // The name comes from the time and the kind only, never from the source path; creating it
    // fails when the name is taken (another import of the same moment), and the next is tried.
    const QString stem = when.toString(u"yyyyMMdd-HHmmss-zzz-"_s) + kindName(kind);
    QFile out;
    QString lastError;
    // Tries stem.txt, then stem-2.txt up to stem-1000.txt; NewOnly makes open fail on an existing
    // file, so two imports cannot claim the same name.
    for (int i = 1; i <= kMaxNameTries; ++i) {
        e.fileName = i == 1 ? stem + u".txt"_s : u"%1-%2.txt"_s.arg(stem).arg(i);
        out.setFileName(dir + e.fileName);
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        lastError = out.errorString();
        // If open failed and no file of that name exists, the cause is not a clash, so trying
        // further names would not help.
        if (!QFileInfo::exists(out.fileName()))
            break; // not a name already taken: the folder refuses
    }
    if (!out.isOpen()) {
        error_ = u"无法在上传档案文件夹 %1 中建立文件: %2"_s.arg(QDir::toNativeSeparators(dir), lastError);
        return Outcome::ArchiveFailed;
    }
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    const QString writeError = out.errorString();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        // A short write or a failed flush removes the partial copy, so no half file stays behind.
        out.remove();
        error_ = u"无法写入上传档案文件 %1: %2"_s.arg(QDir::toNativeSeparators(out.fileName()), writeError);
        return Outcome::ArchiveFailed;
    }
    e.path = out.fileName();

    QString indexError;
    // The copy is written before its index line; if the append fails the copy is removed, so
    // ArchiveFailed leaves nothing in the archive.
    if (!appendIndexLine(dir + indexName(), indexLine(e), &indexError)) {
        QFile::remove(e.path);
        error_ = indexError;
        return Outcome::ArchiveFailed;
    }
    // *entry is filled only on success.
    if (entry)
        *entry = e;
    return Outcome::Archived;
}

bool UploadArchive::appendIndexLine(const QString &indexPath, const QByteArray &line, QString *error) const {
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadWrite | QIODevice::Append)) {
        *error =
            u"无法写入上传档案索引 %1: %2"_s.arg(QDir::toNativeSeparators(indexPath), index.errorString());
        return false;
    }
    // The size before the write is what a failed write is cut back to.
    const qint64 before = index.size();
    QByteArray bytes = line;
    // A line an earlier write left without its end is closed first, so this one starts a line.
    if (before > 0 && !index.isSequential()) {
        char last = 0;
        if (index.seek(before - 1) && index.getChar(&last) && last != '\n')
            bytes.prepend("\r\n");
    }
    const bool ok = index.write(bytes) == bytes.size() && index.flush();
    if (!ok) {
        *error =
            u"无法写入上传档案索引 %1: %2"_s.arg(QDir::toNativeSeparators(indexPath), index.errorString());
        // Take back whatever part of the line got there.
        index.unsetError();
        // Truncating to the old size also takes back a prepended CR LF.
        index.resize(before);
        return false;
    }
    return true;
}

QStringList UploadArchive::months() const {
    QStringList out;
    // Sorting by name is chronological for "yyyy-MM", so list and prune walk the months oldest
    // first.
    const QStringList names = QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &n : names)
        if (monthPattern().match(n).hasMatch())
            out << n;
    return out;
}

bool UploadArchive::readIndex(const QString &month, QList<Entry> *entries, QString *error) const {
    const QString path = monthFolder(month) + indexName();
    const QFileInfo info(path);
    // A month without an index is empty, not an error. A dangling symlink (exists false, isSymLink
    // true) goes on to the isFile check and is reported.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile index(path);
    // Only a plain file is read (a device would never end).
    if (!info.isFile() || !index.open(QIODevice::ReadOnly)) {
        *error = u"无法读取上传档案索引 %1: %2"_s.arg(QDir::toNativeSeparators(path), index.errorString());
        return false;
    }
    const QByteArray bytes = index.readAll();
    // The empty piece after the final CR LF has one field, so the size check drops it.
    for (const QByteArray &raw : bytes.split('\n')) {
        QString line = kit::Gbk::decode(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringList f = line.split(u'\t');
        if (f.size() != kFields)
            continue;
        Entry e;
        e.time = QDateTime::fromString(f[0], kTimeFormat);
        bool ok = false;
        e.lines = f[4].toInt(&ok);
        // The name check also means e.path only ever joins the month folder with a name of the
        // archive's pattern.
        if (!e.time.isValid() || !ok || !kindFromName(f[2], &e.kind) || !isArchiveName(f[5]))
            continue; // cut short, or not a line of this archive
        e.user = f[1];
        e.source = f[3];
        // The month comes from the folder the index sits in, not from the time field.
        e.month = month;
        e.fileName = f[5];
        e.path = monthFolder(month) + e.fileName;
        entries->append(e);
    }
    return true;
}

bool UploadArchive::list(QList<Entry> *entries) {
    error_.clear();
    QList<Entry> all;
    QStringList errors;
    for (const QString &m : months()) {
        // One unreadable index does not stop the other months; the reasons end up in error_, one
        // per line.
        QString e;
        if (!readIndex(m, &all, &e))
            errors << e;
    }
    // The index keeps whole seconds, so entries of the same second are ordered by file name, which
    // holds milliseconds: of "...-120-file.txt" and "...-480-file.txt" the 480 one comes first.
    std::stable_sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) {
        return a.time != b.time ? a.time > b.time : a.fileName > b.fileName;
    });
    // Entries are appended to whatever *entries already holds.
    entries->append(all);
    error_ = errors.join(u'\n');
    return errors.isEmpty();
}

bool UploadArchive::rewriteIndex(const QString &month, const QList<Entry> &entries, QString *error) const {
    const QString path = monthFolder(month) + indexName();
    QByteArray bytes;
    for (const Entry &e : entries)
        bytes += indexLine(e);
    // Replaced whole or not at all.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = u"无法写入上传档案索引 %1: %2"_s.arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    return true;
}

bool UploadArchive::prune(int olderThanMonths, int *removed, const QDate &today) {
    error_.clear();
    if (removed)
        *removed = 0;
    // E.g. today 2026-12-16 and 2 gives firstKept 2026-10-01, keptFrom "2026-10": months up to
    // "2026-09" are pruned, and "2026-10" to "2026-12" stay. A negative count acts as 0.
    const QDate firstKept = QDate(today.year(), today.month(), 1).addMonths(-std::max(0, olderThanMonths));
    const QString keptFrom = firstKept.toString(kMonthFormat);
    QStringList errors;
    for (const QString &m : months()) {
        // A plain string comparison is enough because the month names are zero-padded "yyyy-MM".
        if (m >= keptFrom)
            continue;
        const QString dir = monthFolder(m);
        QList<Entry> entries;
        QString e;
        // When the index cannot be read, nothing of that month is removed.
        if (!readIndex(m, &entries, &e)) {
            errors << e;
            continue;
        }
        QList<Entry> left;
        for (const Entry &entry : std::as_const(entries)) {
            if (!QFileInfo::exists(entry.path))
                continue; // gone already: its line goes too
            if (QFile::remove(entry.path)) {
                if (removed)
                    ++*removed;
            } else {
                left << entry;
                errors << u"无法删除上传档案文件 %1"_s.arg(QDir::toNativeSeparators(entry.path));
            }
        }
        // Files of the archive's own pattern that no index line names (a write that stopped
        // half way) go with their month.
        const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
        // Files already removed above no longer appear in this listing; the files kept in `left`
        // are skipped, so their index lines stay true.
        for (const QString &n : names) {
            if (!isArchiveName(n) ||
                std::any_of(left.cbegin(), left.cend(), [&](const Entry &k) { return k.fileName == n; }))
                continue;
            if (QFile::remove(dir + n)) {
                if (removed)
                    ++*removed;
            } else {
                errors << u"无法删除上传档案文件 %1"_s.arg(QDir::toNativeSeparators(dir + n));
            }
        }
        // rmdir fails, and the folder stays, when anything other than the removed files remains in
        // it.
        if (left.isEmpty()) {
            QFile::remove(dir + indexName());
            QDir(folder_).rmdir(m); // stays when something else is in it
        } else if (left.size() != entries.size()) {
            if (!rewriteIndex(m, left, &e))
                errors << e;
        }
    }
    error_ = errors.join(u'\n');
    return errors.isEmpty();
}

bool UploadArchive::readBarcodes(const Entry &entry, QStringList *barcodes, QString *error) {
    switch (entry.kind) {
    case Kind::File:
        return BarcodeFile::readBarcodeList(entry.path, barcodes, error);
    case Kind::Terminal:
        return BarcodeFile::readBarcodeColumn(entry.path, true, barcodes, error);
    case Kind::Loader:
        return BarcodeFile::readBarcodeColumn(entry.path, false, barcodes, error);
    }
    // Reached only for a value outside the enum; *error is not set then.
    return false;
}
