#include "tfrmductinback.h"

#include <QComboBox>

namespace {

TfrmStockBill::Settings stockOutSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockOut;
    s.caption = QStringLiteral("商品出库单");
    s.title = QStringLiteral("商 品 出 库 单");
    s.clientLabel = QStringLiteral("客   户：");
    s.numberLabel = QStringLiteral("出库单号：");
    s.dateLabel = QStringLiteral("出库日期：");
    s.personLabel = QStringLiteral("接 收 人：");
    s.clientKind = PickLists::ClientKind::Customer;
    s.templateName = QStringLiteral("DB/出库单.frf");
    s.lineCaptions = {QStringLiteral("条形码"),   QStringLiteral("商品编号"), QStringLiteral("商品名称"),
                      QStringLiteral("商品规格"), QStringLiteral("单   位"),  QStringLiteral("商品厚度"),
                      QStringLiteral("商品地色"), QStringLiteral("样 号"),    QStringLiteral("尺寸")};
    s.multiSelect = false;
    s.browseButton = false;
    return s;
}

} // namespace

TfrmDuctInBack::TfrmDuctInBack(const WindowContext &context, QWidget *parent)
    : TfrmStockBill(stockOutSettings(), context, parent) {
    setObjectName(QStringLiteral("frmDuctInBack"));
    initWindow();
}

void TfrmDuctInBack::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmDuctInBack::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    // The refusal names the warehouse this window shows.
    const QString placeId =
        handOver.placeId().isEmpty() ? placeIds().value(placeBox()->currentIndex()) : handOver.placeId();
    const QString placeName = placeBox()->currentText();
    offerBarcodes(barcodes, handOver, [this, placeId, placeName](const QStringList &codes) {
        return store().checkStockOut(codes, placeId, placeName);
    });
}
