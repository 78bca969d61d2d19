/*
 * Maintains and checks the book's movement sequence. lock raises a shared counter in tabAuthor to
 * reserve a run of sequence numbers. firstLater finds any movement of a document's barcodes that
 * comes after that document's own lines, and deriveMarks and markDocument recompute
 * tabStorage.isState from whether an order line holds the barcode. Every statement goes through
 * exec, which rolls back an open transaction on failure, so after a false return the caller's
 * transaction has ended.
 */
#include "movementrule.h"

#include "counters.h"
#include "dmpublic.h"

using namespace Qt::StringLiterals;

namespace {

// The counter row of the movement sequence in tabAuthor; YearNo '' (it counts across years).
constexpr int kMoveCounter = Counters::MoveSerial;
// Barcodes one IN list carries: inside both engines' limits on bound parameters.
constexpr int kBatch = 1000;

// n placeholders joined by commas, for example 3 gives "?, ?, ?"; n 0 gives an empty string.
QString marks(qsizetype n) {
    return QStringList(n, u"?"_s).join(u", "_s);
}

} // namespace

// The rollback happens here rather than in the caller because PostgreSQL rejects further
// statements once one has failed.
bool MovementRule::exec(QSqlQuery &query, const QString &statement, const QVariantList &params) {
    if (dm_.run(query, statement, params, &error_))
        return true;
    // PostgreSQL refuses everything else in a failed transaction: end it while the query lives.
    if (dm_.InTransaction())
        dm_.RollbackTrans();
    return false;
}

bool MovementRule::lock(qint64 count, qint64 *first) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    const QString raise =
        u"UPDATE tabAuthor SET AuthorNum = COALESCE(AuthorNum, 0) + ? WHERE ID = ? AND YearNo = '' "
        u"RETURNING AuthorNum"_s;
    // At most two tries: the update, then, when no counter row exists, one insert followed by the
    // update again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!exec(q, raise, {count, kMoveCounter}))
            return false;
        // RETURNING gives the new total. A total of 105 after adding a count of 5 makes first 101,
        // reserving 101 to 105.
        if (q.next()) {
            const qint64 last = q.value(0).toLongLong();
            q.finish();
            if (first)
                *first = last - count + 1;
            return true;
        }
        q.finish();
        // A second miss ends the loop instead of inserting again.
        if (attempt > 0)
            break;
        // The book's first movement since the counter existed (or since the counters were
        // cleared): the sequence goes on after the highest value the lines hold.
        if (!exec(q,
                  u"INSERT INTO tabAuthor (ID, AuthorNum, YearNo) SELECT ?, COALESCE(MAX(s), 0), '' FROM "
                  u"(SELECT MAX(MoveSeq) AS s FROM TabStoreDuct UNION ALL SELECT MAX(MoveSeq) FROM "
                  u"tabDuctOutSub UNION ALL SELECT MAX(MoveSeq) FROM tabOrderSub) x WHERE 1 = 1 "
                  u"ON CONFLICT DO NOTHING"_s,
                  {kMoveCounter}))
            return false;
        q.finish();
    }
    // Reached only when the row is still missing after the insert. exec did not fail here, so the
    // transaction is ended explicitly.
    error_ = u"tabAuthor: the movement counter cannot be raised"_s;
    if (dm_.InTransaction())
        dm_.RollbackTrans();
    return false;
}

// The where text takes %1 as the column of each part, and an empty where selects every line. Each
// family gets a fixed kind number that firstLater reads back as a Kind: 1 or 5 for TabStoreDuct by
// StoreFlag, 2 or 4 for production lines by Flag, and 3 for order lines. A missing sequence
// becomes 0 and a missing date 1900-01-01.
QString MovementRule::movements(const QString &where) {
    const auto cond = [&where](const QString &column) -> QString {
        return where.isEmpty() ? QString() : u" WHERE "_s + where.arg(column);
    };
    return u"SELECT m.BarCode AS code, COALESCE(m.MoveSeq, 0) AS seq, COALESCE(m.RecDate, '1900-01-01') "
           u"AS dt, CASE WHEN m.StoreFlag = 1 THEN 5 ELSE 1 END AS kind, m.ID AS id, m.PID AS pid, "
           u"h.InComeNo AS num, CASE WHEN m.StoreFlag = 1 THEN NULL ELSE m.PlaceID END AS place "
           u"FROM TabStoreDuct m LEFT JOIN tabDuctIn h ON h.ID = m.PID"_s +
           cond(u"m.BarCode"_s) +
           u" UNION ALL SELECT u.BarCode, COALESCE(u.MoveSeq, 0), COALESCE(h.CurDate, '1900-01-01'), "
           u"CASE WHEN h.Flag = 1 THEN 2 ELSE 4 END, u.ID, u.PID, h.OutComeNo, CASE WHEN h.Flag = 1 THEN "
           u"COALESCE(u.StorePlaceID, h.PlaceID) ELSE NULL END FROM tabDuctOutSub u INNER JOIN tabDuctOut h "
           u"ON h.ID = u.PID"_s +
           cond(u"u.BarCode"_s) +
           u" UNION ALL SELECT o.BarCode, COALESCE(o.MoveSeq, 0), COALESCE(h.OrderDate, '1900-01-01'), 3, "
           u"o.ID, o.Pid, h.OrderNo, NULL FROM tabOrderSub o INNER JOIN tabOrder h ON h.ID = o.Pid"_s +
           cond(u"o.BarCode"_s);
}

MovementRule::Result MovementRule::firstLater(Kind kind, const QVariant &documentId,
                                              const QStringList &barcodes, Later *later) {
    error_.clear();
    QString lines;
    QVariantList head{documentId};
    switch (kind) {
    case StockIn:
    case StockOut:
        lines = u"SELECT l.ID AS id, l.BarCode AS code, COALESCE(l.MoveSeq, 0) AS seq, "
                u"COALESCE(l.RecDate, '1900-01-01') AS dt FROM TabStoreDuct l WHERE l.PID = ? "
                u"AND l.StoreFlag = ?"_s;
        head << (kind == StockOut ? 1 : 0);
        break;
    case Requisition:
    case Return:
        lines = u"SELECT l.ID AS id, l.BarCode AS code, COALESCE(l.MoveSeq, 0) AS seq, "
                u"COALESCE(h.CurDate, '1900-01-01') AS dt FROM tabDuctOutSub l INNER JOIN tabDuctOut h "
                u"ON h.ID = l.PID WHERE l.PID = ? AND h.Flag = ?"_s;
        head << (kind == Return ? 1 : 0);
        break;
    case Order:
        lines = u"SELECT l.ID AS id, l.BarCode AS code, COALESCE(l.MoveSeq, 0) AS seq, "
                u"COALESCE(h.OrderDate, '1900-01-01') AS dt FROM tabOrderSub l INNER JOIN tabOrder h "
                u"ON h.ID = l.Pid WHERE l.Pid = ?"_s;
        break;
    }
    // The document's own kind is a constant of the statement, never a value from outside.
    const QString k = QString::number(int(kind));
    // mine holds the document's own lines, limited to the given barcodes when restricted; mv holds
    // every movement of those barcodes. The row-value comparison keeps movements strictly after a
    // line by sequence, then date, then kind, then row ID. For example, a line with seq 7 is
    // followed by a movement with seq 8. LIMIT 1 keeps the earliest hit of the lowest line ID.
    const auto statement = [&](qsizetype restricted) -> QString {
        QString mine = lines;
        if (restricted > 0)
            mine += u" AND l.BarCode IN ("_s + marks(restricted) + u')';
        return u"WITH mine AS ("_s + mine + u"), mv AS ("_s + movements(u"%1 IN (SELECT code FROM mine)"_s) +
               u") SELECT l.code, m.kind, m.num, m.dt, l.id FROM mine l INNER JOIN mv m ON m.code = l.code "
               u"AND (m.seq, m.dt, m.kind, m.id) > (l.seq, l.dt, "_s +
               k + u", l.id) ORDER BY l.id, m.seq, m.dt, m.kind, m.id LIMIT 1"_s;
    };
    QSqlQuery q = dm_.storeQuery();
    bool found = false;
    qint64 firstLine = 0;
    // Across batches, the kept hit is replaced only by one whose line ID is lower, so the result
    // matches a single unbatched statement.
    const auto take = [&] {
        if (!q.next())
            return;
        const qint64 lineId = q.value(4).toLongLong();
        if (found && lineId >= firstLine)
            return;
        found = true;
        firstLine = lineId;
        later->barcode = q.value(0).toString();
        later->kind = Kind(q.value(1).toInt());
        later->number = q.value(2).toString();
        later->date = TdmPublic::dateText(q.value(3));
    };
    // With no barcode list, every line of the document is checked in one statement.
    if (barcodes.isEmpty()) {
        if (!exec(q, statement(0), head))
            return Result::Failed;
        take();
        q.finish();
    } else {
        // The barcodes go in chunks of kBatch, for example 2500 barcodes run as 1000, 1000 and
        // 500.
        for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
            const QStringList chunk = barcodes.mid(from, kBatch);
            QVariantList params = head;
            for (const QString &b : chunk)
                params << b;
            if (!exec(q, statement(chunk.size()), params))
                return Result::Failed;
            take();
            q.finish();
        }
    }
    // Latest means no line of the document has any movement after it.
    return found ? Result::Later : Result::Latest;
}

QString MovementRule::kindName(Kind kind) {
    switch (kind) {
    case StockIn:
        return u"入库单"_s;
    case Return:
        return u"生产退料单"_s;
    case Order:
        return u"订单"_s;
    case Requisition:
        return u"生产领料单"_s;
    case StockOut:
        return u"出库单"_s;
    }
    return {};
}

QString MovementRule::laterText(const Later &later, const QString &action) {
    QString doc = kindName(later.kind) + u' ' + later.number;
    // The 1900-01-01 fallback from the statement is not shown as a date.
    if (!later.date.isEmpty() && later.date != u"1900-01-01"_s)
        doc += u"（"_s + later.date + u"）"_s;
    return u"条码"_s + later.barcode + u"已有后续单据："_s + doc + u"，不能"_s + action + u"！"_s;
}

// code is a column expression spliced into the statement, not a bound value.
QString MovementRule::markOf(const QString &code) {
    return u"CASE WHEN EXISTS (SELECT 1 FROM tabOrderSub o WHERE o.BarCode = "_s + code +
           u") THEN 1 ELSE 0 END"_s;
}

// Sets isState to 1 for each listed stock row that some order line holds and 0 for the rest.
// Barcodes with no stock row change nothing. Batches commit only as the caller's transaction does.
bool MovementRule::deriveMarks(const QStringList &barcodes) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
        const QStringList chunk = barcodes.mid(from, kBatch);
        QVariantList params;
        params.reserve(chunk.size());
        for (const QString &b : chunk)
            params << b;
        if (!exec(q,
                  u"UPDATE tabStorage SET isState = "_s + markOf(u"tabStorage.BarRecNo"_s) +
                      u" WHERE BarRecNo IN ("_s + marks(chunk.size()) + u')',
                  params))
            return false;
    }
    return true;
}

// Recomputes the marks of the stock rows whose barcodes appear on the document's lines, in one
// statement with the line query as a subquery.
bool MovementRule::markDocument(Kind kind, const QVariant &documentId) {
    error_.clear();
    QString lines;
    QVariantList params{documentId};
    switch (kind) {
    case StockIn:
    case StockOut:
        lines = u"SELECT BarCode FROM TabStoreDuct WHERE PID = ? AND StoreFlag = ?"_s;
        // StoreFlag 1 selects stock-out lines and 0 stock-in lines; the other families bind only
        // the ID.
        params << (kind == StockOut ? 1 : 0);
        break;
    case Requisition:
    case Return:
        lines = u"SELECT BarCode FROM tabDuctOutSub WHERE PID = ?"_s;
        break;
    case Order:
        lines = u"SELECT BarCode FROM tabOrderSub WHERE Pid = ?"_s;
        break;
    }
    QSqlQuery q = dm_.storeQuery();
    return exec(q,
                u"UPDATE tabStorage SET isState = "_s + markOf(u"tabStorage.BarRecNo"_s) +
                    u" WHERE BarRecNo IN ("_s + lines + u')',
                params);
}
