#pragma once

#include <QString>

// One tabProduct row as the product editor holds it.
struct ProductRecord {
    int id = 0;
    QString productNo;
    QString name;
    QString ply = QStringLiteral("0");
    QString dNumber = QStringLiteral("0");
    qint64 sellPrice = 0; // ten-thousandths
    QString specs;
    QString unit; // CUnit
    QString color;
    QString typeNo;
    qint64 chishu = 0;
    // Files the two pictures are stored from when saved (empty: none chosen or shown).
    QString picture1;
    QString picture2;
    // The paths stored in the row when it was loaded; kept when its picture could not be shown.
    QString storedExt1;
    QString storedExt2;
};
