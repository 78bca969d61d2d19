/*
 * Casts the given window to the stock document types and passes the holding area's hand-over steps
 * to it. A window of another type, or a bill without a warehouse box, is left as it is.
 */
#include "documentlink.h"

#include "documents/tfrmductin.h"
#include "documents/tfrmductinback.h"

#include <QComboBox>

void DocumentLink::selectPlace(QWidget *document, int index) {
    auto *bill = qobject_cast<TfrmStockBill *>(document);
    if (!bill || !bill->placeBox())
        return;
    // An index outside the box's list is ignored.
    if (index >= 0 && index < bill->placeBox()->count())
        bill->placeBox()->setCurrentIndex(index);
}

void DocumentLink::accept(QWidget *document, const QString &barcode, bool stockOut, const QString &placeId) {
    // A stock-out barcode goes only to a TfrmDuctInBack, a stock-in barcode only to a TfrmDuctIn;
    // any other pairing does nothing.
    if (stockOut) {
        if (auto *out = qobject_cast<TfrmDuctInBack *>(document))
            out->AcceptBarcode(barcode, placeId);
    } else if (auto *in = qobject_cast<TfrmDuctIn *>(document)) {
        in->AcceptBarcode(barcode);
    }
}

void DocumentLink::end(QWidget *document) {
    if (auto *bill = qobject_cast<TfrmStockBill *>(document))
        bill->EndHandOver();
}
