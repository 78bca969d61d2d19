#include "xlsxbook.h"

#include <xlsxwriter.h>

#include <dlfcn.h>

namespace {

struct Lxw {
    decltype(&workbook_new_opt) newOpt = nullptr;
    decltype(&workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&format_set_bold) setBold = nullptr;
    decltype(&worksheet_set_column) setColumn = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) strerror = nullptr;
    bool ok = false;
    QString why;

    Lxw() {
        void *h = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!h)
            h = dlopen("libxlsxwriter.so", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!h) {
            why = QString::fromLocal8Bit(dlerror());
            return;
        }
        auto get = [h](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
            return fn != nullptr;
        };
        ok = get(newOpt, "workbook_new_opt") && get(addWorksheet, "workbook_add_worksheet") &&
             get(addFormat, "workbook_add_format") && get(setBold, "format_set_bold") &&
             get(setColumn, "worksheet_set_column") && get(writeString, "worksheet_write_string") &&
             get(writeNumber, "worksheet_write_number") && get(close, "workbook_close") &&
             get(strerror, "lxw_strerror");
        if (!ok)
            why = QStringLiteral("libxlsxwriter 版本不符");
    }
};

const Lxw &lxw() {
    static const Lxw api;
    return api;
}

} // namespace

XlsxBook::XlsxBook(const QString &path) {
    if (!lxw().ok) {
        error_ = QStringLiteral("不能加载 Excel 写入库: %1").arg(lxw().why);
        return;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    book_ = lxw().newOpt(path.toLocal8Bit().constData(), &options);
    if (!book_)
        error_ = QStringLiteral("不能创建文件");
    else {
        bold_ = lxw().addFormat(book_);
        lxw().setBold(bold_);
    }
}

XlsxBook::~XlsxBook() {
    if (book_)
        close();
}

bool XlsxBook::addSheet(const QString &name) {
    if (!book_)
        return false;
    sheet_ = lxw().addWorksheet(book_, name.isEmpty() ? nullptr : name.toUtf8().constData());
    return sheet_ != nullptr;
}

void XlsxBook::setColumnWidth(int column, double width) {
    if (sheet_)
        lxw().setColumn(sheet_, lxw_col_t(column), lxw_col_t(column), width, nullptr);
}

void XlsxBook::writeText(int row, int column, const QString &text, bool bold) {
    if (sheet_)
        lxw().writeString(sheet_, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(),
                          bold ? bold_ : nullptr);
}

void XlsxBook::writeNumber(int row, int column, double value) {
    if (sheet_)
        lxw().writeNumber(sheet_, lxw_row_t(row), lxw_col_t(column), value, nullptr);
}

bool XlsxBook::close() {
    if (!book_)
        return false;
    const lxw_error err = lxw().close(book_);
    book_ = nullptr;
    sheet_ = nullptr;
    if (err != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw().strerror(err));
        return false;
    }
    return true;
}
