#pragma once

#include "billheader.h"
#include "repairrecordsub.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

class TdmPublic;

// The statements of the stock-in and stock-out documents (tabDuctIn with TabStoreDuct and
// tabStorage): hand-over checks, loading, saving and deleting. No widget: the windows call it,
// tests and benchmarks use it directly.
//
// Every statement runs on a query of its own through the data module's run(). A failed statement
// leaves the engine's text in error() and the call reports it in its result; the store never
// shows a box, the window decides what the user sees.
//
// Every save and every delete is one transaction: it lands whole or leaves every table as it was.
class StockBillStore {
public:
    enum Kind { StockIn = 0, StockOut = 1 };
    enum class Verdict { Accepted, Refused, Dropped };
    enum class Seek { ById, Prior, Next };
    enum class Outcome { Done, Refused, Failed };

    StockBillStore(TdmPublic &dm, Kind kind) : dm_(dm), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The engine's text of the last failed statement; empty after a call that failed without
    // one (a document that does not exist, a refusal).
    QString error() const { return error_; }

    // Largest header ID of tabDuctIn plus one ("1" on an empty table). False when the lookup
    // failed; `id` is then "1".
    bool nextId(QString *id);

    // Stock-in check: not in stock anywhere, registered. On Accepted `line` is the new line.
    // Dropped: the product lookup failed (error() tells why); a failed stock lookup counts as
    // not in stock.
    Verdict checkStockIn(const QString &barcode, RepairRecordsub *line, QString *refusal);
    // Stock-out check: in stock in that warehouse, registered. `placeName` starts the refusal;
    // a failed stock lookup refuses like a missing stock row.
    Verdict checkStockOut(const QString &barcode, const QString &placeId, const QString &placeName,
                          RepairRecordsub *line, QString *refusal);

    // The verdict on one barcode of a hand-over, as checkStockIn / checkStockOut give it.
    struct Check {
        Verdict verdict = Verdict::Dropped;
        RepairRecordsub line;
        QString refusal;
    };
    // The checks of a whole hand-over as a few statements per batch of barcodes: one result per
    // barcode, in order, exactly as the single checks give them. The barcodes are distinct.
    QList<Check> checkStockIn(const QStringList &barcodes);
    QList<Check> checkStockOut(const QStringList &barcodes, const QString &placeId, const QString &placeName);

    // The header by ID (stock-in: any kind; stock-out: Flag 1), or the nearest one of this kind
    // below (Prior) or above (Next) `id`. False when there is none (error() empty) or the lookup
    // failed.
    bool loadHeader(Seek seek, const QString &id, BillHeader *header);
    // The saved lines of the document, as state 0 lines. Stock-out quantities come positive.
    bool loadLines(const QString &id, QList<RepairRecordsub> *lines);

    // Is the number used by a document of either kind? A failing lookup counts as used, with
    // error() set.
    bool numberTaken(const QString &number);

    // Why a save was refused: another workstation got there between the hand-over and the save.
    struct SaveRefusal {
        enum Reason { None, NumberTaken, AlreadyInStock, LeftStock, Gone, Missing };
        Reason reason = None;
        QStringList barcodes;   // AlreadyInStock / LeftStock: the barcodes another document took
        QString proposedNumber; // NumberTaken: the next free number of the document's year
        QString missing;        // Missing: the refusal naming the warehouse or client that is gone
    };

    // New document: header row, counter of the year, every line; sets header->id. Saved
    // document: the header row only, plus any new lines. One transaction, which checks again
    // what the hand-over checked: the warehouse and the supplier or customer it names still
    // exist (Missing otherwise; they are kept from deletion until the save ends), the number is
    // free (new document), no new stock-in item is in stock, every stock-out item is still in
    // stock, a saved document still exists (Gone when another workstation deleted it). False with refusal()
    // set when one is not, with error() set when a statement failed; nothing is written either way.
    bool save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines);
    const SaveRefusal &refusal() const { return refusal_; }
    // The refusal as the window shows it.
    static QString refusalText(const SaveRefusal &refusal, const QString &number);

    // The first number of the kind's sequence of that year that no document uses.
    QString freeNumber(const QDate &date);

    // Deletes a saved document by its ID with the lines it saved, when it is each of its items'
    // latest movement (then a stock-in's items are still in stock, a stock-out's still out); a
    // stock-out puts its items back into the warehouse each line issued them from, under the
    // customer and date of `header` (what the window shows). Refused with `refusal` when a later
    // document moved an item or another workstation deleted the document. One transaction.
    Outcome deleteBill(const BillHeader &header, QString *refusal);
    // Deletes one saved line at once, under the same rules.
    Outcome deleteLine(const BillHeader &header, const RepairRecordsub &line, QString *refusal);

    // The refusal shown when a stock-in item has left stock.
    static QString leftStockText() { return QStringLiteral("已经出库不能删除"); }
    // The refusal when a stock-out item is in stock again.
    static QString backInStockText(const QString &barcode);

    // Quantity as the shortest decimal text: "5", "12.5", "-0.0001".
    static QString quantityText(qint64 tenThousandths);

    // The batch lookups the other stock documents share (the production requisition and return
    // check their hand-overs and saves with them too).
    //
    // Which barcodes have a stock row (in that warehouse when `placeId` is not null); false when
    // the lookup failed. A few statements per batch of barcodes.
    bool stockRows(const QStringList &barcodes, const QString &placeId, QSet<QString> *found);
    // The barcodes that have a stock row (any warehouse), a chunk at a time; inside a save's
    // transaction too.
    bool barcodesInStock(const QStringList &barcodes, QStringList *found);
    // Inside a save's transaction: removes the stock rows (in that warehouse only), collecting the
    // barcodes removed.
    bool removeStock(const QStringList &barcodes, const QString &placeId, QStringList *removed);
    // Barcodes one batch lookup takes at once, and the head of such a lookup: a table r(code) of
    // `count` bound barcodes ("WITH r(code) AS (VALUES (?), (?), ...)"), compared as the barcode
    // columns compare (without letter case) on either engine.
    static constexpr int kLookupBatch = 1000;
    static QString codeTable(const TdmPublic &dm, qsizetype count);

private:
    // Inside the delete's transaction: Done when the document's lines (or its line of `barcode`,
    // when not null) may be deleted, Refused with the reason, Failed when a lookup failed.
    Outcome checkDeletable(const QVariant &id, const QString &barcode, QString *refusal);
    // The whole document (null `barcode`) or its one line.
    Outcome deleteRows(const BillHeader &header, const QString &barcode, QString *refusal);
    bool exec(const QString &statement, const QVariantList &params = {});
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params = {});
    // The product checks of the barcodes whose checks are still Dropped: Accepted with the line,
    // or Refused; a failed lookup leaves them Dropped.
    void productChecks(const QStringList &barcodes, QList<Check> *checks);
    // A deleted stock-out's items (or its one of `barcode`) back in stock, in two statements.
    bool putBack(const BillHeader &header, const QString &barcode);
    bool insertRows(const QString &head, const QString &tuple, const std::vector<QVariantList> &rows);
    bool forEachChunk(const QString &head, const QVariantList &values);
    // Records why a transaction could not begin or end.
    void transactionFailed(const QString &what);
    // The query of one hand-over lookup, made anew when the book's connection changed.
    QSqlQuery &lookup(std::optional<QSqlQuery> &slot);

    TdmPublic &dm_;
    Kind kind_;
    QString error_;
    SaveRefusal refusal_;
    // A hand-over offers thousands of barcodes: its lookups stay prepared in between.
    std::optional<QSqlQuery> stockLookup_, productLookup_;
};
