#pragma once

#include <QByteArray>
#include <QString>

// The text of the PDF files the program writes, as a reader copies or searches it. Qt writes each
// font's glyph-to-text table (the ToUnicode map) by taking, for every glyph, the first code point
// of the font that shows it; the CJK fonts draw a Kangxi radical (U+2F0A ⼊) with the glyph of the
// ideograph (U+5165 入), and the radical comes first. The fix rewrites those entries to the
// ideograph whose glyph it is and moves the file's cross-reference table to match.
class PdfText {
public:
    // Rewrites the file in place; true when it is right now (also when there was nothing to do or
    // the file is not laid out as Qt writes it, and is left as it was). False with the reason
    // when it cannot be read or written.
    static bool unifyCjk(const QString &path, QString *error = nullptr);
    // The same on the bytes of a PDF file; returns them unchanged when there is nothing to do.
    static QByteArray unifyCjk(const QByteArray &pdf);
    // The code point a reader should get for one that a ToUnicode map names: a Kangxi radical or a
    // CJK radical drawn with the glyph of a unified ideograph becomes that ideograph; any other stays.
    static char32_t unified(char32_t code);
};
