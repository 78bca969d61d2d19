#include "ductoutstore.h"

#include "counters.h"
#include "deskkit.h"
#include "dmpublic.h"
#include "money.h"
#include "movementrule.h"
#include "namedrows.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// Integer columns get integers: PostgreSQL compares a text parameter with an integer column only
// after a cast.
QVariant idValue(const QString &text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

QString dateParam(const QDate &date) {
    return date.toString(u"yyyy-MM-dd"_s);
}

// A date column as "yyyy-mm-dd": PostgreSQL gives a date, SQLite the text it holds.
QString dateText(const QVariant &v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(u"yyyy-MM-dd"_s);
    return v.toString().left(10);
}

QVariantList variants(const QStringList &texts) {
    QVariantList out;
    out.reserve(texts.size());
    for (const QString &t : texts)
        out << t;
    return out;
}

// Rows a multi-row statement takes: well inside both engines' limits on bound parameters.
constexpr int kChunk = 250;
constexpr int kBatch = StockBillStore::kLookupBatch;

// The columns the requisition's lines keep from the item's stock row, beyond the table's own.
struct ExtraColumn {
    const char *name;
    const char *sqlite;
    const char *postgres;
};
constexpr ExtraColumn kStockColumns[] = {
    {"StoreID", "INTEGER", "integer"},
    {"StorePlaceID", "INTEGER", "integer"},
    {"StoreState", "INTEGER", "smallint"},
};

} // namespace

DuctOutStore::DuctOutStore(TdmPublic &dm, Kind kind)
    : dm_(dm), kind_(kind), stock_(dm, StockBillStore::StockOut) {}

bool DuctOutStore::exec(QSqlQuery &query, const QString &statement, const QVariantList &params) {
    if (dm_.run(query, statement, params, &error_))
        return true;
    // PostgreSQL refuses everything else in a failed transaction: end it while the query lives.
    if (dm_.InTransaction())
        dm_.RollbackTrans();
    return false;
}

bool DuctOutStore::exec(const QString &statement, const QVariantList &params) {
    QSqlQuery q = dm_.storeQuery();
    return exec(q, statement, params);
}

void DuctOutStore::transactionFailed(const QString &what) {
    const QString engine = dm_.database().lastError().text();
    error_ = engine.isEmpty() ? what : what + u": "_s + engine;
}

QString DuctOutStore::notInPlaceText(const QString &placeName, const QString &barcode) {
    return u"仓库["_s + placeName + u"]中没有条码为："_s + barcode + u"的商品"_s;
}

QString DuctOutStore::inStockText(const QString &barcode) {
    return u"库存中已有相同的条码"_s + barcode + u",该条码不能导入!"_s;
}

bool DuctOutStore::nextId(QString *id) {
    error_.clear();
    *id = u"1"_s;
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"Select Max(ID) From tabDuctOut where Flag = ? "_s, {int(kind_)}))
        return false;
    if (q.next() && !q.value(0).isNull())
        *id = QString::number(q.value(0).toLongLong() + 1);
    return true;
}

QList<DuctOutStore::Check> DuctOutStore::checkRequisition(const QStringList &barcodes, const QString &placeId,
                                                          const QString &placeName) {
    error_.clear();
    QList<Check> checks(barcodes.size());
    QHash<QString, int> at;
    for (int i = 0; i < barcodes.size(); ++i)
        at.insert(barcodes.at(i).toCaseFolded(), i);
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
        const QStringList chunk = barcodes.mid(from, kBatch);
        const QString sql =
            StockBillStore::codeTable(dm_, chunk.size()) +
            u"SELECT r.code, s.ID, s.PlaceID, s.SupplyID, c.ClientName, s.ProductID, s.BarRecNo, "
            u"p.ProductName, p.ProductNO, p.CUnit, p.Specs, s.SNumber, s.CurDate, s.ContractNo "
            u"FROM r INNER JOIN tabStorage s ON s.BarRecNo = r.code AND s.PlaceID = ? "
            u"LEFT JOIN tabProduct p ON p.ID = s.ProductID LEFT JOIN tabClient c ON c.ID = s.SupplyID "
            u"ORDER BY s.ID"_s;
        QVariantList params = variants(chunk);
        params << idValue(placeId);
        // A failed lookup adds nothing; the window shows error().
        if (!exec(q, sql, params))
            return checks;
        while (q.next()) {
            const auto it = at.constFind(q.value(0).toString().toCaseFolded());
            if (it == at.constEnd())
                continue;
            Check &c = checks[it.value()];
            if (c.verdict == Verdict::Accepted)
                continue; // one stock row a barcode
            RepairRecordsub &l = c.line;
            l = RepairRecordsub();
            l.ID = q.value(1).toString(); // the stock row's ID
            l.placeId = q.value(2).toString();
            l.supplierId = q.value(3).toString();
            l.supplierName = q.value(4).toString();
            l.productId = q.value(5).toString();
            l.BarCode = q.value(6).toString();
            l.loadedBarCode = l.BarCode;
            l.ProductName = q.value(7).toString();
            l.ProductNo = q.value(8).toString();
            l.CUnit = q.value(9).toString();
            l.Specs = q.value(10).toString();
            l.quantity = Money::fromVariant(q.value(11));
            l.inDate = dateText(q.value(12));
            l.contract = q.value(13).toString();
            c.verdict = Verdict::Accepted;
        }
        q.finish();
    }
    for (int i = 0; i < barcodes.size(); ++i)
        if (checks[i].verdict != Verdict::Accepted) {
            checks[i].verdict = Verdict::Refused;
            checks[i].refusal = notInPlaceText(placeName, barcodes.at(i));
        }
    return checks;
}

bool DuctOutStore::suppliers(const QStringList &codes, QHash<QString, QPair<QString, QString>> *found) {
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < codes.size(); from += kBatch) {
        const QStringList chunk = codes.mid(from, kBatch);
        // The first supplier with the account code, when two share one.
        if (!exec(q,
                  StockBillStore::codeTable(dm_, chunk.size()) +
                      u"SELECT r.code, c.ID, c.ClientName FROM r INNER JOIN tabClient c ON c.AccountNo = "
                      u"r.code "
                      u"ORDER BY c.ID DESC"_s,
                  variants(chunk)))
            return false;
        while (q.next())
            found->insert(q.value(0).toString().toCaseFolded(),
                          {q.value(1).toString(), q.value(2).toString()});
        q.finish();
    }
    return true;
}

bool DuctOutStore::products(const QStringList &codes, QHash<QString, RepairRecordsub> *found) {
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < codes.size(); from += kBatch) {
        const QStringList chunk = codes.mid(from, kBatch);
        // The first product with the code, when two share one (rows come last ID first, the last
        // one written wins the hash).
        if (!exec(q,
                  StockBillStore::codeTable(dm_, chunk.size()) +
                      u"SELECT r.code, p.ID, p.ProductNO, p.ProductName, p.Specs, p.CUnit FROM r "
                      u"INNER JOIN tabProduct p ON p.BarCode = r.code ORDER BY p.ID DESC"_s,
                  variants(chunk)))
            return false;
        while (q.next()) {
            RepairRecordsub l;
            l.productId = q.value(1).toString();
            l.ProductNo = q.value(2).toString();
            l.ProductName = q.value(3).toString();
            l.Specs = q.value(4).toString();
            l.CUnit = q.value(5).toString();
            found->insert(q.value(0).toString().toCaseFolded(), l);
        }
        q.finish();
    }
    return true;
}

bool DuctOutStore::receiptDates(const QStringList &barcodes, QHash<QString, QString> *found) {
    // The receipt the system writes: the stock-in's movement line and its header's date, the
    // latest receipt when the item came in more than once.
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
        const QStringList chunk = barcodes.mid(from, kBatch);
        if (!exec(q,
                  StockBillStore::codeTable(dm_, chunk.size()) +
                      u"SELECT r.code, d.CurDate FROM r INNER JOIN TabStoreDuct m ON m.BarCode = r.code "
                      u"AND m.StoreFlag = 0 INNER JOIN tabDuctIn d ON d.ID = m.PID ORDER BY m.ID"_s,
                  variants(chunk)))
            return false;
        while (q.next())
            found->insert(q.value(0).toString().toCaseFolded(), dateText(q.value(1)));
        q.finish();
    }
    return true;
}

QList<DuctOutStore::Check> DuctOutStore::checkReturn(const QStringList &barcodes) {
    error_.clear();
    QList<Check> checks(barcodes.size());
    auto refuse = [&checks](int i, const QString &text) {
        checks[i].verdict = Verdict::Refused;
        checks[i].refusal = text;
    };
    auto open = [&checks](int i) {
        return checks[i].verdict == Verdict::Dropped && checks[i].refusal.isEmpty();
    };

    // 1. The whole text is looked up in stock before it is split; a failed lookup counts as not
    // in stock.
    QSet<QString> stocked;
    if (!stock_.stockRows(barcodes, QString(), &stocked))
        stocked.clear();
    QSet<int> inStockAt; // refused as in stock, by position
    QSet<QString> stockedFolded;
    for (const QString &s : std::as_const(stocked))
        stockedFolded.insert(s.toCaseFolded());
    std::vector<deskkit::CompositeBarcode> parts;
    parts.reserve(size_t(barcodes.size()));
    QStringList cut;
    for (int i = 0; i < barcodes.size(); ++i) {
        parts.push_back(deskkit::SplitBarcode(barcodes.at(i)));
        if (stockedFolded.contains(barcodes.at(i).toCaseFolded())) {
            refuse(i, inStockText(barcodes.at(i)));
            inStockAt.insert(i);
        } else if (parts.back().barcode.trimmed().isEmpty())
            refuse(i, u"条码"_s + barcodes.at(i) + u"逗号前没有内容,该条码不能导入!"_s);
        else if (parts.back().barcode != barcodes.at(i))
            cut << parts.back().barcode;
    }
    // 2. The stock row gets the text cut at the comma: that text must not be in stock either,
    // or the item would stand in stock twice.
    if (!cut.isEmpty()) {
        QSet<QString> cutStocked;
        if (!stock_.stockRows(cut, QString(), &cutStocked))
            cutStocked.clear();
        QSet<QString> folded;
        for (const QString &s : std::as_const(cutStocked))
            folded.insert(s.toCaseFolded());
        for (int i = 0; i < barcodes.size(); ++i)
            if (open(i) && folded.contains(parts[size_t(i)].barcode.toCaseFolded())) {
                refuse(i, inStockText(parts[size_t(i)].barcode));
                inStockAt.insert(i);
            }
    }

    // 3. Suppliers by their account code (field 0).
    QStringList accounts;
    for (int i = 0; i < barcodes.size(); ++i)
        if (open(i))
            accounts << parts[size_t(i)].fields[0];
    accounts.removeDuplicates();
    QHash<QString, QPair<QString, QString>> supplierOf;
    if (!suppliers(accounts, &supplierOf))
        return checks; // the window shows error(); nothing is added
    for (int i = 0; i < barcodes.size(); ++i) {
        if (!open(i))
            continue;
        const QString account = parts[size_t(i)].fields[0];
        const auto it = supplierOf.constFind(account.toCaseFolded());
        if (it == supplierOf.constEnd()) {
            refuse(i, u"供应商资料表中没有条码为："_s + account + u"的供应商,该条码不能导入!"_s);
            continue;
        }
        RepairRecordsub &l = checks[i].line;
        l.supplierId = it->first;
        l.supplierName = it->second;
        l.contract = parts[size_t(i)].fields[1];
    }

    // 4. The receipt date: no receipt gives today, a failed lookup leaves it empty.
    QStringList dated;
    for (int i = 0; i < barcodes.size(); ++i)
        if (open(i))
            dated << parts[size_t(i)].barcode;
    QHash<QString, QString> receipt;
    const bool datesRead = receiptDates(dated, &receipt);
    const QString today = dateParam(QDate::currentDate());

    // 5. Products by their product code (field 2); a failed lookup drops the barcodes silently.
    QStringList codes;
    for (int i = 0; i < barcodes.size(); ++i)
        if (open(i))
            codes << parts[size_t(i)].fields[2];
    codes.removeDuplicates();
    QHash<QString, RepairRecordsub> productOf;
    const QString supplierError = error_;
    if (!products(codes, &productOf)) {
        error_.clear();
        return checks;
    }
    for (int i = 0; i < barcodes.size(); ++i) {
        if (!open(i))
            continue;
        const deskkit::CompositeBarcode &p = parts[size_t(i)];
        const auto it = productOf.constFind(p.fields[2].toCaseFolded());
        if (it == productOf.constEnd()) {
            refuse(i, u"商品资料表中没有条码为："_s + p.fields[2] + u"的商品,该条码不能导入!"_s);
            continue;
        }
        RepairRecordsub &l = checks[i].line;
        l.productId = it->productId;
        l.ProductNo = it->ProductNo;
        l.ProductName = it->ProductName;
        l.Specs = it->Specs;
        l.CUnit = it->CUnit;
        l.BarCode = p.barcode;
        l.loadedBarCode = p.barcode;
        qint64 quantity = 0;
        if (deskkit::Isnumeric(p.fields[3], true))
            Money::parse(p.fields[3], &quantity);
        l.quantity = quantity;
        l.inDate = datesRead ? receipt.value(p.barcode.toCaseFolded(), today) : QString();
        checks[i].verdict = Verdict::Accepted;
    }
    // 6. What the composite path refused may be an item's own label: an item whose latest
    // movement is a requisition comes back with the product, supplier, quantity and contract of
    // that line. Items taken in stock were refused above and stay refused.
    QStringList plain;
    QList<int> plainAt;
    for (int i = 0; i < barcodes.size(); ++i)
        if (checks[i].verdict != Verdict::Accepted && !inStockAt.contains(i) &&
            !parts[size_t(i)].barcode.trimmed().isEmpty()) {
            plain << barcodes.at(i).trimmed();
            plainAt << i;
        }
    if (!plain.isEmpty()) {
        QHash<QString, RepairRecordsub> issued;
        if (issuedLines(plain, &issued)) {
            for (qsizetype k = 0; k < plain.size(); ++k) {
                const auto it = issued.constFind(plain.at(k).toCaseFolded());
                if (it == issued.constEnd())
                    continue;
                Check &c = checks[plainAt.at(k)];
                c.line = *it;
                c.verdict = Verdict::Accepted;
                c.refusal.clear();
            }
        }
    }
    // A failed receipt-date lookup is no failure of the hand-over.
    error_ = supplierError;
    return checks;
}

bool DuctOutStore::issuedLines(const QStringList &barcodes, QHash<QString, RepairRecordsub> *found) {
    // Each barcode's latest stock movement (orders move nothing), ranked on the server; only a
    // requisition line counts, with what it took from the stock row.
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < barcodes.size(); from += kBatch) {
        const QStringList chunk = barcodes.mid(from, kBatch);
        const QString sql =
            StockBillStore::codeTable(dm_, chunk.size()) +
            u"SELECT l.BarCode, l.ContractNo, l.DuctID, l.SupplyName, c.ClientName, l.pNumber, l.InDate, "
            u"p.ProductNO, p.ProductName, p.Specs, p.CUnit FROM (SELECT m.kind, m.id, ROW_NUMBER() OVER "
            u"(PARTITION BY m.code ORDER BY m.seq DESC, m.dt DESC, m.kind DESC, m.id DESC) AS rn FROM ("_s +
            MovementRule::movements(u"%1 IN (SELECT code FROM r)"_s) +
            u") m WHERE m.kind <> 3) x INNER JOIN tabDuctOutSub l ON l.ID = x.id "
            u"LEFT JOIN tabProduct p ON p.ID = l.DuctID "
            u"LEFT JOIN tabClient c ON CAST(c.ID AS VARCHAR(20)) = l.SupplyName "
            u"WHERE x.rn = 1 AND x.kind = 4"_s;
        if (!exec(q, sql, variants(chunk)))
            return false;
        while (q.next()) {
            RepairRecordsub l;
            l.BarCode = q.value(0).toString();
            l.loadedBarCode = l.BarCode;
            l.contract = q.value(1).toString();
            l.productId = q.value(2).toString();
            l.supplierId = q.value(3).toString();
            l.supplierName = q.value(4).toString();
            l.quantity = qAbs(Money::fromVariant(q.value(5)));
            l.inDate = dateText(q.value(6));
            l.ProductNo = q.value(7).toString();
            l.ProductName = q.value(8).toString();
            l.Specs = q.value(9).toString();
            l.CUnit = q.value(10).toString();
            found->insert(l.BarCode.toCaseFolded(), l);
        }
        q.finish();
    }
    return true;
}

bool DuctOutStore::loadHeader(Seek seek, const QString &id, BillHeader *header) {
    error_.clear();
    QString sql = u"SELECT h.ID, h.GetDuctDept, h.PlaceID, h.OutComeNo, h.CurDate, h.ContractNo, h.WrkNo, "
                  u"h.WrkGrp, h.GiveMan, h.GetMan, h.Remark, h.WholeNo, pl.PlaceName FROM tabDuctOut h "
                  u"LEFT JOIN tabPlace pl ON pl.ID = h.PlaceID "_s;
    QVariantList params;
    switch (seek) {
    case Seek::ById:
        // Only a document of this kind: a return shown in the requisition's window would be
        // deleted as a requisition.
        sql += u"WHERE h.ID = ? AND h.Flag = ?"_s;
        params = {idValue(id), int(kind_)};
        break;
    case Seek::Prior:
        sql += u"WHERE h.Flag = ? AND h.ID < ? ORDER BY h.ID DESC"_s;
        params = {int(kind_), idValue(id)};
        break;
    case Seek::Next:
        sql += u"WHERE h.Flag = ? AND h.ID > ? ORDER BY h.ID"_s;
        params = {int(kind_), idValue(id)};
        break;
    }
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, sql, params) || !q.next())
        return false;
    BillHeader &h = *header;
    h = BillHeader();
    h.id = q.value(0).toString();
    h.getDuctDept = q.value(1).toString();
    h.placeId = q.value(2).toString();
    h.number = q.value(3).toString();
    const QVariant date = q.value(4);
    h.date = date.typeId() == QMetaType::QDate ? date.toDate()
                                               : QDate::fromString(dateText(date), u"yyyy-MM-dd"_s);
    h.contractNo = q.value(5).toString();
    h.wrkNo = q.value(6).toString();
    h.wrkGrp = q.value(7).toString();
    h.giveMan = q.value(8).toString();
    h.getMan = q.value(9).toString();
    h.remark = q.value(10).toString();
    h.placeName = q.value(12).toString();
    return true;
}

bool DuctOutStore::loadLines(const QString &id, QList<RepairRecordsub> *lines) {
    error_.clear();
    lines->clear();
    // Every line shows, also one whose supplier or product row has gone since: a hidden line
    // would not come back into stock when the document is deleted.
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q,
              u"SELECT sub.ID, sub.BarCode, p.ID, p.ProductNO, p.ProductName, p.Specs, p.CUnit, "
              u"sub.SupplyName, "
              u"sub.pNumber, c.ClientName, sub.ContractNo, sub.InDate, sub.DuctID FROM tabDuctOutSub sub "
              u"LEFT JOIN tabProduct p ON p.ID = sub.DuctID "
              u"LEFT JOIN tabClient c ON CAST(c.ID AS VARCHAR(20)) = sub.SupplyName "
              u"WHERE sub.PID = ? ORDER BY sub.ID"_s,
              {idValue(id)}))
        return false;
    while (q.next()) {
        RepairRecordsub l;
        l.ID = q.value(0).toString();
        l.state = 0;
        l.BarCode = q.value(1).toString();
        l.loadedBarCode = l.BarCode;
        l.productId = q.value(2).isNull() ? q.value(12).toString() : q.value(2).toString();
        l.ProductNo = q.value(3).toString();
        l.ProductName = q.value(4).toString();
        l.Specs = q.value(5).toString();
        l.CUnit = q.value(6).toString();
        l.supplierId = q.value(7).toString();
        const qint64 n = Money::fromVariant(q.value(8));
        l.quantity = n < 0 ? -n : n;
        l.supplierName = q.value(9).toString();
        l.contract = q.value(10).toString();
        l.inDate = dateText(q.value(11));
        lines->append(l);
    }
    return true;
}

bool DuctOutStore::idOfNumber(const QString &number, QString *id) {
    error_.clear();
    id->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ? AND Flag = ? ORDER BY ID"_s,
              {number, int(kind_)}))
        return false;
    if (q.next())
        *id = q.value(0).toString();
    return true;
}

bool DuctOutStore::numberTaken(const QString &number) {
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"_s, {number}))
        return true;
    return q.next();
}

bool DuctOutStore::hasStockColumns() {
    if (stockColumns_ < 0) {
        // A statement that names them reads whether they are there; it is never run inside a
        // transaction, where a failure would end it.
        QSqlQuery q = dm_.storeQuery();
        QString ignored;
        stockColumns_ =
            dm_.run(q, u"SELECT StoreID, StorePlaceID, StoreState FROM tabDuctOutSub WHERE 1 = 0"_s, {},
                    &ignored)
                ? 1
                : 0;
    }
    return stockColumns_ == 1;
}

bool DuctOutStore::ensureStockColumns() {
    if (hasStockColumns())
        return true;
    // A book made before the columns existed: they are added here, as the book's identity table
    // is made when it is first needed. Each in its own statement; one that another workstation
    // added meanwhile is taken as it is.
    for (const ExtraColumn &c : kStockColumns) {
        QSqlQuery q = dm_.storeQuery();
        QString ignored;
        if (dm_.run(q, u"SELECT "_s + QLatin1String(c.name) + u" FROM tabDuctOutSub WHERE 1 = 0"_s, {},
                    &ignored))
            continue;
        const QString type = QLatin1String(dm_.isPostgres() ? c.postgres : c.sqlite);
        const QString sql = dm_.isPostgres() ? u"ALTER TABLE tabDuctOutSub ADD COLUMN IF NOT EXISTS "_s +
                                                   QLatin1String(c.name) + u' ' + type
                                             : u"ALTER TABLE tabDuctOutSub ADD COLUMN "_s +
                                                   QLatin1String(c.name) + u' ' + type;
        if (!dm_.run(q, sql, {}, &error_)) {
            stockColumns_ = -1;
            if (!hasStockColumns())
                return false;
            error_.clear();
            return true;
        }
    }
    stockColumns_ = -1;
    return hasStockColumns();
}

QString DuctOutStore::refusalText(const SaveRefusal &refusal) {
    const QString barcodes = refusal.barcodes.join(u',');
    switch (refusal.reason) {
    case SaveRefusal::NumberTaken:
        return u"已有相同的单号存在,请输入新的单号!"_s;
    case SaveRefusal::AlreadyInStock:
        return QString(u"库存中已有相同的条码"_s + barcodes + u",单据没有保存!"_s);
    case SaveRefusal::LeftStock:
        return QString(u"条码"_s + barcodes + u"已不在库存中,单据没有保存!"_s);
    case SaveRefusal::Gone:
        return MovementRule::goneText();
    case SaveRefusal::Missing:
        return refusal.missing;
    case SaveRefusal::None:
        break;
    }
    return {};
}

bool DuctOutStore::saveRequisitionLines(const QVariant &pid, const QString &placeId,
                                        const QStringList &barcodes, qint64 seq) {
    // Each line takes what the item's stock row holds as the save finds it, in the order of the
    // document; then the stock rows go. A row another document took meanwhile refuses the save.
    QSqlQuery q = dm_.storeQuery();
    const QString code = dm_.isPostgres() ? u"CAST(? AS citext)"_s : u"?"_s;
    for (qsizetype from = 0; from < barcodes.size(); from += kChunk) {
        const QStringList chunk = barcodes.mid(from, kChunk);
        QStringList tuples;
        QVariantList params;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            tuples << u"(CAST(? AS INTEGER), "_s + code + u')';
            params << qlonglong(from + i) << chunk.at(i);
        }
        params << pid << seq << idValue(placeId);
        const QString sql =
            u"WITH r(pos, code) AS (VALUES "_s + tuples.join(u", "_s) +
            u") INSERT INTO tabDuctOutSub (PID, BarCode, ContractNo, DuctID, SupplyName, pNumber, InDate, "
            u"StoreID, StorePlaceID, StoreState, MoveSeq) SELECT CAST(? AS INTEGER), s.BarRecNo, "
            u"s.ContractNo, "
            u"s.ProductID, "
            u"CAST(s.SupplyID AS VARCHAR(20)), -s.SNumber, s.CurDate, s.ID, s.PlaceID, s.isState, "
            u"CAST(? AS BIGINT) + r.pos FROM r INNER JOIN tabStorage s ON s.BarRecNo = r.code AND s.PlaceID "
            u"= ? "
            u"ORDER BY r.pos"_s;
        if (!exec(q, sql, params))
            return false;
    }
    QStringList removed;
    if (!stock_.removeStock(barcodes, placeId, &removed)) {
        error_ = stock_.error();
        return false;
    }
    if (removed.size() != barcodes.size()) {
        QSet<QString> hit;
        for (const QString &b : std::as_const(removed))
            hit.insert(b.toCaseFolded());
        QStringList gone;
        for (const QString &b : barcodes)
            if (!hit.contains(b.toCaseFolded()))
                gone << b;
        refusal_.reason = SaveRefusal::LeftStock;
        refusal_.barcodes = gone;
        return false;
    }
    return true;
}

bool DuctOutStore::saveReturnLines(const QVariant &pid, const BillHeader &header,
                                   const QList<RepairRecordsub> &lines, qint64 seq) {
    QStringList barcodes;
    std::vector<QVariantList> sub, stock;
    const QString date = dateParam(header.date);
    const QVariant place = idValue(header.placeId);
    for (const RepairRecordsub &l : lines) {
        if (l.state != 1)
            continue;
        barcodes << l.BarCode;
        const QVariant inDate = l.inDate.isEmpty() ? QVariant() : QVariant(l.inDate);
        // The line keeps the warehouse it put the item into, whatever the header says later.
        sub.push_back({pid, l.BarCode, l.contract, idValue(l.productId), l.supplierId,
                       Money::toVariant(l.quantity, &dm_), inDate, place, seq++});
        stock.push_back({l.BarCode, place, idValue(l.productId), Money::toVariant(l.quantity, &dm_),
                         idValue(l.supplierId), date, l.contract});
    }
    // The hand-over found them out of stock; another document may have taken them in since.
    QStringList taken;
    if (!stock_.barcodesInStock(barcodes, &taken)) {
        error_ = stock_.error();
        return false;
    }
    if (!taken.isEmpty()) {
        refusal_.reason = SaveRefusal::AlreadyInStock;
        refusal_.barcodes = taken;
        return false;
    }
    auto insertRows = [this](const QString &head, const QString &tuple,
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
            if (!exec(q, head + tuples.join(u", "_s), params))
                return false;
        }
        return true;
    };
    if (!insertRows(
            u"INSERT INTO tabDuctOutSub (PID, BarCode, ContractNo, DuctID, SupplyName, pNumber, InDate, "
            u"StorePlaceID, MoveSeq) VALUES "_s,
            u"(?, ?, ?, ?, ?, ?, ?, ?, ?)"_s, sub) ||
        !insertRows(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                    u"ContractNo) VALUES "_s,
                    u"(?, ?, ?, ?, ?, ?, ?)"_s, stock))
        return false;
    // An item an order holds comes back reserved.
    MovementRule rule(dm_);
    if (!stock.empty() && !rule.markDocument(MovementRule::Return, pid)) {
        error_ = rule.error();
        return false;
    }
    return true;
}

bool DuctOutStore::save(BillHeader *header, bool isNew, const QList<RepairRecordsub> &lines) {
    error_.clear();
    refusal_ = SaveRefusal();
    if (!ensureStockColumns())
        return false;
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return false;
    }
    qsizetype added = 0;
    for (const RepairRecordsub &l : lines)
        if (l.state == 1)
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
        // Numbers are typed: another workstation may have saved the same one meanwhile.
        if (numberTaken(header->number)) {
            if (error_.isEmpty())
                refusal_.reason = SaveRefusal::NumberTaken;
            return false;
        }
        const QString wholeNo = Counters::NextWholeNo(&dm_);
        if (wholeNo.isEmpty()) {
            error_ = dm_.lastError();
            return false;
        }
        // The new row's ID comes back from the insert itself, so that lines never land under
        // another document's ID.
        QSqlQuery q = dm_.storeQuery();
        if (!exec(
                q,
                u"INSERT INTO tabDuctOut (Flag, GetDuctDept, PlaceID, OutComeNo, CurDate, ContractNo, WrkNo, "
                u"WrkGrp, GetMan, GiveMan, Remark, WholeNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                u"RETURNING ID"_s,
                {int(kind_), header->getDuctDept, idValue(header->placeId), header->number, date,
                 header->contractNo, header->wrkNo, header->wrkGrp, header->getMan, header->giveMan,
                 header->remark, wholeNo.toLongLong()})) {
            // The unique number per kind: another workstation's document got it first.
            const QString engine = error_;
            if (numberTaken(header->number) && error_.isEmpty()) {
                refusal_.reason = SaveRefusal::NumberTaken;
                return false;
            }
            error_ = engine;
            return false;
        }
        const bool got = q.next();
        if (got)
            newId = q.value(0).toString();
        q.finish();
        if (!got || newId.isEmpty()) {
            error_ = u"tabDuctOut: no ID returned"_s;
            return false;
        }
        if (!Counters::TakeYearCounter(kind_ == Requisition ? Counters::ProductionRequisition
                                                            : Counters::ProductionReturn,
                                       header->date, &dm_)) {
            error_ = dm_.lastError();
            if (dm_.InTransaction())
                dm_.RollbackTrans();
            return false;
        }
    } else {
        QSqlQuery q = dm_.storeQuery();
        if (!exec(q,
                  u"UPDATE tabDuctOut SET GetDuctDept = ?, PlaceID = ?, CurDate = ?, ContractNo = ?, "
                  u"WrkNo = ?, WrkGrp = ?, GetMan = ?, GiveMan = ?, Remark = ? WHERE ID = ? AND Flag = ?"_s,
                  {header->getDuctDept, idValue(header->placeId), date, header->contractNo, header->wrkNo,
                   header->wrkGrp, header->getMan, header->giveMan, header->remark, idValue(header->id),
                   int(kind_)}))
            return false;
        // Another workstation deleted the document since it was loaded.
        if (q.numRowsAffected() < 1) {
            refusal_.reason = SaveRefusal::Gone;
            return false;
        }
    }
    // The warehouse stays until the save ends: its delete waits for it and then finds the document.
    {
        NamedRows named(dm_);
        bool there = true;
        if (!named.keep(NamedRows::Table::Warehouse, header->placeId, &there)) {
            error_ = named.error();
            return false;
        }
        if (!there) {
            refusal_.reason = SaveRefusal::Missing;
            refusal_.missing = NamedRows::goneText(u"仓库"_s, header->placeName);
            return false;
        }
    }

    const QVariant pid = idValue(newId);
    bool linesDone = true;
    if (kind_ == Requisition) {
        QStringList barcodes;
        for (const RepairRecordsub &l : lines)
            if (l.state == 1)
                barcodes << l.BarCode;
        linesDone = barcodes.isEmpty() || saveRequisitionLines(pid, header->placeId, barcodes, seq);
    } else {
        linesDone = saveReturnLines(pid, *header, lines, seq);
    }
    if (!linesDone)
        return false;
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return false;
    }
    header->id = newId;
    return true;
}

DuctOutStore::Outcome DuctOutStore::deleteBill(const BillHeader &header, QString *refusal) {
    error_.clear();
    if (!ensureStockColumns())
        return Outcome::Failed;
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return Outcome::Failed;
    }
    MovementRule rule(dm_);
    if (!rule.lock(0)) {
        error_ = rule.error();
        return Outcome::Failed;
    }
    const QVariant id = idValue(header.id);
    QSqlQuery q = dm_.storeQuery();
    if (!exec(q, u"SELECT ID FROM tabDuctOut WHERE ID = ? AND Flag = ?"_s, {id, int(kind_)}))
        return Outcome::Failed;
    if (!q.next()) {
        *refusal = MovementRule::deletedText();
        return Outcome::Refused;
    }
    q.finish();
    // The document must be each of its items' latest movement.
    MovementRule::Later later;
    switch (rule.firstLater(kind_ == Requisition ? MovementRule::Requisition : MovementRule::Return, id, {},
                            &later)) {
    case MovementRule::Result::Failed:
        error_ = rule.error();
        return Outcome::Failed;
    case MovementRule::Result::Later: {
        const bool received = later.kind == MovementRule::StockIn || later.kind == MovementRule::Return;
        *refusal = MovementRule::laterText(later, u"删除"_s);
        if (kind_ == Requisition && received)
            *refusal = StockBillStore::backInStockText(later.barcode) + u'\n' + *refusal;
        return Outcome::Refused;
    }
    case MovementRule::Result::Latest:
        break;
    }
    if (kind_ == Requisition) {
        // An item that is in stock again would stand in stock twice (lines written before
        // movements were numbered are not covered by the rule above).
        if (!exec(q,
                  u"SELECT sub.BarCode FROM tabDuctOutSub sub WHERE sub.PID = ? AND EXISTS (SELECT 1 FROM "
                  u"tabStorage s WHERE s.BarRecNo = sub.BarCode) ORDER BY sub.ID"_s,
                  {id}))
            return Outcome::Failed;
        if (q.next()) {
            *refusal = StockBillStore::backInStockText(q.value(0).toString());
            return Outcome::Refused;
        }
        q.finish();
        // Each stock row comes back as the line kept it: its ID and warehouse too where the line
        // has them (lines of older books go back into the document's warehouse). The mark is the
        // order lines' word now, not what it was when the item left.
        const QString values =
            u"sub.BarCode, COALESCE(sub.StorePlaceID, h.PlaceID), sub.DuctID, -sub.pNumber, "
            u"CAST(NULLIF(CAST(sub.SupplyName AS VARCHAR(20)), '') AS INTEGER), sub.InDate, sub.ContractNo, "_s +
            MovementRule::markOf(u"sub.BarCode"_s) +
            u" FROM tabDuctOutSub sub INNER JOIN tabDuctOut h ON h.ID = sub.PID WHERE sub.PID = ? "_s;
        if (!exec(u"INSERT INTO tabStorage (ID, BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                  u"ContractNo, isState) SELECT sub.StoreID, "_s +
                      values + u"AND sub.StoreID IS NOT NULL ORDER BY sub.ID"_s,
                  {id}) ||
            !exec(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                  u"ContractNo, isState) SELECT "_s +
                      values + u"AND sub.StoreID IS NULL ORDER BY sub.ID"_s,
                  {id}))
            return Outcome::Failed;
    } else if (
        !exec(u"DELETE FROM tabStorage WHERE BarRecNo IN (SELECT BarCode FROM tabDuctOutSub WHERE PID = ?)"_s,
              {id})) {
        return Outcome::Failed;
    }
    // By the document's ID: numbers are typed and older books may hold one twice.
    if (!exec(u"DELETE FROM tabDuctOutSub WHERE PID = ?"_s, {id}) ||
        !exec(u"DELETE FROM tabDuctOut WHERE ID = ? AND Flag = ?"_s, {id, int(kind_)}))
        return Outcome::Failed;
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return Outcome::Failed;
    }
    return Outcome::Done;
}
