/*
 * ListGrid puts a ListGridModel in a tree view, with a draggable header, a group panel above it
 * and a painted footer below it. It keeps these in step by repainting the footer whenever sections
 * move, resize or scroll, or data changes, and by re-applying widths, tree position and spans when
 * the model's shown rows change. Rows reach callers as source rows: view indexes are translated
 * through the model for selection, activation and the current row. The shown columns, in visual
 * order, can be exported to an xlsx workbook written through a temporary file, or printed with
 * widths fitted to the page. One barcode action, shared by every grid, adds an entry to the row
 * menu.
 */
#include "listgrid.h"

#include <sys/stat.h>

#include "deskkit.h"
#include "gridformat.h"
#include "messageservice.h"
#include "printpreview.h"
#include "printtext.h"
#include "programfolder.h"
#include "xlsxbook.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Carries the dragged logical column index, as decimal text, from GridHeader to GroupPanel.
const char *kColumnMime = "application/x-stockdesk-grid-column";

struct BarcodeMenuAction {
    QString caption;
    ListGrid::BarcodeAction run;
    ListGrid::BarcodeAvailable available;
};

// A function-local static holds one action for the whole program; every ListGrid reads it, and
// setBarcodeAction overwrites it for all of them.
BarcodeMenuAction &barcodeMenuAction() {
    static BarcodeMenuAction action;
    return action;
}

// A heading dragged down out of the header goes to the group panel.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setSortIndicatorShown(true);
        setDefaultAlignment(Qt::AlignCenter);
    }

protected:
    // Remembers the logical section under the press, so that a later move knows which column is
    // being dragged.
    void mousePressEvent(QMouseEvent *e) override {
        pressed_ = logicalIndexAt(e->position().toPoint());
        pressPos_ = e->position().toPoint();
        QHeaderView::mousePressEvent(e);
    }
    // A drag starts only with the left button held, after the pointer has moved the start distance
    // and has left the header's rect. Moves and resizes inside the header therefore stay ordinary
    // header actions. pressed_ is reset so that one press gives at most one drag.
    void mouseMoveEvent(QMouseEvent *e) override {
        if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
            !rect().contains(e->position().toPoint())) {
            auto *drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setData(kColumnMime, QByteArray::number(pressed_));
            drag->setMimeData(mime);
            pressed_ = -1;
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

private:
    int pressed_ = -1;
    QPoint pressPos_;
};

// A group row is drawn here in one piece: its arrow and its text from the first shown column
// across the row. QTreeView's own spanned row draws nothing when the query's first column is
// a hidden key, which it nearly always is.
class GridView : public QTreeView {
public:
    GridView(ListGridModel *model, QWidget *parent) : QTreeView(parent), model_(model) {}

protected:
    // Only top-level rows of a grouped model are group rows; child rows, and every row when
    // ungrouped, are drawn by QTreeView.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override {
        if (model_->groupColumn() < 0 || index.parent().isValid()) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        const bool selected =
            selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
        if (selected)
            painter->fillRect(option.rect, palette().brush(QPalette::Highlight));
        // left is the viewport position of the tree column, which the shownChanged handler sets to
        // the first shown column. The arrow fills an indentation-wide box there, and the text runs
        // from it to the viewport's right edge.
        const int left = header()->sectionViewportPosition(treePosition());
        drawBranches(painter, QRect(left, option.rect.top(), indentation(), option.rect.height()), index);
        const QRect text(left + indentation(), option.rect.top(), viewport()->width() - left - indentation(),
                         option.rect.height());
        painter->save();
        painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          model_->groupText(index.row()));
        painter->restore();
    }

private:
    ListGridModel *model_;
};

} // namespace

class GroupPanel : public QLabel {
public:
    explicit GroupPanel(ListGridModel *model, QWidget *parent) : QLabel(parent), model_(model) {
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        setMinimumHeight(24);
        setToolTip(QStringLiteral("拖动列标题到此处按该列分组，单击取消分组"));
        refresh();
    }
    void refresh() {
        const int g = model_->groupColumn();
        setText(g < 0 ? QStringLiteral("拖动列标题到此处按该列分组")
                      : QStringLiteral("分组: [%1]  (单击取消)").arg(model_->column(g).caption));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasFormat(kColumnMime))
            e->acceptProposedAction();
    }
    // The payload is the number GridHeader wrote; GroupPanel accepts only drags of that format
    // (see dragEnterEvent).
    void dropEvent(QDropEvent *e) override {
        model_->setGroupColumn(e->mimeData()->data(kColumnMime).toInt());
        e->acceptProposedAction();
    }
    // Any click on the panel ends grouping, whether or not a group is set.
    void mouseReleaseEvent(QMouseEvent *) override { model_->setGroupColumn(-1); }

private:
    ListGridModel *model_;
};

// The footer row under the columns, kept aligned with the header's sections.
class GridFooter : public QWidget {
public:
    GridFooter(ListGridModel *model, QTreeView *view, QWidget *parent)
        : QWidget(parent), model_(model), view_(view) {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(Qt::blue);
        const QHeaderView *h = view_->header();
        // The view is a sibling, not an ancestor: compare both in screen terms.
        const int offset = view_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
        for (int c = 0; c < model_->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = model_->footerText(c);
            // Each cell follows the header's section position in viewport terms, so scrolling and
            // moved sections shift the footer with the columns; the constructor repaints on
            // exactly those signals.
            const QRect cell(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            if (!text.isEmpty())
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
    }

private:
    ListGridModel *model_;
    QTreeView *view_;
};

ListGrid::ListGrid(QWidget *parent)
    : QWidget(parent), model_(new ListGridModel(this)), view_(new GridView(model_, this)) {
    view_->setHeader(new GridHeader(view_));
    view_->setModel(model_);
    view_->setUniformRowHeights(true); // the view then never measures 100,000 rows one by one
    view_->setRootIsDecorated(false);
    view_->setAlternatingRowColors(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSortingEnabled(true);
    // No column is sorted until the user clicks a heading.
    view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->header()->setStretchLastSection(false);
    view_->header()->setContextMenuPolicy(Qt::CustomContextMenu);

    groupPanel_ = new GroupPanel(model_, this);
    footer_ = new GridFooter(model_, view_, this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(groupPanel_);
    lay->addWidget(view_, 1);
    lay->addWidget(footer_);

    auto refreshFooter = [this] { footer_->update(); };
    connect(view_->header(), &QHeaderView::sectionResized, this, refreshFooter);
    connect(view_->header(), &QHeaderView::sectionMoved, this, refreshFooter);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, refreshFooter);
    // applyColumns runs first so that hidden flags are current when shownColumns picks the tree
    // position. The first groupCount top-level rows are then spanned and expanded, and
    // applyColumns runs again after the tree position changes.
    connect(model_, &ListGridModel::shownChanged, this, [this] {
        footer_->update();
        groupPanel_->refresh();
        view_->setRootIsDecorated(model_->groupColumn() >= 0);
        if (model_->groupColumn() >= 0) {
            // The arrows go in the first shown column, not in a hidden key column.
            applyColumns();
            const QList<int> shown = shownColumns();
            view_->setTreePosition(shown.isEmpty() ? 0 : shown.first());
            for (int g = 0; g < model_->groupCount(); ++g)
                view_->setFirstColumnSpanned(g, QModelIndex(), true);
            view_->expandAll();
        }
        applyColumns();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, refreshFooter);
    // A group row opens and closes with one click anywhere on it, as well as on its arrow.
    view_->setExpandsOnDoubleClick(false);
    // Expansion is per row, so the index is taken at column 0 of the clicked top-level row; child
    // rows and ungrouped grids are ignored.
    connect(view_, &QTreeView::clicked, this, [this](const QModelIndex &idx) {
        if (!idx.isValid() || idx.parent().isValid() || model_->groupColumn() < 0)
            return;
        const QModelIndex group = model_->index(idx.row(), 0);
        view_->setExpanded(group, !view_->isExpanded(group));
    });
    // Only indexes that map to a source row (r >= 0) emit rowActivated.
    connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex &idx) {
        const int r = model_->sourceRow(idx);
        if (r >= 0)
            Q_EMIT rowActivated(r);
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { Q_EMIT currentSourceRowChanged(model_->sourceRow(cur)); });
    // A right click on a row: the row becomes current and gets the row menu, when one applies.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click where there is no source row shows nothing. When fillRowMenu adds nothing, the row
    // still becomes current but no menu appears.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int row = model_->sourceRow(view_->indexAt(pos));
        if (row < 0)
            return;
        setCurrentSourceRow(row);
        QMenu menu(this);
        if (fillRowMenu(&menu, row))
            menu.exec(view_->viewport()->mapToGlobal(pos));
    });
    // Grouping and filter entries appear only over a column; the column chooser is offered even
    // over empty header space.
    connect(view_->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int col = view_->header()->logicalIndexAt(pos);
        QMenu menu(this);
        if (col >= 0) {
            menu.addAction(QStringLiteral("按此列分组"), this, [this, col] { model_->setGroupColumn(col); });
            menu.addAction(QStringLiteral("筛选..."), this, [this, col] {
                bool ok = false;
                const QString text =
                    QInputDialog::getText(this, QStringLiteral("筛选"), model_->column(col).caption,
                                          QLineEdit::Normal, model_->filter(col), &ok);
                if (ok)
                    model_->setFilter(col, text);
            });
            menu.addAction(QStringLiteral("清除筛选"), this, [this] { model_->clearFilters(); });
        }
        menu.addMenu(columnChooser());
        menu.exec(view_->header()->mapToGlobal(pos));
    });
}

// Copies hidden flags and widths from the model's column specs to the view. A column hidden only
// through the chooser therefore shows again.
void ListGrid::applyColumns() {
    for (int c = 0; c < model_->columnCount(); ++c) {
        view_->setColumnHidden(c, model_->column(c).hidden);
        view_->setColumnWidth(c, model_->column(c).width);
    }
    footer_->update();
}

// Specs shorter than the query's record are padded with plain columns whose empty caption stands
// for the field name. Double and Float fields get decimalPattern, unless they already have a
// pattern or are check boxes.
void ListGrid::load(QSqlQuery &query, const QList<GridColumn> &specs) {
    // A decimal column without a pattern of its own reads alike on both engines.
    QList<GridColumn> shown = specs;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        if (i >= shown.size())
            shown << GridColumn::plain(QString(), 80);
        const int type = record.field(i).metaType().id();
        if (shown[i].displayFormat.isEmpty() && !shown[i].checkBox &&
            (type == QMetaType::Double || type == QMetaType::Float))
            shown[i].displayFormat = GridFormat::decimalPattern();
    }
    model_->load(query, shown);
    // The product's code and the unit (a client's or supplier's name) are read whole: a value
    // longer than its column widens it (never narrows it).
    const QFontMetrics body(view_->font());
    // pad allows the focus frame margin on both sides plus 12 px of room.
    const int pad = 2 * view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 12;
    const std::vector<int> &rows = model_->shownRows();
    // Only the first 500 shown rows are measured, and a widened column stops at 360: a code
    // needing 500 px gets 360, and one needing 60 px in an 80 px column changes nothing.
    const int sample = std::min<int>(500, int(rows.size()));
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString caption = model_->column(c).caption;
        if (model_->column(c).hidden || (caption != u"商品编号" && caption != u"单位"))
            continue;
        int need = 0;
        for (int i = 0; i < sample; ++i)
            need = std::max(need, body.horizontalAdvance(model_->displayText(rows[size_t(i)], c)) + pad);
        need = std::min(need, 360);
        if (need > model_->column(c).width) {
            model_->setColumnWidth(c, need);
            view_->setColumnWidth(c, need);
        }
    }
    footer_->update();
}

void ListGrid::setRows(const QStringList &fields, const QList<GridColumn> &specs,
                       std::vector<QVariantList> rows) {
    model_->setRows(fields, specs, std::move(rows));
}

void ListGrid::appendRows(std::vector<QVariantList> rows) {
    if (rows.empty())
        return;
    // last is the source index of the final new row, computed before the append: 10 rows plus 3
    // appended gives 12.
    const int last = model_->sourceRowCount() + int(rows.size()) - 1;
    model_->appendRows(std::move(rows));
    footer_->update();
    // Scrolling lays out every row of the view: once when the event loop comes round, not for
    // each of many rows appended one at a time.
    const bool pending = scrollTo_ >= 0;
    scrollTo_ = last;
    if (!pending)
        QTimer::singleShot(0, this, [this] {
            const QModelIndex at = model_->indexOfSourceRow(std::exchange(scrollTo_, -1));
            if (at.isValid())
                view_->scrollTo(at);
        });
}

void ListGrid::setGroupPanelVisible(bool visible) {
    groupPanel_->setVisible(visible);
}

void ListGrid::setMultiSelect(bool multi) {
    view_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

void ListGrid::setColumnVisible(int column, bool visible) {
    view_->setColumnHidden(column, !visible);
    footer_->update();
}

// Like the widening in load, but for every shown column, with the caption in the header font
// counted too; widths only grow, up to widest.
void ListGrid::widenColumnsToText(int sampleRows, int widest) {
    const QFontMetrics body(view_->font());
    const QFontMetrics head(view_->header()->font());
    const int pad = 2 * view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 12;
    const std::vector<int> &rows = model_->shownRows();
    const int n = std::min<int>(sampleRows, int(rows.size()));
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (model_->column(c).hidden)
            continue;
        int need = head.horizontalAdvance(model_->column(c).caption) + pad;
        for (int i = 0; i < n; ++i)
            need = std::max(need, body.horizontalAdvance(model_->displayText(rows[size_t(i)], c)) + pad);
        need = std::min(need, widest);
        if (need > model_->column(c).width) {
            model_->setColumnWidth(c, need);
            view_->setColumnWidth(c, need);
        }
    }
    footer_->update();
}

// The set removes duplicate source rows, and negative ones from group rows are dropped. The result
// follows the shown order, not the order in which rows were selected.
QList<int> ListGrid::selectedSourceRows() const {
    QSet<int> picked;
    for (const QModelIndex &i : view_->selectionModel()->selectedRows()) {
        const int r = model_->sourceRow(i);
        if (r >= 0)
            picked.insert(r);
    }
    QList<int> rows;
    for (int r : model_->shownRows())
        if (picked.contains(r))
            rows << r;
    return rows;
}

int ListGrid::currentSourceRow() const {
    return model_->sourceRow(view_->currentIndex());
}

// Does nothing when the source row has no index in the view, for instance when a filter hides it.
void ListGrid::setCurrentSourceRow(int sourceRow) {
    const QModelIndex idx = model_->indexOfSourceRow(sourceRow);
    if (idx.isValid()) {
        view_->setCurrentIndex(idx);
        view_->scrollTo(idx);
    }
}

QMenu *ListGrid::columnChooser() {
    // One menu for the grid's life, filled as it opens, so that a button holding it opens it
    // on the first click and always lists the columns of the last load.
    if (!chooser_) {
        chooser_ = new QMenu(QStringLiteral("显示列"), this);
        connect(chooser_, &QMenu::aboutToShow, this, &ListGrid::fillColumnChooser);
        fillColumnChooser();
    }
    return chooser_;
}

// Columns hidden by their spec are never offered. A toggle changes only the view's column, not the
// model's spec, so the next applyColumns can override it.
void ListGrid::fillColumnChooser() {
    chooser_->clear();
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (model_->column(c).hidden)
            continue;
        QAction *a = chooser_->addAction(model_->column(c).caption);
        a->setCheckable(true);
        a->setChecked(!view_->isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) {
            view_->setColumnHidden(c, !on);
            footer_->update();
        });
    }
}

void ListGrid::setBarcodeAction(const QString &caption, BarcodeAction run, BarcodeAvailable available) {
    barcodeMenuAction() = {caption, std::move(run), std::move(available)};
}

const QStringList &ListGrid::barcodeFields() {
    // As the lists name them: document lines, the holding area, the browsing list, the registry
    // and the reports (their Chinese captions are the statements' own names).
    static const QStringList fields = {u"BarCode"_s, u"pBarCode"_s, u"BarRecNo"_s, u"条码"_s,
                                       u"条形码"_s,  u"产品条码"_s, u"ProductNO"_s};
    return fields;
}

// The first field of barcodeFields that the model has decides, even when its value is empty; later
// fields are not tried. The result is empty when itemBarcodes_ is off or the row is out of range.
QString ListGrid::barcodeAt(int sourceRow) const {
    if (!itemBarcodes_ || sourceRow < 0 || sourceRow >= model_->sourceRowCount())
        return {};
    for (const QString &field : barcodeFields()) {
        const int column = model_->fieldIndex(field);
        if (column >= 0)
            return model_->value(sourceRow, column).toString().trimmed();
    }
    return {};
}

// The action is added only when one is set, the row has a barcode and the availability check
// (given this grid) passes. The barcode is captured by value for the action; false leaves the menu
// empty, and the caller then does not show it.
bool ListGrid::fillRowMenu(QMenu *menu, int sourceRow) {
    const BarcodeMenuAction &action = barcodeMenuAction();
    const QString barcode = barcodeAt(sourceRow);
    if (!action.run || barcode.isEmpty() || (action.available && !action.available(this)))
        return false;
    BarcodeAction run = action.run;
    QAction *a = menu->addAction(action.caption, this, [this, run, barcode] { run(this, barcode); });
    a->setObjectName(u"rowBarcodeAction"_s);
    menu->addSeparator();
    menu->addMenu(columnChooser());
    return true;
}

// InstantPopup opens the chooser on the button's first click instead of needing a held press or a
// separate arrow.
void ListGrid::attachColumnChooser(QToolButton *button) {
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(columnChooser());
}

// Walks visual positions and maps each to its logical column, so export and print follow the
// columns as the user arranged them.
QList<int> ListGrid::shownColumns() const {
    QList<int> cols;
    const QHeaderView *h = view_->header();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c))
            cols << c;
    }
    return cols;
}

bool ListGrid::writeXlsx(const ListGridModel &model, const QList<int> &columns, const QString &sheetName,
                         const QString &path, QString *error) {
    // Written beside the target and renamed over it only when complete, so a full disk or a
    // failed write never leaves a half file under the chosen name.
    const QFileInfo target(path);
    // The template puts the temporary file in the target's folder, so the final rename stays on
    // one filesystem.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
    if (!tmp.open()) {
        if (error)
            *error =
                QStringLiteral("不能在 %1 中写文件").arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    const QString tmpPath = tmp.fileName();
    // The file is closed so that XlsxBook can write to that path. tmp keeps the name and, when it
    // goes out of scope, deletes whatever is still at that name; after a successful rename nothing
    // is left there.
    tmp.close();
    XlsxBook book(tmpPath);
    // Sheet names may hold at most 31 characters and none of []:*?/\ .
    QString sheet = sheetName;
    sheet.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    if (!book.isOpen() || !book.addSheet(sheet.left(31))) {
        if (error)
            *error = QStringLiteral("不能创建文件 %1: %2").arg(QDir::toNativeSeparators(path), book.error());
        return false;
    }
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn &c = model.column(columns[i]);
        // Screen pixels become character widths at 7 px each, with at least 6: an 80 px column
        // becomes about 11.4.
        book.setColumnWidth(i, std::max(6.0, c.width / 7.0));
        book.writeText(0, i, c.caption, true);
    }
    int row = 1;
    for (int r : model.shownRows()) {
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            const QVariant v = model.value(r, c);
            const int type = v.typeId();
            // Nulls and byte arrays leave their cells empty.
            if (v.isNull() || type == QMetaType::QByteArray)
                continue;
            // Numeric types, and formatted columns whose text parses, are stored as numbers with
            // the raw value, not the formatted text. For example, 1234.5 under ",0.00" stays a
            // number in the sheet. Everything else is written as the display text.
            if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
                (!model.column(c).displayFormat.isEmpty() && !v.toString().isEmpty())) {
                bool ok = false;
                const double d = v.toString().toDouble(&ok);
                if (ok) {
                    book.writeNumber(row, i, d);
                    continue;
                }
            }
            book.writeText(row, i, model.displayText(r, c));
        }
        ++row;
    }
    if (!book.close()) {
        QFile::remove(tmpPath);
        if (error)
            *error = QStringLiteral("写文件 %1 失败: %2").arg(QDir::toNativeSeparators(path), book.error());
        return false;
    }
    // The temporary file is private (0600); the workbook gets the user's normal permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(tmpPath).constData(), 0666 & ~mask);
    // QFile::rename does not replace an existing file, so any file at the target is removed first;
    // the user has already confirmed the overwrite in exportToExcel.
    QFile::remove(path);
    if (!QFile::rename(tmpPath, path)) {
        QFile::remove(tmpPath);
        if (error)
            *error = QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Returns false without a message when nothing is shown, the user cancels, or the overwrite is
// refused. The proposed name is the program folder's xls/ plus the caption and the day as eight
// digits.
bool ListGrid::exportToExcel(const QString &caption, QString *writtenTo) {
    if (model_->shownCount() == 0)
        return false;
    const QString dir = kit::ProgramFolder::path() + QStringLiteral("xls/");
    QDir().mkpath(dir);
    const QString proposed =
        dir + caption + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
    QString path = MessageService::instance().saveFileName(this, QStringLiteral("保存到Excel"), proposed,
                                                           QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    if (QFileInfo::exists(path) &&
        MessageService::instance().show(
            this, QStringLiteral("确认另存为"),
            QStringLiteral("%1 已存在。\n要替换它吗？").arg(QFileInfo(path).fileName()), QMessageBox::Warning,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString error;
    if (!writeXlsx(*model_, shownColumns(), caption, path, &error)) {
        MessageService::error(this, error);
        return false;
    }
    if (writtenTo)
        *writtenTo = path;
    else // a caller that does not say where the file went leaves it to the grid
        MessageService::info(this, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

// Sizes are in printer pixels: 9 pt at 600 dpi is 75 px, pad is 1.2 mm and the pen is 0.2 mm, but
// at least 1 px. Every shown row and its footer text is measured, so a long list is measured fully
// before anything is drawn.
void ListGrid::render(const ListGridModel &model, const QList<int> &columns, const QString &caption,
                      QPrinter &printer, const QString &reportTitle) {
    QPainter p;
    if (!p.begin(&printer))
        return;
    const QRectF area(QPointF(0, 0),
                      QSizeF(printer.pageLayout().paintRectPixels(printer.resolution()).size()));
    const double dpi = printer.resolution();
    QFont bodyFont;
    bodyFont.setFamilies(PrintText::defaultFamilies());
    bodyFont.setPixelSize(qMax(1, int(9 * dpi / 72.0)));
    QFont titleFont(bodyFont);
    titleFont.setPixelSize(qMax(1, int(14 * dpi / 72.0)));
    titleFont.setBold(true);
    QFont headFont(bodyFont);
    headFont.setBold(true);
    const PrintText body(bodyFont, &printer);
    const PrintText head(headFont, &printer);
    const PrintText title(titleFont, &printer);
    const double pad = 1.2 * dpi / 25.4;
    const double penWidth = qMax(1.0, 0.2 * dpi / 25.4);

    // Each column at least as wide as its widest text, so that a barcode or a unit is never cut.
    // When that is wider than the page, the widest columns give way and their text wraps, but
    // not below their longest run of Latin letters and digits (a barcode stays on one line).
    const std::vector<int> &rows = model.shownRows();
    // widths is each column's wanted width; least is the narrowest it may wrap to, which is its
    // longest unbroken Latin or digit run plus padding, capped at a third of the page.
    QList<double> widths, least;
    // Splits on whitespace and CJK and full-width ranges, so Chinese text can wrap between any
    // characters while a barcode counts as one word.
    auto longestRun = [&](const QString &text) {
        double most = 0;
        for (const QString &word : text.split(
                 QRegularExpression(u"[\\s\\x{2e80}-\\x{9fff}\\x{ff00}-\\x{ffef}]+"_s), Qt::SkipEmptyParts))
            most = qMax(most, body.width(word));
        return most;
    };
    for (int c : columns) {
        double w = head.width(model.column(c).caption);
        double run = 0;
        for (int r : rows) {
            const QString text = model.displayText(r, c);
            w = qMax(w, body.width(text));
            run = qMax(run, longestRun(text));
        }
        w = qMax(w, body.width(model.footerText(c)));
        // Never narrower than on the screen, so that the page looks like the list.
        widths << qMax(w + 2 * pad, std::max(1, model.column(c).width) * dpi / 96.0);
        least << qMin(run + 2 * pad, area.width() / 3);
    }
    auto totalAt = [&](double cap) {
        double sum = 0;
        for (int i = 0; i < widths.size(); ++i)
            sum += qMax(least[i], qMin(widths[i], cap));
        return sum;
    };
    // totalAt only grows as the cap grows, so 40 halvings find the largest cap that fits. Example:
    // on a 1000-wide page with widths 900, 300 and 200 and least 100 each, a cap of 500 gives
    // 500+300+200, which fits, so only the widest column shrinks.
    if (std::accumulate(widths.cbegin(), widths.cend(), 0.0) > area.width()) {
        // The highest cap on column widths that fits the page, found by halving.
        double lo = 0, hi = area.width();
        for (int k = 0; k < 40; ++k) {
            const double mid = (lo + hi) / 2;
            (totalAt(mid) <= area.width() ? lo : hi) = mid;
        }
        for (int i = 0; i < widths.size(); ++i)
            widths[i] = qMax(least[i], qMin(widths[i], lo));
        const double sum = std::accumulate(widths.cbegin(), widths.cend(), 0.0);
        if (sum > area.width()) // even the barcodes do not fit: everything narrows and wraps
            for (double &w : widths)
                w *= area.width() / sum;
    }
    auto cellLines = [&](const PrintText &t, int i, const QString &text) {
        return t.wrap(text, widths[i] - 2 * pad);
    };
    const double lineH = body.lineHeight();
    // The row is as tall as its cell with the most wrapped lines. Borders stay black; a valid ink
    // colours only the text. The height is returned so that the caller can advance y.
    auto drawRow = [&](const PrintText &t, double y, const QList<QStringList> &cells,
                       const QList<Qt::Alignment> &align, const QColor &ink = QColor()) {
        qsizetype most = 1;
        for (const QStringList &l : cells)
            most = qMax(most, l.size());
        const double h = t.lineHeight() * double(most) + pad;
        double x = 0;
        p.setPen(QPen(Qt::black, penWidth));
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF cell(x, y, widths[i], h);
            p.drawRect(cell);
            if (ink.isValid()) // a row in its own colour, as the list shows it
                p.setPen(QPen(ink, penWidth));
            t.draw(p, cell.adjusted(pad, 0, -pad, 0), align[i], cells[i]);
            p.setPen(QPen(Qt::black, penWidth));
            x += widths[i];
        }
        return h;
    };
    // text is any function from a logical column to its string, so the header, the body rows and
    // the footer share one path.
    auto rowCells = [&](const PrintText &t, auto text) {
        QList<QStringList> cells;
        for (int i = 0; i < columns.size(); ++i)
            cells << cellLines(t, i, text(columns[i]));
        return cells;
    };
    QList<Qt::Alignment> centred, bodyAlign, left;
    for (int c : columns) {
        centred << (Qt::AlignHCenter | Qt::AlignVCenter);
        bodyAlign << ((model.column(c).alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        left << (Qt::AlignLeft | Qt::AlignVCenter);
    }
    const QList<QStringList> headCells = rowCells(head, [&](int c) { return model.column(c).caption; });
    // The caption on every page; the report's title (and an empty line) on the first only.
    auto pageHead = [&](bool first) -> double {
        const QStringList titleLines = title.wrap(caption, area.width());
        double top = title.lineHeight() * double(titleLines.size()) + 2 * pad;
        title.draw(p, QRectF(0, 0, area.width(), top), Qt::AlignCenter, titleLines);
        if (first && !reportTitle.isEmpty()) {
            const QStringList reportLines = body.wrap(reportTitle, area.width());
            const double reportH = lineH * double(reportLines.size() + 1);
            body.draw(p, QRectF(0, top, area.width(), reportH), Qt::AlignLeft | Qt::AlignTop, reportLines);
            top += reportH;
        }
        // Returns the y just below the column headings.
        return top + drawRow(head, top, headCells, centred);
    };
    double y = pageHead(true);
    const QList<QStringList> footCells = rowCells(body, [&](int c) { return model.footerText(c); });
    for (int r : rows) {
        const QList<QStringList> cells = rowCells(body, [&](int c) { return model.displayText(r, c); });
        qsizetype most = 1;
        for (const QStringList &l : cells)
            most = qMax(most, l.size());
        // Room is kept for this row and a one-line footer below it; otherwise the row starts a new
        // page with the caption and headings again.
        if (y + lineH * double(most) + pad + lineH + pad > area.height()) {
            printer.newPage();
            y = pageHead(false);
        }
        // An invalid rowColor leaves the text black.
        y += drawRow(body, y, cells, bodyAlign, model.rowColor(r));
    }
    // The footer is drawn once, after the last row, on the last page.
    drawRow(body, y, footCells, left);
    p.end();
}

// The columns are fixed when print is called. The paint function sets printOrientation_ on
// whatever printer it is given before rendering, and always reports success.
void ListGrid::print(const QString &caption, bool preview, const QString &reportTitle) {
    const QList<int> cols = shownColumns();
    const PrintPreview::Paint paint = [this, cols, caption, reportTitle](QPrinter &pr, QString *) {
        pr.setPageOrientation(printOrientation_);
        render(*model_, cols, caption, pr, reportTitle);
        return true;
    };
    if (!preview) {
        PrintPreview::printNow(caption, paint, this);
        return;
    }
    PrintPreview dlg(caption, paint, this);
    MessageService::instance().exec(dlg);
}
