#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Text functions of the utility unit. Texts are GBK bytes; lengths and positions count bytes.
// Searching for a single-byte sign (backslash, bracket, comma, separator) only looks at
// character boundaries, so the second byte of a double-byte character is never taken for one.
namespace sharedkit {

// How a text longer than a fixed width is cut: at the byte (as the library always did), or
// before a double-byte character that would be split, with a blank filling the freed byte.
enum class Cut { Bytes, WholeChars };

// Position of `needle` starting at a character boundary at or after `from` (a boundary), or -1.
qsizetype indexAtBoundary(QByteArrayView text, QByteArrayView needle, qsizetype from = 0);
// a..z to A..Z for single-byte characters only.
QByteArray upperAscii(QByteArrayView text);

QByteArray ReplaceStr(QByteArrayView text, char from, char to);
QByteArray GetSameChar(QByteArrayView text, int count);
QByteArray RightSpace(QByteArrayView text, int width, Cut cut = Cut::Bytes);
QByteArray LeftBlack(QByteArrayView text, int width, Cut cut = Cut::Bytes);
QByteArray LeftZero(QByteArrayView text, int width, Cut cut = Cut::Bytes);
// Paths accept "\" and "/" alike.
QByteArray DelSplithChar(QByteArrayView text);
QByteArray GetShortDirName(QByteArrayView path);
QByteArray DelFormat(QByteArrayView text, bool removeCommas);
QByteArray FormatMyStr(QByteArrayView text);
QByteArray JionNOandName(QByteArrayView number, QByteArrayView name);
QByteArray ReturnNo(QByteArrayView text);
QByteArray returnName(QByteArrayView text);
QList<QByteArray> SpliteString(QByteArrayView text, QByteArrayView separator);
// Single quotes inside a code are doubled so the list stays one SQL literal per level.
QByteArray GetAllDirID(QByteArrayView code);
bool AnlyQx(QByteArrayView text, int position);
// Empty for a negative amount or one too large for 13 places before the point.
QByteArray NumToUpper(double amount);
// 0x00BBGGRR; 0 for an index outside 0..3.
quint32 SpecialColor(int index);
QByteArray StrToEncrypt(QByteArrayView text, int mode);

} // namespace sharedkit
