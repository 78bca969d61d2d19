#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QSqlQuery;
class QWidget;

// Printer check and statement runner of the utility unit.
namespace sharedkit {

// The message for a printer list: "" when there is a printer, the setup error when the list could
// not be asked for (nullopt), the missing-driver message when it is empty.
QString printerProblem(const std::optional<QStringList> &printers);
// True when a printer is installed; otherwise tells the user (caption "错误") and returns false.
bool PrinterExist(QWidget *parent = nullptr);
// Closes the query, runs the statement with the values bound to its "?" placeholders, and either
// just executes it (`execute`) or requires a result set. No message on failure.
bool RunSql(QSqlQuery *query, const QString &sql, bool execute, const QVariantList &params = {});

} // namespace sharedkit
