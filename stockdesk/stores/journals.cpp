/*
 * Builds and runs the journal queries. list picks one of four statements by kind and binds the
 * document flag, where the statement has one, and the two day bounds. lines picks one of two line
 * statements and binds the document ID. Both clear error_ first, replace rows with a fresh query
 * and return what dm_.run reports; an unknown kind sets error_ and runs nothing.
 */
#include "journals.h"

#include "dmpublic.h"

using namespace Qt::StringLiterals;

namespace {

// The yyyy-MM-dd text bound as each range bound; both bounds are compared inclusively.
QString day(const QDate &date) {
    return date.toString(u"yyyy-MM-dd"_s);
}

} // namespace

// Documents whose supplier, warehouse or product has gone are still listed, with those names
// empty: a journal never loses a document.
bool Journals::list(int kind, const QDate &from, const QDate &to, QSqlQuery *rows) {
    // Clearing first means a successful call never reports an earlier failure.
    error_.clear();
    QString sql;
    QVariantList params;
    switch (kind) {
    case StockIn:
    case StockOut:
        sql = u"SELECT d.ID, d.InComeNo, d.CurDate, c.ClientName, p.PlaceName, d.GiveMan, d.GetMan, d.Remark "
              "FROM tabDuctIn d LEFT JOIN tabClient c ON c.ID = d.SupplyID "
              "LEFT JOIN tabPlace p ON p.ID = d.PlaceID "
              "WHERE d.Flag = ? AND d.CurDate >= ? AND d.CurDate <= ? ORDER BY d.CurDate, d.ID"_s;
        // One statement serves both kinds: Flag 0 selects stock-in documents and 1 selects
        // stock-out documents.
        params = {kind == StockIn ? 0 : 1, day(from), day(to)};
        break;
    case Requisition:
    case Return:
        sql =
            u"SELECT d.ID, d.OutComeNo, d.CurDate, p.PlaceName, d.ContractNo, d.WrkNo, d.WrkGrp, d.GiveMan, "
            "d.GetMan, d.Remark FROM tabDuctOut d LEFT JOIN tabPlace p ON p.ID = d.PlaceID "
            "WHERE d.Flag = ? AND d.CurDate >= ? AND d.CurDate <= ? ORDER BY d.CurDate, d.ID"_s;
        // Flag 0 selects requisitions and 1 selects returns, from the same header table.
        params = {kind == Requisition ? 0 : 1, day(from), day(to)};
        break;
    case StockSummary:
        // One row per document and product, with line quantities summed. Flag 0 gets the first
        // label and any other flag the second. Products that no longer exist group together under
        // null names.
        sql =
            u"SELECT d.ID, d.InComeNo, d.CurDate, c.ClientName, p.ProductNO, p.ProductName, p.specs, "
            "SUM(s.pNumber) AS Quantity, CASE WHEN d.Flag = 0 THEN '入库' ELSE '出库' END AS Kind "
            "FROM TabStoreDuct s INNER JOIN tabDuctIn d ON d.ID = s.PID "
            "LEFT JOIN tabClient c ON c.ID = d.SupplyID LEFT JOIN tabProduct p ON p.ID = s.DuctID "
            "WHERE d.CurDate >= ? AND d.CurDate <= ? "
            "GROUP BY d.ID, d.InComeNo, d.CurDate, d.Flag, c.ClientName, p.ProductNO, p.ProductName, p.specs "
            "ORDER BY d.CurDate, d.ID, p.ProductNO"_s;
        params = {day(from), day(to)};
        break;
    case RequisitionSummary:
        // Negating pNumber makes stored negative quantities positive, and COUNT counts lines per
        // product. For example, three lines of -20 give weight 60 and 3 spools. Grouping by p.ID
        // keeps apart products that share a number.
        sql = u"SELECT d.ID, d.OutComeNo, d.CurDate, p.ProductNO, p.ProductName, p.specs, "
              "SUM(-s.pNumber) AS Weight, COUNT(*) AS Spools "
              "FROM tabDuctOutSub s INNER JOIN tabDuctOut d ON d.ID = s.PID "
              "LEFT JOIN tabProduct p ON p.ID = s.DuctID "
              "WHERE d.CurDate >= ? AND d.CurDate <= ? "
              "GROUP BY d.ID, d.OutComeNo, d.CurDate, p.ID, p.ProductNO, p.ProductName, p.specs "
              "ORDER BY d.CurDate, d.ID, p.ProductNO"_s;
        params = {day(from), day(to)};
        break;
    default:
        // Any other kind is refused before a query is made, and rows is left untouched.
        error_ = u"no journal of kind %1"_s.arg(kind);
        return false;
    }
    *rows = dm_.storeQuery();
    // rows receives the query before it runs, so after a failure the caller still holds it.
    return dm_.run(*rows, sql, params, &error_);
}

bool Journals::lines(int kind, int documentId, QSqlQuery *rows) {
    error_.clear();
    QString sql;
    QVariantList params = {documentId};
    switch (kind) {
    case StockIn:
    case StockOut:
        // The lines the document window shows for that document.
        sql = u"SELECT s.ID, s.BarCode, p.ProductName, p.specs, p.ply, p.dNumber, p.ColorText, p.typeNO, "
              "p.CUnit, ABS(s.pNumber) AS Quantity FROM TabStoreDuct s LEFT JOIN tabProduct p ON p.ID = "
              "s.DuctID "
              "WHERE s.PID = ? AND s.StoreFlag = ? ORDER BY s.ID"_s;
        // StoreFlag 0 selects stock-in lines and 1 stock-out lines; the production statement binds
        // only the document ID.
        params << (kind == StockIn ? 0 : 1);
        break;
    case Requisition:
    case Return:
        sql =
            u"SELECT s.ID, s.BarCode, p.ProductNO, p.ProductName, p.specs, p.CUnit, ABS(s.pNumber) AS "
            u"Quantity "
            "FROM tabDuctOutSub s LEFT JOIN tabProduct p ON p.ID = s.DuctID WHERE s.PID = ? ORDER BY s.ID"_s;
        break;
    default:
        error_ = u"no lines for kind %1"_s.arg(kind);
        return false;
    }
    *rows = dm_.storeQuery();
    return dm_.run(*rows, sql, params, &error_);
}
