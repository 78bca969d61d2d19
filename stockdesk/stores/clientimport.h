#pragma once

#include <QList>
#include <QSet>
#include <QString>

class SheetReader;
class TdmPublic;

// The client import from a workbook: columns A..O from row 2 of the first sheet, up to the first
// row whose column A is empty, as customers (CSFlag 0) without a category. A row without a client
// number gets the row count brought to four digits ("0001"); a number already in the table (or
// given earlier in the file) is replaced by five digits of the clock until it is free. A credit
// limit (D) or rebate (E) that is not a number costs only its row, with a message. The whole
// import is one transaction, inserted a batch of rows a statement; a row the engine refuses costs
// only itself. Nothing is shown here: the window shows the result's messages.
class ClientImport {
public:
    struct Notice {
        enum class Kind {
            Unreadable, // D or E not a number: a warning
            StoreError, // a failed statement, the engine's text
        };
        Kind kind;
        QString text;
    };
    struct Result {
        bool readOk = true; // the file is a workbook and was read to its end
        bool stored = true; // false: the transaction failed, nothing of the file is in the book
        int inserted = 0;
        int failed = 0;
        QList<Notice> notices;
        QStringList numbers; // the client numbers inserted, in row order

        QString summary() const { return !stored ? notStoredText() : readOk ? successText() : failureText(); }
        bool changed() const { return stored && (readOk || inserted > 0); }
    };

    explicit ClientImport(TdmPublic &dm) : dm_(dm) {}

    Result importFile(const QString &path);
    Result importRows(const SheetReader &sheet);

    static constexpr int kColumns = 15; // A..O
    static QString successText() { return QStringLiteral("客户数据成功导入！"); }
    static QString failureText() { return QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."); }
    static QString notStoredText() { return QStringLiteral("客户数据导入失败，没有导入任何记录！"); }

    // A free five-digit number taken from the clock; `taken` holds case-folded numbers.
    static QString clockNumber(const QSet<QString> &taken);

private:
    TdmPublic &dm_;
};
