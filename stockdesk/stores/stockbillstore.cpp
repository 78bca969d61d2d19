#include "stockbillstore.h"

#include "counters.h"
#include "money.h"
#include "dmpublic.h"

#include <vector>

namespace {

// Integer columns get integers: PostgreSQL compares a text parameter with an integer column
// only after a cast.
QVariant idValue(const QString &text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

QString dateParam(const QDate &date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

const QString kProductLookup =
    QStringLiteral("SELECT ID, ProductNO, ProductName, Specs, CUnit, Ply, ColorText, chishu, typeNO "
                   "FROM tabProduct WHERE ProductNO = ?");

void lineFromProduct(QSqlQuery &q, const QString &barcode, RepairRecordsub *line) {
    *line = RepairRecordsub();
    line->productId = q.value(0).toString();
    line->ProductNo = q.value(1).toString();
    line->ProductName = q.value(2).toString();
    line->Specs = q.value(3).toString();
    line->CUnit = q.value(4).toString();
    line->Ply = q.value(5).toString();
    line->ColorText = q.value(6).toString();
    line->quantity = Money::fromVariant(q.value(7)); // chishu, the length count
    line->TypeNO = q.value(8).toString();
    line->BarCode = barcode;
}

// The product lookup shared by both checks (through ExecCom3: a failure stays silent).
StockBillStore::Verdict productCheck(const QString &barcode, RepairRecordsub *line, QString *refusal) {
    if (!dmPublic->ExecCom3(kProductLookup, 1, {barcode}))
        return StockBillStore::Verdict::Dropped;
    QSqlQuery &q = dmPublic->qryCom3();
    if (!q.next()) {
        q.finish();
        *refusal =
            QStringLiteral("商品资料表中没有条码为：") + barcode + QStringLiteral("的商品,该条码不能导入!");
        return StockBillStore::Verdict::Refused;
    }
    lineFromProduct(q, barcode, line);
    q.finish();
    return StockBillStore::Verdict::Accepted;
}

// Rows per multi-row statement: well inside both engines' limits on bound parameters.
constexpr int kChunk = 250;

// `head` followed by one `tuple` per row, in chunks of kChunk rows.
bool insertRows(const QString &head, const QString &tuple, const std::vector<QVariantList> &rows) {
    for (size_t from = 0; from < rows.size(); from += kChunk) {
        const size_t n = qMin(rows.size() - from, size_t(kChunk));
        QStringList tuples;
        QVariantList params;
        for (size_t i = 0; i < n; ++i) {
            tuples << tuple;
            params << rows[from + i];
        }
        if (!dmPublic->ExecCom1(head + tuples.join(QStringLiteral(", ")), 0, params))
            return false;
    }
    return true;
}

// `head` followed by "(?, ?, ...)" for the values, in chunks of kChunk values.
bool forEachChunk(const QString &head, const QVariantList &values) {
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const QVariantList part = values.mid(from, kChunk);
        QStringList marks(part.size(), QStringLiteral("?"));
        if (!dmPublic->ExecCom1(head + u'(' + marks.join(QStringLiteral(", ")) + u')', 0, part))
            return false;
    }
    return true;
}

} // namespace

QString StockBillStore::nextId() {
    if (!dmPublic->ExecCom1(QStringLiteral("Select Max(ID) From tabDuctIn  "), 1))
        return QStringLiteral("1");
    QSqlQuery &q = dmPublic->qryCom1();
    QString id = QStringLiteral("1");
    if (q.next() && !q.value(0).isNull())
        id = QString::number(q.value(0).toLongLong() + 1);
    q.finish();
    return id;
}

StockBillStore::Verdict StockBillStore::checkStockIn(const QString &barcode, RepairRecordsub *line,
                                                     QString *refusal) const {
    // A failing stock lookup counts as not in stock.
    if (dmPublic->ExecCom2(QStringLiteral("SELECT ID FROM tabStorage WHERE BarRecNo = ?"), 1, {barcode})) {
        const bool found = dmPublic->qryCom2().next();
        dmPublic->qryCom2().finish();
        if (found) {
            *refusal = QStringLiteral("库存中已有相同的条码") + barcode + QStringLiteral(",该条码不能导入!");
            return Verdict::Refused;
        }
    }
    return productCheck(barcode, line, refusal);
}

StockBillStore::Verdict StockBillStore::checkStockOut(const QString &barcode, const QString &placeId,
                                                      const QString &placeName, RepairRecordsub *line,
                                                      QString *refusal) const {
    bool found = false;
    if (dmPublic->ExecCom2(QStringLiteral("SELECT ID FROM tabStorage WHERE PlaceID = ? AND BarRecNo = ?"), 1,
                           {idValue(placeId), barcode})) {
        found = dmPublic->qryCom2().next();
        dmPublic->qryCom2().finish();
    }
    if (!found) {
        *refusal =
            placeName + QStringLiteral("库存中没有相同的条码") + barcode + QStringLiteral(",该条码不能导入!");
        return Verdict::Refused;
    }
    const Verdict v = productCheck(barcode, line, refusal);
    if (v == Verdict::Accepted)
        line->placeId = placeId;
    return v;
}

bool StockBillStore::loadHeader(Seek seek, const QString &id, BillHeader *header) const {
    QString sql = QStringLiteral(
        "SELECT tabDuctIn.ID, tabDuctIn.SupplyID, tabDuctIn.PlaceID, tabDuctIn.InComeNo, tabDuctIn.CurDate, "
        "tabDuctIn.ContractNo, tabDuctIn.TestNo, tabDuctIn.GiveMan, tabDuctIn.GetMan, tabDuctIn.Remark, "
        "tabClient.ClientName FROM tabDuctIn INNER JOIN tabClient ON tabDuctIn.SupplyID = tabClient.ID "
        "WHERE ");
    QVariantList params;
    switch (seek) {
    case Seek::ById:
        // The stock-in loads any kind by ID; the stock-out only its own.
        sql += kind_ == StockIn ? QStringLiteral("tabDuctIn.ID = ?")
                                : QStringLiteral("tabDuctIn.Flag = 1 AND tabDuctIn.ID = ?");
        params = {idValue(id)};
        break;
    case Seek::Prior:
        sql += QStringLiteral("tabDuctIn.Flag = ? AND tabDuctIn.ID < ? ORDER BY tabDuctIn.ID DESC LIMIT 1");
        params = {int(kind_), idValue(id)};
        break;
    case Seek::Next:
        sql += QStringLiteral("tabDuctIn.Flag = ? AND tabDuctIn.ID > ? ORDER BY tabDuctIn.ID ASC LIMIT 1");
        params = {int(kind_), idValue(id)};
        break;
    }
    if (!dmPublic->ExecCom2(sql, 1, params))
        return false;
    QSqlQuery &q = dmPublic->qryCom2();
    if (!q.next()) {
        q.finish();
        return false;
    }
    header->id = q.value(0).toString();
    header->supplyId = q.value(1).toString();
    header->placeId = q.value(2).toString();
    header->number = q.value(3).toString();
    header->date = QDate::fromString(TdmPublic::dateText(q.value(4)), QStringLiteral("yyyy-MM-dd"));
    header->contractNo = q.value(5).toString();
    header->testNo = q.value(6).toString();
    header->giveMan = q.value(7).toString();
    header->getMan = q.value(8).toString();
    header->remark = q.value(9).toString();
    header->clientName = q.value(10).toString();
    q.finish();
    return true;
}

bool StockBillStore::loadLines(const QString &id, QList<RepairRecordsub> *lines) const {
    lines->clear();
    const QString quantity = kind_ == StockIn ? QStringLiteral("TabStoreDuct.pNumber")
                                              : QStringLiteral("ABS(TabStoreDuct.pNumber)");
    const QString sql =
        QStringLiteral("SELECT TabStoreDuct.ID, TabStoreDuct.BarCode, tabProduct.ID, tabProduct.ProductNO, "
                       "tabProduct.ProductName, tabProduct.specs, tabProduct.CUnit, ") +
        quantity +
        QStringLiteral(", TabStoreDuct.PlaceID, tabProduct.Ply, tabProduct.ColorText, tabProduct.TypeNO "
                       "FROM TabStoreDuct INNER JOIN tabProduct ON TabStoreDuct.DuctID = tabProduct.ID "
                       "WHERE TabStoreDuct.PID = ? AND TabStoreDuct.StoreFlag = ? ORDER BY TabStoreDuct.ID");
    if (!dmPublic->ExecCom1(sql, 1, {idValue(id), int(kind_)}))
        return false;
    QSqlQuery &q = dmPublic->qryCom1();
    while (q.next()) {
        RepairRecordsub r;
        r.ID = q.value(0).toString();
        r.state = 0;
        r.BarCode = q.value(1).toString();
        r.loadedBarCode = r.BarCode;
        r.productId = q.value(2).toString();
        r.ProductNo = q.value(3).toString();
        r.ProductName = q.value(4).toString();
        r.Specs = q.value(5).toString();
        r.CUnit = q.value(6).toString();
        r.quantity = Money::fromVariant(q.value(7));
        r.placeId = q.value(8).toString();
        r.Ply = q.value(9).toString();
        r.ColorText = q.value(10).toString();
        r.TypeNO = q.value(11).toString();
        lines->append(r);
    }
    q.finish();
    return true;
}

bool StockBillStore::numberTaken(const QString &number) {
    if (!dmPublic->ExecCom1(QStringLiteral("SELECT ID FROM tabDuctIn WHERE InComeNo = ?"), 1, {number}))
        return true;
    const bool found = dmPublic->qryCom1().next();
    dmPublic->qryCom1().finish();
    return found;
}

bool StockBillStore::save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines) const {
    TdmPublic *dm = dmPublic;
    SaveTransaction trans(dm);
    if (!trans.started())
        return false;
    const QString date = dateParam(header->date);
    QString newId = header->id;
    if (isNew) {
        const QString wholeNo = Counters::NextWholeNo(dm);
        if (wholeNo.isEmpty())
            return false;
        // The new row's ID comes back from the insert itself, so that lines never land under
        // another document's ID.
        if (!dm->ExecCom1(QStringLiteral("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, "
                                         "ContractNo, TestNo, GiveMan, GetMan, Remark, WholeNo) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                          1,
                          {int(kind_), idValue(header->supplyId), idValue(header->placeId), header->number,
                           date, header->contractNo, header->testNo, header->giveMan, header->getMan,
                           header->remark, wholeNo.toLongLong()}))
            return false;
        QSqlQuery &q = dm->qryCom1();
        const bool got = q.next();
        if (got)
            newId = q.value(0).toString();
        q.finish();
        if (!got || newId.isEmpty())
            return false;
        if (!Counters::TakeYearCounter(kind_ == StockIn ? Counters::StockIn : Counters::StockOut,
                                       header->date, dm))
            return false;
    } else {
        QString sql =
            QStringLiteral("UPDATE tabDuctIn SET SupplyID = ?, PlaceID = ?, CurDate = ?, ContractNo = ?, "
                           "TestNo = ?, GiveMan = ?, GetMan = ?, Remark = ? WHERE InComeNo = ?");
        if (kind_ == StockIn)
            sql += QStringLiteral(" AND Flag = 0");
        if (!dm->ExecCom1(sql, 0,
                          {idValue(header->supplyId), idValue(header->placeId), date, header->contractNo,
                           header->testNo, header->giveMan, header->getMan, header->remark, header->number}))
            return false;
    }

    const QVariant pid = idValue(newId);
    const QVariant place = idValue(header->placeId);
    const QVariant supplier = idValue(header->supplyId);
    // The new lines go in as a few multi-row statements rather than one statement per line: a
    // hand-over brings thousands of items at once.
    std::vector<QVariantList> duct, stock;
    QVariantList barcodes;
    for (const RepairRecordsub &line : lines) {
        if (line.state != 1)
            continue;
        const qint64 q = kind_ == StockIn ? line.quantity : -line.quantity;
        duct.push_back(
            {pid, line.BarCode, idValue(line.productId), place, Money::toVariant(q, dm), date, int(kind_)});
        if (kind_ == StockIn)
            stock.push_back({line.BarCode, place, idValue(line.productId),
                             Money::toVariant(line.quantity, dm), supplier, date});
        barcodes << line.BarCode;
    }
    if (!insertRows(
            QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                           "StoreFlag) VALUES "),
            QStringLiteral("(?, ?, ?, ?, ?, ?, ?)"), duct))
        return false;
    if (kind_ == StockIn) {
        if (!insertRows(
                QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                               "CurDate, ContractNo) VALUES "),
                QStringLiteral("(?, ?, ?, ?, ?, ?, '')"), stock))
            return false;
    } else {
        if (!forEachChunk(QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo IN "), barcodes) ||
            !forEachChunk(QStringLiteral("UPDATE tabProduct SET isOut = 1 WHERE ProductNO IN "), barcodes))
            return false;
    }
    if (!trans.commit())
        return false;
    header->id = newId;
    return true;
}

QString StockBillStore::backInStockText(const QString &barcode) {
    return QStringLiteral("条码") + barcode + QStringLiteral("已经重新入库,不能删除!");
}

bool StockBillStore::inStock(const QString &barcode, bool *found) {
    if (!dmPublic->ExecCom1(QStringLiteral("SELECT ID FROM tabStorage WHERE BarRecNo = ?"), 1, {barcode}))
        return false;
    *found = dmPublic->qryCom1().next();
    dmPublic->qryCom1().finish();
    return true;
}

bool StockBillStore::putBack(const BillHeader &header, const RepairRecordsub &line) const {
    TdmPublic *dm = dmPublic;
    // The item comes back under the customer and the stock-out's date.
    return dm->ExecCom1(
               QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                              "CurDate, ContractNo) VALUES (?, ?, ?, ?, ?, ?, '')"),
               0,
               {line.BarCode, idValue(header.placeId), idValue(line.productId),
                Money::toVariant(line.quantity, dm), idValue(header.supplyId), dateParam(header.date)}) &&
           dm->ExecCom1(QStringLiteral("UPDATE tabProduct SET isOut = 0 WHERE ProductNO = ?"), 0,
                        {line.BarCode});
}

StockBillStore::Outcome StockBillStore::deleteBill(const BillHeader &header,
                                                   const QList<RepairRecordsub> &lines,
                                                   QString *refusal) const {
    TdmPublic *dm = dmPublic;
    // Every check runs before anything is deleted.
    for (const RepairRecordsub &line : lines) {
        bool found = false;
        if (!inStock(line.BarCode, &found))
            return Outcome::Failed;
        if (kind_ == StockIn && !found) {
            *refusal = leftStockText();
            return Outcome::Refused;
        }
        if (kind_ == StockOut && found) {
            *refusal = backInStockText(line.BarCode);
            return Outcome::Refused;
        }
    }
    SaveTransaction trans(dm);
    if (!trans.started())
        return Outcome::Failed;
    if (kind_ == StockIn) {
        for (const RepairRecordsub &line : lines)
            if (!dm->ExecCom1(QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo = ?"), 0, {line.BarCode}))
                return Outcome::Failed;
    }
    if (!dm->ExecCom1(QStringLiteral("DELETE FROM TabStoreDuct WHERE StoreFlag = ? AND PID IN "
                                     "(SELECT ID FROM tabDuctIn WHERE InComeNo = ?)"),
                      0, {int(kind_), header.number}))
        return Outcome::Failed;
    if (!dm->ExecCom1(QStringLiteral("DELETE FROM tabDuctIn WHERE InComeNo = ? AND Flag = ?"), 0,
                      {header.number, int(kind_)}))
        return Outcome::Failed;
    if (kind_ == StockOut) {
        for (const RepairRecordsub &line : lines)
            if (!putBack(header, line))
                return Outcome::Failed;
    }
    return trans.commit() ? Outcome::Done : Outcome::Failed;
}

StockBillStore::Outcome StockBillStore::deleteLine(const BillHeader &header, const RepairRecordsub &line,
                                                   QString *refusal) const {
    TdmPublic *dm = dmPublic;
    bool found = false;
    if (!inStock(line.BarCode, &found))
        return Outcome::Failed;
    if (kind_ == StockIn && !found) {
        *refusal = leftStockText();
        return Outcome::Refused;
    }
    if (kind_ == StockOut && found) {
        *refusal = backInStockText(line.BarCode);
        return Outcome::Refused;
    }
    SaveTransaction trans(dm);
    if (!trans.started())
        return Outcome::Failed;
    if (kind_ == StockIn) {
        if (!dm->ExecCom1(QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo = ?"), 0, {line.BarCode}))
            return Outcome::Failed;
    } else if (!putBack(header, line)) {
        return Outcome::Failed;
    }
    if (!dm->ExecCom1(
            QStringLiteral("DELETE FROM TabStoreDuct WHERE StoreFlag = ? AND BarCode = ? AND PID IN "
                           "(SELECT ID FROM tabDuctIn WHERE InComeNo = ?)"),
            0, {int(kind_), line.BarCode, header.number}))
        return Outcome::Failed;
    return trans.commit() ? Outcome::Done : Outcome::Failed;
}

QString StockBillStore::quantityText(qint64 tenThousandths) {
    QString t = Money::toText(tenThousandths);
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}
