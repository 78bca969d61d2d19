#pragma once

#include <QByteArray>
#include <QString>

namespace kit {

// The one GBK codec of the system: files, terminal layouts and the library exports are GBK bytes,
// everything inside the programs is QString. Widths and positions of fixed layouts count GBK bytes.
class Gbk {
public:
    static QByteArray encode(QStringView text);
    static QString decode(QByteArrayView bytes);

    // A lead byte starts a double-byte character (0x81..0xFE).
    static bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

    static int byteLength(QStringView text) { return int(encode(text).size()); }

    // At most `width` bytes of `bytes`, never ending inside a double-byte character.
    static QByteArray cutBytes(QByteArrayView bytes, int width);

    // Exactly `width` bytes: cut without splitting a character, then padded with blanks
    // (on the right, or on the left when `padLeft`).
    static QByteArray fitBytes(QByteArrayView bytes, int width, bool padLeft = false);
    static QByteArray fitText(QStringView text, int width, bool padLeft = false) {
        return fitBytes(encode(text), width, padLeft);
    }
};

} // namespace kit
