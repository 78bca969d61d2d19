#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The cells of the first sheet of a workbook, read whole, as text (numbers as Excel shows a
// general number: 12345, 1.5). Row 0 is the sheet's row 1, column 0 is column A.
class SheetReader {
public:
    virtual ~SheetReader() = default;

    // Reads columns A up to `columns` of every row. False (with error()) when the file is not
    // a workbook of this kind or cannot be read to its end; the whole rows before the damage
    // are then still there.
    virtual bool read(const QString &path, int columns) = 0;

    int rowCount() const { return int(rows_.size()); }
    QString cell(int row, int column) const;
    QString error() const { return error_; }

    // The reader for the file's content (an .xlsx is a zip, an .xls a compound document),
    // whatever its name says; null when it is neither.
    static std::unique_ptr<SheetReader> forFile(const QString &path, QString *error);

    // Excel's general number format: integers without a decimal point.
    static QString numberText(double value);

protected:
    void setCell(int row, int column, const QString &text);
    bool fail(const QString &why) {
        error_ = why;
        return false;
    }

    std::vector<QStringList> rows_;
    QString error_;
};
