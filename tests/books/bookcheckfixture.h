#pragma once

// A book whose documents, stock rows and master data agree, written with plain SQL on either
// engine, for the tests of the book check. Every row has its ID, so that the texts naming line and
// record IDs are known.
//
// Items (all registered, product IDs 1..9):
//   A1  in on 入库单 RK-1 (主仓库)                                       → in stock in 主仓库
//   A2  in on RK-1, out on 出库单 CK-1                                    → not in stock
//   A3  in on RK-1, requisition 生产领料单 LL-1, return 生产退料单 TL-1 into the
//       document's warehouse 二号仓库 (its line keeps no warehouse)       → in stock in 二号仓库
//   A4  in on RK-1, reserved by 订单 DD-1                                 → in stock, marked
//   A5  in on RK-1, requisition LL-1                                      → not in stock
//   A6  in on RK-1, requisition LL-1, return TL-1 whose line puts it back
//       into 主仓库                                                       → in stock in 主仓库
//   B1  in and out on documents of an older program (no sequence)        → not in stock
//   B2  in on an older document, out on CK-1                             → not in stock
//   C1  in and out on older documents, then in on 入库单 RK-2 dated before
//       that issue: the sequence, not the date, makes RK-2 the latest     → in stock in 主仓库
// Personnel: 销售部 (01) under the root (0), headed by 张三 (01001); 李四 (01002) recommended by
// 张三. Client 华东纺织 (C-1, ID 3) in the root client category; products in the root category.

#include "dmpublic.h"
#include "testsupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

namespace bookcheckfixture {

using namespace Qt::StringLiterals;

inline const QStringList &consistentBook() {
    static const QStringList rows = {
        u"INSERT INTO tabPlace (ID, PlaceNo, PlaceName) VALUES (2, '00002', '二号仓库')"_s,
        u"INSERT INTO tabClient (ID, ClientNO, ClientName, CSFlag, classID) VALUES (3, 'C-1', '华东纺织', 0, 1)"_s,
        u"INSERT INTO tabProduct (ID, ProductNO, ProductName, TypeID) VALUES (1, 'A1', '涤纶线', 1), "
        u"(2, 'A2', '涤纶线', 1), (3, 'A3', '涤纶线', 1), (4, 'A4', '涤纶线', 1), (5, 'A5', '涤纶线', 1), "
        u"(6, 'A6', '涤纶线', 1), (7, 'B1', '涤纶线', 1), (8, 'B2', '涤纶线', 1), (9, 'C1', '涤纶线', 1)"_s,
        u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) VALUES (1, 0, 1, "
        u"1, 'RK-1', '2026-01-05', 1), (2, 1, 3, 1, 'CK-1', '2026-01-06', 2), (3, 0, 1, 1, 'RK-0', "
        u"'2025-12-01', 3), (4, 1, 3, 1, 'CK-0', '2025-12-02', 4), (5, 0, 1, 1, 'RK-2', '2025-11-01', 5)"_s,
        u"INSERT INTO TabStoreDuct (ID, PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag, MoveSeq) "
        u"VALUES (1, 1, 1, 1, '2026-01-05', 1, 'A1', 0, 1), (2, 1, 1, 2, '2026-01-05', 1, 'A2', 0, 2), (3, "
        u"1, 1, 3, '2026-01-05', 1, 'A3', 0, 3), (4, 1, 1, 4, '2026-01-05', 1, 'A4', 0, 4), (5, 1, 1, 5, "
        u"'2026-01-05', 1, 'A5', 0, 5), (6, 1, 1, 6, '2026-01-05', 1, 'A6', 0, 6), (7, 2, 1, 2, "
        u"'2026-01-06', -1, 'A2', 1, 7), (8, 3, 1, 7, '2025-12-01', 1, 'B1', 0, NULL), (9, 4, 1, 7, "
        u"'2025-12-02', -1, 'B1', 1, NULL), (10, 3, 1, 8, '2025-12-01', 1, 'B2', 0, NULL), (11, 2, 1, 8, "
        u"'2026-01-06', -1, 'B2', 1, 8), (12, 3, 1, 9, '2025-12-01', 1, 'C1', 0, NULL), (13, 4, 1, 9, "
        u"'2025-12-02', -1, 'C1', 1, NULL), (14, 5, 1, 9, '2025-11-01', 1, 'C1', 0, 9)"_s,
        u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES (1, 0, 1, 'LL-1', "
        u"'2026-01-07', 6), (2, 1, 2, 'TL-1', '2026-01-08', 7)"_s,
        u"INSERT INTO tabDuctOutSub (ID, PID, BarCode, DuctID, SupplyName, pNumber, StoreID, StorePlaceID, "
        u"StoreState, MoveSeq) VALUES (1, 1, 'A3', 3, '1', -1, 3, 1, 0, 10), (2, 1, 'A5', 5, '1', -1, 5, 1, "
        u"0, 11), (3, 1, 'A6', 6, '1', -1, 6, 1, 0, 12), (4, 2, 'A3', 3, '1', 1, NULL, NULL, NULL, 13), (5, "
        u"2, 'A6', 6, '1', 1, NULL, 1, NULL, 14)"_s,
        u"INSERT INTO tabOrder (ID, OrderNo, OrderDate, Man, ClientName) VALUES "
        u"(1, 'DD-1', '2026-01-09', 'admin', '华东纺织')"_s,
        u"INSERT INTO tabOrderSub (ID, Pid, BarCode, MoveSeq) VALUES (1, 1, 'A4', 15)"_s,
        u"INSERT INTO tabStorage (ID, BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo, "
        u"isState) VALUES (1, 'A1', 1, 1, 1, 1, '2026-01-05', '', 0), (2, 'A3', 2, 3, 1, 1, '2026-01-08', "
        u"'', 0), (3, 'A4', 1, 4, 1, 1, '2026-01-05', '', 1), (4, 'A6', 1, 6, 1, 1, '2026-01-08', '', 0), "
        u"(5, 'C1', 1, 9, 1, 1, '2025-11-01', '', 0)"_s,
        u"INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, ChdNum) VALUES "
        u"('01', '0', 1, '销售部', '01001', 2)"_s,
        u"INSERT INTO tabMan (ManID, OrgID, ManName) VALUES ('01001', '01', '张三'), ('01002', '01', '李四')"_s,
        u"INSERT INTO TabIntro (ID, IntroID, IntroedID, IntrTime) VALUES (1, '01001', '01002', '2026-01-10')"_s,
    };
    return rows;
}

// A stock row of the item in 主仓库 (row ID 6, the first after the consistent book's), marked or not.
inline QString stockRow(const QString &barcode, int isState = 0) {
    return u"INSERT INTO tabStorage (ID, BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
           u"ContractNo, isState) VALUES (6, '%1', 1, 0, 1, 1, '2026-01-06', '', %2)"_s.arg(barcode)
               .arg(isState);
}

// The engine rows of a test that takes nothing else.
inline void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Runs the statements in order; false with `error` naming the first that failed.
inline bool run(TdmPublic *dm, const QStringList &statements, QString *error) {
    for (const QString &sql : statements) {
        QSqlQuery q(dm->database());
        if (!q.exec(sql)) {
            *error = q.lastError().text() + u": "_s + sql;
            return false;
        }
    }
    return true;
}

} // namespace bookcheckfixture
