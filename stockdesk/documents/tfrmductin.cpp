/*
 * Sets up the shared stock-bill window as a stock-in from a supplier. The captions, labels,
 * template and line columns come from stockInSettings, and each barcode hand-over is checked with
 * the store's stock-in rule. Lines selected in the grid can be passed to the browsing window as a
 * new hand-over.
 */
#include "tfrmductin.h"

#include "commandids.h"
#include "listgrid.h"
#include "messageservice.h"
#include "shellservices.h"

namespace {

// The settings are complete before the base constructor receives them.
TfrmStockBill::Settings stockInSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockIn;
    s.caption = QStringLiteral("商品入库单");
    s.title = QStringLiteral("商 品 入 库 单");
    s.clientLabel = QStringLiteral("供 应 商：");
    s.numberLabel = QStringLiteral("入库单号：");
    s.dateLabel = QStringLiteral("到货日期：");
    s.personLabel = QStringLiteral("交 库 人：");
    s.clientKind = PickLists::ClientKind::Supplier;
    s.templateName = QStringLiteral("DB/采购入库单.frf");
    s.lineCaptions = {QStringLiteral("条形码"),   QStringLiteral("商品编号"), QStringLiteral("商品名称"),
                      QStringLiteral("商品规格"), QStringLiteral("单  位"),   QStringLiteral("商品厚度"),
                      QStringLiteral("商品地色"), QStringLiteral("样  号"),   QStringLiteral("尺寸")};
    s.multiSelect = true;
    s.browseButton = true;
    s.deleteLineTip = QStringLiteral("删除明细");
    return s;
}

} // namespace

TfrmDuctIn::TfrmDuctIn(const WindowContext &context, QWidget *parent)
    : TfrmStockBill(stockInSettings(), context, parent) {
    setObjectName(QStringLiteral("frmDuctIn"));
    initWindow();
}

// A single scan goes through the batch path, so both follow the same rules.
void TfrmDuctIn::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmDuctIn::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    // offerBarcodes calls the lambda while it runs, giving it the codes to check against stock-in.
    offerBarcodes(barcodes, handOver,
                  [this](const QStringList &codes) { return store().checkStockIn(codes); });
}

void TfrmDuctIn::browseSelected() {
    // The browsing window takes the selected barcodes; without one the main window says that it
    // is not available yet.
    if (!shell())
        return;
    QString why;
    // A null window with an empty reason means there is nothing to report.
    BarcodeReceiver *look = shell()->openWindowAs<BarcodeReceiver>(CommandId::Look, &why);
    if (!look) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    QStringList barcodes;
    const ListGridModel *m = tlSaleItem()->model();
    // selectedSourceRows gives model rows, so the barcode is read from the model directly,
    // whatever the view's order.
    for (int row : tlSaleItem()->selectedSourceRows())
        barcodes << m->value(row, QStringLiteral("BarCode")).toString();
    HandOver handOver;
    deliverBarcodes(*look, barcodes, handOver);
}
