/*
 * Checks for an installed printer, telling the user through MessageService when none is found, and
 * runs SQL on a query the caller owns.
 */
#include "kitsystem.h"

#include "messageservice.h"

#include <QPrinterInfo>
#include <QSqlQuery>

namespace sharedkit {

QString printerProblem(const std::optional<QStringList> &printers) {
    if (!printers)
        return QStringLiteral("打印机设置错误!");
    if (printers->isEmpty())
        return QStringLiteral("没有设置缺省的打印机，请安装打印机驱动程序!");
    return {};
}

bool PrinterExist(QWidget *parent) {
    const QString problem = printerProblem(QPrinterInfo::availablePrinterNames());
    if (problem.isEmpty())
        return true;
    MessageService::error(parent, problem, QStringLiteral("错误"));
    return false;
}

bool RunSql(QSqlQuery *query, const QString &sql, bool execute, const QVariantList &params) {
    if (!query)
        return false;
    // finish() drops any earlier result set so the same query can be used again.
    query->finish();
    bool ok = false;
    if (params.isEmpty()) {
        ok = query->exec(sql);
    } else {
        ok = query->prepare(sql);
        for (const QVariant &v : params)
            query->addBindValue(v);
        ok = ok && query->exec();
    }
    // A statement that runs but is not a SELECT counts as success only with execute, so an UPDATE
    // run with execute false returns false.
    return ok && (execute || query->isSelect());
}

} // namespace sharedkit
