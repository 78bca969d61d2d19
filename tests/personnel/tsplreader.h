#pragma once

// A small reader of TSPL command streams, for checking what reaches a TSC printer: one command a
// line ended by CR LF; DOWNLOAD and BITMAP carry a binary payload whose length their arguments
// give.

#include "gbk.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace tspl {

struct Command {
    QString name;
    QStringList args; // quoted arguments keep their quotes
    QByteArray data;  // DOWNLOAD, BITMAP
};

// Splits "a,b,\"c,d\"" at the commas outside quotes.
inline QStringList splitArgs(const QString &text) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur.trimmed();
    return out;
}

// False with `error` when the stream does not parse.
inline bool parse(const QByteArray &stream, QList<Command> *out, QString *error) {
    out->clear();
    qsizetype pos = 0;
    while (pos < stream.size()) {
        Command c;
        const qsizetype space = stream.indexOf(' ', pos);
        const qsizetype eol = stream.indexOf("\r\n", pos);
        if (eol < 0) {
            *error = QStringLiteral("no CR LF after byte %1").arg(pos);
            return false;
        }
        const qsizetype nameEnd = space >= 0 && space < eol ? space : eol;
        c.name = QString::fromLatin1(stream.mid(pos, nameEnd - pos));
        if (c.name == u"DOWNLOAD" || c.name == u"BITMAP") {
            // Arguments up to the comma that starts the payload.
            const int commas = c.name == u"DOWNLOAD" ? 2 : 5;
            qsizetype p = nameEnd + 1;
            bool quoted = false;
            int seen = 0;
            while (p < stream.size() && seen < commas) {
                if (stream[p] == '"')
                    quoted = !quoted;
                else if (stream[p] == ',' && !quoted)
                    ++seen;
                ++p;
            }
            const QString head = kit::Gbk::decode(stream.mid(nameEnd + 1, p - nameEnd - 2));
            c.args = splitArgs(head);
            qsizetype size = 0;
            if (c.name == u"DOWNLOAD")
                size = c.args.value(1).toLongLong();
            else
                size = c.args.value(2).toLongLong() * c.args.value(3).toLongLong();
            if (p + size + 2 > stream.size() || stream.mid(p + size, 2) != "\r\n") {
                *error = QStringLiteral("%1 payload of %2 bytes does not end in CR LF").arg(c.name).arg(size);
                return false;
            }
            c.data = stream.mid(p, size);
            pos = p + size + 2;
        } else {
            if (nameEnd < eol)
                c.args = splitArgs(kit::Gbk::decode(stream.mid(nameEnd + 1, eol - nameEnd - 1)));
            pos = eol + 2;
        }
        out->append(c);
    }
    return true;
}

// A BITMAP payload as a picture: a 0 bit is a printed (black) dot.
inline QImage bitmapImage(const Command &c) {
    const int widthBytes = c.args.value(2).toInt();
    const int height = c.args.value(3).toInt();
    QImage img(widthBytes * 8, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < widthBytes * 8; ++x) {
            const quint8 byte = quint8(c.data[y * widthBytes + x / 8]);
            const bool ink = !(byte & (0x80 >> (x % 8)));
            img.setPixel(x, y, ink ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    return img;
}

inline int inkDots(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

} // namespace tspl
