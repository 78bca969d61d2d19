#pragma once

#include "billheader.h"
#include "repairrecordsub.h"

#include <QList>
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

    // The header by ID (stock-in: any kind; stock-out: Flag 1), or the nearest one of this kind
    // below (Prior) or above (Next) `id`. False when there is none (error() empty) or the lookup
    // failed.
    bool loadHeader(Seek seek, const QString &id, BillHeader *header);
    // The saved lines of the document, as state 0 lines. Stock-out quantities come positive.
    bool loadLines(const QString &id, QList<RepairRecordsub> *lines);

    // Is the number used by a document of either kind? A failing lookup counts as used, with
    // error() set.
    bool numberTaken(const QString &number);

    // New document: header row, counter of the year, every line; sets header->id. Saved
    // document: the header row only, plus any new lines. One transaction.
    bool save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines);

    // Deletes a saved document: stock-in when every item is still in stock, stock-out when no
    // item is in stock again (it would stand in stock twice). `placeId`, `clientId` and `date`
    // are what the window shows (the stock-out puts its items back there). `refusal` tells why.
    Outcome deleteBill(const BillHeader &header, const QList<RepairRecordsub> &lines, QString *refusal);
    // Deletes one saved line at once, under the same rules.
    Outcome deleteLine(const BillHeader &header, const RepairRecordsub &line, QString *refusal);

    // The refusal shown when a stock-in item has left stock.
    static QString leftStockText() { return QStringLiteral("已经出库不能删除"); }
    // The refusal when a stock-out item is in stock again.
    static QString backInStockText(const QString &barcode);

    // Quantity as the shortest decimal text: "5", "12.5", "-0.0001".
    static QString quantityText(qint64 tenThousandths);

private:
    bool exec(const QString &statement, const QVariantList &params = {});
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params = {});
    // Whether the barcode has a stock row (any warehouse); false when the lookup failed.
    bool inStock(const QString &barcode, bool *found);
    Verdict productCheck(const QString &barcode, RepairRecordsub *line, QString *refusal);
    bool putBack(const BillHeader &header, const RepairRecordsub &line);
    bool insertRows(const QString &head, const QString &tuple, const std::vector<QVariantList> &rows);
    bool forEachChunk(const QString &head, const QVariantList &values);
    // Records why a transaction could not begin or end.
    void transactionFailed(const QString &what);
    // The query of one hand-over lookup, made anew when the book's connection changed.
    QSqlQuery &lookup(std::optional<QSqlQuery> &slot);

    TdmPublic &dm_;
    Kind kind_;
    QString error_;
    // A hand-over offers thousands of barcodes one by one: its lookups stay prepared in between.
    std::optional<QSqlQuery> stockLookup_, placeLookup_, productLookup_;
};
