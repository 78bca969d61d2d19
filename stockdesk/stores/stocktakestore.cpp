#include "stocktakestore.h"

#include "dmpublic.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Integer columns get integers: PostgreSQL compares a text parameter with an integer column only
// after a cast.
QVariant idValue(const QString &text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

// The movements of the barcodes of the set `codes` (a CTE named before), and the last one of
// each as `lastmv` (code, kind, num, dt, party). The kind is the DocumentKind: 1 stock-in,
// 2 stock-out, 3 requisition, 4 return. Movements of one day keep no time, so a tie goes to the
// documents the item's state says came last: issues for an item out of stock, receipts for one
// in stock. A movement without a date is older than any with one. Before all that comes the
// book's movement sequence: a line written later is the later movement whatever its date (lines
// written before the sequence existed have none and count as older).
QString lastMovements(bool issuesLast) {
    return QString(
        u"mv AS ("
        u"SELECT c.code, CASE WHEN d.Flag = 1 THEN 2 ELSE 1 END AS kind, d.InComeNo AS num, d.CurDate AS dt, "
        u"cl.ClientName AS party, t.ID AS seq, COALESCE(t.MoveSeq, 0) AS ms FROM codes c "
        u"INNER JOIN TabStoreDuct t ON t.BarCode = c.code INNER JOIN tabDuctIn d ON d.ID = t.PID "
        u"LEFT JOIN tabClient cl ON cl.ID = d.SupplyID "
        u"UNION ALL "
        // Who took it: the project and the person of the document ("工程GC-8的周八"); the
        // receiving unit only where a book has one and neither.
        u"SELECT c.code, CASE WHEN o.Flag = 1 THEN 4 ELSE 3 END, o.OutComeNo, o.CurDate, "
        u"CASE WHEN COALESCE(o.ContractNo, '') <> '' AND COALESCE(o.GetMan, '') <> '' "
        u"THEN '工程' || o.ContractNo || '的' || o.GetMan "
        u"WHEN COALESCE(o.ContractNo, '') <> '' THEN '工程' || o.ContractNo "
        u"WHEN COALESCE(o.GetMan, '') <> '' THEN o.GetMan ELSE o.GetDuctDept END, "
        u"u.ID, "
        u"COALESCE(u.MoveSeq, 0) "
        u"FROM codes c INNER JOIN tabDuctOutSub u ON u.BarCode = c.code "
        u"INNER JOIN tabDuctOut o ON o.ID = u.PID), "
        u"lastmv AS (SELECT code, kind, num, dt, party FROM (SELECT mv.code, mv.kind, mv.num, mv.dt, "
        u"mv.party, "
        u"ROW_NUMBER() OVER (PARTITION BY mv.code ORDER BY mv.ms DESC, CASE WHEN mv.dt IS NULL THEN 0 ELSE 1 "
        u"END "
        u"DESC, "
        u"mv.dt DESC, CASE WHEN mv.kind IN ("_s +
        (issuesLast ? u"2, 3"_s : u"1, 4"_s) +
        u") THEN 1 ELSE 0 END DESC, mv.seq DESC) AS rn FROM mv) ranked WHERE rn = 1) "_s);
}

StocktakeStore::DocumentKind documentKind(const QVariant &v) {
    switch (v.isNull() ? 0 : v.toInt()) {
    case 1:
        return StocktakeStore::DocumentKind::StockIn;
    case 2:
        return StocktakeStore::DocumentKind::StockOut;
    case 3:
        return StocktakeStore::DocumentKind::Requisition;
    case 4:
        return StocktakeStore::DocumentKind::Return;
    default:
        return StocktakeStore::DocumentKind::None;
    }
}

} // namespace

const QList<StocktakeStore::Kind> &StocktakeStore::allKinds() {
    static const QList<Kind> kinds{Kind::OtherPlace,    Kind::Issued,       Kind::Reserved, Kind::LeftStock,
                                   Kind::NeverReceived, Kind::Unregistered, Kind::Missing};
    return kinds;
}

bool StocktakeStore::explain(const QString &placeId, QList<Difference> *out) {
    out->clear();
    error_.clear();
    if (explainHeld(placeId, out) && explainMissing(placeId, out))
        return true;
    out->clear();
    return false;
}

// Both sides come as rows in barcode order, each barcode first with its own row (tag 0), then its
// last movement (tag 1) and, on the held side, its last order (tag 2) where it has them. The rows
// are put together here rather than joined on the server: a join against the ranked movements
// has no index to use on the embedded engine and costs it a pass over them for every barcode.
bool StocktakeStore::explainHeld(const QString &placeId, QList<Difference> *out) {
    const QString sql =
        u"WITH codes AS (SELECT g.BarRecNo AS code FROM tabGetTxt g WHERE NOT EXISTS "
        u"(SELECT 1 FROM tabStorage s WHERE s.BarRecNo = g.BarRecNo)), "_s +
        lastMovements(true) +
        u", lastorder AS (SELECT code, num, dt, party FROM (SELECT c.code, o.OrderNo AS num, "
        u"o.OrderDate AS dt, o.ClientName AS party, ROW_NUMBER() OVER (PARTITION BY c.code ORDER BY o.ID "
        u"DESC) "
        u"AS rn FROM codes c INNER JOIN tabOrderSub os ON os.BarCode = c.code "
        u"INNER JOIN tabOrder o ON o.ID = os.Pid) ranked WHERE rn = 1) "
        u"SELECT g.BarRecNo AS code, 0 AS tag, pp.ID AS pid, CASE WHEN s.ID IS NULL THEN 0 ELSE 1 END AS "
        u"stocked, "
        u"s.PlaceID AS placeid, pl.PlaceName, pp.ProductName, NULL AS kind, NULL AS num, NULL AS dt, "
        u"NULL AS party FROM tabGetTxt g LEFT JOIN tabStorage s ON s.BarRecNo = g.BarRecNo "
        u"LEFT JOIN tabPlace pl ON pl.ID = s.PlaceID LEFT JOIN tabProduct pp ON pp.ProductNO = g.BarRecNo "
        u"WHERE s.ID IS NULL OR s.PlaceID IS NULL OR s.PlaceID <> ? "
        u"UNION ALL SELECT code, 1, NULL, NULL, NULL, NULL, NULL, kind, num, dt, party FROM lastmv "
        u"UNION ALL SELECT code, 2, NULL, NULL, NULL, NULL, NULL, NULL, num, dt, party FROM lastorder "
        u"ORDER BY 1, 2, 3"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, sql, {idValue(placeId)}, &error_))
        return false;
    struct Facts {
        Difference d;
        bool stocked = false, registered = false;
        DocumentKind moved = DocumentKind::None;
        QString moveNo, moveDate, moveParty;
        bool ordered = false;
        QString orderNo, orderDate, orderParty;
    };
    const auto settle = [out](Facts &f) {
        Difference &d = f.d;
        const auto takeMovement = [&] {
            d.documentKind = f.moved;
            d.documentNo = f.moveNo;
            d.date = f.moveDate;
            d.party = f.moveParty;
        };
        if (f.stocked) {
            d.kind = Kind::OtherPlace;
        } else if (f.moved == DocumentKind::StockOut || f.moved == DocumentKind::Requisition) {
            d.kind = Kind::Issued;
            takeMovement();
        } else if (f.ordered) {
            d.kind = Kind::Reserved;
            d.documentNo = f.orderNo;
            d.date = f.orderDate;
            d.party = f.orderParty;
        } else if (f.moved != DocumentKind::None) {
            d.kind = Kind::LeftStock;
            takeMovement();
        } else {
            d.kind = f.registered ? Kind::NeverReceived : Kind::Unregistered;
        }
        out->append(std::move(d));
    };
    Facts f;
    bool open = false;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const int tag = q.value(1).toInt();
        if (tag == 0) {
            if (open && code == f.d.barcode)
                continue; // registered twice: its first product, as the stock-in takes it
            if (open)
                settle(f);
            f = Facts();
            open = true;
            f.d.barcode = code;
            f.registered = !q.value(2).isNull();
            f.d.registered = f.registered;
            f.stocked = q.value(3).toInt() == 1;
            f.d.placeId = f.stocked ? q.value(4).toString() : QString();
            f.d.placeName = f.stocked ? q.value(5).toString() : QString();
            f.d.productName = q.value(6).toString();
        } else if (!open || code != f.d.barcode) {
            continue; // the movements of an item in stock elsewhere are not asked for
        } else if (tag == 1) {
            f.moved = documentKind(q.value(7));
            f.moveNo = q.value(8).toString();
            f.moveDate = TdmPublic::dateText(q.value(9));
            f.moveParty = q.value(10).toString();
        } else {
            f.ordered = true;
            f.orderNo = q.value(8).toString();
            f.orderDate = TdmPublic::dateText(q.value(9));
            f.orderParty = q.value(10).toString();
        }
    }
    if (open)
        settle(f);
    return true;
}

bool StocktakeStore::explainMissing(const QString &placeId, QList<Difference> *out) {
    const QString sql =
        u"WITH codes AS (SELECT s.BarRecNo AS code FROM tabStorage s "
        u"WHERE s.PlaceID = ? AND NOT EXISTS (SELECT 1 FROM tabGetTxt g WHERE g.BarRecNo = s.BarRecNo)), "_s +
        lastMovements(false) +
        u"SELECT c.code, 0 AS tag, pp.ID AS pid, pp.ProductName, NULL AS kind, NULL AS num, NULL AS dt, "
        u"NULL AS party FROM codes c LEFT JOIN tabProduct pp ON pp.ProductNO = c.code "
        u"UNION ALL SELECT code, 1, NULL, NULL, kind, num, dt, party FROM lastmv ORDER BY 1, 2, 3"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, sql, {idValue(placeId)}, &error_))
        return false;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const bool same = !out->isEmpty() && out->last().kind == Kind::Missing && out->last().barcode == code;
        if (q.value(1).toInt() == 0) {
            if (same)
                continue; // registered twice: its first product
            Difference d;
            d.kind = Kind::Missing;
            d.barcode = code;
            d.registered = !q.value(2).isNull();
            d.productName = q.value(3).toString();
            out->append(std::move(d));
            continue;
        }
        if (!same)
            continue;
        Difference &d = out->last();
        d.documentKind = documentKind(q.value(4));
        d.documentNo = q.value(5).toString();
        d.date = TdmPublic::dateText(q.value(6));
        d.party = q.value(7).toString();
    }
    return true;
}

QString StocktakeStore::kindText(Kind kind) {
    switch (kind) {
    case Kind::OtherPlace:
        return u"在其他仓库"_s;
    case Kind::Issued:
        return u"已发出"_s;
    case Kind::Reserved:
        return u"已预订"_s;
    case Kind::LeftStock:
        return u"无单据离库"_s;
    case Kind::NeverReceived:
        return u"从未入库"_s;
    case Kind::Unregistered:
        return u"未登记"_s;
    case Kind::Missing:
        return u"缺失"_s;
    }
    return {};
}

QString StocktakeStore::documentKindText(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::StockIn:
        return u"入库单"_s;
    case DocumentKind::StockOut:
        return u"出库单"_s;
    case DocumentKind::Requisition:
        return u"领料单"_s;
    case DocumentKind::Return:
        return u"退料单"_s;
    case DocumentKind::None:
        break;
    }
    return {};
}

QString StocktakeStore::explanation(const Difference &d) {
    // "入库单 RK-2026-00001，2026-01-05": the document and its date, as the brackets show it.
    const auto lastDocument = [&d] {
        QString s = documentKindText(d.documentKind) + u' ' + d.documentNo;
        if (!d.date.isEmpty())
            s += u"，"_s + d.date;
        return s;
    };
    switch (d.kind) {
    case Kind::OtherPlace:
        return d.placeName.isEmpty() ? u"在其他仓库中（仓库编号 %1）"_s.arg(d.placeId)
                                     : u"在仓库“%1”中"_s.arg(d.placeName);
    case Kind::Issued:
        if (d.documentKind == DocumentKind::Requisition)
            return d.party.isEmpty() ? u"已由领料单 %1 领出"_s.arg(d.documentNo)
                                     : u"已由领料单 %1 领给“%2”"_s.arg(d.documentNo, d.party);
        return d.party.isEmpty() ? u"已由出库单 %1 发出"_s.arg(d.documentNo)
                                 : u"已由出库单 %1 发给客户“%2”"_s.arg(d.documentNo, d.party);
    case Kind::Reserved:
        return d.party.isEmpty() ? u"已被订单 %1 预订"_s.arg(d.documentNo)
                                 : u"已被订单 %1 预订（客户“%2”）"_s.arg(d.documentNo, d.party);
    case Kind::LeftStock:
        return u"不在任何仓库的库存中，没有出库单据（最后单据：%1）"_s.arg(lastDocument());
    case Kind::NeverReceived:
        return u"从未入库"_s;
    case Kind::Unregistered:
        return u"未登记"_s;
    case Kind::Missing:
        if (d.documentKind == DocumentKind::None)
            return u"缺失（没有单据）"_s;
        return u"缺失（最后单据：%1）"_s.arg(lastDocument());
    }
    return {};
}
