#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class TdmPublic;

// The list of items a customer looked at: a temporary table (MyTable: ID, BarRecNo, pNumber) of
// the book's connection, which the browsing window creates when it opens and drops when it
// closes, so that it lives exactly as long as the window and no other workstation sees it. Each
// barcode is kept once. A failed statement returns false and leaves the engine's text in error().
class BrowseList {
public:
    explicit BrowseList(TdmPublic &dm) : dm_(dm) {}

    // An empty list (one left behind by an earlier window is dropped first).
    bool create();
    bool drop();

    // Keeps the barcode without blanks and control characters around it, unless it is empty or
    // kept already.
    bool addBarcode(const QString &text);
    // The same for a whole list, many rows a statement.
    bool addBarcodes(const QStringList &texts);
    bool removeBarcodes(const QStringList &barcodes);
    // Every kept barcode, in the order kept (registered or not).
    bool barcodes(QStringList *out);

    // The rows of the browsing grid, one joined statement: every kept barcode that a product has,
    // in the order kept, with the product's data, the name of the customer with that ID, the
    // product's picture extensions and ID, and the reservation mark of its stock row ("1", "0",
    // or empty when the item is not in stock). Fields: see listFields().
    bool list(const QString &clientId, std::vector<QVariantList> *rows);
    static const QStringList &listFields();

    QString error() const { return error_; }

    // Rows one statement carries.
    static constexpr int kChunk = 500;

private:
    QString tableRef() const;

    TdmPublic &dm_;
    QString error_;
};
