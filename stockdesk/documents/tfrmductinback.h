#pragma once

#include "tfrmstockbill.h"

#include <optional>

// "商品出库单": items issued from one warehouse to a customer.
class TfrmDuctInBack : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmDuctInBack(const WindowContext &context, QWidget *parent = nullptr);

    // Offers one barcode from the hand-over's warehouse: refused unless in stock there and
    // registered. BeginHandOver has selected the same warehouse in this window.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    // A whole hand-over in a few statements a batch, as single scans would take it. An item that
    // another customer's order holds is taken with a warning on a scan; a hand-over from a list
    // asks once whether such items go out (否 refuses them). To the order's own customer it goes
    // without a word.
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
    void BeginHandOver(HandOver &handOver) override;

private:
    // Marks the accepted items another customer's order holds: a warning, or the question.
    void warnReserved(const QStringList &codes, QList<StockBillStore::Check> *checks, HandOver &handOver);
    // The answer of this hand-over's question, once asked.
    std::optional<bool> issueReserved_;
};
