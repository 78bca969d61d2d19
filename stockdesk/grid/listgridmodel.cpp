/*
 * Holds a list's rows as plain vectors and serves them to a Qt view as a flat list, or as a
 * two-level tree when grouped. Every change of data, filter, sort or grouping runs rebuild(),
 * which turns the filters, the sort column and the group column into shown_ (and groups_), the
 * order the view sees. Index internal ids encode the level: 0 marks a top-level row (a plain row,
 * or a group heading), and g+1 marks a row inside group g. Footer sums are computed lazily and
 * cached in sums_ until the next rebuild. After a reset, shownChanged() is emitted so listeners
 * can refresh counts and sums.
 */
#include "listgridmodel.h"

#include "gridformat.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <map>

namespace {

// Numbers compare as numbers, everything else as text without letter case.
int compareValues(const QVariant &a, const QVariant &b) {
    // Nulls sort before everything else, and two nulls count as equal.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    qint64 x = 0, y = 0;
    // Only when both sides convert to the fixed-point form are they compared as integers, so 9
    // sorts before 10; if either fails, both fall back to case-blind text.
    if (GridFormat::toTenThousandths(a, &x) && GridFormat::toTenThousandths(b, &y))
        return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

} // namespace

ListGridModel::ListGridModel(QObject *parent) : QAbstractItemModel(parent) {}

// Always returns true; a query that is inactive or not a SELECT still yields the columns with no
// rows.
bool ListGridModel::load(QSqlQuery &query, const QList<GridColumn> &specs) {
    const QSqlRecord rec = query.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    std::vector<QVariantList> rows;
    const int n = int(fields.size());
    // Rows are taken as they come; the query's own cache is dropped afterwards.
    if (query.isActive() && query.isSelect()) {
        // Rewinds a query that has already been stepped through, so that rows read earlier are not
        // lost.
        if (query.at() != QSql::BeforeFirstRow)
            query.seek(QSql::BeforeFirstRow);
        while (query.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(query.value(i));
            rows.push_back(std::move(row));
        }
    }
    setRows(fields, specs, std::move(rows));
    return true;
}

void ListGridModel::setRows(const QStringList &fields, const QList<GridColumn> &specs,
                            std::vector<QVariantList> rows) {
    // The whole model is reset, so views drop every index they held.
    beginResetModel();
    fields_ = fields;
    columns_.clear();
    for (int i = 0; i < fields.size(); ++i) {
        // Fields beyond the given specs get a plain 80-pixel column; an empty caption falls back
        // to the field name.
        GridColumn c = i < specs.size() ? specs[i] : GridColumn::plain(QString(), 80);
        if (c.caption.isEmpty())
            c.caption = fields[i];
        columns_.append(c);
    }
    rows_ = std::move(rows);
    // Filters are dropped on every load, while the sort and group columns carry over when they
    // still fit the new field count.
    filters_.clear();
    if (sortColumn_ >= fields_.size())
        sortColumn_ = -1;
    if (groupColumn_ >= fields_.size())
        groupColumn_ = -1;
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void ListGridModel::appendRows(std::vector<QVariantList> rows) {
    if (rows.empty())
        return;
    // With no filter, sort or grouping, shown order equals source order, so new rows can be
    // inserted at the end without a reset; otherwise their place is unknown until rebuild().
    if (!filters_.isEmpty() || sortColumn_ >= 0 || groupColumn_ >= 0) {
        beginResetModel();
        for (QVariantList &row : rows)
            rows_.push_back(std::move(row));
        rebuild();
        endResetModel();
        Q_EMIT shownChanged();
        return;
    }
    const int first = int(rows_.size());
    const int count = int(rows.size());
    // Because shown_ is the identity here, source row `first` is also view row `first`.
    beginInsertRows({}, first, first + count - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (int i = 0; i < count; ++i) {
        // Only sums already cached are brought up to date; uncached ones are computed later over
        // shown_, which by then holds the new rows.
        for (auto it = sums_.begin(); it != sums_.end(); ++it) {
            qint64 v = 0;
            if (GridFormat::toTenThousandths(rows[size_t(i)].value(it.key()), &v))
                it.value() += v;
        }
        rows_.push_back(std::move(rows[size_t(i)]));
        shown_.push_back(first + i);
    }
    endInsertRows();
}

void ListGridModel::clear() {
    // Empty fields and rows also clear any sort and group column, since none fits.
    setRows({}, {}, {});
}

int ListGridModel::fieldIndex(const QString &field) const {
    // When names repeat, the first case-blind match wins.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ListGridModel::value(int sourceRow, const QString &field) const {
    if (sourceRow < 0 || sourceRow >= int(rows_.size()))
        return {};
    const int column = fieldIndex(field);
    return column < 0 ? QVariant() : rows_[sourceRow].value(column);
}

void ListGridModel::setValue(int sourceRow, int column, const QVariant &v) {
    if (sourceRow < 0 || sourceRow >= int(rows_.size()) || column < 0 || column >= fields_.size())
        return;
    rows_[sourceRow][column] = v;
    // Drops only this column's cached sum, which is recomputed when asked for. The shown order is
    // not rebuilt, so a row whose new value no longer matches a filter or the sort keeps its place
    // until the next rebuild.
    sums_.remove(column);
    const QModelIndex idx = indexOfSourceRow(sourceRow, column);
    // A row that is filtered out has no index, so nothing is signalled for it.
    if (idx.isValid())
        Q_EMIT dataChanged(idx, idx);
}

void ListGridModel::setColumnWidth(int column, int width) {
    if (column >= 0 && column < columns_.size())
        columns_[column].width = width;
}

// Expects a valid column, because columns_ is indexed without a bounds check. A value that
// converts to fixed point is scaled back by dividing by 10000 before the column's format is
// applied.
QString ListGridModel::displayText(int sourceRow, int column) const {
    const QVariant v = value(sourceRow, column);
    const GridColumn &c = columns_[column];
    if (!c.displayFormat.isEmpty()) {
        qint64 t = 0;
        if (GridFormat::toTenThousandths(v, &t))
            return GridFormat::format(double(t) / 10000.0, c.displayFormat);
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Binary cells show blank instead of raw bytes.
    if (v.typeId() == QMetaType::QByteArray)
        return {};
    // An empty number reads as blank on both engines (PostgreSQL's driver hands it over typed,
    // whose text would be "0").
    if (v.isNull())
        return {};
    return v.toString();
}

void ListGridModel::rebuild() {
    // Clearing the cached sums here makes every footer follow the new shown set.
    sums_.clear();
    shown_.clear();
    groups_.clear();
    std::vector<int> rows;
    rows.reserve(rows_.size());
    for (int r = 0; r < int(rows_.size()); ++r) {
        bool keep = true;
        // All filters must match, each as a case-blind substring of the cell's displayed text, not
        // of its raw value.
        for (auto it = filters_.cbegin(); keep && it != filters_.cend(); ++it)
            keep = displayText(r, it.key()).contains(it.value(), Qt::CaseInsensitive);
        if (keep)
            rows.push_back(r);
    }
    if (sortColumn_ >= 0) {
        const int c = sortColumn_;
        const bool asc = sortOrder_ == Qt::AscendingOrder;
        // The stable sort keeps load order among equal values, and a descending sort does not
        // reverse them.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const int cmp = compareValues(rows_[a][c], rows_[b][c]);
            return asc ? cmp < 0 : cmp > 0;
        });
    }
    if (groupColumn_ >= 0) {
        // Groups in the order of their values; rows keep the shown order inside a group.
        std::vector<int> order(rows);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareValues(rows_[a][groupColumn_], rows_[b][groupColumn_]) < 0;
        });
        for (int r : order) {
            const QVariant &key = rows_[r][groupColumn_];
            // Keys that compareValues treats as equal, such as texts that differ only in case,
            // share one group.
            if (groups_.empty() || compareValues(groups_.back().key, key) != 0)
                groups_.push_back({key, {}});
            groups_.back().rows.push_back(r);
        }
        for (const Group &g : groups_)
            shown_.insert(shown_.end(), g.rows.begin(), g.rows.end());
    } else {
        shown_ = std::move(rows);
    }
}

// Resets the model even when the filter text is unchanged.
void ListGridModel::setFilter(int column, const QString &text) {
    beginResetModel();
    if (text.isEmpty())
        filters_.remove(column);
    else
        filters_.insert(column, text);
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void ListGridModel::clearFilters() {
    beginResetModel();
    filters_.clear();
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void ListGridModel::sortBy(int column, Qt::SortOrder order) {
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void ListGridModel::setGroupColumn(int column) {
    beginResetModel();
    groupColumn_ = (column >= 0 && column < fields_.size()) ? column : -1;
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

QString ListGridModel::footerText(int column) const {
    if (column < 0 || column >= columns_.size())
        return {};
    const GridColumn &c = columns_[column];
    switch (c.footer) {
    case GridColumn::Footer::None:
        return {};
    case GridColumn::Footer::Count:
        // Each '#' in footerFormat becomes the shown row count; for example "# rows" with 42 shown
        // rows gives "42 rows", and an empty footerFormat shows nothing.
        return QString(c.footerFormat)
            .replace(u'#', c.countFormat.isEmpty()
                               ? QString::number(shown_.size())
                               : GridFormat::format(double(shown_.size()), c.countFormat));
    case GridColumn::Footer::Sum: {
        const qint64 sum = columnSum(column);
        // Without a format, the sum uses "0.00"; a stored 125000 is passed on as 12.5.
        return GridFormat::format(double(sum) / 10000.0,
                                  c.footerFormat.isEmpty() ? QStringLiteral("0.00") : c.footerFormat);
    }
    }
    return {};
}

qint64 ListGridModel::columnSum(int column) const {
    // The const method fills a mutable cache; entries are removed by rebuild() and setValue() and
    // grown by appendRows().
    const auto it = sums_.constFind(column);
    if (it != sums_.constEnd())
        return it.value();
    qint64 sum = 0;
    for (int r : shown_) {
        qint64 v = 0;
        if (GridFormat::toTenThousandths(rows_[r][column], &v))
            sum += v;
    }
    sums_.insert(column, sum);
    return sum;
}

QString ListGridModel::groupText(int group) const {
    const Group &g = groups_[group];
    // The heading shows the group value as its first row's cell text, so it is formatted like the
    // cells; the raw key is only a fallback.
    const QString value = g.rows.empty() ? g.key.toString() : displayText(g.rows.front(), groupColumn_);
    QString text = QStringLiteral("%1: %2    记录为: %3; ")
                       .arg(columns_[groupColumn_].caption, value)
                       .arg(g.rows.size());
    for (int c = 0; c < columns_.size(); ++c) {
        const GridColumn &col = columns_[c];
        // Only Sum-footer columns that also have a groupFormat add a per-group total to the
        // heading.
        if (col.footer != GridColumn::Footer::Sum || col.groupFormat.isEmpty())
            continue;
        qint64 sum = 0;
        for (int r : g.rows) {
            qint64 v = 0;
            if (GridFormat::toTenThousandths(rows_[r][c], &v))
                sum += v;
        }
        text += QStringLiteral("  %1:%2").arg(col.caption,
                                              GridFormat::format(double(sum) / 10000.0, col.groupFormat));
    }
    return text;
}

void ListGridModel::setRowColor(RowColor color) {
    // A reset makes the view fetch colours again, because ForegroundRole is read from the new
    // function.
    beginResetModel();
    rowColor_ = std::move(color);
    endResetModel();
}

int ListGridModel::sourceRow(const QModelIndex &index) const {
    if (!index.isValid())
        return -1;
    // Flat mode: the view row indexes shown_. Grouped mode: internal id 0 is a heading with no
    // source row, and id g+1 picks group g's rows.
    if (groupColumn_ < 0)
        return index.row() < int(shown_.size()) ? shown_[index.row()] : -1;
    if (index.internalId() == 0)
        return -1;
    const Group &g = groups_[index.internalId() - 1];
    return index.row() < int(g.rows.size()) ? g.rows[index.row()] : -1;
}

QModelIndex ListGridModel::indexOfSourceRow(int sourceRow, int column) const {
    if (groupColumn_ < 0) {
        // This is a linear search of shown rows, or of each group's rows in turn; rows that are
        // filtered out give an invalid index.
        const auto it = std::find(shown_.begin(), shown_.end(), sourceRow);
        return it == shown_.end() ? QModelIndex()
                                  : createIndex(int(it - shown_.begin()), column, quintptr(0));
    }
    for (int g = 0; g < int(groups_.size()); ++g) {
        const auto &rows = groups_[g].rows;
        const auto it = std::find(rows.begin(), rows.end(), sourceRow);
        if (it != rows.end())
            return createIndex(int(it - rows.begin()), column, quintptr(g + 1));
    }
    return {};
}

QModelIndex ListGridModel::index(int row, int column, const QModelIndex &parent) const {
    if (column < 0 || column >= fields_.size() || row < 0)
        return {};
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Children exist only under group headings (id 0), and only while grouping is on; a child row
    // itself has none.
    if (groupColumn_ < 0 || parent.internalId() != 0 || parent.row() >= int(groups_.size()))
        return {};
    return row < int(groups_[parent.row()].rows.size()) ? createIndex(row, column, quintptr(parent.row() + 1))
                                                        : QModelIndex();
}

QModelIndex ListGridModel::parent(const QModelIndex &child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A child's parent is its group heading, always at column 0, which matches rowCount()
    // answering for column 0 only.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int ListGridModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid())
        return groupColumn_ < 0 ? int(shown_.size()) : int(groups_.size());
    if (groupColumn_ >= 0 && parent.internalId() == 0 && parent.column() == 0 &&
        parent.row() < int(groups_.size()))
        return int(groups_[parent.row()].rows.size());
    return 0;
}

int ListGridModel::columnCount(const QModelIndex &) const {
    return int(fields_.size());
}

QVariant ListGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const int r = sourceRow(index);
    if (r < 0) { // a group row
        // Every column answers: the view spans the row from whichever column it shows first.
        if (role == Qt::DisplayRole)
            return groupText(index.row());
        return {};
    }
    const GridColumn &c = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Checkbox columns show no text, only a check state.
        return c.checkBox ? QVariant() : QVariant(displayText(r, index.column()));
    case Qt::CheckStateRole: {
        if (!c.checkBox)
            return {};
        const QString mark = displayText(r, index.column());
        if (mark.isEmpty())
            return {};
        // Only the text "1" counts as checked; any other non-empty text is unchecked, and an empty
        // cell shows no box at all.
        return mark == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::EditRole:
        return value(r, index.column());
    case Qt::TextAlignmentRole:
        return int(c.alignment);
    case Qt::BackgroundRole:
        return c.background.isValid() ? QVariant(c.background) : QVariant();
    case Qt::ForegroundRole: {
        const QColor color = rowColor(r);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    default:
        return {};
    }
}

QVariant ListGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole) {
        // A filtered column says so in its heading, or rows seem to be missing for no reason.
        const QString f = filters_.value(section);
        return f.isEmpty() ? columns_[section].caption
                           : QStringLiteral("%1 [筛选: %2]").arg(columns_[section].caption, f);
    }
    if (role == Qt::ToolTipRole && filters_.contains(section))
        return QStringLiteral("只显示含有“%1”的行").arg(filters_.value(section));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ListGridModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // Group headings (source row -1) are never editable, even in an editable column.
    if (index.isValid() && index.column() < columns_.size() && columns_[index.column()].editable &&
        sourceRow(index) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ListGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // The edited value goes through setValue, so the cached sum and the dataChanged signal behave
    // as for a programmatic change.
    setValue(sourceRow(index), index.column(), value);
    return true;
}
