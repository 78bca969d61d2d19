#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

// The registry's text files for the handheld terminal: "Rk.txt" in the program folder, GBK,
// lines ended by CR LF, one line per listed product in list order.
class ProductTextExport {
public:
    // One listed product, the values as the list shows them.
    struct Row {
        QString id, barcode, name, typeNo, color, dNumber, specs, ply, chishu, price, maker;
    };

    // "导出文本": ID, 条码, 产品名称, 厚度, 道数, 样号, 地色, 规格, 价格, an empty field, 生产厂家,
    // each followed by a comma.
    static QByteArray textLine(const Row &row);
    // "导出900文本": eleven fixed byte widths joined by commas, 150 bytes; a double-byte
    // character that does not fit is left out whole and a blank takes its place. The barcode is
    // never cut: empty when terminalBarcode() refuses it.
    static QByteArray terminalLine(const Row &row);
    // The barcode as the terminal's 13-byte field holds it: leading zeros, the import's padding,
    // are dropped while it is longer; null when it still does not fit.
    static QString terminalBarcode(const QString &barcode);

    // Writes all lines (each with CR LF) to `path` atomically, with the permissions a new file of
    // the user gets: on failure the former file stays and `error` says why. The terminal file is
    // refused before anything is written when a barcode does not fit: `unfitRow` (when given)
    // gets that first row, else -1.
    static bool write(const QString &path, const QList<Row> &rows, bool terminal, QString *error,
                      qsizetype *unfitRow = nullptr);

    static QString filePath();

    // What a file created by the user's programs gets: read and write for everyone, less the
    // umask. QSaveFile and QTemporaryFile make owner-only files, which others could not read.
    static QFileDevice::Permissions usualPermissions();
    static bool giveUsualPermissions(const QString &path);
};
