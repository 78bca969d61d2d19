#pragma once

#include <QString>
#include <QVariant>

// Number display of the lists: patterns in the style ",0.00;-,0.00" (positive;negative;zero
// sections, "," for thousands separators, after "." a "0" for each decimal always shown and a "#"
// for each decimal shown unless it is a trailing nought, any other character kept as it stands).
class GridFormat {
public:
    static QString format(double value, const QString &pattern);

    // How a decimal column of a query reads when its list gives no pattern: the same on both
    // engines (PostgreSQL hands numeric(19,4) over as "9.9000", SQLite as 9.9), every decimal of
    // the money kept that is not a trailing nought: "9.9", "12.5", "100", "0.125".
    static QString decimalPattern() { return QStringLiteral("0.####"); }

    // A cell value as an exact number of ten-thousandths; false when it is not a number.
    // Decimal text (PostgreSQL numeric) is read digit by digit, never through a double.
    static bool toTenThousandths(const QVariant &value, qint64 *out);
};
