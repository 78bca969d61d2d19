#pragma once

#include "sheetreader.h"

class QuaZip;

// An .xlsx workbook through QuaZip and QXmlStreamReader: the shared strings and the cells of the
// first sheet named in the workbook (shared strings, inline strings, numbers, booleans, formula
// results).
class XlsxReader : public SheetReader {
public:
    bool read(const QString &path, int columns) override;

private:
    bool entry(QuaZip &zip, const QString &name, QByteArray *data);
    bool readSharedStrings(const QByteArray &xml);
    bool readSheet(const QByteArray &xml, int columns);

    QStringList shared_;
};
