#pragma once

#include "tfrmstockbill.h"

// "商品出库单": items issued from one warehouse to a customer.
class TfrmDuctInBack : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmDuctInBack(const WindowContext &context, QWidget *parent = nullptr);

    // Offers one barcode from the hand-over's warehouse: refused unless in stock there and
    // registered. BeginHandOver has selected the same warehouse in this window.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    // A whole hand-over in a few statements a batch, as single scans would take it.
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
};
