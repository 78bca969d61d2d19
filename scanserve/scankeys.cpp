/*
 * Keeps the batch keys and their answers in a hash, guarded by one mutex and mirrored in an
 * append-only file. load rebuilds the hash from the file. It drops any line without a valid key or
 * a whole JSON object. answer reads only the hash. remember appends the line and syncs it before
 * adding it to the hash, so the hash never holds a key the file lacks.
 */
#include "scankeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

bool ScanKeys::isValidKey(const QString &key) {
    if (key.size() < 8 || key.size() > 64)
        return false;
    for (const QChar c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    return true;
}

bool ScanKeys::load(QString *error) {
    std::lock_guard lock(mutex_);
    answers_.clear();
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("不能读取 %1：%2").arg(path_, file.errorString());
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int tab = line.indexOf('\t');
        // tab <= 0 passes over lines with no tab and lines that begin with one, so an empty key is
        // never kept. The empty piece after the final newline lands here too.
        if (tab <= 0)
            continue;
        const QString key = QString::fromLatin1(line.left(tab));
        const QByteArray answer = line.mid(tab + 1);
        // A line the crash cut short has no whole JSON object behind its key.
        if (!isValidKey(key) || !QJsonDocument::fromJson(answer).isObject())
            continue;
        // A later line for the same key replaces an earlier one.
        answers_.insert(key, answer);
    }
    return true;
}

QByteArray ScanKeys::answer(const QString &key) {
    std::lock_guard lock(mutex_);
    return answers_.value(key);
}

bool ScanKeys::remember(const QString &key, const QByteArray &answer, QString *error) {
    std::lock_guard lock(mutex_);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QByteArray line = key.toLatin1() + '\t' + answer + '\n';
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("不能写入 %1").arg(path_);
        return false;
    }
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (written != line.size() || !synced) {
        *error = QStringLiteral("不能写入 %1").arg(path_);
        return false;
    }
    answers_.insert(key, answer);
    return true;
}
