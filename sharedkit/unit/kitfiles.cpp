/*
 * File, folder, INI and system helpers behind the exported C layer, working on decoded QString
 * paths and GBK byte texts. Writes that replace a file, copies and INI updates, go through
 * QSaveFile, so a failure keeps the old file, and an appended line is cut back out when its write
 * fails. INI access covers only the [Local] section: parseIni finds the section, its end and the
 * first line holding the key, and WriteINIFile and readIniValue both build on that result.
 * Relative INI names resolve under the program folder.
 */
#include "kitfiles.h"

#include "gbk.h"
#include "kittext.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <cerrno>
#include <sys/stat.h>

namespace sharedkit {

namespace {

// Read, write and execute for the owner, added to a folder before it is emptied so it can be
// listed and its entries removed.
constexpr QFileDevice::Permissions kOwnerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser;

// Keeps a lone "/": "/tmp//" becomes "/tmp", while "/" stays "/".
QString withoutTrailingSlash(const QString &folder) {
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

// Copies in 64 KiB blocks into a QSaveFile; a read or write error cancels it, so the target keeps
// its former contents. After the commit, the copy gets the source's permissions plus owner read
// and write.
bool copyFileWhole(const QString &from, const QString &to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buf, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    QFile::setPermissions(to, in.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadUser | QFileDevice::WriteUser);
    return true;
}

// The path with every link, "." and ".." resolved, also when its last folders do not exist yet
// (those hold no links). Relative paths start at the current folder.
QString resolvedPath(const QString &path) {
    // Each prefix is made canonical in turn; at the first part that does not exist, the rest is
    // appended and cleaned, e.g. "/a/link/new/x" with link pointing to /b and new missing gives
    // "/b/new/x".
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString next = (resolved == u"/" ? resolved : resolved + u'/') + parts[i];
        const QString canonical = QFileInfo(next).canonicalFilePath();
        if (canonical.isEmpty())
            return QDir::cleanPath(resolved + u'/' + parts.mid(i).join(u'/'));
        resolved = canonical;
    }
    return resolved;
}

// Appending the slash keeps "/data2" from counting as inside "/data"; the root folder contains
// every path.
bool isInside(const QString &path, const QString &folder) {
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

QString iniPath(const QString &fileName) {
    if (QDir::isRelativePath(fileName))
        return kit::ProgramFolder::filePath(fileName);
    return fileName;
}

// Indices into lines, each -1 when not found; sectionEnd is lines.size() when [Local] runs to the
// end of the file.
struct IniLines {
    QList<QByteArray> lines;
    qsizetype sectionAt = -1;  // line of "[Local]"
    qsizetype sectionEnd = -1; // first line after the section
    qsizetype keyAt = -1;
};

bool isSectionLine(const QByteArray &line) {
    return line.startsWith('[') && line.endsWith(']');
}

IniLines parseIni(const QByteArray &bytes, QByteArrayView key) {
    IniLines ini;
    if (!bytes.isEmpty()) {
        // The empty piece after a final newline is dropped, and each CR is chopped next, so both
        // CR LF and LF files read the same.
        ini.lines = bytes.split('\n');
        if (ini.lines.last().isEmpty())
            ini.lines.removeLast();
    }
    for (QByteArray &line : ini.lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Keys are compared after trimming, ignoring ASCII case.
    const QByteArray wanted = upperAscii(key.toByteArray().trimmed());
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const QByteArray line = ini.lines[i].trimmed();
        if (isSectionLine(line)) {
            // The first section header after [Local] ends it; any later [Local] header is ignored.
            if (ini.sectionAt >= 0) {
                ini.sectionEnd = i;
                break;
            }
            if (upperAscii(line.mid(1, line.size() - 2).trimmed()) == "LOCAL")
                ini.sectionAt = i;
            continue;
        }
        // Only the first matching key counts, and lines before the section and lines starting with
        // ";" are skipped.
        if (ini.sectionAt < 0 || ini.keyAt >= 0 || line.startsWith(';'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // eq > 0 means a line that starts with "=" has no key.
        if (eq > 0 && upperAscii(line.first(eq).trimmed()) == wanted)
            ini.keyAt = i;
    }
    if (ini.sectionAt >= 0 && ini.sectionEnd < 0)
        ini.sectionEnd = ini.lines.size();
    return ini;
}

// Any of these would split or cut an INI line, so the value would read back differently.
bool breaksLine(QByteArrayView text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

} // namespace

QString localPath(QByteArrayView gbkPath) {
    return kit::Gbk::decode(gbkPath).replace(u'\\', u'/');
}

QString GetExePath() {
    return kit::ProgramFolder::path();
}

// The host name is encoded to GBK and cut to 15 bytes.
QByteArray myGetComputerName() {
    return kit::Gbk::cutBytes(kit::Gbk::encode(QSysInfo::machineHostName()), 15);
}

// Returns -1 when the file cannot be opened; sizes keep only their low 32 bits, so 4 GiB plus 5
// bytes reports 5, and 3 GiB comes out negative.
qint32 myGetFileSize(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return qint32(quint32(quint64(file.size()) & 0xFFFFFFFFu));
}

// Returns ENOENT for an empty path, 0 when stat finds something at the path, and stat's errno
// otherwise.
int MakeMyDir(const QString &path) {
    if (path.isEmpty())
        return ENOENT;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return 0;
    return errno;
}

// Creates the file, or truncates an existing one to zero bytes; a close error also counts as
// failure.
bool CrtBlankFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool WriteTextFile(const QString &fileName, QByteArrayView line) {
    QFile file(fileName);
    // A device or pipe has no end to seek to; everything else is appended to.
    const QFileInfo info(fileName);
    // A missing file counts as regular, so it is created in append mode.
    const bool regular = !info.exists() || info.isFile();
    // Unbuffered, so that a failed write leaves nothing pending that a later flush could add.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!file.open(regular ? mode | QIODevice::Append : mode))
        return false;
    // This size is what a regular file is cut back to after a failed write.
    const qint64 before = file.size();
    const QByteArray bytes = line.toByteArray() + "\r\n";
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    if (!ok && regular)
        QFile::resize(fileName, before); // take the half line back out
    return ok;
}

void DoDeleteDir(const QString &folder) {
    const QString path = withoutTrailingSlash(folder);
    // Refuses an empty path and any path that resolves to the root folder.
    if (path.isEmpty() || QFileInfo(path).canonicalFilePath() == QLatin1String("/"))
        return;
    const QFileInfo info(path);
    // A link to a folder is left alone, so nothing outside the tree is emptied.
    if (!info.isDir() || info.isSymLink())
        return;
    QFile::setPermissions(path, QFile::permissions(path) | kOwnerAll);
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        // Real subfolders are emptied recursively; a link, even one to a folder, is removed as an
        // entry and never followed.
        if (e.isDir() && !e.isSymLink()) {
            DoDeleteDir(e.filePath());
            continue;
        }
        // Permissions are not changed through a link, since that would change its target.
        if (!e.isSymLink())
            QFile::setPermissions(e.filePath(),
                                  e.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        QFile::remove(e.filePath());
    }
    // If some entry could not be removed, rmdir fails and the folder stays, with no error
    // reported.
    QDir().rmdir(path);
}

void DoCopyDir(const QString &source, const QString &target) {
    const QString from = withoutTrailingSlash(source);
    const QString to = withoutTrailingSlash(target);
    if (from.isEmpty() || to.isEmpty())
        return;
    // A target inside the source (however it is spelt) would be copied into itself again and
    // again until paths grow too long: nothing is copied, nothing created.
    if (isInside(resolvedPath(to), resolvedPath(from)))
        return;
    // Creates the whole chain of target folders.
    QDir().mkpath(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const QString dest = to + u'/' + e.fileName();
        if (e.isDir()) {
            // A linked folder could lead back into the tree.
            if (e.isSymLink())
                continue;
            DoCopyDir(e.filePath(), dest);
        } else if (e.exists()) {
            // A failed copy is ignored, and the remaining entries are still copied.
            copyFileWhole(e.filePath(), dest);
        }
    }
}

bool WriteINIFile(const QString &fileName, QByteArrayView key, QByteArrayView value) {
    const QByteArray k = key.toByteArray().trimmed();
    // Rejects a key that is empty after trimming, contains "=" or starts with "[" or ";", and any
    // CR, LF or NUL in the key or value, since each of these would read back differently.
    if (k.isEmpty() || breaksLine(key) || breaksLine(value) || k.contains('=') || k.startsWith('[') ||
        k.startsWith(';'))
        return false;
    const QString path = iniPath(fileName);
    QByteArray bytes;
    // A missing file starts out empty and is created by the save below.
    if (QFileInfo::exists(path)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return false; // never replace a file we could not read
        bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
    }
    IniLines ini = parseIni(bytes, k);
    const QByteArray entry = k + '=' + value.toByteArray();
    if (ini.keyAt >= 0) {
        // The key keeps the spelling it already has in the file.
        const QByteArray &old = ini.lines[ini.keyAt];
        // The new value goes right after "=" without trimming.
        ini.lines[ini.keyAt] = old.left(old.indexOf('=')).trimmed() + '=' + value.toByteArray();
    } else if (ini.sectionAt >= 0) {
        // The entry goes in before the section's trailing blank lines, so the gap before the next
        // header stays: with [Local] at 0, entries at 1 and 2, a blank line at 3 and [Other] at 4,
        // it is inserted at 3.
        qsizetype at = ini.sectionEnd;
        while (at > ini.sectionAt + 1 && ini.lines[at - 1].trimmed().isEmpty())
            --at;
        ini.lines.insert(at, entry);
    } else {
        // A blank line separates the new section from existing content.
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty())
            ini.lines.append(QByteArray());
        ini.lines.append("[Local]");
        ini.lines.append(entry);
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Every line is written with CR LF; a failed write makes commit() fail and keeps the old file.
    for (const QByteArray &line : std::as_const(ini.lines))
        out.write(line + "\r\n");
    return out.commit();
}

std::optional<QByteArray> readIniValue(const QString &fileName, QByteArrayView key) {
    QFile in(iniPath(fileName));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    const IniLines ini = parseIni(bytes, key);
    if (ini.keyAt < 0)
        return std::nullopt;
    const QByteArray line = ini.lines[ini.keyAt];
    // The value is whatever follows the first "=", trimmed, e.g. "Key = \"abc\"" yields abc, while
    // 'x" keeps both quote marks.
    QByteArray v = line.mid(line.indexOf('=') + 1).trimmed();
    // Profile readers drop one pair of quotes around a value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Also returns false when the value is exactly "Error", although *value is still set to it.
bool ReadINIFile(const QString &fileName, QByteArrayView key, QByteArray *value) {
    const auto read = readIniValue(fileName, key);
    if (!read)
        return false;
    if (value)
        *value = *read;
    return *read != "Error";
}

} // namespace sharedkit
