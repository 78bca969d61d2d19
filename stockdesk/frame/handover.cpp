/*
 * Runs one hand-over in order: begin, the whole batch, end.
 */
#include "handover.h"

void deliverBarcodes(BarcodeReceiver &to, const QStringList &barcodes, HandOver &handOver) {
    to.BeginHandOver(handOver);
    to.AcceptBarcodes(barcodes, handOver);
    to.EndHandOver(handOver);
}
