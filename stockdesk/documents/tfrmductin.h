#pragma once

#include "tfrmstockbill.h"

// "商品入库单": items received from a supplier into one warehouse.
class TfrmDuctIn : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmDuctIn(const WindowContext &context, QWidget *parent = nullptr);

    // Offers one barcode: refused when in stock anywhere or not registered.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    // A whole hand-over in a few statements a batch, as single scans would take it.
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;

protected:
    void browseSelected() override;
};
