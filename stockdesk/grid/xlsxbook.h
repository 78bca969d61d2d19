#pragma once

#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// An .xlsx workbook written through libxlsxwriter. The library is loaded with its own symbol
// scope first: it brings the system minizip, while QuaZip (which reads workbooks in the same
// process) exports minizip functions of the same names with another file layer; bound
// normally, libxlsxwriter would call into QuaZip's copies and crash.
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
