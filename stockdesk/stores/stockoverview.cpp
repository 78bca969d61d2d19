/*
 * Builds the figures of the stock overview from the store's database and lists the items behind
 * them. load() checks the request with checkRequest, puts the range in order, then runs
 * loadAgeing, loadCategories, loadMovements and loadSlowMovers in that order, stopping at the
 * first failure and leaving an empty Overview. Age buckets are decided by cutoff days computed
 * here (today minus each edge) and bound as text, and bucketItems uses the same cutoffs so that a
 * bucket's list matches its count. openStock reuses the StockDetail report statement, splicing a
 * WHERE in before its ORDER BY. Each public call clears or overwrites error_, which holds the
 * reason of the last failure.
 */
#include "stockoverview.h"

#include "dmpublic.h"
#include "money.h"
#include "stockreports.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// At most this many edges, so bucketCount is never above 13.
constexpr int kMostEdges = 12;
// Upper bound for any single edge in days; parseEdges rejects larger values.
constexpr int kLongestEdge = 36500;

// Dates are bound as yyyy-MM-dd text and compared with the stored dates in the statements below.
QString dayText(const QDate &d) {
    return d.toString(u"yyyy-MM-dd"_s);
}

// Keeps only the first ten characters of the text TdmPublic::dateText gives, so a timestamp still
// yields its day; an unparsable value gives an invalid QDate, which callers skip or treat as no
// date.
QDate dateOf(const QVariant &v) {
    return QDate::fromString(TdmPublic::dateText(v).left(10), u"yyyy-MM-dd"_s);
}

// Integer columns get integers: PostgreSQL compares a text parameter with an integer column only
// after a cast.
QVariant idValue(const QString &text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

// A null ID becomes an empty string, which the loaders read as no warehouse or no category.
QString idText(const QVariant &v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The movement lines of stock and production documents with their kind (MovementPoint::Kind) and
// the document, for the stock rows of the set `codes` (sid, code: a CTE named before); the last one
// of each stock row as `lastmv` (sid, kind, num, dt), ranked by the row's integer ID rather than by
// the barcode (PostgreSQL would compare the case-blind text in every step of the sort). The book's movement
// sequence decides first (lines written before it existed count as older), then the date, then, on one day,
// the receipts (the items are in stock), then the row.
const QString kLastMovements =
    u"mv AS ("
    u"SELECT c.sid, CASE WHEN d.Flag = 1 THEN 1 ELSE 0 END AS kind, d.InComeNo AS num, d.CurDate AS dt, "
    u"t.ID AS seq, COALESCE(t.MoveSeq, 0) AS ms FROM codes c "
    u"INNER JOIN TabStoreDuct t ON t.BarCode = c.code INNER JOIN tabDuctIn d ON d.ID = t.PID "
    u"UNION ALL "
    u"SELECT c.sid, CASE WHEN o.Flag = 1 THEN 3 ELSE 2 END, o.OutComeNo, o.CurDate, u.ID, "
    u"COALESCE(u.MoveSeq, 0) FROM codes c INNER JOIN tabDuctOutSub u ON u.BarCode = c.code "
    u"INNER JOIN tabDuctOut o ON o.ID = u.PID), "
    u"lastmv AS (SELECT sid, kind, num, dt FROM (SELECT mv.sid, mv.kind, mv.num, mv.dt, "
    u"ROW_NUMBER() OVER (PARTITION BY mv.sid ORDER BY mv.ms DESC, "
    u"CASE WHEN mv.dt IS NULL THEN 0 ELSE 1 END DESC, mv.dt DESC, "
    u"CASE WHEN mv.kind IN (0, 3) THEN 1 ELSE 0 END DESC, mv.seq DESC) AS rn FROM mv) ranked "
    u"WHERE rn = 1) "_s;

} // namespace

// Counts every stock row of every warehouse bar, including rows without a receipt date, since
// loadAgeing adds those to the bar as well as to undated.
qint64 Overview::totalItems() const {
    qint64 n = 0;
    for (const StockBar &b : byPlace)
        n += b.items;
    return n;
}

qint64 Overview::totalQuantity() const {
    qint64 n = 0;
    for (const StockBar &b : byPlace)
        n += b.quantity;
    return n;
}

// Sized by the edges kept in the Overview; the inner bound stops at the end of a shorter row
// instead of reading past it. Undated items belong to no bucket and are left out.
QList<qint64> Overview::bucketTotals() const {
    QList<qint64> out(StockOverview::bucketCount(edges), 0);
    for (const AgeingRow &r : ageing)
        for (int i = 0; i < r.items.size() && i < out.size(); ++i)
            out[i] += r.items.at(i);
    return out;
}

// Separators may be whitespace, ASCII or full-width commas and semicolons, or the ideographic
// comma, in any run; empty pieces are dropped. On any failure edges is left empty and why, which
// must not be null, holds the message. Example: "30，90 180" gives {30, 90, 180}; "30,90,90" fails
// at the second 90 because it is not greater than the last.
bool StockOverview::parseEdges(const QString &text, QList<int> *edges, QString *why) {
    edges->clear();
    const QStringList parts = text.split(QRegularExpression(u"[\\s,，、;；]+"_s), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        *why = u"请输入库龄分段的天数，例如 30,90,180,365。"_s;
        return false;
    }
    if (parts.size() > kMostEdges) {
        *why = u"库龄分段最多 %1 段。"_s.arg(kMostEdges);
        return false;
    }
    for (const QString &p : parts) {
        bool ok = false;
        const int d = p.toInt(&ok);
        // toInt also rejects fractions and text, so "30.5" fails here.
        if (!ok || d < 1 || d > kLongestEdge) {
            *why = u"库龄分段“%1”不是 1 到 %2 之间的整天数。"_s.arg(p).arg(kLongestEdge);
            edges->clear();
            return false;
        }
        if (!edges->isEmpty() && d <= edges->last()) {
            *why = u"库龄分段的天数要从小到大排列：%1 不大于 %2。"_s.arg(d).arg(edges->last());
            edges->clear();
            return false;
        }
        *edges << d;
    }
    return true;
}

QString StockOverview::edgesText(const QList<int> &edges) {
    QStringList parts;
    for (int e : edges)
        parts << QString::number(e);
    return parts.join(u","_s);
}

// Bucket i covers edges[i-1]+1 through edges[i] days; with {30, 90}, bucket 1 is "31–90天" and
// bucket 2, the ELSE of bucketCase, is "90天以上".
QString StockOverview::bucketLabel(const QList<int> &edges, int bucket) {
    if (bucket < 0)
        return u"无入库日期"_s;
    if (edges.isEmpty())
        return u"全部"_s;
    if (bucket == 0)
        return u"0–%1天"_s.arg(edges.first());
    if (bucket >= edges.size())
        return u"%1天以上"_s.arg(edges.last());
    return u"%1–%2天"_s.arg(edges.at(bucket - 1) + 1).arg(edges.at(bucket));
}

// The cases follow the kind codes 0 to 3 written by the SQL CASE expressions; any other value
// yields an empty string.
QString StockOverview::kindText(MovementPoint::Kind kind) {
    switch (kind) {
    case MovementPoint::StockIn:
        return u"商品入库"_s;
    case MovementPoint::StockOut:
        return u"商品出库"_s;
    case MovementPoint::Requisition:
        return u"生产领料"_s;
    case MovementPoint::Return:
        return u"生产退料"_s;
    }
    return {};
}

QString StockOverview::uncategorisedText() {
    return u"（未分类）"_s;
}

QString StockOverview::noPlaceText() {
    return u"（无仓库）"_s;
}

// The edges are checked by printing and parsing them again, so a request meets exactly the rules
// of typed input: an empty list fails as no input, and an unsorted or out-of-range list fails with
// the same message. The parsed copy is dropped; request.edges is used as given.
bool StockOverview::checkRequest(const OverviewRequest &request) {
    error_.clear();
    QString why;
    QList<int> checked;
    if (!request.today.isValid())
        error_ = u"没有给出计算库龄的日期。"_s;
    else if (!parseEdges(edgesText(request.edges), &checked, &why))
        error_ = why;
    return error_.isEmpty();
}

// The single ? is today's date; PostgreSQL's date subtraction gives whole days, SQLite's julianday
// difference a real number of days, and AVG in loadSlowMovers takes either.
QString StockOverview::daysSince(const QString &column) const {
    return dm_.isPostgres() ? u"(CAST(? AS date) - "_s + column + u")"_s
                            : u"(julianday(?) - julianday("_s + column + u"))"_s;
}

// The WHENs are tried in ascending edge order, so the first cutoff a date reaches wins. With edges
// {30, 90}: a row received 45 days before today fails ">= today-30", passes ">= today-90" and
// lands in bucket 1; one received exactly 30 days ago lands in bucket 0; one 91 days ago falls to
// the ELSE, bucket 2. Each parameter is appended in the order of its placeholder.
QString StockOverview::bucketCase(const OverviewRequest &request, QVariantList *params) const {
    // Days since receipt at most edge <=> received on or after today - edge: the stock row's date
    // is compared as it is stored, so the index of no function stands in the way.
    QString sql = u"CASE WHEN s.CurDate IS NULL THEN -1"_s;
    for (int i = 0; i < request.edges.size(); ++i) {
        sql += u" WHEN s.CurDate >= ? THEN %1"_s.arg(i);
        *params << dayText(request.today.addDays(-request.edges.at(i)));
    }
    sql += u" ELSE %1 END"_s.arg(request.edges.size());
    return sql;
}

// out is reset first so that a failed check also returns an empty result.
bool StockOverview::load(const OverviewRequest &request, Overview *out) {
    *out = Overview();
    if (!checkRequest(request))
        return false;
    out->today = request.today;
    out->from = request.from;
    out->to = request.to;
    // orderRange swaps a reversed range, so the movements and the copy in out always run from the
    // earlier day.
    StockReports::orderRange(&out->from, &out->to);
    out->period = request.period;
    out->edges = request.edges;
    // The && chain stops at the first loader that fails; the partly filled out is then replaced by
    // an empty Overview while error_ keeps that loader's reason.
    if (loadAgeing(request, out) && loadCategories(out) && loadMovements(request, out) &&
        loadSlowMovers(request, out))
        return true;
    const QString why = error_;
    *out = Overview();
    error_ = why;
    return false;
}

bool StockOverview::loadAgeing(const OverviewRequest &request, Overview *out) {
    // One pass over the stock rows: warehouse by age bucket; the warehouse bars are its sums.
    QVariantList params;
    // Grouping by place ID, name and bucket and ordering by name, then ID, then bucket makes all
    // groups of one warehouse arrive together, which the loop relies on to start a new row only
    // when the place ID changes. The bucketCase cutoffs are the only parameters bound.
    const QString sql = u"SELECT s.PlaceID, pl.PlaceName, "_s + bucketCase(request, &params) +
                        u" AS bucket, COUNT(*), SUM(s.SNumber), "
                        u"SUM(CASE WHEN s.isState = 1 THEN 1 ELSE 0 END) "
                        u"FROM tabStorage s LEFT JOIN tabPlace pl ON pl.ID = s.PlaceID "
                        u"GROUP BY 1, 2, 3 ORDER BY 2, 1, 3"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, sql, params, &error_))
        return false;
    const int buckets = bucketCount(request.edges);
    while (q.next()) {
        // A stock row whose warehouse is gone keeps its place ID; rows without one go together.
        const QString id = idText(q.value(0));
        // A place ID whose warehouse row is gone also yields a null name here, so such rows take
        // the no-warehouse name while keeping their own ID.
        const QString name = q.value(1).isNull() ? noPlaceText() : q.value(1).toString().trimmed();
        if (out->ageing.isEmpty() || out->ageing.last().placeId != id) {
            AgeingRow row;
            row.placeId = id;
            row.placeName = name;
            row.items = QList<qint64>(buckets, 0);
            row.quantity = QList<qint64>(buckets, 0);
            out->ageing << row;
            StockBar bar;
            bar.id = id;
            bar.name = name;
            out->byPlace << bar;
        }
        AgeingRow &row = out->ageing.last();
        StockBar &bar = out->byPlace.last();
        const int bucket = q.value(2).toInt();
        const qint64 items = q.value(3).toLongLong();
        const qint64 quantity = Money::fromVariant(q.value(4));
        // Bucket -1 (no receipt date) goes to undated, which keeps only the item count; the bar
        // below still takes its items, quantity and reservations.
        if (bucket < 0 || bucket >= buckets) {
            row.undated += items;
        } else {
            row.items[bucket] += items;
            row.quantity[bucket] += quantity;
        }
        bar.items += items;
        bar.quantity += quantity;
        bar.reserved += q.value(5).toLongLong();
    }
    // Rows without a warehouse come last on both engines (they sort their nulls apart).
    const auto named = [](const auto &r) { return r.placeName != noPlaceText(); };
    // stable_partition keeps the name order among named warehouses while moving every no-warehouse
    // row to the end; the same test on byPlace keeps both lists in step.
    std::stable_partition(out->ageing.begin(), out->ageing.end(), named);
    std::stable_partition(out->byPlace.begin(), out->byPlace.end(),
                          [](const StockBar &b) { return b.name != noPlaceText(); });
    return true;
}

bool StockOverview::loadCategories(Overview *out) {
    // An item whose product or category is gone counts as not classified.
    const QString sql = u"SELECT t.PrdtTypeId, t.prdtName, COUNT(*), SUM(s.SNumber), "
                        u"SUM(CASE WHEN s.isState = 1 THEN 1 ELSE 0 END) "
                        u"FROM tabStorage s LEFT JOIN tabProduct p ON p.ID = s.ProductID "
                        u"LEFT JOIN tabPrdtType t ON t.PrdtTypeId = p.TypeID "
                        u"GROUP BY t.PrdtTypeId, t.prdtName ORDER BY 2, 1"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, sql, {}, &error_))
        return false;
    while (q.next()) {
        StockBar bar;
        bar.id = idText(q.value(0));
        // A category that exists keeps its own name; only a null ID takes the uncategorised label.
        bar.name = bar.id.isEmpty() ? uncategorisedText() : q.value(1).toString().trimmed();
        bar.items = q.value(2).toLongLong();
        bar.quantity = Money::fromVariant(q.value(3));
        bar.reserved = q.value(4).toLongLong();
        out->byCategory << bar;
    }
    // Moves the uncategorised bar to the end, keeping the name order of the rest.
    std::stable_partition(out->byCategory.begin(), out->byCategory.end(),
                          [](const StockBar &b) { return !b.id.isEmpty(); });
    return true;
}

bool StockOverview::loadMovements(const OverviewRequest &request, Overview *out) {
    // Lines by the date of their document, summed per day on the server; months are made here
    // from the days (a range of years is a few thousand rows at most).
    const QString sql =
        u"SELECT d.CurDate, CASE WHEN d.Flag = 1 THEN 1 ELSE 0 END, COUNT(*), SUM(ABS(t.pNumber)) "
        u"FROM tabDuctIn d INNER JOIN TabStoreDuct t ON t.PID = d.ID "
        u"WHERE d.CurDate >= ? AND d.CurDate <= ? GROUP BY 1, 2 "
        u"UNION ALL "
        u"SELECT o.CurDate, CASE WHEN o.Flag = 1 THEN 3 ELSE 2 END, COUNT(*), SUM(ABS(u.pNumber)) "
        u"FROM tabDuctOut o INNER JOIN tabDuctOutSub u ON u.PID = o.ID "
        u"WHERE o.CurDate >= ? AND o.CurDate <= ? GROUP BY 1, 2"_s;
    // Both halves of the union take the same two bounds, so the range is bound twice in
    // placeholder order. Kinds follow MovementPoint::Kind: a receipt document with Flag 1 is a
    // stock-out (1), else a stock-in (0); a production document with Flag 1 is a return (3), else
    // a requisition (2). ABS makes every quantity positive whatever the line's sign.
    const QString from = dayText(out->from), to = dayText(out->to);
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, sql, {from, to, from, to}, &error_))
        return false;
    // QMap keeps the periods sorted by date, so values() gives the movements oldest first; the
    // rows of different kinds on one day fold into the same point.
    QMap<QDate, MovementPoint> points;
    while (q.next()) {
        QDate day = dateOf(q.value(0));
        if (!day.isValid())
            continue;
        // In month mode each day is moved to the first of its month before the lookup, so all days
        // of a month add up in one entry.
        if (request.period == OverviewRequest::Period::Month)
            day = QDate(day.year(), day.month(), 1);
        const int kind = q.value(1).toInt();
        if (kind < 0 || kind >= MovementPoint::kKinds)
            continue;
        MovementPoint &p = points[day];
        p.period = day;
        p.items[size_t(kind)] += q.value(2).toLongLong();
        p.quantity[size_t(kind)] += Money::fromVariant(q.value(3));
    }
    out->movements = points.values();
    return true;
}

bool StockOverview::loadSlowMovers(const OverviewRequest &request, Overview *out) {
    // Zero or a negative count skips the query and leaves slowMovers empty without an error.
    if (request.slowMovers <= 0)
        return true;
    // A product is a name and its 规格 (each item is registered on its own); its items
    // rank by their mean days in stock, then by the oldest one.
    const QString sql = u"SELECT p.ProductName, p.specs, COUNT(*), SUM(s.SNumber), MIN(s.CurDate), AVG("_s +
                        daysSince(u"s.CurDate"_s) +
                        u") AS meandays "
                        u"FROM tabStorage s INNER JOIN tabProduct p ON p.ID = s.ProductID "
                        u"WHERE s.CurDate IS NOT NULL "
                        u"GROUP BY p.ProductName, p.specs ORDER BY 6 DESC, 5, 1, 2 LIMIT ?"_s;
    QSqlQuery q = dm_.storeQuery();
    // Placeholders are bound in text order: today inside AVG, then the LIMIT count. Rows without a
    // receipt date are excluded, so every mean has a date to count from.
    if (!dm_.run(q, sql, {dayText(request.today), request.slowMovers}, &error_))
        return false;
    while (q.next()) {
        SlowMover m;
        m.name = q.value(0).toString().trimmed();
        m.specs = q.value(1).toString().trimmed();
        m.items = q.value(2).toLongLong();
        m.quantity = Money::fromVariant(q.value(3));
        m.oldest = dateOf(q.value(4));
        m.oldestDays = m.oldest.isValid() ? int(m.oldest.daysTo(request.today)) : 0;
        // Rounds the mean to one decimal: 45.26 becomes 452.6, rounds to 453 and gives 45.3.
        m.averageDays = std::round(q.value(5).toDouble() * 10.0) / 10.0;
        out->slowMovers << m;
    }
    return true;
}

bool StockOverview::bucketItems(const OverviewRequest &request, int bucket, const QString &placeId,
                                QList<AgedItem> *out) {
    out->clear();
    if (!checkRequest(request))
        return false;
    const int buckets = bucketCount(request.edges);
    // Valid buckets run from -1 (undated) to bucketCount - 1.
    if (bucket < -1 || bucket >= buckets) {
        error_ = u"没有这个库龄分段。"_s;
        return false;
    }
    // The stock rows of the bucket, bounded by the receipt days of its edges.
    QString where;
    QVariantList bounds;
    // The bounds match bucketCase: bucket i takes dates on or after today-edges[i] (not for the
    // last, open-ended bucket) and before today-edges[i-1] (not for bucket 0). With edges {30,
    // 90}, bucket 1 is ">= today-90 AND < today-30".
    if (bucket < 0) {
        where = u"s.CurDate IS NULL"_s;
    } else {
        QStringList parts{u"s.CurDate IS NOT NULL"_s};
        if (bucket < buckets - 1) {
            parts << u"s.CurDate >= ?"_s;
            bounds << dayText(request.today.addDays(-request.edges.at(bucket)));
        }
        if (bucket > 0) {
            parts << u"s.CurDate < ?"_s;
            bounds << dayText(request.today.addDays(-request.edges.at(bucket - 1)));
        }
        where = parts.join(u" AND "_s);
    }
    // An empty placeId adds no condition, so every warehouse is listed.
    if (!placeId.isEmpty()) {
        where += u" AND s.PlaceID = ?"_s;
        bounds << idValue(placeId);
    }
    // The items and their last movements come as separate rows in stock row order, each item first,
    // and are merged here.
    const QString sql = u"WITH codes AS (SELECT s.ID AS sid, s.BarRecNo AS code FROM tabStorage s WHERE "_s +
                        where + u"), "_s + kLastMovements +
                        u"SELECT s.ID AS sid, 0 AS tag, s.BarRecNo, p.ProductName, p.specs, pl.PlaceName, "
                        u"s.CurDate, NULL AS kind, NULL AS num, NULL AS dt "
                        u"FROM tabStorage s LEFT JOIN tabProduct p ON p.ID = s.ProductID "
                        u"LEFT JOIN tabPlace pl ON pl.ID = s.PlaceID WHERE "_s +
                        where +
                        u" UNION ALL SELECT sid, 1, NULL, NULL, NULL, NULL, NULL, kind, num, dt FROM lastmv "
                        u"ORDER BY 1, 2"_s;
    QSqlQuery q = dm_.storeQuery();
    // The where text occurs twice, once in the codes CTE and once in the outer item select, so its
    // bounds are bound twice in a row.
    if (!dm_.run(q, sql, bounds + bounds, &error_))
        return false;
    // Ordering by sid then tag puts each item row (tag 0) directly before its lastmv row (tag 1),
    // of which there is at most one since lastmv keeps rn = 1; so a tag-1 row always belongs to
    // the last item appended, and an item no document moved keeps its last-movement fields empty.
    while (q.next()) {
        if (q.value(1).toInt() == 0) {
            AgedItem item;
            item.barcode = q.value(2).toString().trimmed();
            item.product = q.value(3).toString().trimmed();
            item.specs = q.value(4).toString().trimmed();
            item.placeName = q.value(5).isNull() ? noPlaceText() : q.value(5).toString().trimmed();
            item.received = dateOf(q.value(6));
            item.days = item.received.isValid() ? int(item.received.daysTo(request.today)) : 0;
            *out << item;
        } else if (!out->isEmpty()) {
            AgedItem &item = out->last();
            item.lastKind = kindText(MovementPoint::Kind(q.value(7).toInt()));
            item.lastNumber = q.value(8).toString().trimmed();
            item.lastDate = dateOf(q.value(9));
        }
    }
    // Oldest first, then by barcode.
    std::stable_sort(out->begin(), out->end(), [](const AgedItem &a, const AgedItem &b) {
        if (a.received != b.received)
            return a.received < b.received;
        return a.barcode.compare(b.barcode, Qt::CaseInsensitive) < 0;
    });
    return true;
}

bool StockOverview::openStock(const StockScope &scope, QSqlQuery *rows) {
    error_.clear();
    QString sql = StockReports::statement(StockReports::StockDetail);
    QVariantList params;
    QString where;
    switch (scope.by) {
    case StockScope::By::All:
        break;
    case StockScope::By::Place:
        where = u"tabStorage.PlaceID = ?"_s;
        // Place and non-empty category scopes bind the ID as an integer when it parses as one, as
        // idValue does.
        params << idValue(scope.id);
        break;
    case StockScope::By::Category:
        if (scope.id.isEmpty()) {
            where = u"NOT EXISTS (SELECT 1 FROM tabPrdtType t WHERE t.PrdtTypeId = tabProduct.TypeID)"_s;
        } else {
            where = u"tabProduct.TypeID = ?"_s;
            params << idValue(scope.id);
        }
        break;
    }
    if (!where.isEmpty()) {
        // The StockDetail statement has no WHERE of its own, so the condition goes in just before
        // its last ORDER BY; a statement without one is refused rather than run unfiltered.
        const qsizetype order = sql.lastIndexOf(u" ORDER BY "_s);
        if (order < 0) {
            error_ = u"库存明细表的语句没有排序部分。"_s;
            return false;
        }
        sql.insert(order, u" WHERE "_s + where);
    }
    *rows = dm_.storeQuery();
    // The query is left open on rows for the caller to read; on failure error_ holds the engine's
    // reason.
    return dm_.run(*rows, sql, params, &error_);
}
