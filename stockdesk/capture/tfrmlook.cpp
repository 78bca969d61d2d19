/*
 * Runs a customer browsing window over a BrowseList table that each window creates on construction
 * and drops on closing or destruction; listCreated_ makes sure the drop happens only once.
 * Barcodes reach the table from the terminal import or from documents handing them over.
 * RefreshList shows the rows for the customer chosen in CobClient. A side pane, hidden at first,
 * shows the current row's picture or colour line with its details and pages through the shown
 * rows. The selected rows' barcodes go to a customer order or a stock-out document opened through
 * the shell.
 */
#include "tfrmlook.h"

#include "browselist.h"
#include "commandids.h"
#include "deskkit.h"
#include "dmpublic.h"
#include "listgrid.h"
#include "messageservice.h"
#include "picklists.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "productstore.h"
#include "shellservices.h"
#include "storeerror.h"
#include "terminalimport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"系统提示"_s;
const QString kHideInfo = u"隐藏简介条"_s;
const QString kShowInfo = u"显示简介条"_s;

} // namespace

// 商品编号 and 商品名称 are wider than the old 70 and 90 pixels, which cut every product number (a
// barcode) and most names short, as in the import window.
QList<GridColumn> TfrmLook::listColumns() {
    const QColor paleYellow = deskkit::colourFromBgr(0xECFFFF);
    QList<GridColumn> cols{
        GridColumn::counted(u"条形码"_s, 200), GridColumn::plain(u"商品编号"_s, 110),
        GridColumn::plain(u"商品名称"_s, 160), GridColumn::plain(u"规格型号"_s, 80),
        GridColumn::plain(u"厚度"_s, 80),      GridColumn::plain(u"地色"_s, 110),
        GridColumn::plain(u"道数"_s, 80),      GridColumn::plain(u"样号"_s, 60),
        GridColumn::plain(u"客户"_s, 100),
    };
    for (int i = 0; i < 5; ++i) // "1", the picture extensions and the product behind each picture
        cols << GridColumn::hiddenColumn();
    // 已订 is the fifteenth column (index 14), after nine visible and five hidden ones, and is shown
    // as a centred check box.
    GridColumn reserved = GridColumn::plain(u"已订"_s, 60);
    reserved.checkBox = true;
    reserved.alignment = Qt::AlignCenter;
    cols << reserved;
    for (GridColumn &c : cols)
        c.background = paleYellow;
    return cols;
}

TfrmLook::TfrmLook(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmLook"_s);
    setWindowTitle(u"客户浏览信息"_s);
    buildUi();
    // The terminal import callbacks work as in the import window: one adds a delivered batch to
    // the browse list and refills, the other supplies the current account.
    terminal_ = new TerminalImport(
        this,
        [this](const QStringList &barcodes) {
            BrowseList list(dm());
            if (!list.addBarcodes(barcodes)) {
                showStoreError(this, list.error());
                return false;
            }
            RefreshList();
            return true;
        },
        [this] { return dm().CurrentAcct; });
    BrowseList list(dm());
    // The table is created once here. listCreated_ records whether that succeeded, so dropList
    // only drops a table this window made.
    listCreated_ = list.create();
    if (!listCreated_)
        showStoreError(this, list.error());
    // The lists are loaded before the first refill, because RefreshList filters by the customer
    // combo's index.
    loadLists();
    RefreshList();
    // The pane starts hidden, so row changes read no pictures until togglePictures opens it.
    picturePane->hide();
}

TfrmLook::~TfrmLook() {
    // Dropping here as well covers a window destroyed without windowClosing; after one drop the
    // cleared flag makes the other call return at once.
    dropList();
}

void TfrmLook::buildUi() {
    const QList<ToolCommand> commands = {
        {u"tbRefresh"_s, u"刷新"_s, QStyle::SP_BrowserReload, {}, [this] { RefreshList(); }, true},
        {u"tbDelete"_s, u"删除商品(Alt+D)"_s, QStyle::SP_TrashIcon, QKeySequence(Qt::ALT | Qt::Key_D),
         [this] { deleteSelected(); }},
        {u"tbImport"_s, QString(), QStyle::SP_ArrowDown, {}, [this] { terminalImport(); }, true},
        {u"tbExcel"_s, u"导出到EXCEL"_s, QStyle::SP_DialogSaveButton, {}, [this] { exportExcel(); }, true},
        {u"tbPreview"_s, u"打印预览(Ctrl+P)"_s, QStyle::SP_FileDialogContentsView,
         QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printList(true); }},
        {u"tbPrint"_s, u"打印"_s, QStyle::SP_FileDialogDetailedView, {}, [this] { printList(false); }},
        {u"tbPicture"_s, u"(查看图片)"_s, QStyle::SP_DesktopIcon, {}, [this] { togglePictures(); }, true},
        {u"tbOrder"_s, u"生成订单"_s, QStyle::SP_ArrowRight, {}, [this] { makeOrder(); }, true},
    };
    toolBar = buildToolBar(commands);
    // All tools show icons only, except tbOrder, which also shows its text.
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolButton(u"tbOrder"_s)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolButton(u"tbOrder"_s)->setText(u"生成订单"_s);
    CobClient = new QComboBox(toolBar);
    CobClient->setObjectName(u"CobClient"_s);
    CobClient->setMinimumWidth(121);
    toolBar->addWidget(CobClient);
    // The stock-out button is added by hand after the customer combo, with its text beside the
    // icon.
    auto *out = new QToolButton(toolBar);
    out->setObjectName(u"tbDuctOut"_s);
    out->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    out->setText(u"生成出库单"_s);
    out->setToolTip(u"生成出库单"_s);
    out->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    out->setAutoRaise(true);
    connect(out, &QToolButton::clicked, this, [this] { makeStockOut(); });
    toolBar->addWidget(out);
    auto *placeLabel = new QLabel(u"选择仓库："_s, toolBar);
    placeLabel->setContentsMargins(8, 0, 2, 0);
    toolBar->addWidget(placeLabel);
    comboPlace = new QComboBox(toolBar);
    comboPlace->setObjectName(u"comboPlace"_s);
    comboPlace->setEditable(false);
    comboPlace->setMinimumWidth(120);
    toolBar->addWidget(comboPlace);

    grid = new ListGrid(this);
    grid->setMultiSelect(true);
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The picture pane: the registry's picture panel with an information strip at its left and
    // the buttons that page through the list below it. It sits beside the list, inside the window.
    picturePane = new QWidget(this);
    picturePane->setObjectName(u"picturePane"_s);
    auto *paneLay = new QVBoxLayout(picturePane);
    paneLay->setContentsMargins(0, 0, 0, 0);
    paneLay->setSpacing(2);
    auto *paneBar = new QToolBar(picturePane);
    tbInfo = new QToolButton(paneBar);
    tbInfo->setObjectName(u"tbInfo"_s);
    tbInfo->setText(kHideInfo);
    tbInfo->setToolTip(kHideInfo);
    tbInfo->setAutoRaise(true);
    connect(tbInfo, &QToolButton::clicked, this, [this] { toggleInfoStrip(); });
    paneBar->addWidget(tbInfo);
    paneLay->addWidget(paneBar);
    auto *body = new QHBoxLayout;
    infoStrip = new QWidget(picturePane);
    infoStrip->setObjectName(u"infoStrip"_s);
    infoStrip->setFixedWidth(192);
    auto *info = new QFormLayout(infoStrip);
    info->setContentsMargins(4, 4, 4, 4);
    // Every field on the strip is a read-only line edit that showPicture fills from the current
    // row.
    auto box = [&](const QString &name) {
        auto *e = new QLineEdit(infoStrip);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    edtName = box(u"edtName"_s);
    edtName->setAlignment(Qt::AlignCenter);
    info->addRow(edtName);
    edtNo = box(u"edtNo"_s);
    edtSpecs = box(u"edtSpecs"_s);
    edtPly = box(u"edtPly"_s);
    edtColor = box(u"edtColor"_s);
    edtDNumber = box(u"edtDNumber"_s);
    edtTypeNo = box(u"edtTypeNo"_s);
    info->addRow(u"编号："_s, edtNo);
    info->addRow(u"规格:"_s, edtSpecs);
    info->addRow(u"厚度:"_s, edtPly);
    info->addRow(u"地色："_s, edtColor);
    info->addRow(u"道数："_s, edtDNumber);
    info->addRow(u"样号："_s, edtTypeNo);
    body->addWidget(infoStrip);
    picturePanel = new ProductPicturePanel(picturePane);
    body->addWidget(picturePanel, 1);
    paneLay->addLayout(body, 1);
    auto *paging = new QHBoxLayout;
    btnPrior = new QPushButton(u"前翻"_s, picturePane);
    btnPrior->setObjectName(u"btnPrior"_s);
    btnNext = new QPushButton(u"后翻"_s, picturePane);
    btnNext->setObjectName(u"btnNext"_s);
    paging->addStretch(1);
    paging->addWidget(btnPrior);
    paging->addWidget(btnNext);
    paging->addStretch(1);
    paneLay->addLayout(paging);
    connect(btnPrior, &QPushButton::clicked, this, [this] { priorPicture(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { nextPicture(); });
    // The panel's switch request flips between the picture and the colour line for the same row.
    connect(picturePanel, &ProductPicturePanel::switchPicture, this, [this] { switchPicture(); });

    // The list takes all extra width while the pane keeps its own, and neither side can be
    // collapsed to nothing.
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->addWidget(grid);
    split_->addWidget(picturePane);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(split_, 1);

    // Row changes reload the picture only while the pane is open.
    connect(grid, &ListGrid::currentSourceRowChanged, this, [this](int) {
        if (!picturePane->isHidden())
            showPicture();
    });
}

void TfrmLook::loadLists() {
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
        CobClient->addItem(c.name);
    }
    // An empty combo gets index -1, which RefreshList and makeStockOut handle.
    comboPlace->setCurrentIndex(comboPlace->count() > 0 ? 0 : -1);
    CobClient->setCurrentIndex(CobClient->count() > 0 ? 0 : -1);
}

void TfrmLook::dropList() {
    if (!listCreated_)
        return;
    // The flag is cleared before the drop, so a second call returns at once even if this drop
    // failed.
    listCreated_ = false;
    BrowseList list(dm());
    // Closing goes on regardless; the table goes with the connection at the latest.
    list.drop();
}

void TfrmLook::windowClosing() {
    terminal_->stop();
    picturePanel->clearPicture();
    dropList();
}

bool TfrmLook::AddBarcode(const QString &text) {
    BrowseList list(dm());
    if (list.addBarcode(text))
        return true;
    showStoreError(this, list.error());
    return false;
}

void TfrmLook::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    // A single barcode goes through the batch path, so a failure gives one refusal for the whole
    // call.
    AcceptBarcodes({barcode}, handOver);
}

void TfrmLook::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    BrowseList list(dm());
    if (!list.addBarcodes(barcodes)) {
        showStoreError(this, list.error());
        handOver.refuse(u"所选条码没有转入浏览列表。"_s);
    }
}

void TfrmLook::RefreshList() {
    std::vector<QVariantList> rows;
    BrowseList list(dm());
    // QList::value returns an empty string for index -1 or any index past the end, so with no
    // customer chosen an empty ID is passed.
    if (!list.list(clientIds.value(CobClient->currentIndex()), &rows))
        showStoreError(this, list.error());
    grid->setRows(BrowseList::listFields(), listColumns(), std::move(rows));
    // Both paging buttons are enabled again after a refill, since where paging ended before no
    // longer applies.
    btnPrior->setEnabled(true);
    btnNext->setEnabled(true);
}

QString TfrmLook::cell(int sourceRow, int column) const {
    return grid->model()->value(sourceRow, column).toString();
}

QStringList TfrmLook::selectedBarcodes() const {
    QStringList out;
    for (int r : grid->selectedSourceRows())
        out << cell(r, cBarcode);
    return out;
}

void TfrmLook::deleteSelected() {
    // The question defaults to No, and the list is refilled even when the removal fails.
    if (!MessageService::ask(this, u"是否真要删除所选条码记录？"_s, kTitle, QMessageBox::No))
        return;
    BrowseList list(dm());
    if (!list.removeBarcodes(selectedBarcodes()))
        showStoreError(this, list.error());
    RefreshList();
}

void TfrmLook::terminalImport() {
    terminal_->start();
}

bool TfrmLook::importFile(const QString &path, UploadArchive::Kind kind) {
    return terminal_->importFile(path, kind);
}

bool TfrmLook::polling() const {
    return terminal_->polling();
}

void TfrmLook::exportExcel() {
    grid->exportToExcel(windowTitle());
}

void TfrmLook::printList(bool preview) {
    // Printing uses a fixed title, while the Excel export uses the window title.
    grid->print(u"商品资料表"_s, preview);
}

void TfrmLook::togglePictures() {
    picturePane->setVisible(picturePane->isHidden());
    if (picturePane->isHidden())
        return;
    // The list keeps most of the width, its 已订 column in sight.
    const int pane = qMin(640, split_->width() / 2);
    split_->setSizes({split_->width() - pane, pane});
    showPicture();
}

void TfrmLook::toggleInfoStrip() {
    infoStrip->setVisible(infoStrip->isHidden());
    const QString text = infoStrip->isHidden() ? kShowInfo : kHideInfo;
    tbInfo->setText(text);
    tbInfo->setToolTip(text);
}

void TfrmLook::switchPicture() {
    // Any value other than 1 turns into 1, so picture_ always ends up 1 or 2.
    picture_ = picture_ == 1 ? 2 : 1;
    showPicture();
}

void TfrmLook::showPicture() {
    const int row = grid->currentSourceRow();
    // With no current row the panel gets its empty title and no picture.
    if (row < 0) {
        picturePanel->setWindowTitle(ProductPicturePanel::emptyTitle());
        picturePanel->clearPicture();
        return;
    }
    picturePanel->setWindowTitle(cell(row, cName) + u'(' + cell(row, cColor) + u')' +
                                 (picture_ == 1 ? u"的图片"_s : u"的色线"_s));
    // The strip always tells which product the row is, picture or not.
    edtName->setText(cell(row, cName));
    edtNo->setText(cell(row, cNo));
    edtSpecs->setText(cell(row, cSpecs));
    edtPly->setText(cell(row, cPly));
    edtColor->setText(cell(row, cColor));
    edtDNumber->setText(cell(row, cDNumber));
    edtTypeNo->setText(cell(row, cTypeNo));
    // An empty extension column means the row has no picture of this kind, and the store is not
    // read.
    if (cell(row, picture_ == 1 ? cExt1 : cExt2).isEmpty()) {
        picturePanel->clearPicture();
        return;
    }
    // The picture is read for the row shown only, and decoded in memory.
    ProductStore store(dm());
    QByteArray bytes;
    // Each kind has its own ID column. A failure with an empty error is treated as no picture and
    // shown without a message.
    if (!store.pictureBytes(cell(row, picture_ == 1 ? cId1 : cId2).toInt(), picture_, &bytes)) {
        picturePanel->clearPicture();
        if (!store.error().isEmpty())
            showStoreError(this, store.error());
        return;
    }
    const QImage image = ProductPicture::decode(bytes);
    // Bytes that do not decode clear the panel instead of showing a broken image.
    if (image.isNull())
        picturePanel->clearPicture();
    else
        picturePanel->setPicture(image);
}

bool TfrmLook::step(int delta) {
    const std::vector<int> &shown = grid->model()->shownRows();
    const int current = grid->currentSourceRow();
    int at = -1;
    // Finds the current row's place in the shown order. Example: shown [4, 1, 7], current 1, so at
    // = 1; a delta of +1 moves to row 7, and -1 moves to row 4.
    for (int i = 0; i < int(shown.size()); ++i)
        if (shown[size_t(i)] == current)
            at = i;
    // If the current row is not among the shown rows, it jumps to the first shown row whatever the
    // delta.
    const int to = at < 0 ? 0 : at + delta;
    if (to < 0 || to >= int(shown.size()))
        return false;
    grid->setCurrentSourceRow(shown[size_t(to)]);
    return true;
}

void TfrmLook::priorPicture() {
    if (grid->model()->shownCount() == 0) {
        btnPrior->setEnabled(false);
        return;
    }
    // One row at a time: the selection follows the current row meanwhile.
    grid->setMultiSelect(false);
    // A successful step re-enables the opposite button, and a step past either end disables this
    // one.
    if (step(-1))
        btnNext->setEnabled(true);
    else
        btnPrior->setEnabled(false);
    grid->setMultiSelect(true);
    showPicture();
    // Focus returns to the list so the arrow keys go on from the new row.
    grid->view()->setFocus();
}

void TfrmLook::nextPicture() {
    if (grid->model()->shownCount() == 0) {
        btnNext->setEnabled(false);
        return;
    }
    grid->setMultiSelect(false);
    if (step(1))
        btnPrior->setEnabled(true);
    else
        btnNext->setEnabled(false);
    grid->setMultiSelect(true);
    showPicture();
    grid->view()->setFocus();
}

void TfrmLook::makeOrder() {
    // With nothing shown nothing is offered, and no question is asked.
    if (grid->model()->shownCount() == 0)
        return;
    if (!MessageService::ask(this, u"是否确认所选条码记录导入到《客户订单》？"_s, kTitle))
        return;
    if (!shell())
        return;
    QString why;
    BarcodeReceiver *order = shell()->openWindowAs<BarcodeReceiver>(CommandId::Order, &why);
    if (!order) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    // The order takes the customer chosen here, by its ID.
    HandOver handOver(QString(), clientIds.value(CobClient->currentIndex()));
    order->BeginHandOver(handOver);
    order->AcceptBarcodes(selectedBarcodes(), handOver);
    // The browse list is not refilled after an order.
    order->EndHandOver(handOver);
}

void TfrmLook::makeStockOut() {
    const QStringList barcodes = selectedBarcodes();
    if (barcodes.isEmpty())
        return;
    const int place = comboPlace->currentIndex();
    // Stock-out needs a valid warehouse, whose ID comes from placeIds at the combo's index.
    if (place < 0 || place >= placeIds.size()) {
        MessageService::warn(this, u"仓库名称不能为空!"_s);
        return;
    }
    if (!MessageService::ask(this, u"是否确认所选条码记录导入到《商品出库单》？"_s, kTitle))
        return;
    if (!shell())
        return;
    QString why;
    BarcodeReceiver *out = shell()->openWindowAs<BarcodeReceiver>(CommandId::DuctInBack, &why);
    if (!out) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    HandOver handOver(placeIds[place]);
    out->BeginHandOver(handOver);
    out->AcceptBarcodes(barcodes, handOver);
    // The list is refilled between AcceptBarcodes and EndHandOver, in the same order as the import
    // window's hand-over.
    RefreshList();
    out->EndHandOver(handOver);
}
