#pragma once

#include <QString>
#include <QStringList>

// The text files barcodes arrive in and leave by: BARCODE.txt as the link program writes it,
// temp.txt of the loader, any plain list the user picks, and the lists the stock check saves.
// All GBK.
class BarcodeFile {
public:
    // The barcode column (third field) of every non-empty line; a line with fewer fields gives
    // nothing. With `passHeader` the column-name line of BARCODE.txt (third field "条码") is
    // passed over. False, with the reason, when the file cannot be read.
    static bool readBarcodeColumn(const QString &path, bool passHeader, QStringList *barcodes,
                                  QString *error = nullptr);

    // A list the user picked: a file in the link program's layout (its column-name line first)
    // gives its barcode column as readBarcodeColumn does; any other file gives every line whole.
    // `linkLayout`, when given, tells which of the two it was.
    static bool readBarcodeList(const QString &path, QStringList *barcodes, QString *error = nullptr,
                                bool *linkLayout = nullptr);

    // Every line of the file, whole (lines end at CR, LF or CR LF).
    static bool readLines(const QString &path, QStringList *lines, QString *error = nullptr);

    // Whether the writer is done with the file as far as can be seen: it has bytes and its last
    // line is ended. The link program ends every line it writes with CR LF.
    static bool looksComplete(const QString &path);

    // One text a line, CR LF, GBK. The file is replaced only when everything was written.
    static bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);

    static QString headerField() { return QStringLiteral("条码"); }
};
