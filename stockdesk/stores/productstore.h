#pragma once

#include "productrecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QSqlQuery;
class TdmPublic;

// The statements on tabProduct: the registry's list, its delete and picture look-up, and the
// product editor's load, checks, insert and update with the two pictures. A failed statement
// returns false (or 0) and leaves the engine's text in error(); nothing is shown.
class ProductStore {
public:
    enum class Field { None, Barcode, Name, Ply, DNumber };
    // The registry's stock filter: every product, those with a stock row, those without.
    enum class Stock { All, InStock, NotInStock };

    explicit ProductStore(TdmPublic &dm) : dm_(dm) {}

    // The registry list: products registered between the two days (both included), filtered by
    // stock. Fields in this order: ID, 条码, 产品名称, 样号, 地色, 道数, 规格, 厚度, 尺数, 价格,
    // 生产厂家, PImageExt, PImageExt2. `rows` is left open on the result.
    bool list(const QDate &from, const QDate &to, Stock stock, QSqlQuery *rows);
    // Deletes the products in one transaction: all of them or, when a statement fails, none.
    bool remove(const QList<int> &ids);
    // The stored bytes of picture 1 (PImage) or 2 (PImage2); false also when the row is gone
    // (error() empty then).
    bool pictureBytes(int id, int number, QByteArray *bytes);

    // The first failing check of a save and its message; Field::None when the record may be
    // saved. `loadedNo` is the barcode the row had when loaded (modify mode).
    Field validate(const ProductRecord &record, bool addMode, const QString &loadedNo, QString *message);

    // Whether a product has that barcode in `exists`; false when the look-up failed.
    bool barcodeExists(const QString &productNo, bool *exists);

    // Reads the row; false when it failed (error() set) or the row is gone (error() empty).
    // Stored pictures are written to Images/Temp<ext> and Images/Temp1<ext> and
    // become the record's picture files. `pictureError` tells why one could not be written.
    bool load(int id, ProductRecord *record, QString *pictureError = nullptr);

    // The row without the picture bytes; `id` gets the new ID (0 when it was not inserted).
    bool insert(const ProductRecord &record, int *id);
    bool update(const ProductRecord &record);

    // After an insert or update: the picture files that exist go into PImage / PImage2 of the row.
    bool storePictures(int id, const ProductRecord &record);

    // The code list values of TabGramCode for a type (0 地色, 1 样号), in stored order.
    bool codeList(int typeId, QStringList *values);

    QString error() const { return error_; }

private:
    TdmPublic &dm_;
    QString error_;
};
