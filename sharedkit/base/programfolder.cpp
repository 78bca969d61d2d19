/*
 * Decides where the program folder is and finds files in it. The STOCKDESK_HOME variable wins.
 * Otherwise the executable's folder is used, unless an installed layout is found; in that case the
 * user's data folder is used, after the shipped files have been copied into it. Names are then
 * resolved under that folder one path component at a time, without regard to letter case.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace kit {

namespace {

// Makes the path absolute and ends it with exactly one "/", so callers can append file names
// directly.
QString withSlash(const QString &dir) {
    QString absolute = QDir(dir).absolutePath();
    if (!absolute.endsWith(u'/'))
        absolute += u'/';
    return absolute;
}

// Works even before a QCoreApplication exists, by using the target of the process's /proc/self/exe
// link.
QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

// The variable is read on every call, so setting it later still takes effect. The static value is
// computed only the first time the variable is empty.
QString ProgramFolder::path() {
    const QString home = qEnvironmentVariable("STOCKDESK_HOME");
    if (!home.isEmpty())
        return withSlash(home);
    // Decided (and seeded) once: the executable does not move while it runs.
    static const QString folder = forExecutableFolder(executableFolder());
    return folder;
}

QString ProgramFolder::forExecutableFolder(const QString &exeFolder, bool *seeded, QString *error) {
    // Starts as true, so an executable folder that needs no seeding reports success.
    if (seeded)
        *seeded = true;
    const QString exe = withSlash(exeFolder);
    const QString shipped = QDir::cleanPath(exe + QStringLiteral("../share/stockdesk"));
    // A folder holding its own Config.ini that the user may write is a program folder as it is.
    // Installed programs sit in a folder without one (/usr/bin), which root could still write.
    const bool ownFolder =
        QFileInfo::exists(exe + QStringLiteral("Config.ini")) && QFileInfo(exe).isWritable();
    const bool installed = QFileInfo::exists(shipped + QStringLiteral("/Config.ini"));
    // A writable folder with its own Config.ini is used as it is. A folder with no shipped
    // Config.ini next to it is used as well, since there is nothing to seed from.
    if (ownFolder || !installed)
        return exe;
    const QString user = withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   QStringLiteral("/stockdesk"));
    QString why;
    // The user folder is returned even when seeding fails; only seeded and error report the
    // failure.
    const bool ok = seed(shipped, user, &why);
    if (seeded)
        *seeded = ok;
    if (error)
        *error = why;
    return user;
}

bool ProgramFolder::seed(const QString &from, const QString &to, QString *error) {
    const QDir source(from);
    if (!QDir().mkpath(to)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Uses the path relative to the source, so "a/b.txt" under from is copied to "a/b.txt"
        // under to.
        const QString target = QDir(to).filePath(source.relativeFilePath(file));
        // Existing files are skipped, so running seed again copies only the files that are
        // missing.
        if (QFileInfo::exists(target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot create %1").arg(QFileInfo(target).absolutePath());
            return false;
        }
        // Copied under a temporary name first, so a copy cut short is never taken for the file.
        const QString part = target + QStringLiteral(".part");
        // Removes a leftover .part from an earlier run, because QFile::copy does not overwrite an
        // existing file.
        QFile::remove(part);
        if (!QFile::copy(file, part) || !QFile::rename(part, target)) {
            QFile::remove(part);
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2").arg(file, target);
            return false;
        }
        // The shipped files are read-only where they are installed; the user's copies are his.
        QFile::setPermissions(target,
                              QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    }
    return true;
}

// Example: for "db\\X.frf", the backslash becomes "/", giving "db" and "X.frf". If only "DB"
// exists, the first entry that matches ignoring case is used. A component that is not found keeps
// its spelling, and the components after it are looked up under a folder that does not exist.
QString ProgramFolder::resolveCaseBlind(const QString &folder, const QString &name) {
    QString current = QDir(folder).absolutePath();
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QDir dir(current);
        QString found = part;
        if (!dir.exists(part)) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            for (const QString &e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    found = e;
                    break;
                }
            }
        }
        current = dir.filePath(found);
    }
    return current;
}

QString ProgramFolder::filePath(const QString &name) {
    return resolveCaseBlind(path(), name);
}

// Example: "LOAD.EXE" loses its suffix, then "LOAD" is looked up ignoring case.
QString ProgramFolder::programPath(const QString &name) {
    QString bare = name;
    if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        bare.chop(4);
    return filePath(bare);
}

} // namespace kit
