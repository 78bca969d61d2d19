/*
 * Turns doubles into text through a sectioned number pattern and reads cell values as exact counts
 * of ten-thousandths. format picks the positive, negative or zero section and passes it to
 * formatSection. formatSection keeps the literal text around the picture, rounds to the picture's
 * decimal count, drops optional trailing noughts and groups thousands. toTenThousandths multiplies
 * integer and floating values directly and parses any other value as decimal text, digit by digit.
 */
#include "gridformat.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The picture runs from the first to the last of "0#.,"; everything before and after it is copied
// as it stands, so "¥,0.00" yields "¥" plus the digits. The sign is never written here, because
// the value is taken as std::abs; the caller adds it. Example with "0.00##" and 9.125: decimals 4
// and required 2 give "9.1250", and the trailing nought is cut to give "9.125".
QString formatSection(double value, const QString &section) {
    // Split the section into literal prefix, the number picture and literal suffix.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return section;
    const QString picture = section.mid(first, last - first + 1);
    const qsizetype dot = picture.indexOf(u'.');
    // After the point a "0" is a decimal always shown, a "#" one shown only when it is not a
    // trailing nought ("0.00##": 12.50, 9.125, 0.3333).
    const QString after = dot < 0 ? QString() : picture.mid(dot + 1);
    const int required = int(after.count(u'0'));
    const int decimals = int(after.size());
    const bool thousands = picture.left(dot < 0 ? picture.size() : dot).contains(u',');
    QString digits = QString::number(std::abs(value), 'f', decimals);
    if (decimals > required) {
        const qsizetype point = digits.indexOf(u'.');
        qsizetype end = digits.size();
        while (end > point + 1 + required && digits[end - 1] == u'0')
            --end;
        if (end == point + 1)
            end = point; // no decimal left: no point either
        digits.truncate(end);
    }
    if (thousands) {
        const qsizetype point = digits.indexOf(u'.');
        qsizetype intEnd = point < 0 ? digits.size() : point;
        // Commas are inserted from the right end of the integer part, so the positions still to
        // the left stay valid: for "1234567.00", intEnd is 7, and inserting at 4 and then at 1
        // gives "1,234,567.00".
        for (qsizetype i = intEnd - 3; i > 0; i -= 3)
            digits.insert(i, u',');
    }
    return section.left(first) + digits + section.mid(last + 1);
}

} // namespace

QString GridFormat::format(double value, const QString &pattern) {
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList sections = pattern.split(u';');
    // The zero section is used only when a third section exists; with one or two sections, nought
    // goes through the first.
    if (value == 0 && sections.size() > 2)
        return formatSection(0, sections[2]);
    // A negative section gets the absolute value, so the pattern's own "-" or other literal
    // supplies the sign.
    if (value < 0) {
        if (sections.size() > 1)
            return formatSection(value, sections[1]);
        const QString s = formatSection(value, sections[0]);
        // "-0.00" would read as a negative nought.
        return s.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? u'-' + s : s;
    }
    return formatSection(value, sections[0]);
}

// Example: "12.34567" reads whole 12 and frac 3456; the fifth digit 7 raises frac to 3457, giving
// 123457. For "1.5", frac is 5 with one digit and is padded to 5000, giving 15000. In "0.99995",
// frac rounds up to 10000, and whole*10000+frac carries it correctly to 10000. Digits after the
// fifth decimal are ignored.
bool GridFormat::toTenThousandths(const QVariant &value, qint64 *out) {
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        *out = value.toLongLong() * 10000;
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = std::llround(value.toDouble() * 10000.0);
        return true;
    default:
        break;
    }
    const QString t = value.toString().trimmed();
    // A sign is accepted only as the first character. A second ".", a space or any other character
    // after that fails, and text with no digit at all (such as "-" or ".") also returns false.
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    bool neg = false;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        ++i;
    }
    qint64 whole = 0, frac = 0;
    int fracDigits = 0;
    bool any = false, inFrac = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !inFrac) {
            inFrac = true;
        } else if (c.isDigit()) {
            any = true;
            if (!inFrac)
                whole = whole * 10 + c.digitValue();
            else if (fracDigits < 4) {
                frac = frac * 10 + c.digitValue();
                ++fracDigits;
            } else if (fracDigits == 4) {
                // Round half away from zero on the fifth decimal.
                if (c.digitValue() >= 5)
                    ++frac;
                ++fracDigits;
            }
        } else {
            return false;
        }
    }
    if (!any)
        return false;
    for (int d = std::min(fracDigits, 4); d < 4; ++d)
        frac *= 10;
    const qint64 v = whole * 10000 + frac;
    *out = neg ? -v : v;
    return true;
}
