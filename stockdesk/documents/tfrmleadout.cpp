#include "tfrmleadout.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

namespace {

TfrmStockBill::Settings leadOutSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockOut;
    s.caption = u"生产领料单"_s;
    s.title = u"生 产 领 料 单"_s;
    s.templateName = u"DB/生产领料单.frf"_s;
    s.lineCaptions = {u"条形码"_s,   u"供应商名称"_s, u"商品编号"_s, u"商品名称"_s,
                      u"规格型号"_s, u"单位"_s,       u"数量"_s};
    s.lineWidths = {130, 120, 110, 120, 100, 50, 90};
    s.hiddenLineColumn = -1;
    s.productionLines = true;
    s.multiSelect = false;
    s.saveTip = u"确认生产领料单(Ctrl+S)"_s;
    s.resetTip = u"生产领料单重置(Ctrl+Z)"_s;
    s.deleteTip = u"删除生产领料单(DEL)"_s;
    s.deleteLineButton = false;
    s.clientLists = false;
    s.quantityTab = true;
    s.quantityCaption = u"数量"_s;
    return s;
}

} // namespace

TfrmLeadOut::TfrmLeadOut(const WindowContext &context, QWidget *parent)
    : TfrmProductionBill(leadOutSettings(), DuctOutStore::Requisition, u"领 料 人："_s, context, parent) {
    setObjectName(u"frmLeadOut"_s);
    initWindow();
}

void TfrmLeadOut::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmLeadOut::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    // BeginHandOver has selected the hand-over's warehouse; the refusal names it as shown here.
    const QString placeId =
        handOver.placeId().isEmpty() ? placeIds().value(placeBox()->currentIndex()) : handOver.placeId();
    const QString placeName = placeBox()->currentText();
    offerBarcodes(barcodes, handOver, [this, placeId, placeName](const QStringList &codes) {
        const QList<StockBillStore::Check> checks = ductOut().checkRequisition(codes, placeId, placeName);
        showCheckError();
        return checks;
    });
    // Once a hand-over has brought a line the warehouse stays as it is for as long as the window
    // is open, also for the next new document.
    if (!lines().isEmpty())
        placeBox()->setEnabled(false);
}
