/*
 * Shows the stock book as five charts and six tables on four tab pages (distribution, movements,
 * ageing, slow movers), all filled from one load of StockOverview. refresh() reads the date range,
 * period and age bucket edges from the tool bar, loads an Overview into overview_ and then runs
 * the fill methods, each of which swaps in a new chart through freshChart() and rebuilds its table
 * from overview_. Clicks on bars, points and table rows lead to other commands (stock detail,
 * movements, item history), each checked with mayOpen() first. The charts can be written to PNG or
 * PDF or printed through paintCharts()/renderChart(), and the tables to one workbook, a sheet per
 * table.
 */
#include "tfrmstockoverview.h"

#include "commandids.h"
#include "gridcolumn.h"
#include "gridformat.h"
#include "listgrid.h"
#include "messageservice.h"
#include "money.h"
#include "printpreview.h"
#include "programfolder.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmitemhistory.h"
#include "tfrmstorage.h"
#include "waitcursor.h"
#include "xlsxbook.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Coming forward computes anew only when the figures are older than this (a bar that opened a
// list and the way back would otherwise read the book twice).
constexpr qint64 kFreshMs = 2000;
// The size a chart is laid out at for a file or paper, scaled to the page.
constexpr double kPaperChartWidth = 1100.0;

// Used for both the cells and the footer sum of every quantity column, so the total reads in the
// same style as the rows above it.
QString quantityFormat() {
    return u",0.00;-,0.00"_s;
}

// Quantities arrive as integer ten-thousandths (the charts divide the same values by 10000.0, so
// 12500 plots as 1.25); the table gets them as text through Money rather than as a double.
QVariant quantityValue(qint64 tenThousandths) {
    return Money::toText(tenThousandths);
}

// A right-aligned column with a summed footer; `quantity` picks the two-decimal quantity format,
// otherwise whole counts. A non-empty displayFormat is also what writeCell uses to send the column
// to the workbook as a number.
GridColumn numberColumn(const QString &caption, int width, bool quantity) {
    GridColumn c = GridColumn::plain(caption, width);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.footer = GridColumn::Footer::Sum;
    if (quantity) {
        c.displayFormat = quantityFormat();
        c.footerFormat = quantityFormat();
    } else {
        c.displayFormat = u",0"_s;
        c.footerFormat = u",0"_s;
    }
    return c;
}

// The one day format used in the tables, the totals line, the printed notes and the bucket
// caption.
QString dayText(const QDate &d) {
    return d.toString(u"yyyy-MM-dd"_s);
}

// The movement lines take their colour by kind index, wrapping after four, so each kind keeps its
// colour across reloads.
QColor kindColor(int kind) {
    static const QColor colors[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28),
                                    QColor(0xef, 0x6c, 0x00), QColor(0x15, 0x65, 0xc0)};
    return colors[kind % 4];
}

// Animation is off so a chart that is painted to paper or an image right after being filled shows
// its final state, not a frame in between.
QChart *newChart() {
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Views are parented to the window; the charts themselves are swapped in and out of a view by
// freshChart().
QChartView *makeView(QChart *chart, QWidget *parent) {
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(200);
    return view;
}

// Lays a chart out at `geometry` now: the chart settles its axes and labels through posted
// layout requests, which are delivered here before it is painted.
void settle(QChart *chart, const QRectF &geometry) {
    // The loop runs three passes because activating the layout can post further layout requests
    // (axes resizing labels, labels moving the plot area) that only show up after the previous
    // ones are delivered.
    chart->setGeometry(geometry);
    for (int i = 0; i < 3; ++i) {
        if (chart->layout())
            chart->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(chart->scene(), 0);
        QCoreApplication::sendPostedEvents(chart, 0);
    }
}

// A chart laid out at a size of its own and painted into `target`, then given back its size on
// the screen.
void renderChart(QPainter &painter, QChart *chart, const QRectF &target) {
    // Kept so the on-screen chart can be laid back out at its own size afterwards; without the
    // second settle the view would keep showing the paper layout.
    const QRectF shown = chart->geometry();
    // The chart is laid out 1100 units wide with the target's aspect ratio, so text sizes are the
    // same whatever the page; e.g. a 2000×1000 target lays out at 1100×550 and is scaled up
    // twofold when rendered.
    const QSizeF size(kPaperChartWidth, kPaperChartWidth * target.height() / std::max(1.0, target.width()));
    settle(chart, QRectF(QPointF(0, 0), size));
    chart->scene()->render(&painter, target, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
    settle(chart, shown);
}

// A cell of a number column goes to the workbook as a number, any other as the text shown.
void writeCell(XlsxBook &book, int row, int column, const ListGrid *grid, int sourceRow, int field) {
    // Only a column with a display format that parses as ten-thousandths becomes a number, e.g. a
    // stored 12500 is written as 1.25; anything else, including a date or a value that fails to
    // parse, is written as the grid shows it.
    qint64 t = 0;
    if (!grid->model()->column(field).displayFormat.isEmpty() &&
        GridFormat::toTenThousandths(grid->model()->value(sourceRow, field), &t))
        book.writeNumber(row, column, double(t) / 10000.0);
    else
        book.writeText(row, column, grid->model()->displayText(sourceRow, field));
}

} // namespace

// Returns false without a message when there is no shell, so callers can chain it before opening a
// window.
bool TfrmStockOverview::mayOpen(const QString &commandId) {
    if (!shell())
        return false;
    // A bar or a point is a way into another command: the account needs its permission.
    if (!shell()->mayUse(commandId)) {
        MessageService::warn(this, u"您没有被授权使用该功能！"_s);
        return false;
    }
    return true;
}

// Builds the tool bar and its parameter panel first, then the pages, and only then calls
// refresh(), which needs the charts and tables buildPages() creates.
TfrmStockOverview::TfrmStockOverview(const WindowContext &context, QWidget *parent)
    : MdiWindow(context, parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"库存概览"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each command's name is also the key toolButton() looks up below; F5 and the dates, period
    // and buckets all lead to the same refresh().
    const QList<ToolCommand> commands = {
        {u"tbReCalc"_s, u"重新计算(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
         [this] { refresh(); }},
        {u"tbCharts"_s, u"导出图表(Alt+G)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+G"_s),
         [this] { exportCharts(); }, true},
        {u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+S"_s),
         [this] { exportTables(); }},
        {u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_FileDialogContentsView, QKeySequence(u"Alt+P"_s),
         [this] { printPreview(); }},
    };
    toolBar_ = buildToolBar(commands);
    // Parallel to `commands` by index: the buttons show these short texts beside the icon instead
    // of the captions with their shortcuts, so both lists must keep the same order and length.
    const QStringList texts = {u"重新计算"_s, u"导出图表"_s, u"保存到Excel"_s, u"打印预览"_s};
    for (int i = 0; i < commands.size(); ++i) {
        QToolButton *b = toolButton(commands.at(i).name);
        b->setText(texts.at(i));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    toolBar_->addSeparator();

    // The panel: the movements' range and period, the age buckets and the totals.
    auto *panel = new QWidget(toolBar_);
    panel->setObjectName(u"paramPanel"_s);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(4, 0, 4, 0);
    dtpFrom = new QDateEdit(panel);
    dtpFrom->setObjectName(u"dtpFrom"_s);
    dtpTo = new QDateEdit(panel);
    dtpTo->setObjectName(u"dtpTo"_s);
    const QDate now = QDate::currentDate();
    // The range starts as the first day of the current month up to today.
    dtpFrom->setDate(QDate(now.year(), now.month(), 1));
    dtpTo->setDate(now);
    for (QDateEdit *d : {dtpFrom, dtpTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        // Each date edit recomputes on editingFinished, so typing a date reloads once when the
        // edit loses focus or Enter is pressed, not on every keystroke.
        connect(d, &QDateEdit::editingFinished, this, [this] { refresh(); });
    }
    comboPeriod = new QComboBox(panel);
    comboPeriod->setObjectName(u"comboPeriod"_s);
    comboPeriod->addItems({u"按日"_s, u"按月"_s});
    connect(comboPeriod, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Starts with the default edges as text; the field is parsed only in refresh(), so what is
    // typed is not checked until Enter or another reload.
    edtBuckets = new QLineEdit(StockOverview::edgesText(StockOverview::defaultEdges()), panel);
    edtBuckets->setObjectName(u"edtBuckets"_s);
    edtBuckets->setToolTip(u"库龄分段的天数上限，从小到大，以逗号分开"_s);
    // Wide enough for a typical five-edge list plus some padding.
    edtBuckets->setMinimumWidth(fontMetrics().horizontalAdvance(u"30,90,180,365,730"_s) + 16);
    connect(edtBuckets, &QLineEdit::returnPressed, this, [this] { refresh(); });
    // Buddied labels so their mnemonics move focus to the field beside them.
    auto label = [panel](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, panel);
        l->setBuddy(buddy);
        return l;
    };
    pl->addWidget(label(u"时间从："_s, dtpFrom));
    pl->addWidget(dtpFrom);
    pl->addWidget(label(u"到："_s, dtpTo));
    pl->addWidget(dtpTo);
    pl->addWidget(comboPeriod);
    pl->addSpacing(12);
    pl->addWidget(label(u"库龄分段(天)："_s, edtBuckets));
    pl->addWidget(edtBuckets);
    pl->addSpacing(12);
    lblTotals = new QLabel(panel);
    lblTotals->setObjectName(u"lblTotals"_s);
    pl->addWidget(lblTotals);
    toolBar_->addWidget(panel);
    layout->addWidget(toolBar_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    layout->addWidget(pages_, 1);
    buildPages();
    refresh();
}

// Creates the five charts in the order of the chart indices (PlaceChart … SlowChart), which later
// code uses to index charts_ and chartViews_, then the six tables and the four pages in the order
// of the page indices used by showBucket() and writePng().
void TfrmStockOverview::buildPages() {
    for (int i = 0; i < 5; ++i) {
        QChart *chart = newChart();
        chart->setTitle(chartTitle(i));
        charts_ << chart;
        chartViews_ << makeView(chart, this);
    }

    auto makeTable = [this](const QString &name) {
        auto *t = new ListGrid(this);
        t->setObjectName(name);
        return t;
    };
    placeTable_ = makeTable(u"placeTable"_s);
    categoryTable_ = makeTable(u"categoryTable"_s);
    movementTable_ = makeTable(u"movementTable"_s);
    ageingTable_ = makeTable(u"ageingTable"_s);
    bucketItems_ = makeTable(u"bucketItems"_s);
    slowTable_ = makeTable(u"slowTable"_s);

    // 库存分布: the two charts side by side, each with its table below.
    auto *distribution = new QWidget(pages_);
    auto *dg = new QGridLayout(distribution);
    dg->setContentsMargins(2, 2, 2, 2);
    // Each chart view sits above its own table: places on the left, categories on the right, with
    // the charts given three parts of the height to the tables' two.
    dg->addWidget(chartViews_[PlaceChart], 0, 0);
    dg->addWidget(chartViews_[CategoryChart], 0, 1);
    dg->addWidget(placeTable_, 1, 0);
    dg->addWidget(categoryTable_, 1, 1);
    dg->setRowStretch(0, 3);
    dg->setRowStretch(1, 2);
    pages_->addTab(distribution, u"库存分布"_s);

    // 出入库趋势: the lines above their table.
    auto *movements = new QSplitter(Qt::Vertical, pages_);
    movements->addWidget(chartViews_[MovementChart]);
    movements->addWidget(movementTable_);
    movements->setStretchFactor(0, 3);
    movements->setStretchFactor(1, 2);
    // Initial sizes only; the stretch factors decide how extra space is shared when the window
    // grows.
    movements->setSizes({360, 240});
    pages_->addTab(movements, u"出入库趋势"_s);

    // 库龄分析: the chart with its table beside it, the items of a bucket below.
    auto *ageing = new QSplitter(Qt::Vertical, pages_);
    auto *top = new QSplitter(Qt::Horizontal, ageing);
    top->addWidget(chartViews_[AgeingChart]);
    top->addWidget(ageingTable_);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    // The chart gets the larger part, so that its bucket names are read whole.
    top->setSizes({780, 580});
    auto *bottom = new QWidget(ageing);
    auto *bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(2, 2, 2, 2);
    // The caption doubles as the hint until a bucket is listed; showBucket() replaces it with what
    // the list holds.
    bucketCaption_ = new QLabel(u"双击表中的库龄格，或单击图中的柱，列出其中的商品。"_s, bottom);
    bucketCaption_->setObjectName(u"lblBucket"_s);
    bl->addWidget(bucketCaption_);
    bl->addWidget(bucketItems_, 1);
    ageing->addWidget(top);
    ageing->addWidget(bottom);
    ageing->setStretchFactor(0, 3);
    ageing->setStretchFactor(1, 2);
    ageing->setSizes({330, 270});
    pages_->addTab(ageing, u"库龄分析"_s);

    // 呆滞商品: the chart with its table beside it.
    auto *slow = new QSplitter(Qt::Horizontal, pages_);
    slow->addWidget(chartViews_[SlowChart]);
    slow->addWidget(slowTable_);
    slow->setStretchFactor(0, 1);
    slow->setStretchFactor(1, 1);
    slow->setSizes({720, 640});
    pages_->addTab(slow, u"呆滞商品"_s);

    // The tables' own ways out.
    connect(placeTable_, &ListGrid::rowActivated, this, [this](int row) {
        if (row >= 0)
            openPlaceStock(placeTable_->model()->value(row, 0).toInt());
    });
    connect(categoryTable_, &ListGrid::rowActivated, this, [this](int row) {
        if (row >= 0)
            openCategoryStock(categoryTable_->model()->value(row, 0).toInt());
    });
    // Column 0 of the movement table holds the period's date, which opens the movements of that
    // day or month.
    connect(movementTable_, &ListGrid::rowActivated, this, [this](int row) {
        if (row >= 0)
            openMovementsOf(movementTable_->model()->value(row, 0).toDate());
    });
    connect(ageingTable_, &ListGrid::rowActivated, this, [this](int row) {
        if (row < 0)
            return;
        // The column under the double click names the bucket (the first bucket column is 2).
        const int column = ageingTable_->view()->currentIndex().column();
        const int buckets = StockOverview::bucketCount(overview_.edges);
        const QString placeId = ageingTable_->model()->value(row, 0).toString();
        if (column >= 2 && column < 2 + buckets)
            showBucket(column - 2, placeId);
        else if (column == 2 + buckets + 1)
            showBucket(-1, placeId);
    });
    // The bucket list's own rows open the item history of the barcode on the row.
    connect(bucketItems_, &ListGrid::rowActivated, this, [this](int row) { openItemHistory(row); });
}

// Titles the new chart from the current settings, so a change of period is reflected in the
// movement chart's title on the next fill.
QChart *TfrmStockOverview::freshChart(int which) {
    // Every reading draws on a new chart: the axes and series of the last one leave the scene at
    // once (the chart deletes their items only later), so nothing of them is painted on paper.
    QChart *chart = newChart();
    chart->setTitle(chartTitle(which));
    // The view is pointed at the new chart before the old one is scheduled for deletion, so the
    // view never holds a chart that is going away.
    QChart *old = chartViews_[which]->chart();
    chartViews_[which]->setChart(chart);
    charts_[which] = chart;
    if (old)
        old->deleteLater();
    return chart;
}

// Indexed by the chart indices; any other value gives an empty title.
QString TfrmStockOverview::chartTitle(int which) const {
    switch (which) {
    case PlaceChart:
        return u"各仓库库存"_s;
    case CategoryChart:
        return u"各类别库存"_s;
    case MovementChart:
        return u"出入库件数（%1）"_s.arg(comboPeriod->currentIndex() == 1 ? u"按月"_s : u"按日"_s);
    case AgeingChart:
        return u"库龄分布（件数）"_s;
    case SlowChart:
        return u"呆滞商品（平均库龄，天）"_s;
    default:
        return {};
    }
}

// Reloads on activation only after a first load, not during one, and only when the figures are
// more than kFreshMs old: returning 1.5 s after a click opened another list keeps the figures,
// returning after 3 s reloads them. The reload is posted so it runs after the activation has been
// handled.
bool TfrmStockOverview::event(QEvent *event) {
    // Coming forward shows the book as it is now.
    if (event->type() == QEvent::WindowActivate && loadedOnce_ && !loading_ && sinceLoad_.isValid() &&
        sinceLoad_.elapsed() > kFreshMs)
        QTimer::singleShot(0, this, [this] { refresh(); });
    return MdiWindow::event(event);
}

// Returns false without doing anything while a load is under way, so an activation or a date edit
// that fires during the wait cursor cannot start a second load.
bool TfrmStockOverview::refresh() {
    if (loading_)
        return false;
    QList<int> edges;
    QString why;
    // Bad edges stop the reload before anything is read, and focus goes back to the field with the
    // reason shown.
    if (!StockOverview::parseEdges(edtBuckets->text(), &edges, &why)) {
        // The typed buckets stay for correcting; the figures shown stay too.
        MessageService::warn(this, why);
        edtBuckets->setFocus();
        return false;
    }
    OverviewRequest request;
    // Ages are counted to today(), and the request carries the edges as parsed, not the field's
    // text, so later bucket listings use the same edges the figures were built with.
    request.today = today();
    request.from = dtpFrom->date();
    request.to = dtpTo->date();
    request.period =
        comboPeriod->currentIndex() == 1 ? OverviewRequest::Period::Month : OverviewRequest::Period::Day;
    request.edges = edges;

    // Set before the load and cleared on both exits below; the WaitCursor is scoped to the load
    // alone.
    loading_ = true;
    StockOverview store(dm());
    Overview figures;
    bool ok = false;
    {
        sharedkit::WaitCursor wait;
        ok = store.load(request, &figures);
    }
    // The time of the attempt is kept even when the load fails, so a failed load is not retried by
    // every activation within kFreshMs.
    loadedOnce_ = true;
    sinceLoad_.start();
    if (!ok) {
        loading_ = false;
        // On failure every chart and table is emptied rather than left showing figures from an
        // earlier load.
        clearFigures();
        showStoreError(this, store.error());
        return false;
    }
    // The fill methods all read overview_, so it must be assigned before they run; each replaces
    // its chart and rewrites its table.
    overview_ = figures;
    fillDistribution();
    fillMovements();
    fillAgeing();
    fillSlowMovers();
    // The total count is formatted with a Chinese locale for its digit grouping; the quantity goes
    // through Money like the tables.
    lblTotals->setText(u"在库 %1 件，数量 %2；库龄计至 %3"_s.arg(
        QLocale(QLocale::Chinese).toString(overview_.totalItems()), Money::format(overview_.totalQuantity()),
        dayText(overview_.today)));
    // A bucket listed before is listed anew, or cleared when the buckets changed.
    bucketList_.clear();
    bucketItems_->setRows({}, {}, {});
    loading_ = false;
    return true;
}

// Leaves every chart empty but titled and every table without fields or columns, so the export and
// print paths meet no stale data.
void TfrmStockOverview::clearFigures() {
    overview_ = Overview();
    for (int i = 0; i < charts_.size(); ++i)
        freshChart(i);
    for (ListGrid *t : tables())
        t->setRows({}, {}, {});
    bucketList_.clear();
    lblTotals->clear();
}

// The order here is the order of the sheets in the workbook export.
QList<ListGrid *> TfrmStockOverview::tables() const {
    return {placeTable_, categoryTable_, movementTable_, ageingTable_, bucketItems_, slowTable_};
}

// Used as the workbook's sheet names; a table not in the list gets an empty title.
QString TfrmStockOverview::tableTitle(const ListGrid *table) const {
    if (table == placeTable_)
        return u"各仓库库存"_s;
    if (table == categoryTable_)
        return u"各类别库存"_s;
    if (table == movementTable_)
        return u"出入库趋势"_s;
    if (table == ageingTable_)
        return u"库龄分布"_s;
    if (table == bucketItems_)
        return u"库龄商品"_s;
    if (table == slowTable_)
        return u"呆滞商品"_s;
    return {};
}

// Both distribution charts are built the same way from their list of StockBar: the side's `place`
// flag decides whether a click opens the stock of a warehouse or of a category.
void TfrmStockOverview::fillDistribution() {
    struct Side {
        QChart *chart;
        ListGrid *table;
        const QList<StockBar> *bars;
        QString heading;
        bool place;
    };
    const QList<Side> sides = {
        {freshChart(PlaceChart), placeTable_, &overview_.byPlace, u"仓库"_s, true},
        {freshChart(CategoryChart), categoryTable_, &overview_.byCategory, u"类别"_s, false},
    };
    for (const Side &s : sides) {
        // Items as bars on the left axis, the quantity as a line on the right one.
        auto *items = new QBarSet(u"件数"_s);
        auto *quantity = new QLineSeries;
        quantity->setName(u"库存数量"_s);
        quantity->setPointsVisible(true);
        QStringList names;
        // Running maxima for the two value axes, in items and in whole quantity units.
        qint64 mostItems = 0;
        double mostQuantity = 0;
        std::vector<QVariantList> rows;
        for (int i = 0; i < s.bars->size(); ++i) {
            const StockBar &b = s.bars->at(i);
            names << b.name;
            *items << double(b.items);
            quantity->append(i, double(b.quantity) / 10000.0);
            mostItems = std::max(mostItems, b.items);
            mostQuantity = std::max(mostQuantity, double(b.quantity) / 10000.0);
            // The first value is the bar's index, written to the hidden column 0 so a row double
            // click can reach the same StockBar as a bar click.
            rows.push_back({i, b.id, b.name, b.items, quantityValue(b.quantity), b.reserved});
        }
        auto *series = new QBarSeries;
        series->append(items);
        series->setLabelsVisible(true);
        s.chart->addSeries(series);
        s.chart->addSeries(quantity);
        auto *x = new QBarCategoryAxis;
        x->append(names);
        s.chart->addAxis(x, Qt::AlignBottom);
        auto *yItems = new QValueAxis;
        yItems->setLabelFormat(u"%d"_s);
        // The items axis runs to the largest value plus a tenth plus one, at least 1: 45 items
        // gives 0–50 before applyNiceNumbers() rounds it, and an empty list gives 0–1.
        yItems->setRange(0, std::max<qint64>(1, mostItems + mostItems / 10 + 1));
        yItems->applyNiceNumbers();
        auto *yQuantity = new QValueAxis;
        yQuantity->setLabelFormat(u"%.0f"_s);
        // The quantity axis keeps a tenth of headroom above the largest quantity and at least 1
        // when there is none.
        yQuantity->setRange(0, std::max(1.0, mostQuantity * 1.1));
        yQuantity->applyNiceNumbers();
        yQuantity->setGridLineVisible(false);
        s.chart->addAxis(yItems, Qt::AlignLeft);
        s.chart->addAxis(yQuantity, Qt::AlignRight);
        // Both series share the category axis; the bars use the left axis and the line the right
        // one, so counts and quantities each keep their own scale.
        series->attachAxis(x);
        series->attachAxis(yItems);
        quantity->attachAxis(x);
        quantity->attachAxis(yQuantity);
        const bool place = s.place;
        // A bar's index is its position in the StockBar list, as are the line's x values, so
        // either click lands on the same entry.
        connect(items, &QBarSet::clicked, this,
                [this, place](int index) { place ? openPlaceStock(index) : openCategoryStock(index); });
        connect(quantity, &QLineSeries::clicked, this, [this, place](const QPointF &p) {
            // A click near a point gives a fractional x; rounding to the nearest integer picks the
            // nearest category, e.g. 2.4 opens index 2.
            const int index = int(std::lround(p.x()));
            place ? openPlaceStock(index) : openCategoryStock(index);
        });

        // The first two columns (row index and id) are hidden; the name column is the counted one.
        QList<GridColumn> columns = {GridColumn::hiddenColumn(),
                                     GridColumn::hiddenColumn(),
                                     GridColumn::counted(s.heading, 120),
                                     numberColumn(u"件数"_s, 70, false),
                                     numberColumn(u"库存数量"_s, 110, true),
                                     numberColumn(u"已订件数"_s, 70, false)};
        s.table->setRows({u"Row"_s, u"ID"_s, u"Name"_s, u"Items"_s, u"Quantity"_s, u"Reserved"_s}, columns,
                         std::move(rows));
        s.table->widenColumnsToText();
    }
}

// Returns every day or every first of a month from the loaded `from` to `to`, or nothing when
// either date is invalid. In month mode it starts on the first of `from`'s month, so a range
// starting mid-month still includes that month; a 31-day range in day mode gives 31 dates.
QList<QDate> TfrmStockOverview::periods() const {
    QList<QDate> out;
    if (!overview_.from.isValid() || !overview_.to.isValid())
        return out;
    const bool months = overview_.period == OverviewRequest::Period::Month;
    QDate d = months ? QDate(overview_.from.year(), overview_.from.month(), 1) : overview_.from;
    // The 5000-entry cap bounds the list, and with it the chart's points, however wide the range.
    while (d <= overview_.to && out.size() < 5000) {
        out << d;
        d = months ? d.addMonths(1) : d.addDays(1);
    }
    return out;
}

void TfrmStockOverview::fillMovements() {
    QChart *chart = freshChart(MovementChart);
    const bool months = overview_.period == OverviewRequest::Period::Month;
    // Maps each period to its index in overview_.movements so periods without movements can be
    // told apart and plotted as zero.
    QHash<QDate, int> at;
    for (int i = 0; i < overview_.movements.size(); ++i)
        at.insert(overview_.movements.at(i).period, i);
    const QList<QDate> all = periods();
    qint64 most = 0;
    auto *x = new QDateTimeAxis;
    x->setFormat(months ? u"yyyy-MM"_s : u"MM-dd"_s);
    // One tick per period, but at least 2 and at most 13: a 31-day range gets 13 ticks, a single
    // day gets 2.
    x->setTickCount(std::clamp(int(all.size()), 2, 13));
    if (!all.isEmpty())
        x->setRange(all.first().startOfDay(), all.last().startOfDay());
    auto *y = new QValueAxis;
    y->setLabelFormat(u"%d"_s);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // One line per movement kind, each with a point for every period in periods(), so all lines
    // share the same x positions.
    for (int k = 0; k < MovementPoint::kKinds; ++k) {
        auto *line = new QLineSeries;
        line->setName(StockOverview::kindText(MovementPoint::Kind(k)));
        line->setPointsVisible(true);
        line->setColor(kindColor(k));
        for (const QDate &d : all) {
            // A period missing from the loaded movements counts as 0 for every kind.
            const qint64 n = at.contains(d) ? overview_.movements.at(at.value(d)).items[size_t(k)] : 0;
            most = std::max(most, n);
            // Points are placed at the start of the period's day in milliseconds since the epoch,
            // the unit the date-time axis expects.
            line->append(double(d.startOfDay().toMSecsSinceEpoch()), double(n));
        }
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        // The click gives a position in milliseconds; the handler picks the period whose start of
        // day is nearest to it, so a click between two days opens the closer one.
        connect(line, &QLineSeries::clicked, this, [this](const QPointF &p) {
            // The period nearest the click.
            const QList<QDate> ps = periods();
            QDate best;
            qint64 gap = std::numeric_limits<qint64>::max();
            for (const QDate &d : ps) {
                const qint64 g = std::llabs(qint64(d.startOfDay().toMSecsSinceEpoch()) - qint64(p.x()));
                if (g < gap) {
                    gap = g;
                    best = d;
                }
            }
            if (best.isValid())
                openMovementsOf(best);
        });
    }
    // Same headroom rule as the distribution charts: the largest count plus a tenth plus one, at
    // least 1.
    y->setRange(0, std::max<qint64>(1, most + most / 10 + 1));
    y->applyNiceNumbers();

    QList<GridColumn> columns = {GridColumn::counted(months ? u"月份"_s : u"日期"_s, 90)};
    QStringList fields = {u"Period"_s};
    for (int k = 0; k < MovementPoint::kKinds; ++k) {
        // Takes the last two characters of the kind's text as the prefix of its count and quantity
        // column captions.
        const QString kind = StockOverview::kindText(MovementPoint::Kind(k)).right(2);
        columns << numberColumn(kind + u"件数"_s, 70, false) << numberColumn(kind + u"数量"_s, 100, true);
        fields << u"Items%1"_s.arg(k) << u"Quantity%1"_s.arg(k);
    }
    std::vector<QVariantList> rows;
    // Unlike the chart, the table lists only the periods that had movements.
    for (const MovementPoint &p : overview_.movements) {
        QVariantList row{p.period};
        for (int k = 0; k < MovementPoint::kKinds; ++k)
            row << p.items[size_t(k)] << quantityValue(p.quantity[size_t(k)]);
        rows.push_back(row);
    }
    // The period column must not be treated as a number: with an empty display format the grid
    // shows the date and writeCell() writes it to the workbook as text.
    columns[0].displayFormat.clear();
    movementTable_->setRows(fields, columns, std::move(rows));
    movementTable_->widenColumnsToText();
}

void TfrmStockOverview::fillAgeing() {
    QChart *chart = freshChart(AgeingChart);
    const QList<int> &edges = overview_.edges;
    const int buckets = StockOverview::bucketCount(edges);
    // Set when any warehouse has undated items; only then does the chart get a last category for
    // them.
    bool undated = false;
    for (const AgeingRow &r : overview_.ageing)
        undated = undated || r.undated > 0;
    QStringList labels;
    for (int b = 0; b < buckets; ++b)
        labels << StockOverview::bucketLabel(edges, b);
    if (undated)
        labels << StockOverview::bucketLabel(edges, -1);

    auto *series = new QStackedBarSeries;
    qint64 most = 0;
    // Per-category totals across all warehouses, since the stacked bars reach the sum of their
    // sets; the y axis is sized from the tallest stack.
    QList<qint64> stacked(labels.size(), 0);
    for (const AgeingRow &r : overview_.ageing) {
        // One bar set per warehouse, stacked within each age bucket; the set carries one value per
        // bucket and, when `undated`, one more.
        auto *set = new QBarSet(r.placeName);
        for (int b = 0; b < buckets; ++b) {
            *set << double(r.items.at(b));
            stacked[b] += r.items.at(b);
        }
        if (undated) {
            *set << double(r.undated);
            stacked[buckets] += r.undated;
        }
        series->append(set);
        const QString placeId = r.placeId;
        connect(set, &QBarSet::clicked, this,
                [this, placeId, buckets](int index) { showBucket(index < buckets ? index : -1, placeId); });
    }
    for (qint64 n : stacked)
        most = std::max(most, n);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    auto *y = new QValueAxis;
    y->setLabelFormat(u"%d"_s);
    y->setRange(0, std::max<qint64>(1, most + most / 10 + 1));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);

    // The table: a warehouse a row, a bucket a column, then the total and the undated items.
    QList<GridColumn> columns = {GridColumn::hiddenColumn(), GridColumn::counted(u"仓库"_s, 100)};
    QStringList fields = {u"PlaceID"_s, u"PlaceName"_s};
    for (int b = 0; b < buckets; ++b) {
        columns << numberColumn(StockOverview::bucketLabel(edges, b), 80, false);
        fields << u"Bucket%1"_s.arg(b);
    }
    // The table always has the total and undated columns; the total includes the undated items.
    columns << numberColumn(u"合计"_s, 70, false)
            << numberColumn(StockOverview::bucketLabel(edges, -1), 90, false);
    fields << u"Total"_s << u"Undated"_s;
    std::vector<QVariantList> rows;
    for (const AgeingRow &r : overview_.ageing) {
        QVariantList row{r.placeId, r.placeName};
        qint64 total = r.undated;
        for (int b = 0; b < buckets; ++b) {
            row << r.items.at(b);
            total += r.items.at(b);
        }
        row << total << r.undated;
        rows.push_back(row);
    }
    ageingTable_->setRows(fields, columns, std::move(rows));
    // The undated column is the last field and is hidden when no warehouse has undated items; the
    // bucket-column numbering used by the double click handler is unchanged either way.
    ageingTable_->setColumnVisible(int(fields.size()) - 1, undated);
    ageingTable_->widenColumnsToText();
}

// A horizontal bar of average age per slow mover; the table lists the same items in their loaded
// order with their counts, quantity and ages.
void TfrmStockOverview::fillSlowMovers() {
    QChart *chart = freshChart(SlowChart);
    auto *set = new QBarSet(u"平均库龄（天）"_s);
    QStringList names;
    double most = 0;
    // The longest sitting at the top: a horizontal axis lists its first category at the bottom.
    for (int i = int(overview_.slowMovers.size()) - 1; i >= 0; --i) {
        const SlowMover &m = overview_.slowMovers.at(i);
        // The product name with its specs when there are any, so two specs of one product get
        // separate bars.
        names << (m.specs.isEmpty() ? m.name : m.name + u" "_s + m.specs);
        *set << m.averageDays;
        most = std::max(most, m.averageDays);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    auto *y = new QBarCategoryAxis;
    y->append(names);
    auto *x = new QValueAxis;
    x->setTitleText(u"天"_s);
    x->setLabelFormat(u"%d"_s);
    // The day axis keeps 15% headroom above the longest average so value labels fit beyond the
    // bars; at least 1 when the list is empty.
    x->setRange(0, std::max(1.0, most * 1.15));
    x->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(y);
    series->attachAxis(x);
    // The legend is hidden: there is only one bar set, named by the axis title.
    chart->legend()->setVisible(false);

    QList<GridColumn> columns = {
        GridColumn::counted(u"品名"_s, 100),     GridColumn::plain(u"规格"_s, 80),
        numberColumn(u"件数"_s, 60, false),      numberColumn(u"库存数量"_s, 100, true),
        GridColumn::plain(u"最早入库"_s, 90),    GridColumn::plain(u"最长库龄(天)"_s, 90),
        GridColumn::plain(u"平均库龄(天)"_s, 90)};
    // The two age columns are plain columns, so they are aligned right by hand to read like the
    // number columns.
    columns[5].alignment = columns[6].alignment = Qt::AlignRight | Qt::AlignVCenter;
    std::vector<QVariantList> rows;
    for (const SlowMover &m : overview_.slowMovers)
        rows.push_back({m.name, m.specs, m.items, quantityValue(m.quantity), dayText(m.oldest), m.oldestDays,
                        QString::number(m.averageDays, 'f', 1)});
    slowTable_->setRows({u"ProductName"_s, u"Specs"_s, u"Items"_s, u"Quantity"_s, u"Oldest"_s,
                         u"OldestDays"_s, u"MeanDays"_s},
                        columns, std::move(rows));
    slowTable_->widenColumnsToText();
}

// Checks the permission, opens the stock detail window and hands it the scope. When the window
// cannot open, the reason is shown only if one was given.
void TfrmStockOverview::openStock(const StockScope &scope) {
    if (!mayOpen(CommandId::StorageDetail))
        return;
    QString why;
    auto *report = shell()->openWindowAs<TfrmStorage>(CommandId::StorageDetail, &why);
    if (!report) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    report->showStockOf(scope);
}

// Index as from a bar, a line point or the hidden column 0; an index outside the loaded list does
// nothing.
void TfrmStockOverview::openPlaceStock(int index) {
    if (index < 0 || index >= overview_.byPlace.size())
        return;
    const StockBar &b = overview_.byPlace.at(index);
    openStock({StockScope::By::Place, b.id, b.name});
}

void TfrmStockOverview::openCategoryStock(int index) {
    if (index < 0 || index >= overview_.byCategory.size())
        return;
    const StockBar &b = overview_.byCategory.at(index);
    openStock({StockScope::By::Category, b.id, b.name});
}

// Opens the movement window over one period: the day itself, or in month mode the whole month,
// from the first to the day before the next month's first (the 30th in a 30-day month). The window
// is recomputed after both dates are set.
void TfrmStockOverview::openMovementsOf(const QDate &period) {
    if (!period.isValid() || !mayOpen(CommandId::Movement))
        return;
    QString why;
    auto *report = shell()->openWindowAs<TfrmStorage>(CommandId::Movement, &why);
    if (!report) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    const bool months = overview_.period == OverviewRequest::Period::Month;
    report->fromBox()->setDate(period);
    report->toBox()->setDate(months ? period.addMonths(1).addDays(-1) : period);
    report->recompute();
}

// Lists the items of one bucket (or the undated ones for -1) in one warehouse. Ages are counted to
// the loaded overview's day and with its edges, so the list matches the figures shown even if the
// field was edited since; the field's text is not read.
void TfrmStockOverview::showBucket(int bucket, const QString &placeId) {
    OverviewRequest request;
    request.today = overview_.today.isValid() ? overview_.today : today();
    request.edges = overview_.edges;
    StockOverview store(dm());
    QList<AgedItem> items;
    bool ok = false;
    {
        sharedkit::WaitCursor wait;
        ok = store.bucketItems(request, bucket, placeId, &items);
    }
    // A failed listing leaves the previous list and caption as they were.
    if (!ok) {
        showStoreError(this, store.error());
        return;
    }
    bucketList_ = items;
    // When no ageing row has the given place id, the caption names all warehouses.
    QString place = u"全部仓库"_s;
    for (const AgeingRow &r : overview_.ageing)
        if (r.placeId == placeId)
            place = r.placeName;
    bucketCaption_->setText(u"%1，库龄 %2：%3 件（双击一行查看单品追溯）"_s.arg(
        place, StockOverview::bucketLabel(request.edges, bucket), QString::number(items.size())));
    QList<GridColumn> columns = {GridColumn::counted(u"条码"_s, 130),  GridColumn::plain(u"品名"_s, 90),
                                 GridColumn::plain(u"规格"_s, 80),     GridColumn::plain(u"仓库"_s, 80),
                                 GridColumn::plain(u"入库日期"_s, 90), GridColumn::plain(u"库龄(天)"_s, 70),
                                 GridColumn::plain(u"最后单据"_s, 80), GridColumn::plain(u"单号"_s, 110),
                                 GridColumn::plain(u"单据日期"_s, 90)};
    columns[5].alignment = Qt::AlignRight | Qt::AlignVCenter;
    std::vector<QVariantList> rows;
    for (const AgedItem &i : items)
        rows.push_back({i.barcode, i.product, i.specs, i.placeName, dayText(i.received), i.days, i.lastKind,
                        i.lastNumber, dayText(i.lastDate)});
    // The barcode field is named so that the row menu offers the item's history.
    bucketItems_->setRows({u"BarCode"_s, u"ProductName"_s, u"Specs"_s, u"PlaceName"_s, u"RecDate"_s,
                           u"Days"_s, u"LastKind"_s, u"LastNo"_s, u"LastDate"_s},
                          columns, std::move(rows));
    bucketItems_->widenColumnsToText();
    // Brings the ageing page forward, which matters when the listing was started from elsewhere.
    pages_->setCurrentIndex(Ageing);
}

// `itemRow` is a row of the model's source rows, checked against their count before the barcode is
// read.
void TfrmStockOverview::openItemHistory(int itemRow) {
    if (itemRow < 0 || itemRow >= bucketItems_->model()->sourceRowCount())
        return;
    const QString barcode = bucketItems_->barcodeAt(itemRow);
    if (barcode.isEmpty() || !mayOpen(CommandId::ItemHistory))
        return;
    QString why;
    auto *history = shell()->openWindowAs<TfrmItemHistory>(CommandId::ItemHistory, &why);
    if (!history) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    history->showBarcode(barcode);
}

// Paints each chart on its own page of `device`: a bold title, a note line with the age date (and
// the date range on the movement chart), then the chart in the rest of the page. `error` is
// written only when painting cannot begin.
bool TfrmStockOverview::paintCharts(QPagedPaintDevice &device, QString *error) {
    QPainter p;
    if (!p.begin(&device)) {
        *error = u"无法在打印设备上绘图。"_s;
        return false;
    }
    const QRectF page(0, 0, device.width(), device.height());
    QFont titleFont = font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    QFont noteFont = font();
    noteFont.setPointSize(9);
    for (int i = 0; i < charts_.size(); ++i) {
        if (i > 0)
            device.newPage();
        p.setFont(titleFont);
        const QFontMetricsF tm(titleFont, &device);
        // The title and note bands are 1.6 lines high in their font as measured on the device, so
        // the spacing follows the device's resolution.
        QRectF head(page.left(), page.top(), page.width(), tm.height() * 1.6);
        p.drawText(head, Qt::AlignHCenter | Qt::AlignTop, windowTitle() + u" — "_s + chartTitle(i));
        p.setFont(noteFont);
        const QFontMetricsF nm(noteFont, &device);
        QRectF note(page.left(), head.bottom(), page.width(), nm.height() * 1.6);
        QString range;
        if (i == MovementChart)
            range = u"时间从 %1 到 %2，"_s.arg(dayText(overview_.from), dayText(overview_.to));
        p.drawText(note, Qt::AlignHCenter | Qt::AlignTop,
                   range + u"库龄计至 %1"_s.arg(dayText(overview_.today)));
        // The chart is laid out at the paper width and scaled into what is left below the note,
        // then laid back out at its screen size.
        renderChart(p, charts_.at(i),
                    QRectF(page.left(), note.bottom(), page.width(), page.bottom() - note.bottom()));
    }
    p.end();
    return true;
}

// Writes every chart to an A4 landscape PDF at 300 dpi with 12 mm margins, one chart a page.
bool TfrmStockOverview::writePdf(const QString &path, QString *error) {
    QPdfWriter pdf(path);
    pdf.setTitle(windowTitle());
    pdf.setCreator(u"StockDesk"_s);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    if (!paintCharts(pdf, error))
        return false;
    // The painter reports no write failure, so the file is checked afterwards: missing or empty
    // counts as not written.
    if (!QFileInfo(path).exists() || QFileInfo(path).size() == 0) {
        *error = u"文件 %1 没有写成。"_s.arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Writes the charts of one page as a single PNG, each chart 1200×700 side by side: the
// distribution page gives a 2400×700 image, any other page one chart. A page index not listed
// falls to the slow-mover chart.
bool TfrmStockOverview::writePng(int page, const QString &path, QString *error) {
    QList<int> which;
    switch (page) {
    case Distribution:
        which = {PlaceChart, CategoryChart};
        break;
    case Movements:
        which = {MovementChart};
        break;
    case Ageing:
        which = {AgeingChart};
        break;
    default:
        which = {SlowChart};
        break;
    }
    const QSize one(1200, 700);
    QImage image(one.width() * int(which.size()), one.height(), QImage::Format_ARGB32);
    // Filled white first so the ARGB image has no transparent background behind the charts.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < which.size(); ++i)
            renderChart(p, charts_.at(which.at(i)), QRectF(QPointF(i * one.width(), 0), QSizeF(one)));
    }
    if (!image.save(path, "PNG")) {
        *error = u"文件 %1 不能写入。"_s.arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Asks where to save, proposing the program's xls folder and the title with today's day. A `.pdf`
// name writes every chart; any other name gets `.png` added when missing and writes only the
// current page's charts. Returns false on cancel, a declined overwrite or a failed write, and
// reports the path through `writtenTo` only on success.
bool TfrmStockOverview::exportCharts(QString *writtenTo) {
    const QString dir = kit::ProgramFolder::path() + u"xls/"_s;
    QDir().mkpath(dir);
    const QString proposed = dir + windowTitle() + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".png"_s;
    QString path = MessageService::instance().saveFileName(
        this, u"导出图表"_s, proposed, u"PNG 图片，当前页的图表 (*.png);;PDF 文件，全部图表 (*.pdf)"_s);
    if (path.isEmpty())
        return false;
    const bool pdf = path.endsWith(u".pdf"_s, Qt::CaseInsensitive);
    if (!pdf && !path.endsWith(u".png"_s, Qt::CaseInsensitive))
        path += u".png"_s;
    // The overwrite question defaults to No, so Enter keeps the existing file.
    if (QFileInfo::exists(path) &&
        MessageService::instance().show(
            this, u"确认另存为"_s, u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(path).fileName()),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString error;
    if (!(pdf ? writePdf(path, &error) : writePng(pages_->currentIndex(), path, &error))) {
        MessageService::error(this, error);
        return false;
    }
    if (writtenTo)
        *writtenTo = path;
    MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
    return true;
}

// Same dialog, overwrite question and `writtenTo` rules as exportCharts(), writing every table
// into one `.xlsx` workbook.
bool TfrmStockOverview::exportTables(QString *writtenTo) {
    const QString dir = kit::ProgramFolder::path() + u"xls/"_s;
    QDir().mkpath(dir);
    const QString proposed = dir + windowTitle() + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".xlsx"_s;
    QString path =
        MessageService::instance().saveFileName(this, u"保存到Excel"_s, proposed, u"Excel 工作簿 (*.xlsx)"_s);
    if (path.isEmpty())
        return false;
    if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        path += u".xlsx"_s;
    if (QFileInfo::exists(path) &&
        MessageService::instance().show(
            this, u"确认另存为"_s, u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(path).fileName()),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Every table a sheet, its shown columns under their captions; a table without rows still
    // gets its sheet with the captions.
    XlsxBook book(path);
    if (!book.isOpen()) {
        MessageService::error(this, book.error());
        return false;
    }
    for (const ListGrid *table : tables()) {
        // A table with no columns at all, such as the bucket list before anything was listed, gets
        // no sheet.
        if (table->model()->columnCountAll() == 0)
            continue;
        book.addSheet(tableTitle(table));
        const QList<int> shown = table->shownColumns();
        for (int c = 0; c < shown.size(); ++c) {
            // Row 0 holds the captions of the shown columns in bold; hidden columns, such as the
            // row index and id of the distribution tables, are left out.
            book.writeText(
                0, c, table->model()->headerData(shown.at(c), Qt::Horizontal, Qt::DisplayRole).toString(),
                true);
            book.setColumnWidth(c, 14);
        }
        int out = 1;
        // Rows are written in the order the grid shows them, starting under the caption row.
        for (int r : table->model()->shownRows()) {
            for (int c = 0; c < shown.size(); ++c)
                writeCell(book, out, c, table, r, shown.at(c));
            ++out;
        }
    }
    // The workbook is only complete once close() succeeds; its error is reported like an opening
    // failure.
    if (!book.close()) {
        MessageService::error(this, book.error());
        return false;
    }
    if (writtenTo)
        *writtenTo = path;
    MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
    return true;
}

// Previews the same pages as the PDF export, turning the printer to landscape before painting the
// charts.
void TfrmStockOverview::printPreview() {
    PrintPreview dlg(
        windowTitle(),
        [this](QPrinter &printer, QString *error) {
            printer.setPageOrientation(QPageLayout::Landscape);
            return paintCharts(printer, error);
        },
        this);
    MessageService::instance().exec(dlg);
}
