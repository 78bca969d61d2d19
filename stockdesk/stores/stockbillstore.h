#pragma once

#include "billheader.h"
#include "repairrecordsub.h"

#include <QList>
#include <QString>
#include <QStringList>

class TdmPublic;

// The statements of the stock-in and stock-out documents (tabDuctIn with TabStoreDuct and
// tabStorage): hand-over checks, loading, saving and deleting. No widget: the windows call it,
// tests and benchmarks use it directly.
//
// Every save and every delete is one transaction: it lands whole or leaves every table as it was.
class StockBillStore {
public:
    enum Kind { StockIn = 0, StockOut = 1 };
    enum class Verdict { Accepted, Refused, Dropped };
    enum class Seek { ById, Prior, Next };
    enum class Outcome { Done, Refused, Failed };

    explicit StockBillStore(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }

    // Largest header ID of tabDuctIn plus one ("1" on an empty table).
    static QString nextId();

    // Stock-in check: not in stock anywhere, registered. On Accepted `line` is the new line.
    Verdict checkStockIn(const QString &barcode, RepairRecordsub *line, QString *refusal) const;
    // Stock-out check: in stock in that warehouse, registered. `placeName` starts the refusal.
    Verdict checkStockOut(const QString &barcode, const QString &placeId, const QString &placeName,
                          RepairRecordsub *line, QString *refusal) const;

    // The header by ID (stock-in: any kind; stock-out: Flag 1), or the nearest one of this kind
    // below (Prior) or above (Next) `id`. False when there is none or the lookup failed.
    bool loadHeader(Seek seek, const QString &id, BillHeader *header) const;
    // The saved lines of the document, as state 0 lines. Stock-out quantities come positive.
    bool loadLines(const QString &id, QList<RepairRecordsub> *lines) const;

    // Is the number used by a document of either kind? A failing lookup counts as used.
    static bool numberTaken(const QString &number);

    // New document: header row, counter of the year, every line; sets header->id. Saved
    // document: the header row only, plus any new lines. One transaction.
    bool save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines) const;

    // Deletes a saved document: stock-in when every item is still in stock, stock-out when no
    // item is in stock again (it would stand in stock twice). `placeId`, `clientId` and `date`
    // are what the window shows (the stock-out puts its items back there). `refusal` tells why.
    Outcome deleteBill(const BillHeader &header, const QList<RepairRecordsub> &lines, QString *refusal) const;
    // Deletes one saved line at once, under the same rules.
    Outcome deleteLine(const BillHeader &header, const RepairRecordsub &line, QString *refusal) const;

    // The refusal shown when a stock-in item has left stock.
    static QString leftStockText() { return QStringLiteral("已经出库不能删除"); }
    // The refusal when a stock-out item is in stock again.
    static QString backInStockText(const QString &barcode);

    // Quantity as the shortest decimal text: "5", "12.5", "-0.0001".
    static QString quantityText(qint64 tenThousandths);

private:
    // Whether the barcode has a stock row (any warehouse); false when the lookup failed.
    static bool inStock(const QString &barcode, bool *found);
    bool putBack(const BillHeader &header, const RepairRecordsub &line) const;

    Kind kind_;
};
