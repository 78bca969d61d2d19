#pragma once

#include "sheetreader.h"

// An .xls (BIFF) workbook through FreeXL: the cells of its first sheet.
class XlsReader : public SheetReader {
public:
    bool read(const QString &path, int columns) override;
};
