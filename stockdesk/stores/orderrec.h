#pragma once

#include <QDate>
#include <QString>

// One line of a customer order: one item barcode with the product data it shows. All text.
struct OrderRec {
    QString ID = QStringLiteral("-1"); // ID of the saved tabOrderSub row; "-1" while not saved
    QString BarCode;
    QString ProductName;
    QString Specs;
    QString CUnit;
    QString Ply;
    QString ColorText;
    QString dNumber; // number of passes
    QString TypeNO;
    QString Remark; // the only field the user types
    QString chishu;
};

// The header of a customer order (tabOrder).
struct OrderHeader {
    QString id;
    QString number; // OrderNo
    QDate date;     // OrderDate
    QString man;    // Man, the maker
    QString clientName;
    QString remark;
    // The name is one of the customers the window offered (not typed freely): the save then
    // refuses when that customer is gone meanwhile.
    bool listedCustomer = false;
};
