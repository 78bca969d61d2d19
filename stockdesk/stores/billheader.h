#pragma once

#include <QDate>
#include <QString>

// The header row of a stock document as the window edits it: tabDuctIn (stock-in, stock-out) or
// tabDuctOut (production requisition and return, whose number is OutComeNo).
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
    // The production documents' own fields (tabDuctOut); empty in the others.
    QString wrkNo;       // 生产工序
    QString wrkGrp;      // 仓库保管员
    QString getDuctDept; // the hidden receiving unit
    QString placeName;   // the warehouse box's text, which their change test compares
};
