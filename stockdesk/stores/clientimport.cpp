/*
 * Reads a workbook through SheetReader and inserts its rows as customers of tabClient in one
 * transaction. importFile opens and reads the file, then passes the reader to importRows whatever
 * the read returned. importRows collects the existing client numbers, turns each sheet row into a
 * Line of bound values and hands batches of kRowsPerStatement to flush. flush inserts a batch
 * under a savepoint and falls back to one row at a time when the batch is refused. A failed
 * savepoint, BEGIN or COMMIT discards everything through notStored.
 */
#include "clientimport.h"

#include "deskkit.h"
#include "dmpublic.h"
#include "money.h"
#include "sheetreader.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

// 500 rows of 16 values stay far below every engine's limit on bound values.
constexpr int kRowsPerStatement = 500;
constexpr int kValuesPerRow = 16;

// Client numbers compare as the table compares them: without letter case.
QString key(const QString &number) {
    // Existing numbers and new candidates both pass through here, so "a01" and "A01" count as the
    // same number.
    return number.toCaseFolded();
}

// rows = 2 gives "... VALUES (15 marks, 0), (15 marks, 0)"; CSFlag is always the literal 0.
QString insertStatement(int rows) {
    QString s =
        QStringLiteral("INSERT INTO tabClient (ClientName, ClientNO, ClGrdID, CreditDegree, Rebate, ManName, "
                       "Phone, Fax, Mobile, ImpInfo, AccountNo, DutiesNo, Address, Commerce, Remark, "
                       "CSFlag) VALUES ");
    for (int i = 0; i < rows; ++i)
        s += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)")
                    : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    return s;
}

// The number is kept beside the values so that it is reported in Result.numbers only once its row
// is in.
struct Line {
    QString number;
    QVariantList values; // in the insert's column order, without CSFlag
};

} // namespace

// Example: a tick ending in ...00042 gives "00042". The first loop tries 100000 consecutive ticks,
// which meets each remainder once, so leaving it means every five-digit number is taken.
QString ClientImport::clockNumber(const QSet<QString> &taken) {
    qint64 tick = QDateTime::currentMSecsSinceEpoch();
    // The clock's last five digits; should the clock stand still on a taken number, the next one.
    for (int tries = 0; tries < 100000; ++tries, ++tick) {
        const QString n = deskkit::LeftZero(QString::number(tick % 100000), 5);
        if (!taken.contains(key(n)))
            return n;
    }
    // Every five-digit number is taken: a longer one.
    for (qint64 n = 100000;; ++n)
        if (!taken.contains(QString::number(n)))
            return QString::number(n);
}

ClientImport::Result ClientImport::importFile(const QString &path) {
    QString why;
    std::unique_ptr<SheetReader> sheet = SheetReader::forFile(path, &why);
    // A file that cannot be opened returns with stored still true and nothing inserted, so
    // summary() gives failureText() and changed() is false.
    if (!sheet) {
        Result result;
        result.readOk = false;
        return result;
    }
    // A workbook damaged part-way: the rows before the damage are imported and the failure is
    // still reported.
    const bool whole = sheet->read(path, kColumns);
    Result result = importRows(*sheet);
    result.readOk = whole;
    return result;
}

ClientImport::Result ClientImport::importRows(const SheetReader &sheet) {
    Result result;
    // Once the transaction is gone none of the counted inserts survived, so the counts and numbers
    // are cleared and only the engine's text (or a generic one) is kept.
    auto notStored = [&result](const QString &why) {
        result.stored = false;
        result.inserted = result.failed = 0;
        result.numbers.clear();
        result.notices = {{Notice::Kind::StoreError, why.isEmpty() ? QStringLiteral("事务处理失败") : why}};
        return result;
    };
    // Two queries: `insert` for data and `mark` for savepoint statements, both made before the
    // transaction starts.
    QSqlQuery insert = dm_.storeQuery();
    QSqlQuery mark = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return notStored(dm_.database().lastError().text());
    QString error;
    QSet<QString> taken;
    // No WHERE clause: numbers of every tabClient row count as taken, not only customers.
    if (!dm_.run(insert, QStringLiteral("SELECT ClientNO FROM tabClient"), {}, &error))
        return notStored(error);
    while (insert.next())
        taken.insert(key(insert.value(0).toString()));
    insert.finish();

    // Writes its failure into the shared `error`, which the later notStored(error) calls report.
    auto savepoint = [&](const QString &statement) { return dm_.run(mark, statement, {}, &error); };
    // One batch: all rows in one statement; when the engine refuses it, row by row so that only
    // the refused row is lost (on PostgreSQL a failed statement spoils everything after it but
    // for the savepoint).
    auto flush = [&](std::vector<Line> &lines) {
        if (lines.empty())
            return true;
        QVariantList params;
        params.reserve(qsizetype(lines.size()) * kValuesPerRow);
        for (const Line &l : lines)
            params += l.values;
        if (!savepoint(QStringLiteral("SAVEPOINT client_import")))
            return false;
        QString why;
        if (dm_.run(insert, insertStatement(int(lines.size())), params, &why)) {
            for (const Line &l : lines)
                result.numbers << l.number;
            result.inserted += int(lines.size());
            lines.clear();
            return savepoint(QStringLiteral("RELEASE SAVEPOINT client_import"));
        }
        // The batch's work is undone and its savepoint released before single rows are tried under
        // their own savepoint.
        if (!savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT client_import")) ||
            !savepoint(QStringLiteral("RELEASE SAVEPOINT client_import")))
            return false;
        for (const Line &l : lines) {
            if (!savepoint(QStringLiteral("SAVEPOINT client_row")))
                return false;
            if (dm_.run(insert, insertStatement(1), l.values, &why)) {
                if (!savepoint(QStringLiteral("RELEASE SAVEPOINT client_row")))
                    return false;
                result.numbers << l.number;
                ++result.inserted;
            } else {
                if (!savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT client_row")) ||
                    !savepoint(QStringLiteral("RELEASE SAVEPOINT client_row")))
                    return false;
                ++result.failed;
                result.notices.append({Notice::Kind::StoreError, why});
            }
        }
        lines.clear();
        return true;
    };

    std::vector<Line> lines;
    int n = 0;
    // r starts at 1, after the header row, and stops at the first empty column A. n also counts
    // rows that later fail, so the third data row without a number gets "0003".
    for (int r = 1; r < sheet.rowCount() && !sheet.cell(r, 0).isEmpty(); ++r) {
        ++n;
        auto cell = [&](int c) { return sheet.cell(r, c); };
        QString number = cell(1);
        if (number.isEmpty())
            number = deskkit::LeftZero(QString::number(n), 4);
        QString barcode = cell(2), credit = cell(3), rebate = cell(4);
        if (barcode.isEmpty())
            barcode = QStringLiteral("0");
        if (credit.isEmpty())
            credit = QStringLiteral("0");
        if (rebate.isEmpty())
            rebate = QStringLiteral("0");
        qint64 creditValue = 0;
        bool rebateOk = false;
        // The rebate is read as a double; the credit limit goes through Money::parse into an
        // integer amount.
        const double rebateValue = rebate.trimmed().toDouble(&rebateOk);
        const bool creditOk = Money::parse(credit.trimmed(), &creditValue);
        // When both are unreadable, the message names the credit limit. r + 1 is the sheet's own
        // row number, so r = 1 reports row 2.
        if (!creditOk || !rebateOk) {
            ++result.failed;
            result.notices.append({Notice::Kind::Unreadable,
                                   QStringLiteral("第%1行的%2“%3”不是数字，客户%4未能导入")
                                       .arg(r + 1)
                                       .arg(creditOk ? QStringLiteral("折扣") : QStringLiteral("信誉额度"),
                                            creditOk ? rebate : credit, cell(0))});
            continue;
        }
        if (taken.contains(key(number)))
            number = clockNumber(taken);
        // Added even when the row is later refused, so no later row of the file reuses the number.
        taken.insert(key(number));
        Line l;
        l.number = number;
        l.values = {cell(0),     number,   barcode,  Money::toVariant(creditValue, &dm_),
                    rebateValue, cell(5),  cell(6),  cell(7),
                    cell(8),     cell(9),  cell(10), cell(11),
                    cell(12),    cell(13), cell(14)};
        lines.push_back(std::move(l));
        // A full batch goes out at once; the remainder goes out after the loop, and flush of an
        // empty list returns true.
        if (int(lines.size()) == kRowsPerStatement && !flush(lines))
            return notStored(error);
    }
    if (!flush(lines))
        return notStored(error);
    // Finished before the commit so that neither query holds an open result.
    insert.finish();
    mark.finish();
    if (!trans.commit())
        return notStored(dm_.database().lastError().text());
    return result;
}
