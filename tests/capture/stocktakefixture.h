#pragma once

#include "capturefixture.h"

#include <QString>

// Documents written with plain SQL for the stocktake tests: a stock document (tabDuctIn with one
// TabStoreDuct line), a production document (tabDuctOut with one tabDuctOutSub line), an order
// (tabOrder with one tabOrderSub line), a named warehouse and client. Dates are yyyy-MM-dd.
namespace stocktakefixture {

using capturefixture::run;

inline QString firstValue(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return {};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// A warehouse by name; its ID.
inline QString addPlace(TdmPublic *dm, const QString &name) {
    if (!run(dm, QStringLiteral("INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES (?, ?)"),
             {QString(QStringLiteral("P-") + name), name}))
        return {};
    return firstValue(dm, QStringLiteral("SELECT MAX(ID) FROM tabPlace WHERE PlaceName = ?"), {name});
}

// A customer by name; its ID.
inline QString addCustomer(TdmPublic *dm, const QString &name) {
    if (!run(dm,
             QStringLiteral(
                 "INSERT INTO tabClient (ClientNO, ClientName, CSFlag, TypeID) VALUES (?, ?, 0, 0)"),
             {QString(QStringLiteral("C-") + name), name}))
        return {};
    return firstValue(dm, QStringLiteral("SELECT MAX(ID) FROM tabClient WHERE ClientName = ?"), {name});
}

// A stock-in (out = false) or stock-out of one item. The date goes in as a literal: the server
// takes it into its date column without a cast.
inline bool addStockDocument(TdmPublic *dm, bool out, const QString &number, const QString &date,
                             const QString &clientId, const QString &barcode, int placeId = 1) {
    return run(dm,
               QStringLiteral("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                              "VALUES (?, ?, ?, ?, '%1', 0)")
                   .arg(date),
               {out ? 1 : 0, clientId.toInt(), placeId, number}) &&
           run(dm,
               QStringLiteral(
                   "INSERT INTO TabStoreDuct (PID, PlaceID, DuctID, RecDate, pNumber, BillNo, BarCode, "
                   "StoreFlag) SELECT ID, ?, 0, CurDate, ?, InComeNo, ?, Flag FROM tabDuctIn "
                   "WHERE InComeNo = ?"),
               {placeId, out ? -1 : 1, barcode, number});
}

// A production requisition (return = false) or return of one item.
inline bool addProductionDocument(TdmPublic *dm, bool isReturn, const QString &number, const QString &date,
                                  const QString &unit, const QString &barcode, int placeId = 1) {
    return run(dm,
               QStringLiteral(
                   "INSERT INTO tabDuctOut (Flag, GetDuctDept, PlaceID, OutComeNo, CurDate, WholeNo) "
                   "VALUES (?, ?, ?, ?, '%1', 0)")
                   .arg(date),
               {isReturn ? 1 : 0, unit, placeId, number}) &&
           run(dm,
               QStringLiteral(
                   "INSERT INTO tabDuctOutSub (PID, BarCode, pNumber) SELECT ID, ?, 1 FROM tabDuctOut "
                   "WHERE OutComeNo = ?"),
               {barcode, number});
}

inline bool addOrder(TdmPublic *dm, const QString &number, const QString &date, const QString &client,
                     const QString &barcode) {
    return run(dm,
               QStringLiteral(
                   "INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName) VALUES (?, '%1', 'admin', ?)")
                   .arg(date),
               {number, client}) &&
           run(dm,
               QStringLiteral(
                   "INSERT INTO tabOrderSub (Pid, BarCode) SELECT ID, ? FROM tabOrder WHERE OrderNo = ?"),
               {barcode, number});
}

} // namespace stocktakefixture
