#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kit {

QString ProgramFolder::path() {
    QString dir = qEnvironmentVariable("STOCKDESK_HOME");
    if (dir.isEmpty()) {
        if (QCoreApplication::instance())
            dir = QCoreApplication::applicationDirPath();
        else
            dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    }
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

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

QString ProgramFolder::programPath(const QString &name) {
    QString bare = name;
    if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        bare.chop(4);
    return filePath(bare);
}

} // namespace kit
