#pragma once

#include <QHash>
#include <QList>
#include <QString>

// What a document answers when its template asks for a variable: header variables, and row
// variables for a fixed number of rows. Names are case-blind; an unknown name, or a row
// variable of a row that does not exist, reads empty.
class BillPrintData {
public:
    void setValue(const QString &name, const QString &value) { header_.insert(name.toLower(), value); }
    // Declares the row variables and the row count of the band.
    void setRowNames(const QStringList &names);
    void setRowCount(int count) { rowCount_ = count; }
    void addRow(const QHash<QString, QString> &row);

    int rowCount() const { return rowCount_; }
    QString value(const QString &name, int row = -1) const;

private:
    QHash<QString, QString> header_;
    QStringList rowNames_; // lower case
    QList<QHash<QString, QString>> rows_;
    int rowCount_ = 0;
};
