#pragma once

#include "tfrmproductionbill.h"

// "生产领料单": items issued from one warehouse to production for a project.
class TfrmLeadOut : public TfrmProductionBill {
    Q_OBJECT
public:
    explicit TfrmLeadOut(const WindowContext &context, QWidget *parent = nullptr);

    // Offers one barcode from the hand-over's warehouse (the window's own when it names none):
    // refused unless in stock there. The warehouse box then stays locked while the window lives.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
};
