#pragma once

#include <QList>
#include <QString>

class SheetReader;
class TdmPublic;

// The product import from a workbook: columns A..J from row 2 of the first sheet, up to the first
// row whose column B is empty. Each barcode is brought to 14 characters; a barcode already
// registered is refused and the import goes on. Nothing is shown here: the result carries the
// messages in the order the rows gave them, and the window shows them.
class ProductImport {
public:
    // One message of the import for the user.
    struct Notice {
        enum class Kind {
            Refused,    // already registered: a question box "警告" with OK and Cancel
            Unreadable, // 尺数 or 价格 not a number: a warning
            StoreError, // a failed statement, the engine's text
        };
        Kind kind;
        QString text;
    };
    struct Result {
        bool readOk = true;
        int inserted = 0;
        int refused = 0; // already registered
        int failed = 0;  // insert failed or numbers unreadable
        QList<Notice> notices;

        // The closing message: success when the file could be read to its end.
        QString summary() const { return readOk ? successText() : failureText(); }
        // Whether the registry list should be read again.
        bool changed() const { return readOk || inserted > 0; }
    };

    explicit ProductImport(TdmPublic &dm) : dm_(dm) {}

    // Reads the file and inserts its rows.
    Result importFile(const QString &path);
    // The rows of a sheet already read.
    Result importRows(const SheetReader &sheet);

    // Column A as stored: trimmed, then exactly 14 characters.
    static QString barcodeOf(const QString &cell);

    static QString failureText() { return QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."); }
    static QString successText() { return QStringLiteral("商品资料成功导入！"); }
    static QString refusedTitle() { return QStringLiteral("警告"); }

private:
    TdmPublic &dm_;
};
