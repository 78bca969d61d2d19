#include "tfrmcopy.h"

#include "barcodefile.h"
#include "commandids.h"
#include "deskkit.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "picklists.h"
#include "programfolder.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmcompare.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("系统提示");
const QString kSelectAll = QStringLiteral("全选");
const QString kSelectNone = QStringLiteral("全消");
const QString kImported = QStringLiteral("数据导入成功!");

QList<GridColumn> listColumns() {
    const QColor paleYellow = deskkit::colourFromBgr(0xECFFFF);
    QList<GridColumn> cols{
        GridColumn::counted(QStringLiteral("条形码"), 200), GridColumn::plain(QStringLiteral("商品编号"), 70),
        GridColumn::plain(QStringLiteral("商品名称"), 90),  GridColumn::plain(QStringLiteral("规格型号"), 80),
        GridColumn::plain(QStringLiteral("厚度"), 50),      GridColumn::plain(QStringLiteral("地色"), 110),
        GridColumn::plain(QStringLiteral("道数"), 80),      GridColumn::plain(QStringLiteral("样号"), 60),
        GridColumn::plain(QStringLiteral("选择"), 60),
    };
    cols[TfrmCopy::kMarkColumn].checkBox = true;
    cols[TfrmCopy::kMarkColumn].alignment = Qt::AlignCenter;
    for (GridColumn &c : cols)
        c.background = paleYellow;
    return cols;
}

} // namespace

TfrmCopy::TfrmCopy(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(QStringLiteral("TfrmCopy"));
    setWindowTitle(QStringLiteral("导入条形码"));
    buildToolbar();
    grid = new ListGrid(this);
    grid->setGroupPanelVisible(true);
    grid->view()->setToolTip(QStringLiteral("双击一行编辑"));
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(grid, 1);
    connect(grid, &ListGrid::rowActivated, this, &TfrmCopy::toggleMark);

    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &TfrmCopy::pollTick);

    loadPlaces();
    RefreshList();
}

TfrmCopy::~TfrmCopy() = default;

void TfrmCopy::buildToolbar() {
    toolBar = new QToolBar(this);
    QStyle *s = style();
    auto add = [&](QStyle::StandardPixmap icon, const QString &text, const QString &hint, const char *name,
                   void (TfrmCopy::*slot)()) {
        QAction *a = toolBar->addAction(s->standardIcon(icon), text);
        a->setToolTip(hint);
        a->setObjectName(QLatin1String(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    tbRefresh = add(QStyle::SP_BrowserReload, QStringLiteral("重新计算"), QStringLiteral("重新计算(F5)"),
                    "tbRefresh", &TfrmCopy::RefreshList);
    tbTextFile = add(QStyle::SP_DialogOpenButton, QStringLiteral("从文本文件导入进来"),
                     QStringLiteral("从文本文件导入进来"), "tbTextFile", &TfrmCopy::importTextFile);
    tbExcel = add(QStyle::SP_DialogSaveButton, QStringLiteral("保存到Excel"),
                  QStringLiteral("保存到Excel(Alt+S)"), "tbExcel", &TfrmCopy::exportExcel);
    tbPreview = add(QStyle::SP_FileDialogContentsView, QStringLiteral("打印预览"),
                    QStringLiteral("打印预览(Alt+P)"), "tbPreview", nullptr);
    tbPrint = add(QStyle::SP_FileDialogDetailedView, QStringLiteral("打印"), QStringLiteral("打印(Ctrl+P)"),
                  "tbPrint", nullptr);
    connect(tbPreview, &QAction::triggered, this, [this] { printList(true); });
    connect(tbPrint, &QAction::triggered, this, [this] { printList(false); });
    toolBar->addSeparator();
    tbImport = add(QStyle::SP_ArrowDown, QStringLiteral("导入条码..."), QStringLiteral("导入条码..."),
                   "tbImport", &TfrmCopy::terminalImport);
    tbSelect = add(QStyle::SP_DialogApplyButton, QStringLiteral("设置选择标志"), kSelectAll, "tbSelect",
                   &TfrmCopy::selectAllOrNone);
    tbDelete = add(QStyle::SP_TrashIcon, QStringLiteral("删除条码"), QStringLiteral("删除条码"), "tbDelete",
                   &TfrmCopy::deleteMarked);
    toolBar->addSeparator();
    tbDuctIn = add(QStyle::SP_ArrowRight, QStringLiteral("生成入库单..."), QStringLiteral("生成入库单"),
                   "tbDuctIn", nullptr);
    tbDuctOut = add(QStyle::SP_ArrowLeft, QStringLiteral("生成出库单..."), QStringLiteral("生成出库单..."),
                    "tbDuctOut", nullptr);
    connect(tbDuctIn, &QAction::triggered, this, [this] { handOver(false); });
    connect(tbDuctOut, &QAction::triggered, this, [this] { handOver(true); });
    toolBar->addSeparator();
    tbCheck = add(QStyle::SP_FileDialogListView, QStringLiteral("盘点"), QStringLiteral("盘点"), "tbCheck",
                  &TfrmCopy::stockCheck);
    toolBar->addSeparator();
    lblPlace = new QLabel(QStringLiteral("选择仓库："), toolBar);
    lblPlace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = lblPlace->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 0)); // maroon
    lblPlace->setPalette(pal);
    toolBar->addWidget(lblPlace);
    comboPlace = new QComboBox(toolBar);
    comboPlace->setObjectName(QStringLiteral("comboPlace"));
    comboPlace->setEditable(false);
    comboPlace->setMinimumWidth(120);
    toolBar->addWidget(comboPlace);
    tbLoader = add(QStyle::SP_DriveHDIcon, QStringLiteral("DT900导入"), QStringLiteral("DT900导入"),
                   "tbLoader", &TfrmCopy::loaderImport);
}

void TfrmCopy::loadPlaces() {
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
    if (!holding.heldProducts(&fields, &rows))
        showStoreError(this, holding.error());
    if (!fields.isEmpty())
        fields << QStringLiteral("isSel");
    for (QVariantList &row : rows)
        row.append(QStringLiteral("0"));
    grid->setRows(fields, listColumns(), std::move(rows));
}

void TfrmCopy::importTextFile() {
    const QString path = MessageService::instance().openFileName(this, QStringLiteral("从文本文件导入进来"),
                                                                 kit::ProgramFolder::path(),
                                                                 QStringLiteral("文本文件 (*.txt)"));
    if (path.isEmpty())
        return;
    QStringList lines;
    QString error;
    if (!BarcodeFile::readLines(path, &lines, &error)) {
        MessageService::warn(this, error);
        return;
    }
    HoldingArea holding(dm());
    if (!holding.addBarcodes(lines)) {
        showStoreError(this, holding.error());
        MessageService::warn(this, QStringLiteral("条码没有导入，请检查数据库连接后重试。"));
    }
    RefreshList();
}

void TfrmCopy::exportExcel() {
    grid->exportToExcel(windowTitle());
}

void TfrmCopy::printList(bool preview) {
    grid->print(windowTitle(), preview);
}

bool TfrmCopy::startProgram(const QString &exeName) {
    const QString program = kit::ProgramFolder::programPath(exeName);
    if (!QFileInfo(program).isFile())
        return false; // not installed here: the button does nothing
    if (!QProcess::startDetached(program, {}, kit::ProgramFolder::path())) {
        MessageService::warn(this, QStringLiteral("无法启动程序 %1").arg(program));
        return false;
    }
    return true;
}

void TfrmCopy::terminalImport() {
    if (startProgram(QStringLiteral("scanlink.exe")))
        pollTimer_.start();
}

void TfrmCopy::pollTick() {
    const QString path = kit::ProgramFolder::filePath(QStringLiteral("BARCODE.txt"));
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    pollTimer_.stop();
    settling_ = true;
    const qint64 size = info.size();
    // The link program may still be writing: give it a moment before reading.
    QTimer::singleShot(kSettleMs, this, [this, path, size] { readArrived(path, size); });
}

void TfrmCopy::readArrived(const QString &path, qint64 sizeSeen) {
    if (!settling_)
        return; // the window was closed meanwhile
    settling_ = false;
    const QFileInfo info(path);
    // Gone, still growing or without its last line end: not finished yet, look again next tick.
    if (!info.isFile() || info.size() != sizeSeen || !BarcodeFile::looksComplete(path)) {
        pollTimer_.start();
        return;
    }
    importFile(path, true);
}

bool TfrmCopy::importFile(const QString &path, bool passHeader) {
    QStringList barcodes;
    QString error;
    if (!BarcodeFile::readBarcodeColumn(path, passHeader, &barcodes, &error)) {
        MessageService::warn(this, error);
        return false;
    }
    HoldingArea holding(dm());
    if (!holding.addBarcodes(barcodes)) {
        showStoreError(this, holding.error());
        MessageService::warn(this, QStringLiteral("条码没有导入，文件 %1 已保留，请检查数据库连接后重试。")
                                       .arg(QFileInfo(path).fileName()));
        return false;
    }
    RefreshList();
    QFile file(path);
    if (!file.remove())
        MessageService::warn(
            this, QStringLiteral("条码已导入，但无法删除文件 %1: %2").arg(path, file.errorString()));
    MessageService::warn(this, kImported);
    return true;
}

void TfrmCopy::loaderImport() {
    if (!startProgram(QStringLiteral("load.exe")))
        return;
    // The loader is given a fixed time to leave its file; the window does not respond meanwhile.
    QThread::msleep(kLoaderWaitMs);
    const QString path = kit::ProgramFolder::filePath(QStringLiteral("temp.txt"));
    if (QFileInfo(path).isFile())
        importFile(path, false);
}

bool TfrmCopy::isMarked(int sourceRow) const {
    return grid->model()->value(sourceRow, kMarkColumn).toString() == QLatin1String("1");
}

void TfrmCopy::toggleMark(int sourceRow) {
    if (sourceRow < 0 || sourceRow >= grid->model()->sourceRowCount())
        return;
    grid->model()->setValue(sourceRow, kMarkColumn,
                            isMarked(sourceRow) ? QStringLiteral("0") : QStringLiteral("1"));
}

void TfrmCopy::selectAllOrNone() {
    ListGridModel *m = grid->model();
    const int n = m->sourceRowCount();
    if (n == 0)
        return;
    const bool all = tbSelect->toolTip() == kSelectAll;
    const QString mark = all ? QStringLiteral("1") : QStringLiteral("0");
    for (int r = 0; r < n; ++r)
        m->setValue(r, kMarkColumn, mark);
    tbSelect->setToolTip(all ? kSelectNone : kSelectAll);
}

QStringList TfrmCopy::markedBarcodes() const {
    const ListGridModel *m = grid->model();
    QStringList out;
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
    if (!MessageService::ask(this, QStringLiteral("是否真要删除所选条码记录？"), kTitle, QMessageBox::No))
        return;
    HoldingArea holding(dm());
    if (!holding.removeBarcodes(markedBarcodes()))
        showStoreError(this, holding.error());
    RefreshList();
}

void TfrmCopy::handOver(bool stockOut) {
    const QStringList barcodes = markedBarcodes();
    if (barcodes.isEmpty()) {
        MessageService::info(this, QStringLiteral("请先确认所选的行记录! "));
        return;
    }
    const int place = comboPlace->currentIndex();
    if (stockOut && (place < 0 || place >= placeIds.size())) {
        MessageService::warn(this, QStringLiteral("仓库名称不能为空!"));
        return;
    }
    if (!MessageService::ask(this,
                             stockOut ? QStringLiteral("是否确认所选条码记录导入到《商品出库单》？")
                                      : QStringLiteral("是否确认所选条码记录导入到《商品入库单》？"),
                             kTitle, QMessageBox::No))
        return;
    if (!shell())
        return;
    QString why;
    BarcodeReceiver *doc =
        shell()->openWindowAs<BarcodeReceiver>(stockOut ? CommandId::DuctInBack : CommandId::DuctIn, &why);
    if (!doc) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    HandOver handOver(place >= 0 && place < placeIds.size() ? placeIds[place] : QString());
    doc->BeginHandOver(handOver);
    doc->AcceptBarcodes(barcodes, handOver);
    // Every offered barcode leaves the holding area, taken or refused.
    HoldingArea holding(dm());
    if (!holding.removeBarcodes(barcodes))
        showStoreError(this, holding.error());
    RefreshList();
    doc->EndHandOver(handOver);
}

void TfrmCopy::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    if (!AddBarcode(barcode))
        handOver.refuse(QStringLiteral("条码%1没有放回导入表。").arg(barcode));
}

void TfrmCopy::stockCheck() {
    HoldingArea holding(dm());
    bool differs = false;
    if (!holding.differs(&differs)) {
        showStoreError(this, holding.error());
        return;
    }
    if (!differs) {
        MessageService::info(this, QStringLiteral("库存的条码与采集器中的条码完全相同！"));
        return;
    }
    QStringList heldOnly, stockOnly;
    // Half a comparison would mislead: a failed look-up shows its error instead of the lists.
    if (!holding.heldNotInStock(&heldOnly) || !holding.stockNotHeld(&stockOnly)) {
        showStoreError(this, holding.error());
        return;
    }
    TfrmCompare dlg(this);
    dlg.fill(heldOnly, stockOnly);
    MessageService::instance().exec(dlg);
}

void TfrmCopy::windowClosing() {
    pollTimer_.stop();
    settling_ = false;
}
