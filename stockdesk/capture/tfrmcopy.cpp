/*
 * Runs the holding-area window: barcodes come in from the scan field, the terminal import, a text
 * file or the loader. They are stored through HoldingArea and shown in a ListGrid whose last
 * column holds a "0" or "1" mark for each row. The toolbar acts on the marked rows: it deletes
 * them, or removes them from the holding area and offers what was removed to a document window
 * opened through the shell. As a BarcodeReceiver, the window also takes barcodes that are handed
 * back or scanned, through AcceptBarcode, and shows them in EndHandOver. Each full refill resets
 * every mark to "0".
 */
#include "tfrmcopy.h"

#include "commandids.h"
#include "deskkit.h"
#include "dmpublic.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "picklists.h"
#include "programfolder.h"
#include "programwindow.h"
#include "scanfield.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmstocktake.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"系统提示"_s;
const QString kSelectAll = u"全选"_s;
const QString kSelectNone = u"全消"_s;
const QString kNothingMarked = u"请先确认所选的行记录! "_s;

// 商品编号 and 商品名称 are wider than the old 70 and 90 pixels, which cut every product number (a
// barcode) and most names short.
QList<GridColumn> listColumns() {
    const QColor paleYellow = deskkit::colourFromBgr(0xECFFFF);
    QList<GridColumn> cols{
        GridColumn::counted(u"条形码"_s, 200), GridColumn::plain(u"商品编号"_s, 110),
        GridColumn::plain(u"商品名称"_s, 180), GridColumn::plain(u"规格型号"_s, 80),
        GridColumn::plain(u"厚度"_s, 50),      GridColumn::plain(u"地色"_s, 110),
        GridColumn::plain(u"道数"_s, 80),      GridColumn::plain(u"样号"_s, 60),
        GridColumn::plain(u"选择"_s, 60),
    };
    // The mark column (kMarkColumn, 8) is the ninth entry, 选择, shown as a centred check box.
    // RefreshList fills it with "0" and toggleMark swaps it between "0" and "1".
    cols[TfrmCopy::kMarkColumn].checkBox = true;
    cols[TfrmCopy::kMarkColumn].alignment = Qt::AlignCenter;
    for (GridColumn &c : cols)
        c.background = paleYellow;
    return cols;
}

} // namespace

TfrmCopy::TfrmCopy(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmCopy"_s);
    setWindowTitle(u"导入条形码"_s);
    buildToolbar();
    grid = new ListGrid(this);
    grid->setGroupPanelVisible(true);
    grid->view()->setToolTip(u"双击一行编辑"_s);
    // Cells are never edited in place; a double click only flips the row's mark.
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    // A scanner types into this field; each Enter holds one barcode.
    scanField = new ScanField(this);
    scanField->setReceiver(this);
    scanField->setDuplicateText(u"重复扫描，该条码已在导入表中"_s);
    layout->addWidget(scanField);
    layout->addWidget(grid, 1);
    // A click on the check box flips the mark, and so does a double click anywhere else in the
    // row (on the box that would flip it twice); Space flips the marks of the selected rows.
    connect(grid->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The view index is turned into a source row first, because toggleMark and the model's
        // value calls work on source rows.
        if (index.column() == kMarkColumn)
            toggleMark(grid->model()->sourceRow(index));
    });
    connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() != kMarkColumn)
            toggleMark(grid->model()->sourceRow(index));
    });
    grid->view()->installEventFilter(this);
    // The terminal import gets two callbacks. The first holds a delivered batch and refills the
    // list, returning false once the store error has been shown. The second supplies the current
    // account.
    terminal_ = new TerminalImport(
        this,
        [this](const QStringList &barcodes) {
            HoldingArea holding(dm());
            if (!holding.addBarcodes(barcodes)) {
                showStoreError(this, holding.error());
                return false;
            }
            RefreshList();
            return true;
        },
        [this] { return dm().CurrentAcct; });
    linkWindow = terminal_->linkWindow();

    // Places are loaded before the first refill. If loading fails, the combo and placeIds stay
    // empty, and the commands that need a place then warn.
    loadPlaces();
    RefreshList();
    // Installed after the window's own filter on the list, so it sees a burst of keys first.
    scanField->watchWindow(this);
}

TfrmCopy::~TfrmCopy() = default;

void TfrmCopy::buildToolbar() {
    toolBar = new QToolBar(this);
    QStyle *s = style();
    // Creates one toolbar action with a standard icon. The slot is null for actions whose handler
    // takes an argument; those are connected separately by a lambda below.
    auto add = [&](QStyle::StandardPixmap icon, const QString &text, const QString &hint, const char *name,
                   void (TfrmCopy::*slot)(), const QKeySequence &key = {}) {
        QAction *a = toolBar->addAction(s->standardIcon(icon), text);
        a->setToolTip(hint);
        a->setObjectName(QLatin1String(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        // The keys the hints name work wherever the focus is in this window, the scan field too.
        bindKey(key, a);
        return a;
    };
    tbRefresh = add(QStyle::SP_BrowserReload, u"重新计算"_s, u"重新计算(F5)"_s, "tbRefresh",
                    &TfrmCopy::RefreshList, Qt::Key_F5);
    tbTextFile = add(QStyle::SP_DialogOpenButton, u"从文本文件导入进来"_s, u"从文本文件导入进来"_s,
                     "tbTextFile", &TfrmCopy::importTextFile);
    tbExcel = add(QStyle::SP_DialogSaveButton, u"保存到Excel"_s, u"保存到Excel(Alt+S)"_s, "tbExcel",
                  &TfrmCopy::exportExcel, QKeySequence(Qt::ALT | Qt::Key_S));
    tbPreview = add(QStyle::SP_FileDialogContentsView, u"打印预览"_s, u"打印预览(Alt+P)"_s, "tbPreview",
                    nullptr, QKeySequence(Qt::ALT | Qt::Key_P));
    tbPrint = add(QStyle::SP_FileDialogDetailedView, u"打印"_s, u"打印(Ctrl+P)"_s, "tbPrint", nullptr,
                  QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(tbPreview, &QAction::triggered, this, [this] { printList(true); });
    connect(tbPrint, &QAction::triggered, this, [this] { printList(false); });
    toolBar->addSeparator();
    tbImport =
        add(QStyle::SP_ArrowDown, u"导入条码..."_s, u"导入条码..."_s, "tbImport", &TfrmCopy::terminalImport);
    // The hint starts as 全选; updateSelectHint swaps it after every refill or mark change.
    tbSelect = add(QStyle::SP_DialogApplyButton, u"设置选择标志"_s, kSelectAll, "tbSelect",
                   &TfrmCopy::selectAllOrNone);
    tbDelete = add(QStyle::SP_TrashIcon, u"删除条码"_s, u"删除条码"_s, "tbDelete", &TfrmCopy::deleteMarked);
    toolBar->addSeparator();
    tbDuctIn = add(QStyle::SP_ArrowRight, u"生成入库单..."_s, u"生成入库单"_s, "tbDuctIn", nullptr);
    tbDuctOut = add(QStyle::SP_ArrowLeft, u"生成出库单..."_s, u"生成出库单..."_s, "tbDuctOut", nullptr);
    // Stock-in passes false and stock-out passes true; handOver maps this onto the Document
    // values.
    connect(tbDuctIn, &QAction::triggered, this, [this] { handOver(false); });
    connect(tbDuctOut, &QAction::triggered, this, [this] { handOver(true); });
    // The production documents take their barcodes from here too: the requisition from the
    // warehouse chosen here, the return as composite barcodes.
    tbLeadOut = add(QStyle::SP_ArrowUp, u"生成领料单..."_s, u"生成领料单..."_s, "tbLeadOut", nullptr);
    tbSendOut = add(QStyle::SP_ArrowDown, u"生成退料单..."_s, u"生成退料单..."_s, "tbSendOut", nullptr);
    connect(tbLeadOut, &QAction::triggered, this, [this] { handOverTo(Document::Requisition); });
    connect(tbSendOut, &QAction::triggered, this, [this] { handOverTo(Document::Return); });
    toolBar->addSeparator();
    tbCheck = add(QStyle::SP_FileDialogListView, u"盘点"_s, u"盘点"_s, "tbCheck", &TfrmCopy::stockCheck);
    toolBar->addSeparator();
    lblPlace = new QLabel(u"选择仓库："_s, toolBar);
    lblPlace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = lblPlace->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 0)); // maroon
    lblPlace->setPalette(pal);
    toolBar->addWidget(lblPlace);
    comboPlace = new QComboBox(toolBar);
    comboPlace->setObjectName(u"comboPlace"_s);
    comboPlace->setEditable(false);
    comboPlace->setMinimumWidth(120);
    toolBar->addWidget(comboPlace);
    tbLoader =
        add(QStyle::SP_DriveHDIcon, u"DT900导入"_s, u"DT900导入"_s, "tbLoader", &TfrmCopy::loaderImport);
}

void TfrmCopy::loadPlaces() {
    // Both are cleared together so that entry i of placeIds always holds the ID of combo item i.
    // handOverTo and stockCheck index placeIds with the combo's current index.
    comboPlace->clear();
    placeIds.clear();
    QList<PickLists::Entry> places;
    QString error;
    if (!PickLists(dm()).places(&places, &error)) {
        showStoreError(this, error);
        return;
    }
    for (const PickLists::Entry &p : std::as_const(places)) {
        placeIds << p.id;
        comboPlace->addItem(p.name);
    }
    if (comboPlace->count() > 0)
        comboPlace->setCurrentIndex(0);
}

bool TfrmCopy::AddBarcode(const QString &text) {
    // A fresh HoldingArea is used for each call. On failure the store error is shown before false
    // is returned, so callers only need to act on the result.
    HoldingArea holding(dm());
    if (holding.addBarcode(text))
        return true;
    showStoreError(this, holding.error());
    return false;
}

void TfrmCopy::RefreshList() {
    QStringList fields;
    std::vector<QVariantList> rows;
    HoldingArea holding(dm());
    // A failed read is reported, but the grid is still filled with whatever came back, possibly
    // nothing.
    if (!holding.heldList(&fields, &rows))
        showStoreError(this, holding.error());
    // The isSel field names the mark column. It is added only when there are fields, so an empty
    // result leaves the grid without columns, which EndHandOver checks for.
    if (!fields.isEmpty())
        fields << u"isSel"_s;
    for (QVariantList &row : rows) {
        // Held but no product has it: listed, so that it can be seen and deleted.
        if (!HoldingArea::isRegistered(row))
            row[kNameColumn] = unregisteredText();
        // Every row starts unmarked, so a refill drops all marks made before it.
        row.append(u"0"_s);
    }
    grid->setRows(fields, listColumns(), std::move(rows));
    updateSelectHint();
}

void TfrmCopy::importTextFile() {
    const QString path = MessageService::instance().openFileName(
        this, u"从文本文件导入进来"_s, kit::ProgramFolder::path(), u"文本文件 (*.txt)"_s);
    if (path.isEmpty())
        return;
    // Kept in the upload archive first; the archived copy is what is read and held.
    UploadArchive archive;
    UploadArchive::Entry entry;
    // Only Archived goes on. An unreadable source or a failed archive each warns and stops before
    // anything is held.
    switch (archive.archive(path, UploadArchive::Kind::File, QDir::toNativeSeparators(path), dm().CurrentAcct,
                            &entry)) {
    case UploadArchive::Outcome::Archived:
        break;
    case UploadArchive::Outcome::SourceUnreadable:
        MessageService::warn(this, archive.error());
        return;
    case UploadArchive::Outcome::ArchiveFailed:
        MessageService::warn(this, TerminalImport::archiveFailedText(archive.error()));
        return;
    }
    QStringList barcodes;
    QString error;
    if (!UploadArchive::readBarcodes(entry, &barcodes, &error)) {
        MessageService::warn(this, error);
        return;
    }
    HoldingArea holding(dm());
    int added = 0, alreadyHeld = 0;
    // addBarcodes counts the barcodes newly held and those held already. On failure nothing is
    // refilled, and the store error is followed by a retry hint.
    if (!holding.addBarcodes(barcodes, &added, &alreadyHeld)) {
        showStoreError(this, holding.error());
        MessageService::warn(this, u"条码没有导入，请检查数据库连接后重试。"_s);
        return;
    }
    RefreshList();
    const QString name = QFileInfo(path).fileName();
    // The message depends on the counts: for example, 5 new and 2 held already gives the third
    // message, while 0 and 0 means the file had no barcodes.
    if (added + alreadyHeld == 0)
        MessageService::warn(this, u"文件 %1 中没有条码。"_s.arg(name));
    else if (alreadyHeld == 0)
        MessageService::info(this, u"从文件 %1 导入了 %2 个条码。"_s.arg(name).arg(added));
    else
        MessageService::info(
            this, u"从文件 %1 导入了 %2 个条码，另有 %3 个条码已在导入表中。"_s.arg(name).arg(added).arg(
                      alreadyHeld));
}

void TfrmCopy::exportExcel() {
    grid->exportToExcel(windowTitle());
}

void TfrmCopy::printList(bool preview) {
    grid->print(windowTitle(), preview);
}

void TfrmCopy::terminalImport() {
    terminal_->start();
}

bool TfrmCopy::importFile(const QString &path, UploadArchive::Kind kind) {
    return terminal_->importFile(path, kind);
}

void TfrmCopy::loaderImport() {
    // A zero result from starting load.exe stops here. Otherwise, after the wait, temp.txt in the
    // program folder is imported as a Loader file, but only if it exists.
    if (terminal_->startProgram(u"load.exe"_s) == 0)
        return;
    // The loader is given a fixed time to leave its file; the window does not respond meanwhile.
    QThread::msleep(kLoaderWaitMs);
    const QString path = kit::ProgramFolder::filePath(u"temp.txt"_s);
    if (QFileInfo(path).isFile())
        importFile(path, UploadArchive::Kind::Loader);
}

bool TfrmCopy::isMarked(int sourceRow) const {
    // Marks are compared as strings, so only "1" counts as marked.
    return grid->model()->value(sourceRow, kMarkColumn).toString() == QLatin1String("1");
}

bool TfrmCopy::isRegistered(int sourceRow) const {
    // Column 1 is the product number; a null value there means no product has the barcode.
    return !grid->model()->value(sourceRow, 1).isNull();
}

void TfrmCopy::toggleMark(int sourceRow) {
    // Out-of-range rows are ignored, such as the -1 that Space passes when there is no current
    // row.
    if (sourceRow < 0 || sourceRow >= grid->model()->sourceRowCount())
        return;
    grid->model()->setValue(sourceRow, kMarkColumn, isMarked(sourceRow) ? u"0"_s : u"1"_s);
    updateSelectHint();
}

bool TfrmCopy::allMarked() const {
    const int n = grid->model()->sourceRowCount();
    for (int r = 0; r < n; ++r)
        if (!isMarked(r))
            return false;
    // An empty list is never all marked, so its hint stays 全选 and selectAllOrNone does nothing on
    // it.
    return n > 0;
}

void TfrmCopy::updateSelectHint() {
    tbSelect->setToolTip(allMarked() ? kSelectNone : kSelectAll);
}

void TfrmCopy::selectAllOrNone() {
    ListGridModel *m = grid->model();
    const int n = m->sourceRowCount();
    if (n == 0)
        return;
    // Marks all unless all are marked already: every press changes something.
    const QString mark = allMarked() ? u"0"_s : u"1"_s;
    for (int r = 0; r < n; ++r)
        m->setValue(r, kMarkColumn, mark);
    updateSelectHint();
}

QStringList TfrmCopy::markedBarcodes() const {
    const ListGridModel *m = grid->model();
    QStringList out;
    // seen records the rows the filter shows, so the second loop adds only the hidden marked rows.
    // Example: rows 0 to 3, the filter shows 2 and then 0, and rows 0, 1 and 3 are marked; the
    // result is the barcodes of rows 0, 1 and 3, in that order.
    std::vector<bool> seen(size_t(m->sourceRowCount()), false);
    for (int r : m->shownRows()) {
        seen[size_t(r)] = true;
        if (isMarked(r))
            out << m->value(r, 0).toString();
    }
    // Marked rows a filter hides still count, after the shown ones.
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (!seen[size_t(r)] && isMarked(r))
            out << m->value(r, 0).toString();
    return out;
}

void TfrmCopy::deleteMarked() {
    const QStringList barcodes = markedBarcodes();
    if (barcodes.isEmpty()) {
        MessageService::info(this, kNothingMarked);
        return;
    }
    // The question defaults to No, so Enter alone does not delete.
    if (!MessageService::ask(this, u"是否真要删除所选条码记录？"_s, kTitle, QMessageBox::No))
        return;
    HoldingArea holding(dm());
    // The list is refilled even after a failed removal, so it shows what the store still holds.
    if (!holding.removeBarcodes(barcodes))
        showStoreError(this, holding.error());
    RefreshList();
}

void TfrmCopy::handOver(bool stockOut) {
    handOverTo(stockOut ? Document::StockOut : Document::StockIn);
}

void TfrmCopy::handOverTo(Document document) {
    const QStringList barcodes = markedBarcodes();
    if (barcodes.isEmpty()) {
        MessageService::info(this, kNothingMarked);
        return;
    }
    const int place = comboPlace->currentIndex();
    // The documents that take items out of a warehouse need one.
    const bool fromPlace = document == Document::StockOut || document == Document::Requisition;
    // Stock-in and return go ahead without a valid place; their HandOver then carries an empty
    // place ID.
    if (fromPlace && (place < 0 || place >= placeIds.size())) {
        MessageService::warn(this, u"仓库名称不能为空!"_s);
        return;
    }
    // Each document is paired with the command that opens its window; stock-out uses DuctInBack.
    QString name, command;
    switch (document) {
    case Document::StockIn:
        name = u"商品入库单"_s;
        command = CommandId::DuctIn;
        break;
    case Document::StockOut:
        name = u"商品出库单"_s;
        command = CommandId::DuctInBack;
        break;
    case Document::Requisition:
        name = u"生产领料单"_s;
        command = CommandId::LeadOut;
        break;
    case Document::Return:
        name = u"生产退料单"_s;
        command = CommandId::SendOut;
        break;
    }
    // Enter answers 是, as the product editor's hand-over question does.
    if (!MessageService::ask(this, u"是否确认所选条码记录导入到《"_s + name + u"》？"_s, kTitle))
        return;
    // Without a shell no document window can be opened, and the barcodes stay held and marked.
    if (!shell())
        return;
    QString why;
    BarcodeReceiver *doc = shell()->openWindowAs<BarcodeReceiver>(command, &why);
    if (!doc) {
        // An empty reason means the refusal is silent.
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    // Every offered barcode leaves the holding area, taken or refused. They leave it first, in
    // one transaction, and only what left is offered: a barcode still held never sits in a
    // document as well, where it could be handed over a second time.
    HoldingArea holding(dm());
    QStringList removed;
    if (!holding.removeBarcodes(barcodes, &removed)) {
        showStoreError(this, holding.error());
        MessageService::warn(this, u"所选条码没有转入单据，请检查数据库连接后重试。"_s);
        return;
    }
    // Removed barcodes are compared after case folding, so a removed "ab12" still matches a marked
    // "AB12".
    QSet<QString> left;
    for (const QString &b : std::as_const(removed))
        left.insert(b.toCaseFolded());
    HandOver handOver(place >= 0 && place < placeIds.size() ? placeIds[place] : QString());
    // The document receives the whole offered list in one call between BeginHandOver and
    // EndHandOver. This list is refilled before the document's EndHandOver runs, so it no longer
    // shows the barcodes that left.
    doc->BeginHandOver(handOver);
    QStringList offered;
    for (const QString &b : barcodes) {
        if (left.contains(b.toCaseFolded()))
            offered << b;
        else // another workstation handed it over or deleted it since the list was filled
            handOver.refuse(u"条码%1已不在导入表中,该条码不能导入!"_s.arg(b));
    }
    doc->AcceptBarcodes(offered, handOver);
    RefreshList();
    doc->EndHandOver(handOver);
}

void TfrmCopy::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    // When the hand-over is not a single scan, such as a document giving barcodes back, each
    // barcode is held through AddBarcode, which shows its own error, and a refusal is noted.
    // EndHandOver then refills the whole list.
    if (!handOver.isSingleScan()) {
        if (!AddBarcode(barcode))
            handOver.refuse(u"条码%1没有放回导入表。"_s.arg(barcode));
        return;
    }
    // A scan says what went wrong beside the scan field, without a box.
    HoldingArea holding(dm());
    // Scanned text is cleaned before it is held, and the cleaned code is what gets refused, noted
    // or remembered.
    const QString code = HoldingArea::cleanBarcode(barcode);
    bool added = false;
    // A successful call with added left false means the barcode was held already.
    if (!holding.addBarcode(code, &added))
        handOver.refuse(u"条码%1没有放入导入表：%2"_s.arg(code, holding.error()));
    else if (!added)
        handOver.noteDuplicate(code);
    else
        scanned_ << code;
}

void TfrmCopy::EndHandOver(HandOver &handOver) {
    // std::exchange empties scanned_ whichever branch follows, so the next scan starts from
    // nothing.
    const QStringList scanned = std::exchange(scanned_, {});
    // A full refill happens when this was not a scan, or when the grid has no columns yet; rows
    // are appended only to a grid that already has its columns.
    if (!handOver.isSingleScan() || grid->model()->columnCountAll() == 0) {
        RefreshList();
        return;
    }
    HoldingArea holding(dm());
    std::vector<QVariantList> rows;
    for (const QString &b : scanned) {
        QVariantList row;
        // Each newly held barcode's row is read back and built as RefreshList builds it, with the
        // unregistered name and a "0" mark, so appended rows match a full refill.
        if (!holding.heldRow(b, &row)) {
            handOver.refuse(u"条码%1已放入导入表，但列表没有读出：%2"_s.arg(b, holding.error()));
            continue;
        }
        if (row.isEmpty()) // taken out again by another workstation meanwhile
            continue;
        if (!HoldingArea::isRegistered(row))
            row[kNameColumn] = unregisteredText();
        row.append(u"0"_s);
        rows.push_back(std::move(row));
    }
    // Only the new rows are appended, so marks on rows already listed survive a scan, unlike a
    // refill.
    grid->appendRows(std::move(rows));
    updateSelectHint();
}

void TfrmCopy::stockCheck() {
    const int place = comboPlace->currentIndex();
    // The check needs a chosen warehouse, whose ID comes from placeIds at the combo's index.
    if (place < 0 || place >= placeIds.size()) {
        MessageService::warn(this, u"仓库名称不能为空!"_s);
        return;
    }
    if (!shell())
        return;
    // The held barcodes against the chosen warehouse's stock, every difference explained.
    QString why;
    auto *stocktake = shell()->openWindowAs<TfrmStocktake>(CommandId::Stocktake, &why);
    if (!stocktake) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    stocktake->showPlace(placeIds[place]);
}

void TfrmCopy::showEvent(QShowEvent *event) {
    MdiWindow::showEvent(event);
    // Only the first show moves focus to the scanner's field; later shows leave focus where the
    // user put it.
    if (!scanFocused_) {
        scanFocused_ = true;
        scanField->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmCopy::windowClosing() {
    // Stops the terminal import when the window closes.
    terminal_->stop();
}

bool TfrmCopy::eventFilter(QObject *watched, QEvent *event) {
    if (watched == grid->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Space with no modifier, or with just the keypad modifier, counts. Shift+Space and
        // Ctrl+Space reach the view as usual.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            QList<int> rows = grid->selectedSourceRows();
            // With no selection the current row is toggled. If there is no current row either,
            // toggleMark drops the -1.
            if (rows.isEmpty())
                rows << grid->currentSourceRow();
            for (int r : std::as_const(rows))
                toggleMark(r);
            // Returning true keeps the Space from reaching the view.
            return true;
        }
    }
    return MdiWindow::eventFilter(watched, event);
}
