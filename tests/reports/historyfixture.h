/*
 * Builds a small inventory history in the test database with direct SQL inserts, so that
 * item-history lookups have a fixed set of rows to read. seed() drives everything. It adds a
 * warehouse and a supplier and looks up the seeded warehouse and client by name. It then creates
 * the products and writes stock, production and order documents in date order, followed by the
 * current stock rows. Each document helper inserts a header, reads its ID back by document number
 * into Fixture::ids, and then inserts one line per barcode, using the barcode as the product
 * number to find DuctID. Fixture::ok becomes true only when every step succeeded.
 */
#pragma once

#include "dmpublic.h"
#include "money.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Items with a known life, written with plain SQL:
//
//   warehouses 主仓库 (seeded) and 二号仓库; supplier 华丰纺织, client 1普通客户 (seeded)
//   HT0001  the whole road, with a picture (a 40 x 30 red PNG):
//     2026-01-05 registered (indate), a label made (tabCrtCode, no date)
//     2026-02-01 stock-in   RK-1 主仓库 from 华丰纺织, 张三 / admin, 100
//     2026-02-01 order      DD-1 李四商行, 王五
//     2026-02-10 stock-out  CK-1 主仓库 to 1普通客户, 赵六 / admin, 100
//     2026-02-15 return     TL-1 二号仓库 project GC-7 (group 甲班), 孙七 / admin, 100
//     2026-02-20 requisition LL-1 二号仓库 project GC-8, 周八 / admin, 100
//     2026-03-01 stock-in   RK-2 主仓库 from 华丰纺织, 张三 / admin, 100
//     2026-03-02 order      DD-2 钱九贸易, 王五
//     now: in stock in 主仓库 since 2026-03-01, reserved
//   HT0002  stock-in RK-1, stock-out CK-2 2026-02-12 to 1普通客户: issued
//   HT0003  stock-in RK-1, requisition LL-1: used by project GC-8
//   HT0004  registered only
//   HT'0"5  a barcode with quotes, stock-in RK-1, in stock in 主仓库
namespace historyfixture {

using namespace Qt::StringLiterals;

// Prepares the statement and binds params by position, so each ? takes the next list element;
// returns false if either preparing or executing fails.
inline bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// Returns the first column of the first row, or an invalid QVariant when execution fails or no row
// matches; callers then get 0 from toInt() or an empty string from toString(), so a failed lookup
// shows up later as ID 0.
inline QVariant scalar(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// Turns decimal text such as "-100" into the column value Money produces through its integer form,
// so quantities are written in the same representation the application uses.
inline QVariant money(TdmPublic *dm, const QString &text) {
    qint64 v = 0;
    Money::parse(text, &v);
    return Money::toVariant(v, dm);
}

// Encodes a solid red 40 x 30 image as PNG bytes in memory, giving HT0001 a real picture blob.
inline QByteArray picturePng() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Result of seed(): the IDs of both warehouses, the supplier and the client, and the document
// headers. When seed() stops early, ok stays false and any ID not yet looked up stays 0.
struct Fixture {
    bool ok = false;
    int place1 = 0, place2 = 0, supplier = 0, client = 0;
    // Header IDs by document number.
    QHash<QString, QString> ids;
};

// Barcodes equal product numbers in this fixture, so document lines find their product by looking
// up the barcode as ProductNO; an unknown number gives 0.
inline int productId(TdmPublic *dm, const QString &no) {
    return scalar(dm, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), {no}).toInt();
}

// Inserts a product with fixed unit, spec, colour and type values. Without a picture, PImageExt
// gets a plain null and PImage a null that still carries the QByteArray type; with one, both the
// file name and the bytes are stored.
inline bool product(TdmPublic *dm, const QString &no, const QString &name, const QString &indate,
                    const QByteArray &picture = {}) {
    return run(dm,
               QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, "
                              "dNumber, typeNO, indate, PImageExt, PImage, isOut) "
                              "VALUES (?, ?, '轴', '150D', '本白', '0.3', '12', 'YH-1', ?, ?, ?, 0)"),
               {no, name, indate,
                picture.isEmpty() ? QVariant() : QVariant(QStringLiteral("C:\\图片\\a.png")),
                picture.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(picture)});
}

// A stock document (flag 0 stock-in, 1 stock-out) with its lines, stock-out quantities negative.
inline bool stockBill(TdmPublic *dm, Fixture *f, int flag, const QString &number, const QString &date,
                      int party, int place, const QString &giveMan, const QStringList &barcodes) {
    // Shared by every call in the process and incremented before use, so the first stock document
    // gets WholeNo 101 and the next 102; a second seed() in the same process continues the count.
    static int whole = 100;
    if (!run(dm,
             QStringLiteral(
                 "INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, GiveMan, GetMan, "
                 "Remark, WholeNo) VALUES (?, ?, ?, ?, ?, ?, 'admin', ?, ?)"),
             {flag, party, place, number, date, giveMan, QString(QStringLiteral("备注") + number), ++whole}))
        return false;
    // The header ID is read back by document number, so each number must be unique in tabDuctIn.
    const QString id =
        scalar(dm, QStringLiteral("SELECT ID FROM tabDuctIn WHERE InComeNo = ?"), {number}).toString();
    // Lets tests find the header of, for example, RK-1 without knowing its generated ID.
    f->ids.insert(number, id);
    // Every line moves the whole 100 of an item, with StoreFlag copying the document flag and
    // PlaceID the document's warehouse.
    for (const QString &b : barcodes)
        if (!run(dm,
                 QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                                "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {id.toInt(), b, productId(dm, b), place, money(dm, flag == 0 ? u"100"_s : u"-100"_s), date,
                  flag}))
            return false;
    return true;
}

// A production document (flag 0 requisition, 1 return) with its lines, requisition quantities
// negative. The maker is GiveMan, the person taking or returning GetMan.
inline bool productionBill(TdmPublic *dm, Fixture *f, int flag, const QString &number, const QString &date,
                           int place, const QString &project, const QString &group, const QString &getMan,
                           const QStringList &barcodes) {
    // A separate counter, so the first production document gets WholeNo 501; like the stock
    // counter it keeps counting across calls.
    static int whole = 500;
    if (!run(dm,
             QStringLiteral(
                 "INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, ContractNo, WrkNo, WrkGrp, "
                 "GetMan, GiveMan, Remark, WholeNo) VALUES (?, ?, ?, ?, ?, '织造', ?, ?, 'admin', '', ?)"),
             {flag, place, number, date, project, group, getMan, ++whole}))
        return false;
    const QString id =
        scalar(dm, QStringLiteral("SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"), {number}).toString();
    f->ids.insert(number, id);
    // Lines repeat the document's project as their ContractNo, so a line is tied to GC-7 or GC-8
    // on its own.
    for (const QString &b : barcodes)
        if (!run(dm,
                 QStringLiteral("INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, pNumber, ContractNo) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {id.toInt(), b, productId(dm, b), money(dm, flag == 0 ? u"-100"_s : u"100"_s), project}))
            return false;
    return true;
}

// Creates an order taken by 王五 for the named client, with one line per barcode, each marked 加急.
inline bool order(TdmPublic *dm, Fixture *f, const QString &number, const QString &date,
                  const QString &client, const QStringList &barcodes) {
    if (!run(dm,
             QStringLiteral("INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName, Remark) "
                            "VALUES (?, ?, '王五', ?, '')"),
             {number, date, client}))
        return false;
    const QString id =
        scalar(dm, QStringLiteral("SELECT ID FROM tabOrder WHERE OrderNo = ?"), {number}).toString();
    f->ids.insert(number, id);
    for (const QString &b : barcodes)
        if (!run(dm, QStringLiteral("INSERT INTO tabOrderSub (Pid, BarCode, Remark) VALUES (?, ?, '加急')"),
                 {id.toInt(), b}))
            return false;
    return true;
}

// Writes a current stock row of 100 from the fixture's supplier; reserved goes into isState, 1 for
// HT0001 held by DD-2 and 0 for the quoted barcode.
inline bool stockRow(TdmPublic *dm, const Fixture &f, const QString &barcode, int place, const QString &date,
                     int reserved) {
    return run(
        dm,
        QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                       "isState) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {barcode, place, productId(dm, barcode), money(dm, u"100"_s), f.supplier, date, reserved});
}

// One spelling, holding both a single and a double quote, shared by the product, the stock-in line
// and the stock row, so all three match.
inline QString quoted() {
    return QStringLiteral("HT'0\"5");
}

// Order matters: products must exist before documents, because lines resolve DuctID through
// productId(), and the chain of && stops at the first failed step.
inline Fixture seed(TdmPublic *dm) {
    Fixture f;
    // The main warehouse and the client are expected to be seeded already; only the second
    // warehouse and the supplier (CSFlag 1) are added here.
    if (!run(dm, QStringLiteral("INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00002', '二号仓库')")) ||
        !run(dm, QStringLiteral(
                     "INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('00002', '华丰纺织', 1)")))
        return f;
    // Looked up by name; if a seeded row is missing, the ID is 0 and later inserts carry 0.
    f.place1 = scalar(dm, QStringLiteral("SELECT ID FROM tabPlace WHERE PlaceName = '主仓库'")).toInt();
    f.place2 = scalar(dm, QStringLiteral("SELECT ID FROM tabPlace WHERE PlaceName = '二号仓库'")).toInt();
    f.supplier = scalar(dm, QStringLiteral("SELECT ID FROM tabClient WHERE ClientName = '华丰纺织'")).toInt();
    f.client = scalar(dm, QStringLiteral("SELECT ID FROM tabClient WHERE ClientName = '1普通客户'")).toInt();
    const bool ok =
        product(dm, u"HT0001"_s, u"涤纶丝"_s, u"2026-01-05"_s, picturePng()) &&
        product(dm, u"HT0002"_s, u"棉线"_s, u"2026-01-06"_s) &&
        product(dm, u"HT0003"_s, u"尼龙线"_s, u"2026-01-07"_s) &&
        product(dm, u"HT0004"_s, u"麻线"_s, u"2026-01-08"_s) &&
        product(dm, quoted(), u"引号线"_s, u"2026-01-09"_s) &&
        run(dm, QStringLiteral("INSERT INTO tabCrtCode (tmpCode) VALUES ('HT0001')")) &&
        stockBill(dm, &f, 0, u"RK-1"_s, u"2026-02-01"_s, f.supplier, f.place1, u"张三"_s,
                  {u"HT0001"_s, u"HT0002"_s, u"HT0003"_s, quoted()}) &&
        order(dm, &f, u"DD-1"_s, u"2026-02-01"_s, u"李四商行"_s, {u"HT0001"_s}) &&
        stockBill(dm, &f, 1, u"CK-1"_s, u"2026-02-10"_s, f.client, f.place1, u"赵六"_s, {u"HT0001"_s}) &&
        stockBill(dm, &f, 1, u"CK-2"_s, u"2026-02-12"_s, f.client, f.place1, u"赵六"_s, {u"HT0002"_s}) &&
        productionBill(dm, &f, 1, u"TL-1"_s, u"2026-02-15"_s, f.place2, u"GC-7"_s, u"甲班"_s, u"孙七"_s,
                       {u"HT0001"_s}) &&
        productionBill(dm, &f, 0, u"LL-1"_s, u"2026-02-20"_s, f.place2, u"GC-8"_s, QString(), u"周八"_s,
                       {u"HT0001"_s, u"HT0003"_s}) &&
        stockBill(dm, &f, 0, u"RK-2"_s, u"2026-03-01"_s, f.supplier, f.place1, u"张三"_s, {u"HT0001"_s}) &&
        order(dm, &f, u"DD-2"_s, u"2026-03-02"_s, u"钱九贸易"_s, {u"HT0001"_s}) &&
        stockRow(dm, f, u"HT0001"_s, f.place1, u"2026-03-01"_s, 1) &&
        stockRow(dm, f, quoted(), f.place1, u"2026-02-01"_s, 0);
    // A false ok tells the caller the book is incomplete; nothing written before the failure is
    // removed.
    f.ok = ok;
    return f;
}

} // namespace historyfixture
