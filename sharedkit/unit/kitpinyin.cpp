/*
 * Maps GBK double-byte characters to upper-case pinyin initials by the range their two-byte code
 * falls in, builds an initials string for a whole text, and finds the list entry that best matches
 * typed text. GetChinaPY calls GetCharInd once per character, and FindClntByPY compares the typed
 * text with each entry's GetChinaPY result or with its raw text.
 */
#include "kitpinyin.h"

#include "gbk.h"
#include "kittext.h"

namespace sharedkit {

namespace {

struct InitialRange {
    quint16 first;
    char initial;
};

// First code of each initial; the last one ends at 0xD7F9. There is no I, U or V.
constexpr InitialRange kRanges[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};
constexpr quint16 kLastCode = 0xD7F9;

} // namespace

char GetCharInd(QByteArrayView text) {
    if (text.size() < 2)
        return 0;
    // The code is the two bytes read high byte first; the last range whose first code is at most
    // the code wins, so 0xB0C4 gives 'A' and 0xB0C5 gives 'B'.
    const unsigned code = uchar(text[0]) * 256u + uchar(text[1]);
    if (code < kRanges[0].first || code > kLastCode)
        return 0;
    char initial = 0;
    for (const InitialRange &r : kRanges) {
        if (code < r.first)
            break;
        initial = r.initial;
    }
    return initial;
}

QByteArray GetChinaPY(QByteArrayView text, const PinyinOptions &options) {
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size() && (options.maxLength < 0 || out.size() < options.maxLength)) {
        const char c = text[i];
        // A lead byte with a byte after it is one character; a lone lead byte at the end is copied
        // like an ASCII byte. With Skip, a character without an initial adds nothing and so does
        // not count toward maxLength.
        if (kit::Gbk::isLeadByte(uchar(c)) && i + 1 < text.size()) {
            const char initial = GetCharInd(text.sliced(i, 2));
            if (initial)
                out += initial;
            else if (options.noInitial == NoInitial::Nul)
                out += '\0';
            i += 2;
        } else {
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            i += 1;
        }
    }
    return out;
}

int FindClntByPY(const QList<QByteArray> &entries, QByteArrayView typed, bool byInitials,
                 const PinyinOptions &options) {
    const QByteArray wanted = upperAscii(typed);
    int found = -1;
    // An exact match returns at once; otherwise the first entry that contains the typed text is
    // kept. Empty typed text matches the first entry, and an empty list gives -1.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray candidate = byInitials ? GetChinaPY(entries[i], options) : entries[i];
        if (candidate == wanted)
            return int(i);
        // Only whole characters match: a typed letter is not the second byte of a Chinese one.
        if (found < 0 && (wanted.isEmpty() || indexAtBoundary(candidate, wanted) >= 0))
            found = int(i);
    }
    return found;
}

} // namespace sharedkit
