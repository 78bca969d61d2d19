#pragma once

#include <QString>
#include <array>

namespace deskkit {

// A composite barcode as the production return reads it: before the first comma, five fixed-width
// fields (positions 1-4, 5-12, 13-20, 21-28, 29-32) without their leading zeros.
struct CompositeBarcode {
    std::array<QString, 5> fields; // supplier account, contract, product code, quantity, spare
    QString barcode;               // the text cut at the first comma
    QString tail;                  // what followed the comma, unused
};

CompositeBarcode SplitBarcode(const QString &text);

} // namespace deskkit
