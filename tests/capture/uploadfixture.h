#pragma once

#include "gbk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

// Helpers of the upload archive tests: the archive's files read back byte for byte, and folders
// made to refuse writing.
namespace uploadfixture {

inline QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The lines of an index as stored: GBK, each ended by CR LF.
inline QStringList indexLines(const QString &path) {
    const QByteArray bytes = readBytes(path);
    QStringList out;
    if (bytes.isEmpty())
        return out;
    const QString text = kit::Gbk::decode(bytes);
    out = text.split(QStringLiteral("\r\n"));
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}

// The archived files of a month folder (everything but its index).
inline QStringList archivedFiles(const QString &monthFolder) {
    QStringList names = QDir(monthFolder).entryList(QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("index.txt"));
    return names;
}

// Makes a file or folder refuse changes: read-only for an ordinary account; root, whom modes do
// not stop, also gets the immutable attribute. False when that cannot be done here.
inline bool lock(const QString &path) {
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(path, readOnly))
        return false;
    if (::geteuid() != 0)
        return true;
    return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}

inline void unlock(const QString &path) {
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Unlocks on leaving the scope, so that the scratch folder can be removed whatever failed.
class Unlocker {
public:
    explicit Unlocker(QString path) : path_(std::move(path)) {}
    ~Unlocker() { unlock(path_); }
    Unlocker(const Unlocker &) = delete;
    Unlocker &operator=(const Unlocker &) = delete;

private:
    QString path_;
};

} // namespace uploadfixture
