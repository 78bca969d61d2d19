#pragma once

#include "dmpublic.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

// Quantities and amounts: a four-decimal fixed-point number held as a 64-bit integer equal to
// the value times 10000. The databases store numeric(19,4) (PostgreSQL, exact over the whole
// 64-bit range) or NUMERIC (SQLite).
//
// SQLite keeps a NUMERIC value with decimals as a double. A value of n ten-thousandths comes back
// exactly (rounded to the nearest ten-thousandth) while |n| < 2^51, i.e. for amounts below
// 225,179,981,368.5 in either direction; whole amounts are stored as integers and are exact up to
// 922,337,203,685,477 anyway.
class Money {
public:
    static constexpr qint64 kScale = 10000;

    // The exact decimal text: "-12.3456", "0.0001", "5.0000".
    static QString toText(qint64 tenThousandths);
    // The value to bind for a money parameter of that book's statements. PostgreSQL gets the
    // exact decimal text. SQLite gets a number (an integer when whole, else the nearest double,
    // which is what a NUMERIC column would store): a bound text would compare as text wherever
    // the engine has no column to take the type from, such as "HAVING SUM(SNumber) > ?".
    static QVariant toVariant(qint64 tenThousandths, const TdmPublic *dm);

    // Decimal text ("12.3", "-0.0001", "1e-4", " 7 "): exact; more than four decimals are
    // rounded half away from zero. False on anything else or outside the 64-bit range.
    static bool parse(QStringView text, qint64 *tenThousandths);

    // A value read from a result: decimal text (PostgreSQL with high precision, or SQLite
    // text), an integer or a double (SQLite). Null reads as 0 with ok true.
    static qint64 fromVariant(const QVariant &value, bool *ok = nullptr);
    static qint64 fromDouble(double value, bool *ok = nullptr);

    // The grids' format ",0.00;-,0.00": thousands separated by ",", two decimals rounded half
    // away from zero, "-" before a negative value; a value that rounds to zero shows "0.00".
    static QString format(qint64 tenThousandths);
};
