/*
 * Reads and writes the GBK barcode files. readLines is the single reader: it decodes the bytes and
 * splits them into lines. readBarcodeColumn and readBarcodeList work on those lines, taking either
 * the third field of each line or each line whole. The readers append to the caller's list rather
 * than replacing it. writeLines ends every line with CR LF, the ending looksComplete checks for.
 */
#include "barcodefile.h"

#include "gbk.h"
#include "readtextcolumn.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString cannotRead(const QString &path, const QString &why) {
    return u"无法读取文件 %1: %2"_s.arg(path, why);
}

// Field 2 of every line that has one, split as deskkit::ReadTextColumn splits; with `passHeader`
// a first value that is the column name is dropped.
QStringList barcodeColumn(const QStringList &lines, bool passHeader) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList fields = deskkit::splitTextLine(line);
        if (fields.size() > 2)
            out.append(fields[2]);
    }
    // The header test looks at the first value taken, not at the first line. Blank or short lines
    // before the header therefore do not stop it from being dropped.
    if (passHeader && !out.isEmpty() && out.first() == BarcodeFile::headerField())
        out.removeFirst();
    return out;
}

} // namespace

bool BarcodeFile::readBarcodeColumn(const QString &path, bool passHeader, QStringList *barcodes,
                                    QString *error) {
    QStringList lines;
    if (!readLines(path, &lines, error))
        return false;
    barcodes->append(barcodeColumn(lines, passHeader));
    return true;
}

bool BarcodeFile::readBarcodeList(const QString &path, QStringList *barcodes, QString *error,
                                  bool *linkLayout) {
    QStringList lines;
    if (!readLines(path, &lines, error))
        return false;
    // The link program's layout is known by its column-name line; a plain list has none.
    const auto first =
        std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) { return !l.isEmpty(); });
    // value(2) gives an empty string for a line with fewer than three fields, so such a first line
    // marks a plain list.
    const bool link = first != lines.cend() && deskkit::splitTextLine(*first).value(2) == headerField();
    if (linkLayout)
        *linkLayout = link;
    // A plain list is kept as it is, empty lines included.
    barcodes->append(link ? barcodeColumn(lines, true) : lines);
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
    // CR LF is joined first. Turning each lone CR into LF first would make every CR LF two breaks
    // and add empty lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    // One trailing break is dropped, so "a\r\nb\r\n" gives ["a", "b"] with no third empty line. A
    // file holding only a line break gives no lines at all.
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
            *error = u"无法写入文件 %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += kit::Gbk::encode(line);
        bytes += "\r\n";
    }
    // cancelWriting discards the temporary file that QSaveFile wrote into.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = u"无法写入文件 %1: %2"_s.arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
