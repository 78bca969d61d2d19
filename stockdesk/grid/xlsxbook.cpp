/*
 * Wraps a libxlsxwriter workbook: the constructor creates the file and one bold format, addSheet
 * picks the sheet that later writes go to, and close finishes the file. Each writer does nothing
 * until a sheet exists. After close both pointers are null, so every later call does nothing and
 * the destructor does not close again.
 */
#include "xlsxbook.h"

#include <xlsxwriter.h>

XlsxBook::XlsxBook(const QString &path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    book_ = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    if (!book_)
        error_ = QStringLiteral("不能创建文件");
    else {
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
    }
}

XlsxBook::~XlsxBook() {
    if (book_)
        close();
}

bool XlsxBook::addSheet(const QString &name) {
    if (!book_)
        return false;
    // An empty name passes null so the library chooses the sheet's name; each call replaces the
    // current sheet.
    sheet_ = workbook_add_worksheet(book_, name.isEmpty() ? nullptr : name.toUtf8().constData());
    return sheet_ != nullptr;
}

void XlsxBook::setColumnWidth(int column, double width) {
    if (sheet_)
        worksheet_set_column(sheet_, lxw_col_t(column), lxw_col_t(column), width, nullptr);
}

void XlsxBook::writeText(int row, int column, const QString &text, bool bold) {
    if (sheet_)
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(),
                               bold ? bold_ : nullptr);
}

void XlsxBook::writeNumber(int row, int column, double value) {
    if (sheet_)
        worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, nullptr);
}

bool XlsxBook::close() {
    if (!book_)
        return false;
    const lxw_error err = workbook_close(book_);
    // Cleared before the error check, so even a failed close leaves the object closed.
    book_ = nullptr;
    sheet_ = nullptr;
    if (err != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    return true;
}
