#pragma once

#include <QByteArray>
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
    // character that does not fit is left out whole and a blank takes its place.
    static QByteArray terminalLine(const Row &row);

    // Writes all lines (each with CR LF) to `path` atomically: on failure the former file stays
    // and `error` says why.
    static bool write(const QString &path, const QList<Row> &rows, bool terminal, QString *error);

    static QString filePath();
};
