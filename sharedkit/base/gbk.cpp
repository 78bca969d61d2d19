/*
 * Wraps Qt's GBK converters and trims GBK byte strings to fixed widths. `fitBytes` builds on
 * `cutBytes`, which walks the bytes character by character so that a cut never leaves half of a
 * double-byte character.
 */
#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kit {

QByteArray Gbk::encode(QStringView text) {
    // A fresh encoder per call keeps the codec free of shared state between threads.
    QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    return enc.encode(text);
}

QString Gbk::decode(QByteArrayView bytes) {
    QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

QByteArray Gbk::cutBytes(QByteArrayView bytes, int width) {
    if (width <= 0)
        return {};
    if (bytes.size() <= width)
        return bytes.toByteArray();
    // For example, with "A", a two-byte character and "B" at width 2, the walk takes "A" (i=1),
    // then stops because the pair would reach 3, so one byte is kept.
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype step = (isLeadByte(uchar(bytes[i])) && i + 1 < bytes.size()) ? 2 : 1;
        if (i + step > width)
            break;
        i += step;
    }
    return bytes.first(i).toByteArray();
}

QByteArray Gbk::fitBytes(QByteArrayView bytes, int width, bool padLeft) {
    QByteArray cut = cutBytes(bytes, width);
    const QByteArray pad(qMax(0, width - int(cut.size())), ' ');
    return padLeft ? pad + cut : cut + pad;
}

} // namespace kit
