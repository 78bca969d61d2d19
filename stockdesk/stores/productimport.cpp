#include "productimport.h"

#include "deskkit.h"
#include "dmpublic.h"
#include "money.h"
#include "sheetreader.h"

#include <QDate>
#include <QSet>
#include <QSqlQuery>

#include <memory>

namespace {
constexpr int kColumns = 10; // A..J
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

ProductImport::Result ProductImport::importRows(const SheetReader &sheet) {
    Result result;
    QString error;
    QSet<QString> known;
    {
        QSqlQuery q = dm_.storeQuery();
        if (dm_.run(q, QStringLiteral("SELECT ProductNo FROM tabProduct"), {}, &error)) {
            while (q.next())
                known.insert(q.value(0).toString());
        } else {
            result.notices.append({Notice::Kind::StoreError, error});
        }
    }

    // SQLite writes one journal per statement otherwise; a failed insert does not end a SQLite
    // transaction, so the other rows still land. On PostgreSQL a failure would abort the whole
    // transaction, so there each insert stands alone.
    const bool batch = !dm_.isPostgres() && dm_.BeginTrans();

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    {
        QSqlQuery check = dm_.storeQuery();
        QSqlQuery insert = dm_.storeQuery();
        for (int r = 1; r < sheet.rowCount() && !sheet.cell(r, 1).isEmpty(); ++r) {
            const QString barcode = barcodeOf(sheet.cell(r, 0));
            if (known.contains(barcode)) {
                // The set only spares new barcodes the look-up; the table decides (an earlier row of
                // this file with the same barcode may have failed to insert).
                bool registered = false;
                if (dm_.run(check, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNo = ?"), {barcode},
                            &error)) {
                    registered = check.next();
                    check.finish();
                } else {
                    result.notices.append({Notice::Kind::StoreError, error});
                }
                if (registered) {
                    result.notices.append({Notice::Kind::Refused, QStringLiteral("产品条码") + barcode +
                                                                      QStringLiteral("已经存在未能导入")});
                    ++result.refused;
                    continue;
                }
            }
            QString h = sheet.cell(r, 7).trimmed();
            QString i = sheet.cell(r, 8);
            if (h.isEmpty())
                h = QStringLiteral("0");
            if (i.trimmed().isEmpty())
                i = QStringLiteral("0");
            bool hOk = false;
            const double chishu = h.toDouble(&hOk);
            qint64 price = 0;
            const bool iOk = Money::parse(i.trimmed(), &price);
            if (!hOk || !iOk) {
                result.notices.append({Notice::Kind::Unreadable,
                                       QStringLiteral("第%1行的尺数或价格不是数字，产品条码%2未能导入")
                                           .arg(r + 1)
                                           .arg(barcode)});
                ++result.failed;
                continue;
            }
            const bool ok = dm_.run(
                insert,
                QStringLiteral(
                    "INSERT INTO tabProduct (ProductNo, productName, typeNO, ColorText, dNumber, specs, ply, "
                    "chishu, SellPrice, CUnit, inDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {barcode, sheet.cell(r, 1).trimmed(), sheet.cell(r, 2).trimmed(), sheet.cell(r, 3).trimmed(),
                 sheet.cell(r, 4), sheet.cell(r, 5).trimmed(), sheet.cell(r, 6).trimmed(),
                 qint64(qRound64(chishu)), Money::toVariant(price, &dm_), sheet.cell(r, 9),
                 QDate::fromString(today, Qt::ISODate)},
                &error);
            if (ok) {
                ++result.inserted;
            } else {
                ++result.failed;
                result.notices.append({Notice::Kind::StoreError, error});
            }
            known.insert(barcode);
        }
    }
    if (batch && !dm_.CommitTrans())
        dm_.RollbackTrans();
    return result;
}
