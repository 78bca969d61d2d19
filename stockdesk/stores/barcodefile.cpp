#include "barcodefile.h"

#include "gbk.h"
#include "readtextcolumn.h"

#include <QFile>
#include <QSaveFile>

namespace {

QString cannotRead(const QString &path, const QString &why) {
    return QStringLiteral("无法读取文件 %1: %2").arg(path, why);
}

} // namespace

bool BarcodeFile::readBarcodeColumn(const QString &path, bool passHeader, QStringList *barcodes,
                                    QString *error) {
    QStringList values;
    if (!deskkit::ReadTextColumn(path, 2, values)) {
        if (error) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            *error = cannotRead(path, f.errorString());
        }
        return false;
    }
    if (passHeader && !values.isEmpty() && values.first() == headerField())
        values.removeFirst();
    barcodes->append(values);
    return true;
}

bool BarcodeFile::readLines(const QString &path, QStringList *lines, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotRead(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = cannotRead(path, file.errorString());
        return false;
    }
    QString text = kit::Gbk::decode(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (!text.isEmpty())
        lines->append(text.split(u'\n'));
    return true;
}

bool BarcodeFile::looksComplete(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    if (!file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && (last == '\n' || last == '\r');
}

bool BarcodeFile::writeLines(const QString &path, const QStringList &lines, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += kit::Gbk::encode(line);
        bytes += "\r\n";
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
