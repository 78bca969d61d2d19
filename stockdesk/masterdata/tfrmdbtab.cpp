/*
 * Builds one list window per kind: a toolbar of commands, a date panel for kind 3 and above, and
 * two grids in a splitter, the lower one showing the lines of the current journal document.
 * setUp() reads the rows, through BaseRecordStore for kinds 0 and 1 or Journals for the other
 * kinds, loads them with the kind's columns from listColumns(), and keeps the current row by its
 * ID from the hidden first column. Journals then fetch the current document's lines through
 * loadLines(), which remembers the shown document in linesFor_. Adding or changing a record runs
 * TfrmDBEdit modally, and each recordSaved() reloads the list.
 */
#include "tfrmdbtab.h"

#include "baserecordstore.h"
#include "commandids.h"
#include "documentopener.h"
#include "gridformat.h"
#include "journals.h"
#include "listgrid.h"
#include "messageservice.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmdbedit.h"

#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The background of every column built through column(), in the list and in the lines.
const QColor kListBackground(255, 255, 236);
// Used as both the cell and the footer format of every quantity column.
const QString kQuantityFormat = u",0.00;-,0.00"_s;

GridColumn column(const QString &caption, int width) {
    GridColumn c = GridColumn::plain(caption, width);
    c.background = kListBackground;
    return c;
}

// A list-coloured column, right-aligned, whose footer sums the column in the quantity format.
GridColumn quantity(const QString &caption, int width) {
    GridColumn c = column(caption, width);
    c.displayFormat = kQuantityFormat;
    c.footer = GridColumn::Footer::Sum;
    c.footerFormat = kQuantityFormat;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The hidden ID, then the captions and widths; the second column counts the rows.
QList<GridColumn> columns(const QList<std::pair<QString, int>> &shown) {
    // Column 0 holds the record or document ID that currentId(), locateId() and rowInk's callers
    // read; width 0 keeps it out of sight.
    GridColumn id = GridColumn::hiddenColumn();
    id.width = 0;
    QList<GridColumn> out = {id};
    for (const auto &[caption, width] : shown)
        out << column(caption, width);
    // Only when at least one caption was given does out[1] exist; columns({}) returns just the
    // hidden ID column.
    if (out.size() > 1) {
        out[1].footer = GridColumn::Footer::Count;
        out[1].footerFormat = u"记录为: #"_s;
    }
    return out;
}

// Kinds without a list, such as 2, get an empty column set.
QList<GridColumn> listColumns(int kind) {
    switch (kind) {
    case 0:
        return columns(
            {{u"条形码"_s, 100}, {u"供应商编号"_s, 120}, {u"供应商名称"_s, 200}, {u"备注"_s, 280}});
    case 1:
        return columns({{u"条形码"_s, 100}, {u"仓库编号"_s, 120}, {u"仓库名称"_s, 200}, {u"备注"_s, 280}});
    case Journals::StockIn:
        return columns({{u"入库单号"_s, 100},
                        {u"入库时间"_s, 80},
                        {u"供应商"_s, 120},
                        {u"仓库"_s, 80},
                        {u"交库人"_s, 80},
                        {u"制单人"_s, 80},
                        {u"备注"_s, 80}});
    case Journals::StockOut:
        return columns({{u"退货单号"_s, 100},
                        {u"退货时间"_s, 80},
                        {u"供应商"_s, 120},
                        {u"仓库"_s, 80},
                        {u"客户收货人"_s, 80},
                        {u"制单人"_s, 80},
                        {u"备注"_s, 80}});
    case Journals::Requisition:
    case Journals::Return: {
        const bool requisition = kind == Journals::Requisition;
        return columns({{requisition ? u"领料单号"_s : u"退料单号"_s, 100},
                        {requisition ? u"领料时间"_s : u"退料时间"_s, 80},
                        {u"仓库"_s, 120},
                        {u"工程编号"_s, 80},
                        {u"生产工序"_s, 80},
                        {u"仓库保管员"_s, 80},
                        {u"制单人"_s, 80},
                        {requisition ? u"领料人"_s : u"退料人"_s, 80},
                        {u"备注"_s, 100}});
    }
    case Journals::StockSummary: {
        QList<GridColumn> c = columns({{u"单 号"_s, 120},
                                       {u"发生时间"_s, 80},
                                       {u"单位"_s, 140},
                                       {u"商品编号"_s, 80},
                                       {u"商品名称"_s, 100},
                                       {u"商品规格"_s, 90}});
        // Quantity followed by one more column makes quantity the last column but one, which
        // rowInk() relies on: here the ID, six captions, quantity and 类别 make 9 columns, so
        // quantity sits at 9 - 2 = 7.
        c << quantity(u"数量"_s, 120) << column(u"类别"_s, 80);
        c[1].countFormat = u",0;-,0"_s; // the summaries group the count's thousands
        return c;
    }
    case Journals::RequisitionSummary: {
        QList<GridColumn> c = columns({{u"领料单号"_s, 120},
                                       {u"领料时间"_s, 80},
                                       {u"商品编号"_s, 80},
                                       {u"商品名称"_s, 100},
                                       {u"商品规格"_s, 90}});
        // Same layout as the stock summary: the ID, five captions, 重量 and 轴数 make 8 columns, and
        // 重量 sits at 8 - 2 = 6.
        c << quantity(u"重量"_s, 120) << column(u"轴数"_s, 80);
        c[1].countFormat = u",0;-,0"_s;
        return c;
    }
    default:
        return {};
    }
}

// Stock-in and stock-out documents share one line layout and every other kind gets the other; both
// end with a summed quantity.
QList<GridColumn> lineColumns(int kind) {
    QList<GridColumn> c;
    if (kind == Journals::StockIn || kind == Journals::StockOut) {
        // The product name wider than the old 100 pixels, so that a usual name is not cut.
        c = columns({{u"商品条型码"_s, 160},
                     {u"商品名称"_s, 180},
                     {u"规格"_s, 120},
                     {u"厚度"_s, 80},
                     {u"道数"_s, 80},
                     {u"地色"_s, 100},
                     {u"样号"_s, 100},
                     {u"单位"_s, 100}});
        c << quantity(u"数量"_s, 100);
    } else {
        c = columns({{u"条形码"_s, 160},
                     {u"商品编号"_s, 100},
                     {u"商品名称"_s, 120},
                     {u"规格"_s, 80},
                     {u"单位"_s, 80}});
        c << quantity(u"数量"_s, 100);
    }
    return c;
}

// Draws each row's text in the ink the window gives it (the view's own when invalid).
class RowInk : public QStyledItemDelegate {
public:
    // `ink` maps a model source row to a text colour; an invalid colour leaves the view's own.
    RowInk(std::function<QColor(int)> ink, QObject *parent)
        : QStyledItemDelegate(parent), ink_(std::move(ink)) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Rows are looked up through ListGridModel's source row, so the colour follows the record
        // when the view sorts or filters; any other model, or no source row, keeps the default
        // style.
        const auto *m = qobject_cast<const ListGridModel *>(index.model());
        const int row = m ? m->sourceRow(index) : -1;
        if (row < 0)
            return;
        const QColor ink = ink_(row);
        if (!ink.isValid())
            return;
        option->palette.setColor(QPalette::Text, ink);
        // Black ink turns white on the selection highlight, and any other ink, such as red, keeps
        // its colour there.
        option->palette.setColor(QPalette::HighlightedText,
                                 ink == QColor(Qt::black) ? QColor(Qt::white) : ink);
    }

private:
    std::function<QColor(int)> ink_;
};

// Any kind but 0 maps to warehouses; the callers only reach this for kinds 0 and 1.
BaseRecordStore::Kind recordKind(int kind) {
    return kind == 0 ? BaseRecordStore::Kind::Supplier : BaseRecordStore::Kind::Warehouse;
}

} // namespace

// Kinds without a caption, such as 2, give an empty window title.
QString TfrmDBTab::captionOf(int kind) {
    switch (kind) {
    case 0:
        return u"供应商资料表"_s;
    case 1:
        return u"仓库资料表"_s;
    case 3:
        return u"入库流水帐"_s;
    case 4:
        return u"出库水帐"_s;
    case 5:
        return u"生产领料流水账"_s;
    case 6:
        return u"生产退料流水帐"_s;
    case 7:
        return u"入库单汇总表"_s;
    case 8:
        return u"领料单汇总表"_s;
    default:
        return {};
    }
}

// Summaries and basic tables have no document window, so they get an empty command.
QString TfrmDBTab::documentCommand(int kind) {
    switch (kind) {
    case Journals::StockIn:
        return CommandId::DuctIn;
    case Journals::StockOut:
        return CommandId::DuctInBack;
    case Journals::Requisition:
        return CommandId::LeadOut;
    case Journals::Return:
        return CommandId::SendOut;
    default:
        return {};
    }
}

// The widgets are built first, then the dates are set, and only then does setUp() run, because the
// journal query reads dtpFrom and dtpTo.
TfrmDBTab::TfrmDBTab(const WindowContext &context, int kind, QWidget *parent)
    : MdiWindow(context, parent), kind_(kind) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"frmDBTab"_s);
    setWindowTitle(captionOf(kind));
    // Basic tables (0, 1) and journals are told apart here; summaries are neither and so get only
    // refresh, export and print.
    const bool tables = kind_ == 0 || kind_ == 1;
    const bool journal = Journals::isJournal(kind_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    struct Tool {
        ToolCommand command;
        QString caption;
    };
    const QList<Tool> tools = {
        {{u"tbRefresh"_s, u"刷新(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
          [this] { refresh(); }},
         u"刷新"_s},
        {{u"tbLocate"_s,
          u"定位：在单据窗口中打开所选单据（双击同样）"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { locate(); }},
         u"定位"_s},
        {{u"tbNew"_s, u"新增(Alt+A)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+A"_s),
          [this] { addRecord(); }, true},
         u"新增"_s},
        {{u"tbModify"_s, u"修改(Alt+E)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+E"_s),
          [this] { changeRecord(); }},
         u"修改"_s},
        {{u"tbDelete"_s, u"删除(Del)"_s, QStyle::SP_CustomBase, QKeySequence(Qt::Key_Delete),
          [this] { deleteRecord(); }},
         u"删除"_s},
        {{u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+S"_s),
          [this] { exportExcel(); }, true},
         u"保存到Excel"_s},
        {{u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+P"_s),
          [this] { printList(true); }},
         u"打印预览"_s},
        {{u"tbPrint"_s, u"打印(Ctrl+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+P"_s),
          [this] { printList(false); }},
         u"打印"_s},
    };
    // buildToolBar() makes the buttons from the commands, then each one is looked up by name to
    // show its caption as plain text.
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    QToolBar *bar = buildToolBar(commands);
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // A button that does not belong to the kind is gone, and so is its key.
    auto keep = [this, bar](const QString &name, bool shown) {
        // Finds the bar action that carries the button and hides it with the button disabled; a
        // separator right before a hidden button is hidden as well, and one is never shown again
        // here.
        QToolButton *b = toolButton(name);
        b->setEnabled(shown);
        const QList<QAction *> actions = bar->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (bar->widgetForAction(actions[i]) != b)
                continue;
            actions[i]->setVisible(shown);
            // The bar in front of the group goes with it.
            if (i > 0 && actions[i - 1]->isSeparator() && !shown)
                actions[i - 1]->setVisible(false);
        }
    };
    // 定位 belongs only to journals, and 新增, 修改 and 删除 only to suppliers and warehouses.
    keep(u"tbLocate"_s, journal);
    keep(u"tbNew"_s, tables);
    keep(u"tbModify"_s, tables);
    keep(u"tbDelete"_s, tables);

    // The date panel after the buttons, on the same row.
    auto *top = new QWidget(this);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 4, 0);
    tl->setSpacing(4);
    tl->addWidget(bar);
    datePanel_ = new QGroupBox(top);
    datePanel_->setObjectName(u"datePanel"_s);
    auto *dl = new QHBoxLayout(datePanel_);
    dl->setContentsMargins(4, 2, 4, 2);
    dtpFrom = new QDateEdit(datePanel_);
    dtpTo = new QDateEdit(datePanel_);
    dtpFrom->setObjectName(u"dtpFrom"_s);
    dtpTo->setObjectName(u"dtpTo"_s);
    for (QDateEdit *d : {dtpFrom, dtpTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    dl->addWidget(new QLabel(u"时间从："_s, datePanel_));
    dl->addWidget(dtpFrom);
    dl->addWidget(new QLabel(u"到："_s, datePanel_));
    dl->addWidget(dtpTo);
    tl->addWidget(datePanel_);
    tl->addStretch(1);
    // Journals and summaries (kind 3 and up) are filtered by the dates; the basic tables ignore
    // them.
    datePanel_->setVisible(kind_ >= 3);
    layout->addWidget(top);

    grid_ = new ListGrid(this);
    grid_->setObjectName(u"grid"_s);
    grid_->setMultiSelect(false);
    lines_ = new ListGrid(this);
    lines_->setObjectName(u"lineGrid"_s);
    lines_->setMultiSelect(false);
    // The lines take two fifths of the height and neither grid can be squeezed to nothing.
    split_ = new QSplitter(Qt::Vertical, this);
    split_->addWidget(grid_);
    split_->addWidget(lines_);
    split_->setStretchFactor(0, 3);
    split_->setStretchFactor(1, 2);
    split_->setChildrenCollapsible(false);
    lines_->setVisible(journal);
    layout->addWidget(split_, 1);

    // Only summaries colour their rows; the delegate is parented to the view, which deletes it
    // with itself.
    if (Journals::isSummary(kind_))
        grid_->view()->setItemDelegate(new RowInk([this](int row) { return rowInk(row); }, grid_->view()));

    // A double click locates in a journal and edits in a basic table; in a summary it does
    // nothing.
    connect(grid_, &ListGrid::rowActivated, this, [this](int) {
        if (Journals::isJournal(kind_))
            locate();
        else if (kind_ == 0 || kind_ == 1)
            changeRecord();
    });
    // The lines follow the current row, whether it was clicked or reached with the keys.
    if (journal)
        connect(grid_, &ListGrid::currentSourceRowChanged, this, [this](int) { loadLines(); });

    // The default range runs from the first day of the current month to today.
    const QDate today = QDate::currentDate();
    dtpTo->setDate(today);
    dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    setUp();
    grid_->view()->setFocus();
}

QColor TfrmDBTab::rowInk(int sourceRow) const {
    if (!Journals::isSummary(kind_))
        return {};
    // The quantity (数量, 重量) is the last column but one.
    const ListGridModel *m = grid_->model();
    // In a 9-column stock summary this is column 7, 数量.
    const int column = m->columnCountAll() - 2;
    // An empty list or a row outside the model gives the view's own colour.
    if (column < 0 || sourceRow < 0 || sourceRow >= m->sourceRowCount())
        return {};
    const QVariant cell = m->value(sourceRow, column);
    qint64 v = 0;
    // The cell is converted to ten-thousandths, so only its sign matters: a null or unconvertible
    // cell turns grey, below zero red, zero or more black.
    if (cell.isNull() || !GridFormat::toTenThousandths(cell, &v))
        return palette().color(QPalette::Disabled, QPalette::Text);
    return v < 0 ? QColor(Qt::red) : QColor(Qt::black);
}

QString TfrmDBTab::currentId() const {
    const int row = grid_->currentSourceRow();
    // The ID is read as a string from hidden column 0; no current row gives an empty string.
    return row >= 0 ? grid_->model()->value(row, 0).toString() : QString();
}

bool TfrmDBTab::locateId(const QString &id) {
    const ListGridModel *m = grid_->model();
    // Only the rows the view shows are searched, so a row hidden by a filter counts as not listed.
    for (int source : m->shownRows()) {
        if (source >= 0 && m->value(source, 0).toString() == id) {
            grid_->setCurrentSourceRow(source);
            grid_->view()->scrollTo(m->indexOfSourceRow(source));
            return true;
        }
    }
    return false;
}

bool TfrmDBTab::setUp() {
    // The current ID is taken before the reload so that the same record can be made current again
    // afterwards.
    const QString keep = currentId();
    QSqlQuery rows;
    QString error;
    bool ok = false;
    // The basic tables list all records; every other kind asks Journals for the rows inside the
    // date range.
    if (kind_ == 0 || kind_ == 1) {
        BaseRecordStore store(dm(), recordKind(kind_));
        ok = store.list(&rows);
        error = store.error();
    } else {
        Journals journals(dm());
        ok = journals.list(kind_, dtpFrom->date(), dtpTo->date(), &rows);
        error = journals.error();
    }
    if (!ok) {
        // The list stays as it was.
        showStoreError(this, error);
        return false;
    }
    grid_->load(rows, listColumns(kind_));
    // When the old row is gone, or there was none, the first shown row becomes current; an empty
    // list leaves no current row.
    if (keep.isEmpty() || !locateId(keep)) {
        if (grid_->model()->shownCount() > 0) {
            const int first = grid_->model()->shownRows().front();
            if (first >= 0)
                grid_->setCurrentSourceRow(first);
        }
    }
    if (Journals::isJournal(kind_)) {
        // Resetting the cache makes loadLines() read again even when the current document is the
        // same one, so changed lines are not kept from before.
        linesFor_ = 0;
        loadLines();
    }
    return true;
}

void TfrmDBTab::refresh() {
    setUp();
}

void TfrmDBTab::loadLines() {
    if (!Journals::isJournal(kind_))
        return;
    const QString id = currentId();
    // No current row is asked for as document -1.
    const int document = id.isEmpty() ? -1 : id.toInt();
    // The lines are read only when the current document changed since the last read.
    if (document == linesFor_)
        return;
    Journals journals(dm());
    QSqlQuery rows;
    // On failure linesFor_ stays as it was, so the next call tries again and the old lines remain
    // shown.
    if (!journals.lines(kind_, document, &rows)) {
        showStoreError(this, journals.error());
        return;
    }
    lines_->load(rows, lineColumns(kind_));
    linesFor_ = document;
}

void TfrmDBTab::locate() {
    if (!Journals::isJournal(kind_))
        return;
    const QString id = currentId();
    if (id.isEmpty() || !shell())
        return;
    QString why;
    // The shell opens, or presumably finds, the document window for the kind's command; a failure
    // with a reason warns the user, and one without a reason is silent.
    DocumentOpener *window = shell()->openWindowAs<DocumentOpener>(documentCommand(kind_), &why);
    if (!window) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    window->openDocument(id);
}

void TfrmDBTab::addRecord() {
    if (kind_ != 0 && kind_ != 1)
        return;
    // Mode(kind_) holds because the editor's supplier and warehouse modes are numbered 0 and 1,
    // like the kinds; id 0 makes it a new record.
    TfrmDBEdit editor(dm(), TfrmDBEdit::Mode(kind_), 0, this);
    // The editor may save several records before it closes; each save reloads the list and makes
    // the saved record current.
    connect(&editor, &TfrmDBEdit::recordSaved, this, [this](int id) {
        if (setUp())
            locateId(QString::number(id));
    });
    MessageService::instance().exec(editor);
}

void TfrmDBTab::changeRecord() {
    if (kind_ != 0 && kind_ != 1)
        return;
    const QString id = currentId();
    if (id.isEmpty())
        return;
    TfrmDBEdit editor(dm(), TfrmDBEdit::Mode(kind_), id.toInt(), this);
    // The editor has already told the user why the record could not be read.
    if (!editor.loaded()) {
        setUp(); // someone else removed it: the list shows that
        return;
    }
    // setUp() keeps the changed record current through its ID.
    connect(&editor, &TfrmDBEdit::recordSaved, this, [this] { setUp(); });
    MessageService::instance().exec(editor);
}

void TfrmDBTab::deleteRecord() {
    if (kind_ != 0 && kind_ != 1)
        return;
    const QString id = currentId();
    if (id.isEmpty())
        return;
    if (!MessageService::ask(this, u"您确定要删除该记录吗？"_s))
        return;
    BaseRecordStore store(dm(), recordKind(kind_));
    BaseRecordStore::Usage usage;
    // InUse shows where the record is still used and leaves it; Failed shows the store's error;
    // only Done reloads, after which the deleted ID is gone and the first shown row becomes
    // current.
    switch (store.remove(id.toInt(), &usage)) {
    case BaseRecordStore::Removal::InUse:
        MessageService::info(this, store.inUseText(usage));
        return;
    case BaseRecordStore::Removal::Failed:
        showStoreError(this, store.error());
        return;
    case BaseRecordStore::Removal::Done:
        break;
    }
    setUp();
}

void TfrmDBTab::exportExcel() {
    // The window title names the export.
    grid_->exportToExcel(windowTitle());
}

void TfrmDBTab::printList(bool preview) {
    // The journals print the range they cover as the report's title.
    QString range;
    // Only the journals (3 to 6) print the range; the summaries print without it, although they
    // are filtered by the same dates.
    if (kind_ >= 3 && kind_ <= 6 && dtpFrom && dtpTo)
        range = u"起始日期: "_s + dtpFrom->date().toString(u"yyyy-MM-dd"_s) + u" 终止日期： "_s +
                dtpTo->date().toString(u"yyyy-MM-dd"_s);
    grid_->print(windowTitle(), preview, range);
}
