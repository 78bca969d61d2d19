#pragma once

#include "billheader.h"
#include "billprintdata.h"
#include "repairrecordsub.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

// One stock document as the window edits it, without a widget: its lines with the set of their
// barcodes, the quantity table (one record a product), the totals, the snapshot the change test
// compares with, and what its template is answered with. The window shows it and feeds it the
// header fields it reads from its boxes.
class StockBillModel {
public:
    // The fields of the line grid's rows, and of the quantity grid's rows, in column order.
    static const QStringList &lineFields();
    static const QStringList &quantityFields();

    // The line grid of the stock-in and stock-out (Stock), or of the production requisition and
    // return (Production: barcode, supplier, product number, name, size (规格型号), unit, quantity).
    enum class Layout { Stock, Production };
    void setLayout(Layout layout) { layout_ = layout; }
    Layout layout() const { return layout_; }
    static const QStringList &productionLineFields();
    // The fields of this document's line grid.
    const QStringList &fields() const;

    const QList<RepairRecordsub> &lines() const { return lines_; }
    int lineCount() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }
    bool contains(const QString &barcode) const { return barcodes_.contains(barcode); }

    // Appends a line; a barcode that is in the document already is dropped (false).
    bool add(const RepairRecordsub &line);
    bool add(RepairRecordsub &&line);
    // Room for `count` lines in all, before a large hand-over.
    void reserve(qsizetype count);
    // The saved lines of a loaded document, in place of what it held.
    void setLines(const QList<RepairRecordsub> &lines);
    void removeAt(int row);
    // No lines, no quantity table.
    void clear();
    // The barcodes of the lines not saved yet (state 1), in order.
    QStringList newBarcodes() const;

    // The cells of the line grid, one row a line (lineFields()): the quantity as its shortest
    // decimal text.
    std::vector<QVariantList> lineRows() const;
    // Sum of every line's quantity, as the line grid's footer adds it.
    qint64 lineTotal() const;

    // Builds the quantity table anew from the lines: one record a product ID, in the order of
    // the product's first line, its quantities summed. It stays as built until the next call.
    void rebuildQuantities();
    const QList<RepairRecordsub> &quantities() const { return quantities_; }
    // Brings the quantity table up to the lines appended since it was last built, without going
    // over the others; the rows of the table that changed (new ones at its end) go into
    // `changed`. When lines were removed or replaced since, it is built anew (false).
    bool catchUpQuantities(QList<int> *changed);
    // One row of the quantity grid (quantityFields()).
    static QVariantList quantityRow(const RepairRecordsub &record);
    std::vector<QVariantList> quantityRows() const;
    // Sum of the quantity table, as its grid's footer adds it.
    qint64 quantityTotal() const;

    // Remembers the header fields the change test compares and the lines as they are now.
    void takeSnapshot(const BillHeader &header);
    // Changed: other lines (count or any cell) than at the snapshot, or, for a saved document
    // (`compareHeader`), another number, date, contract, inspection number, person, maker or
    // remark (and process, keeper and the warehouse's name, which only the production documents
    // fill in). Client and warehouse ID are not compared.
    bool isChanged(const BillHeader &now, bool compareHeader) const;

    // The template's variables: the header from `header` (clientName is the client box's text),
    // "TolNum" the quantity table's total, and as many rows as the quantity table, each from the
    // line at that position of `order` (the line grid's shown order; empty: line order).
    BillPrintData printData(const BillHeader &header, const std::vector<int> &order = {}) const;

    // The production documents' template variables: the header, "LibOut" always "zur", and
    // the rows of the quantity table; `negate` (the return) prints the quantities and "TolNum"
    // negated.
    BillPrintData productionPrintData(const BillHeader &header, bool negate) const;

    // A line's cells as the line grid shows them.
    static QVariantList lineRow(const RepairRecordsub &line);
    QVariantList cells(const RepairRecordsub &line) const;

private:
    struct Snapshot {
        QStringList header;
        QDate date;
        QList<QStringList> rows;
    };
    static QStringList headerTexts(const BillHeader &header);
    QList<QStringList> cellTexts() const;
    // Adds the lines from quantitiesFrom_ on to the quantity table; `changed` (when given) gets
    // the rows touched.
    void addQuantities(QSet<int> *changed);
    // Footer sums count the cells that read as non-negative numbers; others count as 0.
    static qint64 footerValue(qint64 quantity) { return quantity >= 0 ? quantity : 0; }

    QList<RepairRecordsub> lines_;
    QSet<QString> barcodes_;
    QList<RepairRecordsub> quantities_;
    // The quantity table's row of each product ID, how many lines it was built from, and whether
    // a line was removed or replaced since.
    QHash<QString, int> quantityAt_;
    int quantitiesFrom_ = 0;
    bool quantitiesStale_ = false;
    Snapshot snapshot_;
    Layout layout_ = Layout::Stock;
};
