/*
 * Cuts the text at its first comma and slices the part before it into five fixed-width fields,
 * each stripped of its leading zeros.
 */
#include "splitbarcode.h"

namespace deskkit {

CompositeBarcode SplitBarcode(const QString &text) {
    static constexpr int kStart[5] = {0, 4, 12, 20, 28};
    static constexpr int kWidth[5] = {4, 8, 8, 8, 4};
    CompositeBarcode parts;
    const qsizetype comma = text.indexOf(u',');
    parts.barcode = comma < 0 ? text : text.left(comma);
    parts.tail = comma < 0 ? QString() : text.mid(comma + 1);
    for (int i = 0; i < 5; ++i) {
        // mid() past the end gives an empty or shorter field, so a short barcode never fails, and
        // an all-zero field such as "0000" ends up empty.
        QString field = parts.barcode.mid(kStart[i], kWidth[i]);
        qsizetype zeros = 0;
        while (zeros < field.size() && field[zeros] == u'0')
            ++zeros;
        parts.fields[i] = field.mid(zeros);
    }
    return parts;
}

} // namespace deskkit
