#pragma once

#include "orderstore.h"
#include "tfrmstockbill.h"

#include <QSet>

#include <optional>

// "客户订单": the items reserved for a customer. The document window of the stock documents
// without warehouse, person, quantity table, change test or delete-line command; its lines are
// OrderRec and its statements an OrderStore. Every new order uses up a number of counter 7.
class TfrmOrder : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmOrder(const WindowContext &context, QWidget *parent = nullptr);

    // The hand-over's client (by ID) becomes the chosen customer.
    void BeginHandOver(HandOver &handOver) override;
    // Registered barcodes are taken; stock, reservations and other orders are not looked at.
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
    // Redraws the lines and shows the refusals, as the other document windows do.
    void EndHandOver(HandOver &handOver) override;

    void NewBill() override;
    bool saveBill() override;
    void resetBill() override;
    void deleteBill() override;
    // An order never asks to be saved.
    bool isChanged() const override { return false; }
    BillPrintData printData() const override;

    const QList<OrderRec> &orderLines() const { return lines_; }
    // The lines with the remarks as typed into the grid's 备注 column.
    QList<OrderRec> linesAsShown() const;
    OrderHeader header() const;

    // The fields of the line grid's rows, in column order; 备注 is the one to type into.
    static const QStringList &lineFields();
    static constexpr int kRemarkColumn = 9;
    static constexpr int kTypeNoColumn = 7;

protected:
    bool loadBill(StockBillStore::Seek seek, const QString &id) override;
    void windowClosing() override;

private:
    void redraw();
    // Marks the accepted items another order holds: a warning on a scan, else the question once
    // a hand-over (否 refuses them).
    void warnHeld(const QStringList &codes, QList<OrderStore::Check> *checks, HandOver &handOver);
    void clearLines();

    OrderStore orders_;
    // The answer of this hand-over's question about items other orders hold, once asked.
    std::optional<bool> reserveHeld_;
    QList<OrderRec> lines_;
    QSet<QString> barcodes_; // case-folded, as the book compares them
};
