#include "billprintdata.h"

void BillPrintData::setRowNames(const QStringList &names) {
    rowNames_.clear();
    for (const QString &n : names)
        rowNames_ << n.toLower();
}

void BillPrintData::addRow(const QHash<QString, QString> &row) {
    QHash<QString, QString> lower;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        lower.insert(it.key().toLower(), it.value());
    rows_.append(lower);
}

QString BillPrintData::value(const QString &name, int row) const {
    const QString key = name.toLower();
    if (rowNames_.contains(key))
        return row >= 0 && row < rows_.size() ? rows_.at(row).value(key) : QString();
    return header_.value(key);
}
