/*
 * Builds a stock book for the stock overview with direct SQL, then deletes one order through
 * OrderStore so that the book also holds the state a deletion leaves behind. seed() adds
 * warehouses and two categories, creates products and records their IDs in Fixture::products. It
 * then writes stock and production documents whose line quantities the caller signs, the current
 * stock rows, and two orders. Later helpers find product IDs in that map, so products must be
 * created first. A failing stage returns the fixture with why naming that stage and ok false;
 * today() pins the date ages are measured against.
 */
#pragma once

#include "dmpublic.h"
#include "money.h"
#include "orderstore.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A book with a known stock for the stock overview, written with plain SQL; ages are counted to
// 2026-06-30 (today()).
//
//   warehouses 主仓库 (seeded), 二号仓库, 三号仓库 (empty)
//   categories 涤纶, 棉线 under 总分类
//   in stock   barcode  product          category     warehouse  received    quantity  age
//              OV-A1    涤纶丝 150D      涤纶         主仓库     2026-05-31  100       30
//              OV-A2    涤纶丝 150D      涤纶         主仓库     2026-05-30  100       31
//              OV-A3    涤纶丝 150D      涤纶         二号仓库   2026-06-30  100       0
//              OV-A4    涤纶丝 300D      涤纶         主仓库     2025-06-29  25.5      366
//              OV-O1    涤纶丝 150D      涤纶         主仓库     2026-03-01  60        121, reserved by DD-1
//              OV-B1    棉线 40S         棉线         二号仓库   2025-06-30  200       365
//              OV-B2    棉线 40S         棉线         二号仓库   2026-01-01  80        180
//              OV-D1    棉线 40S         棉线         主仓库     2025-12-01  40        211, its order DD-9
//              deleted OV-C1    尼龙线           (none)       主仓库     (no date)   10 OV-R1    回用丝 75D
//              (gone: 99)   二号仓库   2026-06-10  100       20
//   issued     OV-X1    涤纶丝 150D      涤纶         stocked in by RK-1, issued by CK-1
//   documents  2026-05-30 stock-in    RK-0  主仓库   OV-A2 100
//              2026-05-31 stock-in    RK-00 主仓库   OV-A1 100
//              2026-06-01 stock-in    RK-1  主仓库   OV-R1 100, OV-X1 50
//              2026-06-05 requisition LL-1  主仓库   OV-R1 -100
//              2026-06-10 return      TL-1  二号仓库 OV-R1 100
//              2026-06-15 stock-out   CK-1  主仓库   OV-X1 -50
//              2026-06-30 stock-in    RK-2  二号仓库 OV-A3 100
//              2026-03-01 order       DD-1  OV-O1; 2026-06-20 order DD-9 OV-D1, deleted by the order
//              store (its line the item's latest movement)
namespace overviewfixture {

using namespace Qt::StringLiterals;

// Fixed so that ages do not change with the clock: OV-A1, received 2026-05-31, is 30 days old
// against it, and OV-A2 from 2026-05-30 is 31.
inline QDate today() {
    return QDate(2026, 6, 30);
}

// Prepares, binds by position and executes; false if preparing or executing fails.
inline bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// Invalid QVariant when execution fails or no row matches, which idOf() turns into 0.
inline QVariant scalar(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// Converts quantity text such as "25.5" into the stored Money form.
inline QVariant money(TdmPublic *dm, const QString &text) {
    qint64 v = 0;
    Money::parse(text, &v);
    return Money::toVariant(v, dm);
}

// why names the stage that failed, with the product number or OrderStore messages where known;
// products maps each product number to its generated ID.
struct Fixture {
    bool ok = false;
    QString why;
    int place1 = 0, place2 = 0, place3 = 0, polyester = 0, cotton = 0;
    QHash<QString, int> products;
};

// Fetches a single integer ID; no row gives 0.
inline int idOf(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    return scalar(dm, sql, params).toInt();
}

// Inserts a product with CUnit '江苏' and the given TypeID, which may be a typed null for an item
// with no category, then stores its new ID under its number.
inline bool product(TdmPublic *dm, Fixture *f, const QString &no, const QString &name, const QString &specs,
                    const QVariant &type) {
    if (!run(dm,
             u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, TypeID, isOut) "
             u"VALUES (?, ?, '江苏', ?, ?, 0)"_s,
             {no, name, specs, type}))
        return false;
    f->products.insert(no, idOf(dm, u"SELECT ID FROM tabProduct WHERE ProductNO = ?"_s, {no}));
    return true;
}

// Writes a current stock row with an empty ContractNo; date may be a typed null for an undated
// row, and reserved becomes isState. A number missing from products gives ProductID 0.
inline bool stock(TdmPublic *dm, const Fixture &f, const QString &no, int place, const QVariant &date,
                  const QString &quantity, int reserved = 0) {
    return run(
        dm,
        u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, CurDate, ContractNo, isState) "
        u"VALUES (?, ?, ?, ?, ?, '', ?)"_s,
        {no, place, f.products.value(no), money(dm, quantity), date, reserved});
}

// Lines are barcode and quantity-text pairs written as given, so the caller supplies the minus
// sign for stock-out, as in CK-1's -50; SupplyID is always NULL here.
inline bool stockBill(TdmPublic *dm, const Fixture &f, int flag, const QString &number, const QString &date,
                      int place, const QList<QPair<QString, QString>> &lines) {
    // Belongs to this function alone, so these headers start at WholeNo 101 independently of the
    // other fixtures' counters.
    static int whole = 100;
    if (!run(dm,
             u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
             u"VALUES (?, NULL, ?, ?, ?, ?)"_s,
             {flag, place, number, date, ++whole}))
        return false;
    // ID read back by document number; RK-0 and RK-00 are distinct numbers, so each lookup hits
    // its own row.
    const int pid = idOf(dm, u"SELECT ID FROM tabDuctIn WHERE InComeNo = ?"_s, {number});
    for (const auto &l : lines)
        if (!run(dm,
                 u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
                 u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                 {pid, l.first, f.products.value(l.first), place, money(dm, l.second), date, flag}))
            return false;
    return true;
}

// Headers and lines all carry project GC-1; quantities are signed by the caller, -100 on LL-1 and
// 100 on TL-1.
inline bool productionBill(TdmPublic *dm, const Fixture &f, int flag, const QString &number,
                           const QString &date, int place, const QList<QPair<QString, QString>> &lines) {
    static int whole = 500;
    if (!run(dm,
             u"INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, ContractNo, WholeNo) "
             u"VALUES (?, ?, ?, ?, 'GC-1', ?)"_s,
             {flag, place, number, date, ++whole}))
        return false;
    const int pid = idOf(dm, u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"_s, {number});
    for (const auto &l : lines)
        if (!run(dm,
                 u"INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, pNumber, ContractNo) "
                 u"VALUES (?, ?, ?, ?, 'GC-1')"_s,
                 {pid, l.first, f.products.value(l.first), money(dm, l.second)}))
            return false;
    return true;
}

// Creates an order for 李四商行 with a single line for barcode, storing moveSeq as given (10 for DD-1,
// 11 for DD-9).
inline bool order(TdmPublic *dm, const QString &number, const QString &date, const QString &barcode,
                  int moveSeq) {
    if (!run(dm,
             u"INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName, Remark) VALUES (?, ?, '王五', "
             u"'李四商行', '')"_s,
             {number, date}))
        return false;
    const int pid = idOf(dm, u"SELECT ID FROM tabOrder WHERE OrderNo = ?"_s, {number});
    return run(dm, u"INSERT INTO tabOrderSub (Pid, BarCode, Remark, MoveSeq) VALUES (?, ?, '', ?)"_s,
               {pid, barcode, moveSeq});
}

inline Fixture seed(TdmPublic *dm) {
    Fixture f;
    // Captures f by reference and returns a copy, so each early return hands back the partly
    // filled fixture with why set and ok still false.
    auto fail = [&f](const QString &why) {
        f.why = why;
        return f;
    };
    // Both categories get parent type 1; the main warehouse must already exist, since only the
    // second and third are inserted.
    if (!run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00002', '二号仓库')"_s) ||
        !run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00003', '三号仓库')"_s) ||
        !run(dm, u"INSERT INTO tabPrdtType (pPrdtType, prdtName, remark) VALUES (1, '涤纶', '')"_s) ||
        !run(dm, u"INSERT INTO tabPrdtType (pPrdtType, prdtName, remark) VALUES (1, '棉线', '')"_s))
        return fail(u"places"_s);
    f.place1 = idOf(dm, u"SELECT ID FROM tabPlace WHERE PlaceName = '主仓库'"_s);
    f.place2 = idOf(dm, u"SELECT ID FROM tabPlace WHERE PlaceName = '二号仓库'"_s);
    f.place3 = idOf(dm, u"SELECT ID FROM tabPlace WHERE PlaceName = '三号仓库'"_s);
    f.polyester = idOf(dm, u"SELECT PrdtTypeId FROM tabPrdtType WHERE prdtName = '涤纶'"_s);
    f.cotton = idOf(dm, u"SELECT PrdtTypeId FROM tabPrdtType WHERE prdtName = '棉线'"_s);
    // A null QVariant that keeps the Int type, bound as OV-C1's TypeID so the product has no
    // category.
    const QVariant none(QMetaType(QMetaType::Int));
    struct P {
        QString no, name, specs;
        QVariant type;
    };
    // OV-R1 gets TypeID 99, which neither category inserted here has; OV-X1 gets a product but no
    // stock row, as CK-1 issues it.
    const QList<P> products = {
        {u"OV-A1"_s, u"涤纶丝"_s, u"150D"_s, f.polyester}, {u"OV-A2"_s, u"涤纶丝"_s, u"150D"_s, f.polyester},
        {u"OV-A3"_s, u"涤纶丝"_s, u"150D"_s, f.polyester}, {u"OV-A4"_s, u"涤纶丝"_s, u"300D"_s, f.polyester},
        {u"OV-O1"_s, u"涤纶丝"_s, u"150D"_s, f.polyester}, {u"OV-X1"_s, u"涤纶丝"_s, u"150D"_s, f.polyester},
        {u"OV-B1"_s, u"棉线"_s, u"40S"_s, f.cotton},       {u"OV-B2"_s, u"棉线"_s, u"40S"_s, f.cotton},
        {u"OV-D1"_s, u"棉线"_s, u"40S"_s, f.cotton},       {u"OV-C1"_s, u"尼龙线"_s, QString(), none},
        {u"OV-R1"_s, u"回用丝"_s, u"75D"_s, 99},
    };
    for (const P &p : products)
        if (!product(dm, &f, p.no, p.name, p.specs, p.type))
            return fail(u"product "_s + p.no);
    using L = QList<QPair<QString, QString>>;
    // Documents are written before stock rows; OV-R1 goes in on RK-1, out on LL-1 and back into
    // 二号仓库 on TL-1, matching its stock row dated 2026-06-10.
    if (!stockBill(dm, f, 0, u"RK-0"_s, u"2026-05-30"_s, f.place1, L{{u"OV-A2"_s, u"100"_s}}) ||
        !stockBill(dm, f, 0, u"RK-00"_s, u"2026-05-31"_s, f.place1, L{{u"OV-A1"_s, u"100"_s}}) ||
        !stockBill(dm, f, 0, u"RK-1"_s, u"2026-06-01"_s, f.place1,
                   L{{u"OV-R1"_s, u"100"_s}, {u"OV-X1"_s, u"50"_s}}) ||
        !productionBill(dm, f, 0, u"LL-1"_s, u"2026-06-05"_s, f.place1, L{{u"OV-R1"_s, u"-100"_s}}) ||
        !productionBill(dm, f, 1, u"TL-1"_s, u"2026-06-10"_s, f.place2, L{{u"OV-R1"_s, u"100"_s}}) ||
        !stockBill(dm, f, 1, u"CK-1"_s, u"2026-06-15"_s, f.place1, L{{u"OV-X1"_s, u"-50"_s}}) ||
        !stockBill(dm, f, 0, u"RK-2"_s, u"2026-06-30"_s, f.place2, L{{u"OV-A3"_s, u"100"_s}}))
        return fail(u"documents"_s);
    // Typed string null used as OV-C1's CurDate, so that row has no received date.
    const QVariant noDate(QMetaType(QMetaType::QString));
    // Stock rows are set directly, not derived from documents: OV-A4, OV-B1 and the others without
    // documents exist only here, and OV-O1 and OV-D1 start reserved with isState 1.
    if (!stock(dm, f, u"OV-A1"_s, f.place1, u"2026-05-31"_s, u"100"_s) ||
        !stock(dm, f, u"OV-A2"_s, f.place1, u"2026-05-30"_s, u"100"_s) ||
        !stock(dm, f, u"OV-A3"_s, f.place2, u"2026-06-30"_s, u"100"_s) ||
        !stock(dm, f, u"OV-A4"_s, f.place1, u"2025-06-29"_s, u"25.5"_s) ||
        !stock(dm, f, u"OV-O1"_s, f.place1, u"2026-03-01"_s, u"60"_s, 1) ||
        !stock(dm, f, u"OV-B1"_s, f.place2, u"2025-06-30"_s, u"200"_s) ||
        !stock(dm, f, u"OV-B2"_s, f.place2, u"2026-01-01"_s, u"80"_s) ||
        !stock(dm, f, u"OV-D1"_s, f.place1, u"2025-12-01"_s, u"40"_s, 1) ||
        !stock(dm, f, u"OV-C1"_s, f.place1, noDate, u"10"_s) ||
        !stock(dm, f, u"OV-R1"_s, f.place2, u"2026-06-10"_s, u"100"_s))
        return fail(u"stock"_s);
    // Both orders are written before the deletion, so DD-9's line, with the higher MoveSeq, exists
    // when OrderStore removes it.
    if (!order(dm, u"DD-1"_s, u"2026-03-01"_s, u"OV-O1"_s, 10) ||
        !order(dm, u"DD-9"_s, u"2026-06-20"_s, u"OV-D1"_s, 11))
        return fail(u"orders"_s);
    // DD-9 goes the way a clerk deletes an order: the item loses its mark.
    OrderStore orders(*dm);
    // The order ID is passed to deleteOrder() as text.
    const QString deleted = scalar(dm, u"SELECT ID FROM tabOrder WHERE OrderNo = 'DD-9'"_s).toString();
    // Anything but Done stops the seed, with both the error and the refusal texts appended to why.
    if (orders.deleteOrder(deleted) != OrderStore::Outcome::Done)
        return fail(u"delete DD-9: "_s + orders.error() + orders.refusal());
    // OV-D1 was inserted with isState 1, so 0 here shows the deletion cleared the reservation; any
    // other value fails the seed.
    if (scalar(dm, u"SELECT isState FROM tabStorage WHERE BarRecNo = 'OV-D1'"_s).toInt() != 0)
        return fail(u"DD-9 left its mark"_s);
    f.ok = true;
    return f;
}

} // namespace overviewfixture
