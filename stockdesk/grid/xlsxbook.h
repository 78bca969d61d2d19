#pragma once

#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// An .xlsx workbook written through libxlsxwriter. It zips with the system minizip, the same
// library the workbook reader (masterdata/xlsxreader.cpp) unzips with: the process must hold
// no second copy of minizip's functions (QuaZip bundles one under the same names), or one
// library's calls would land in the other's copy.
class XlsxBook {
public:
    explicit XlsxBook(const QString &path);
    ~XlsxBook();
    bool isOpen() const { return book_ != nullptr; }
    QString error() const { return error_; }

    bool addSheet(const QString &name);
    void setColumnWidth(int column, double width);
    void writeText(int row, int column, const QString &text, bool bold = false);
    void writeNumber(int row, int column, double value);
    // Finishes the file; false (with error()) when it could not be written completely.
    bool close();

    XlsxBook(const XlsxBook &) = delete;
    XlsxBook &operator=(const XlsxBook &) = delete;

private:
    lxw_workbook *book_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *bold_ = nullptr;
    QString error_;
};
