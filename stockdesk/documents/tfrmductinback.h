#pragma once

#include "tfrmstockbill.h"

// "商品出库单": items issued from one warehouse to a customer.
class TfrmDuctInBack : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmDuctInBack(QWidget *parent = nullptr);

    // Offers one barcode from the warehouse with that ID: refused unless in stock there and
    // registered. The caller selects the same warehouse in this window first.
    Q_INVOKABLE void AcceptBarcode(const QString &barcode, const QString &placeId);
};
