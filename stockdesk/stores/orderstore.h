#pragma once

#include "orderrec.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TdmPublic;

// The statements of customer orders (tabOrder with tabOrderSub) and of the reservation mark they
// put on stock rows (tabStorage.isState): hand-over lookups, loading, saving and deleting. No
// widget; a failed statement leaves the engine's text in error().
//
// Every save and every delete is one transaction. An item stays marked reserved exactly while an
// order line holds its barcode: a save sets the mark of its items and a save or delete that
// takes lines away clears the mark of the items no order line holds any more.
class OrderStore {
public:
    enum class Verdict { Accepted, Refused, Dropped };
    enum class Seek { ById, Prior, Next };
    enum class SaveResult { Saved, NumberTaken, Gone, Refused, Failed };
    enum class Outcome { Done, Refused, Failed };

    explicit OrderStore(TdmPublic &dm) : dm_(dm) {}

    QString error() const { return error_; }
    // Why the last save or delete was refused (Refused), as the window shows it.
    QString refusal() const { return refusal_; }
    static QString goneText();

    // Largest ID of tabOrder plus one ("1" on an empty table); false when the lookup failed.
    bool nextId(QString *id);

    // The verdict on one barcode of a hand-over: Accepted with the line (empty remark), Refused
    // when no product has the barcode, Dropped when the lookup failed.
    struct Check {
        Verdict verdict = Verdict::Dropped;
        OrderRec line;
        QString refusal;
    };
    // One result per distinct barcode, in order, a few statements per batch.
    QList<Check> check(const QStringList &barcodes);

    // The order that holds an item: the latest order line of its barcode, unless a stock-out of
    // the item came after it (the order is then served or passed by).
    struct Holder {
        QString orderId;
        QString number;
        QString client;
    };
    // The holders of those barcodes that have one, by case-folded barcode; a few statements per
    // batch. False with error() set when the look-up failed.
    bool holders(const QStringList &barcodes, QHash<QString, Holder> *found);
    // "条码X已被订单N（客户C）预订"
    static QString heldText(const QString &barcode, const Holder &holder);
    static QString notRegisteredText(const QString &barcode);

    // The order by ID, or the nearest one below (Prior) or above (Next) `id`. False when there is
    // none (error() empty) or the lookup failed.
    bool loadHeader(Seek seek, const QString &id, OrderHeader *header);
    // The lines whose barcode has a product row, in the order they were saved.
    bool loadLines(const QString &id, QList<OrderRec> *lines);

    // Is the number used by an order? A failing lookup counts as used, with error() set.
    bool numberTaken(const QString &number);

    // New order: the header row and every line, header->id set from the new row. Saved order:
    // the header row updated and its lines written anew (a kept line keeps its place in the
    // movement sequence). Every item of the lines is marked reserved; items whose lines went away
    // lose the mark unless another order holds them. One transaction; nothing is written unless
    // Saved: NumberTaken (a new order whose number another order has), Gone (another
    // workstation deleted the saved order), Refused (a line that went away is not its item's
    // latest movement, refusal() says which; or the customer it names from the list is gone; a
    // customer named is kept from deletion until the save ends), Failed (error()).
    SaveResult save(OrderHeader *header, bool isNew, const QList<OrderRec> &lines);

    // Deletes the order with its lines and clears the mark of the items no other order holds,
    // when the order is each of its items' latest movement (else Refused with refusal()), and
    // still there. One transaction; Failed with error() when a statement failed.
    Outcome deleteOrder(const QString &id);

    // Rows a multi-row statement carries.
    static constexpr int kChunk = 250;

private:
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params = {});
    // `head` followed by "(?, ?, ...)" for each chunk of `values`.
    bool forEachChunk(const QString &head, const QString &tail, const QStringList &values);
    // The barcodes of an order's saved lines.
    bool lineBarcodes(const QVariant &id, QStringList *barcodes);
    void transactionFailed(const QString &what);

    TdmPublic &dm_;
    QString error_;
    QString refusal_;
};
