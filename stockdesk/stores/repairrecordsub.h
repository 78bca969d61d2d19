#pragma once

#include <QString>
#include <QtGlobal>

// One line of a stock document: one item barcode. Every field is text except state and quantity.
struct RepairRecordsub {
    QString ID = QStringLiteral("-1"); // ID of the saved line row; "-1" while not saved
    int state = 1;                     // 0 saved line loaded from the book, 1 new line
    QString BarCode;
    QString productId; // tabProduct.ID
    QString ProductNo;
    QString ProductName;
    QString Specs;
    QString CUnit;
    QString Ply;
    QString ColorText;
    QString TypeNO;
    QString supplierId;
    QString supplierName;
    QString placeId;
    qint64 quantity = 0; // ten-thousandths
    QString inDate;
    QString contract;
    QString loadedBarCode;
};
