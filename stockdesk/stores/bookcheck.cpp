#include "bookcheck.h"

#include "dmpublic.h"
#include "movementrule.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Kind = BookCheck::Kind;

// Barcodes one IN list carries: inside both engines' limits on bound parameters.
constexpr qsizetype kBatch = 500;

QString text(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

// A code, number or name as the texts quote it; an empty one reads "（空）".
QString shown(const QVariant &v) {
    const QString t = text(v);
    return t.isEmpty() ? u"（空）"_s : t;
}

QString barcodeText(const QVariant &barcode) {
    return u"条码 "_s + shown(barcode);
}

// "仓库“主仓库”"; a warehouse that is gone by its ID, a row without one as such. `withId` adds the
// ID to a name (two warehouses of one name).
QString placeText(const QVariant &id, const QVariant &name, bool withId = false) {
    if (id.isNull())
        return u"仓库“（空）”"_s;
    if (name.isNull())
        return u"仓库“ID "_s + text(id) + u"（已不存在）”"_s;
    QString out = u"仓库“"_s + text(name) + u"”"_s;
    if (withId)
        out += u"（ID "_s + text(id) + u"）"_s;
    return out;
}

// "出库单 CK-2026-00001": the document of a movement by its kind and number; a line whose header is
// gone has no number.
QString documentText(int kind, const QVariant &number) {
    const QString name = MovementRule::kindName(MovementRule::Kind(kind));
    if (number.isNull())
        return name + u"（单据已不存在）"_s;
    return name + u' ' + shown(number);
}

// The documents of tabDuctIn and tabDuctOut by their Flag.
QString stockBillName(const QVariant &flag) {
    if (!flag.isNull() && flag.toInt() == 0)
        return MovementRule::kindName(MovementRule::StockIn);
    if (!flag.isNull() && flag.toInt() == 1)
        return MovementRule::kindName(MovementRule::StockOut);
    return u"入库/出库单"_s;
}

QString productionBillName(const QVariant &flag) {
    if (!flag.isNull() && flag.toInt() == 0)
        return MovementRule::kindName(MovementRule::Requisition);
    if (!flag.isNull() && flag.toInt() == 1)
        return MovementRule::kindName(MovementRule::Return);
    return u"生产领料/退料单"_s;
}

// A barcode column as the stock rows' statement ranks and joins it. PostgreSQL sorts the folded
// barcode in byte order: citext folds both sides of every comparison, which makes sorting a
// million lines several times slower; folded, equal barcodes are the ones citext calls equal.
// SQLite's NOCASE compares cheaply as it is, and keeps its barcode indexes in use.
QString barcodeKey(const TdmPublic &dm, const QString &column) {
    return dm.isPostgres() ? u"lower(CAST("_s + column + u" AS TEXT)) COLLATE \"C\""_s : column;
}

// The sort key within a kind: the barcode where the finding is about an item, else its document.
QString sortKey(const BookCheck::Finding &f) {
    return f.barcode.isEmpty() ? f.document : f.barcode;
}

// The references MissingReference follows, in the order of the statement's branches (its tag).
enum Reference {
    BillClient,      // tabDuctIn.SupplyID → tabClient
    BillPlace,       // tabDuctIn.PlaceID → tabPlace
    ProductionPlace, // tabDuctOut.PlaceID → tabPlace
    StockPlace,      // tabStorage.PlaceID → tabPlace
    StockClient,     // tabStorage.SupplyID → tabClient
    ProductCategory, // tabProduct.TypeID → tabPrdtType
    ClientCategory,  // tabClient.classID → tabCltType
    PersonOrg,       // tabMan.OrgID → tabOrg
    OrgHead,         // tabOrg.MangerID → tabMan
    OrgParent,       // tabOrg.POrgID → tabOrg
    Recommender,     // TabIntro.IntroID → tabMan
    Recommended,     // TabIntro.IntroedID → tabMan
};

} // namespace

QString BookCheck::kindName(Kind kind) {
    switch (kind) {
    case Kind::StockDisagrees:
        return u"库存与单据不符"_s;
    case Kind::MarkWithoutOrder:
        return u"已订标记没有订单"_s;
    case Kind::OrderWithoutMark:
        return u"订单的条码未标记已订"_s;
    case Kind::OrphanLine:
        return u"明细没有所属单据"_s;
    case Kind::RepeatedNumber:
        return u"单号重复"_s;
    case Kind::MissingReference:
        return u"引用的资料已不存在"_s;
    }
    return {};
}

const QList<BookCheck::Kind> &BookCheck::allKinds() {
    static const QList<Kind> kinds{Kind::StockDisagrees, Kind::MarkWithoutOrder, Kind::OrderWithoutMark,
                                   Kind::OrphanLine,     Kind::RepeatedNumber,   Kind::MissingReference};
    return kinds;
}

QString BookCheck::countText(qsizetype findings) {
    if (findings == 0)
        return u"帐套检查没有发现问题。"_s;
    return u"共 %1 项问题"_s.arg(findings);
}

bool BookCheck::exec(QSqlQuery &query, const QString &statement, const QVariantList &params) {
    return dm_.run(query, statement, params, &error_);
}

bool BookCheck::run(QList<Finding> *findings) {
    error_.clear();
    findings->clear();
    const bool ok = stockRows(findings) && marks(findings) && orphanLines(findings) &&
                    repeatedNumbers(findings) && missingReferences(findings);
    std::stable_sort(findings->begin(), findings->end(), [](const Finding &a, const Finding &b) {
        if (a.kind != b.kind)
            return int(a.kind) < int(b.kind);
        return sortKey(a).compare(sortKey(b), Qt::CaseInsensitive) < 0;
    });
    return ok;
}

// Each barcode's latest stock movement (orders left out), ranked on the server, against its stock
// row: the ranked movements drive, each looks its stock row up by the barcode's unique index, and
// the stock rows no movement found come at the end (FULL JOIN: SQLite 3.39 or later). Nothing is
// joined against the ranked movements, which have no index on the embedded engine. The document
// number and the warehouse names are looked up for the rows that disagree only.
bool BookCheck::stockRows(QList<Finding> *findings) {
    const QString key = barcodeKey(dm_, u"code"_s);
    const QString sql =
        u"WITH mv AS ("_s + MovementRule::movements() +
        u"), last AS (SELECT k, code, kind, pid, place FROM (SELECT "_s + key +
        u" AS k, code, kind, pid, place, ROW_NUMBER() OVER (PARTITION BY "_s + key +
        u" ORDER BY seq DESC, dt DESC, kind DESC, id DESC) AS rn FROM mv WHERE kind <> ?) r WHERE rn = 1) "
        u"SELECT COALESCE(s.BarRecNo, l.code), l.kind, COALESCE(hi.InComeNo, ho.OutComeNo), l.place, "
        u"pl.PlaceName, s.ID, s.PlaceID, ps.PlaceName FROM last l FULL JOIN tabStorage s ON "_s +
        barcodeKey(dm_, u"s.BarRecNo"_s) +
        u" = l.k LEFT JOIN tabDuctIn hi ON l.kind IN (?, ?) AND hi.ID = l.pid LEFT JOIN tabDuctOut ho ON "
        u"l.kind IN (?, ?) AND ho.ID = l.pid LEFT JOIN tabPlace pl ON pl.ID = l.place LEFT JOIN tabPlace ps "
        u"ON ps.ID = s.PlaceID WHERE l.kind IS NULL OR (s.ID IS NULL AND l.kind IN (?, ?)) OR (s.ID IS NOT "
        u"NULL AND (l.kind IN (?, ?) OR l.place IS NULL OR s.PlaceID IS NULL OR l.place <> s.PlaceID))"_s;
    const int in = MovementRule::StockIn, back = MovementRule::Return, out = MovementRule::StockOut,
              taken = MovementRule::Requisition;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {int(MovementRule::Order), in, out, back, taken, in, back, taken, out}))
        return false;
    while (q.next()) {
        Finding f;
        f.kind = Kind::StockDisagrees;
        f.barcode = text(q.value(0));
        const QString item = barcodeText(q.value(0));
        const QVariant kind = q.value(1);
        const int last = kind.toInt();
        const bool stocked = !q.value(5).isNull();
        const QString here = placeText(q.value(6), q.value(7));
        const QString put = last == MovementRule::Return ? u" 已将其退回"_s : u" 已将其存入"_s;
        if (kind.isNull()) {
            f.text = item + u" 在"_s + here + u"的库存中，但没有任何单据将其入库"_s;
        } else if (!stocked) {
            f.document = documentText(last, q.value(2));
            f.text =
                item + u" 不在库存中，但最后的单据 "_s + f.document + put + placeText(q.value(3), q.value(4));
        } else if (last == MovementRule::StockOut || last == MovementRule::Requisition) {
            f.document = documentText(last, q.value(2));
            f.text = item + u" 在"_s + here + u"的库存中，但最后的单据 "_s + f.document +
                     (last == MovementRule::StockOut ? u" 已将其发出"_s : u" 已将其领出"_s);
        } else {
            f.document = documentText(last, q.value(2));
            QString there = placeText(q.value(3), q.value(4));
            QString shownHere = here;
            // Two warehouses of one name are told apart by their IDs.
            if (shownHere == there) {
                shownHere = placeText(q.value(6), q.value(7), true);
                there = placeText(q.value(3), q.value(4), true);
            }
            f.text = item + u" 在"_s + shownHere + u"的库存中，但最后的单据 "_s + f.document + put + there;
        }
        findings->append(f);
    }
    return true;
}

// The mark of every stock row against the order lines (the rule of MovementRule::markOf: 1 exactly
// while some order line holds the item), as one join with the barcodes the order lines hold; then
// the order of each item an order holds without its mark, for those items only.
bool BookCheck::marks(QList<Finding> *findings) {
    const QString sql =
        u"SELECT s.BarRecNo, s.isState, s.PlaceID, p.PlaceName FROM tabStorage s LEFT JOIN (SELECT DISTINCT "
        u"o.BarCode AS code FROM tabOrderSub o) h ON h.code = s.BarRecNo LEFT JOIN tabPlace p ON p.ID = "
        u"s.PlaceID WHERE (COALESCE(s.isState, 0) <> ? AND h.code IS NULL) OR (COALESCE(s.isState, 0) = ? "
        u"AND h.code IS NOT NULL)"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {0, 0}))
        return false;
    QList<Finding> unmarked;
    QHash<QString, int> at; // folded barcode → index in unmarked
    while (q.next()) {
        Finding f;
        f.barcode = text(q.value(0));
        const QString where = placeText(q.value(2), q.value(3));
        if (!q.value(1).isNull() && q.value(1).toInt() != 0) {
            f.kind = Kind::MarkWithoutOrder;
            f.text = barcodeText(q.value(0)) + u" 在"_s + where + u"的库存中标记为已订，但没有订单含有它"_s;
            findings->append(f);
        } else {
            f.kind = Kind::OrderWithoutMark;
            // The order's number comes below; the place is kept in the text until then.
            f.text = where;
            at.insert(f.barcode.toCaseFolded(), int(unmarked.size()));
            unmarked.append(f);
        }
    }
    q.finish();
    QHash<QString, QString> orders; // folded barcode → the first order number holding it
    for (qsizetype from = 0; from < unmarked.size(); from += kBatch) {
        const qsizetype n = qMin<qsizetype>(kBatch, unmarked.size() - from);
        QVariantList codes;
        for (qsizetype i = 0; i < n; ++i)
            codes << unmarked.at(from + i).barcode;
        if (!exec(
                q,
                u"SELECT o.BarCode, MIN(h.OrderNo) FROM tabOrderSub o INNER JOIN tabOrder h ON h.ID = o.Pid "
                u"WHERE o.BarCode IN ("_s +
                    QStringList(n, u"?"_s).join(u", "_s) + u") GROUP BY o.BarCode"_s,
                codes))
            return false;
        while (q.next())
            orders.insert(text(q.value(0)).toCaseFolded(), text(q.value(1)));
        q.finish();
    }
    for (Finding &f : unmarked) {
        const QString where = f.text;
        const auto order = orders.constFind(f.barcode.toCaseFolded());
        if (order != orders.constEnd()) {
            f.document = documentText(MovementRule::Order, *order);
            f.text = barcodeText(f.barcode) + u" 已被"_s + f.document + u" 订下，但它在"_s + where +
                     u"的库存中没有标记为已订"_s;
        } else {
            f.text = barcodeText(f.barcode) + u" 已被一条订单明细（其订单已不存在）订下，但它在"_s + where +
                     u"的库存中没有标记为已订"_s;
        }
        findings->append(f);
    }
    return true;
}

// Lines of the three line tables whose header is gone; a stock document's line needs a header of
// its own kind (Flag = StoreFlag).
bool BookCheck::orphanLines(QList<Finding> *findings) {
    const QString sql =
        u"SELECT 0 AS t, m.ID, m.BarCode, m.PID, m.StoreFlag, CASE WHEN EXISTS (SELECT 1 FROM tabDuctIn h "
        u"WHERE h.ID = m.PID) THEN 1 ELSE 0 END FROM TabStoreDuct m WHERE NOT EXISTS (SELECT 1 FROM "
        u"tabDuctIn h WHERE h.ID = m.PID AND h.Flag = m.StoreFlag) UNION ALL SELECT 1, u.ID, u.BarCode, "
        u"u.PID, CASE WHEN u.pNumber < ? THEN 0 WHEN u.pNumber > ? THEN 1 END, 0 FROM tabDuctOutSub u WHERE "
        u"NOT EXISTS (SELECT 1 FROM tabDuctOut h WHERE h.ID = u.PID) UNION ALL SELECT 2, o.ID, o.BarCode, "
        u"o.Pid, NULL, 0 FROM tabOrderSub o WHERE NOT EXISTS (SELECT 1 FROM tabOrder h WHERE h.ID = o.Pid)"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {0, 0}))
        return false;
    while (q.next()) {
        Finding f;
        f.kind = Kind::OrphanLine;
        f.barcode = text(q.value(2));
        const int table = q.value(0).toInt();
        const QString name = table == 0   ? stockBillName(q.value(4))
                             : table == 1 ? productionBillName(q.value(4))
                                          : MovementRule::kindName(MovementRule::Order);
        const QString header = shown(q.value(3));
        f.document = name + u"（ID "_s + header + u"）"_s;
        f.text = barcodeText(q.value(2)) + u" 的"_s + name + u"明细（明细 ID "_s + text(q.value(1)) +
                 u"）所属的单据（ID "_s + header + u"）"_s;
        // The header is there, of the other kind: the line of a stock-out under a stock-in.
        f.text += q.value(5).toInt() == 1 ? u"不是"_s + name : u"已不存在"_s;
        findings->append(f);
    }
    return true;
}

// Numbers two documents of one kind share: stock documents across both kinds (one counter-free
// number space), production documents within their kind, orders.
bool BookCheck::repeatedNumbers(QList<Finding> *findings) {
    const QString sql =
        u"SELECT 0 AS t, NULL AS flag, d.InComeNo AS num, COUNT(*) AS n, SUM(CASE WHEN d.Flag = ? THEN 1 "
        u"ELSE 0 END) AS a, SUM(CASE WHEN d.Flag = ? THEN 1 ELSE 0 END) AS b FROM tabDuctIn d WHERE "
        u"d.InComeNo IS NOT NULL GROUP BY d.InComeNo HAVING COUNT(*) > ? UNION ALL SELECT 1, d.Flag, "
        u"d.OutComeNo, COUNT(*), 0, 0 FROM tabDuctOut d WHERE d.OutComeNo IS NOT NULL GROUP BY d.Flag, "
        u"d.OutComeNo HAVING COUNT(*) > ? UNION ALL SELECT 2, NULL, o.OrderNo, COUNT(*), 0, 0 FROM tabOrder "
        u"o WHERE o.OrderNo IS NOT NULL GROUP BY o.OrderNo HAVING COUNT(*) > ?"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {0, 1, 1, 1, 1}))
        return false;
    while (q.next()) {
        Finding f;
        f.kind = Kind::RepeatedNumber;
        const int table = q.value(0).toInt();
        const QString number = shown(q.value(2));
        const qint64 n = q.value(3).toLongLong();
        QString name;
        QString detail;
        if (table == 0) {
            const qint64 in = q.value(4).toLongLong(), out = q.value(5).toLongLong();
            name = in > 0 && out > 0 ? u"入库单/出库单"_s
                   : in > 0          ? stockBillName(0)
                   : out > 0         ? stockBillName(1)
                                     : stockBillName({});
            QStringList parts;
            if (in > 0)
                parts << stockBillName(0) + u' ' + QString::number(in) + u" 张"_s;
            if (out > 0)
                parts << stockBillName(1) + u' ' + QString::number(out) + u" 张"_s;
            if (n - in - out > 0)
                parts << u"其他 "_s + QString::number(n - in - out) + u" 张"_s;
            detail = u"（"_s + parts.join(u"，"_s) + u"）"_s;
            f.text =
                u"单号 "_s + number + u" 被 "_s + QString::number(n) + u" 张入库单或出库单共用"_s + detail;
        } else {
            name = table == 1 ? productionBillName(q.value(1)) : MovementRule::kindName(MovementRule::Order);
            f.text = u"单号 "_s + number + u" 被 "_s + QString::number(n) + u" 张"_s + name + u"共用"_s;
        }
        f.document = name + u' ' + number;
        findings->append(f);
    }
    return true;
}

// Every reference the program keeps without a key, in one statement: a branch a reference, each
// giving its tag, the row that points (its code or number, a name), a flag and the value it
// points with. A value that stands for "none" is no reference: a stock row's NULL or 0 client
// (a requisition puts back what the row had) and warehouse (the stock rows' own check covers it),
// a product's or client's NULL or 0 category, an empty head, parent, organisation or person, and
// the root organisation's parent "-1". A document's client and warehouse are never none: its
// window refuses to save without them and cannot open it without them.
bool BookCheck::missingReferences(QList<Finding> *findings) {
    const auto branch = [](int tag, const QString &subject, const QString &name, const QString &flag,
                           const QString &ref, const QString &from) -> QString {
        return u"SELECT "_s + QString::number(tag) + u" AS t, CAST("_s + subject +
               u" AS VARCHAR(255)) AS a, "_s +
               (name.isEmpty() ? u"CAST(NULL AS VARCHAR(255))"_s
                               : u"CAST("_s + name + u" AS VARCHAR(255))"_s) +
               u" AS b, "_s + flag + u" AS f, CAST("_s + ref + u" AS VARCHAR(255)) AS r FROM "_s + from;
    };
    const QStringList branches = {
        branch(BillClient, u"d.InComeNo"_s, {}, u"d.Flag"_s, u"d.SupplyID"_s,
               u"tabDuctIn d WHERE NOT EXISTS (SELECT 1 FROM tabClient c WHERE c.ID = d.SupplyID)"_s),
        branch(BillPlace, u"d.InComeNo"_s, {}, u"d.Flag"_s, u"d.PlaceID"_s,
               u"tabDuctIn d WHERE NOT EXISTS (SELECT 1 FROM tabPlace p WHERE p.ID = d.PlaceID)"_s),
        branch(ProductionPlace, u"d.OutComeNo"_s, {}, u"d.Flag"_s, u"d.PlaceID"_s,
               u"tabDuctOut d WHERE NOT EXISTS (SELECT 1 FROM tabPlace p WHERE p.ID = d.PlaceID)"_s),
        branch(StockPlace, u"s.BarRecNo"_s, {}, u"0"_s, u"s.PlaceID"_s,
               u"tabStorage s WHERE s.PlaceID IS NOT NULL AND s.PlaceID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabPlace p WHERE p.ID = s.PlaceID)"_s),
        branch(StockClient, u"s.BarRecNo"_s, {}, u"0"_s, u"s.SupplyID"_s,
               u"tabStorage s WHERE s.SupplyID IS NOT NULL AND s.SupplyID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabClient c WHERE c.ID = s.SupplyID)"_s),
        branch(ProductCategory, u"p.ProductNO"_s, u"p.ProductName"_s, u"0"_s, u"p.TypeID"_s,
               u"tabProduct p WHERE p.TypeID IS NOT NULL AND p.TypeID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabPrdtType t WHERE t.PrdtTypeId = p.TypeID)"_s),
        branch(ClientCategory, u"c.ClientNO"_s, u"c.ClientName"_s, u"c.CSFlag"_s, u"c.classID"_s,
               u"tabClient c WHERE c.classID IS NOT NULL AND c.classID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabCltType t WHERE t.id = c.classID)"_s),
        branch(PersonOrg, u"m.ManID"_s, u"m.ManName"_s, u"0"_s, u"m.OrgID"_s,
               u"tabMan m WHERE m.OrgID IS NOT NULL AND m.OrgID <> ? AND NOT EXISTS (SELECT 1 FROM tabOrg o "
               u"WHERE o.OrgID = m.OrgID)"_s),
        branch(OrgHead, u"o.OrgID"_s, u"o.OrgName"_s, u"0"_s, u"o.MangerID"_s,
               u"tabOrg o WHERE o.MangerID IS NOT NULL AND o.MangerID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabMan m WHERE m.ManID = o.MangerID)"_s),
        // The tree reads a parent code without its blanks.
        branch(OrgParent, u"o.OrgID"_s, u"o.OrgName"_s, u"0"_s, u"o.POrgID"_s,
               u"tabOrg o WHERE o.POrgID IS NOT NULL AND REPLACE(o.POrgID, ' ', '') <> ? AND "
               u"REPLACE(o.POrgID, ' ', '') <> ? AND NOT EXISTS (SELECT 1 FROM tabOrg p WHERE p.OrgID = "
               u"REPLACE(o.POrgID, ' ', ''))"_s),
        branch(Recommender, u"i.ID"_s, {}, u"0"_s, u"i.IntroID"_s,
               u"TabIntro i WHERE i.IntroID IS NOT NULL AND i.IntroID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabMan m WHERE m.ManID = i.IntroID)"_s),
        branch(Recommended, u"i.ID"_s, {}, u"0"_s, u"i.IntroedID"_s,
               u"TabIntro i WHERE i.IntroedID IS NOT NULL AND i.IntroedID <> ? AND NOT EXISTS (SELECT 1 FROM "
               u"tabMan m WHERE m.ManID = i.IntroedID)"_s),
    };
    // The "none" values, in the order of their marks above.
    const QVariantList none = {0, 0, 0, 0, u""_s, u""_s, u""_s, u"-1"_s, u""_s, u""_s};
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, branches.join(u" UNION ALL "_s), none))
        return false;
    while (q.next()) {
        Finding f;
        f.kind = Kind::MissingReference;
        const QVariant subject = q.value(1), name = q.value(2), flag = q.value(3), ref = q.value(4);
        const QString id = u"（ID "_s + shown(ref) + u"）"_s;
        const QString code = u"（编号 "_s + shown(subject) + u"）"_s;
        const auto named = [&](const QString &what) -> QString {
            return what + u"“"_s + shown(name) + u"”"_s + code;
        };
        switch (Reference(q.value(0).toInt())) {
        case BillClient: {
            const QString bill = stockBillName(flag);
            const QString party = !flag.isNull() && flag.toInt() == 1 ? u"客户"_s : u"供应商"_s;
            f.document = bill + u' ' + shown(subject);
            f.text = ref.isNull() ? QString(f.document + u" 没有"_s + party)
                                  : f.document + u" 的"_s + party + id + u"已不存在"_s;
            break;
        }
        case BillPlace:
        case ProductionPlace: {
            const int tag = q.value(0).toInt();
            f.document =
                (tag == BillPlace ? stockBillName(flag) : productionBillName(flag)) + u' ' + shown(subject);
            f.text = ref.isNull() ? QString(f.document + u" 没有仓库"_s)
                                  : f.document + u" 的仓库"_s + id + u"已不存在"_s;
            break;
        }
        case StockPlace:
            f.barcode = text(subject);
            f.text = barcodeText(subject) + u" 的库存记录的仓库"_s + id + u"已不存在"_s;
            break;
        case StockClient:
            f.barcode = text(subject);
            f.text = barcodeText(subject) + u" 的库存记录的供应商或客户"_s + id + u"已不存在"_s;
            break;
        case ProductCategory:
            f.barcode = text(subject);
            f.text =
                barcodeText(subject) + u" 的产品“"_s + shown(name) + u"”的产品分类"_s + id + u"已不存在"_s;
            break;
        case ClientCategory: {
            const QString what = !flag.isNull() && flag.toInt() == 1 ? u"供应商"_s : u"客户"_s;
            f.document = what + u' ' + shown(name);
            f.text = named(what) + u"的客户分类"_s + id + u"已不存在"_s;
            break;
        }
        case PersonOrg:
            f.document = u"人员 "_s + shown(name);
            f.text = named(u"人员"_s) + u"的组织（编号 "_s + shown(ref) + u"）已不存在"_s;
            break;
        case OrgHead:
            f.document = u"组织 "_s + shown(name);
            f.text = named(u"组织"_s) + u"的负责人（编号 "_s + shown(ref) + u"）已不存在"_s;
            break;
        case OrgParent:
            f.document = u"组织 "_s + shown(name);
            f.text = named(u"组织"_s) + u"的上级组织（编号 "_s + shown(ref) + u"）已不存在"_s;
            break;
        case Recommender:
        case Recommended: {
            const bool by = q.value(0).toInt() == Recommender;
            f.document = u"推荐记录 ID "_s + shown(subject);
            f.text = u"推荐记录（ID "_s + shown(subject) + u"）的"_s + (by ? u"推荐人"_s : u"被推荐人"_s) +
                     u"（编号 "_s + shown(ref) + u"）已不存在"_s;
            break;
        }
        }
        findings->append(f);
    }
    return true;
}
