/*
 * Parses and converts number texts: toInt32 and toFloat check the whole text byte by byte and
 * return nullopt when anything follows the number, and IsInteger, Isnumeric and CompareRgtInt are
 * thin tests over them. The hex helpers convert between bytes and hexadecimal text. EncodeInt and
 * DisCodeInt build on the hex helpers to hide a decimal number as XOR-mixed, doubly hex-encoded
 * text and to get it back, so both must see the same config::kEncodeIntXor. No state is kept.
 */
#include "kitnumber.h"

#include "kitconfig.h"

#include <cmath>

namespace sharedkit {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

qsizetype skipBlanks(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

} // namespace

std::optional<qint32> toInt32(QByteArrayView text) {
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return std::nullopt;
    // Hexadecimal form: at most 8 digits, leading zeros included, summed as unsigned, so
    // "$FFFFFFFF" gives -1 and "-$1" negates to the same pattern, -1.
    if (text[i] == '$') {
        ++i;
        if (i >= text.size() || text.size() - i > 8)
            return std::nullopt;
        quint32 value = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint32(d);
        }
        return qint32(negative ? 0u - value : value);
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // The loop lets exactly 2^31 through only so that "-2147483648" fits; a positive "2147483648"
    // is refused here.
    if (value > 0x7FFFFFFF)
        return std::nullopt;
    return qint32(value);
}

// The grammar is checked before Qt converts, so texts such as "inf" or one with a trailing blank
// are refused; digits counts both sides of the point, so ".5" and "5." pass and "." does not.
std::optional<double> toFloat(QByteArrayView text) {
    const qsizetype begin = skipBlanks(text);
    qsizetype i = begin;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.sliced(begin).toByteArray().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsInteger(QByteArrayView text, bool nonNegative) {
    const auto value = toInt32(text);
    return value && (!nonNegative || *value >= 0);
}

bool Isnumeric(QByteArrayView text, bool nonNegative) {
    const auto value = toFloat(text);
    return value && (!nonNegative || *value >= 0);
}

// The parsed value is returned only when strictly between 0 and limit; with limit 10, "3" gives 3,
// while "0", "12" and "x" give 10.
int CompareRgtInt(QByteArrayView text, int limit) {
    const auto value = toInt32(text);
    return (value && *value > 0 && *value < limit) ? *value : limit;
}

qint32 myHexToDec(QByteArrayView text) {
    quint32 value = 0;
    for (char c : text)
        value = value * 16 + quint32(qMax(0, hexDigit(c)));
    return qint32(value);
}

QByteArray myHexToStr(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out += char(myHexToDec(text.sliced(i, 2)));
    return out;
}

QByteArray myStrToHex(QByteArrayView text) {
    return text.toByteArray().toHex();
}

// Decimal text, then its hex, each hex byte XORed with the key, then hex again: 12 becomes "12",
// then "3132", then four mixed bytes and eight output characters.
QByteArray EncodeInt(qint32 value) {
    QByteArray mixed = myStrToHex(QByteArray::number(value));
    for (char &c : mixed)
        c = char(uchar(c) ^ config::kEncodeIntXor);
    return mixed.toHex();
}

// Undoes EncodeInt pair by pair and returns the decimal text, not a number; an odd last character
// is ignored.
QByteArray DisCodeInt(QByteArrayView code) {
    QByteArray hex;
    hex.reserve(code.size() / 2);
    for (qsizetype i = 0; i + 1 < code.size(); i += 2)
        hex += char(uchar(myHexToDec(code.sliced(i, 2))) ^ config::kEncodeIntXor);
    return myHexToStr(hex);
}

} // namespace sharedkit
