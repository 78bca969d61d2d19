/*
 * Reads one comma-separated column of a text file. ReadTextColumn decodes the file with
 * Gbk::decode, normalises line endings, and passes each non-empty line to splitTextLine, which
 * handles quoted fields and doubled quotes.
 */
#include "readtextcolumn.h"

#include "gbk.h"

#include <QFile>

namespace deskkit {

namespace {

// Code points 1 to 32: spaces, tabs and control characters, but not NUL.
bool isGap(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

// Example: `  a, "b ""c""" ,` gives "a", `b "c"` and "". An unquoted field also stops at a gap, so
// "a b" gives two fields even without a comma.
QStringList splitTextLine(const QString &line) {
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isGap(line[i]))
        ++i;
    while (i < n) {
        QString field;
        if (line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        } else {
            const qsizetype begin = i;
            while (i < n && line[i] != u',' && !isGap(line[i]))
                ++i;
            field = line.mid(begin, i - begin);
        }
        fields.append(field);
        while (i < n && isGap(line[i]))
            ++i;
        if (i < n && line[i] == u',') {
            if (i + 1 == n)
                fields.append(QString()); // a comma ending the line leaves a last, empty field
            ++i;
            while (i < n && isGap(line[i]))
                ++i;
        }
    }
    return fields;
}

// Appends to list without clearing it. A line with fewer fields than the field index, or any
// negative index, adds nothing. Returns false only if the file cannot be opened or read.
bool ReadTextColumn(const QString &fileName, int field, QStringList &list) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    QString text = kit::Gbk::decode(bytes);
    // "\r\n" is replaced before a lone "\r", so a Windows line ending gives one break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList fields = splitTextLine(line);
        if (field >= 0 && field < fields.size())
            list.append(fields[field]);
    }
    return true;
}

} // namespace deskkit
