#pragma once

#include <QDate>
#include <QString>

// The header row of a stock-in or stock-out document (tabDuctIn) as the window edits it.
struct BillHeader {
    QString id;       // tabDuctIn.ID; empty while not saved
    QString supplyId; // client ID
    QString placeId;  // warehouse ID
    QString number;   // InComeNo
    QDate date;       // CurDate
    QString contractNo;
    QString testNo;
    QString giveMan;
    QString getMan;
    QString remark;
    QString clientName; // tabClient.ClientName of SupplyID (loaded only)
};
