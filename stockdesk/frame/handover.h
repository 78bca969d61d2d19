#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// One hand-over of barcodes from one window to another: the warehouse and client chosen where the
// barcodes come from, and the refusals the receiving window collects on the way.
class HandOver {
public:
    HandOver() = default;
    explicit HandOver(const QString &placeId, const QString &clientId = QString())
        : placeId_(placeId), clientId_(clientId) {}

    QString placeId() const { return placeId_; }
    QString clientId() const { return clientId_; }

    void refuse(const QString &text) { refusals_ << text; }
    const QStringList &refusals() const { return refusals_; }

private:
    QString placeId_;
    QString clientId_;
    QStringList refusals_;
};

// A window that takes handed-over barcodes: the stock documents, the order, the browsing list.
class BarcodeReceiver {
public:
    virtual ~BarcodeReceiver() = default;
    // Before the first barcode: take over the warehouse (and client) of the hand-over where given.
    virtual void BeginHandOver(HandOver &handOver) = 0;
    // One barcode; a refusal goes into the hand-over.
    virtual void AcceptBarcode(const QString &barcode, HandOver &handOver) = 0;
    // A batch of barcodes in order; a window with a set-based check takes them in one go.
    virtual void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
        for (const QString &b : barcodes)
            AcceptBarcode(b, handOver);
    }
    // After the last barcode: show the lines and the refusals.
    virtual void EndHandOver(HandOver &handOver) = 0;
    // The window itself, to bring it forward.
    virtual QWidget *receiverWindow() = 0;
};

// Offers every barcode in order: begin, each barcode, end.
void deliverBarcodes(BarcodeReceiver &to, const QStringList &barcodes, HandOver &handOver);
