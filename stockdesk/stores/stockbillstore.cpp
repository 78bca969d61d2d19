#include "stockbillstore.h"

#include "counters.h"
#include "dmpublic.h"
#include "money.h"
#include "movementrule.h"
#include "namedrows.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

using namespace Qt::StringLiterals;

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

// A product row from column `at` on: ID, ProductNO, ProductName, Specs, CUnit, Ply, ColorText,
// chishu, typeNO.
void lineFromProduct(QSqlQuery &q, int at, const QString &barcode, RepairRecordsub *line) {
    *line = RepairRecordsub();
    line->productId = q.value(at).toString();
    line->ProductNo = q.value(at + 1).toString();
    line->ProductName = q.value(at + 2).toString();
    line->Specs = q.value(at + 3).toString();
    line->CUnit = q.value(at + 4).toString();
    line->Ply = q.value(at + 5).toString();
    line->ColorText = q.value(at + 6).toString();
    line->quantity = Money::fromVariant(q.value(at + 7)); // chishu, the length count
    line->TypeNO = q.value(at + 8).toString();
    line->BarCode = barcode;
}

QVariantList variants(const QStringList &texts) {
    QVariantList out;
    out.reserve(texts.size());
    for (const QString &t : texts)
        out << t;
    return out;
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

namespace {

// Barcodes a batch statement takes at once: few round trips, inside both engines' limits on
// bound parameters.
constexpr int kBatch = StockBillStore::kLookupBatch;

} // namespace

QString StockBillStore::codeTable(const TdmPublic &dm, qsizetype count) {
    // The requested barcode comes back as given: it is compared as the column compares (without
    // letter case), which citext does on PostgreSQL only when the value is citext too.
    const QString code = dm.isPostgres() ? u"CAST(? AS citext)"_s : u"?"_s;
    return u"WITH r(code) AS (VALUES ("_s + QStringList(count, code).join(u"), ("_s) + u")) "_s;
}

bool StockBillStore::stockRows(const QStringList &barcodes, const QString &placeId, QSet<QString> *found) {
    QSqlQuery &q = lookup(stockLookup_);
    for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
        const QStringList chunk = barcodes.mid(from, kBatch);
        QString sql = codeTable(dm_, chunk.size()) +
                      u"SELECT r.code FROM r WHERE EXISTS (SELECT 1 FROM tabStorage s WHERE "_s;
        QVariantList params = variants(chunk);
        if (!placeId.isNull()) {
            sql += u"s.PlaceID = ? AND "_s;
            params << idValue(placeId);
        }
        sql += u"s.BarRecNo = r.code)"_s;
        if (!exec(q, sql, params))
            return false;
        while (q.next())
            found->insert(q.value(0).toString());
        q.finish();
    }
    return true;
}

void StockBillStore::productChecks(const QStringList &barcodes, QList<Check> *checks) {
    QHash<QString, int> at;
    QStringList asked;
    for (int i = 0; i < barcodes.size(); ++i)
        if ((*checks)[i].verdict == Verdict::Dropped) {
            at.insert(barcodes.at(i), i);
            asked << barcodes.at(i);
        }
    QSqlQuery &q = lookup(productLookup_);
    QSet<QString> seen;
    for (qsizetype from = 0; from < asked.size(); from += kBatch) {
        const QStringList chunk = asked.mid(from, kBatch);
        // A barcode registered twice takes its first product.
        const QString sql = codeTable(dm_, chunk.size()) +
                            u"SELECT r.code, p.ID, p.ProductNO, p.ProductName, p.Specs, p.CUnit, p.Ply, "
                            u"p.ColorText, p.chishu, p.typeNO FROM r INNER JOIN tabProduct p ON "
                            u"p.ProductNO = r.code ORDER BY p.ID"_s;
        // A failed lookup drops the barcodes without a refusal.
        if (!exec(q, sql, variants(chunk)))
            return;
        while (q.next()) {
            const QString barcode = q.value(0).toString();
            if (seen.contains(barcode))
                continue;
            seen.insert(barcode);
            Check &c = (*checks)[at.value(barcode)];
            lineFromProduct(q, 1, barcode, &c.line);
            c.verdict = Verdict::Accepted;
        }
        q.finish();
        for (const QString &b : chunk)
            if (!seen.contains(b)) {
                Check &c = (*checks)[at.value(b)];
                c.verdict = Verdict::Refused;
                c.refusal = u"商品资料表中没有条码为："_s + b + u"的商品,该条码不能导入!"_s;
            }
    }
}

QList<StockBillStore::Check> StockBillStore::checkStockIn(const QStringList &barcodes) {
    error_.clear();
    QList<Check> checks(barcodes.size());
    // A failing stock lookup counts as not in stock.
    QSet<QString> stocked;
    if (!stockRows(barcodes, QString(), &stocked))
        stocked.clear();
    for (int i = 0; i < barcodes.size(); ++i)
        if (stocked.contains(barcodes.at(i))) {
            checks[i].verdict = Verdict::Refused;
            checks[i].refusal = u"库存中已有相同的条码"_s + barcodes.at(i) + u",该条码不能导入!"_s;
        }
    productChecks(barcodes, &checks);
    return checks;
}

QList<StockBillStore::Check> StockBillStore::checkStockOut(const QStringList &barcodes,
                                                           const QString &placeId, const QString &placeName) {
    error_.clear();
    QList<Check> checks(barcodes.size());
    // A failing stock lookup refuses like a missing stock row.
    QSet<QString> stocked;
    if (!stockRows(barcodes, placeId.isNull() ? u""_s : placeId, &stocked))
        stocked.clear();
    for (int i = 0; i < barcodes.size(); ++i)
        if (!stocked.contains(barcodes.at(i))) {
            checks[i].verdict = Verdict::Refused;
            checks[i].refusal =
                placeName + u"库存中没有相同的条码"_s + barcodes.at(i) + u",该条码不能导入!"_s;
        }
    productChecks(barcodes, &checks);
    for (Check &c : checks)
        if (c.verdict == Verdict::Accepted)
            c.line.placeId = placeId;
    return checks;
}

StockBillStore::Verdict StockBillStore::checkStockIn(const QString &barcode, RepairRecordsub *line,
                                                     QString *refusal) {
    const Check c = checkStockIn(QStringList{barcode}).constFirst();
    if (c.verdict == Verdict::Accepted)
        *line = c.line;
    if (c.verdict == Verdict::Refused)
        *refusal = c.refusal;
    return c.verdict;
}

StockBillStore::Verdict StockBillStore::checkStockOut(const QString &barcode, const QString &placeId,
                                                      const QString &placeName, RepairRecordsub *line,
                                                      QString *refusal) {
    const Check c = checkStockOut(QStringList{barcode}, placeId, placeName).constFirst();
    if (c.verdict == Verdict::Accepted)
        *line = c.line;
    if (c.verdict == Verdict::Refused)
        *refusal = c.refusal;
    return c.verdict;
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
        lines->append(std::move(r));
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

QString StockBillStore::refusalText(const SaveRefusal &refusal, const QString &number) {
    const QString barcodes = refusal.barcodes.join(u',');
    switch (refusal.reason) {
    case SaveRefusal::NumberTaken:
        return QString(u"单号"_s + number + u"已被其他单据使用,新的单号为"_s + refusal.proposedNumber +
                       u",请再保存!"_s);
    case SaveRefusal::AlreadyInStock:
        return QString(u"库存中已有相同的条码"_s + barcodes + u",单据没有保存!"_s);
    case SaveRefusal::LeftStock:
        return QString(u"条码"_s + barcodes + u"已被其他单据出库,单据没有保存!"_s);
    case SaveRefusal::Gone:
        return MovementRule::goneText();
    case SaveRefusal::Missing:
        return refusal.missing;
    case SaveRefusal::None:
        break;
    }
    return {};
}

QString StockBillStore::freeNumber(const QDate &date) {
    const int counter = kind_ == StockIn ? Counters::StockIn : Counters::StockOut;
    const QString year = Counters::yearOf(date);
    qint64 sequence = 0;
    QSqlQuery q = dm_.storeQuery();
    if (exec(q, u"SELECT COALESCE(AuthorNum, 0) FROM tabAuthor WHERE ID = ? AND YearNo = ?"_s,
             {counter, year}) &&
        q.next())
        sequence = q.value(0).toLongLong();
    q.finish();
    // Typed numbers may sit ahead of the counter: step past them.
    QString number;
    do
        number = Counters::billNo(counter, year, ++sequence);
    while (numberTaken(number) && error_.isEmpty());
    return number;
}

namespace {

// Barcodes compare as the columns do, without letter case.
QSet<QString> foldedSet(const QStringList &barcodes) {
    QSet<QString> set;
    set.reserve(barcodes.size());
    for (const QString &b : barcodes)
        set.insert(b.toCaseFolded());
    return set;
}

} // namespace

bool StockBillStore::barcodesInStock(const QStringList &barcodes, QStringList *found) {
    QSqlQuery q = dm_.storeQuery();
    QSet<QString> hit;
    for (qsizetype from = 0; from < barcodes.size(); from += kChunk) {
        const QStringList chunk = barcodes.mid(from, kChunk);
        const QStringList marks(chunk.size(), u"?"_s);
        if (!exec(q,
                  QString(u"SELECT BarRecNo FROM tabStorage WHERE BarRecNo IN ("_s + marks.join(u", "_s) +
                          u')'),
                  variants(chunk)))
            return false;
        while (q.next())
            hit.insert(q.value(0).toString().toCaseFolded());
        q.finish();
    }
    for (const QString &b : barcodes)
        if (hit.contains(b.toCaseFolded()))
            *found << b;
    return true;
}

bool StockBillStore::removeStock(const QStringList &barcodes, const QString &placeId, QStringList *removed) {
    // The rows the delete actually hit: a row another document removed meanwhile is not among
    // them (on PostgreSQL the delete waits for that document's transaction to end).
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < barcodes.size(); from += kChunk) {
        const QStringList chunk = barcodes.mid(from, kChunk);
        const QStringList marks(chunk.size(), u"?"_s);
        // An item another document moved to another warehouse meanwhile is not there any more.
        if (!exec(q,
                  QString(u"DELETE FROM tabStorage WHERE PlaceID = ? AND BarRecNo IN ("_s +
                          marks.join(u", "_s) + u") RETURNING BarRecNo"_s),
                  QVariantList{idValue(placeId)} + variants(chunk)))
            return false;
        while (q.next())
            *removed << q.value(0).toString();
        q.finish();
    }
    return true;
}

bool StockBillStore::save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines) {
    error_.clear();
    refusal_ = SaveRefusal();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return false;
    }
    auto refuse = [this](SaveRefusal::Reason reason, const QStringList &barcodes) {
        refusal_.reason = reason;
        refusal_.barcodes = barcodes;
        return false;
    };
    qsizetype added = 0;
    for (const RepairRecordsub &line : lines)
        if (line.state == 1)
            ++added;
    // Before anything is read: the book's movement lock, and the sequence values of the new lines.
    MovementRule rule(dm_);
    qint64 seq = 0;
    if (!rule.lock(added, &seq)) {
        error_ = rule.error();
        return false;
    }
    const QString date = dateParam(header->date);
    QString newId = header->id;
    if (isNew) {
        // The number was free when the document was opened; another workstation may have saved
        // under it since. The unique index stops a save that slips in after this check.
        if (numberTaken(header->number)) {
            if (!error_.isEmpty())
                return false;
            refusal_.proposedNumber = freeNumber(header->date);
            return refuse(SaveRefusal::NumberTaken, {});
        }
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
                   wholeNo.toLongLong()})) {
            // Lost the race for the number to a save that committed after the check above.
            const QString engine = error_;
            if (numberTaken(header->number) && error_.isEmpty()) {
                refusal_.proposedNumber = freeNumber(header->date);
                return refuse(SaveRefusal::NumberTaken, {});
            }
            error_ = engine;
            return false;
        }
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
                           "TestNo = ?, GiveMan = ?, GetMan = ?, Remark = ? WHERE ID = ?");
        sql += kind_ == StockIn ? QStringLiteral(" AND Flag = 0") : QStringLiteral(" AND Flag = 1");
        QSqlQuery q = dm_.storeQuery();
        if (!exec(q, sql,
                  {idValue(header->supplyId), idValue(header->placeId), date, header->contractNo,
                   header->testNo, header->giveMan, header->getMan, header->remark, idValue(header->id)}))
            return false;
        // Another workstation deleted the document since it was loaded.
        if (q.numRowsAffected() < 1)
            return refuse(SaveRefusal::Gone, {});
    }
    // The warehouse and the supplier or customer stay until the save ends: a delete of either
    // waits for it and then finds the document.
    NamedRows named(dm_);
    const struct {
        NamedRows::Table table;
        QString key;
        QString what;
        QString name;
    } names[] = {{NamedRows::Table::Warehouse, header->placeId, u"仓库"_s, header->placeName},
                 {NamedRows::Table::Client, header->supplyId, kind_ == StockIn ? u"供应商"_s : u"客户"_s,
                  header->clientName}};
    for (const auto &n : names) {
        bool there = true;
        if (!named.keep(n.table, n.key, &there)) {
            error_ = named.error();
            return false;
        }
        if (!there) {
            refusal_.missing = NamedRows::goneText(n.what, n.name);
            return refuse(SaveRefusal::Missing, {});
        }
    }

    const QVariant pid = idValue(newId);
    const QVariant place = idValue(header->placeId);
    const QVariant supplier = idValue(header->supplyId);
    // The new lines go in as a few multi-row statements rather than one statement per line: a
    // hand-over brings thousands of items at once.
    std::vector<QVariantList> duct, stock;
    QVariantList barcodes;
    QStringList codes;
    for (const RepairRecordsub &line : lines) {
        if (line.state != 1)
            continue;
        const qint64 q = kind_ == StockIn ? line.quantity : -line.quantity;
        duct.push_back({pid, line.BarCode, idValue(line.productId), place, Money::toVariant(q, &dm_), date,
                        int(kind_), seq++});
        if (kind_ == StockIn)
            stock.push_back({line.BarCode, place, idValue(line.productId),
                             Money::toVariant(line.quantity, &dm_), supplier, date});
        barcodes << line.BarCode;
        codes << line.BarCode;
    }
    if (kind_ == StockIn) {
        // The hand-over found these barcodes out of stock; another document may have taken
        // them in since.
        QStringList taken;
        if (!barcodesInStock(codes, &taken))
            return false;
        if (!taken.isEmpty())
            return refuse(SaveRefusal::AlreadyInStock, taken);
    }
    if (!insertRows(
            QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                           "StoreFlag, MoveSeq) VALUES "),
            QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)"), duct))
        return false;
    if (kind_ == StockIn) {
        // An item an order holds comes in reserved.
        if (!insertRows(
                QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                               "CurDate, ContractNo) VALUES "),
                QStringLiteral("(?, ?, ?, ?, ?, ?, '')"), stock))
            return false;
        if (!stock.empty() && !rule.markDocument(MovementRule::StockIn, pid)) {
            error_ = rule.error();
            return false;
        }
    } else {
        const QStringList &wanted = codes;
        QStringList removed;
        if (!removeStock(wanted, header->placeId, &removed))
            return false;
        if (removed.size() != wanted.size()) {
            const QSet<QString> hit = foldedSet(removed);
            QStringList gone;
            for (const QString &b : wanted)
                if (!hit.contains(b.toCaseFolded()))
                    gone << b;
            return refuse(SaveRefusal::LeftStock, gone);
        }
        if (!forEachChunk(QStringLiteral("UPDATE tabProduct SET isOut = 1 WHERE ProductNO IN "), barcodes))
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

bool StockBillStore::putBack(const BillHeader &header, const QString &barcode) {
    // The items come back into the warehouse they were issued from, under the customer and the
    // stock-out's date, reserved while an order holds them.
    QString where = u"m.PID = ? AND m.StoreFlag = 1"_s;
    QVariantList params{idValue(header.id)};
    if (!barcode.isNull()) {
        where += u" AND m.BarCode = ?"_s;
        params << barcode;
    }
    const QString date = dm_.isPostgres() ? u"CAST(? AS date)"_s : u"?"_s;
    const QVariant customer = header.supplyId.trimmed().isEmpty() ? QVariant(QMetaType::fromType<qlonglong>())
                                                                  : idValue(header.supplyId);
    return exec(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                u"ContractNo, "
                u"isState) SELECT m.BarCode, m.PlaceID, m.DuctID, -m.pNumber, CAST(? AS INTEGER), "_s +
                    date + u", '', "_s + MovementRule::markOf(u"m.BarCode"_s) +
                    u" FROM TabStoreDuct m WHERE "_s + where + u" ORDER BY m.ID"_s,
                QVariantList{customer, dateParam(header.date)} + params) &&
           exec(u"UPDATE tabProduct SET isOut = 0 WHERE ProductNO IN (SELECT m.BarCode FROM TabStoreDuct m "
                u"WHERE "_s +
                    where + u')',
                params);
}

StockBillStore::Outcome StockBillStore::checkDeletable(const QVariant &id, const QString &barcode,
                                                       QString *refusal) {
    // The document must be each of its items' latest movement: then a stock-in's items are still
    // where it put them and a stock-out's are still out. The stock is looked at as well, for
    // lines written before movements were numbered. The refusal names the first line.
    MovementRule rule(dm_);
    MovementRule::Later later;
    const QStringList only = barcode.isNull() ? QStringList() : QStringList{barcode};
    const MovementRule::Result r =
        rule.firstLater(kind_ == StockIn ? MovementRule::StockIn : MovementRule::StockOut, id, only, &later);
    if (r == MovementRule::Result::Failed) {
        error_ = rule.error();
        return Outcome::Failed;
    }
    if (r == MovementRule::Result::Later) {
        const bool issued = later.kind == MovementRule::StockOut || later.kind == MovementRule::Requisition;
        const bool received = later.kind == MovementRule::StockIn || later.kind == MovementRule::Return;
        QString text = MovementRule::laterText(later, u"删除"_s);
        if (kind_ == StockIn && issued)
            text = leftStockText() + u'\n' + text;
        else if (kind_ == StockOut && received)
            text = backInStockText(later.barcode) + u'\n' + text;
        *refusal = text;
        return Outcome::Refused;
    }
    QString sql = u"SELECT m.BarCode FROM TabStoreDuct m WHERE m.PID = ? AND m.StoreFlag = ? AND "_s +
                  (kind_ == StockIn ? u"NOT "_s : QString()) +
                  u"EXISTS (SELECT 1 FROM tabStorage s WHERE s.BarRecNo = m.BarCode)"_s;
    QVariantList params{id, int(kind_)};
    if (!barcode.isNull()) {
        sql += u" AND m.BarCode = ?"_s;
        params << barcode;
    }
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql + u" ORDER BY m.ID"_s, params))
        return Outcome::Failed;
    if (q.next()) {
        *refusal = kind_ == StockIn ? leftStockText() : backInStockText(q.value(0).toString());
        return Outcome::Refused;
    }
    return Outcome::Done;
}

StockBillStore::Outcome StockBillStore::deleteRows(const BillHeader &header, const QString &barcode,
                                                   QString *refusal) {
    error_.clear();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(QStringLiteral("BEGIN"));
        return Outcome::Failed;
    }
    MovementRule rule(dm_);
    if (!rule.lock(0)) {
        error_ = rule.error();
        return Outcome::Failed;
    }
    const QVariant id = idValue(header.id);
    {
        QSqlQuery q = dm_.storeQuery();
        if (!exec(q, u"SELECT ID FROM tabDuctIn WHERE ID = ? AND Flag = ?"_s, {id, int(kind_)}))
            return Outcome::Failed;
        if (!q.next()) {
            *refusal = MovementRule::deletedText();
            return Outcome::Refused;
        }
    }
    if (const Outcome check = checkDeletable(id, barcode, refusal); check != Outcome::Done)
        return check;
    // By the document's ID and its own lines: a book from before the unique number may hold two
    // documents under one number.
    QString lines = u"PID = ? AND StoreFlag = ?"_s;
    QVariantList params{id, int(kind_)};
    if (!barcode.isNull()) {
        lines += u" AND BarCode = ?"_s;
        params << barcode;
    }
    if (kind_ == StockIn) {
        if (!exec(u"DELETE FROM tabStorage WHERE BarRecNo IN (SELECT BarCode FROM TabStoreDuct WHERE "_s +
                      lines + u')',
                  params))
            return Outcome::Failed;
    } else if (!putBack(header, barcode)) {
        return Outcome::Failed;
    }
    if (!exec(u"DELETE FROM TabStoreDuct WHERE "_s + lines, params))
        return Outcome::Failed;
    if (barcode.isNull() &&
        !exec(QStringLiteral("DELETE FROM tabDuctIn WHERE ID = ? AND Flag = ?"), {id, int(kind_)}))
        return Outcome::Failed;
    if (!trans.commit()) {
        transactionFailed(QStringLiteral("COMMIT"));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

StockBillStore::Outcome StockBillStore::deleteBill(const BillHeader &header, QString *refusal) {
    return deleteRows(header, QString(), refusal);
}

StockBillStore::Outcome StockBillStore::deleteLine(const BillHeader &header, const RepairRecordsub &line,
                                                   QString *refusal) {
    // A line's barcode is never null: an empty one still names the line.
    return deleteRows(header, line.BarCode.isNull() ? u""_s : line.BarCode, refusal);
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
