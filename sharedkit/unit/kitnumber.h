#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Number functions of the utility unit, on GBK (in practice ASCII) texts.
namespace sharedkit {

// A 32-bit integer: optional leading blanks and sign, then decimal digits or "$" and hexadecimal
// digits (up to 8, read as the 32-bit pattern), and nothing after them.
std::optional<qint32> toInt32(QByteArrayView text);
// A decimal number with optional fraction and exponent after optional leading blanks and sign.
std::optional<double> toFloat(QByteArrayView text);

bool IsInteger(QByteArrayView text, bool nonNegative);
bool Isnumeric(QByteArrayView text, bool nonNegative);
int CompareRgtInt(QByteArrayView text, int limit);
// Characters other than hexadecimal digits count as 0; an odd last digit is dropped by myHexToStr.
qint32 myHexToDec(QByteArrayView text);
QByteArray myHexToStr(QByteArrayView text);
QByteArray myStrToHex(QByteArrayView text);
QByteArray EncodeInt(qint32 value);
QByteArray DisCodeInt(QByteArrayView code);

} // namespace sharedkit
