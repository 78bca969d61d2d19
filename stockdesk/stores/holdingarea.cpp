#include "holdingarea.h"

#include "dmpublic.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

// Blanks of any kind (the ideographic space of a Chinese keyboard too) and control characters.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control;
}

// Both engines compare barcodes without letter case; ASCII letters at least fold alike on both.
QString foldedAscii(const QString &text) {
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// The unique index on tabGetTxt.BarRecNo turns a barcode that is held already (also one that
// another workstation held a moment ago) into a statement that changes nothing.
const QString kInsert = u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, ?) ON CONFLICT DO NOTHING"_s;

// On a server a batch goes over once into a scratch table of this connection; one statement then
// matches all of it against the holding area, which costs the server far less than looking each
// row up in the unique index as ON CONFLICT does. The copy keeps the column's type, so it compares
// as the table does.
const QString kStage =
    u"CREATE TEMP TABLE capture_staged AS SELECT id AS pos, BarRecNo FROM tabGetTxt WHERE 1 = 0"_s;
const QString kHoldStaged =
    u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) SELECT s.BarRecNo, ? FROM capture_staged s "
    u"WHERE NOT EXISTS (SELECT 1 FROM tabGetTxt g WHERE g.BarRecNo = s.BarRecNo) "
    u"ORDER BY s.pos"_s;

// `rows` times `row` after `head`, joined by `glue`: the many-row form of a statement.
QString repeated(const QString &head, const QString &row, const QString &glue, int rows,
                 const QString &tail = {}) {
    QString s = head + row;
    for (int i = 1; i < rows; ++i)
        s += glue + row;
    return s + tail;
}

// A transaction that could not begin or end has no statement of its own to blame.
QString transactionError(TdmPublic &dm) {
    const QString text = dm.database().lastError().text();
    return text.isEmpty() ? u"事务处理失败"_s : text;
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
    return QDate::currentDate().toString(u"yyyy-MM-dd"_s);
}

bool HoldingArea::addBarcode(const QString &text, bool *added) {
    if (added)
        *added = false;
    const QString barcode = cleanBarcode(text);
    if (barcode.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, kInsert, {barcode, today()}, &error_))
        return false;
    if (added)
        *added = q.numRowsAffected() > 0;
    return true;
}

// Fills capture_staged with the barcodes and their positions, many rows a statement; inside the
// caller's transaction, so that a rollback takes the table away too.
bool HoldingArea::stage(QSqlQuery &q, const QStringList &barcodes) {
    if (!dm_.run(q, kStage, {}, &error_))
        return false;
    QString statement;
    int statementRows = 0;
    for (qsizetype from = 0; from < barcodes.size(); from += kRowsPerStatement) {
        const int rows = int(qMin<qsizetype>(kRowsPerStatement, barcodes.size() - from));
        // Full batches reuse the statement prepared for the first.
        if (rows != statementRows) {
            statementRows = rows;
            statement =
                repeated(u"INSERT INTO capture_staged (pos, BarRecNo) VALUES "_s, u"(?, ?)"_s, u", "_s, rows);
        }
        QVariantList params;
        params.reserve(2 * rows);
        for (int i = 0; i < rows; ++i)
            params << int(from + i) << barcodes[from + i];
        if (!dm_.run(q, statement, params, &error_))
            return false;
    }
    return true;
}

bool HoldingArea::unstage(QSqlQuery &q) {
    return dm_.run(q, u"DROP TABLE capture_staged"_s, {}, &error_);
}

// The embedded engine has no network between it and the program: many-row statements that pass
// over what is held are its quickest way.
bool HoldingArea::holdInBatches(QSqlQuery &q, const QStringList &barcodes, int *inserted) {
    const QString date = today();
    QString statement;
    int statementRows = 0;
    for (qsizetype from = 0; from < barcodes.size(); from += kRowsPerStatement) {
        const int rows = int(qMin<qsizetype>(kRowsPerStatement, barcodes.size() - from));
        // Full batches reuse the statement prepared for the first.
        if (rows != statementRows) {
            statementRows = rows;
            statement = repeated(u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES "_s, u"(?, ?)"_s, u", "_s,
                                 rows, u" ON CONFLICT DO NOTHING"_s);
        }
        QVariantList params;
        params.reserve(2 * rows);
        for (int i = 0; i < rows; ++i)
            params << barcodes[from + i] << date;
        if (!dm_.run(q, statement, params, &error_))
            return false;
        *inserted += qMax(0, q.numRowsAffected());
    }
    return true;
}

bool HoldingArea::holdStaged(QSqlQuery &q, const QStringList &barcodes, int *inserted) {
    if (!stage(q, barcodes))
        return false;
    // The plain statement leaves the index one look-up a row. A barcode another workstation held
    // meanwhile, or one the engine folds where addBarcodes did not, makes it fail; it then runs
    // again from the savepoint, passing over what is held. The savepoint has a query of its own:
    // q keeps its prepared statement until the transaction is usable again.
    const QString date = today();
    QSqlQuery savepoint = dm_.storeQuery();
    if (!dm_.run(savepoint, u"SAVEPOINT capture_hold"_s, {}, &error_))
        return false;
    if (!dm_.run(q, kHoldStaged, {date}, &error_)) {
        if (!dm_.run(savepoint, u"ROLLBACK TO SAVEPOINT capture_hold"_s, {}, &error_) ||
            !dm_.run(q, kHoldStaged + u" ON CONFLICT DO NOTHING"_s, {date}, &error_))
            return false;
        error_.clear();
    }
    *inserted = qMax(0, q.numRowsAffected());
    return unstage(q);
}

bool HoldingArea::addBarcodes(const QStringList &texts, int *added, int *alreadyHeld) {
    if (added)
        *added = 0;
    if (alreadyHeld)
        *alreadyHeld = 0;
    // Each barcode once, in file order.
    QStringList barcodes;
    barcodes.reserve(texts.size());
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString barcode = cleanBarcode(text);
        if (barcode.isEmpty())
            continue;
        const QString key = foldedAscii(barcode);
        if (!seen.contains(key)) {
            seen.insert(key);
            barcodes << barcode;
        }
    }
    if (barcodes.isEmpty())
        return true;
    // The query is made before the transaction so that a rollback comes first when leaving
    // early: a server refuses to free a prepared statement inside an aborted transaction.
    QSqlQuery q = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    int inserted = 0;
    if (!(dm_.isPostgres() ? holdStaged(q, barcodes, &inserted) : holdInBatches(q, barcodes, &inserted)))
        return false; // rolled back: nothing of this batch is held
    q.finish();
    if (!trans.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (added)
        *added = inserted;
    if (alreadyHeld)
        *alreadyHeld = int(barcodes.size()) - inserted;
    return true;
}

bool HoldingArea::removeBarcodes(const QStringList &barcodes, QStringList *removed) {
    if (removed)
        removed->clear();
    if (barcodes.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery(); // before the transaction, see addBarcodes
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    QStringList gone;
    QString statement;
    int statementRows = 0;
    for (qsizetype from = 0; from < barcodes.size(); from += kRowsPerStatement) {
        const int rows = int(qMin<qsizetype>(kRowsPerStatement, barcodes.size() - from));
        if (rows != statementRows) {
            statementRows = rows;
            statement = repeated(u"DELETE FROM tabGetTxt WHERE BarRecNo IN ("_s, u"?"_s, u", "_s, rows,
                                 u") RETURNING BarRecNo"_s);
        }
        const QVariantList params(barcodes.cbegin() + from, barcodes.cbegin() + from + rows);
        if (!dm_.run(q, statement, params, &error_))
            return false; // rolled back: every barcode stays held
        while (q.next())
            gone << q.value(0).toString();
    }
    q.finish();
    if (!trans.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (removed)
        *removed = gone;
    return true;
}

namespace {

// The import window's list: each held barcode with the data of its product.
const QString kHeldSelect =
    u"SELECT tabGetTxt.BarRecNo, tabProduct.ProductNO, tabProduct.ProductName, tabProduct.specs, "
    u"tabProduct.Ply, tabProduct.ColorText, tabProduct.dNumber, tabProduct.TypeNO FROM tabGetTxt "
    u"LEFT JOIN tabProduct ON tabProduct.ProductNO = tabGetTxt.BarRecNo"_s;

} // namespace

bool HoldingArea::heldList(QStringList *fields, std::vector<QVariantList> *rows) {
    fields->clear();
    rows->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, kHeldSelect + u" ORDER BY tabGetTxt.id"_s, {}, &error_))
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

bool HoldingArea::heldRow(const QString &barcode, QVariantList *row) {
    row->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, kHeldSelect + u" WHERE tabGetTxt.BarRecNo = ?"_s, {cleanBarcode(barcode)}, &error_))
        return false;
    if (!q.next())
        return true;
    const int n = q.record().count();
    row->reserve(n + 1);
    for (int i = 0; i < n; ++i)
        row->append(q.value(i));
    return true;
}

// NOT EXISTS rather than NOT IN: a stock row without a barcode must not empty the whole list.
// Each side in its index's order, so the engine need not sort.
bool HoldingArea::readColumn(const QString &statement, QStringList *out) {
    out->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, statement, {}, &error_))
        return false;
    while (q.next())
        out->append(q.value(0).toString());
    return true;
}

bool HoldingArea::heldNotInStock(QStringList *barcodes) {
    return readColumn(u"SELECT BarRecNo FROM tabGetTxt WHERE NOT EXISTS (SELECT 1 FROM tabStorage "
                      u"WHERE tabStorage.BarRecNo = tabGetTxt.BarRecNo) ORDER BY BarRecNo"_s,
                      barcodes);
}

bool HoldingArea::stockNotHeld(QStringList *barcodes) {
    return readColumn(u"SELECT BarRecNo FROM tabStorage WHERE NOT EXISTS (SELECT 1 FROM tabGetTxt "
                      u"WHERE tabGetTxt.BarRecNo = tabStorage.BarRecNo) ORDER BY BarRecNo"_s,
                      barcodes);
}

bool HoldingArea::compareWithStock(QStringList *heldOnly, QStringList *stockOnly) {
    stockOnly->clear();
    if (heldNotInStock(heldOnly) && stockNotHeld(stockOnly))
        return true;
    heldOnly->clear(); // half a comparison is none
    return false;
}
