/*
 * Converts money amounts, held as signed 64-bit counts of ten-thousandths, to and from text,
 * doubles and QVariants, and formats them for display. parse handles all text, including engine
 * output in exponent form. It does its arithmetic in 128 bits, so overflow is caught before the
 * result is narrowed to qint64. toVariant chooses the type of a bound value by engine. fromVariant
 * sends integer types, floating types and everything else (through its text) to the matching
 * conversion.
 */
#include "money.h"

#include <cmath>
#include <limits>

namespace {

// Wide enough for any digit string the parser keeps, before it is scaled into range.
__extension__ typedef unsigned __int128 Wide;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// |n| without overflow, as unsigned.
quint64 magnitude(qint64 n) {
    // For the minimum, 0 - 2^63 wraps to exactly 2^63 in unsigned arithmetic, which a signed
    // negation could not hold.
    return n < 0 ? quint64(0) - quint64(n) : quint64(n);
}

// Example: 1234567 gives "1234567"; a comma goes in at index 4 and then at index 1, giving
// "1,234,567".
QString groupThousands(quint64 whole) {
    QString digits = QString::number(whole);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

} // namespace

// Fixed four-decimal text without grouping; both parts come from the magnitude, and the sign is
// added afterwards from the original value.
QString Money::toText(qint64 tenThousandths) {
    const quint64 m = magnitude(tenThousandths);
    QString text = QString::number(m / quint64(kScale)) + u'.' +
                   QStringLiteral("%1").arg(m % quint64(kScale), 4, 10, QLatin1Char('0'));
    if (tenThousandths < 0)
        text.prepend(u'-');
    return text;
}

// Accepts an optional sign, digits with at most one point, and an optional exponent. Any other
// character, a second point or the absence of digits fails. Example "12.34567": digits 1234567,
// decimals 5, shift -1; the dropped 7 rounds up, giving 123457.
bool Money::parse(QStringView text, qint64 *tenThousandths) {
    QStringView s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool negative = false;
    if (s.front() == u'-' || s.front() == u'+') {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    // Exponent form as engines sometimes print it ("1e-04", "2.5E+3").
    int exponent = 0;
    const qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = s.mid(e + 1).toInt(&ok);
        // Exponents beyond ±40 are refused, which also bounds the shift loops below.
        if (!ok || exponent > 40 || exponent < -40)
            return false;
        s = s.left(e);
    }
    QString digits;
    int decimals = 0;
    bool seenPoint = false;
    for (const QChar c : s) {
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            // Rounding looks at the first digit past the fourth decimal only; later ones are dropped.
            if (seenPoint && decimals >= exponent + 5)
                continue;
            digits += c;
            if (seenPoint)
                ++decimals;
        } else {
            return false;
        }
    }
    if (digits.isEmpty())
        return false;
    // The value is digits * 10^(exponent - decimals); bring it to ten-thousandths.
    int shift = exponent - decimals + 4;
    Wide v = 0;
    const Wide limit = Wide(quint64(kMax)) + 1;
    for (const QChar c : std::as_const(digits)) {
        v = v * 10 + unsigned(c.unicode() - u'0');
        // Stops long before 128 bits overflow: the bound is 2^63 times 10^18, far below 2^128.
        if (v > limit * 1000000000000000000ULL)
            return false; // far beyond any representable amount
    }
    // Each multiplication is checked against 2^63 at once, so v never grows far beyond it.
    for (; shift > 0; --shift) {
        v *= 10;
        if (v > limit)
            return false;
    }
    bool roundUp = false;
    // Several digits may be dropped; roundUp is left holding the test of the last digit removed,
    // the most significant one dropped. Example "151e-6": shift -2, 151 becomes 15, then 1, and
    // the dropped 5 rounds the result up to 2.
    for (; shift < 0; ++shift) {
        roundUp = v % 10 >= 5;
        v /= 10;
    }
    if (roundUp)
        v += 1;
    // 2^63 itself is accepted only as a negative value, where it becomes the qint64 minimum.
    if (v > limit || (!negative && v == limit))
        return false;
    const quint64 u = quint64(v);
    *tenThousandths = negative ? qint64(quint64(0) - u) : qint64(u);
    return true;
}

// No data module, or any engine other than SQLite, gets the exact four-decimal text. SQLite gets
// an integer for a whole amount and a double otherwise.
QVariant Money::toVariant(qint64 tenThousandths, const TdmPublic *dm) {
    if (!dm || dm->engine() != TdmPublic::Engine::SQLite)
        return toText(tenThousandths);
    if (tenThousandths % kScale == 0)
        return QVariant(qlonglong(tenThousandths / kScale));
    // One correctly rounded division: the double nearest to the decimal value while |n| < 2^53.
    return QVariant(double(tenThousandths) / double(kScale));
}

qint64 Money::fromDouble(double value, bool *ok) {
    // Rounds to the nearest unit, halves away from zero, as std::round does.
    const double scaled = std::round(value * double(kScale));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) {
        if (ok)
            *ok = false;
        return 0;
    }
    if (ok)
        *ok = true;
    return qint64(scaled);
}

qint64 Money::fromVariant(const QVariant &value, bool *ok) {
    if (ok)
        *ok = true;
    // Null and invalid values count as zero and succeed.
    if (value.isNull() || !value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
        const qint64 n = value.toLongLong();
        // The range is checked before multiplying, so n * kScale cannot overflow.
        if (n > kMax / kScale || n < kMin / kScale) {
            if (ok)
                *ok = false;
            return 0;
        }
        return n * kScale;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const quint64 n = value.toULongLong();
        if (n > quint64(kMax / kScale)) {
            if (ok)
                *ok = false;
            return 0;
        }
        return qint64(n) * kScale;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble(), ok);
    default:
        break;
    }
    // Strings, and every type not handled above, go through their text; text that parse rejects
    // fails with 0.
    qint64 n = 0;
    if (parse(value.toString(), &n))
        return n;
    if (ok)
        *ok = false;
    return 0;
}

// Example: 1234567 gives hundredths 12345 + 1 (since 67 >= 50) = 12346, so the text is "123.46".
QString Money::format(qint64 tenThousandths) {
    const quint64 m = magnitude(tenThousandths);
    // Hundredths, half away from zero.
    const quint64 hundredths = m / 100 + (m % 100 >= 50 ? 1 : 0);
    QString text = groupThousands(hundredths / 100) + u'.' +
                   QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    // An amount that rounds to zero hundredths shows no minus sign.
    if (tenThousandths < 0 && hundredths != 0)
        text.prepend(u'-');
    return text;
}
