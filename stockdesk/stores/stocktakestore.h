#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TdmPublic;

// The explained stocktake: the held barcodes (tabGetTxt, what was counted) against the stock of
// one warehouse, every difference with the reason the book gives for it. No widget.
//
// A held barcode that is not in this warehouse's stock is explained by the first of these that
// holds, strongest evidence first:
//   1. it is in stock in another warehouse (moved without a document);
//   2. its last movement issued it: a stock-out (to a client) or a production requisition;
//   3. an order lists it (reserved, then not delivered through a document);
//   4. it was received once but left stock without an issuing document;
//   5. it is registered in tabProduct but no document ever received it;
//   6. it is not registered at all.
// A barcode in this warehouse's stock that is not held is missing, with the last document that
// moved it.
//
// The whole explanation is two statements, whatever the number of barcodes: one for the held
// side and one for the stock side, each a set query joining the holding table, the stock and the
// movement tables (the last movement of each barcode picked on the server).
class StocktakeStore {
public:
    enum class Kind { OtherPlace, Issued, Reserved, LeftStock, NeverReceived, Unregistered, Missing };
    // The kind of a document that moved an item.
    enum class DocumentKind { None, StockIn, StockOut, Requisition, Return };

    struct Difference {
        QString barcode;
        QString productName; // empty when not registered
        bool registered = false;
        Kind kind = Kind::Missing;
        QString placeId;   // OtherPlace: where it is
        QString placeName; // OtherPlace
        DocumentKind documentKind = DocumentKind::None;
        QString documentNo; // the issuing, reserving or last document
        QString date;       // its date, yyyy-MM-dd
        QString party;      // the client, receiving unit or ordering client
    };

    explicit StocktakeStore(TdmPublic &dm) : dm_(dm) {}

    // Every difference between the held barcodes and the stock of `placeId`: the held side first,
    // then the missing ones, each in barcode order. False with error() set when a statement
    // failed; `out` is then empty (half an explanation would mislead).
    bool explain(const QString &placeId, QList<Difference> *out);

    // The engine's text of the last failed statement.
    QString error() const { return error_; }

    // The explanation as the window shows it, e.g. 已由出库单 CK-2026-00001 发给客户“华东纺织”.
    static QString explanation(const Difference &d);
    // The short name of a kind, which the window groups and filters by.
    static QString kindText(Kind kind);
    static QString documentKindText(DocumentKind kind);
    // Whether a difference is on the held side (found: scanned but not in this warehouse).
    static bool isFound(Kind kind) { return kind != Kind::Missing; }
    // Whether a stock-in can take the item into stock, as its own check does: in stock nowhere
    // and registered.
    static bool stockInTakes(const Difference &d) {
        return d.registered && (d.kind == Kind::Issued || d.kind == Kind::Reserved ||
                                d.kind == Kind::LeftStock || d.kind == Kind::NeverReceived);
    }
    static const QList<Kind> &allKinds();

private:
    bool explainHeld(const QString &placeId, QList<Difference> *out);
    bool explainMissing(const QString &placeId, QList<Difference> *out);

    TdmPublic &dm_;
    QString error_;
};
