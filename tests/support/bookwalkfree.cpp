// Walkers that run at the same time, each on a data module of its own, and the check of a book
// against its own movement lines.
#include "bookwalk.h"

#include "counters.h"
#include "dmpublic.h"
#include "ductoutstore.h"
#include "orderstore.h"
#include "stockbillstore.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace bookwalk {

namespace {

// Drives a random mix of stock-in, stock-out, requisition, return, new-order, order re-save and
// delete operations through the real stores on one data module, and tallies each outcome label and
// each failure into a FreeResult; zeros left-pads a text with '0' to a width. freeWalk opens its
// own connection first. FreeWalker::prepare must then read the places, customers and a supplier
// before any step, because every operation draws from those lists. Each step picks its operation
// from the seeded generator, so a seed repeats its choices, though not the book's replies.
// movementAgreement separately checks each barcode's stock row against the order of its movement
// lines.
QString zeros(const QString &text, int width) {
    return QStringLiteral("%1").arg(text, width, QLatin1Char('0'));
}

// The barcode of item `i`, as writeFixture makes it.
QString itemBarcode(int i, bool registered) {
    // The layout is 0012HT, a contract from i % 1000 in six digits, the product code (P or Q plus
    // i in seven digits), a quantity of 1 + i % 40 in eight digits, then four zeros; for i = 5,
    // registered, it gives 0012HT000005P0000005000000060000.
    return u"0012"_s + u"HT"_s + zeros(QString::number(i % 1000), 6) + (registered ? u"P"_s : u"Q"_s) +
           zeros(QString::number(i), 7) + zeros(QString::number(1 + i % 40), 8) + u"0000"_s;
}

// One walker's state: the fixture lists read by prepare, a 64-bit Mersenne Twister seeded from the
// seed, and tag_ = seed % 1000, which goes into contract and production numbers. Seed 123456 gives
// tag 456 and, at step 7, the requisition number LL-456-7. result collects the counts and failures
// that freeWalk returns.
class FreeWalker {
public:
    FreeWalker(TdmPublic &dm, const Universe &u, quint64 seed)
        : dm_(dm), u_(u), rng_(seed), tag_(seed % 1000) {}

    // Fills places_ and customers_ (CSFlag 0) in ID order and takes the first CSFlag 1 client as
    // the supplier. A failed query sets *error, and so does a missing supplier, as "no supplier"
    // even when that query itself failed. With no places or no customers it returns false and
    // leaves *error as it was, since step picks from those lists at random and cannot pick from an
    // empty one.
    bool prepare(QString *error) {
        QSqlQuery q(dm_.database());
        if (!q.exec(u"SELECT ID, PlaceName FROM tabPlace ORDER BY ID"_s)) {
            *error = TdmPublic::errorText(q);
            return false;
        }
        while (q.next())
            places_ << QPair<QString, QString>(q.value(0).toString(), q.value(1).toString());
        if (!q.exec(u"SELECT ID, ClientName FROM tabClient WHERE CSFlag = 0 ORDER BY ID"_s)) {
            *error = TdmPublic::errorText(q);
            return false;
        }
        while (q.next())
            customers_ << QPair<QString, QString>(q.value(0).toString(), q.value(1).toString());
        if (!q.exec(u"SELECT ID FROM tabClient WHERE CSFlag = 1 ORDER BY ID"_s) || !q.next()) {
            *error = u"no supplier"_s;
            return false;
        }
        supplier_ = q.value(0).toString();
        return !places_.isEmpty() && !customers_.isEmpty();
    }

    // Rolls 0..99: below 25 is stock-in (25%), 25-39 stock-out (15%), 40-49 requisition and 50-59
    // return (10% each), 60-71 new order (12%), 72-76 order re-save (5%), and the rest delete
    // (23%). i only feeds the numbers and remarks the operation writes; operations counts every
    // step, whatever came of it.
    void step(int i) {
        const int roll = below(100);
        if (roll < 25)
            newStock(StockBillStore::StockIn, i);
        else if (roll < 40)
            newStock(StockBillStore::StockOut, i);
        else if (roll < 50)
            newProduction(DuctOutStore::Requisition, i);
        else if (roll < 60)
            newProduction(DuctOutStore::Return, i);
        else if (roll < 72)
            newOrder(i);
        else if (roll < 77)
            resaveOrder(i);
        else
            remove();
        ++result.operations;
    }

    FreeResult result;

private:
    // Gives 0..n-1 by remainder; for n of 0 or 1 it is 0 without drawing, so an empty list's size
    // never becomes a divisor.
    int below(int n) { return n <= 1 ? 0 : int(rng_() % quint64(n)); }
    // Draws 1..most registered item indices and skips repeats, so the list holds between one and
    // most barcodes; with three draws of 4, 4 and 9 it holds two.
    QStringList randomItems(int most) {
        QStringList out;
        const int n = 1 + below(most);
        for (int k = 0; k < n; ++k) {
            const QString b = itemBarcode(below(u_.items), true);
            if (!out.contains(b))
                out << b;
        }
        return out;
    }
    // Barcodes in stock in the warehouse, as a clerk finds them on the shelf.
    QStringList onShelf(const QString &place, int most) {
        QSqlQuery q(dm_.database());
        q.prepare(u"SELECT BarRecNo FROM tabStorage WHERE PlaceID = ? ORDER BY ID"_s);
        // PlaceID is bound as a number, converted from the ID text that prepare read.
        q.addBindValue(place.toLongLong());
        QStringList all;
        if (q.exec())
            while (q.next())
                all << q.value(0).toString();
        QStringList out;
        // Takes up to 1 + below(most) of the stored barcodes, never more than there are, and
        // removes each pick from all so none repeats. With 5 on the shelf and most 3 it takes 1 to
        // 3; an empty shelf or a failed query gives an empty list.
        const int n = qMin(int(all.size()), 1 + below(most));
        for (int k = 0; k < n; ++k)
            out << all.takeAt(below(int(all.size())));
        return out;
    }
    // Binds params in order and returns the first-column value of one row picked at random. It
    // returns an empty string when there is no row or the query fails, and the callers treat empty
    // as not there.
    QString randomId(const QString &sql, const QVariantList &params = {}) {
        QSqlQuery q(dm_.database());
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        QStringList ids;
        if (q.exec())
            while (q.next())
                ids << q.value(0).toString();
        return ids.isEmpty() ? QString() : ids.at(below(int(ids.size())));
    }
    // Counts one more occurrence of a label built from the operation name and what happened.
    void note(const QString &what) { ++result.outcomes[what]; }
    // Counts the label with ": failed" and also keeps the error text in failures.
    void failed(const QString &what, const QString &error) {
        note(what + u": failed"_s);
        result.failures << what + u": "_s + error;
    }
    // Keeps the lines the store's check accepted and marks each as a new line (state 1, ID "-1")
    // for a save. Refused and dropped checks give no line, so a batch with nothing accepted gives
    // an empty list.
    static QList<RepairRecordsub> accepted(const QList<StockBillStore::Check> &checks) {
        QList<RepairRecordsub> lines;
        for (const StockBillStore::Check &c : checks)
            if (c.verdict == StockBillStore::Verdict::Accepted) {
                RepairRecordsub l = c.line;
                l.state = 1;
                l.ID = u"-1"_s;
                lines << l;
            }
        return lines;
    }
    // A header as a clerk fills it: today's date, the place, fixed giver, receiver, work group and
    // process, and the contract PRJ-<tag>-<i>, e.g. PRJ-456-7. The caller sets the supplier and
    // the document number.
    BillHeader header(const QString &place, int i) {
        BillHeader h;
        h.date = QDate::currentDate();
        h.placeId = place;
        h.giveMan = u"张三"_s;
        h.getMan = u"admin"_s;
        h.testNo = u"0"_s;
        h.contractNo = u"PRJ-%1-%2"_s.arg(tag_).arg(i);
        h.wrkGrp = u"一班"_s;
        h.wrkNo = u"绕线"_s;
        return h;
    }

    // Stock-in offers up to three random registered items; stock-out offers up to three barcodes
    // from the shelf of a random place, to a random customer. The number comes from the stock
    // counters for today's date. When the store reports the number as taken, the save is tried
    // again with the number the store proposes, up to five tries. A save that fails without any
    // refusal reason is a failure; any other refusal is only counted as refused.
    void newStock(StockBillStore::Kind kind, int i) {
        const QString name = kind == StockBillStore::StockIn ? u"stock-in"_s : u"stock-out"_s;
        const auto &place = places_.at(below(int(places_.size())));
        StockBillStore s(dm_, kind);
        const QList<RepairRecordsub> lines =
            accepted(kind == StockBillStore::StockIn
                         ? s.checkStockIn(randomItems(3))
                         : s.checkStockOut(onShelf(place.first, 3), place.first, place.second));
        if (lines.isEmpty()) {
            note(name + u": nothing to save"_s);
            return;
        }
        BillHeader h = header(place.first, i);
        h.supplyId =
            kind == StockBillStore::StockIn ? supplier_ : customers_.at(below(int(customers_.size()))).first;
        h.number = Counters::MakeBillNo(
            kind == StockBillStore::StockIn ? Counters::StockIn : Counters::StockOut, h.date, &dm_);
        // Five NumberTaken refusals in a row end the loop with only the five "number taken"
        // counts.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (s.save(&h, true, lines)) {
                note(name + u": saved"_s);
                return;
            }
            const auto reason = s.refusal().reason;
            // None as the reason of a false save means no refusal was given, so the save failed
            // outright.
            if (reason == StockBillStore::SaveRefusal::None)
                return failed(name, s.error());
            if (reason != StockBillStore::SaveRefusal::NumberTaken) {
                note(name + u": refused"_s);
                return;
            }
            note(name + u": number taken"_s);
            h.number = s.refusal().proposedNumber;
        }
    }

    // Requisition takes up to three barcodes from a random place's shelf; return offers up to
    // three random registered items. The number is LL- or TL- with tag and step, e.g. LL-456-7. It
    // is saved once: unlike newStock, a taken number is only counted as refused and not retried.
    void newProduction(DuctOutStore::Kind kind, int i) {
        const QString name = kind == DuctOutStore::Requisition ? u"requisition"_s : u"return"_s;
        const auto &place = places_.at(below(int(places_.size())));
        DuctOutStore s(dm_, kind);
        const QList<RepairRecordsub> lines =
            accepted(kind == DuctOutStore::Requisition
                         ? s.checkRequisition(onShelf(place.first, 3), place.first, place.second)
                         : s.checkReturn(randomItems(3)));
        if (lines.isEmpty()) {
            note(name + u": nothing to save"_s);
            return;
        }
        BillHeader h = header(place.first, i);
        h.number = (kind == DuctOutStore::Requisition ? u"LL-"_s : u"TL-"_s) + u"%1-%2"_s.arg(tag_).arg(i);
        if (s.save(&h, true, lines))
            note(name + u": saved"_s);
        else if (s.refusal().reason == DuctOutStore::SaveRefusal::None)
            failed(name, s.error());
        else
            note(name + u": refused"_s);
    }

    // Checks up to three random items and keeps the accepted lines. The save is tried even when
    // none was accepted, so the store decides on an empty order. The customer is given by name
    // only, and each of up to five tries draws a fresh number from the order counter.
    void newOrder(int) {
        OrderStore s(dm_);
        QList<OrderRec> lines;
        for (const OrderStore::Check &c : s.check(randomItems(3)))
            if (c.verdict == OrderStore::Verdict::Accepted)
                lines << c.line;
        OrderHeader h;
        h.date = QDate::currentDate();
        h.man = u"admin"_s;
        h.clientName = customers_.at(below(int(customers_.size()))).second;
        for (int attempt = 0; attempt < 5; ++attempt) {
            h.number = Counters::MakeBillNo(Counters::Order, h.date, &dm_);
            // Any result other than the three named ones is counted as refused.
            switch (s.save(&h, true, lines)) {
            case OrderStore::SaveResult::Saved:
                note(u"order: saved"_s);
                return;
            case OrderStore::SaveResult::NumberTaken:
                note(u"order: number taken"_s);
                continue;
            case OrderStore::SaveResult::Failed:
                return failed(u"order"_s, s.error());
            default:
                note(u"order: refused"_s);
                return;
            }
        }
    }

    // Loads a random order and changes the remark of one random line. One time in three, when the
    // order has more than one line, it also drops the last line, then saves the order as an
    // existing one (false for new). An order that cannot be loaded counts as not there. The number
    // is the order's own, so NumberTaken on this save is recorded as a failure, not a refusal.
    void resaveOrder(int i) {
        OrderStore s(dm_);
        const QString id = randomId(u"SELECT ID FROM tabOrder ORDER BY ID"_s);
        OrderHeader h;
        QList<OrderRec> lines;
        if (id.isEmpty() || !s.loadHeader(OrderStore::Seek::ById, id, &h) || !s.loadLines(id, &lines)) {
            note(u"order re-save: not there"_s);
            return;
        }
        if (!lines.isEmpty())
            lines[below(int(lines.size()))].Remark = u"备注"_s + QString::number(i);
        if (lines.size() > 1 && below(3) == 0)
            lines.removeLast();
        switch (s.save(&h, false, lines)) {
        case OrderStore::SaveResult::Saved:
            note(u"order re-save: saved"_s);
            break;
        case OrderStore::SaveResult::Failed:
            failed(u"order re-save"_s, s.error());
            break;
        case OrderStore::SaveResult::NumberTaken:
            failed(u"order re-save"_s, u"a re-save refused for its number"_s);
            break;
        default:
            note(u"order re-save: refused"_s);
            break;
        }
    }

    // below(5) picks the kind: 0 stock-in and 1 stock-out from tabDuctIn with Flag k, 2
    // requisition and 3 return from tabDuctOut with Flag k - 2, and 4 order from tabOrder. The
    // store is built with that same number as its Kind, so kind and Flag are one value. A kind
    // with no row to load is noted as not there; every other path ends in the shared switch on o.
    void remove() {
        const int k = below(5);
        QString refusal;
        StockBillStore::Outcome o = StockBillStore::Outcome::Done;
        QString name, error;
        // Load by a random ID of the kind, then delete, as the window does; false when there is
        // none to load.
        const auto loadThenDelete = [&](auto &store, const QString &table, int flag) {
            const QString id =
                randomId(u"SELECT ID FROM "_s + table + u" WHERE Flag = ? ORDER BY ID"_s, {flag});
            BillHeader h;
            if (id.isEmpty() || !store.loadHeader(StockBillStore::Seek::ById, id, &h))
                return false;
            // The refusal text and the store's error are kept for the switch below; o keeps Done
            // unless the delete reports otherwise.
            o = store.deleteBill(h, &refusal);
            error = store.error();
            return true;
        };
        if (k < 4) {
            bool loaded = false;
            if (k < 2) {
                StockBillStore s(dm_, StockBillStore::Kind(k));
                name = k == 0 ? u"delete stock-in"_s : u"delete stock-out"_s;
                loaded = loadThenDelete(s, u"tabDuctIn"_s, k);
            } else {
                DuctOutStore s(dm_, DuctOutStore::Kind(k - 2));
                name = k == 2 ? u"delete requisition"_s : u"delete return"_s;
                loaded = loadThenDelete(s, u"tabDuctOut"_s, k - 2);
            }
            if (!loaded) {
                note(name + u": not there"_s);
                return;
            }
        } else {
            OrderStore s(dm_);
            name = u"delete order"_s;
            const QString id = randomId(u"SELECT ID FROM tabOrder ORDER BY ID"_s);
            if (id.isEmpty()) {
                note(name + u": not there"_s);
                return;
            }
            // The order's outcome and its refusal or error text are mapped onto
            // StockBillStore::Outcome, so one switch reports all five kinds.
            switch (s.deleteOrder(id)) {
            case OrderStore::Outcome::Done:
                break;
            case OrderStore::Outcome::Refused:
                o = StockBillStore::Outcome::Refused;
                refusal = s.refusal();
                break;
            case OrderStore::Outcome::Failed:
                o = StockBillStore::Outcome::Failed;
                error = s.error();
                break;
            }
        }
        // Done is noted as deleted. A refusal is accepted only when it carries one of the two
        // texts, for a later movement or for a document deleted meanwhile; any other refusal text,
        // and any failed delete, goes to failures.
        switch (o) {
        case StockBillStore::Outcome::Done:
            note(name + u": deleted"_s);
            break;
        case StockBillStore::Outcome::Refused:
            // The other walker may delete it between the load and the delete.
            if (refusal.contains(u"已有后续单据"_s))
                note(name + u": refused, later movement"_s);
            else if (refusal.contains(u"已被其他用户删除"_s))
                note(name + u": refused, deleted meanwhile"_s);
            else
                failed(name, u"refused for no reason of the rule: "_s + refusal);
            break;
        case StockBillStore::Outcome::Failed:
            failed(name, error);
            break;
        }
    }

    TdmPublic &dm_;
    Universe u_;
    std::mt19937_64 rng_;
    quint64 tag_;
    QList<QPair<QString, QString>> places_, customers_;
    QString supplier_;
};

} // namespace

// Gives the walker its own TdmPublic and connection, and sets Connected and the admin account
// before any store runs. A failed connection or a failed prepare returns a result with one
// failure. Otherwise it runs steps 0 to steps - 1 and returns the walker's tallies.
FreeResult freeWalk(const QString &connString, const Universe &universe, quint64 seed, int steps) {
    FreeResult r;
    TdmPublic dm;
    if (!dm.ConnectDB(connString)) {
        r.failures << u"cannot connect: "_s + dm.lastError();
        return r;
    }
    dm.Connected = true;
    dm.CurrentAcct = u"admin"_s;
    FreeWalker w(dm, universe, seed);
    QString error;
    if (!w.prepare(&error)) {
        r.failures << u"cannot read the fixture: "_s + error;
        return r;
    }
    for (int i = 0; i < steps; ++i)
        w.step(i);
    return w.result;
}

// Returns one text per disagreement, empty when all agree. Stock-in lines and production lines are
// read as one list ordered by MoveSeq. Each barcode's moves must go in, out, in, out, starting
// with in. Its stock row must exist exactly when the latest move took it in, at that move's place,
// and the row's isState is 1 exactly when an order line holds the barcode.
QStringList movementAgreement(TdmPublic &dm, QString *error) {
    QSqlQuery q(dm.database());
    q.setForwardOnly(true);
    // Stock movements only: 1 takes the item in (stock-in, return) into `place`, 0 takes it out.
    if (!q.exec(u"SELECT code, seq, dir, place FROM ("
                u"SELECT m.BarCode AS code, m.MoveSeq AS seq, CASE WHEN m.StoreFlag = 0 THEN 1 ELSE 0 END AS "
                u"dir, "
                u"m.PlaceID AS place FROM TabStoreDuct m "
                u"UNION ALL SELECT u.BarCode, u.MoveSeq, CASE WHEN h.Flag = 1 THEN 1 ELSE 0 END, "
                u"COALESCE(u.StorePlaceID, h.PlaceID) FROM tabDuctOutSub u INNER JOIN tabDuctOut h ON h.ID = "
                u"u.PID"
                u") x ORDER BY seq"_s)) {
        *error = TdmPublic::errorText(q);
        // On a failed query it returns an empty list with *error set. An agreeing book also
        // returns an empty list but leaves *error untouched, so callers tell the two apart by
        // *error.
        return {};
    }
    // One movement of a barcode: its sequence value, whether it took the item in, and its place,
    // which for a production line is the line's own StorePlaceID when set, else the header's
    // place.
    struct Move {
        qint64 seq;
        bool in;
        QString place;
    };
    QHash<QString, QList<Move>> moves;
    // Maps a sequence value to the barcode that used it. Movement lines and order lines share it,
    // so a value used twice across both is reported.
    QHash<qint64, QString> seqs;
    QStringList out;
    // Every line has a place of its own in the one movement sequence; false when it has none.
    const auto sequenced = [&](const QString &code, const QVariant &seq, const QString &line) {
        if (seq.isNull()) {
            out << code + u": "_s + line + u" without its place in the movement sequence"_s;
            return false;
        }
        const qint64 value = seq.toLongLong();
        // A duplicate is reported but still counts as sequenced, so the line still joins the
        // barcode's moves; the later barcode then replaces the earlier one in seqs.
        if (seqs.contains(value))
            out << code + u": "_s + line + u" shares the sequence value "_s + QString::number(value) +
                       u" with "_s + seqs.value(value);
        seqs.insert(value, code);
        return true;
    };
    while (q.next()) {
        // Barcodes are case-folded, so lines and stock rows that differ only in case count as one
        // barcode.
        const QString code = q.value(0).toString().toCaseFolded();
        if (sequenced(code, q.value(1), u"a movement line"_s))
            moves[code] << Move{q.value(1).toLongLong(), q.value(2).toInt() == 1, q.value(3).toString()};
    }
    // Order lines take part only in the sequence check and in held; they move nothing in or out.
    if (!q.exec(u"SELECT Pid, BarCode, MoveSeq FROM tabOrderSub"_s)) {
        *error = TdmPublic::errorText(q);
        return {};
    }
    QSet<QString> held;
    while (q.next()) {
        const QString code = q.value(1).toString().toCaseFolded();
        held.insert(code);
        sequenced(code, q.value(2), u"an order line"_s);
    }
    if (!q.exec(u"SELECT BarRecNo, PlaceID, isState FROM tabStorage"_s)) {
        *error = TdmPublic::errorText(q);
        return {};
    }
    QHash<QString, QList<QPair<QString, int>>> rows;
    while (q.next())
        rows[q.value(0).toString().toCaseFolded()]
            << QPair<QString, int>(q.value(1).toString(), q.value(2).toInt());
    // Every barcode with a movement or a stock row, sorted so the findings come in a stable order;
    // a barcode seen only on order lines is not among them.
    QSet<QString> codes;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it)
        codes.insert(it.key());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        codes.insert(it.key());
    QStringList sorted(codes.cbegin(), codes.cend());
    sorted.sort();
    for (const QString &code : std::as_const(sorted)) {
        const QList<Move> m = moves.value(code);
        const QList<QPair<QString, int>> r = rows.value(code);
        // Position i must be in when even and out when odd; the first break is reported and the
        // rest of that barcode's moves are skipped. With in, out, out, position 2 is out while
        // even, so the item was taken out while not in stock.
        for (int i = 0; i < m.size(); ++i)
            if (m.at(i).in == (i % 2 == 1)) {
                out << code + (m.at(i).in ? u": taken in twice without leaving in between (movement %1)"_s
                                          : u": taken out while not in stock (movement %1)"_s)
                                  .arg(m.at(i).seq);
                break;
            }
        // No movement counts as out, so a barcode with a stock row and no movement falls into the
        // third case below.
        const bool in = !m.isEmpty() && m.constLast().in;
        // The cases exclude each other in this order: more than one row is reported alone; then a
        // missing row after an in, a row after an out or after no movement, and a row at a place
        // other than that of the latest in.
        if (r.size() > 1)
            out << code + u": "_s + QString::number(r.size()) + u" stock rows"_s;
        else if (in && r.isEmpty())
            out << code + u": its latest movement took it in, but it has no stock row"_s;
        else if (!in && !r.isEmpty())
            out << code + (m.isEmpty() ? u": a stock row without any movement"_s
                                       : u": a stock row, but its latest movement took it out"_s);
        else if (in && r.first().first != m.constLast().place)
            out << code + u": in warehouse "_s + r.first().first + u", its latest movement put it in "_s +
                       m.constLast().place;
        // With several rows, only the first row's mark is compared.
        if (!r.isEmpty() && (r.first().second == 1) != held.contains(code))
            out << code + (held.contains(code) ? u": an order holds it, its stock row is not marked"_s
                                               : u": marked reserved, no order holds it"_s);
    }
    return out;
}

} // namespace bookwalk
