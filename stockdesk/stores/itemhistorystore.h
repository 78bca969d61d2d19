#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TdmPublic;

// One event in the life of an item.
struct ItemEvent {
    // The order of events of one day: an item is registered, gets its label, comes into stock
    // (stock-in, production return), is reserved, and leaves (stock-out, requisition).
    enum Kind { Registered, LabelMade, StockIn, Return, Reserved, StockOut, Requisition };

    Kind kind = Registered;
    QString date;       // "yyyy-MM-dd"; empty when the book keeps no date for it (a label)
    QString documentId; // header ID of the document (tabDuctIn, tabDuctOut, tabOrder); empty for none
    QString number;     // document number
    QString place;      // warehouse name
    QString party;      // supplier, client or project
    QString handler;    // the other person of the document (交库人, 接收人, 领料人, 退料人)
    QString maker;      // who made the document (制单人)
    QString quantity;   // quantity moved, as the shortest decimal text
    QString remark;
    qint64 serial = 0;  // row ID, orders events of one kind on one day
    qint64 moveSeq = 0; // the line's place in the book's movement sequence; 0 when it has none
};

// The registry row of an item, with its first picture.
struct ItemProduct {
    QString id;
    QString barcode; // ProductNO as registered
    QString name;
    QString specs;
    QString unit;
    QString color;
    QString ply;
    QString dNumber;
    QString typeNo;
    QString registeredOn; // indate, "yyyy-MM-dd"
    QString pictureExt;
    QByteArray picture;
    bool issuedMark = false; // isOut
};

// Where an item stands now.
struct ItemState {
    bool inStock = false;
    QString place;      // in stock: the warehouse
    QString stockSince; // in stock: the date it came in
    bool reservedMark = false;
    // The last stock movement (stock-in, return, stock-out, requisition): index into
    // ItemHistory::events, -1 when the item never moved.
    int lastMovement = -1;
    // The orders that hold the item, as their numbers with the client.
    QStringList reservedBy;
};

struct ItemHistory {
    QString barcode;
    bool registered = false;
    ItemProduct product;
    QList<ItemEvent> events; // oldest first
    ItemState state;
};

// The whole life of one item barcode, read from every table that records it: the registry row,
// the labels made, the stock documents (stock-in, stock-out), the production documents
// (requisition, return), the order lines and the stock row. One statement a table family, every
// value bound; the events are merged here by date; within a day the registration and the labels
// come first, then the movements in the order they happened (the movement sequence; lines saved
// before it existed come first, by the kind order of ItemEvent, then by row). No widget.
class ItemHistoryStore {
public:
    explicit ItemHistoryStore(TdmPublic &dm) : dm_(dm) {}

    // Reads the history of `barcode` (compared without letter case, trimmed) into `history`.
    // False with error() set when a statement failed; an unknown barcode is no failure: it reads
    // as not registered with no events.
    bool lookUp(const QString &barcode, ItemHistory *history);
    QString error() const { return error_; }

    // Sorts events oldest first: by date, an undated label right after the registration, then
    // by kind, then by row.
    static void sortEvents(QList<ItemEvent> *events, const QString &registeredOn);

    static QString kindText(ItemEvent::Kind kind);
    // The state line the window shows under the list.
    static QString stateText(const ItemHistory &history);
    static QString notRegisteredText(const QString &barcode);
    // Whether an event's document can be opened in its window.
    static bool hasDocument(const ItemEvent &event) { return !event.documentId.isEmpty(); }

private:
    bool readProduct(const QString &barcode, ItemHistory *history);
    bool readLabels(const QString &barcode, ItemHistory *history);
    bool readStockDocuments(const QString &barcode, ItemHistory *history);
    bool readProductionDocuments(const QString &barcode, ItemHistory *history);
    bool readOrders(const QString &barcode, ItemHistory *history);
    bool readStock(const QString &barcode, ItemHistory *history);
    // The bound barcode as the barcode columns compare it (without letter case) on either engine.
    QString codeParam() const;

    TdmPublic &dm_;
    QString error_;
};
