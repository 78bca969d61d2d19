/*
 * Builds the whole life of one item barcode. lookUp resets the result and runs six readers in a
 * fixed order: registry row, labels, stock documents, production documents, order lines, stock
 * row. Each reader appends ItemEvents or fills the state, and the run stops at the first failed
 * statement with the engine's text in error_. The events are then sorted, and the index of the
 * last stock movement is recorded for stateText, which builds the status line from these pieces
 * without touching the database.
 */
#include "itemhistorystore.h"

#include "dmpublic.h"
#include "money.h"
#include "stockbillstore.h"

#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A null value gives an empty string, so a missing name shows as a blank cell.
QString text(const QSqlQuery &q, int column) {
    return q.value(column).toString().trimmed();
}

// A null quantity stays empty rather than becoming zero; a stored -3 shows as the text of 3.
QString quantity(const QSqlQuery &q, int column) {
    if (q.value(column).isNull())
        return {};
    // Stock-out and requisition lines store their quantity negative; the list shows what moved.
    return StockBillStore::quantityText(qAbs(Money::fromVariant(q.value(column))));
}

// The columns both document readers select in the same places: 1 ID, 2 number, 3 date, 4
// warehouse, 6 handler, 7 maker, 8 quantity, 9 remark, 10 line ID, 11 MoveSeq (0 and 5 differ
// by family).
ItemEvent documentEvent(const QSqlQuery &q, ItemEvent::Kind kind) {
    // The kind is chosen by the caller from column 0. The party (column 5, and column 12 for
    // production) is filled in afterwards.
    ItemEvent e;
    e.kind = kind;
    e.documentId = text(q, 1);
    e.number = text(q, 2);
    e.date = TdmPublic::dateText(q.value(3));
    e.place = text(q, 4);
    e.handler = text(q, 6);
    e.maker = text(q, 7);
    e.quantity = quantity(q, 8);
    e.remark = text(q, 9);
    e.serial = q.value(10).toLongLong();
    e.moveSeq = q.value(11).toLongLong();
    return e;
}

} // namespace

// Only the placeholder text differs between engines; the bound value is the same on both.
QString ItemHistoryStore::codeParam() const {
    // citext compares without letter case only against citext.
    return dm_.isPostgres() ? u"CAST(? AS citext)"_s : u"?"_s;
}

// Clearing both error_ and the result first means an empty or failed lookup never carries over
// data from an earlier barcode.
bool ItemHistoryStore::lookUp(const QString &barcode, ItemHistory *history) {
    error_.clear();
    *history = ItemHistory();
    history->barcode = barcode.trimmed();
    // An all-blank barcode is no failure: the history stays unregistered with no events.
    if (history->barcode.isEmpty())
        return true;
    const QString code = history->barcode;
    // The readers short-circuit. After a failure none of the later ones run, and history keeps
    // whatever the earlier ones appended.
    if (!readProduct(code, history) || !readLabels(code, history) || !readStockDocuments(code, history) ||
        !readProductionDocuments(code, history) || !readOrders(code, history) || !readStock(code, history))
        return false;
    // Sorting must come before the scan, because lastMovement is an index into the sorted list.
    sortEvents(&history->events, history->product.registeredOn);
    // Scans from the end, so the first match is the latest movement; Registered, LabelMade and
    // Reserved are passed over. For example, [Registered, StockIn, Reserved] gives lastMovement 1.
    for (int i = int(history->events.size()) - 1; i >= 0; --i) {
        const ItemEvent::Kind k = history->events.at(i).kind;
        if (k == ItemEvent::StockIn || k == ItemEvent::Return || k == ItemEvent::StockOut ||
            k == ItemEvent::Requisition) {
            history->state.lastMovement = i;
            break;
        }
    }
    return true;
}

bool ItemHistoryStore::readProduct(const QString &barcode, ItemHistory *history) {
    QSqlQuery q = dm_.storeQuery();
    // A barcode registered twice shows its first row, as the documents take it.
    const QString sql = u"SELECT ID, ProductNO, ProductName, specs, CUnit, ColorText, ply, dNumber, typeNO, "
                        u"indate, PImageExt, PImage, isOut FROM tabProduct WHERE ProductNO = "_s +
                        codeParam() + u" ORDER BY ID LIMIT 1"_s;
    // An unknown barcode returns true with registered left false and no Registered event added.
    if (!dm_.run(q, sql, {barcode}, &error_))
        return false;
    if (!q.next())
        return true;
    history->registered = true;
    ItemProduct &p = history->product;
    p.id = text(q, 0);
    p.barcode = text(q, 1);
    p.name = text(q, 2);
    p.specs = text(q, 3);
    p.unit = text(q, 4);
    p.color = text(q, 5);
    p.ply = text(q, 6);
    p.dNumber = text(q, 7);
    p.typeNo = text(q, 8);
    p.registeredOn = TdmPublic::dateText(q.value(9));
    p.pictureExt = text(q, 10);
    p.picture = q.value(11).toByteArray();
    p.issuedMark = q.value(12).toInt() != 0;

    // The registration becomes an event dated indate; its serial is the registry ID read as a
    // number.
    ItemEvent e;
    e.kind = ItemEvent::Registered;
    e.date = p.registeredOn;
    e.remark = p.name; // the card beside the list shows the rest
    e.serial = p.id.toLongLong();
    history->events << e;
    return true;
}

bool ItemHistoryStore::readLabels(const QString &barcode, ItemHistory *history) {
    // The book keeps no date for a label: it stands right after the registration.
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT ID FROM tabCrtCode WHERE tmpCode = "_s + codeParam() + u" ORDER BY ID"_s,
                 {barcode}, &error_))
        return false;
    // Each tabCrtCode row becomes one undated LabelMade event, ordered by ID; sortEvents places it
    // on the registration day.
    while (q.next()) {
        ItemEvent e;
        e.kind = ItemEvent::LabelMade;
        e.serial = q.value(0).toLongLong();
        history->events << e;
    }
    return true;
}

bool ItemHistoryStore::readStockDocuments(const QString &barcode, ItemHistory *history) {
    // Documents whose supplier, client or warehouse has gone are still listed, with the name empty.
    QSqlQuery q = dm_.storeQuery();
    const QString sql =
        u"SELECT d.Flag, d.ID, d.InComeNo, d.CurDate, p.PlaceName, c.ClientName, d.GiveMan, d.GetMan, "
        u"s.pNumber, d.Remark, s.ID, s.MoveSeq "
        u"FROM TabStoreDuct s INNER JOIN tabDuctIn d ON d.ID = s.PID "
        u"LEFT JOIN tabPlace p ON p.ID = d.PlaceID LEFT JOIN tabClient c ON c.ID = d.SupplyID "
        u"WHERE s.BarCode = "_s +
        codeParam() + u" ORDER BY d.CurDate, s.ID"_s;
    if (!dm_.run(q, sql, {barcode}, &error_))
        return false;
    while (q.next()) {
        // Handler: 交库人 / 接收人; maker: 制单人.
        ItemEvent e = documentEvent(q, q.value(0).toInt() == 1 ? ItemEvent::StockOut : ItemEvent::StockIn);
        // Column 5 is the supplier or client name, empty when the LEFT JOIN finds none.
        e.party = text(q, 5);
        history->events << e;
    }
    return true;
}

bool ItemHistoryStore::readProductionDocuments(const QString &barcode, ItemHistory *history) {
    QSqlQuery q = dm_.storeQuery();
    const QString sql = u"SELECT d.Flag, d.ID, d.OutComeNo, d.CurDate, p.PlaceName, d.ContractNo, d.GetMan, "
                        u"d.GiveMan, s.pNumber, d.Remark, s.ID, s.MoveSeq, d.WrkGrp "
                        u"FROM tabDuctOutSub s INNER JOIN tabDuctOut d ON d.ID = s.PID "
                        u"LEFT JOIN tabPlace p ON p.ID = d.PlaceID "
                        u"WHERE s.BarCode = "_s +
                        codeParam() + u" ORDER BY d.CurDate, s.ID"_s;
    if (!dm_.run(q, sql, {barcode}, &error_))
        return false;
    while (q.next()) {
        // Handler: 领料人 / 退料人; maker: 制单人.
        ItemEvent e = documentEvent(q, q.value(0).toInt() == 1 ? ItemEvent::Return : ItemEvent::Requisition);
        // The project (工程编号), with the work group when there is one.
        const QString project = text(q, 5);
        const QString group = text(q, 12);
        // For example, project P7 with group A gives "P7 / A", and with no group just "P7".
        e.party = group.isEmpty() ? project : QString(project + u" / "_s + group);
        history->events << e;
    }
    return true;
}

bool ItemHistoryStore::readOrders(const QString &barcode, ItemHistory *history) {
    QSqlQuery q = dm_.storeQuery();
    const QString sql =
        u"SELECT o.ID, o.OrderNo, o.OrderDate, o.ClientName, o.Man, l.Remark, o.Remark, l.ID, "
        u"l.MoveSeq "
        u"FROM tabOrderSub l INNER JOIN tabOrder o ON o.ID = l.Pid "
        u"WHERE l.BarCode = "_s +
        codeParam() + u" ORDER BY o.OrderDate, l.ID"_s;
    if (!dm_.run(q, sql, {barcode}, &error_))
        return false;
    while (q.next()) {
        ItemEvent e;
        e.kind = ItemEvent::Reserved;
        e.documentId = text(q, 0);
        e.number = text(q, 1);
        e.date = TdmPublic::dateText(q.value(2));
        e.party = text(q, 3);
        e.maker = text(q, 4);
        const QString lineRemark = text(q, 5);
        // The line's own remark wins; the order header's remark is used only when the line has
        // none.
        e.remark = lineRemark.isEmpty() ? text(q, 6) : lineRemark;
        e.serial = q.value(7).toLongLong();
        e.moveSeq = q.value(8).toLongLong();
        history->events << e;
        // Each order line also adds a holder to reservedBy: the order number, followed by the
        // client in full-width brackets when known. For example, order 12 for client X gives
        // "12（X）".
        QString holder = e.number;
        if (!e.party.isEmpty())
            holder += u"（"_s + e.party + u"）"_s;
        history->state.reservedBy << holder;
    }
    return true;
}

bool ItemHistoryStore::readStock(const QString &barcode, ItemHistory *history) {
    QSqlQuery q = dm_.storeQuery();
    const QString sql = u"SELECT p.PlaceName, s.CurDate, s.isState FROM tabStorage s "
                        u"LEFT JOIN tabPlace p ON p.ID = s.PlaceID WHERE s.BarRecNo = "_s +
                        codeParam();
    if (!dm_.run(q, sql, {barcode}, &error_))
        return false;
    // With no stock row, inStock stays false. Only the first matching row is read.
    if (!q.next())
        return true;
    ItemState &s = history->state;
    s.inStock = true;
    s.place = text(q, 0);
    s.stockSince = TdmPublic::dateText(q.value(1));
    // Only isState 1 counts as the reserved mark; any other value reads as unmarked.
    s.reservedMark = q.value(2).toInt() == 1;
    return true;
}

void ItemHistoryStore::sortEvents(QList<ItemEvent> *events, const QString &registeredOn) {
    // Undated labels borrow the registration date so they sort onto that day. Dates compare as
    // yyyy-MM-dd text, where text order is date order.
    auto day = [&registeredOn](const ItemEvent &e) {
        return e.kind == ItemEvent::LabelMade && e.date.isEmpty() ? registeredOn : e.date;
    };
    // stable_sort keeps events that compare equal in the order the readers appended them.
    std::stable_sort(events->begin(), events->end(), [&day](const ItemEvent &a, const ItemEvent &b) {
        const QString da = day(a), db = day(b);
        if (da != db)
            return da < db;
        // Registration and labels first; then movements as they happened: a line without a
        // sequence value is older than every line with one, as the movement rule counts them.
        const bool ma = a.kind > ItemEvent::LabelMade, mb = b.kind > ItemEvent::LabelMade;
        // When only one of the two is a movement (any kind after LabelMade, Reserved included),
        // the other goes first.
        if (ma != mb)
            return mb;
        // Among movements the sequence decides first, so a line with moveSeq 0 precedes one with
        // moveSeq 5.
        if (ma && a.moveSeq != b.moveSeq)
            return a.moveSeq < b.moveSeq;
        // With equal sequence (for example both 0), the kind order of ItemEvent decides, then the
        // row serial.
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.serial < b.serial;
    });
}

// A value outside the switch falls through to an empty text.
QString ItemHistoryStore::kindText(ItemEvent::Kind kind) {
    switch (kind) {
    case ItemEvent::Registered:
        return u"条码登记"_s;
    case ItemEvent::LabelMade:
        return u"条码生成"_s;
    case ItemEvent::StockIn:
        return u"商品入库"_s;
    case ItemEvent::Return:
        return u"生产退料"_s;
    case ItemEvent::Reserved:
        return u"客户订单"_s;
    case ItemEvent::StockOut:
        return u"商品出库"_s;
    case ItemEvent::Requisition:
        return u"生产领料"_s;
    }
    return {};
}

QString ItemHistoryStore::notRegisteredText(const QString &barcode) {
    return u"条码"_s + barcode + u"未登记：条码登记表中没有这个条码。"_s;
}

QString ItemHistoryStore::stateText(const ItemHistory &h) {
    // Without a barcode there is no state line at all.
    if (h.barcode.isEmpty())
        return {};
    QStringList parts;
    if (!h.registered)
        parts << notRegisteredText(h.barcode);
    const ItemState &s = h.state;
    // last is set only when lookUp found a movement, and then points into the sorted events.
    const ItemEvent *last = s.lastMovement >= 0 ? &h.events.at(s.lastMovement) : nullptr;
    // A stock row wins over every document: the item is described as in stock whatever its last
    // movement was.
    if (s.inStock) {
        QString where = u"在库：仓库“"_s + s.place + u"”"_s;
        if (!s.stockSince.isEmpty())
            where += u"，"_s + s.stockSince + u"入库"_s;
        parts << where;
        // Named orders take precedence over the bare isState mark; the mark is mentioned only when
        // no order line holds the item.
        if (!s.reservedBy.isEmpty())
            parts << u"已被订单"_s + s.reservedBy.join(u"、"_s) + u"预订"_s;
        else if (s.reservedMark)
            parts << u"标记为已订"_s;
    } else if (last && last->kind == ItemEvent::StockOut) {
        parts << u"已出库：出库单"_s + last->number + u"（"_s + last->date + u"）发给客户“"_s + last->party +
                     u"”"_s;
    } else if (last && last->kind == ItemEvent::Requisition) {
        parts << u"已领用：生产领料单"_s + last->number + u"（"_s + last->date + u"）工程“"_s + last->party +
                     u"”"_s;
    } else if (last) {
        // Came in by a document but has no stock row: it left without one.
        parts << u"不在库存中：最后的单据是"_s + kindText(last->kind) + last->number + u"（"_s + last->date +
                     u"）"_s;
    } else if (h.registered) {
        // Registered but never moved and not in stock. An unregistered barcode with nothing else
        // yields only the not-registered text.
        parts << u"从未入库"_s;
    }
    // An item out of stock that order lines still hold also gets those order numbers listed.
    if (!s.inStock && !s.reservedBy.isEmpty())
        parts << u"订单"_s + s.reservedBy.join(u"、"_s);
    return parts.join(u"；"_s);
}
