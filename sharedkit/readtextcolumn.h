#pragma once

#include <QString>
#include <QStringList>

namespace deskkit {

// Reads a GBK text file (lines end at CR, LF or CR LF) and appends field `field` (from 0) of every
// non-empty line to `list`. Fields are separated by commas or by blanks and control characters; a
// field in double quotes keeps its blanks and commas, "" inside standing for one quote. A line
// with fewer fields adds nothing. False when the file cannot be read (the list is then unchanged).
bool ReadTextColumn(const QString &fileName, int field, QStringList &list);

// The fields of one line by the rules above.
QStringList splitTextLine(const QString &line);

} // namespace deskkit
