// The book check on both engines: a consistent book written with plain SQL gives no finding, and
// each broken invariant, made with a few plain statements on it, gives exactly its findings with
// their texts.
#include "bookcheck.h"
#include "bookcheckfixture.h"
#include "testbook.h"

#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One line a finding: kind, barcode, document and text.
QStringList describe(const QList<BookCheck::Finding> &findings) {
    // Builds one string per finding, kept in the order the check returned them, so comparing these
    // lists compares count, order and all four fields at once; no findings give an empty list.
    QStringList out;
    for (const BookCheck::Finding &f : findings)
        out << BookCheck::kindName(f.kind) + u'|' + f.barcode + u'|' + f.document + u'|' + f.text;
    return out;
}

// Kind names are fetched once through BookCheck::kindName, so expected rows always carry the same
// spelling the check reports, whatever that spelling is.
const QString kStock = BookCheck::kindName(BookCheck::Kind::StockDisagrees);
const QString kMark = BookCheck::kindName(BookCheck::Kind::MarkWithoutOrder);
const QString kUnmarked = BookCheck::kindName(BookCheck::Kind::OrderWithoutMark);
const QString kOrphan = BookCheck::kindName(BookCheck::Kind::OrphanLine);
const QString kRepeated = BookCheck::kindName(BookCheck::Kind::RepeatedNumber);
const QString kReference = BookCheck::kindName(BookCheck::Kind::MissingReference);

// Joins fields the same way describe() does, so an expected row equals a reported one only when
// all four fields match; an empty barcode or document leaves an empty field, e.g. line(kStock,
// "Z9", {}, t) gives kStock + "|Z9||" + t.
QString line(const QString &kind, const QString &barcode, const QString &document, const QString &text) {
    return kind + u'|' + barcode + u'|' + document + u'|' + text;
}

// Statements traced so far by the data module (one line each in Bak.Txt).
int tracedStatements() {
    // Counts the newline bytes in the trace file. A file that cannot be opened counts as 0, and
    // then the later check that the smaller book ran more than zero statements fails.
    QFile f(TdmPublic::traceFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

// `n` items from `from` on (their numbers, 1000 and up, are the IDs of their rows), each received
// on RK-M and in stock in 主仓库; every fifth is issued on CK-M, every seventh reserved by DD-M.
// Generated on the server.
QStringList manyItems(TdmPublic *dm, int from, int n) {
    // Both expressions zero-pad i to six digits behind 'M'; PostgreSQL pads its text form with
    // lpad, and the other engine uses printf with %06d. For example, i = 1005 gives 'M001005',
    // which is the barcode the large-book test breaks.
    const QString code = dm->isPostgres() ? u"'M' || lpad(i::text, 6, '0')"_s : u"'M' || printf('%06d', i)"_s;
    // A recursive CTE that yields every i from `from` to from + n - 1 inclusive, e.g. 1000 to 1299
    // for n = 300. It is put in front of each generated INSERT so the rows come from one server
    // statement rather than n client statements.
    const QString range =
        u"WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "_s.arg(from).arg(
            from + n - 1);
    // Two tabDuctIn headers, IDs from (Flag 0, RK-M…) and from + 1 (Flag 1, CK-M…), and one order;
    // then stock-in lines with MoveSeq 100000 + 3i, issue lines for i % 5 == 0 at 100001 + 3i, and
    // order lines at 100002 + 3i, so within one item the moves run receipt, issue, order. Stock
    // rows exist only for items not issued, marked 1 exactly where an order line exists. For
    // example, 1001 gets an order line and a marked row; 1005 is issued and has no stock row.
    return {
        u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) VALUES (%1, 0, 1, "
        u"1, 'RK-M%1', '2026-02-01', %1), (%2, 1, 3, 1, 'CK-M%1', '2026-02-02', %2)"_s.arg(from)
            .arg(from + 1),
        u"INSERT INTO tabOrder (ID, OrderNo, OrderDate) VALUES (%1, 'DD-M%1', '2026-02-03')"_s.arg(from),
        range +
            u"INSERT INTO TabStoreDuct (ID, PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag, "
            u"MoveSeq) SELECT 2 * i, %1, 1, 0, '2026-02-01', 1, "_s.arg(from) +
            code + u", 0, 100000 + 3 * i FROM n"_s,
        range +
            u"INSERT INTO TabStoreDuct (ID, PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag, "
            u"MoveSeq) SELECT 2 * i + 1, %1, 1, 0, '2026-02-02', -1, "_s.arg(from + 1) +
            code + u", 1, 100001 + 3 * i FROM n WHERE i % 5 = 0"_s,
        range + u"INSERT INTO tabOrderSub (ID, Pid, BarCode, MoveSeq) SELECT i, %1, "_s.arg(from) + code +
            u", 100002 + 3 * i FROM n WHERE i % 7 = 0 AND i % 5 <> 0"_s,
        range +
            u"INSERT INTO tabStorage (ID, BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
            u"ContractNo, isState) SELECT i, "_s +
            code +
            u", 1, 0, 1, 1, '2026-02-01', '', CASE WHEN i % 7 = 0 THEN 1 ELSE 0 END FROM n WHERE i % 5 <> 0"_s,
    };
}

} // namespace

// Each test except findings takes its data from bookcheckfixture::addEngineRows, so each runs once
// per engine row the fixture adds.
class TestBookCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findings_data();
    void findings();
    void statementsDoNotGrowWithTheBook_data() { bookcheckfixture::addEngineRows(); }
    void statementsDoNotGrowWithTheBook();
    void failedStatementKeepsWhatWasFound_data() { bookcheckfixture::addEngineRows(); }
    void failedStatementKeepsWhatWasFound();
    void checkChangesNothing_data() { bookcheckfixture::addEngineRows(); }
    void checkChangesNothing();
};

void TestBookCheck::findings_data() {
    QTest::addColumn<QString>("engine");
    // When false, the row runs its statements on the book exactly as TestBook seeds it.
    QTest::addColumn<bool>("consistent");        // the consistent book of the fixture first
    QTest::addColumn<QStringList>("statements"); // what breaks it
    QTest::addColumn<QStringList>("expected");   // describe() of the findings, in their order
    QTest::addColumn<bool>("caseBlind");         // compare without letter case (a number both ways)

    // caseBlind defaults to false so only the one row that needs it has to name it.
    struct Row {
        const char *name;
        bool consistent;
        QStringList statements;
        QStringList expected;
        bool caseBlind = false;
    };
    // Each row starts from a fresh book, so its expected list holds only what its own statements
    // break. Rows whose statements name A1, RK-1, DD-1 and the like rely on the consistent book
    // being loaded first.
    const QList<Row> rows{
        // Books that agree.
        {"fresh seeded book", false, {}, {}},
        {"consistent book", true, {}, {}},
        {"values that stand for none",
         true,
         {u"UPDATE tabStorage SET SupplyID = NULL WHERE BarRecNo = 'A1'"_s,
          u"UPDATE tabStorage SET SupplyID = 0 WHERE BarRecNo = 'A3'"_s,
          u"UPDATE tabStorage SET isState = NULL WHERE BarRecNo = 'A6'"_s,
          u"UPDATE tabProduct SET TypeID = NULL WHERE ProductNO = 'A1'"_s,
          u"UPDATE tabProduct SET TypeID = 0 WHERE ProductNO = 'A2'"_s,
          u"UPDATE tabClient SET classID = 0 WHERE ID = 3"_s,
          u"UPDATE tabOrg SET MangerID = '' WHERE OrgID = '01'"_s,
          u"INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, ChdNum) VALUES "
          u"('02', ' 0 ', 1, '生产部', NULL, 0)"_s,
          u"INSERT INTO tabMan (ManID, OrgID, ManName) VALUES ('09001', '', '王五')"_s,
          u"INSERT INTO TabIntro (ID, IntroID, IntroedID, IntrTime) VALUES (2, '', NULL, '2026-01-11')"_s},
         {}},
        {"barcodes in another letter case",
         true,
         {u"UPDATE tabStorage SET BarRecNo = 'a1' WHERE BarRecNo = 'A1'"_s,
          u"UPDATE tabOrderSub SET BarCode = 'a4' WHERE BarCode = 'A4'"_s},
         {}},
        {"one number for a requisition and a return",
         true,
         {u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES "
          u"(3, 1, 1, 'LL-1', '2026-01-09', 8)"_s},
         {}},

        // The stock row against the latest stock movement.
        {"issued item in stock",
         true,
         {bookcheckfixture::stockRow(u"A2"_s)},
         {line(kStock, u"A2"_s, u"出库单 CK-1"_s,
               u"条码 A2 在仓库“主仓库”的库存中，但最后的单据 出库单 CK-1 已将其发出"_s)}},
        {"requisitioned item in stock",
         true,
         {bookcheckfixture::stockRow(u"A5"_s)},
         {line(kStock, u"A5"_s, u"生产领料单 LL-1"_s,
               u"条码 A5 在仓库“主仓库”的库存中，但最后的单据 生产领料单 LL-1 已将其领出"_s)}},
        {"item of older documents in stock after its issue",
         true,
         {bookcheckfixture::stockRow(u"B1"_s)},
         {line(kStock, u"B1"_s, u"出库单 CK-0"_s,
               u"条码 B1 在仓库“主仓库”的库存中，但最后的单据 出库单 CK-0 已将其发出"_s)}},
        {"received item missing",
         true,
         {u"DELETE FROM tabStorage WHERE BarRecNo = 'A1'"_s},
         {line(kStock, u"A1"_s, u"入库单 RK-1"_s,
               u"条码 A1 不在库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s)}},
        {"returned item missing",
         true,
         {u"DELETE FROM tabStorage WHERE BarRecNo = 'A3'"_s},
         {line(kStock, u"A3"_s, u"生产退料单 TL-1"_s,
               u"条码 A3 不在库存中，但最后的单据 生产退料单 TL-1 已将其退回仓库“二号仓库”"_s)}},
        {"received item in another warehouse",
         true,
         {u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo = 'A1'"_s},
         {line(kStock, u"A1"_s, u"入库单 RK-1"_s,
               u"条码 A1 在仓库“二号仓库”的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s)}},
        {"return line's own warehouse over its document's",
         true,
         {u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo = 'A6'"_s},
         {line(kStock, u"A6"_s, u"生产退料单 TL-1"_s,
               u"条码 A6 在仓库“二号仓库”的库存中，但最后的单据 生产退料单 TL-1 已将其退回仓库“主仓库”"_s)}},
        {"two warehouses of one name",
         true,
         {u"UPDATE tabPlace SET PlaceName = '主仓库' WHERE ID = 2"_s,
          u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo = 'A1'"_s},
         {line(
             kStock, u"A1"_s, u"入库单 RK-1"_s,
             u"条码 A1 在仓库“主仓库”（ID 2）的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”（ID 1）"_s)}},
        {"stock row in a warehouse that is gone",
         true,
         {u"UPDATE tabStorage SET PlaceID = 99 WHERE BarRecNo = 'A1'"_s},
         {line(
              kStock, u"A1"_s, u"入库单 RK-1"_s,
              u"条码 A1 在仓库“ID 99（已不存在）”的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s),
          line(kReference, u"A1"_s, {}, u"条码 A1 的库存记录的仓库（ID 99）已不存在"_s)}},
        {"stock row without a warehouse",
         true,
         {u"UPDATE tabStorage SET PlaceID = NULL WHERE BarRecNo = 'A1'"_s},
         {line(kStock, u"A1"_s, u"入库单 RK-1"_s,
               u"条码 A1 在仓库“（空）”的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s)}},
        {"stock row without any movement",
         true,
         {bookcheckfixture::stockRow(u"Z9"_s)},
         {line(kStock, u"Z9"_s, {}, u"条码 Z9 在仓库“主仓库”的库存中，但没有任何单据将其入库"_s)}},
        {"an order is no stock movement",
         true,
         {bookcheckfixture::stockRow(u"Z8"_s, 1),
          u"INSERT INTO tabOrderSub (ID, Pid, BarCode, MoveSeq) VALUES (2, 1, 'Z8', 16)"_s},
         {line(kStock, u"Z8"_s, {}, u"条码 Z8 在仓库“主仓库”的库存中，但没有任何单据将其入库"_s)}},
        {"the date decides between lines without sequence",
         true,
         // D1 came in on 2025-09-01 (二号仓库), went out 2025-10-01, came back 2025-12-01 into 主仓库: the
         // lines' IDs run the other way.
         {u"INSERT INTO tabProduct (ID, ProductNO, ProductName, TypeID) VALUES (10, 'D1', '涤纶线', 1)"_s,
          u"INSERT INTO TabStoreDuct (ID, PID, PlaceID, DuctID, RecDate, pNumber, BarCode, StoreFlag) VALUES "
          u"(15, 3, 1, 10, '2025-12-01', 1, 'D1', 0), (16, 4, 1, 10, '2025-10-01', -1, 'D1', 1), (17, 3, 2, "
          u"10, '2025-09-01', 1, 'D1', 0)"_s,
          bookcheckfixture::stockRow(u"D1"_s)},
         {}},

        // The reservation mark against the order lines.
        {"mark without an order",
         true,
         {u"UPDATE tabStorage SET isState = 1 WHERE BarRecNo = 'A1'"_s},
         {line(kMark, u"A1"_s, {}, u"条码 A1 在仓库“主仓库”的库存中标记为已订，但没有订单含有它"_s)}},
        {"any mark but 0",
         true,
         {u"UPDATE tabStorage SET isState = 2 WHERE BarRecNo = 'A3'"_s},
         {line(kMark, u"A3"_s, {}, u"条码 A3 在仓库“二号仓库”的库存中标记为已订，但没有订单含有它"_s)}},
        {"order without a mark",
         true,
         {u"UPDATE tabStorage SET isState = 0 WHERE BarRecNo = 'A4'"_s},
         {line(kUnmarked, u"A4"_s, u"订单 DD-1"_s,
               u"条码 A4 已被订单 DD-1 订下，但它在仓库“主仓库”的库存中没有标记为已订"_s)}},
        {"order with an empty mark",
         true,
         {u"UPDATE tabStorage SET isState = NULL WHERE BarRecNo = 'A4'"_s},
         {line(kUnmarked, u"A4"_s, u"订单 DD-1"_s,
               u"条码 A4 已被订单 DD-1 订下，但它在仓库“主仓库”的库存中没有标记为已订"_s)}},

        {"order gone and the mark with it",
         true,
         {u"DELETE FROM tabOrder WHERE ID = 1"_s,
          u"UPDATE tabStorage SET isState = 0 WHERE BarRecNo = 'A4'"_s},
         {line(kUnmarked, u"A4"_s, {},
               u"条码 A4 已被一条订单明细（其订单已不存在）订下，但它在仓库“主仓库”的库存中没有标记为已订"_s),
          line(kOrphan, u"A4"_s, u"订单（ID 1）"_s,
               u"条码 A4 的订单明细（明细 ID 1）所属的单据（ID 1）已不存在"_s)}},

        // Lines without their header.
        {"stock-out gone under its lines",
         true,
         {u"DELETE FROM tabDuctIn WHERE ID = 2"_s},
         {line(kOrphan, u"A2"_s, u"出库单（ID 2）"_s,
               u"条码 A2 的出库单明细（明细 ID 7）所属的单据（ID 2）已不存在"_s),
          line(kOrphan, u"B2"_s, u"出库单（ID 2）"_s,
               u"条码 B2 的出库单明细（明细 ID 11）所属的单据（ID 2）已不存在"_s)}},
        {"stock-out line under a stock-in",
         true,
         {u"UPDATE TabStoreDuct SET PID = 1 WHERE ID = 7"_s},
         {line(kOrphan, u"A2"_s, u"出库单（ID 1）"_s,
               u"条码 A2 的出库单明细（明细 ID 7）所属的单据（ID 1）不是出库单"_s)}},
        {"requisition gone under its lines",
         true,
         {u"DELETE FROM tabDuctOut WHERE ID = 1"_s},
         // Without its requisition A5 was last received: it should be in stock.
         {line(kStock, u"A5"_s, u"入库单 RK-1"_s,
               u"条码 A5 不在库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s),
          line(kOrphan, u"A3"_s, u"生产领料单（ID 1）"_s,
               u"条码 A3 的生产领料单明细（明细 ID 1）所属的单据（ID 1）已不存在"_s),
          line(kOrphan, u"A5"_s, u"生产领料单（ID 1）"_s,
               u"条码 A5 的生产领料单明细（明细 ID 2）所属的单据（ID 1）已不存在"_s),
          line(kOrphan, u"A6"_s, u"生产领料单（ID 1）"_s,
               u"条码 A6 的生产领料单明细（明细 ID 3）所属的单据（ID 1）已不存在"_s)}},
        {"order gone under its line",
         true,
         {u"DELETE FROM tabOrder WHERE ID = 1"_s},
         {line(kOrphan, u"A4"_s, u"订单（ID 1）"_s,
               u"条码 A4 的订单明细（明细 ID 1）所属的单据（ID 1）已不存在"_s)}},

        // Numbers two documents share (a book from before the unique numbers).
        {"stock-in and stock-out under one number",
         true,
         {u"DROP INDEX ux_tabDuctIn_InComeNo"_s, u"UPDATE tabDuctIn SET InComeNo = 'RK-1' WHERE ID = 2"_s},
         {line(kRepeated, {}, u"入库单/出库单 RK-1"_s,
               u"单号 RK-1 被 2 张入库单或出库单共用（入库单 1 张，出库单 1 张）"_s)}},
        {"stock-in numbers in two letter cases",
         true,
         {u"DROP INDEX ux_tabDuctIn_InComeNo"_s, u"UPDATE tabDuctIn SET InComeNo = 'rk-0' WHERE ID = 5"_s},
         {line(kRepeated, {}, u"入库单 RK-0"_s, u"单号 RK-0 被 2 张入库单或出库单共用（入库单 2 张）"_s)},
         true},
        {"two requisitions under one number",
         true,
         {u"DROP INDEX ux_tabDuctOut_Flag_OutComeNo"_s,
          u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES (3, 0, 1, 'LL-1', "
          u"'2026-01-09', 8)"_s},
         {line(kRepeated, {}, u"生产领料单 LL-1"_s, u"单号 LL-1 被 2 张生产领料单共用"_s)}},
        {"two orders under one number",
         true,
         {u"DROP INDEX ux_tabOrder_OrderNo"_s,
          u"INSERT INTO tabOrder (ID, OrderNo, OrderDate) VALUES (2, 'DD-1', '2026-01-10')"_s},
         {line(kRepeated, {}, u"订单 DD-1"_s, u"单号 DD-1 被 2 张订单共用"_s)}},

        // References to rows that are gone.
        {"stock-in's supplier gone",
         true,
         {u"UPDATE tabDuctIn SET SupplyID = 99 WHERE ID = 1"_s},
         {line(kReference, {}, u"入库单 RK-1"_s, u"入库单 RK-1 的供应商（ID 99）已不存在"_s)}},
        {"stock-out without a customer",
         true,
         {u"UPDATE tabDuctIn SET SupplyID = NULL WHERE ID = 2"_s},
         {line(kReference, {}, u"出库单 CK-1"_s, u"出库单 CK-1 没有客户"_s)}},
        {"stock document's warehouse gone",
         true,
         {u"UPDATE tabDuctIn SET PlaceID = 99 WHERE ID = 1"_s},
         {line(kReference, {}, u"入库单 RK-1"_s, u"入库单 RK-1 的仓库（ID 99）已不存在"_s)}},
        {"warehouse of a return and a stock row gone",
         true,
         {u"DELETE FROM tabPlace WHERE ID = 2"_s},
         {line(kReference, u"A3"_s, {}, u"条码 A3 的库存记录的仓库（ID 2）已不存在"_s),
          line(kReference, {}, u"生产退料单 TL-1"_s, u"生产退料单 TL-1 的仓库（ID 2）已不存在"_s)}},
        {"stock row's supplier gone",
         true,
         {u"UPDATE tabStorage SET SupplyID = 99 WHERE BarRecNo = 'A1'"_s},
         {line(kReference, u"A1"_s, {}, u"条码 A1 的库存记录的供应商或客户（ID 99）已不存在"_s)}},
        {"product category gone",
         true,
         {u"UPDATE tabProduct SET TypeID = 99 WHERE ProductNO = 'A1'"_s},
         {line(kReference, u"A1"_s, {}, u"条码 A1 的产品“涤纶线”的产品分类（ID 99）已不存在"_s)}},
        {"client category gone",
         true,
         {u"UPDATE tabClient SET classID = 99 WHERE ID = 3"_s},
         {line(kReference, {}, u"客户 华东纺织"_s,
               u"客户“华东纺织”（编号 C-1）的客户分类（ID 99）已不存在"_s)}},
        {"person's organisation gone",
         true,
         {u"UPDATE tabMan SET OrgID = '09' WHERE ManID = '01002'"_s},
         {line(kReference, {}, u"人员 李四"_s, u"人员“李四”（编号 01002）的组织（编号 09）已不存在"_s)}},
        {"head and recommender gone",
         true,
         {u"DELETE FROM tabMan WHERE ManID = '01001'"_s},
         {line(kReference, {}, u"推荐记录 ID 1"_s, u"推荐记录（ID 1）的推荐人（编号 01001）已不存在"_s),
          line(kReference, {}, u"组织 销售部"_s,
               u"组织“销售部”（编号 01）的负责人（编号 01001）已不存在"_s)}},
        {"parent organisation gone",
         true,
         {u"UPDATE tabOrg SET POrgID = '07' WHERE OrgID = '01'"_s},
         {line(kReference, {}, u"组织 销售部"_s, u"组织“销售部”（编号 01）的上级组织（编号 07）已不存在"_s)}},
        {"recommended person gone",
         true,
         {u"UPDATE TabIntro SET IntroedID = '01009' WHERE ID = 1"_s},
         {line(kReference, {}, u"推荐记录 ID 1"_s, u"推荐记录（ID 1）的被推荐人（编号 01009）已不存在"_s)}},

        // Kinds in their order, barcodes in theirs.
        {"kinds in order, barcodes in order",
         true,
         {u"DROP INDEX ux_tabOrder_OrderNo"_s,
          u"INSERT INTO tabOrder (ID, OrderNo, OrderDate) VALUES (2, 'DD-1', '2026-01-10')"_s,
          bookcheckfixture::stockRow(u"Z9"_s), u"UPDATE tabStorage SET isState = 1 WHERE BarRecNo = 'C1'"_s,
          u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo = 'A1'"_s},
         {line(kStock, u"A1"_s, u"入库单 RK-1"_s,
               u"条码 A1 在仓库“二号仓库”的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s),
          line(kStock, u"Z9"_s, {}, u"条码 Z9 在仓库“主仓库”的库存中，但没有任何单据将其入库"_s),
          line(kMark, u"C1"_s, {}, u"条码 C1 在仓库“主仓库”的库存中标记为已订，但没有订单含有它"_s),
          line(kRepeated, {}, u"订单 DD-1"_s, u"单号 DD-1 被 2 张订单共用"_s)}},
    };
    // Every row is added once per engine, its name prefixed with the engine, so a failure names
    // both the engine and the broken invariant.
    for (const QString &engine : testsupport::engines())
        for (const Row &r : rows)
            QTest::newRow(qPrintable(engine + u": "_s + QString::fromUtf8(r.name)))
                << engine << r.consistent << r.statements << r.expected << r.caseBlind;
}

void TestBookCheck::findings() {
    QFETCH(QString, engine);
    QFETCH(bool, consistent);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, expected);
    QFETCH(bool, caseBlind);
    // A new TestBook for each row keeps one row's statements from reaching the next row's check.
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    // The consistent book goes in before the row's statements because those statements update or
    // delete its rows; loaded afterwards, an UPDATE would match nothing and the row would test
    // nothing.
    if (consistent)
        QVERIFY2(bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), &error),
                 qPrintable(error));
    QVERIFY2(bookcheckfixture::run(book.dm(), statements, &error), qPrintable(error));

    // The check runs only after every statement has succeeded; a failing statement stops the row
    // with the engine's error text instead of yielding confusing findings.
    BookCheck check(*book.dm());
    QList<BookCheck::Finding> found;
    QVERIFY2(check.run(&found), qPrintable(check.error()));
    QStringList got = describe(found);
    // Folding both sides makes the repeated-number row pass whichever spelling of RK-0 or rk-0 the
    // check reports; order and count are still compared.
    if (caseBlind) {
        for (QString &s : got)
            s = s.toCaseFolded();
        for (QString &s : expected)
            s = s.toCaseFolded();
    }
    // A list comparison, so an extra, missing or reordered finding fails as surely as a wrong
    // text.
    QCOMPARE(got, expected);
}

// The same statements for a book of 300 items and one of 3,000, with ten times the findings: the
// check reads the book in set statements, never one a row or a finding.
void TestBookCheck::statementsDoNotGrowWithTheBook() {
    // Two passes, size 0 with 300 generated items and size 1 with 3000. Each pass builds its own
    // book and records how many statements the check ran.
    QFETCH(QString, engine);
    int statements[2] = {0, 0};
    for (int size : {0, 1}) {
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QString error;
        QVERIFY2(bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), &error),
                 qPrintable(error));
        const int items = size == 0 ? 300 : 3000;
        // Generated IDs and numbers start at 1000.
        QVERIFY2(bookcheckfixture::run(book.dm(), manyItems(book.dm(), 1000, items), &error),
                 qPrintable(error));
        // Breaks among the many: an issued item back in stock, a received one gone, and every other
        // reservation's mark dropped (more of them in the larger book).
        QVERIFY2(
            bookcheckfixture::run(book.dm(),
                                  {u"INSERT INTO tabStorage (ID, BarRecNo, PlaceID, SNumber, isState) VALUES "
                                   u"(99999, 'M001005', 1, 1, 0)"_s,
                                   u"DELETE FROM tabStorage WHERE BarRecNo = 'M001001'"_s,
                                   u"UPDATE tabStorage SET isState = 0 WHERE isState = 1 AND ID % 2 = 0"_s},
                                  &error),
            qPrintable(error));
        // Stock findings come first, sorted by barcode, then one unmarked finding per reserved
        // item whose mark was cleared. Reserved means i % 7 == 0 and i % 5 != 0, and cleared means
        // even. For example, 1008 is listed while 1001 keeps its mark, so the larger book yields
        // about ten times as many of these findings.
        QStringList expected{
            line(kStock, u"M001001"_s, u"入库单 RK-M1000"_s,
                 u"条码 M001001 不在库存中，但最后的单据 入库单 RK-M1000 已将其存入仓库“主仓库”"_s),
            line(kStock, u"M001005"_s, u"出库单 CK-M1000"_s,
                 u"条码 M001005 在仓库“主仓库”的库存中，但最后的单据 出库单 CK-M1000 已将其发出"_s)};
        for (int i = 1000; i < 1000 + items; ++i)
            if (i % 7 == 0 && i % 5 != 0 && i % 2 == 0)
                expected << line(
                    kUnmarked, u"M%1"_s.arg(i, 6, 10, QLatin1Char('0')), u"订单 DD-M1000"_s,
                    u"条码 M%1 已被订单 DD-M1000 订下，但它在仓库“主仓库”的库存中没有标记为已订"_s.arg(
                        i, 6, 10, QLatin1Char('0')));
        BookCheck check(*book.dm());
        QList<BookCheck::Finding> found;
        // Counting only across check.run keeps the setup statements, whose number does grow with
        // the book, out of the comparison.
        const int before = tracedStatements();
        QVERIFY2(check.run(&found), qPrintable(check.error()));
        statements[size] = tracedStatements() - before;
        QCOMPARE(describe(found), expected);
    }
    // Without this, a trace that recorded nothing would give 0 for both sizes and the equality
    // below would pass without testing anything.
    QVERIFY(statements[0] > 0);
    // Equal counts for 300 and 3000 items mean the check's statement count does not depend on rows
    // or findings.
    QCOMPARE(statements[1], statements[0]);
}

// A statement that fails ends the check with the engine's text; what the statements before it
// found is kept.
void TestBookCheck::failedStatementKeepsWhatWasFound() {
    // Deleting A1's stock row gives one finding, and dropping TabIntro makes a later statement of
    // the check fail. That later statement must read the table, since the expected findings below
    // include the stock one.
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), &error), qPrintable(error));
    QVERIFY2(
        bookcheckfixture::run(
            book.dm(), {u"DELETE FROM tabStorage WHERE BarRecNo = 'A1'"_s, u"DROP TABLE TabIntro"_s}, &error),
        qPrintable(error));
    BookCheck check(*book.dm());
    QList<BookCheck::Finding> found;
    // run returns false when a statement fails, and the error text is the engine's.
    QVERIFY(!check.run(&found));
    // Matched without case, so either engine's spelling of the table name in its message passes.
    QVERIFY2(check.error().contains(u"tabintro"_s, Qt::CaseInsensitive), qPrintable(check.error()));
    // The stock finding made before the failing statement stays in the list.
    QCOMPARE(describe(found),
             QStringList{line(kStock, u"A1"_s, u"入库单 RK-1"_s,
                              u"条码 A1 不在库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s)});
    // Run again on a book that has the table back: the error of the last run is gone.
    QVERIFY2(bookcheckfixture::run(book.dm(),
                                   {u"CREATE TABLE TabIntro (ID INTEGER PRIMARY KEY, IntroID VARCHAR(50), "
                                    u"IntroedID VARCHAR(50), IntrTime DATE, Remark VARCHAR(255))"_s},
                                   &error),
             qPrintable(error));
    // A1 is still missing, so this run finds it again. A size of 1, not 2, requires run to drop
    // the previous run's entries from the list rather than append to them.
    QVERIFY2(check.run(&found), qPrintable(check.error()));
    // A successful run must also clear the error left by the failed one.
    QVERIFY(check.error().isEmpty());
    QCOMPARE(found.size(), 1);
}

// Nothing in the book changes: every table reads the same before and after a check that finds
// something of every kind.
void TestBookCheck::checkChangesNothing() {
    // Each statement produces a different kind: a missing stock row, an order without a mark, a
    // mark without an order, lines whose stock-out header is gone, a repeated order number, and a
    // missing client category. Between them they reach every kind the check reports.
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), &error), qPrintable(error));
    QVERIFY2(
        bookcheckfixture::run(book.dm(),
                              {u"DELETE FROM tabStorage WHERE BarRecNo = 'A1'"_s,
                               u"UPDATE tabStorage SET isState = 0 WHERE BarRecNo = 'A4'"_s,
                               u"UPDATE tabStorage SET isState = 1 WHERE BarRecNo = 'A6'"_s,
                               u"DELETE FROM tabDuctIn WHERE ID = 2"_s, u"DROP INDEX ux_tabOrder_OrderNo"_s,
                               u"INSERT INTO tabOrder (ID, OrderNo) VALUES (2, 'DD-1')"_s,
                               u"UPDATE tabClient SET classID = 99 WHERE ID = 3"_s},
                              &error),
        qPrintable(error));
    // Reads every row of each listed table in first-column order and prefixes it with the table's
    // name. If a read fails, the snapshot holds only the error text, so the comparison below still
    // produces a clear result.
    const auto snapshot = [&] {
        QStringList out;
        for (const QString &table :
             {u"tabStorage"_s, u"TabStoreDuct"_s, u"tabDuctIn"_s, u"tabDuctOut"_s, u"tabDuctOutSub"_s,
              u"tabOrder"_s, u"tabOrderSub"_s, u"tabClient"_s, u"tabProduct"_s, u"tabAuthor"_s}) {
            QSqlQuery q(book.dm()->database());
            if (!q.exec(u"SELECT * FROM "_s + table + u" ORDER BY 1"_s))
                return QStringList{q.lastError().text()};
            while (q.next()) {
                QStringList row{table};
                for (int c = 0; c < q.record().count(); ++c)
                    row << q.value(c).toString();
                out << row.join(u'|');
            }
        }
        return out;
    };
    const QStringList before = snapshot();
    BookCheck check(*book.dm());
    QList<BookCheck::Finding> found;
    QVERIFY2(check.run(&found), qPrintable(check.error()));
    QSet<int> kinds;
    for (const BookCheck::Finding &f : std::as_const(found))
        kinds.insert(int(f.kind));
    // Distinct kinds among the findings must number as many as BookCheck::allKinds, which confirms
    // the check really found something of every kind before its lack of side effects is judged.
    QCOMPARE(kinds.size(), BookCheck::allKinds().size());
    // Identical snapshots before and after mean the check changed no row in any of the listed
    // tables.
    QCOMPARE(snapshot(), before);
}

// Runs the tests under a core application without a GUI, which is all these database tests need.
QTEST_GUILESS_MAIN(TestBookCheck)
#include "tst_bookcheck.moc"
