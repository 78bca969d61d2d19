#pragma once

#include "sheetreader.h"

#include <QByteArray>

// An .xls (BIFF) workbook through FreeXL: the cells of its first sheet.
class XlsReader : public SheetReader {
public:
    bool read(const QString &path, int columns) override;

private:
    bool readInChild(const QByteArray &name, int columns);
    static int readCells(int fd, const QByteArray &name, int columns);
};
