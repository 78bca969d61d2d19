/*
 * Byte-level helpers for GBK texts: cutting and padding to widths, path pieces, number[name]
 * pairs, splitting, SQL code lists, amounts in Chinese capital numerals and a letter-and-digit
 * rotation. Most walks step through the text one character at a time using charLength, so a
 * single-byte sign matches only where a character begins; indexAtBoundary applies that rule for
 * the searching functions. Each function returns a new array and keeps no state.
 */
#include "kittext.h"

#include "gbk.h"
#include "kitconfig.h"

#include <QString>
#include <cmath>
#include <cstdio>

namespace sharedkit {

namespace {

// A lead byte counts as two only when a byte follows it; a lone lead byte at the end counts as
// one.
qsizetype charLength(QByteArrayView text, qsizetype i) {
    return (kit::Gbk::isLeadByte(uchar(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Blanks and control characters, as the trimming of the original unit understood them.
bool isBlankOrControl(char c) {
    return uchar(c) <= 0x20;
}

QByteArray trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

QByteArray firstBytes(QByteArrayView text, int width, Cut cut) {
    if (width <= 0)
        return {};
    if (cut == Cut::Bytes)
        return text.first(qMin<qsizetype>(width, text.size())).toByteArray();
    return kit::Gbk::fitBytes(text, width);
}

QByteArray padded(QByteArrayView text, int width, char fill, bool left, Cut cut) {
    // A text as long as the width or longer is cut, never padded; "ab" at width 4, filled with '0'
    // on the left, becomes "00ab".
    if (text.size() >= width)
        return firstBytes(text, width, cut);
    const QByteArray pad(width - text.size(), fill);
    return left ? pad + text.toByteArray() : text.toByteArray() + pad;
}

qsizetype lastSeparator(QByteArrayView path) {
    qsizetype last = -1;
    for (qsizetype i = 0; i < path.size(); i += charLength(path, i)) {
        if (path[i] == '\\' || path[i] == '/')
            last = i;
    }
    return last;
}

// The second modulo keeps negative shifts in range: 'a' shifted by -3 gives (-3 % 26 + 26) % 26 =
// 23, which is 'x'.
char rotate(char c, char first, int span, int shift) {
    return char(first + ((c - first + shift) % span + span) % span);
}

} // namespace

qsizetype indexAtBoundary(QByteArrayView text, QByteArrayView needle, qsizetype from) {
    if (needle.isEmpty())
        return -1;
    for (qsizetype i = qMax<qsizetype>(0, from); i < text.size(); i += charLength(text, i)) {
        if (text.sliced(i).startsWith(needle))
            return i;
    }
    return -1;
}

QByteArray upperAscii(QByteArrayView text) {
    QByteArray out = text.toByteArray();
    for (qsizetype i = 0; i < out.size(); i += charLength(out, i)) {
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - 'a' + 'A');
    }
    return out;
}

QByteArray ReplaceStr(QByteArrayView text, char from, char to) {
    QByteArray out = text.toByteArray();
    for (qsizetype i = 0; i < out.size(); i += charLength(out, i)) {
        if (charLength(out, i) == 1 && out[i] == from)
            out[i] = to;
    }
    return out;
}

QByteArray GetSameChar(QByteArrayView text, int count) {
    if (count <= 0)
        return {};
    return text.toByteArray().repeated(count);
}

QByteArray RightSpace(QByteArrayView text, int width, Cut cut) {
    return padded(text, width, ' ', false, cut);
}

QByteArray LeftBlack(QByteArrayView text, int width, Cut cut) {
    return padded(text, width, ' ', true, cut);
}

QByteArray LeftZero(QByteArrayView text, int width, Cut cut) {
    return padded(text, width, '0', true, cut);
}

QByteArray DelSplithChar(QByteArrayView text) {
    // Only a separator that is a character of its own counts; the walk finds the boundaries.
    qsizetype end = text.size();
    // Strips any number of trailing separators: "a/b//" ends as "a/b", and a text made only of
    // separators becomes empty.
    while (end > 0) {
        const qsizetype last = lastSeparator(text.first(end));
        if (last != end - 1)
            break;
        end = last;
    }
    return text.first(end).toByteArray();
}

QByteArray GetShortDirName(QByteArrayView path) {
    // With no separator, -1 + 1 takes the whole path.
    return path.sliced(lastSeparator(path) + 1).toByteArray();
}

QByteArray DelFormat(QByteArrayView text, bool removeCommas) {
    static const QByteArray yuan = kit::Gbk::encode(u"\uFFE5");
    QByteArray out = text.toByteArray();
    // Only the first U+FFE5 sign is removed, but every comma is; after a removal the next byte has
    // moved to i, so the search starts again there.
    const qsizetype at = indexAtBoundary(out, yuan);
    if (at >= 0)
        out.remove(at, yuan.size());
    if (removeCommas) {
        for (qsizetype i = indexAtBoundary(out, ","); i >= 0; i = indexAtBoundary(out, ",", i))
            out.remove(i, 1);
    }
    return out;
}

QByteArray FormatMyStr(QByteArrayView text) {
    // Groups of four joined by dashes, with the last group taking the rest: 12 bytes give
    // "1234-5678-9012", 11 give "1234-5678901", and fewer than 8 get no dash.
    const qsizetype dashes = qMax<qsizetype>(0, text.size() / 4 - 1);
    QByteArray out;
    out.reserve(text.size() + dashes);
    for (qsizetype k = 0; k < dashes; ++k)
        out += text.sliced(k * 4, 4).toByteArray() + '-';
    out += text.sliced(dashes * 4).toByteArray();
    return out;
}

QByteArray JionNOandName(QByteArrayView number, QByteArrayView name) {
    return number.toByteArray() + '[' + name.toByteArray() + ']';
}

QByteArray ReturnNo(QByteArrayView text) {
    const qsizetype open = indexAtBoundary(text, "[");
    return open < 0 ? QByteArray() : text.first(open).toByteArray();
}

QByteArray returnName(QByteArrayView text) {
    const qsizetype open = indexAtBoundary(text, "[");
    const qsizetype close = indexAtBoundary(text, "]");
    // Both signs must be present, with ']' after '['; only the first of each is used.
    if (open < 0 || close < open)
        return {};
    return text.sliced(open + 1, close - open - 1).toByteArray();
}

QList<QByteArray> SpliteString(QByteArrayView text, QByteArrayView separator) {
    QList<QByteArray> parts;
    QByteArrayView rest = text;
    // At most config::kSplitRounds parts are taken. "a,b," split on "," gives "a" and "b"; "a,b"
    // gives "a" and an empty part; an empty text or an empty separator gives one empty part.
    for (int round = 0; round < config::kSplitRounds; ++round) {
        const qsizetype at = indexAtBoundary(rest, separator);
        if (at < 0) {
            // The text is meant to end with the separator; what trails an unterminated last part
            // is not a part.
            parts.append(QByteArray());
            break;
        }
        parts.append(rest.first(at).toByteArray());
        rest = rest.sliced(at + separator.size());
        if (rest.isEmpty())
            break;
    }
    return parts;
}

QByteArray GetAllDirID(QByteArrayView code) {
    // One quoted prefix per full 4-byte level, of lengths 1, 5, 9 and so on: "A0010002" gives 'A',
    // 'A0010' and a trailing blank; a code under 4 bytes gives only the blank.
    const qsizetype levels = code.size() / 4;
    QByteArray out;
    for (qsizetype k = 0; k < levels; ++k) {
        if (k > 0)
            out += ", ";
        out += '\'' + code.first(1 + 4 * k).toByteArray().replace('\'', "''") + '\'';
    }
    return out + ' ';
}

bool AnlyQx(QByteArrayView text, int position) {
    return position >= 1 && text.size() >= position && text[position - 1] == '1';
}

QByteArray NumToUpper(double amount) {
    if (!std::isfinite(amount) || amount < 0)
        return {};
    char buf[64];
    // %16.2f puts the point at column 13, so each column matches one of the 16 units; blanks and
    // the point add nothing. 12.25 gives 壹拾贰元贰角伍分 and then 整. Amounts from about 10^13 format
    // wider than 16 and are refused.
    const int n = std::snprintf(buf, sizeof buf, "%16.2f", amount);
    if (n != 16)
        return {};
    static const QString units = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元.角分");
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    QString out;
    for (int i = 0; i < 16; ++i) {
        const char c = buf[i];
        if (c < '0' || c > '9')
            continue; // blanks and the point
        out += numerals[c - '0'];
        out += units[i];
    }
    out += QStringLiteral("整");
    return kit::Gbk::encode(out);
}

quint32 SpecialColor(int index) {
    static const quint32 colours[] = {0x00A6CAF0, 0x00C0DCC0, 0x00FFFBF0, 0x00A4A0A0};
    return (index >= 0 && index < 4) ? colours[index] : 0;
}

QByteArray StrToEncrypt(QByteArrayView text, int mode) {
    // The text is trimmed of blanks and control bytes first. Mode 1 shifts forward and any other
    // mode shifts back by the same amounts, so mode 1 followed by another mode restores letters
    // and digits. Double-byte characters are left unchanged.
    QByteArray out = trimmed(text);
    const int sign = mode == 1 ? 1 : -1;
    for (qsizetype i = 0; i < out.size(); i += charLength(out, i)) {
        if (charLength(out, i) != 1)
            continue;
        char &c = out[i];
        if (c >= 'a' && c <= 'z')
            c = rotate(c, 'a', 26, sign * config::kLowerShift);
        else if (c >= 'A' && c <= 'Z')
            c = rotate(c, 'A', 26, sign * config::kUpperShift);
        else if (c >= '0' && c <= '9')
            c = rotate(c, '0', 10, sign * config::kDigitShift);
    }
    return out;
}

} // namespace sharedkit
