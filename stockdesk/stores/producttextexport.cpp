#include "producttextexport.h"

#include "gbk.h"
#include "programfolder.h"

#include <QSaveFile>

QByteArray ProductTextExport::textLine(const Row &row) {
    const QString line = row.id + u',' + row.barcode + u',' + row.name + u',' + row.ply + u',' + row.dNumber +
                         u',' + row.typeNo + u',' + row.color + u',' + row.specs + u',' + row.price + u',' +
                         u',' + row.maker + u',';
    return kit::Gbk::encode(line);
}

QByteArray ProductTextExport::terminalLine(const Row &row) {
    const QList<std::pair<QString, int>> fields = {
        {row.id, 5},     {row.barcode, 13}, {row.name, 20},  {row.dNumber, 8},
        {row.specs, 6},  {row.chishu, 20},  {row.ply, 16},   {row.typeNo, 10},
        {row.maker, 10}, {QString(), 16},   {row.color, 16},
    };
    QByteArray line;
    line.reserve(150);
    for (const auto &[value, width] : fields) {
        if (!line.isEmpty())
            line += ',';
        line += kit::Gbk::fitText(value, width);
    }
    return line;
}

bool ProductTextExport::write(const QString &path, const QList<Row> &rows, bool terminal, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    auto flush = [&](QByteArray &chunk) {
        if (chunk.isEmpty() || file.write(chunk) == chunk.size()) {
            chunk.clear();
            return true;
        }
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    QByteArray chunk;
    for (const Row &row : rows) {
        chunk += terminal ? terminalLine(row) : textLine(row);
        chunk += "\r\n";
        if (chunk.size() > (1 << 16) && !flush(chunk))
            return false;
    }
    if (!flush(chunk))
        return false;
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ProductTextExport::filePath() {
    return kit::ProgramFolder::filePath(QStringLiteral("Rk.txt"));
}
