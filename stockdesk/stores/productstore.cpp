#include "productstore.h"

#include "money.h"
#include "deskkit.h"
#include "productpicture.h"
#include "dmpublic.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>

ProductStore::Field ProductStore::validate(const ProductRecord &r, bool addMode, const QString &loadedNo,
                                           QString *message) {
    auto fail = [message](Field f, const char16_t *text) {
        *message = QString::fromUtf16(text);
        return f;
    };
    const QString no = r.productNo.trimmed();
    const QString name = r.name.trimmed();
    if (no.isEmpty())
        return fail(Field::Barcode, u"编号不能为空!");
    if (name.isEmpty())
        return fail(Field::Name, u"名称不能为空!");
    // Own query: RunSql on the module's qryCom1 would leave its prepared statement stale.
    QSqlQuery q(dmPublic->database());
    if (addMode) {
        if (deskkit::RunSql(
                q, QStringLiteral("SELECT ProductNO, ProductName FROM tabProduct WHERE ProductNO = ?"), false,
                {no}) &&
            q.next() && q.value(1).toString() == name)
            return fail(Field::Barcode, u"存在项同型号，编号已经存在，请重新输入!");
    } else if (no != loadedNo) {
        if (deskkit::RunSql(
                q, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ? AND ProductName = ?"), false,
                {no, name}) &&
            q.next())
            return fail(Field::Barcode, u"条码已经存在，请重新输入!");
    }
    if (r.ply.isEmpty())
        return fail(Field::Ply, u"厚度不能为空!");
    if (r.dNumber.isEmpty())
        return fail(Field::DNumber, u"倒数不能为空!");
    message->clear();
    return Field::None;
}

bool ProductStore::barcodeExists(const QString &productNo) {
    return dmPublic->ExecCom1(QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), 1,
                              {productNo}) &&
           dmPublic->qryCom1().next();
}

bool ProductStore::load(int id, ProductRecord *r, QString *pictureError) {
    if (!dmPublic->ExecCom1(
            QStringLiteral(
                "SELECT TabProduct.ID, TabProduct.ProductNO, TabProduct.ProductName,TabProduct.CUnit,"
                "TabProduct.specs, TabProduct.Ply, TabProduct.dnumber,TabProduct.ColorText,"
                "TabProduct.typeNO, TabProduct.PImage, TabProduct.PImageExt,TabProduct.PImageExt2 ,"
                "TabProduct.PImage2,TabProduct.chishu,TabProduct.sellPrice FROM TabProduct "
                "WHERE TabProduct.ID = ?"),
            1, {id}))
        return false;
    QSqlQuery &q = dmPublic->qryCom1();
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
    r->storedExt1 = q.value(10).toString();
    r->storedExt2 = q.value(11).toString();
    r->chishu = q.value(13).toLongLong();
    r->sellPrice = Money::fromVariant(q.value(14));
    const QByteArray image1 = q.value(9).toByteArray();
    const QByteArray image2 = q.value(12).toByteArray();
    QString why;
    if (!q.value(9).isNull() && !r->storedExt1.isEmpty())
        r->picture1 = ProductPicture::writeTemp(image1, r->storedExt1, QStringLiteral("Temp"), &why);
    if (!q.value(12).isNull() && !r->storedExt2.isEmpty())
        r->picture2 = ProductPicture::writeTemp(image2, r->storedExt2, QStringLiteral("Temp1"), &why);
    if (pictureError)
        *pictureError = why;
    return true;
}

namespace {

// A picture that could not be shown keeps the path stored before, so that it can be shown again.
QString extToStore(const QString &picture, const QString &stored) {
    return picture.isEmpty() ? stored : picture;
}

QByteArray fileBytes(const QString &path, bool *ok) {
    QFile f(path);
    *ok = !path.isEmpty() && f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

} // namespace

int ProductStore::insert(const ProductRecord &r) {
    TdmPublic *dm = dmPublic;
    if (!dm->ExecCom1(
            QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, Ply, dnumber, "
                           "ColorText, typeNO, PImageExt, PImageExt2, chishu, sellPrice, inDate) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            0,
            {r.productNo.trimmed(), r.name.trimmed(), r.unit, r.specs, r.ply, r.dNumber, r.color, r.typeNo,
             r.picture1, r.picture2, r.chishu, Money::toVariant(r.sellPrice, dm), QDate::currentDate()}))
        return 0;
    if (!dm->ExecCom1(QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ? ORDER BY ID DESC"), 1,
                      {r.productNo.trimmed()}) ||
        !dm->qryCom1().next())
        return 0;
    const int id = dm->qryCom1().value(0).toInt();
    storePictures(id, r);
    return id;
}

bool ProductStore::update(const ProductRecord &r) {
    TdmPublic *dm = dmPublic;
    if (!dm->ExecCom1(
            QStringLiteral("UPDATE tabProduct SET ProductNO = ?, ProductName = ?, CUnit = ?, specs = ?, "
                           "ColorText = ?, PImageExt = ?, typeNo = ?, Ply = ?, dNumber = ?, "
                           "PImageExt2 = ?, chishu = ?, sellPrice = ? WHERE ID = ?"),
            0,
            {r.productNo.trimmed(), r.name.trimmed(), r.unit, r.specs, r.color,
             extToStore(r.picture1, r.storedExt1), r.typeNo, r.ply, r.dNumber,
             extToStore(r.picture2, r.storedExt2), r.chishu, Money::toVariant(r.sellPrice, dm), r.id}))
        return false;
    storePictures(r.id, r);
    return true;
}

void ProductStore::storePictures(int id, const ProductRecord &r) {
    bool ok = false;
    const QByteArray one = fileBytes(r.picture1, &ok);
    if (ok)
        dmPublic->ExecCom1(QStringLiteral("UPDATE tabProduct SET PImage = ? WHERE ID = ?"), 0, {one, id});
    const QByteArray two = fileBytes(r.picture2, &ok);
    if (ok)
        dmPublic->ExecCom1(QStringLiteral("UPDATE tabProduct SET PImage2 = ? WHERE ID = ?"), 0, {two, id});
}

QStringList ProductStore::codeList(int typeId) {
    QStringList list;
    if (dmPublic->ExecCom1(QStringLiteral("Select  MyCode, Remark from TabGramCode where TypeID= ? "), 1,
                           {typeId})) {
        QSqlQuery &q = dmPublic->qryCom1();
        while (q.next())
            list << q.value(0).toString();
    }
    return list;
}
