#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Product pictures: decoding (JPEG through libjpeg, everything else through Qt's readers) and
// the temporary file of the program folder's Images/ a stored picture is shown from.
class ProductPicture {
public:
    // Null image (with `error`) when the file cannot be read or decoded.
    static QImage load(const QString &path, QString *error = nullptr);
    static QImage decodeJpeg(const QByteArray &bytes, QString *error = nullptr);

    // Images/<baseName><extension of sourcePath> in the program folder, overwritten with
    // `bytes`. Empty (with `error`) when it cannot be written, e.g. Images/ is missing.
    static QString writeTemp(const QByteArray &bytes, const QString &sourcePath, const QString &baseName,
                             QString *error = nullptr);

    // The extension of a stored path, Windows or not: "C:\\a\\b.JPG" gives ".JPG".
    static QString extensionOf(const QString &path);
};
