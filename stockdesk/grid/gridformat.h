#pragma once

#include <QString>
#include <QVariant>

// Number display of the lists: patterns in the style ",0.00;-,0.00" (positive;negative;zero
// sections, "," for thousands separators, the count of "0"/"#" after "." for decimals, any
// other character kept as it stands).
class GridFormat {
public:
    static QString format(double value, const QString &pattern);

    // A cell value as an exact number of ten-thousandths; false when it is not a number.
    // Decimal text (PostgreSQL numeric) is read digit by digit, never through a double.
    static bool toTenThousandths(const QVariant &value, qint64 *out);
};
