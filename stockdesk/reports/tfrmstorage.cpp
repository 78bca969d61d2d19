#include "tfrmstorage.h"

#include "gridformat.h"
#include "listgrid.h"
#include "messageservice.h"
#include "stockoverview.h"
#include "stockreports.h"
#include "storeerror.h"
#include "waitcursor.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct ColumnText {
    QString caption;
    int width;
};

// Captions and widths by position in each kind's statement; kind 3 keeps the statement's own
// names.
QList<ColumnText> columnTexts(int kind) {
    switch (kind) {
    case StockReports::StockSum:
        return {{u"仓库名称"_s, 90}, {u"产品条码"_s, 100}, {u"名称"_s, 100},
                {u"规格"_s, 100},    {u"生产单位"_s, 120}, {u"库存尺数"_s, 120}};
    case StockReports::Movements:
        // " 类别" with its leading blank, as the ledger always headed it.
        return {{u"条码"_s, 160},    {u"品名"_s, 80},   {u"样号"_s, 100},     {u"地色"_s, 80},
                {u"道数"_s, 100},    {u"规格"_s, 100},  {u"厚度"_s, 110},     {u"尺数"_s, 100},
                {u"生产单位"_s, 70}, {u"单 号"_s, 100}, {u"发生时间"_s, 100}, {u" 类别"_s, 100},
                {u"单 位"_s, 100},   {u"CC"_s, 0}};
    case StockReports::StockDetail:
        return {{u"仓库名称"_s, 90}, {u"条形码"_s, 160}, {u"商品名称"_s, 70},    {u"样号"_s, 90},
                {u"地色"_s, 80},     {u"道数"_s, 50},    {u"规格型号"_s, 110},   {u"厚度"_s, 120},
                {u"尺 数"_s, 100},   {u"单位"_s, 100},   {u"供应商名称"_s, 100}, {u"接收时间"_s, 70}};
    case StockReports::StockBook:
        return {{QString(), 100}, {QString(), 100}, {QString(), 100},
                {QString(), 100}, {QString(), 100}, {QString(), 100}};
    case StockReports::OrderLines:
        return {{u"订单号"_s, 160}, {u"日期"_s, 80},  {u"制单人"_s, 100}, {u"客户"_s, 80},
                {u"条码"_s, 100},   {u"名称"_s, 100}, {u"规格"_s, 110},   {u"道数"_s, 100},
                {u"厚度"_s, 70},    {u"底色"_s, 100}, {u"色样"_s, 80},    {u"备注"_s, 100}};
    default:
        return {};
    }
}

// The summed columns of a kind (footer and group sums).
QList<int> summedColumns(int kind) {
    switch (kind) {
    case StockReports::StockSum:
        return {5};
    case StockReports::Movements:
        return {7};
    case StockReports::StockDetail:
        return {8};
    case StockReports::StockBook:
        return {2, 3, 4, 5};
    default:
        return {};
    }
}

// Where kind 1 keeps the quantity of a line (negative for a stock-out).
constexpr int kMovementQuantity = 7;
constexpr int kMovementSerial = 13;

} // namespace

QString TfrmStorage::caption(int kind) {
    switch (kind) {
    case StockReports::StockSum:
        return u"库存汇总表"_s;
    case StockReports::Movements:
        return u"出入库明细帐"_s;
    case StockReports::StockDetail:
        return u"库存明细表"_s;
    case StockReports::StockBook:
        return u"进销存储表(报表)"_s;
    case StockReports::OrderLines:
        return u"订单汇总"_s;
    default:
        return {};
    }
}

QList<GridColumn> TfrmStorage::columns(int kind) {
    const QList<ColumnText> texts = columnTexts(kind);
    const QList<int> summed = summedColumns(kind);
    QList<GridColumn> out;
    for (int i = 0; i < texts.size(); ++i) {
        GridColumn c = i == 0 ? GridColumn::counted(texts[i].caption, texts[i].width)
                              : GridColumn::plain(texts[i].caption, texts[i].width);
        c.background = QColor(255, 255, 236);
        if (summed.contains(i)) {
            // Quantities read alike on both engines: "1,234.50", whatever text the sum came as.
            c.displayFormat = quantityFormat();
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
            c.footer = GridColumn::Footer::Sum;
            c.footerFormat = quantityFormat();
            c.groupFormat = quantityFormat();
        }
        out << c;
    }
    if (kind == StockReports::Movements) {
        out[kMovementSerial].hidden = true;
        out[kMovementSerial].background = QColor();
    }
    return out;
}

TfrmStorage::TfrmStorage(const WindowContext &context, int kind, QWidget *parent)
    : MdiWindow(context, parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    struct Tool {
        ToolCommand command;
        QString text;
    };
    const QList<Tool> tools = {
        {{u"tbReCalc"_s, u"重新计算(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
          [this] { recompute(); }},
         u"重新计算(F5)"_s},
        {{u"tbColumns"_s, u"列可视选择"_s, QStyle::SP_FileDialogDetailedView, {}, {}}, u"显示列"_s},
        {{u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+S"_s),
          [this] { exportExcel(); }, true},
         u"保存到Excel"_s},
        {{u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_FileDialogContentsView, QKeySequence(u"Alt+P"_s),
          [this] { printReport(true); }},
         u"打印预览"_s},
        {{u"tbPrint"_s, u"打印(Ctrl+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+P"_s),
          [this] { printReport(false); }},
         u"打印"_s},
    };
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    toolBar_ = buildToolBar(commands);
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.text);
        b->setToolButtonStyle(t.command.icon == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly
                                                                      : Qt::ToolButtonTextBesideIcon);
    }
    toolBar_->addSeparator();

    // The date panel: 时间从 the first of this month 到 today.
    auto *dates = new QWidget(toolBar_);
    dates->setObjectName(u"datePanel"_s);
    auto *dl = new QHBoxLayout(dates);
    dl->setContentsMargins(4, 0, 4, 0);
    dtpFrom = new QDateEdit(dates);
    dtpFrom->setObjectName(u"dtpFrom"_s);
    dtpTo = new QDateEdit(dates);
    dtpTo->setObjectName(u"dtpTo"_s);
    const QDate today = QDate::currentDate();
    dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    dtpTo->setDate(today);
    for (QDateEdit *d : {dtpFrom, dtpTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    auto *fromLabel = new QLabel(u"时间从："_s, dates);
    fromLabel->setBuddy(dtpFrom);
    auto *toLabel = new QLabel(u"到："_s, dates);
    toLabel->setBuddy(dtpTo);
    dl->addWidget(fromLabel);
    dl->addWidget(dtpFrom);
    dl->addWidget(toLabel);
    dl->addWidget(dtpTo);
    datePanel_ = toolBar_->addWidget(dates);
    layout->addWidget(toolBar_);

    grid_ = new ListGrid(this);
    grid_->setMultiSelect(true);
    grid_->attachColumnChooser(toolButton(u"tbColumns"_s));
    // The reports are wide lists: across the page they keep their texts on one line.
    grid_->setPrintOrientation(QPageLayout::Landscape);
    layout->addWidget(grid_, 1);

    SetUpKind(kind);
}

bool TfrmStorage::datePanelShown() const {
    return datePanel_->isVisible();
}

void TfrmStorage::SetUpKind(int kind) {
    kind_ = kind;
    const bool scoped = kind == StockReports::StockDetail && !scope_.isAll();
    setWindowTitle(scoped ? caption(kind) + u" - "_s + scope_.name : caption(kind));
    datePanel_->setVisible(StockReports::usesDates(kind));

    QDate from = dtpFrom->date(), to = dtpTo->date();
    StockReports::orderRange(&from, &to);
    shownFrom_ = from;
    shownTo_ = to;

    // A stock-out movement in red; the other kinds in the list's own colour.
    ListGridModel *model = grid_->model();
    if (kind == StockReports::Movements)
        model->setRowColor([model](int row) {
            qint64 q = 0;
            return GridFormat::toTenThousandths(model->value(row, kMovementQuantity), &q) && q < 0
                       ? stockOutColor()
                       : QColor(Qt::black);
        });
    else
        model->setRowColor({});

    StockReports reports(dm());
    StockOverview scopedStock(dm());
    QSqlQuery rows;
    bool ok = false;
    {
        sharedkit::WaitCursor wait;
        ok = scoped ? scopedStock.openStock(scope_, &rows) : reports.open(kind, from, to, &rows);
        if (ok) {
            grid_->load(rows, columns(kind));
            // The fixed widths are the least a column gets: a long name or unit is never cut.
            grid_->widenColumnsToText();
        }
    }
    if (!ok) {
        // The list stays empty, and says why rather than seeming to have nothing to show.
        grid_->setRows({}, {}, {});
        showStoreError(this, scoped ? scopedStock.error() : reports.error());
    }
}

void TfrmStorage::showStockOf(const StockScope &scope) {
    scope_ = scope;
    SetUpKind(kind_);
}

void TfrmStorage::recompute() {
    SetUpKind(kind_);
}

bool TfrmStorage::exportExcel(QString *writtenTo) {
    // Nothing happens on an empty list; otherwise the grid asks for the file and writes it.
    QString path;
    if (!grid_->exportToExcel(windowTitle(), &path))
        return false;
    if (writtenTo)
        *writtenTo = path;
    MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
    return true;
}

void TfrmStorage::printReport(bool preview) {
    // The caption heads every page. The preview (and its PDF) needs no printer; paper asks the
    // printer check first.
    grid_->print(windowTitle(), preview);
}
