#pragma once

#include <QList>
#include <QString>

class SheetReader;
class TdmPublic;

// The product import from a workbook: columns A..J from row 2 of the first sheet, up to the first
// row whose column B is empty. Each barcode is brought to 14 characters; a barcode already
// registered (letter case aside, as the table compares) is refused and the import goes on. The
// whole import is one transaction, inserted a batch of rows a statement; a row the engine refuses
// costs only itself. Nothing is shown here: the result carries the messages in the order the rows
// gave them, and the window shows them.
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
        // False when the import's transaction failed: nothing of the file is in the book, and
        // `notices` holds the engine's reason only.
        bool stored = true;
        int inserted = 0;
        int refused = 0; // already registered
        int failed = 0;  // insert failed or numbers unreadable
        QList<Notice> notices;

        // The closing message: success when the file could be read to its end and was stored.
        QString summary() const { return !stored ? notStoredText() : readOk ? successText() : failureText(); }
        // Whether the registry list should be read again.
        bool changed() const { return stored && (readOk || inserted > 0); }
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
    static QString notStoredText() { return QStringLiteral("商品资料导入失败，没有导入任何记录！"); }
    static QString refusedTitle() { return QStringLiteral("警告"); }

private:
    struct Line;
    class Batches;

    TdmPublic &dm_;
};
