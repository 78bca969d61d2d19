/*
 * Rewrites the uncompressed ToUnicode character maps in a PDF so that an entry naming a radical
 * names the ideograph whose glyph the font draws for it, then corrects every byte offset that the
 * rewrite moved. The byte overload works in two passes that fill one list of Edit splices. The
 * first pass adds, for each map that changes, the new map text and the new /Length of its stream.
 * The second pass adds each in-use cross-reference entry and the startxref value, shifted by the
 * growth of the splices before them; the sorted list is then applied in one copy. unifiedMap,
 * unifiedLine and tokens parse the bfchar and bfrange lines, unified looks codes up in the table,
 * and any layout the code does not recognise returns the input unchanged.
 */
#include "pdftext.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

// One splice of the file. The list of splices is applied in ascending `at`, so no two may overlap.
struct Edit {
    qsizetype at = 0;  // where the replaced bytes start
    qsizetype old = 0; // how many bytes are replaced
    // The replacement bytes. `with.size() - old` is how far every later byte moves: a /Length
    // going from 448 to 460 moves nothing, while a map that grows by 12 bytes moves everything
    // after it by 12.
    QByteArray with;
};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four upper-case hex digits, zero-padded: 0xab gives "00AB" and 0x5165 gives "5165". A code above
// 0xFFFF would keep all of its digits.
QByteArray hex4(char32_t code) {
    return QByteArray::number(uint(code), 16).toUpper().rightJustified(4, '0');
}

// A "<XXXX>" destination of one UTF-16 unit, unified; any other token as it stands.
QByteArray unifiedToken(const QByteArray &token) {
    // Only a destination that is exactly one UTF-16 unit, "<" plus four digits plus ">", is looked
    // up. A two-unit destination such as "<D840DC00>" is ten bytes long and passes through.
    if (token.size() != 6 || token[0] != '<' || token[5] != '>')
        return token;
    bool ok = false;
    const uint code = token.mid(1, 4).toUInt(&ok, 16);
    // A token that is not valid hex after the bracket check is also returned as written.
    if (!ok)
        return token;
    const char32_t to = PdfText::unified(code);
    // The token comes back untouched when the code is not in the table, so a line without radicals
    // rebuilds to the same tokens. Using the header's example, "<2F0A>" becomes "<5165>".
    return to == code ? token : '<' + hex4(to) + '>';
}

// The "<...>" tokens and brackets of one line, in order.
QList<QByteArray> tokens(const QByteArray &line) {
    QList<QByteArray> out;
    // For example, "<0010> <0012> [<2F08> <0041>]" gives "<0010>", "<0012>", "[", "<2F08>",
    // "<0041>" and "]". Blanks, tabs and carriage returns only separate tokens.
    for (qsizetype i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '<') {
            const qsizetype end = line.indexOf('>', i);
            // An unclosed "<" makes the whole line count as not a mapping line, rather than
            // producing a partial token list.
            if (end < 0)
                return {};
            out << line.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == '[' || c == ']') {
            out << QByteArray(1, c);
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else {
            return {}; // not a mapping line
        }
    }
    return out;
}

// One line of a bfchar or bfrange block with every radical destination unified.
QByteArray unifiedLine(const QByteArray &line, bool range) {
    // An empty result covers blank lines and lines holding anything else, such as "2 beginbfchar";
    // these lines stay byte for byte.
    const QList<QByteArray> t = tokens(line);
    if (t.isEmpty())
        return line;
    if (!range) {
        // A bfchar line has a source and a destination and nothing more. Any other count is kept
        // as written.
        if (t.size() != 2)
            return line;
        // The line is rebuilt with one blank between its two tokens. Any leading blanks or
        // trailing "\r" of the original line are not carried over.
        return t[0] + ' ' + unifiedToken(t[1]);
    }
    // The array form of bfrange, "<lo> <hi> [<d1> <d2> ...]", lists a destination per glyph, so
    // each destination is unified on its own and the line keeps its form.
    if (t.size() >= 3 && t[2] == "[") {
        QByteArray out = t[0] + ' ' + t[1] + " [";
        for (qsizetype i = 3; i < t.size() && t[i] != "]"; ++i)
            out += unifiedToken(t[i]) + ' ';
        return out + ']';
    }
    // The sequential form "<lo> <hi> <first>" maps lo to first, lo+1 to first+1, and so on. It is
    // handled only when first is a single four-digit unit.
    if (t.size() != 3 || t[2].size() != 6)
        return line;
    bool ok1 = false, ok2 = false, ok3 = false;
    const uint from = t[0].mid(1, t[0].size() - 2).toUInt(&ok1, 16);
    const uint to = t[1].mid(1, t[1].size() - 2).toUInt(&ok2, 16);
    const uint first = t[2].mid(1, 4).toUInt(&ok3, 16);
    // A reversed range, or one of more than 65536 glyphs, is left alone. This limit also bounds
    // the array written below.
    if (!ok1 || !ok2 || !ok3 || to < from || to - from > 0xFFFF)
        return line;
    bool touched = false;
    // The scan stops at the first code that changes. A range that holds no radical keeps its
    // compact form.
    for (uint i = 0; i <= to - from && !touched; ++i)
        touched = PdfText::unified(first + i) != first + i;
    if (!touched)
        return line;
    // A range of consecutive code points no longer holds: each glyph gets its own.
    QByteArray out = t[0] + ' ' + t[1] + " [";
    // The range is rewritten glyph by glyph. "<0010> <0012> <2F08>" becomes "<0010> <0012> ["
    // followed by the unified form of 2F08, 2F09 and 2F0A, each written as <XXXX> with a blank,
    // and then "]".
    for (uint i = 0; i <= to - from; ++i)
        out += '<' + hex4(PdfText::unified(first + i)) + "> ";
    return out + ']';
}

// The map text with its bfchar and bfrange blocks unified.
QByteArray unifiedMap(const QByteArray &map) {
    // The map is split and joined on "\n" alone, so "\r\n" endings survive on every line that
    // unifiedLine leaves untouched.
    QList<QByteArray> lines = map.split('\n');
    enum { None, Char, Range } block = None;
    for (QByteArray &l : lines) {
        const QByteArray t = l.trimmed();
        // A block opens with a count, as in "12 beginbfchar", hence the endsWith. Only lines
        // between such an opening and its matching end are rewritten.
        if (t.endsWith("beginbfchar"))
            block = Char;
        else if (t.endsWith("beginbfrange"))
            block = Range;
        else if (t == "endbfchar" || t == "endbfrange")
            block = None;
        else if (block != None)
            l = unifiedLine(l, block == Range);
    }
    return lines.join('\n');
}

// The number written right after `key` at or after `from` ("/Length 448"), with its place.
bool numberAfter(const QByteArray &pdf, const QByteArray &key, qsizetype from, qsizetype limit, qsizetype *at,
                 qsizetype *size, qint64 *value) {
    // The key counts only when its first occurrence at or after `from` starts before `limit`. This
    // keeps the search for /Length inside one dictionary.
    qsizetype k = pdf.indexOf(key, from);
    if (k < 0 || k >= limit)
        return false;
    qsizetype i = k + key.size();
    // Blanks and line breaks between the key and the number are skipped. In "/Length 448", `at`
    // points at "4", `size` is 3 and `value` is 448.
    while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r'))
        ++i;
    qsizetype j = i;
    while (j < pdf.size() && pdf[j] >= '0' && pdf[j] <= '9')
        ++j;
    // A key followed by anything other than a digit, such as an indirect reference's object number
    // written later, does not count.
    if (j == i)
        return false;
    *at = i;
    *size = j - i;
    *value = pdf.mid(i, j - i).toLongLong();
    return true;
}

} // namespace

namespace {

// The radicals that the Chinese font the program prints with (Noto Sans CJK SC, which fontconfig
// gives for zh_CN) draws with the glyph of a unified ideograph, and that ideograph: read off the
// font's character map, radical by radical. A radical with a glyph of its own is not listed: a
// reader then gets the radical, as it was written. Kangxi radical U+2F3E shares 户 (U+6237), not
// the 戶 its compatibility decomposition names, so the decomposition alone would be wrong there.
constexpr char32_t kRadicalGlyphs[][2] = {
    {0x2E82, 0x4E5B}, {0x2E83, 0x4E5A}, {0x2E85, 0x4EBB}, {0x2E89, 0x5202}, {0x2E8F, 0x5C23},
    {0x2E90, 0x5C22}, {0x2E92, 0x5DF3}, {0x2E93, 0x5E7A}, {0x2E94, 0x5F51}, {0x2E95, 0x5F50},
    {0x2E96, 0x5FC4}, {0x2E98, 0x624C}, {0x2E99, 0x6535}, {0x2E9B, 0x65E1}, {0x2E9E, 0x6B7A},
    {0x2E9F, 0x6BCD}, {0x2EA0, 0x6C11}, {0x2EA1, 0x6C35}, {0x2EA3, 0x706C}, {0x2EA4, 0x722B},
    {0x2EA6, 0x4E2C}, {0x2EA8, 0x72AD}, {0x2EAD, 0x793B}, {0x2EAF, 0x7CF9}, {0x2EB0, 0x7E9F},
    {0x2EB1, 0x7F53}, {0x2EB9, 0x8002}, {0x2EBA, 0x8080}, {0x2EBE, 0x8279}, {0x2EC2, 0x8864},
    {0x2EC5, 0x89C1}, {0x2EC6, 0x89D2}, {0x2EC8, 0x8BA0}, {0x2EC9, 0x8D1D}, {0x2ECB, 0x8F66},
    {0x2ECC, 0x8FB6}, {0x2ED0, 0x9485}, {0x2ED1, 0x9577}, {0x2ED2, 0x9578}, {0x2ED3, 0x957F},
    {0x2ED4, 0x95E8}, {0x2ED6, 0x961D}, {0x2ED8, 0x9752}, {0x2ED9, 0x97E6}, {0x2EDA, 0x9875},
    {0x2EDB, 0x98CE}, {0x2EDC, 0x98DE}, {0x2EDD, 0x98DF}, {0x2EDF, 0x98E0}, {0x2EE0, 0x9963},
    {0x2EE2, 0x9A6C}, {0x2EE3, 0x9AA8}, {0x2EE4, 0x9B3C}, {0x2EE5, 0x9C7C}, {0x2EE6, 0x9E1F},
    {0x2EE7, 0x5364}, {0x2EE8, 0x9EA6}, {0x2EE9, 0x9EC4}, {0x2EEA, 0x9EFE}, {0x2EEB, 0x6589},
    {0x2EEC, 0x9F50}, {0x2EEE, 0x9F7F}, {0x2EEF, 0x7ADC}, {0x2EF0, 0x9F99}, {0x2EF1, 0x9F9C},
    {0x2EF2, 0x4E80}, {0x2EF3, 0x9F9F}, {0x2F00, 0x4E00}, {0x2F01, 0x4E28}, {0x2F02, 0x4E36},
    {0x2F03, 0x4E3F}, {0x2F04, 0x4E59}, {0x2F05, 0x4E85}, {0x2F06, 0x4E8C}, {0x2F07, 0x4EA0},
    {0x2F08, 0x4EBA}, {0x2F09, 0x513F}, {0x2F0A, 0x5165}, {0x2F0B, 0x516B}, {0x2F0C, 0x5182},
    {0x2F0D, 0x5196}, {0x2F0E, 0x51AB}, {0x2F0F, 0x51E0}, {0x2F10, 0x51F5}, {0x2F11, 0x5200},
    {0x2F12, 0x529B}, {0x2F13, 0x52F9}, {0x2F14, 0x5315}, {0x2F15, 0x531A}, {0x2F16, 0x5338},
    {0x2F17, 0x5341}, {0x2F18, 0x535C}, {0x2F19, 0x5369}, {0x2F1A, 0x5382}, {0x2F1B, 0x53B6},
    {0x2F1C, 0x53C8}, {0x2F1D, 0x53E3}, {0x2F1E, 0x56D7}, {0x2F1F, 0x571F}, {0x2F20, 0x58EB},
    {0x2F21, 0x5902}, {0x2F22, 0x590A}, {0x2F23, 0x5915}, {0x2F24, 0x5927}, {0x2F25, 0x5973},
    {0x2F26, 0x5B50}, {0x2F27, 0x5B80}, {0x2F28, 0x5BF8}, {0x2F29, 0x5C0F}, {0x2F2A, 0x5C22},
    {0x2F2B, 0x5C38}, {0x2F2C, 0x5C6E}, {0x2F2D, 0x5C71}, {0x2F2E, 0x5DDB}, {0x2F2F, 0x5DE5},
    {0x2F30, 0x5DF1}, {0x2F31, 0x5DFE}, {0x2F32, 0x5E72}, {0x2F33, 0x5E7A}, {0x2F34, 0x5E7F},
    {0x2F35, 0x5EF4}, {0x2F36, 0x5EFE}, {0x2F37, 0x5F0B}, {0x2F38, 0x5F13}, {0x2F3A, 0x5F61},
    {0x2F3B, 0x5F73}, {0x2F3C, 0x5FC3}, {0x2F3D, 0x6208}, {0x2F3E, 0x6237}, {0x2F3F, 0x624B},
    {0x2F40, 0x652F}, {0x2F41, 0x6534}, {0x2F42, 0x6587}, {0x2F43, 0x6597}, {0x2F44, 0x65A4},
    {0x2F45, 0x65B9}, {0x2F46, 0x65E0}, {0x2F47, 0x65E5}, {0x2F48, 0x66F0}, {0x2F49, 0x6708},
    {0x2F4A, 0x6728}, {0x2F4B, 0x6B20}, {0x2F4C, 0x6B62}, {0x2F4D, 0x6B79}, {0x2F4E, 0x6BB3},
    {0x2F4F, 0x6BCB}, {0x2F50, 0x6BD4}, {0x2F51, 0x6BDB}, {0x2F52, 0x6C0F}, {0x2F53, 0x6C14},
    {0x2F54, 0x6C34}, {0x2F55, 0x706B}, {0x2F56, 0x722A}, {0x2F57, 0x7236}, {0x2F58, 0x723B},
    {0x2F59, 0x723F}, {0x2F5A, 0x7247}, {0x2F5B, 0x7259}, {0x2F5C, 0x725B}, {0x2F5D, 0x72AC},
    {0x2F5E, 0x7384}, {0x2F5F, 0x7389}, {0x2F60, 0x74DC}, {0x2F61, 0x74E6}, {0x2F62, 0x7518},
    {0x2F63, 0x751F}, {0x2F64, 0x7528}, {0x2F65, 0x7530}, {0x2F66, 0x758B}, {0x2F67, 0x7592},
    {0x2F68, 0x7676}, {0x2F69, 0x767D}, {0x2F6A, 0x76AE}, {0x2F6B, 0x76BF}, {0x2F6C, 0x76EE},
    {0x2F6D, 0x77DB}, {0x2F6E, 0x77E2}, {0x2F6F, 0x77F3}, {0x2F70, 0x793A}, {0x2F71, 0x79B8},
    {0x2F72, 0x79BE}, {0x2F73, 0x7A74}, {0x2F74, 0x7ACB}, {0x2F75, 0x7AF9}, {0x2F76, 0x7C73},
    {0x2F77, 0x7CF8}, {0x2F78, 0x7F36}, {0x2F79, 0x7F51}, {0x2F7A, 0x7F8A}, {0x2F7B, 0x7FBD},
    {0x2F7C, 0x8001}, {0x2F7D, 0x800C}, {0x2F7F, 0x8033}, {0x2F80, 0x807F}, {0x2F81, 0x8089},
    {0x2F82, 0x81E3}, {0x2F83, 0x81EA}, {0x2F84, 0x81F3}, {0x2F85, 0x81FC}, {0x2F86, 0x820C},
    {0x2F87, 0x821B}, {0x2F88, 0x821F}, {0x2F89, 0x826E}, {0x2F8A, 0x8272}, {0x2F8B, 0x8278},
    {0x2F8C, 0x864D}, {0x2F8D, 0x866B}, {0x2F8E, 0x8840}, {0x2F8F, 0x884C}, {0x2F90, 0x8863},
    {0x2F91, 0x897E}, {0x2F92, 0x898B}, {0x2F94, 0x8A00}, {0x2F95, 0x8C37}, {0x2F96, 0x8C46},
    {0x2F97, 0x8C55}, {0x2F98, 0x8C78}, {0x2F99, 0x8C9D}, {0x2F9A, 0x8D64}, {0x2F9B, 0x8D70},
    {0x2F9C, 0x8DB3}, {0x2F9D, 0x8EAB}, {0x2F9E, 0x8ECA}, {0x2F9F, 0x8F9B}, {0x2FA0, 0x8FB0},
    {0x2FA1, 0x8FB5}, {0x2FA2, 0x9091}, {0x2FA3, 0x9149}, {0x2FA4, 0x91C6}, {0x2FA5, 0x91CC},
    {0x2FA6, 0x91D1}, {0x2FA7, 0x9577}, {0x2FA8, 0x9580}, {0x2FA9, 0x961C}, {0x2FAA, 0x96B6},
    {0x2FAB, 0x96B9}, {0x2FAC, 0x96E8}, {0x2FAD, 0x9751}, {0x2FAE, 0x975E}, {0x2FAF, 0x9762},
    {0x2FB0, 0x9769}, {0x2FB1, 0x97CB}, {0x2FB2, 0x97ED}, {0x2FB3, 0x97F3}, {0x2FB4, 0x9801},
    {0x2FB5, 0x98A8}, {0x2FB6, 0x98DB}, {0x2FB7, 0x98DF}, {0x2FB8, 0x9996}, {0x2FB9, 0x9999},
    {0x2FBA, 0x99AC}, {0x2FBC, 0x9AD8}, {0x2FBD, 0x9ADF}, {0x2FBE, 0x9B25}, {0x2FBF, 0x9B2F},
    {0x2FC0, 0x9B32}, {0x2FC1, 0x9B3C}, {0x2FC2, 0x9B5A}, {0x2FC3, 0x9CE5}, {0x2FC4, 0x9E75},
    {0x2FC5, 0x9E7F}, {0x2FC6, 0x9EA5}, {0x2FC7, 0x9EBB}, {0x2FC8, 0x9EC3}, {0x2FC9, 0x9ECD},
    {0x2FCA, 0x9ED1}, {0x2FCB, 0x9EF9}, {0x2FCC, 0x9EFD}, {0x2FCD, 0x9F0E}, {0x2FCE, 0x9F13},
    {0x2FCF, 0x9F20}, {0x2FD1, 0x9F4A}, {0x2FD2, 0x9F52}, {0x2FD3, 0x9F8D}, {0x2FD5, 0x9FA0},
};

} // namespace

// Binary search by the first column. kRadicalGlyphs must stay sorted by radical with no
// duplicates, or lower_bound can miss entries.
char32_t PdfText::unified(char32_t code) {
    const auto *end = std::end(kRadicalGlyphs);
    const auto *it = std::lower_bound(std::begin(kRadicalGlyphs), end, code,
                                      [](const char32_t(&entry)[2], char32_t c) { return entry[0] < c; });
    return it != end && (*it)[0] == code ? (*it)[1] : code;
}

QByteArray PdfText::unifyCjk(const QByteArray &pdf) {
    std::vector<Edit> edits;
    for (qsizetype from = 0;;) {
        // The search runs on the raw bytes, so it only finds maps written uncompressed. A
        // compressed stream hides "begincmap" and is never touched.
        const qsizetype begin = pdf.indexOf("begincmap", from);
        if (begin < 0)
            break;
        const qsizetype end = pdf.indexOf("endcmap", begin);
        if (end < 0)
            break;
        // The next search starts at this map's end, so each map is seen once.
        from = end;
        const QByteArray map = pdf.mid(begin, end - begin);
        const QByteArray fixed = unifiedMap(map);
        if (fixed == map)
            continue;
        // The stream holding the map: its /Length changes with it.
        const qsizetype stream = pdf.lastIndexOf("stream", begin);
        // The stream keyword nearest before the map, and the "<<" nearest before that, bound the
        // stream's dictionary. /Length has to lie between the two.
        const qsizetype dict = stream < 0 ? -1 : pdf.lastIndexOf("<<", stream);
        qsizetype lengthAt = 0, lengthSize = 0;
        qint64 length = 0;
        // On failure the whole input is returned, including maps already fixed in earlier passes
        // of this loop. The /Length would otherwise be wrong.
        if (dict < 0 || !numberAfter(pdf, "/Length", dict, stream, &lengthAt, &lengthSize, &length))
            return pdf; // not written as Qt writes it: left alone
        // The growth can be negative in principle, and the /Length is shifted by exactly that
        // amount. A new length with more digits than the old one is itself a growth, which moved()
        // accounts for.
        const qint64 grown = fixed.size() - map.size();
        edits.push_back({lengthAt, lengthSize, QByteArray::number(length + grown)});
        edits.push_back({begin, map.size(), fixed});
    }
    if (edits.empty())
        return pdf;

    // The cross-reference table: every offset after an edit moves by what the edits before grew.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    qsizetype xrefValueAt = 0, xrefValueSize = 0;
    qint64 xref = 0;
    if (startxref < 0 ||
        !numberAfter(pdf, "startxref", startxref, pdf.size(), &xrefValueAt, &xrefValueSize, &xref) ||
        !pdf.mid(xref, 4).startsWith("xref"))
        return pdf;
    // An offset moves by the total growth of all edits that start before it. With a map at 3000
    // that grew by 12, an object at 5000 moves to 5012, and one at 2000 stays where it is.
    auto moved = [&edits](qint64 offset) {
        qint64 shift = 0;
        for (const Edit &e : edits)
            if (e.at < offset)
                shift += e.with.size() - e.old;
        return offset + shift;
    };
    qsizetype i = xref + 4;
    auto skipBlanks = [&] {
        while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r'))
            ++i;
    };
    auto readNumber = [&](qint64 *v) {
        skipBlanks();
        const qsizetype s = i;
        while (i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9')
            ++i;
        if (i == s)
            return false;
        *v = pdf.mid(s, i - s).toLongLong();
        return true;
    };
    // Each subsection is "first count" followed by count entries, and the table ends at "trailer".
    // A header that does not parse abandons the whole rewrite.
    for (;;) {
        skipBlanks();
        if (pdf.mid(i, 7) == "trailer")
            break;
        qint64 first = 0, count = 0;
        if (!readNumber(&first) || !readNumber(&count))
            return pdf;
        skipBlanks();
        // Each entry is 20 bytes long, so `i` steps by 20. Byte 17 holds "n" for an entry in use
        // or "f" for a free one.
        for (qint64 n = 0; n < count; ++n, i += 20) {
            // "0000000015 00000 n \n": ten digits of offset, the generation, in use or free.
            if (i + 18 > pdf.size() || !std::all_of(pdf.begin() + i, pdf.begin() + i + 10, isHex))
                return pdf;
            // A free entry holds no file offset, so it is left as it is.
            if (pdf[i + 17] != 'n')
                continue;
            const qint64 offset = pdf.mid(i, 10).toLongLong();
            const qint64 now = moved(offset);
            // A rewritten entry is still ten digits replacing ten bytes, up to offsets of ten
            // digits. Adding it to `edits` therefore leaves moved() unchanged for the entries read
            // later.
            if (now != offset)
                edits.push_back({i, 10, QByteArray::number(now).rightJustified(10, '0')});
        }
    }
    // moved(xref) is computed before this edit joins the list. The table itself moves by the
    // growth of the maps before it.
    edits.push_back({xrefValueAt, xrefValueSize, QByteArray::number(moved(xref))});

    // The edits were gathered map by map and then table by table, so they are sorted before
    // splicing. Each one copies the gap before it and then its replacement.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    QByteArray out;
    out.reserve(pdf.size() + 1024);
    qsizetype at = 0;
    for (const Edit &e : edits) {
        out += pdf.mid(at, e.at - at);
        out += e.with;
        at = e.at + e.old;
    }
    out += pdf.mid(at);
    return out;
}

// Reads the whole file, and writes only when the bytes changed. An unchanged or unrecognised file
// counts as success without being touched.
bool PdfText::unifyCjk(const QString &path, QString *error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("不能读取文件 %1：%2").arg(path, in.errorString());
        return false;
    }
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray fixed = unifyCjk(pdf);
    if (fixed == pdf)
        return true;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old PDF in place. The error then names the path and the reason.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(fixed) != fixed.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("不能写入文件 %1：%2").arg(path, out.errorString());
        return false;
    }
    return true;
}
