#include "productimport.h"

#include "money.h"
#include "deskkit.h"
#include "messageservice.h"
#include "dmpublic.h"
#include "sheetreader.h"

#include <QDate>
#include <QSet>

#include <memory>

#include "waitcursor.h"

namespace {
constexpr int kColumns = 10; // A..J
} // namespace

QString ProductImport::barcodeOf(const QString &cell) {
    return deskkit::LeftZero(cell.trimmed(), 14);
}

ProductImport::Result ProductImport::importFile(const QString &path, QWidget *parent,
                                                const std::function<void()> &refresh) {
    Result result;
    {
        sharedkit::WaitCursor wait;
        QString why;
        std::unique_ptr<SheetReader> sheet = SheetReader::forFile(path, &why);
        if (sheet) {
            // A workbook damaged part-way: the rows before the damage are imported, as the
            // user would have got them row by row, and the failure is still reported.
            const bool whole = sheet->read(path, kColumns);
            result = importRows(*sheet, parent);
            result.readOk = whole;
        } else {
            result.readOk = false;
        }
    }
    if (refresh && (result.readOk || result.inserted > 0))
        refresh();
    MessageService::info(parent, result.readOk ? successText() : failureText());
    return result;
}

ProductImport::Result ProductImport::importRows(const SheetReader &sheet, QWidget *parent) {
    Result result;
    TdmPublic *dm = dmPublic;
    QSet<QString> known;
    if (dm->ExecCom1(QStringLiteral("SELECT ProductNo FROM tabProduct"), 1)) {
        QSqlQuery &q = dm->qryCom1();
        while (q.next())
            known.insert(q.value(0).toString());
    }

    // SQLite writes one journal per statement otherwise; a failed insert does not end a SQLite
    // transaction, so the other rows still land. On PostgreSQL a failure would abort the whole
    // transaction, so there each insert stands alone.
    const bool batch = !dm->isPostgres() && dm->BeginTrans();

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int r = 1; r < sheet.rowCount() && !sheet.cell(r, 1).isEmpty(); ++r) {
        const QString barcode = barcodeOf(sheet.cell(r, 0));
        if (known.contains(barcode) &&
            dm->ExecCom1(QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNo = ?"), 1, {barcode}) &&
            dm->qryCom1().next()) {
            MessageService::instance().show(
                parent, QStringLiteral("警告"),
                QStringLiteral("产品条码") + barcode + QStringLiteral("已经存在未能导入"),
                QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
            ++result.refused;
            continue;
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
            MessageService::warn(
                parent,
                QStringLiteral("第%1行的尺数或价格不是数字，产品条码%2未能导入").arg(r + 1).arg(barcode));
            ++result.failed;
            continue;
        }
        const bool ok = dm->ExecCom1(
            QStringLiteral(
                "INSERT INTO tabProduct (ProductNo, productName, typeNO, ColorText, dNumber, specs, ply, "
                "chishu, SellPrice, CUnit, inDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            0,
            {barcode, sheet.cell(r, 1).trimmed(), sheet.cell(r, 2).trimmed(), sheet.cell(r, 3).trimmed(),
             sheet.cell(r, 4), sheet.cell(r, 5).trimmed(), sheet.cell(r, 6).trimmed(),
             qint64(qRound64(chishu)), Money::toVariant(price, dm), sheet.cell(r, 9),
             QDate::fromString(today, Qt::ISODate)});
        if (ok)
            ++result.inserted;
        else
            ++result.failed;
        known.insert(barcode);
    }
    if (batch && !dm->CommitTrans())
        dm->RollbackTrans();
    return result;
}
