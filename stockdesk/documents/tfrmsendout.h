#pragma once

#include "tfrmproductionbill.h"

// "生产退料单": items coming back from production, read from composite barcodes.
class TfrmSendOut : public TfrmProductionBill {
    Q_OBJECT
public:
    explicit TfrmSendOut(const WindowContext &context, QWidget *parent = nullptr);

    // Offers one composite barcode: refused when it (or its text before the comma) is in stock,
    // or when its supplier or product is unknown.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
};
