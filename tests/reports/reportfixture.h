/*
 * Seeds the shared database through the global dmPublic with products, stock documents, current
 * stock and orders for the inventory report tests, and turns result cells into text. seed() adds a
 * warehouse and a supplier and inserts products. It then writes five stock documents through
 * addDocument(), the current stock rows, and three orders through addOrder(), stopping at the
 * first failed insert. Documents take their WholeNo from the caller, so serial numbers can run
 * against dates. cellText() formats a result cell in the form the expected tables use.
 */
#pragma once

#include "dmpublic.h"
#include "money.h"
#include "testsupport.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <algorithm>

// A book with a known history for the inventory reports, written with plain SQL:
//
//   warehouses 主仓库 (seeded) and 二号仓库; supplier 华丰纺织, client 1普通客户 (seeded)
//   products   RA0001..RA0004 涤纶丝 from 江苏, RB0001..RB0002 棉线 from 浙江, RC0001 尼龙线 from
//              浙江 that never moved
//   documents  (serial WholeNo in brackets; the 3rd and 4th are numbered against their dates)
//     2026-01-10 stock-in  RK2026010001 [1] 主仓库: RA0001 100, RA0002 50.5, RB0001 200
//     2026-02-05 stock-out CK2026020001 [2] 主仓库: RA0001 -100
//     2026-02-20 stock-in  RK2026020001 [7] 二号仓库: RB0002 80, RA0003 30
//     2026-03-31 stock-out CK2026030001 [6] 主仓库: RB0001 -200
//     2026-04-02 stock-in  RK2026040001 [8] 主仓库: RA0004 10
//   in stock   RA0002, RA0004 in 主仓库; RA0003, RB0002 in 二号仓库 (RB0002 without a supplier)
//   orders     DD2026020001 2026-02-10: RA0002 加急, RB0002, GONE-0001 (a removed product)
//              DD2026033101 2026-03-31: RB0002
//              DD2026050001 2026-05-01: RA0003
namespace reportfixture {

// Statements without parameters run directly through exec(sql); those with parameters are prepared
// and bound by position.
inline bool run(const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dmPublic->database());
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// Invalid QVariant when execution fails or no row matches, so toInt() gives 0.
inline QVariant scalar(const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dmPublic->database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// Converts quantity text such as "50.5" into the stored Money form for dmPublic's database.
inline QVariant money(const QString &text) {
    qint64 v = 0;
    Money::parse(text, &v);
    return Money::toVariant(v, dmPublic);
}

// Barcodes double as product numbers, so a line's DuctID is found by ProductNO; an unknown number
// gives 0.
inline int productId(const QString &no) {
    return scalar(QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), {no}).toInt();
}

// One stock document with its movement lines ("barcode quantity" pairs).
inline bool addDocument(int flag, int supplyId, int placeId, const QString &number, const QString &date,
                        int wholeNo, const QList<QPair<QString, QString>> &lines) {
    // WholeNo is taken as given, which lets seed() number RK2026020001 as 7 and CK2026030001 as 6
    // against their dates.
    if (!run(QStringLiteral("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {flag, supplyId, placeId, number, date, wholeNo}))
        return false;
    // Header ID read back by document number, which therefore must be unique.
    const int pid = scalar(QStringLiteral("SELECT ID FROM tabDuctIn WHERE InComeNo = ?"), {number}).toInt();
    // Each line goes to the document's warehouse with StoreFlag equal to its flag, and quantities
    // are written as the caller signed them.
    for (const auto &l : lines)
        if (!run(QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                                "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {pid, l.first, productId(l.first), placeId, money(l.second), date, flag}))
            return false;
    return true;
}

// Lines are barcode and remark pairs; a barcode need not exist as a product, which is how
// GONE-0001 gets in.
inline bool addOrder(const QString &number, const QString &date,
                     const QList<QPair<QString, QString>> &lines) {
    if (!run(QStringLiteral("INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName, Remark) "
                            "VALUES (?, ?, '张三', '李四商行', '')"),
             {number, date}))
        return false;
    const int pid = scalar(QStringLiteral("SELECT ID FROM tabOrder WHERE OrderNo = ?"), {number}).toInt();
    for (const auto &l : lines)
        if (!run(QStringLiteral("INSERT INTO tabOrderSub (Pid, BarCode, Remark) VALUES (?, ?, ?)"),
                 {pid, l.first, l.second}))
            return false;
    return true;
}

// Returns false at the first failed insert without undoing the earlier ones.
inline bool seed() {
    if (!run(QStringLiteral("INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00002', '二号仓库')")) ||
        !run(QStringLiteral(
            "INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('00002', '华丰纺织', 1)")))
        return false;
    // Looked up by name; a missing row gives 0.
    const int place2 = scalar(QStringLiteral("SELECT ID FROM tabPlace WHERE PlaceName = '二号仓库'")).toInt();
    const int supplier =
        scalar(QStringLiteral("SELECT ID FROM tabClient WHERE ClientName = '华丰纺织'")).toInt();
    const int client =
        scalar(QStringLiteral("SELECT ID FROM tabClient WHERE ClientName = '1普通客户'")).toInt();
    const QList<QStringList> products = {
        {QStringLiteral("RA0001"), QStringLiteral("涤纶丝"), QStringLiteral("江苏")},
        {QStringLiteral("RA0002"), QStringLiteral("涤纶丝"), QStringLiteral("江苏")},
        {QStringLiteral("RA0003"), QStringLiteral("涤纶丝"), QStringLiteral("江苏")},
        {QStringLiteral("RA0004"), QStringLiteral("涤纶丝"), QStringLiteral("江苏")},
        {QStringLiteral("RB0001"), QStringLiteral("棉线"), QStringLiteral("浙江")},
        {QStringLiteral("RB0002"), QStringLiteral("棉线"), QStringLiteral("浙江")},
        {QStringLiteral("RC0001"), QStringLiteral("尼龙线"), QStringLiteral("浙江")},
    };
    for (const QStringList &p : products)
        if (!run(QStringLiteral(
                     "INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, "
                     "dNumber, typeNO, chishu, isOut) VALUES (?, ?, ?, '150D', '本白', '0.3', '12', "
                     "'YH-1', 100, 0)"),
                 {p[0], p[1], p[2]}))
            return false;
    using L = QList<QPair<QString, QString>>;
    const QString rk1 = QStringLiteral("RK2026010001"), ck1 = QStringLiteral("CK2026020001");
    const QString rk2 = QStringLiteral("RK2026020001"), ck2 = QStringLiteral("CK2026030001");
    const QString rk3 = QStringLiteral("RK2026040001");
    // The main warehouse is passed as ID 1 directly rather than looked up by name.
    if (!addDocument(0, supplier, 1, rk1, QStringLiteral("2026-01-10"), 1,
                     L{{QStringLiteral("RA0001"), QStringLiteral("100")},
                       {QStringLiteral("RA0002"), QStringLiteral("50.5")},
                       {QStringLiteral("RB0001"), QStringLiteral("200")}}) ||
        !addDocument(1, client, 1, ck1, QStringLiteral("2026-02-05"), 2,
                     L{{QStringLiteral("RA0001"), QStringLiteral("-100")}}) ||
        !addDocument(0, supplier, place2, rk2, QStringLiteral("2026-02-20"), 7,
                     L{{QStringLiteral("RB0002"), QStringLiteral("80")},
                       {QStringLiteral("RA0003"), QStringLiteral("30")}}) ||
        !addDocument(1, client, 1, ck2, QStringLiteral("2026-03-31"), 6,
                     L{{QStringLiteral("RB0001"), QStringLiteral("-200")}}) ||
        !addDocument(0, supplier, 1, rk3, QStringLiteral("2026-04-02"), 8,
                     L{{QStringLiteral("RA0004"), QStringLiteral("10")}}))
        return false;
    // Rows are barcode, warehouse, quantity, supplier and received date. RB0002 gets a null
    // SupplyID, and RA0001 and RB0001, fully issued, get no row.
    const QList<QVariantList> stock = {
        {QStringLiteral("RA0002"), 1, QStringLiteral("50.5"), supplier, QStringLiteral("2026-01-10")},
        {QStringLiteral("RA0004"), 1, QStringLiteral("10"), supplier, QStringLiteral("2026-04-02")},
        {QStringLiteral("RA0003"), place2, QStringLiteral("30"), supplier, QStringLiteral("2026-02-20")},
        {QStringLiteral("RB0002"), place2, QStringLiteral("80"), QVariant(), QStringLiteral("2026-02-20")},
    };
    for (const QVariantList &s : stock)
        if (!run(QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                                "CurDate, ContractNo) VALUES (?, ?, ?, ?, ?, ?, '')"),
                 {s[0], s[1], productId(s[0].toString()), money(s[2].toString()), s[3], s[4]}))
            return false;
    // Orders come last; each line's second value is its remark.
    return addOrder(QStringLiteral("DD2026020001"), QStringLiteral("2026-02-10"),
                    L{{QStringLiteral("RA0002"), QStringLiteral("加急")},
                      {QStringLiteral("RB0002"), QString()},
                      {QStringLiteral("GONE-0001"), QStringLiteral("已删除的商品")}}) &&
           addOrder(QStringLiteral("DD2026033101"), QStringLiteral("2026-03-31"),
                    L{{QStringLiteral("RB0002"), QString()}}) &&
           addOrder(QStringLiteral("DD2026050001"), QStringLiteral("2026-05-01"),
                    L{{QStringLiteral("RA0003"), QString()}});
}

// A cell as the expected tables write it: dates "yyyy-mm-dd", quantities as plain numbers without
// trailing zeros ("50.5", "-200", "0"), everything else as text.
inline QString cellText(const QVariant &v, bool number) {
    // Quantities go through Money::fromVariant, are divided by 10000 and are printed with up to 15
    // significant digits in 'g' form, which drops trailing zeros: 505000 becomes 50.5 and -2000000
    // becomes -200. A value that fails conversion comes out as ? followed by its text, so it
    // cannot match an expected number.
    if (number) {
        bool ok = false;
        const qint64 t = Money::fromVariant(v, &ok);
        return ok ? QString::number(double(t) / 10000.0, 'g', 15) : QStringLiteral("?") + v.toString();
    }
    // Dates are formatted explicitly; every other value uses QVariant::toString().
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

} // namespace reportfixture
