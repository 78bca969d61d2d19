#include "stockreports.h"

#include "dmpublic.h"

#include <QSqlQuery>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {

QString dayText(const QDate &d) {
    return d.toString(u"yyyy-MM-dd"_s);
}

} // namespace

bool StockReports::usesDates(int kind) {
    return kind == Movements || kind == StockBook || kind == OrderLines;
}

void StockReports::orderRange(QDate *from, QDate *to) {
    if (*to < *from)
        std::swap(*from, *to);
}

QString StockReports::statement(int kind) {
    switch (kind) {
    case StockSum:
        return u"SELECT tabPlace.PlaceName AS 仓库名称, tabProduct.ProductNO AS 产品条码, "
               u"tabProduct.ProductName AS 名称, tabProduct.specs AS 规格, tabProduct.CUnit AS 生产单位, "
               u"SUM(tabStorage.SNumber) AS 数量 "
               u"FROM tabStorage "
               u"JOIN tabPlace ON tabPlace.ID = tabStorage.PlaceID "
               u"JOIN tabProduct ON tabProduct.ID = tabStorage.ProductID "
               u"GROUP BY tabPlace.PlaceName, tabProduct.ProductNO, tabProduct.ProductName, "
               u"tabProduct.specs, "
               u"tabProduct.CUnit, tabProduct.ID "
               u"ORDER BY tabPlace.PlaceName, tabProduct.ProductNO"_s;
    case Movements:
        // The client of a document may have been removed since; its movements still count, so
        // the client is joined on the left. Requisitions and returns are rows of their own (类别
        // 领料 / 退料, 单位 their project), so that the lines add up to what stock holds; the
        // serial (CC) is one counter over both families of documents.
        return u"SELECT x.条码 AS 条码, x.品名 AS 品名, x.样号 AS 样号, x.地色 AS 地色, x.道数 AS 道数, "
               u"x.规格 AS 规格, x.厚度 AS 厚度, x.尺数 AS 尺数, x.生产单位 AS 生产单位, x.单号 AS 单号, "
               u"x.发生时间 AS 发生时间, x.类别 AS 类别, x.单位 AS 单位, x.CC AS CC FROM ("
               u"SELECT TabStoreDuct.BarCode AS 条码, tabProduct.ProductName AS 品名, tabProduct.typeNO AS "
               u"样号, "
               u"tabProduct.ColorText AS 地色, tabProduct.dNumber AS 道数, tabProduct.specs AS 规格, "
               u"tabProduct.ply AS 厚度, TabStoreDuct.pNumber AS 尺数, tabProduct.CUnit AS 生产单位, "
               u"tabDuctIn.InComeNo AS 单号, tabDuctIn.CurDate AS 发生时间, "
               u"CASE WHEN tabDuctIn.Flag = 0 THEN '入库' ELSE '出库' END AS 类别, "
               u"tabClient.ClientName AS 单位, tabDuctIn.WholeNo AS CC, TabStoreDuct.ID AS line "
               u"FROM tabDuctIn "
               u"JOIN TabStoreDuct ON TabStoreDuct.PID = tabDuctIn.ID "
               u"JOIN tabProduct ON tabProduct.ID = TabStoreDuct.DuctID "
               u"LEFT JOIN tabClient ON tabClient.ID = tabDuctIn.SupplyID "
               u"WHERE tabDuctIn.CurDate >= ? AND tabDuctIn.CurDate <= ? "
               u"UNION ALL SELECT u.BarCode, p.ProductName, p.typeNO, p.ColorText, p.dNumber, p.specs, "
               u"p.ply, "
               u"u.pNumber, p.CUnit, h.OutComeNo, h.CurDate, CASE WHEN h.Flag = 0 THEN '领料' ELSE '退料' "
               u"END, "
               u"h.ContractNo, h.WholeNo, u.ID "
               u"FROM tabDuctOut h JOIN tabDuctOutSub u ON u.PID = h.ID JOIN tabProduct p ON p.ID = u.DuctID "
               u"WHERE h.CurDate >= ? AND h.CurDate <= ?) x "
               u"ORDER BY x.CC, x.line"_s;
    case StockDetail:
        return u"SELECT tabPlace.PlaceName AS 仓库名称, tabStorage.BarRecNo AS 条形码, "
               u"tabProduct.ProductName AS 商品名称, tabProduct.typeNO AS 样号, tabProduct.ColorText AS "
               u"地色, "
               u"tabProduct.dNumber AS 道数, tabProduct.specs AS 规格型号, tabProduct.ply AS 厚度, "
               u"tabStorage.SNumber AS 尺数, tabProduct.CUnit AS 单位, tabClient.ClientName AS 供应商名称, "
               u"tabStorage.CurDate AS 接收时间 "
               u"FROM tabStorage "
               u"JOIN tabProduct ON tabProduct.ID = tabStorage.ProductID "
               u"JOIN tabPlace ON tabPlace.ID = tabStorage.PlaceID "
               u"LEFT JOIN tabClient ON tabClient.ID = tabStorage.SupplyID "
               u"ORDER BY tabPlace.PlaceName, tabStorage.BarRecNo"_s;
    case StockBook:
        // One pass over the movement lines up to the end date, summed per product, then per
        // origin and product name; a product without lines counts 0 in every column. Issues per
        // product are never positive, so the negated sum of a group is the sum of their absolute
        // values. Requisitions count as issues and returns as receipts (dated by their
        // document), so that the closing stock is what stock holds.
        return u"SELECT p.CUnit AS 产地, p.ProductName AS 品种, "
               u"COALESCE(SUM(m.opening), 0) AS 期初库存, COALESCE(SUM(m.received), 0) AS 期间入库, "
               u"COALESCE(SUM(m.issued), 0) AS 期间出库, COALESCE(SUM(m.closing), 0) AS 期末库存 "
               u"FROM tabProduct p "
               u"LEFT JOIN (SELECT DuctID, "
               u"SUM(CASE WHEN d < ? THEN q ELSE 0 END) AS opening, "
               u"SUM(CASE WHEN d >= ? AND q > 0 THEN q ELSE 0 END) AS received, "
               u"-SUM(CASE WHEN d >= ? AND q < 0 THEN q ELSE 0 END) AS issued, "
               u"SUM(q) AS closing "
               u"FROM (SELECT DuctID, RecDate AS d, pNumber AS q FROM TabStoreDuct WHERE RecDate <= ? "
               u"UNION ALL SELECT u.DuctID, h.CurDate, u.pNumber FROM tabDuctOutSub u "
               u"JOIN tabDuctOut h ON h.ID = u.PID WHERE h.CurDate <= ?) lines GROUP BY DuctID) m "
               u"ON m.DuctID = p.ID "
               u"GROUP BY p.CUnit, p.ProductName "
               u"ORDER BY p.CUnit, p.ProductName"_s;
    case OrderLines:
        return u"SELECT tabOrder.OrderNo AS 订单号, tabOrder.OrderDate AS 日期, tabOrder.Man AS 制单人, "
               u"tabOrder.ClientName AS 客户, tabProduct.ProductNO AS 条码, tabProduct.ProductName AS 名称, "
               u"tabProduct.specs AS 规格, tabProduct.dNumber AS 道数, tabProduct.ply AS 厚度, "
               u"tabProduct.ColorText AS 底色, tabProduct.typeNO AS 色样, tabOrderSub.Remark AS 备注 "
               u"FROM tabOrder "
               u"JOIN tabOrderSub ON tabOrderSub.Pid = tabOrder.ID "
               u"JOIN tabProduct ON tabProduct.ProductNO = tabOrderSub.BarCode "
               u"WHERE tabOrder.OrderDate >= ? AND tabOrder.OrderDate <= ? "
               u"ORDER BY tabOrder.OrderDate, tabOrder.OrderNo, tabOrderSub.ID"_s;
    default:
        return {};
    }
}

bool StockReports::open(int kind, QDate from, QDate to, QSqlQuery *rows) {
    error_.clear();
    const QString sql = statement(kind);
    if (sql.isEmpty()) {
        error_ = u"没有这种报表: %1"_s.arg(kind);
        return false;
    }
    orderRange(&from, &to);
    const QString start = dayText(from), end = dayText(to);
    QVariantList params;
    if (kind == Movements)
        params = {start, end, start, end};
    else if (kind == OrderLines)
        params = {start, end};
    else if (kind == StockBook)
        params = {start, start, start, end, end};
    *rows = dm_.storeQuery();
    return dm_.run(*rows, sql, params, &error_);
}
