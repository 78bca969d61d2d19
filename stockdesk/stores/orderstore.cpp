/*
 * Reads, checks, saves and deletes customer orders, which are tabOrder headers with tabOrderSub
 * lines, and tells which order holds an item. save and deleteOrder each run in one SaveTransaction
 * that first takes MovementRule's lock. Each then refuses when a line it drops is not its item's
 * latest movement, writes the rows and recomputes the reservation marks from the order lines
 * before committing. Every statement goes through exec, which ends the transaction at the first
 * failure, so a failing step's early return finds the transaction already ended. Barcodes are
 * matched case-folded throughout.
 */
#include "orderstore.h"

#include "dmpublic.h"
#include "movementrule.h"
#include "namedrows.h"
#include "stockbillstore.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// Text that is a whole number becomes a number (" 12 " gives 12); any other text is bound
// unchanged.
QVariant idValue(const QString &text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

// Both engines compare barcodes without letter case; the lookups here match their answers the
// same way.
QString caseKey(const QString &barcode) {
    return barcode.toCaseFolded();
}

// A NULL column becomes an empty QString.
QString text(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Every statement of this class runs here. On failure error_ holds the engine's message and any
// open transaction is already rolled back, so callers only return.
bool OrderStore::exec(QSqlQuery &query, const QString &statement, const QVariantList &params) {
    if (dm_.run(query, statement, params, &error_))
        return true;
    // PostgreSQL refuses every further statement of a failed transaction: end it at once.
    if (dm_.InTransaction())
        dm_.RollbackTrans();
    return false;
}

// Called when BEGIN or COMMIT fails: error_ becomes for example "COMMIT: " followed by the engine
// message, or just the step name when the driver reports nothing.
void OrderStore::transactionFailed(const QString &what) {
    const QString engine = dm_.database().lastError().text();
    error_ = engine.isEmpty() ? what : what + u": "_s + engine;
}

// Runs head, then "(?, ?, …)", then tail once per kChunk values, each value a bound parameter, and
// stops at the first failed chunk.
bool OrderStore::forEachChunk(const QString &head, const QString &tail, const QStringList &values) {
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const QStringList chunk = values.mid(from, kChunk);
        QVariantList params;
        params.reserve(chunk.size());
        for (const QString &v : chunk)
            params << v;
        const QStringList marks(chunk.size(), u"?"_s);
        if (!exec(q, head + u'(' + marks.join(u", "_s) + u')' + tail, params))
            return false;
    }
    return true;
}

QString OrderStore::goneText() {
    return MovementRule::goneText();
}

// Proposes one above the largest order ID, or "1" while the table is empty (Max gives NULL); false
// only when the query fails.
bool OrderStore::nextId(QString *id) {
    error_.clear();
    *id = u"1"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"Select Max(ID) From taborder  "_s))
        return false;
    if (q.next() && !q.value(0).isNull())
        *id = QString::number(q.value(0).toLongLong() + 1);
    return true;
}

QString OrderStore::notRegisteredText(const QString &barcode) {
    return u"商品资料表中没有条码为："_s + barcode + u"的商品,该条码不能导入!"_s;
}

// The result has one Check per input barcode, in input order, filled chunk by chunk from
// tabProduct.
QList<OrderStore::Check> OrderStore::check(const QStringList &barcodes) {
    error_.clear();
    QList<Check> checks(barcodes.size());
    QHash<QString, qsizetype> at;
    // Position of each barcode by case-folded key. A barcode given twice maps to its last
    // position, so only that occurrence can be matched; the earlier one is left unanswered and
    // ends Refused.
    for (qsizetype i = 0; i < barcodes.size(); ++i)
        at.insert(caseKey(barcodes[i]), i);
    QSqlQuery q = dm_.storeQuery();
    QSet<qsizetype> found;
    for (qsizetype from = 0; from < barcodes.size(); from += kChunk) {
        const QStringList chunk = barcodes.mid(from, kChunk);
        QVariantList params;
        for (const QString &b : chunk)
            params << b;
        const QStringList marks(chunk.size(), u"?"_s);
        if (!exec(q,
                  u"SELECT ProductNo, ProductName, specs, CUnit, Ply, ColorText, dNumber, TypeNO, chishu "
                  u"FROM tabProduct WHERE ProductNo IN ("_s +
                      marks.join(u", "_s) + u") ORDER BY ID"_s,
                  params)) {
            // A failed lookup drops the barcodes not answered yet (Dropped is where a check starts).
            return checks;
        }
        // Rows arrive in ID order and found skips a later row for the same position, so when two
        // products share a number, the one with the lower ID fills the line.
        while (q.next()) {
            const qsizetype i = at.value(caseKey(q.value(0).toString()), -1);
            if (i < 0 || found.contains(i))
                continue;
            found.insert(i);
            Check &c = checks[i];
            c.verdict = Verdict::Accepted;
            c.line.BarCode = barcodes[i];
            c.line.ProductName = text(q.value(1));
            c.line.Specs = text(q.value(2));
            c.line.CUnit = text(q.value(3));
            c.line.Ply = text(q.value(4));
            c.line.ColorText = text(q.value(5));
            c.line.dNumber = text(q.value(6));
            c.line.TypeNO = text(q.value(7));
            c.line.chishu = text(q.value(8));
        }
        q.finish();
        // Whatever in this chunk the query did not answer has no product row: its verdict becomes
        // Refused with the not-registered text.
        for (qsizetype i = from; i < from + chunk.size(); ++i) {
            if (found.contains(i))
                continue;
            checks[i].verdict = Verdict::Refused;
            checks[i].refusal = notRegisteredText(barcodes[i]);
        }
    }
    return checks;
}

// Prior gives the highest ID below id and Next the lowest above. When no row matches it returns
// false with error() empty, which tells it apart from a failed query.
bool OrderStore::loadHeader(Seek seek, const QString &id, OrderHeader *header) {
    error_.clear();
    QString sql = u"SELECT ID, OrderNo, OrderDate, Man, ClientName, Remark FROM tabOrder WHERE "_s;
    switch (seek) {
    case Seek::ById:
        sql += u"ID = ?"_s;
        break;
    case Seek::Prior:
        sql += u"ID < ? ORDER BY ID DESC"_s;
        break;
    case Seek::Next:
        sql += u"ID > ? ORDER BY ID"_s;
        break;
    }
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {idValue(id)}) || !q.next())
        return false;
    header->id = q.value(0).toString();
    header->number = text(q.value(1));
    // The stored date goes through TdmPublic::dateText and is parsed as yyyy-MM-dd; text in
    // another form yields an invalid QDate.
    header->date = QDate::fromString(TdmPublic::dateText(q.value(2)), u"yyyy-MM-dd"_s);
    header->man = text(q.value(3));
    header->clientName = text(q.value(4));
    header->remark = text(q.value(5));
    return true;
}

bool OrderStore::loadLines(const QString &id, QList<OrderRec> *lines) {
    error_.clear();
    lines->clear();
    QSqlQuery q = dm_.storeQuery();
    // The inner join lists only lines whose barcode is still a product, in line ID order.
    if (!exec(q,
              u"SELECT s.ID, s.BarCode, p.ProductName, p.specs, p.CUnit, p.Ply, p.ColorText, p.dNumber, "
              u"p.TypeNO, s.Remark, p.chishu FROM tabProduct p INNER JOIN tabOrderSub s "
              u"ON s.BarCode = p.ProductNo WHERE s.PID = ? ORDER BY s.ID"_s,
              {idValue(id)}))
        return false;
    while (q.next()) {
        OrderRec r;
        r.ID = q.value(0).toString();
        r.BarCode = text(q.value(1));
        r.ProductName = text(q.value(2));
        r.Specs = text(q.value(3));
        r.CUnit = text(q.value(4));
        r.Ply = text(q.value(5));
        r.ColorText = text(q.value(6));
        r.dNumber = text(q.value(7));
        r.TypeNO = text(q.value(8));
        r.Remark = text(q.value(9));
        r.chishu = text(q.value(10));
        lines->append(r);
    }
    return true;
}

// Returns true also when the count fails, with error() set; callers tell the two apart by error().
bool OrderStore::numberTaken(const QString &number) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"SELECT COUNT(*) FROM tabOrder WHERE OrderNo = ?"_s, {number}))
        return true;
    return q.next() && q.value(0).toLongLong() > 0;
}

// Appends to barcodes without clearing it first.
bool OrderStore::lineBarcodes(const QVariant &id, QStringList *barcodes) {
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"SELECT BarCode FROM tabOrderSub WHERE Pid = ?"_s, {id}))
        return false;
    while (q.next())
        *barcodes << q.value(0).toString();
    return true;
}

OrderStore::SaveResult OrderStore::save(OrderHeader *header, bool isNew, const QList<OrderRec> &lines) {
    error_.clear();
    refusal_.clear();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return SaveResult::Failed;
    }
    // Before anything is read: the book's movement lock and sequence values for the lines that
    // may be new (a kept line keeps its place in the sequence).
    MovementRule rule(dm_);
    // lock reserves one sequence value per line, new or kept, and puts the first in seq. Kept
    // lines reuse their old MoveSeq, so the values they would take stay unused. For example, with
    // three lines of which two were saved before and first value 100, the new line gets 100, and
    // 101 and 102 go unused.
    qint64 seq = 0;
    if (!rule.lock(lines.size(), &seq)) {
        error_ = rule.error();
        return SaveResult::Failed;
    }
    const QString date = header->date.toString(u"yyyy-MM-dd"_s);
    QSqlQuery q = dm_.storeQuery();
    QVariant id;
    QHash<QString, QVariant> keptSeq; // saved lines by barcode: their MoveSeq
    QStringList removed;
    // A new order first checks its number. A taken number is a refusal only when the count itself
    // worked; otherwise error() carries the engine's message and the save fails.
    if (isNew) {
        if (numberTaken(header->number))
            return error_.isEmpty() ? SaveResult::NumberTaken : SaveResult::Failed;
        // The new row's ID comes back from the insert itself: lines never land under another
        // order that carries the same number.
        if (!exec(
                q,
                u"INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName, ReMark) VALUES (?, ?, ?, ?, ?) "
                u"RETURNING ID"_s,
                {header->number, date, header->man, header->clientName, header->remark})) {
            // The unique number: another workstation's order got it first.
            const QString engine = error_;
            // exec has already rolled the transaction back, so this count sees what the other
            // workstation committed. Only a number really held there gives NumberTaken; otherwise
            // the insert's own error is restored.
            if (numberTaken(header->number) && error_.isEmpty())
                return SaveResult::NumberTaken;
            error_ = engine;
            return SaveResult::Failed;
        }
        if (!q.next())
            return SaveResult::Failed;
        id = q.value(0).toLongLong();
        q.finish();
    } else {
        id = idValue(header->id);
        if (!exec(q,
                  u"UPDATE tabOrder SET OrderNo = ?, OrderDate = ?, Man = ?, ClientName = ?, Remark = ? "
                  u"WHERE ID = ?"_s,
                  {header->number, date, header->man, header->clientName, header->remark, id}))
            return SaveResult::Failed;
        if (q.numRowsAffected() < 1)
            return SaveResult::Gone; // another workstation deleted it; rolled back on leaving
        q.finish();
        // Before the lines are replaced, their barcodes and MoveSeq are read case-folded. A line
        // kept under the same barcode then keeps its place in the sequence, and barcodes no longer
        // shown go to removed.
        if (!exec(q, u"SELECT BarCode, MoveSeq FROM tabOrderSub WHERE Pid = ? ORDER BY ID"_s, {id}))
            return SaveResult::Failed;
        QStringList before;
        while (q.next()) {
            before << q.value(0).toString();
            keptSeq.insert(caseKey(q.value(0).toString()), q.value(1));
        }
        q.finish();
        QSet<QString> shown;
        for (const OrderRec &l : lines)
            shown.insert(caseKey(l.BarCode));
        for (const QString &b : std::as_const(before))
            if (!shown.contains(caseKey(b)))
                removed << b;
        // A line that goes away must be its item's latest movement.
        if (!removed.isEmpty()) {
            MovementRule::Later later;
            switch (rule.firstLater(MovementRule::Order, id, removed, &later)) {
            case MovementRule::Result::Failed:
                error_ = rule.error();
                return SaveResult::Failed;
            case MovementRule::Result::Later:
                refusal_ = MovementRule::laterText(later, u"修改"_s);
                return SaveResult::Refused;
            case MovementRule::Result::Latest:
                break;
            }
        }
        // All old lines go and the shown ones are inserted again below; keptSeq ensures the
        // rewrite does not move a kept line in the movement order.
        if (!exec(q, u"DELETE FROM tabOrderSub WHERE Pid = ?"_s, {id}))
            return SaveResult::Failed;
    }

    // The customer the order names stays until the save ends: a delete of it waits for the save
    // and then finds the order. A name the window offered as a customer that is no customer any
    // more is refused; a name typed freely stays free text, as before.
    {
        NamedRows named(dm_);
        bool there = true;
        if (!named.keepCustomerNamed(header->clientName, &there)) {
            error_ = named.error();
            return SaveResult::Failed;
        }
        if (!there && header->listedCustomer) {
            refusal_ = NamedRows::goneText(u"客户"_s, header->clientName);
            return SaveResult::Refused;
        }
    }

    // Every line, in list order, many rows a statement; a line saved before keeps its place in
    // the movement sequence.
    QString statement;
    int statementRows = 0;
    for (qsizetype from = 0; from < lines.size(); from += kChunk) {
        // rows equals kChunk for each full chunk and is smaller only for the last one, so the
        // statement text is built at most twice.
        const int rows = int(qMin<qsizetype>(kChunk, lines.size() - from));
        if (rows != statementRows) {
            statementRows = rows;
            const QStringList tuples(rows, u"(?, ?, ?, ?)"_s);
            statement =
                u"INSERT INTO tabOrderSub (PID, BarCode, Remark, MoveSeq) VALUES "_s + tuples.join(u", "_s);
        }
        QVariantList params;
        params.reserve(4 * rows);
        for (int i = 0; i < rows; ++i) {
            const OrderRec &l = lines[from + i];
            const auto kept = keptSeq.constFind(caseKey(l.BarCode));
            // A kept line whose MoveSeq was NULL stays NULL, so it still counts as older than
            // every sequenced line; a new line takes seq and advances it.
            const QVariant moveSeq = kept != keptSeq.constEnd()
                                         ? (kept->isNull() ? QVariant(QMetaType::fromType<qlonglong>())
                                                           : QVariant(kept->toLongLong()))
                                         : QVariant(seq++);
            params << id << l.BarCode << l.Remark << moveSeq;
        }
        if (!exec(q, statement, params))
            return SaveResult::Failed;
    }
    // The marks follow the order lines: the items of this order are held, those of lines that
    // went away only while another order holds them.
    if (!rule.markDocument(MovementRule::Order, id) || !rule.deriveMarks(removed)) {
        error_ = rule.error();
        return SaveResult::Failed;
    }
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return SaveResult::Failed;
    }
    // The header learns its ID only after the commit, so a failed save of a new order leaves
    // header->id as it was.
    header->id = id.toString();
    return SaveResult::Saved;
}

OrderStore::Outcome OrderStore::deleteOrder(const QString &id) {
    error_.clear();
    refusal_.clear();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return Outcome::Failed;
    }
    MovementRule rule(dm_);
    // A delete writes no movement line, so it reserves no sequence values and takes only the lock.
    if (!rule.lock(0)) {
        error_ = rule.error();
        return Outcome::Failed;
    }
    const QVariant key = idValue(id);
    QSqlQuery q = dm_.storeQuery();
    // The header is read after the lock, so an order another workstation deleted meanwhile gets
    // the deleted-by-others refusal rather than deleting nothing.
    if (!exec(q, u"SELECT ID FROM tabOrder WHERE ID = ?"_s, {key}))
        return Outcome::Failed;
    if (!q.next()) {
        refusal_ = MovementRule::deletedText();
        return Outcome::Refused;
    }
    q.finish();
    MovementRule::Later later;
    // An empty barcode list asks about every line of the order.
    switch (rule.firstLater(MovementRule::Order, key, {}, &later)) {
    case MovementRule::Result::Failed:
        error_ = rule.error();
        return Outcome::Failed;
    case MovementRule::Result::Later:
        refusal_ = MovementRule::laterText(later, u"删除"_s);
        return Outcome::Refused;
    case MovementRule::Result::Latest:
        break;
    }
    // Barcodes are read before the lines are deleted and the marks derived after. An item this
    // order alone held ends with mark 0, while one still held by another order keeps 1.
    QStringList barcodes;
    if (!lineBarcodes(key, &barcodes) || !exec(q, u"DELETE FROM tabOrderSub WHERE Pid = ?"_s, {key}) ||
        !exec(q, u"DELETE FROM tabOrder WHERE ID = ?"_s, {key}))
        return Outcome::Failed;
    if (!rule.deriveMarks(barcodes)) {
        error_ = rule.error();
        return Outcome::Failed;
    }
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Fills found, keyed by case-folded barcode, with the order that holds each item. Barcodes with no
// holder get no entry, and found is not cleared first.
bool OrderStore::holders(const QStringList &barcodes, QHash<QString, Holder> *found) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    // Barcodes go in batches of StockBillStore::kLookupBatch, and codeTable supplies each batch to
    // the query as the derived table r.
    for (qsizetype from = 0; from < barcodes.size(); from += StockBillStore::kLookupBatch) {
        const QStringList chunk = barcodes.mid(from, StockBillStore::kLookupBatch);
        QVariantList params;
        for (const QString &b : chunk)
            params << b;
        // Ranked on the server: each barcode's latest order line, kept when no stock-out line of
        // the item is later in the movement sequence.
        const QString sql =
            StockBillStore::codeTable(dm_, chunk.size()) +
            u"SELECT x.code, x.ID, x.OrderNo, x.ClientName FROM (SELECT l.BarCode AS code, o.ID, o.OrderNo, "
            u"o.ClientName, COALESCE(l.MoveSeq, 0) AS seq, ROW_NUMBER() OVER (PARTITION BY l.BarCode ORDER "
            u"BY "
            u"COALESCE(l.MoveSeq, 0) DESC, l.ID DESC) AS rn FROM tabOrderSub l INNER JOIN tabOrder o ON o.ID "
            u"= "
            u"l.Pid WHERE l.BarCode IN (SELECT code FROM r)) x WHERE x.rn = 1 AND NOT EXISTS (SELECT 1 FROM "
            u"TabStoreDuct m WHERE m.BarCode = x.code AND m.StoreFlag = 1 AND COALESCE(m.MoveSeq, 0) > x.seq)"_s;
        // Suppose an order line has MoveSeq 40. A stock-out line at 55 leaves the item unheld, and
        // one at 30 does not. An order line without MoveSeq ranks as 0, below any sequenced
        // stock-out.
        if (!exec(q, sql, params))
            return false;
        while (q.next())
            found->insert(q.value(0).toString().toCaseFolded(),
                          {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        q.finish();
    }
    return true;
}

// For barcode X, order N and client C this gives 条码X已被订单N（客户C）预订; an empty client drops the
// bracketed part.
QString OrderStore::heldText(const QString &barcode, const Holder &holder) {
    return u"条码"_s + barcode + u"已被订单"_s + holder.number +
           (holder.client.isEmpty() ? QString() : u"（客户"_s + holder.client + u"）"_s) + u"预订"_s;
}
