#pragma once

#include "billheader.h"
#include "repairrecordsub.h"
#include "stockbillstore.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class TdmPublic;

// The statements of the production documents (tabDuctOut with tabDuctOutSub and tabStorage): the
// requisition (Flag 0) issues items from stock to production for a project, the return (Flag 1)
// takes items back into stock from composite barcodes. Hand-over checks, loading, saving and
// deleting; no widget.
//
// Every statement runs on a query of its own through the data module's run(); a failed one leaves
// the engine's text in error(). Every save and every delete is one transaction. The hand-over
// checks run a few statements per batch of barcodes, with StockBillStore's batch lookups.
//
// A requisition line keeps what the item's stock row held (its ID, warehouse, supplier, receipt
// date, contract, quantity and reservation) so that deleting the requisition puts the row back
// as it was. Books made before the line table had those columns get them on the first save.
class DuctOutStore {
public:
    enum Kind { Requisition = 0, Return = 1 };
    using Check = StockBillStore::Check;
    using Verdict = StockBillStore::Verdict;
    using Seek = StockBillStore::Seek;
    using Outcome = StockBillStore::Outcome;

    DuctOutStore(TdmPublic &dm, Kind kind);
    Kind kind() const { return kind_; }
    QString error() const { return error_; }

    // Largest header ID of this kind plus one ("1" when there is none).
    bool nextId(QString *id);

    // Requisition: each barcode's stock row in that warehouse, with its supplier and product, as
    // the new line. Refused when the item is not in stock there; a failed lookup drops every
    // barcode with error() set.
    QList<Check> checkRequisition(const QStringList &barcodes, const QString &placeId,
                                  const QString &placeName);
    // Return: composite barcodes. Refused when the whole text or the text cut at the comma is in
    // stock, when no supplier has the barcode's account code, when no product has its product
    // code. A failed supplier lookup drops the barcodes still open with error() set; a failed
    // product lookup drops them silently; a failed receipt-date lookup leaves the date empty.
    // A barcode the composite path refuses (other than for being in stock) whose item's latest
    // movement is a requisition comes back by its own text, with the product, supplier, quantity,
    // contract and receipt date of that requisition line.
    QList<Check> checkReturn(const QStringList &barcodes);

    // The header by ID (of this kind), or the nearest one of this kind below (Prior) or above
    // (Next).
    bool loadHeader(Seek seek, const QString &id, BillHeader *header);
    // The saved lines, quantities positive.
    bool loadLines(const QString &id, QList<RepairRecordsub> *lines);

    // The header ID of this kind's document with that number (empty when there is none).
    bool idOfNumber(const QString &number, QString *id);
    // Is the number used by a production document of either kind? A failing lookup counts as
    // used, with error() set.
    bool numberTaken(const QString &number);

    // Why a save was refused (another workstation got there between the hand-over and the save).
    struct SaveRefusal {
        enum Reason { None, NumberTaken, AlreadyInStock, LeftStock, Gone, Missing };
        Reason reason = None;
        QStringList barcodes;
        QString missing; // Missing: the refusal naming the warehouse that is gone
    };
    // New document: header row, counter of the year, the lines; sets header->id. Saved document:
    // the header row and any new lines (Gone when another workstation deleted it; Missing when
    // its warehouse is gone, which is kept from deletion until the save ends). Requisition
    // lines take their values from the stock rows, which go; return lines put their stock rows
    // in. One transaction; nothing is written when a statement fails (error()) or a check
    // refuses (refusal()).
    bool save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines);
    const SaveRefusal &refusal() const { return refusal_; }
    static QString refusalText(const SaveRefusal &refusal);

    // Deletes a saved document by its header ID, when it is each of its items' latest movement
    // and still there (else Refused with `refusal`). Requisition: each stock row comes back as
    // the line kept it, reserved while an order holds the item. Return: the stock rows it made
    // go. One transaction.
    Outcome deleteBill(const BillHeader &header, QString *refusal);

    // The refusal texts of the hand-over.
    static QString notInPlaceText(const QString &placeName, const QString &barcode);
    static QString inStockText(const QString &barcode);

    // The three extra columns of the line table, present or added now.
    bool ensureStockColumns();

private:
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params = {});
    bool exec(const QString &statement, const QVariantList &params = {});
    void transactionFailed(const QString &what);
    bool hasStockColumns();
    // The new lines, taking the movement sequence from `seq` on.
    bool saveRequisitionLines(const QVariant &pid, const QString &placeId, const QStringList &barcodes,
                              qint64 seq);
    bool saveReturnLines(const QVariant &pid, const BillHeader &header, const QList<RepairRecordsub> &lines,
                         qint64 seq);

    // Batch lookups of the return's checks: one value per asked text, in a hash by the text.
    bool suppliers(const QStringList &codes, QHash<QString, QPair<QString, QString>> *found);
    bool products(const QStringList &codes, QHash<QString, RepairRecordsub> *found);
    // The requisition lines that are their items' latest movement, by folded barcode.
    bool issuedLines(const QStringList &barcodes, QHash<QString, RepairRecordsub> *found);
    bool receiptDates(const QStringList &barcodes, QHash<QString, QString> *found);

    TdmPublic &dm_;
    Kind kind_;
    StockBillStore stock_;
    QString error_;
    SaveRefusal refusal_;
    int stockColumns_ = -1; // unknown, 0 absent, 1 present
};
