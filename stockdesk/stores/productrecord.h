#pragma once

#include <QByteArray>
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
    // BarCode, the second code: the product code a composite barcode carries (a production
    // return finds the product by it).
    QString secondCode;
    // The two pictures as the editor shows them: the bytes a save stores (empty: none, and a save
    // then keeps what is stored), and the path kept in PImageExt / PImageExt2, the file the picture
    // came from (only its extension is ever used).
    QByteArray picture1;
    QByteArray picture2;
    QString pictureExt1;
    QString pictureExt2;
};
