#include "productimport.h"

#include "deskkit.h"
#include "dmpublic.h"
#include "money.h"
#include "sheetreader.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {
constexpr int kColumns = 10; // A..J
// Rows inserted by one statement: 500 rows of 11 values stay far below every engine's limit on
// bound values, and 10,000 rows take 20 statements.
constexpr int kRowsPerStatement = 500;
} // namespace

QString ProductImport::barcodeOf(const QString &cell) {
    return deskkit::LeftZero(cell.trimmed(), 14);
}

ProductImport::Result ProductImport::importFile(const QString &path) {
    QString why;
    std::unique_ptr<SheetReader> sheet = SheetReader::forFile(path, &why);
    if (!sheet) {
        Result result;
        result.readOk = false;
        return result;
    }
    // A workbook damaged part-way: the rows before the damage are imported, as the user would
    // have got them row by row, and the failure is still reported.
    const bool whole = sheet->read(path, kColumns);
    Result result = importRows(*sheet);
    result.readOk = whole;
    return result;
}

// One row of the sheet, read and checked, ready to insert.
struct ProductImport::Line {
    int sheetRow = 0;
    QString barcode;
    bool readable = true; // 尺数 and 价格 are numbers
    QVariantList values;  // the insert's values, in its column order
};

// Runs the rows of the sheet a batch at a time inside the import's transaction, keeping the
// messages and counts in row order as an insert a row would have given them.
class ProductImport::Batches {
public:
    Batches(TdmPublic &dm, Result &result) : dm_(dm), result_(result) {}

    // The barcodes registered before the import; false when they cannot be read.
    bool readRegistered(QString *error) {
        QSqlQuery q = dm_.storeQuery();
        if (!dm_.run(q, QStringLiteral("SELECT ProductNo FROM tabProduct"), {}, error))
            return false;
        while (q.next())
            taken_.insert(key(q.value(0).toString()));
        return true;
    }

    // False when the transaction can no longer be trusted (a savepoint failed): `error` says why.
    bool run(const std::vector<Line> &lines, QString *error) {
        // Planned as row by row would go if every insert succeeds.
        QSet<QString> planned;
        QVariantList values;
        int inserts = 0;
        for (const Line &l : lines) {
            const QString k = key(l.barcode);
            if (taken_.contains(k) || planned.contains(k) || !l.readable)
                continue;
            planned.insert(k);
            values += l.values;
            ++inserts;
        }
        if (inserts == 0) {
            report(lines, planned);
            return true;
        }
        if (!mark(QStringLiteral("SAVEPOINT product_import"), error))
            return false;
        QString why;
        if (dm_.run(insert_, insertStatement(inserts), values, &why)) {
            if (!mark(QStringLiteral("RELEASE SAVEPOINT product_import"), error))
                return false;
            report(lines, planned);
            return true;
        }
        // A row the engine refused: the batch again a row at a time, so that only that row fails
        // (on PostgreSQL a failed statement spoils everything after it but for the savepoint).
        if (!mark(QStringLiteral("ROLLBACK TO SAVEPOINT product_import"), error) ||
            !mark(QStringLiteral("RELEASE SAVEPOINT product_import"), error))
            return false;
        for (const Line &l : lines) {
            if (refusedOrUnreadable(l))
                continue;
            if (!mark(QStringLiteral("SAVEPOINT product_row"), error))
                return false;
            if (dm_.run(insert_, insertStatement(1), l.values, &why)) {
                if (!mark(QStringLiteral("RELEASE SAVEPOINT product_row"), error))
                    return false;
                taken_.insert(key(l.barcode));
                ++result_.inserted;
            } else {
                if (!mark(QStringLiteral("ROLLBACK TO SAVEPOINT product_row"), error) ||
                    !mark(QStringLiteral("RELEASE SAVEPOINT product_row"), error))
                    return false;
                ++result_.failed;
                result_.notices.append({Notice::Kind::StoreError, why});
            }
        }
        return true;
    }

    void finish() {
        insert_.finish();
        mark_.finish();
    }

private:
    // Barcodes compare as the table compares them (citext, COLLATE NOCASE): without letter case.
    static QString key(const QString &barcode) { return barcode.toCaseFolded(); }

    static QString insertStatement(int rows) {
        QString s =
            QStringLiteral("INSERT INTO tabProduct (ProductNo, productName, typeNO, ColorText, dNumber, "
                           "specs, ply, chishu, SellPrice, CUnit, inDate) VALUES ");
        for (int i = 0; i < rows; ++i)
            s += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return s;
    }

    bool mark(const QString &statement, QString *error) { return dm_.run(mark_, statement, {}, error); }

    // The messages of a row that is not inserted; true for such a row.
    bool refusedOrUnreadable(const Line &l) {
        if (taken_.contains(key(l.barcode))) {
            result_.notices.append({Notice::Kind::Refused, QStringLiteral("产品条码") + l.barcode +
                                                               QStringLiteral("已经存在未能导入")});
            ++result_.refused;
            return true;
        }
        if (!l.readable) {
            result_.notices.append(
                {Notice::Kind::Unreadable, QStringLiteral("第%1行的尺数或价格不是数字，产品条码%2未能导入")
                                               .arg(l.sheetRow + 1)
                                               .arg(l.barcode)});
            ++result_.failed;
            return true;
        }
        return false;
    }

    // After a batch went in whole: the first readable row of each planned barcode was inserted;
    // the others get their messages in row order.
    void report(const std::vector<Line> &lines, const QSet<QString> &planned) {
        for (const Line &l : lines) {
            const QString k = key(l.barcode);
            if (l.readable && planned.contains(k) && !taken_.contains(k)) {
                taken_.insert(k);
                ++result_.inserted;
                continue;
            }
            refusedOrUnreadable(l);
        }
    }

    TdmPublic &dm_;
    Result &result_;
    QSet<QString> taken_; // keys of the barcodes in the table as the import leaves it so far
    QSqlQuery insert_ = dm_.storeQuery();
    QSqlQuery mark_ = dm_.storeQuery();
};

ProductImport::Result ProductImport::importRows(const SheetReader &sheet) {
    Result result;
    auto notStored = [&result](const QString &why) {
        result.stored = false;
        result.inserted = result.refused = result.failed = 0;
        result.notices = {{Notice::Kind::StoreError, why.isEmpty() ? QStringLiteral("事务处理失败") : why}};
        return result;
    };
    // The queries exist before the transaction: leaving early rolls back first, and a server
    // refuses to free a prepared statement inside an aborted transaction.
    Batches batches(dm_, result);
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return notStored(dm_.database().lastError().text());
    QString error;
    if (!batches.readRegistered(&error))
        return notStored(error);

    const QVariant today = QDate::currentDate();
    std::vector<Line> lines;
    lines.reserve(kRowsPerStatement);
    for (int r = 1; r < sheet.rowCount() && !sheet.cell(r, 1).isEmpty(); ++r) {
        Line l;
        l.sheetRow = r;
        l.barcode = barcodeOf(sheet.cell(r, 0));
        QString h = sheet.cell(r, 7).trimmed();
        QString i = sheet.cell(r, 8);
        if (h.isEmpty())
            h = QStringLiteral("0");
        if (i.trimmed().isEmpty())
            i = QStringLiteral("0");
        bool hOk = false;
        const double chishu = h.toDouble(&hOk);
        qint64 price = 0;
        l.readable = hOk && Money::parse(i.trimmed(), &price);
        if (l.readable)
            l.values = {l.barcode,
                        sheet.cell(r, 1).trimmed(),
                        sheet.cell(r, 2).trimmed(),
                        sheet.cell(r, 3).trimmed(),
                        sheet.cell(r, 4),
                        sheet.cell(r, 5).trimmed(),
                        sheet.cell(r, 6).trimmed(),
                        qint64(qRound64(chishu)),
                        Money::toVariant(price, &dm_),
                        sheet.cell(r, 9),
                        today};
        lines.push_back(std::move(l));
        if (int(lines.size()) == kRowsPerStatement) {
            if (!batches.run(lines, &error))
                return notStored(error);
            lines.clear();
        }
    }
    if (!lines.empty() && !batches.run(lines, &error))
        return notStored(error);
    batches.finish();
    if (!trans.commit())
        return notStored(dm_.database().lastError().text());
    return result;
}
