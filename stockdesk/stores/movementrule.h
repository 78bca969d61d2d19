#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class TdmPublic;

// The one rule every document that moves or reserves an item obeys: its lines may be deleted or
// changed only while, for each of their items, the document's line is the item's latest movement.
// And the reservation mark of a stock row (tabStorage.isState) is never copied: it is 1 exactly
// while some order line holds the item.
//
// Movement lines live in three tables: TabStoreDuct (stock-in, stock-out), tabDuctOutSub
// (production requisition and return) and tabOrderSub (orders). Each line written takes the next
// value of the book's one movement sequence (counter 8 of tabAuthor) into MoveSeq, so that "later"
// is exact across the tables. Lines written before the sequence existed have no MoveSeq; they
// count as older than every line that has one and among themselves by date, then in the order
// in before out, then by line ID.
//
// Concurrency: the first statement of every transaction that writes movement lines or stock rows
// is lock(), which raises the counter row. That row stays locked until the transaction ends, so
// on PostgreSQL two workstations' saves and deletes run one after the other and each statement
// after the lock reads what the other committed; on SQLite the transaction is IMMEDIATE already.
class MovementRule {
public:
    // Document kinds in their same-day order (in before out), as the movement table names them.
    enum Kind { StockIn = 1, Return = 2, Order = 3, Requisition = 4, StockOut = 5 };

    explicit MovementRule(TdmPublic &dm) : dm_(dm) {}
    QString error() const { return error_; }

    // Inside the save's or delete's transaction, before anything is read: takes the book's
    // movement lock and reserves `count` sequence values (0 for a delete). `first` gets the first
    // of them. False with error() set when a statement failed.
    bool lock(qint64 count, qint64 *first = nullptr);

    // The later movement that stops a change: the item, the later document and its date.
    struct Later {
        QString barcode;
        Kind kind = StockIn;
        QString number;
        QString date; // yyyy-MM-dd
    };
    enum class Result { Latest, Later, Failed };
    // Inside the transaction, after lock(): is every line of the document (or only those of
    // `barcodes`, when not empty) its item's latest movement? Later names the first line in
    // document order that is not, with the next movement after it. A few statements whatever the
    // document's size.
    Result firstLater(Kind kind, const QVariant &documentId, const QStringList &barcodes, Later *later);

    // "条码X已有后续单据：出库单 CK-1（2026-01-05），不能删除！" (`action` "删除" or "修改").
    static QString laterText(const Later &later, const QString &action);
    static QString kindName(Kind kind);

    // Sets the reservation mark of the stock rows of these items from the order lines. A few
    // statements per batch.
    bool deriveMarks(const QStringList &barcodes);
    // Sets the mark of the stock rows of the items of a saved document from the order lines, in
    // one statement whatever the document's size.
    bool markDocument(Kind kind, const QVariant &documentId);
    // The mark of the item whose barcode is the SQL expression `code`, for an INSERT ... SELECT
    // or an UPDATE: 1 when an order line holds it, else 0.
    static QString markOf(const QString &code);

    // Every movement line of the book as a derived table with the columns
    //   code  the barcode
    //   seq   MoveSeq, 0 when the line has none
    //   dt    the document's date (the line's date for stock documents), '1900-01-01' when none
    //   kind  Kind
    //   id    the line's ID in its table
    //   pid   the document's header ID
    //   num   the document's number
    //   place where the movement left the item: the warehouse for StockIn and Return, NULL
    //         for the others
    // An item's movements ordered by (seq, dt, kind, id) are in the order they happened; its
    // latest stock movement (kinds other than Order) says whether it is in stock and where.
    // `where` is appended to each of the three branches' WHERE clause with the barcode column
    // written as %1 (for example "%1 IN (SELECT code FROM mine)"); empty for every line.
    static QString movements(const QString &where = QString());

    // The refusal of a save whose document another workstation deleted meanwhile, and of such a
    // delete.
    static QString goneText() { return QStringLiteral("单据已被其他用户删除，没有保存！"); }
    static QString deletedText() { return QStringLiteral("单据已被其他用户删除！"); }

private:
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params);

    TdmPublic &dm_;
    QString error_;
};
