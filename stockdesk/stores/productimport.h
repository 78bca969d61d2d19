#pragma once

#include <QString>

#include <functional>

class QWidget;
class SheetReader;

// The product import from a workbook: columns A..J from row 2 of the first sheet, up to the first
// row whose column B is empty. Each barcode is brought to 14 characters; a barcode already
// registered is refused with a message and the import goes on.
class ProductImport {
public:
    struct Result {
        bool readOk = true;
        int inserted = 0;
        int refused = 0; // already registered
        int failed = 0;  // insert failed or numbers unreadable
    };

    // The whole command: reads the file, inserts, then (when it could be read) calls `refresh`
    // and shows "商品资料成功导入！"; an unreadable file shows the failure message instead.
    static Result importFile(const QString &path, QWidget *parent, const std::function<void()> &refresh);

    // The rows of a sheet already read.
    static Result importRows(const SheetReader &sheet, QWidget *parent);

    // Column A as stored: trimmed, then exactly 14 characters.
    static QString barcodeOf(const QString &cell);

    static QString failureText() { return QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."); }
    static QString successText() { return QStringLiteral("商品资料成功导入！"); }
};
