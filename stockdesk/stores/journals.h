#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>

class TdmPublic;

// The journals of stock documents and their summaries: the stock-in and stock-out journals
// (kinds 3 and 4), the requisition and return journals (5 and 6), the stock document summary (7)
// and the requisition summary (8), each over the documents dated in a range of days (both
// included), and the lines of one journal document. Every date and ID is bound; nothing is shown.
class Journals {
public:
    enum Kind {
        StockIn = 3,
        StockOut = 4,
        Requisition = 5,
        Return = 6,
        StockSummary = 7,
        RequisitionSummary = 8,
    };

    explicit Journals(TdmPublic &dm) : dm_(dm) {}

    static bool isJournal(int kind) { return kind >= StockIn && kind <= Return; }
    static bool isSummary(int kind) { return kind == StockSummary || kind == RequisitionSummary; }

    // The list of the kind, the document ID first. Kinds 3 and 4: ID, InComeNo, CurDate,
    // ClientName, PlaceName, GiveMan, GetMan, Remark. Kinds 5 and 6: ID, OutComeNo, CurDate,
    // PlaceName, ContractNo, WrkNo, WrkGrp, GiveMan, GetMan, Remark. Kind 7: ID, InComeNo, CurDate,
    // ClientName, ProductNo, ProductName, Specs, the quantity, 类别. Kind 8: ID, OutComeNo, CurDate,
    // ProductNo, ProductName, Specs, the weight, 轴数. `rows` is left open on the result.
    bool list(int kind, const QDate &from, const QDate &to, QSqlQuery *rows);

    // The lines of the document with that ID (kinds 3 to 6): the line ID first. Kinds 3 and 4:
    // BarCode, ProductName, Specs, ply, dNumber, ColorText, typeNO, CUnit, the quantity (positive).
    // Kinds 5 and 6: BarCode, ProductNo, ProductName, Specs, CUnit, the quantity (positive).
    bool lines(int kind, int documentId, QSqlQuery *rows);

    QString error() const { return error_; }

private:
    TdmPublic &dm_;
    QString error_;
};
