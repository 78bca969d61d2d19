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

    // A barcode taken with a warning (an item another customer's order holds): the scan field
    // shows it where it shows refusals.
    void warn(const QString &text) { warnings_ << text; }
    const QStringList &warnings() const { return warnings_; }

    // A barcode the receiving window holds already; it is skipped, and a scan says so.
    void noteDuplicate(const QString &barcode) { duplicates_ << barcode; }
    const QStringList &duplicates() const { return duplicates_; }

    // One barcode from the scan field: the receiver shows the new lines without redrawing the
    // rest and leaves the refusals to the scan field (no box).
    void setSingleScan(bool scan) { singleScan_ = scan; }
    bool isSingleScan() const { return singleScan_; }

private:
    QString placeId_;
    QString clientId_;
    QStringList refusals_;
    QStringList warnings_;
    QStringList duplicates_;
    bool singleScan_ = false;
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
