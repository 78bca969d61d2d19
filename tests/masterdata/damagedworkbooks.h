#pragma once

// Damaged workbooks for the reader and import tests: the files that once crashed the readers,
// kept in fixtures/damaged, and cut or mutated copies of the real fixtures.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace damagedworkbooks {

// A file of tests/masterdata/fixtures.
QString fixture(const QString &name);
QByteArray fileBytes(const QString &path);

// The columns "bytes" (the file), "suffix" (xls or xlsx), "error" (part of the reader's error)
// and "imported" (the whole rows before the damage, which the import keeps), a row for each
// damaged workbook.
void addRows();

// The entries of a zip in order, and a zip made of such entries (minizip, as the reader uses it).
QList<QPair<QString, QByteArray>> unzipAll(const QString &path);
bool zipAll(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

} // namespace damagedworkbooks
