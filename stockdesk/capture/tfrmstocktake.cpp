/*
 * Shows how the held barcodes differ from one warehouse's stock and turns the differences into
 * stock-in and stock-out documents. Choosing a warehouse calls recompute, which asks
 * StocktakeStore to explain the differences, keeps them in differences_ and has fillGrid rebuild
 * the grid. Each grid row carries its index into differences_ in a hidden last column, so
 * differenceAt still finds the right difference after sorting, grouping or filtering. The kind box
 * only filters the rows already listed and never recomputes. makeStockIn and makeStockOut hand
 * barcodes to a document window and set awaitingDocuments_, so the window explains again when its
 * MDI frame is next activated.
 */
#include "tfrmstocktake.h"

#include "barcodefile.h"
#include "commandids.h"
#include "handover.h"
#include "listgrid.h"
#include "messageservice.h"
#include "picklists.h"
#include "programfolder.h"
#include "shellservices.h"
#include "storeerror.h"
#include "waitcursor.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = StocktakeStore::Kind;

// Title of the confirmation questions asked by makeStockIn and makeStockOut.
const QString kTitle = u"系统提示"_s;
// Always the first entry of comboKind; applyKindFilter treats index 0 (or no choice) as no filter.
const QString kAllKinds = u"全部"_s;

// The order must match the Column enum and the field list in fillGrid; the hidden last column
// holds the index into differences_ that differenceAt reads.
QList<GridColumn> gridColumns() {
    QList<GridColumn> cols{
        GridColumn::counted(u"条形码"_s, 160), GridColumn::plain(u"商品名称"_s, 120),
        GridColumn::plain(u"类别"_s, 90),      GridColumn::plain(u"差异说明"_s, 420),
        GridColumn::plain(u"单据"_s, 60),      GridColumn::plain(u"单号"_s, 120),
        GridColumn::plain(u"日期"_s, 90),      GridColumn::hiddenColumn(),
    };
    return cols;
}

// Found items in the list's own colour, missing ones in maroon.
const QColor kMissingColour(128, 0, 0);

} // namespace

TfrmStocktake::TfrmStocktake(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmStocktake"_s);
    setWindowTitle(caption());
    setAttribute(Qt::WA_DeleteOnClose);

    // Pairs each command with the short caption shown beside its icon; the caption can only be set
    // once buildToolBar has made the button.
    struct Tool {
        ToolCommand command;
        QString text;
    };
    const QList<Tool> tools = {
        {{u"tbRefresh"_s, u"重新计算(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
          [this] { recompute(); }},
         u"重新计算"_s},
        {{u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+S"_s),
          [this] { exportExcel(); }, true},
         u"保存到Excel"_s},
        {{u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_FileDialogContentsView, QKeySequence(u"Alt+P"_s),
          [this] { printList(true); }},
         u"打印预览"_s},
        {{u"tbPrint"_s, u"打印(Ctrl+P)"_s, QStyle::SP_FileDialogDetailedView, QKeySequence(u"Ctrl+P"_s),
          [this] { printList(false); }},
         u"打印"_s},
        {{u"tbSaveFound"_s,
          u"扫描到、本仓库库存中没有的条码保存到文本文件中"_s,
          QStyle::SP_DialogSaveButton,
          {},
          [this] { saveList(true); },
          true},
         u"多出条码存文本"_s},
        {{u"tbSaveMissing"_s,
          u"本仓库库存中有、没有扫描到的条码保存到文本文件中"_s,
          QStyle::SP_DialogSaveButton,
          {},
          [this] { saveList(false); }},
         u"缺失条码存文本"_s},
        {{u"tbDuctIn"_s,
          u"所选（未选时为列出的）找到的条码生成入库单，入本仓库"_s,
          QStyle::SP_ArrowRight,
          {},
          [this] { makeStockIn(); },
          true},
         u"生成入库单"_s},
        {{u"tbDuctOut"_s,
          u"所选（未选时为列出的）缺失的条码生成出库单，发给所选的出库客户"_s,
          QStyle::SP_ArrowLeft,
          {},
          [this] { makeStockOut(); }},
         u"生成出库单"_s},
    };
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    toolBar = buildToolBar(commands);
    // toolButton finds each button by its command name, so every name in tools must be unique.
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    // The choices under the toolbar: the counted warehouse, the kind shown, the stock-out's customer.
    auto *choices = new QWidget(this);
    choices->setObjectName(u"pnlChoices"_s);
    auto *cl = new QHBoxLayout(choices);
    cl->setContentsMargins(6, 3, 6, 3);
    // Builds a maroon label, buddies it to a new combo box, lays both out with 12 pixels after
    // them and returns the box.
    const auto labelled = [&](const QString &text, const QString &name, int width) {
        auto *label = new QLabel(text, choices);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, kMissingColour);
        label->setPalette(pal);
        auto *box = new QComboBox(choices);
        box->setObjectName(name);
        box->setMinimumWidth(width);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(box);
        cl->addWidget(label);
        cl->addWidget(box);
        cl->addSpacing(12);
        return box;
    };
    comboPlace = labelled(u"盘点仓库："_s, u"comboPlace"_s, 120);
    comboKind = labelled(u"差异类别："_s, u"comboKind"_s, 110);
    comboClient = labelled(u"出库客户："_s, u"comboClient"_s, 140);
    comboClient->setToolTip(u"“生成出库单”把缺失的条码发给这个客户"_s);
    lblCounts = new QLabel(choices);
    lblCounts->setObjectName(u"lblCounts"_s);
    lblCounts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretch 1 lets the counts label take all the width left over.
    cl->addWidget(lblCounts, 1);

    // The kinds follow kAllKinds in allKinds order; the filter matches a row's kind text, which
    // fillGrid writes with the same kindText.
    comboKind->addItem(kAllKinds);
    for (Kind k : StocktakeStore::allKinds())
        comboKind->addItem(StocktakeStore::kindText(k));

    grid = new ListGrid(this);
    grid->setGroupPanelVisible(true);
    grid->setMultiSelect(true);
    grid->setPrintOrientation(QPageLayout::Landscape);
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The colour goes through differenceAt, so it stays with its difference after sorting; an
    // invalid QColor leaves the grid's own colour.
    grid->model()->setRowColor(
        [this](int row) { return differenceAt(row).kind == Kind::Missing ? kMissingColour : QColor(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(choices);
    layout->addWidget(grid, 1);

    // The lists are filled before the signals are connected, so selecting the first warehouse in
    // loadLists does not explain; the one explicit recompute follows.
    loadLists();
    connect(comboPlace, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(comboKind, &QComboBox::currentIndexChanged, this, [this] { applyKindFilter(); });
    recompute();
    // Set after that recompute, so a showPlace right after opening can skip explaining the same
    // warehouse twice.
    justOpened_ = true;
}

// showEvent can run many times and may run before the window sits in its frame, so the connection
// is made once, at the first show inside a QMdiSubWindow.
void TfrmStocktake::showEvent(QShowEvent *event) {
    MdiWindow::showEvent(event);
    // Once inside its frame: coming forward again after a document was made explains anew.
    if (watchingActivation_)
        return;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        watchingActivation_ = true;
        connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] {
            if (awaitingDocuments_)
                recompute();
        });
    }
}

// An error reading one list is reported, but whatever was read is still added; the ID lists stay
// parallel to the boxes so a box index also indexes its IDs.
void TfrmStocktake::loadLists() {
    const PickLists lists(dm());
    QList<PickLists::Entry> places, clients;
    QString error;
    if (!lists.places(&places, &error))
        showStoreError(this, error);
    if (!lists.clients(PickLists::ClientKind::Customer, &clients, &error))
        showStoreError(this, error);
    for (const PickLists::Entry &p : std::as_const(places)) {
        placeIds << p.id;
        comboPlace->addItem(p.name);
    }
    for (const PickLists::Entry &c : std::as_const(clients)) {
        clientIds << c.id;
        comboClient->addItem(c.name);
    }
    // With no warehouses the box stays unselected, placeId() returns an empty string and
    // countsText asks for a warehouse.
    comboPlace->setCurrentIndex(placeIds.isEmpty() ? -1 : 0);
    // No customer is chosen for the user: the stock-out asks for one.
    comboClient->setCurrentIndex(-1);
    comboClient->setPlaceholderText(u"请选择客户"_s);
}

QString TfrmStocktake::placeId() const {
    // QStringList::value returns an empty string for any index out of range, including -1 when
    // nothing is chosen.
    return placeIds.value(comboPlace->currentIndex());
}

void TfrmStocktake::showPlace(const QString &placeId) {
    // The window opened for this place has just explained it.
    const bool fresh = std::exchange(justOpened_, false);
    if (fresh && placeId == shownPlaceId_)
        return;
    const int at = int(placeIds.indexOf(placeId));
    // Changing the index fires currentIndexChanged, which recomputes, so returning here avoids
    // explaining twice; an unknown ID (at == -1) or the already chosen warehouse falls through and
    // recomputes the current choice.
    if (at >= 0 && at != comboPlace->currentIndex()) {
        comboPlace->setCurrentIndex(at); // explains again through the box's signal
        return;
    }
    recompute();
}

void TfrmStocktake::recompute() {
    // Cleared first: a fresh explanation already takes in any document saved since the last one.
    awaitingDocuments_ = false;
    shownPlaceId_ = placeId();
    QList<StocktakeStore::Difference> explained;
    QString error;
    // Without a warehouse the store is not asked and differences_ ends up empty.
    if (!shownPlaceId_.isEmpty()) {
        sharedkit::WaitCursor wait;
        StocktakeStore store(dm());
        if (!store.explain(shownPlaceId_, &explained))
            error = store.error();
    }
    differences_ = std::move(explained);
    failed_ = !error.isEmpty();
    fillGrid();
    // Half an explanation would mislead: a failed look-up lists nothing and says why.
    if (!error.isEmpty())
        showStoreError(this, error);
}

// The field names line up with gridColumns; the last value, i, is the row's index into
// differences_.
void TfrmStocktake::fillGrid() {
    QStringList fields{u"BarRecNo"_s, u"ProductName"_s, u"Kind"_s,    u"Explanation"_s,
                       u"Document"_s, u"DocumentNo"_s,  u"DocDate"_s, u"Row"_s};
    std::vector<QVariantList> rows;
    rows.reserve(size_t(differences_.size()));
    for (int i = 0; i < differences_.size(); ++i) {
        const StocktakeStore::Difference &d = differences_.at(i);
        rows.push_back({d.barcode, d.productName, StocktakeStore::kindText(d.kind),
                        StocktakeStore::explanation(d), StocktakeStore::documentKindText(d.documentKind),
                        d.documentNo, d.date, i});
    }
    grid->setRows(fields, gridColumns(), std::move(rows));
    grid->model()->setGroupColumn(KindCol);
    // Re-applied so the kind still chosen in the box also holds for the new rows.
    applyKindFilter();
    grid->widenColumnsToText(500, 640);
    lblCounts->setText(countsText());
}

void TfrmStocktake::applyKindFilter() {
    const int at = comboKind->currentIndex();
    grid->model()->setFilter(KindCol, at <= 0 ? QString() : comboKind->currentText());
}

// The checks run in order: no warehouse, failure, then agreement, before any counting.
QString TfrmStocktake::countsText() const {
    if (shownPlaceId_.isEmpty())
        return u"请选择盘点仓库"_s;
    if (failed_)
        return u"差异没有算出，请检查数据库连接后重新计算。"_s;
    if (differences_.isEmpty())
        return agreedText();
    QStringList parts;
    int found = 0;
    // Every kind other than Missing counts as found and missing is the rest; for example 3 of one
    // found kind, 2 of another and 4 missing give "多出 5，缺失 4：" followed by the three per-kind
    // parts, kinds with no rows being left out.
    for (Kind k : StocktakeStore::allKinds()) {
        const auto n = std::count_if(differences_.cbegin(), differences_.cend(),
                                     [k](const StocktakeStore::Difference &d) { return d.kind == k; });
        if (k != Kind::Missing)
            found += int(n);
        if (n > 0)
            parts << u"%1 %2"_s.arg(StocktakeStore::kindText(k)).arg(n);
    }
    return u"多出 %1，缺失 %2："_s.arg(found).arg(differences_.size() - found) + parts.join(u"，"_s);
}

const StocktakeStore::Difference &TfrmStocktake::differenceAt(int sourceRow) const {
    // A static default lets every caller get a reference, even for a row whose index is out of
    // range.
    static const StocktakeStore::Difference none;
    const int at = grid->model()->value(sourceRow, IndexCol).toInt();
    return at >= 0 && at < differences_.size() ? differences_.at(at) : none;
}

// Takes all differences, not just the rows the kind filter shows, sorted ascending.
QStringList TfrmStocktake::sideBarcodes(bool found) const {
    QStringList out;
    for (const StocktakeStore::Difference &d : differences_)
        if (StocktakeStore::isFound(d.kind) == found)
            out << d.barcode;
    out.sort();
    return out;
}

QStringList TfrmStocktake::foundBarcodes() const {
    return sideBarcodes(true);
}

QStringList TfrmStocktake::missingBarcodes() const {
    return sideBarcodes(false);
}

bool TfrmStocktake::exportExcel(QString *writtenTo) {
    return grid->exportToExcel(windowTitle() + comboPlace->currentText(), writtenTo);
}

void TfrmStocktake::printList(bool preview) {
    grid->print(windowTitle() + u"（"_s + comboPlace->currentText() + u"）"_s, preview);
}

// An empty path means the dialog was cancelled.
bool TfrmStocktake::saveList(bool found) {
    QString path = MessageService::instance().saveFileName(this, u"保存到文本文件中"_s,
                                                           kit::ProgramFolder::path(), u"文本文件 (*.txt)"_s);
    if (path.isEmpty())
        return false;
    // Only a name without a suffix gets ".txt": "count" becomes "count.txt", while "count.v1" is
    // kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += u".txt"_s;
    // The file dialog does not ask (so that the question goes through the message service).
    if (QFileInfo::exists(path) &&
        MessageService::instance().show(
            this, u"确认另存为"_s, u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(path).fileName()),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString error;
    if (!BarcodeFile::writeLines(path, sideBarcodes(found), &error)) {
        MessageService::warn(this, error);
        return false;
    }
    return true;
}

QList<int> TfrmStocktake::chosenRows() const {
    QList<int> rows = grid->selectedSourceRows();
    if (rows.isEmpty())
        rows = QList<int>(grid->model()->shownRows().cbegin(), grid->model()->shownRows().cend());
    return rows;
}

// Missing items are skipped silently; found items that stockInTakes rejects are counted in refused
// so the messages can say why they were left out.
void TfrmStocktake::makeStockIn() {
    QStringList offered;
    int refused = 0;
    for (int r : chosenRows()) {
        const StocktakeStore::Difference &d = differenceAt(r);
        if (StocktakeStore::stockInTakes(d))
            offered << d.barcode;
        else if (StocktakeStore::isFound(d.kind))
            ++refused;
    }
    if (offered.isEmpty()) {
        MessageService::info(this, refused > 0 ? u"所选条码在其他仓库的库存中或未登记，入库单不能接收。"_s
                                               : u"没有可以入库的条码。"_s);
        return;
    }
    QString question = u"是否将 %1 个条码生成《商品入库单》，入库到“%2”？"_s.arg(offered.size())
                           .arg(comboPlace->currentText());
    if (refused > 0)
        question += u"\n另有 %1 个条码在其他仓库的库存中或未登记，入库单不能接收。"_s.arg(refused);
    // With no shell the command ends quietly after the question.
    if (!MessageService::ask(this, question, kTitle) || !shell())
        return;
    QString why;
    BarcodeReceiver *doc = shell()->openWindowAs<BarcodeReceiver>(CommandId::DuctIn, &why);
    if (!doc) {
        // An empty reason means there is nothing to report, so nothing is shown.
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    // The barcodes stay held: they were counted, and once the stock-in is saved they agree.
    HandOver handOver(shownPlaceId_);
    // Set before the handover, so the next activation of this window recomputes once the stock-in
    // has been saved.
    awaitingDocuments_ = true;
    deliverBarcodes(*doc, offered, handOver);
}

// Only rows whose kind is Missing are offered; the customer is checked before the question, so the
// user is not asked about a stock-out that could not be made.
void TfrmStocktake::makeStockOut() {
    QStringList offered;
    for (int r : chosenRows()) {
        const StocktakeStore::Difference &d = differenceAt(r);
        if (d.kind == Kind::Missing)
            offered << d.barcode;
    }
    if (offered.isEmpty()) {
        MessageService::info(this, u"没有缺失的条码。"_s);
        return;
    }
    const int client = comboClient->currentIndex();
    // The range check keeps clientIds.at below in range; -1 means no customer has been chosen yet.
    if (client < 0 || client >= clientIds.size()) {
        MessageService::warn(this, u"请先选择出库客户!"_s);
        comboClient->setFocus();
        return;
    }
    if (!MessageService::ask(
            this,
            u"是否将 %1 个缺失的条码生成《商品出库单》，从“%2”发给客户“%3”？"_s.arg(offered.size())
                .arg(comboPlace->currentText(), comboClient->currentText()),
            kTitle) ||
        !shell())
        return;
    QString why;
    BarcodeReceiver *doc = shell()->openWindowAs<BarcodeReceiver>(CommandId::DuctInBack, &why);
    if (!doc) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    // The stock-out gets both the warehouse ID and the customer's ID.
    HandOver handOver(shownPlaceId_, clientIds.at(client));
    awaitingDocuments_ = true;
    deliverBarcodes(*doc, offered, handOver);
}
