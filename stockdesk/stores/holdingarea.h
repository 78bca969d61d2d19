#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class TdmPublic;

// The holding area of barcodes brought in from the terminal, a file or a document: the table
// tabGetTxt, each barcode once, and its check against the stock table. Plain rules on the data
// module, usable without a window. A failed statement returns false and leaves the engine's text
// in error(); nothing is shown.
class HoldingArea {
public:
    explicit HoldingArea(TdmPublic &dm) : dm_(dm) {}

    // A barcode without the blanks and control characters around it.
    static QString cleanBarcode(const QString &text);

    // Holds one barcode (today's date as CrtDate) unless it is held already or empty after
    // cleaning. False only when the statement failed.
    bool addBarcode(const QString &text);
    // Every text of the list as addBarcode does, in one transaction: either all are held or, when
    // a statement fails, none (the caller keeps its source).
    bool addBarcodes(const QStringList &texts);

    // Drops the barcodes from the holding area in one transaction.
    bool removeBarcodes(const QStringList &barcodes);

    // The rows of the import window's list: held barcodes of registered products with their
    // product data (ProductNo twice, name, specs, Ply, ColorText, dNumber, TypeNO).
    bool heldProducts(QStringList *fields, std::vector<QVariantList> *rows);

    // Stock check: held barcodes that are not in stock, and stock barcodes not held, each in
    // ascending order.
    bool heldNotInStock(QStringList *barcodes);
    bool stockNotHeld(QStringList *barcodes);
    // Whether the two sides differ at all; false when a look-up failed.
    bool differs(bool *result);

    // The engine's text of the last failed statement.
    QString error() const { return error_; }

    static QString today();

    // Rows one statement of addBarcodes holds.
    static constexpr int kRowsPerStatement = 500;

private:
    bool readColumn(const QString &statement, QStringList *out);

    TdmPublic &dm_;
    QString error_;
};
