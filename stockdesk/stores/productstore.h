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
    // Deletes the products in one transaction with their "删除" rows of the operation log (WinFlag
    // `winFlag`): all of them or, when a statement fails, none and no log row. Refused whole
    // (refused() true, the text naming the first such product and what holds it in error()) when
    // one of them is in stock or on a stock-in, stock-out, requisition, return or order: its
    // stock row and lines would be left naming a product that is gone. The rows are claimed
    // before the check.
    bool remove(const QList<int> &ids, const QString &winFlag);
    bool refused() const { return refused_; }
    // "条码为B的商品“N”在仓库“主仓库”的库存中，不能删除！没有删除任何商品。"
    static QString inUseText(const QString &barcode, const QString &name, const QString &holder);
    // The stored bytes of picture 1 (PImage) or 2 (PImage2); false also when the row is gone
    // (error() empty then).
    bool pictureBytes(int id, int number, QByteArray *bytes);

    // The first failing check of a save and its message; Field::None when the record may be
    // saved. `loadedNo` is the barcode the row had when loaded (modify mode).
    Field validate(const ProductRecord &record, bool addMode, const QString &loadedNo, QString *message);

    // Whether a product has that barcode in `exists`; false when the look-up failed.
    bool barcodeExists(const QString &productNo, bool *exists);

    // Reads the row with its pictures; false when it failed (error() set) or the row is gone
    // (error() empty). A picture comes with its bytes when PImage is not null and PImageExt not
    // empty (the same for picture 2); PImageExt is kept either way.
    bool load(int id, ProductRecord *record);

    // The row with the pictures that have bytes; `id` gets the new ID (0 when it was not inserted).
    bool insert(const ProductRecord &record, int *id);
    // The row by its ID; a picture without bytes keeps what is stored.
    bool update(const ProductRecord &record);

    // A price as typed: read as DelFormat reads currency (the first "￥" and every "," left out),
    // blanks around it ignored, empty as 0. False when what is left is no number.
    static bool parsePrice(const QString &typed, qint64 *tenThousandths);

    QString error() const { return error_; }

private:
    TdmPublic &dm_;
    QString error_;
    bool refused_ = false;
};
