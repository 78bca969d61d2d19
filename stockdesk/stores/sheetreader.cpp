/*
 * Holds a workbook's first-sheet cells as rows of text that a reader subclass fills through
 * setCell, and picks that subclass from the file's first bytes.
 */
#include "sheetreader.h"

#include "xlsreader.h"
#include "xlsxreader.h"

#include <QFile>

#include <cmath>

QString SheetReader::cell(int row, int column) const {
    // A row or column outside the read cells gives an empty string.
    if (row < 0 || row >= rowCount())
        return {};
    return rows_[size_t(row)].value(column);
}

void SheetReader::setCell(int row, int column, const QString &text) {
    if (row < 0 || column < 0)
        return;
    // Rows and columns grow to fit, so cells may be set in any order.
    if (size_t(row) >= rows_.size())
        rows_.resize(size_t(row) + 1);
    QStringList &r = rows_[size_t(row)];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
}

QString SheetReader::numberText(double value) {
    // 12345.0 gives "12345" and 1.5 gives "1.5"; the 1e15 limit keeps the value exact within
    // qint64.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

std::unique_ptr<SheetReader> SheetReader::forFile(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return nullptr;
    }
    const QByteArray head = f.read(8);
    // Only the first eight bytes decide; the file name is never looked at.
    if (head.startsWith("PK"))
        return std::make_unique<XlsxReader>();
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return std::make_unique<XlsReader>();
    if (error)
        *error = QStringLiteral("not a workbook");
    return nullptr;
}
