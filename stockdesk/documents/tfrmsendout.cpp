#include "tfrmsendout.h"

using namespace Qt::StringLiterals;

namespace {

TfrmStockBill::Settings sendOutSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockIn;
    s.caption = u"生产退料单"_s;
    s.title = u"生 产 退 料 单"_s;
    s.templateName = u"DB/生产退料单.frf"_s;
    s.lineCaptions = {u"条形码"_s,   u"供应商名称"_s, u"商品编号"_s, u"商品名称"_s,
                      u"规格型号"_s, u"单位"_s,       u"数量"_s};
    s.lineWidths = {270, 120, 110, 120, 100, 50, 90}; // a composite barcode has 32 characters
    s.hiddenLineColumn = -1;
    s.productionLines = true;
    s.multiSelect = false;
    s.saveTip = u"确认生产退料单(Ctrl+S)"_s;
    s.resetTip = u"生产退料单重置(Ctrl+Z)"_s;
    s.deleteTip = u"删除生产退料单(DEL)"_s;
    s.deleteLineButton = false;
    s.clientLists = false;
    s.quantityTab = true;
    s.quantityCaption = u"数量"_s;
    return s;
}

} // namespace

TfrmSendOut::TfrmSendOut(const WindowContext &context, QWidget *parent)
    : TfrmProductionBill(sendOutSettings(), DuctOutStore::Return, u"退 料 人："_s, context, parent) {
    setObjectName(u"frmSendOut"_s);
    initWindow();
}

void TfrmSendOut::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmSendOut::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    offerBarcodes(barcodes, handOver, [this](const QStringList &codes) {
        const QList<StockBillStore::Check> checks = ductOut().checkReturn(codes);
        showCheckError();
        return checks;
    });
}
