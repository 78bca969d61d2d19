#pragma once

#include "sheetreader.h"

class QIODevice;

// An .xlsx workbook through the system minizip and QXmlStreamReader: the shared strings and the
// cells of the first sheet named in the workbook (shared strings, inline strings, numbers,
// booleans, formula results). The parts are parsed as they are unpacked, never held whole.
//
// minizip is the very library libxlsxwriter writes workbooks with (grid/xlsxbook.cpp), so the
// process holds one copy of its zip and unzip functions.
class XlsxReader : public SheetReader {
public:
    bool read(const QString &path, int columns) override;

    // Excel's own sheet size: a cell beyond it marks the workbook as damaged.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    // A part that unpacks to more than this is refused: the import's workbooks are far
    // smaller, and the text of one part is what the reader may hold at once.
    static constexpr qint64 kMaxPartBytes = qint64(128) * 1024 * 1024;

private:
    bool readSharedStrings(QIODevice *xml);
    bool readSheet(QIODevice *xml, int columns);

    QStringList shared_;
};
