#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class QSqlQuery;
class TdmPublic;

// The holding area of barcodes brought in from the terminal, a file or a document: the table
// tabGetTxt, each barcode once, and its check against the stock table. Plain rules on the data
// module, usable without a window. A failed statement returns false and leaves the engine's text
// in error(); nothing is shown. Many barcodes cost a few statements, not one each.
class HoldingArea {
public:
    explicit HoldingArea(TdmPublic &dm) : dm_(dm) {}

    // A barcode without the blanks and control characters around it.
    static QString cleanBarcode(const QString &text);

    // Holds one barcode (today's date as CrtDate) unless it is held already or empty after
    // cleaning. False only when the statement failed. `added` (when given) says whether it is
    // held now and was not before.
    bool addBarcode(const QString &text, bool *added = nullptr);
    // Every text of the list as addBarcode does, in one transaction: either all are held or, when
    // a statement fails, none (the caller keeps its source). `added` gets the number of barcodes
    // held now that were not before, `alreadyHeld` the number that were.
    bool addBarcodes(const QStringList &texts, int *added = nullptr, int *alreadyHeld = nullptr);

    // Takes the barcodes out of the holding area in one transaction: all of them or, when a
    // statement fails, none. `removed` gets those that were held, as they were held; the others
    // were not there (any more).
    bool removeBarcodes(const QStringList &barcodes, QStringList *removed = nullptr);

    // The rows of the import window's list: every held barcode in the order it was held, with
    // the data of its product (BarRecNo, ProductNO, ProductName, specs, Ply, ColorText, dNumber,
    // TypeNO). A barcode that no product has comes with ProductNO and the rest null.
    bool heldList(QStringList *fields, std::vector<QVariantList> *rows);
    static bool isRegistered(const QVariantList &row) { return !row.value(1).isNull(); }
    // The row of heldList() for one held barcode; false when the statement failed, an empty row
    // when it is not held.
    bool heldRow(const QString &barcode, QVariantList *row);

    // Stock check, one statement a side: held barcodes that are not in stock, and stock barcodes
    // not held, each in ascending order. Both empty: the two sides agree.
    bool compareWithStock(QStringList *heldOnly, QStringList *stockOnly);
    bool heldNotInStock(QStringList *barcodes);
    bool stockNotHeld(QStringList *barcodes);

    // The engine's text of the last failed statement.
    QString error() const { return error_; }

    static QString today();

    // Rows one statement of a batch carries.
    static constexpr int kRowsPerStatement = 1000;

private:
    bool holdInBatches(QSqlQuery &q, const QStringList &barcodes, int *inserted);
    bool holdStaged(QSqlQuery &q, const QStringList &barcodes, int *inserted);
    bool stage(QSqlQuery &q, const QStringList &barcodes);
    bool unstage(QSqlQuery &q);
    bool readColumn(const QString &statement, QStringList *out);

    TdmPublic &dm_;
    QString error_;
};
