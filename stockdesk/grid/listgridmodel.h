#pragma once

#include "gridcolumn.h"

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QSqlQuery;

// The rows of a list and how they are shown: filtered, sorted and optionally grouped by one
// column. Rows live in plain vectors (no object per row), so 100,000 rows stay cheap; the view
// asks only for what it paints. "Source row" numbers rows in load order; "shown" order is after
// filter, sort and grouping.
class ListGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ListGridModel(QObject *parent = nullptr);

    // Columns from the result's fields; `specs` apply by position (missing specs: plain column
    // captioned with the field name). Rows are read in one forward pass.
    bool load(QSqlQuery &query, const QList<GridColumn> &specs);
    void setRows(const QStringList &fields, const QList<GridColumn> &specs, std::vector<QVariantList> rows);
    // Rows after the last, in the columns the list has. Without a filter, a sort or groups they
    // show at the end as they come (the view keeps its place, the footer's sums grow by them);
    // otherwise the list is rebuilt around them.
    void appendRows(std::vector<QVariantList> rows);
    void clear();

    int columnCountAll() const { return int(fields_.size()); }
    const QStringList &fields() const { return fields_; }
    const GridColumn &column(int c) const { return columns_[c]; }
    int fieldIndex(const QString &field) const; // case-blind; -1 when absent

    int sourceRowCount() const { return int(rows_.size()); }
    QVariant value(int sourceRow, int column) const { return rows_[sourceRow].value(column); }
    // The cell of a field named as the rows were loaded with (case-blind), so that callers need
    // not know where the column stands; invalid for an unknown field or a row that does not exist.
    QVariant value(int sourceRow, const QString &field) const;
    void setValue(int sourceRow, int column, const QVariant &v);
    // A column's width in pixels (the view follows through ListGrid).
    void setColumnWidth(int column, int width);

    // Rows as shown, in shown order (groups flattened).
    const std::vector<int> &shownRows() const { return shown_; }
    int shownCount() const { return int(shown_.size()); }
    QString displayText(int sourceRow, int column) const;

    // -1 for a group row.
    int sourceRow(const QModelIndex &index) const;
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;

    void setFilter(int column, const QString &text); // case-blind "contains"; empty clears
    QString filter(int column) const { return filters_.value(column); }
    void clearFilters();
    void sortBy(int column, Qt::SortOrder order);
    void setGroupColumn(int column); // -1: no grouping
    int groupColumn() const { return groupColumn_; }
    int groupCount() const { return int(groups_.size()); }

    QString footerText(int column) const;
    QString groupText(int group) const;

    // The text colour of a row (invalid: the view's own), asked as rows are painted.
    using RowColor = std::function<QColor(int sourceRow)>;
    void setRowColor(RowColor color);
    QColor rowColor(int sourceRow) const { return rowColor_ ? rowColor_(sourceRow) : QColor(); }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override { sortBy(column, order); }

Q_SIGNALS:
    void shownChanged();

private:
    struct Group {
        QVariant key;
        std::vector<int> rows;
    };
    void rebuild();
    // The footer sums of the shown rows, by column, computed when first asked for after a change.
    qint64 columnSum(int column) const;

    QStringList fields_;
    QList<GridColumn> columns_;
    std::vector<QVariantList> rows_;
    QHash<int, QString> filters_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int groupColumn_ = -1;
    std::vector<int> shown_;
    std::vector<Group> groups_;
    RowColor rowColor_;
    mutable QHash<int, qint64> sums_;
};
