/*
 * ProductStore runs the registry's and the product editor's statements on tabProduct. Each method
 * takes a fresh query from dm_, runs one or a few parameterised statements through dm_.run and
 * reports through its bool return, the failure text going to error_. remove is the involved path:
 * inside a SaveTransaction it claims the rows through NamedRows, refuses the whole batch when any
 * product is still referenced by stock or document lines, then writes one log row per product and
 * deletes, in chunks of kIdsPerStatement ids. load, insert and update carry the two pictures,
 * where empty bytes bind as null.
 */
#include "productstore.h"

#include "deskkit.h"
#include "dmpublic.h"
#include "money.h"
#include "namedrows.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

bool ProductStore::list(const QDate &from, const QDate &to, Stock stock, QSqlQuery *rows) {
    QString sql = QStringLiteral("SELECT ID, ProductNO as 条码, ProductName as 产品名称,typeNO as "
                                 "样号,ColorText as 地色,dnumber as 道数, "
                                 "specs as 规格,Ply as 厚度, chishu as 尺数,SellPrice as 价格,CUnit as "
                                 "生产厂家, PImageExt, PImageExt2 "
                                 "FROM tabProduct WHERE indate >= ? AND indate <= ?");
    // NotInStock leaves null BarRecNO out of the subquery because NOT IN over a set holding a null
    // matches no row at all.
    if (stock == Stock::InStock)
        sql += QStringLiteral(" AND ProductNO IN (SELECT BarRecNO FROM tabStorage)");
    else if (stock == Stock::NotInStock)
        sql += QStringLiteral(
            " AND ProductNO NOT IN (SELECT BarRecNO FROM tabStorage WHERE BarRecNO IS NOT NULL)");
    *rows = dm_.storeQuery();
    return dm_.run(*rows, sql, {from, to}, &error_);
}

namespace {

// IDs bound in one statement of a delete: a few statements for any number of rows, well inside
// every engine's limit on bound values.
constexpr qsizetype kIdsPerStatement = 500;

// marks(3) gives "?, ?, ?"; chunks are never empty, since the loops run only while from <
// ids.size().
QString marks(qsizetype n) {
    QString out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return out;
}

} // namespace

bool ProductStore::remove(const QList<int> &ids, const QString &winFlag) {
    // Cleared first, so a caller reading error() or refused() after this call never sees the state
    // of an earlier one.
    error_.clear();
    refused_ = false;
    if (ids.isEmpty())
        return true;
    // The queries before the transaction: leaving early rolls back first, and a server refuses to
    // free a prepared statement inside an aborted transaction.
    QSqlQuery log = dm_.storeQuery();
    QSqlQuery del = dm_.storeQuery();
    // Each return false after this point leaves the transaction uncommitted, which per the note
    // above rolls everything back.
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        const QString why = dm_.database().lastError().text();
        // Some drivers give no text for a failed begin; the fixed message then stands in.
        error_ = why.isEmpty() ? QStringLiteral("事务处理失败") : why;
        return false;
    }
    // The log row of each product as WriteOperLog writes one, but checked and set-based: it names
    // the row as it is just before it goes, and leaves with the delete when that fails.
    const QVariantList who = {dm_.CurrentAcct.isNull() ? QStringLiteral("") : dm_.CurrentAcct,
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                              dm_.LocalIP, winFlag};
    // Claimed first, then checked: what holds a product is looked up by its barcode.
    NamedRows named(dm_);
    // A failed claim returns with NamedRows' own text, nothing done yet.
    if (!named.claim(NamedRows::Table::Product, ids)) {
        error_ = named.error();
        return false;
    }
    // Every chunk is checked before any delete, so a refusal found in a later chunk still leaves
    // every row in place; 1200 ids make chunks of 500, 500 and 200.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const QList<int> chunk = ids.mid(from, kIdsPerStatement);
        QVariantList idValues;
        for (int id : chunk)
            idValues << id;
        // Returns at most one row, the lowest ID in the chunk that has a stock row or a stock-in,
        // stock-out or order line; columns 2 to 5 say what holds it.
        if (!dm_.run(
                log,
                QStringLiteral(
                    "SELECT p.ProductNO, p.ProductName, "
                    "(SELECT COALESCE(pl.PlaceName, '') FROM tabStorage s LEFT JOIN tabPlace pl ON pl.ID = "
                    "s.PlaceID WHERE s.BarRecNo = p.ProductNO LIMIT 1), "
                    "(SELECT d.InComeNo FROM TabStoreDuct l INNER JOIN tabDuctIn d ON d.ID = l.PID "
                    "WHERE l.BarCode = p.ProductNO ORDER BY l.ID LIMIT 1), "
                    "(SELECT d.OutComeNo FROM tabDuctOutSub l INNER JOIN tabDuctOut d ON d.ID = l.PID "
                    "WHERE l.BarCode = p.ProductNO ORDER BY l.ID LIMIT 1), "
                    "(SELECT o.OrderNo FROM tabOrderSub l INNER JOIN tabOrder o ON o.ID = l.Pid "
                    "WHERE l.BarCode = p.ProductNO ORDER BY l.ID LIMIT 1) "
                    "FROM tabProduct p WHERE p.ID IN (") +
                    marks(chunk.size()) +
                    QStringLiteral(
                        ") AND (EXISTS (SELECT 1 FROM tabStorage s WHERE s.BarRecNo = p.ProductNO) "
                        "OR EXISTS (SELECT 1 FROM TabStoreDuct l WHERE l.BarCode = p.ProductNO) "
                        "OR EXISTS (SELECT 1 FROM tabDuctOutSub l WHERE l.BarCode = p.ProductNO) "
                        "OR EXISTS (SELECT 1 FROM tabOrderSub l WHERE l.BarCode = p.ProductNO)) "
                        "ORDER BY p.ID LIMIT 1"),
                idValues, &error_))
            return false;
        if (log.next()) {
            const QString barcode = log.value(0).toString();
            const QString name = log.value(1).toString();
            QString holder;
            // One holder is picked in this order: a stock row first (column 2 is non-null whenever
            // one exists, thanks to COALESCE, and empty when it has no place), then the first
            // stock-in, stock-out or order document.
            if (!log.value(2).isNull())
                holder =
                    log.value(2).toString().isEmpty()
                        ? QStringLiteral("在库存中")
                        : QStringLiteral("在仓库“") + log.value(2).toString() + QStringLiteral("”的库存中");
            else if (!log.value(3).isNull())
                holder = QStringLiteral("已用于入库/出库单") + log.value(3).toString();
            else if (!log.value(4).isNull())
                holder = QStringLiteral("已用于领料/退料单") + log.value(4).toString();
            else
                holder = QStringLiteral("已用于订单") + log.value(5).toString();
            // Finished while the transaction is still open, before the rollback that the return
            // causes.
            log.finish();
            error_ = inUseText(barcode, name, holder);
            refused_ = true;
            return false; // rolled back: nothing deleted
        }
        // The result is released so log can run the next chunk's statement.
        log.finish();
    }
    // The log INSERT runs before the chunk's DELETE so its SELECT still finds the rows; who +
    // idValues puts the four log values before the ids, the order of the placeholders, and ORDER
    // BY ID keeps log rows in ID order.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const QList<int> chunk = ids.mid(from, kIdsPerStatement);
        QVariantList idValues;
        for (int id : chunk)
            idValues << id;
        const QString in = QStringLiteral(" WHERE ID IN (") + marks(chunk.size()) + u')';
        if (!dm_.run(
                log,
                QStringLiteral("INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, "
                               "Remark) SELECT ?, ?, ?, '删除', ?, '删除产品编号为' || "
                               "COALESCE(ProductNO, '') || '名称为' || COALESCE(ProductName, '') "
                               "FROM tabProduct") +
                    in + QStringLiteral(" ORDER BY ID"),
                who + idValues, &error_) ||
            !dm_.run(del, QStringLiteral("DELETE FROM tabProduct") + in, idValues, &error_))
            return false; // rolled back: every row and no log row
    }
    // Both queries are released before the commit.
    log.finish();
    del.finish();
    if (!trans.commit()) {
        const QString why = dm_.database().lastError().text();
        error_ = why.isEmpty() ? QStringLiteral("事务处理失败") : why;
        return false;
    }
    return true;
}

QString ProductStore::inUseText(const QString &barcode, const QString &name, const QString &holder) {
    // The three-string arg fills %1, %2 and %3 in one pass, so a % in a product name is not taken
    // for a marker.
    return QStringLiteral("条码为%1的商品“%2”%3，不能删除！没有删除任何商品。").arg(barcode, name, holder);
}

bool ProductStore::pictureBytes(int id, int number, QByteArray *bytes) {
    bytes->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    // Any number other than 1 reads PImage2.
    const QString statement = number == 1 ? QStringLiteral("SELECT PImage FROM tabProduct WHERE ID = ?")
                                          : QStringLiteral("SELECT PImage2 FROM tabProduct WHERE ID = ?");
    if (!dm_.run(q, statement, {id}, &error_) || !q.next())
        return false;
    *bytes = q.value(0).toByteArray();
    return true;
}

ProductStore::Field ProductStore::validate(const ProductRecord &r, bool addMode, const QString &loadedNo,
                                           QString *message) {
    // message must not be null: every return writes it.
    auto fail = [message](Field f, const char16_t *text) {
        *message = QString::fromUtf16(text);
        return f;
    };
    // The trimmed values are checked, so a number or name of blanks counts as empty.
    const QString no = r.productNo.trimmed();
    const QString name = r.name.trimmed();
    if (no.isEmpty())
        return fail(Field::Barcode, u"编号不能为空!");
    if (name.isEmpty())
        return fail(Field::Name, u"名称不能为空!");
    // A failed look-up finds nothing, as before: the insert or update reports its own failure.
    QSqlQuery q = dm_.storeQuery();
    // In add mode only a row with the same number and the same name refuses the save; the same
    // number with another name passes. In modify mode the look-up runs only when the number was
    // changed.
    if (addMode) {
        if (dm_.run(q, QStringLiteral("SELECT ProductNO, ProductName FROM tabProduct WHERE ProductNO = ?"),
                    {no}, &error_) &&
            q.next() && q.value(1).toString() == name)
            return fail(Field::Barcode, u"存在项同型号，编号已经存在，请重新输入!");
    } else if (no != loadedNo) {
        if (dm_.run(q, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ? AND ProductName = ?"),
                    {no, name}, &error_) &&
            q.next())
            return fail(Field::Barcode, u"条码已经存在，请重新输入!");
    }
    // Ply and dNumber are checked untrimmed; the record starts them at "0".
    if (r.ply.isEmpty())
        return fail(Field::Ply, u"厚度不能为空!");
    if (r.dNumber.isEmpty())
        return fail(Field::DNumber, u"倒数不能为空!");
    message->clear();
    return Field::None;
}

bool ProductStore::barcodeExists(const QString &productNo, bool *exists) {
    *exists = false;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), {productNo}, &error_))
        return false;
    *exists = q.next();
    return true;
}

bool ProductStore::load(int id, ProductRecord *r) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q,
                 QStringLiteral(
                     "SELECT TabProduct.ID, TabProduct.ProductNO, TabProduct.ProductName,TabProduct.CUnit,"
                     "TabProduct.specs, TabProduct.Ply, TabProduct.dnumber,TabProduct.ColorText,"
                     "TabProduct.typeNO, TabProduct.PImage, TabProduct.PImageExt,TabProduct.PImageExt2 ,"
                     "TabProduct.PImage2,TabProduct.chishu,TabProduct.sellPrice,TabProduct.BarCode FROM "
                     "TabProduct "
                     "WHERE TabProduct.ID = ?"),
                 {id}, &error_))
        return false;
    // A missing row gives false with error_ as cleared above.
    if (!q.next())
        return false;
    *r = ProductRecord();
    r->id = q.value(0).toInt();
    r->productNo = q.value(1).toString();
    r->name = q.value(2).toString();
    r->unit = q.value(3).toString();
    r->specs = q.value(4).toString();
    r->ply = q.value(5).toString();
    r->dNumber = q.value(6).toString();
    r->color = q.value(7).toString();
    r->typeNo = q.value(8).toString();
    // The indexes follow the SELECT list: 9 PImage, 10 PImageExt, 11 PImageExt2, 12 PImage2, 13
    // chishu, 14 sellPrice, 15 BarCode.
    r->pictureExt1 = q.value(10).toString();
    r->pictureExt2 = q.value(11).toString();
    r->chishu = q.value(13).toLongLong();
    r->sellPrice = Money::fromVariant(q.value(14));
    r->secondCode = q.value(15).toString();
    // With an empty extension the bytes are not taken, so the editor shows no picture and a later
    // update, binding null, leaves the stored bytes as they are.
    if (!q.value(9).isNull() && !r->pictureExt1.isEmpty())
        r->picture1 = q.value(9).toByteArray();
    if (!q.value(12).isNull() && !r->pictureExt2.isEmpty())
        r->picture2 = q.value(12).toByteArray();
    return true;
}

namespace {

// A picture to bind: its bytes, or null when there are none.
QVariant pictureValue(const QByteArray &bytes) {
    // A null variant typed as QByteArray makes the driver bind a null blob: insert stores NULL and
    // update's COALESCE keeps the stored picture.
    return bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
}

} // namespace

// Number, name and second code are trimmed as validate checks them; inDate is today.
bool ProductStore::insert(const ProductRecord &r, int *id) {
    *id = 0;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(
            q,
            QStringLiteral(
                "INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, Ply, dnumber, "
                "ColorText, typeNO, PImageExt, PImageExt2, chishu, sellPrice, inDate, PImage, "
                "PImage2, BarCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
            {r.productNo.trimmed(), r.name.trimmed(), r.unit, r.specs, r.ply, r.dNumber, r.color, r.typeNo,
             r.pictureExt1, r.pictureExt2, r.chishu, Money::toVariant(r.sellPrice, &dm_),
             QDate::currentDate(), pictureValue(r.picture1), pictureValue(r.picture2),
             r.secondCode.trimmed()},
            &error_))
        return false;
    // The ID comes back from the insert itself: another workstation may register the same number
    // at the same time, and a look-up by number could return its row.
    if (!q.next()) {
        q.finish();
        error_ = QStringLiteral("tabProduct: no ID returned");
        return false;
    }
    *id = q.value(0).toInt();
    q.finish();
    return true;
}

// The values follow the SET list rather than the record's order, with r.id last for the WHERE.
bool ProductStore::update(const ProductRecord &r) {
    QSqlQuery q = dm_.storeQuery();
    // There is no way to remove a stored picture: one without bytes stays as it is.
    return dm_.run(
        q,
        QStringLiteral("UPDATE tabProduct SET ProductNO = ?, ProductName = ?, CUnit = ?, specs = ?, "
                       "ColorText = ?, PImageExt = ?, typeNo = ?, Ply = ?, dNumber = ?, "
                       "PImageExt2 = ?, chishu = ?, sellPrice = ?, PImage = COALESCE(?, PImage), "
                       "PImage2 = COALESCE(?, PImage2), BarCode = ? WHERE ID = ?"),
        {r.productNo.trimmed(), r.name.trimmed(), r.unit, r.specs, r.color, r.pictureExt1, r.typeNo, r.ply,
         r.dNumber, r.pictureExt2, r.chishu, Money::toVariant(r.sellPrice, &dm_), pictureValue(r.picture1),
         pictureValue(r.picture2), r.secondCode.trimmed(), r.id},
        &error_);
}

bool ProductStore::parsePrice(const QString &typed, qint64 *tenThousandths) {
    const QString plain = deskkit::DelFormat(typed, true).trimmed();
    // A blank price, or one that is only a currency sign and commas, reads as 0 and succeeds.
    if (plain.isEmpty()) {
        *tenThousandths = 0;
        return true;
    }
    return Money::parse(plain, tenThousandths);
}
