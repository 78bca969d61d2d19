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
    if (rowNames_.contains(key)) {
        if (row >= 0 && row < rows_.size())
            return rows_.at(row).value(key);
        // A name that is a header variable too reads as such outside the rows (an order's
        // "remark": the row's remark in the band, the order's elsewhere).
        return header_.value(key);
    }
    return header_.value(key);
}
