#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Pinyin initials from the GB2312 order of first-level Chinese characters, and the lookup of a
// list entry by what the user typed.
namespace sharedkit {

// What a double-byte character without an initial adds to GetChinaPY: nothing (the exported
// library), or the byte 0 that no typed text matches (stockdesk's copy).
enum class NoInitial { Skip, Nul };

struct PinyinOptions {
    NoInitial noInitial = NoInitial::Skip;
    int maxLength = -1; // at most this many initials; -1 for no limit
};

// Upper-case initial of the character in the first two bytes, or 0 outside the table.
char GetCharInd(QByteArrayView text);
QByteArray GetChinaPY(QByteArrayView text, const PinyinOptions &options = {});
// Index of the entry whose initials (or whose text, without `byInitials`) equal the typed text;
// else of the first one containing it; else -1.
int FindClntByPY(const QList<QByteArray> &entries, QByteArrayView typed, bool byInitials,
                 const PinyinOptions &options = {});

} // namespace sharedkit
