#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QSqlQuery;
class TdmPublic;

// Reads a whole book and lists every broken invariant, in a few set statements whatever the
// book's size. It changes nothing.
//
// An item's state follows from its movements (see MovementRule): its latest stock movement says
// whether it is in stock and where, and its reservation mark is 1 exactly while an order line
// holds it.
class BookCheck {
public:
    enum class Kind {
        StockDisagrees,   // the stock row disagrees with the item's latest stock movement
        MarkWithoutOrder, // isState 1 with no order line holding the item
        OrderWithoutMark, // an order line holds an item in stock whose mark is 0
        OrphanLine,       // a line whose document header is gone
        RepeatedNumber,   // two documents of one kind under one number
        MissingReference, // a document, stock row, product, client, organisation or person points
                          // at a client, supplier, warehouse, person or category that is gone
    };
    struct Finding {
        Kind kind = Kind::StockDisagrees;
        QString barcode;  // the item, where the finding is about one
        QString document; // "出库单 CK-2026-00001" and the like, where it is about one
        QString text;     // the whole finding in Chinese, as the window and the command line show it
    };

    explicit BookCheck(TdmPublic &dm) : dm_(dm) {}
    QString error() const { return error_; }

    // Every finding, grouped by kind in the order of Kind, then by barcode or document. False
    // with error() set when a statement failed; `findings` then holds what was found before.
    bool run(QList<Finding> *findings);

    // "库存与单据不符" and the like: the kind as the window's group caption.
    static QString kindName(Kind kind);
    // Every kind in the order of Kind.
    static const QList<Kind> &allKinds();
    // The last line of a check: "共 N 项问题", or "帐套检查没有发现问题。" when there is none.
    static QString countText(qsizetype findings);

private:
    // One statement each, in the order of Kind; each appends what it finds.
    bool stockRows(QList<Finding> *findings);
    bool marks(QList<Finding> *findings);
    bool orphanLines(QList<Finding> *findings);
    bool repeatedNumbers(QList<Finding> *findings);
    bool missingReferences(QList<Finding> *findings);
    bool exec(QSqlQuery &query, const QString &statement, const QVariantList &params);

    TdmPublic &dm_;
    QString error_;
};
