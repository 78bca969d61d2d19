#include "holdingarea.h"

#include "dmpublic.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Blanks of any kind (the ideographic space of a Chinese keyboard too) and control characters.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control;
}

// The unique index on tabGetTxt.BarRecNo turns a barcode that is held already (also one that
// another workstation held a moment ago) into a statement that changes nothing.
const QString kInsert =
    QStringLiteral("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, ?) ON CONFLICT DO NOTHING");

// A transaction that could not begin or end has no statement of its own to blame.
QString transactionError(TdmPublic &dm) {
    const QString text = dm.database().lastError().text();
    return text.isEmpty() ? QStringLiteral("事务处理失败") : text;
}

} // namespace

QString HoldingArea::cleanBarcode(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString HoldingArea::today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

bool HoldingArea::readColumn(const QString &statement, QStringList *out) {
    out->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, statement, {}, &error_))
        return false;
    while (q.next())
        out->append(q.value(0).toString());
    return true;
}

bool HoldingArea::addBarcode(const QString &text) {
    const QString barcode = cleanBarcode(text);
    if (barcode.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery();
    return dm_.run(q, kInsert, {barcode, today()}, &error_);
}

bool HoldingArea::addBarcodes(const QStringList &texts) {
    // Each barcode once, in file order; the statement then takes many rows at a time, which
    // matters on a server where every statement is a round trip.
    QStringList barcodes;
    barcodes.reserve(texts.size());
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString barcode = cleanBarcode(text);
        if (!barcode.isEmpty() && !seen.contains(barcode)) {
            seen.insert(barcode);
            barcodes << barcode;
        }
    }
    // One query for every batch: full batches reuse the statement prepared for the first. It is
    // made before the transaction so that a rollback comes first when leaving early: a server
    // refuses to free a prepared statement inside an aborted transaction.
    QSqlQuery q = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    const QString date = today();
    QString statement;
    int statementRows = 0;
    for (qsizetype from = 0; from < barcodes.size(); from += kRowsPerStatement) {
        const int rows = int(qMin<qsizetype>(kRowsPerStatement, barcodes.size() - from));
        if (rows != statementRows) {
            statementRows = rows;
            statement = QStringLiteral("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, ?)");
            for (int i = 1; i < rows; ++i)
                statement += QStringLiteral(", (?, ?)");
            statement += QStringLiteral(" ON CONFLICT DO NOTHING");
        }
        QVariantList params;
        params.reserve(2 * rows);
        for (int i = 0; i < rows; ++i)
            params << barcodes[from + i] << date;
        if (!dm_.run(q, statement, params, &error_))
            return false; // rolled back: nothing of this batch is held
    }
    q.finish();
    if (!trans.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    return true;
}

bool HoldingArea::removeBarcodes(const QStringList &barcodes) {
    if (barcodes.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery(); // before the transaction, see addBarcodes
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    for (const QString &barcode : barcodes)
        if (!dm_.run(q, QStringLiteral("DELETE FROM tabGetTxt WHERE BarRecNo = ?"), {barcode}, &error_))
            return false; // rolled back: every barcode stays held
    q.finish();
    if (!trans.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    return true;
}

bool HoldingArea::heldProducts(QStringList *fields, std::vector<QVariantList> *rows) {
    fields->clear();
    rows->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q,
                 QStringLiteral("SELECT  tabProduct.ProductNo, tabProduct.ProductNO, tabProduct.ProductName, "
                                "tabProduct.specs,tabProduct.Ply,tabProduct.ColorText,tabProduct.dNumber,"
                                "tabProduct.TypeNO FROM (tabGetTxt INNER JOIN  tabProduct  on "
                                "tabProduct.ProductNo = tabGetTxt.BarRecNo ) "),
                 {}, &error_))
        return false;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        fields->append(rec.fieldName(i));
    const int n = int(fields->size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n + 1);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        rows->push_back(std::move(row));
    }
    return true;
}

// NOT EXISTS rather than NOT IN: a stock row without a barcode must not empty the whole list.
bool HoldingArea::heldNotInStock(QStringList *barcodes) {
    return readColumn(
        QStringLiteral("SELECT BarRecNo FROM tabGetTxt WHERE NOT EXISTS (SELECT 1 FROM tabStorage "
                       "WHERE tabStorage.BarRecNo = tabGetTxt.BarRecNo) ORDER BY BarRecNo"),
        barcodes);
}

bool HoldingArea::stockNotHeld(QStringList *barcodes) {
    return readColumn(
        QStringLiteral("SELECT BarRecNo FROM tabStorage WHERE NOT EXISTS (SELECT 1 FROM tabGetTxt "
                       "WHERE tabGetTxt.BarRecNo = tabStorage.BarRecNo) ORDER BY BarRecNo"),
        barcodes);
}

bool HoldingArea::differs(bool *result) {
    *result = false;
    QStringList found;
    if (!readColumn(
            QStringLiteral("SELECT BarRecNo FROM tabGetTxt WHERE NOT EXISTS (SELECT 1 FROM tabStorage "
                           "WHERE tabStorage.BarRecNo = tabGetTxt.BarRecNo) LIMIT 1"),
            &found))
        return false;
    if (found.isEmpty() &&
        !readColumn(
            QStringLiteral("SELECT BarRecNo FROM tabStorage WHERE NOT EXISTS (SELECT 1 FROM tabGetTxt "
                           "WHERE tabGetTxt.BarRecNo = tabStorage.BarRecNo) LIMIT 1"),
            &found))
        return false;
    *result = !found.isEmpty();
    return true;
}
