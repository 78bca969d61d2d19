#include "stockbillstore.h"

#include "counters.h"
#include "dmpublic.h"
#include "money.h"

#include <QSqlError>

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

// Rows per multi-row statement: well inside both engines' limits on bound parameters.
constexpr int kChunk = 250;

} // namespace

bool StockBillStore::exec(QSqlQuery &query, const QString &statement, const QVariantList &params) {
    if (dm_.run(query, statement, params, &error_))
        return true;
    // A failed statement ends the save or delete at once, while the query still lives: PostgreSQL
    // refuses everything else in the transaction, freeing the query's prepared statement included.
    if (dm_.InTransaction())
        dm_.RollbackTrans();
    return false;
}

bool StockBillStore::exec(const QString &statement, const QVariantList &params) {
    QSqlQuery q = dm_.storeQuery();
    return exec(q, statement, params);
}

void StockBillStore::transactionFailed(const QString &what) {
    const QString engine = dm_.database().lastError().text();
    error_ = engine.isEmpty() ? what : what + QStringLiteral(": ") + engine;
}

QSqlQuery &StockBillStore::lookup(std::optional<QSqlQuery> &slot) {
    // A query whose connection went away has lost its driver.
    if (!slot || slot->driver() != dm_.database().driver())
        slot = dm_.storeQuery();
    return *slot;
}

bool StockBillStore::nextId(QString *id) {
    error_.clear();
    *id = QStringLiteral("1");
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, QStringLiteral("Select Max(ID) From tabDuctIn  ")))
        return false;
    if (q.next() && !q.value(0).isNull())
        *id = QString::number(q.value(0).toLongLong() + 1);
    return true;
}

// The product lookup shared by both checks: a failure drops the barcode without a refusal.
StockBillStore::Verdict StockBillStore::productCheck(const QString &barcode, RepairRecordsub *line,
                                                     QString *refusal) {
    QSqlQuery &q = lookup(productLookup_);
    if (!exec(q, kProductLookup, {barcode}))
        return Verdict::Dropped;
    if (!q.next()) {
        q.finish();
        *refusal =
            QStringLiteral("商品资料表中没有条码为：") + barcode + QStringLiteral("的商品,该条码不能导入!");
        return Verdict::Refused;
    }
    lineFromProduct(q, barcode, line);
    q.finish();
    return Verdict::Accepted;
}

StockBillStore::Verdict StockBillStore::checkStockIn(const QString &barcode, RepairRecordsub *line,
                                                     QString *refusal) {
    error_.clear();
    // A failing stock lookup counts as not in stock.
    QSqlQuery &q = lookup(stockLookup_);
    const bool found =
        exec(q, QStringLiteral("SELECT ID FROM tabStorage WHERE BarRecNo = ?"), {barcode}) && q.next();
    q.finish();
    if (found) {
        *refusal = QStringLiteral("库存中已有相同的条码") + barcode + QStringLiteral(",该条码不能导入!");
        return Verdict::Refused;
    }
    return productCheck(barcode, line, refusal);
}

StockBillStore::Verdict StockBillStore::checkStockOut(const QString &barcode, const QString &placeId,
                                                      const QString &placeName, RepairRecordsub *line,
                                                      QString *refusal) {
    error_.clear();
    QSqlQuery &q = lookup(placeLookup_);
    const bool found = exec(q, QStringLiteral("SELECT ID FROM tabStorage WHERE PlaceID = ? AND BarRecNo = ?"),
                            {idValue(placeId), barcode}) &&
                       q.next();
    q.finish();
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

bool StockBillStore::loadHeader(Seek seek, const QString &id, BillHeader *header) {
    error_.clear();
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
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, params) || !q.next())
        return false;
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
    return true;
}

bool StockBillStore::loadLines(const QString &id, QList<RepairRecordsub> *lines) {
    error_.clear();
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
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, {idValue(id), int(kind_)}))
        return false;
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
    return true;
}

bool StockBillStore::numberTaken(const QString &number) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, QStringLiteral("SELECT ID FROM tabDuctIn WHERE InComeNo = ?"), {number}))
        return true;
    return q.next();
}

// `head` followed by one `tuple` per row, in chunks of kChunk rows. One query for every chunk,
// so that the full chunks share one prepared statement.
bool StockBillStore::insertRows(const QString &head, const QString &tuple,
                                const std::vector<QVariantList> &rows) {
    QSqlQuery q = dm_.storeQuery();
    for (size_t from = 0; from < rows.size(); from += kChunk) {
        const size_t n = qMin(rows.size() - from, size_t(kChunk));
        QStringList tuples;
        QVariantList params;
        for (size_t i = 0; i < n; ++i) {
            tuples << tuple;
            params << rows[from + i];
        }
        if (!exec(q, head + tuples.join(QStringLiteral(", ")), params))
            return false;
    }
    return true;
}

// `head` followed by "(?, ?, ...)" for the values, in chunks of kChunk values.
bool StockBillStore::forEachChunk(const QString &head, const QVariantList &values) {
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const QVariantList chunk = values.mid(from, kChunk);
        QStringList marks(chunk.size(), QStringLiteral("?"));
        if (!exec(q, head + u'(' + marks.join(QStringLiteral(", ")) + u')', chunk))
            return false;
    }
    return true;
}

bool StockBillStore::save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines) {
    error_.clear();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(QStringLiteral("BEGIN"));
        return false;
    }
    const QString date = dateParam(header->date);
    QString newId = header->id;
    if (isNew) {
        // The counters still report through the data module's compatibility face; their
        // engine text is kept here all the same.
        const QString wholeNo = Counters::NextWholeNo(&dm_);
        if (wholeNo.isEmpty()) {
            error_ = dm_.lastError();
            return false;
        }
        // The new row's ID comes back from the insert itself, so that lines never land under
        // another document's ID.
        QSqlQuery q = dm_.storeQuery();
        if (!exec(q,
                  QStringLiteral("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, "
                                 "ContractNo, TestNo, GiveMan, GetMan, Remark, WholeNo) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                  {int(kind_), idValue(header->supplyId), idValue(header->placeId), header->number, date,
                   header->contractNo, header->testNo, header->giveMan, header->getMan, header->remark,
                   wholeNo.toLongLong()}))
            return false;
        const bool got = q.next();
        if (got)
            newId = q.value(0).toString();
        q.finish();
        if (!got || newId.isEmpty()) {
            error_ = QStringLiteral("tabDuctIn: no ID returned");
            return false;
        }
        if (!Counters::TakeYearCounter(kind_ == StockIn ? Counters::StockIn : Counters::StockOut,
                                       header->date, &dm_)) {
            error_ = dm_.lastError();
            return false;
        }
    } else {
        QString sql =
            QStringLiteral("UPDATE tabDuctIn SET SupplyID = ?, PlaceID = ?, CurDate = ?, ContractNo = ?, "
                           "TestNo = ?, GiveMan = ?, GetMan = ?, Remark = ? WHERE InComeNo = ?");
        if (kind_ == StockIn)
            sql += QStringLiteral(" AND Flag = 0");
        if (!exec(sql, {idValue(header->supplyId), idValue(header->placeId), date, header->contractNo,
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
            {pid, line.BarCode, idValue(line.productId), place, Money::toVariant(q, &dm_), date, int(kind_)});
        if (kind_ == StockIn)
            stock.push_back({line.BarCode, place, idValue(line.productId),
                             Money::toVariant(line.quantity, &dm_), supplier, date});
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
    if (!trans.commit()) {
        transactionFailed(QStringLiteral("COMMIT"));
        return false;
    }
    header->id = newId;
    return true;
}

QString StockBillStore::backInStockText(const QString &barcode) {
    return QStringLiteral("条码") + barcode + QStringLiteral("已经重新入库,不能删除!");
}

bool StockBillStore::inStock(const QString &barcode, bool *found) {
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, QStringLiteral("SELECT ID FROM tabStorage WHERE BarRecNo = ?"), {barcode}))
        return false;
    *found = q.next();
    return true;
}

bool StockBillStore::putBack(const BillHeader &header, const RepairRecordsub &line) {
    // The item comes back under the customer and the stock-out's date.
    return exec(QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                               "CurDate, ContractNo) VALUES (?, ?, ?, ?, ?, ?, '')"),
                {line.BarCode, idValue(header.placeId), idValue(line.productId),
                 Money::toVariant(line.quantity, &dm_), idValue(header.supplyId), dateParam(header.date)}) &&
           exec(QStringLiteral("UPDATE tabProduct SET isOut = 0 WHERE ProductNO = ?"), {line.BarCode});
}

StockBillStore::Outcome StockBillStore::deleteBill(const BillHeader &header,
                                                   const QList<RepairRecordsub> &lines, QString *refusal) {
    error_.clear();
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
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(QStringLiteral("BEGIN"));
        return Outcome::Failed;
    }
    if (kind_ == StockIn) {
        QSqlQuery q = dm_.storeQuery();
        for (const RepairRecordsub &line : lines)
            if (!exec(q, QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo = ?"), {line.BarCode}))
                return Outcome::Failed;
    }
    if (!exec(QStringLiteral("DELETE FROM TabStoreDuct WHERE StoreFlag = ? AND PID IN "
                             "(SELECT ID FROM tabDuctIn WHERE InComeNo = ?)"),
              {int(kind_), header.number}))
        return Outcome::Failed;
    if (!exec(QStringLiteral("DELETE FROM tabDuctIn WHERE InComeNo = ? AND Flag = ?"),
              {header.number, int(kind_)}))
        return Outcome::Failed;
    if (kind_ == StockOut) {
        for (const RepairRecordsub &line : lines)
            if (!putBack(header, line))
                return Outcome::Failed;
    }
    if (!trans.commit()) {
        transactionFailed(QStringLiteral("COMMIT"));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

StockBillStore::Outcome StockBillStore::deleteLine(const BillHeader &header, const RepairRecordsub &line,
                                                   QString *refusal) {
    error_.clear();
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
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(QStringLiteral("BEGIN"));
        return Outcome::Failed;
    }
    if (kind_ == StockIn) {
        if (!exec(QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo = ?"), {line.BarCode}))
            return Outcome::Failed;
    } else if (!putBack(header, line)) {
        return Outcome::Failed;
    }
    if (!exec(QStringLiteral("DELETE FROM TabStoreDuct WHERE StoreFlag = ? AND BarCode = ? AND PID IN "
                             "(SELECT ID FROM tabDuctIn WHERE InComeNo = ?)"),
              {int(kind_), line.BarCode, header.number}))
        return Outcome::Failed;
    if (!trans.commit()) {
        transactionFailed(QStringLiteral("COMMIT"));
        return Outcome::Failed;
    }
    return Outcome::Done;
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
