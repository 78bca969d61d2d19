#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Product pictures: decoding (JPEG through libjpeg, everything else through Qt's readers). Stored
// pictures are decoded from their bytes in memory: no window writes them to a file to show them.
class ProductPicture {
public:
    // Null image (with `error`) when the file cannot be read or decoded.
    static QImage load(const QString &path, QString *error = nullptr);
    static QImage decode(const QByteArray &bytes, QString *error = nullptr);
    static QImage decodeJpeg(const QByteArray &bytes, QString *error = nullptr);

    // The extension of a stored path, Windows or not: "C:\\a\\b.JPG" gives ".JPG".
    static QString extensionOf(const QString &path);
};
