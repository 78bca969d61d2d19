/*
 * Tests Schema against every test engine in turn: the table and column layout, the seed rows,
 * re-running the creation script on a used book, clearing data, and recovering from a failed
 * creation. Other tests cover column defaults, case-insensitive unique barcode indexes,
 * case-insensitive lookups, indexes on lookup columns, ensureCreated on complete, partial and
 * empty books, and checks on database names. The small helpers in the anonymous namespace run SQL
 * through TdmPublic::ExecCom2 and read the result from qryCom2. kTables and kSeedCounts hold the
 * expected layout and the row counts of a freshly seeded book. init and cleanup wrap each test row
 * in a RecordingMessageService that must stay empty. The PostgreSQL-only test runs only when a
 * test server is configured.
 */
#include "testbook.h"

#include "connectionstring.h"
#include "messageservice.h"
#include "schema.h"

#include <QSqlRecord>
#include <QtTest>

namespace {

// A table name and its space-separated column names in order; comparisons lower-case both sides.
struct TableColumns {
    const char *table;
    const char *columns;
};

// Every table of a book with its columns in order.
const TableColumns kTables[] = {
    {"TabOperRecord", "ID ManID OperDate IpAddress OperType WinFlag Remark"},
    {"TabRule", "TypeID MyCode RuleFlg Remark"},
    {"TabStoreDuct",
     "ID PID PlaceID DuctID RecDate Remark pNumber CostPrice CostMoney WinFlag WholeNo StrikeFlag "
     "BillNo hasOutNo BarCode StoreFlag MoveSeq"},
    {"tabAuthor", "ID AuthorNum YearNo"},
    {"tabCheck",
     "ID ChkNo ChkDate PlaceID ProductID CNumber CostPrice TolMoney Remark WholeNo StrikeFlag PUnit "
     "MasterNumber TolStoreNum TolNowNum TolWinOrNot AuditFlag"},
    {"tabClient", "ID ClientNO ClientName ClGrdID TypeID ManName Phone Fax Mobile ImpInfo AccountNo DutiesNo "
                  "Address Commerce AccountRec Remark CSFlag Rebate CreditDegree classID"},
    {"tabCltType", "id pCltType CltName remark"},
    {"tabCrtCode", "ID tmpCode"},
    {"tabDuctIn",
     "ID Flag SupplyID PlaceID InComeNo CurDate ContractNo TestNo GiveMan GetMan Remark WholeNo"},
    {"tabGetTxt", "id UserName BarRecNo DuctID SupplyID pNumber ContractNo BillNo isSel CrtDate"},
    {"tabGramCode", "TypeID RecordID MyCode Remark"},
    {"tabMan",
     "ManID OrgID ManName Age Sex Learn CardNo Address ZIP Tel Remark TypeID Barcode basePay PrizePay "
     "otherPay Tolpay pPath jobs pImage"},
    {"tabOrder", "ID OrderNo OrderDate Man ClientName Remark"},
    {"tabOrderSub", "ID Pid BarCode Remark MoveSeq"},
    {"tabOrg", "OrgID POrgID GradeNo OrgName MangerID State Remark ChdNum"},
    {"tabPlace",
     "ID PlaceNo PlaceName Remark ManName Tel Fax PosUseFlag StoreCost PlaceType PlaceFlag IsMaster"},
    {"tabPower", "ID Acct Pwd Qx Remark ComType Style PlaceID"},
    {"tabPrdtType", "PrdtTypeId pPrdtType prdtName remark"},
    {"tabProduct",
     "ID ProductNO ProductName CUnit specs ColorText ply dNumber typeNO ComeFrom PImageExt PImage "
     "PImageExt2 PImage2 isOut chishu sellPrice indate TypeID CostPrice BarCode"},
    {"tabStorage", "ID BarRecNo PlaceID ProductID SNumber SupplyID CurDate ContractNo isState"},
    {"tabDuctOut",
     "ID Flag GetDuctDept PlaceID OutComeNo CurDate ContractNo WrkNo WrkGrp GetMan GiveMan Remark "
     "WholeNo"},
    {"tabDuctOutSub",
     "ID PID BarCode ContractNo DuctID SupplyName pNumber InDate StoreID StorePlaceID StoreState MoveSeq"},
    {"TabIntro", "ID IntroID IntroedID IntrTime Remark"},
};

// Row counts of a freshly seeded book.
const QList<QPair<QString, int>> kSeedCounts = {
    {"tabPlace", 1},      {"tabClient", 2},    {"tabOrg", 1},       {"tabPrdtType", 1}, {"tabCltType", 1},
    {"tabPower", 1},      {"tabAuthor", 6},    {"tabProduct", 0},   {"tabStorage", 0},  {"tabGetTxt", 0},
    {"tabDuctIn", 0},     {"TabStoreDuct", 0}, {"tabOrder", 0},     {"tabOrderSub", 0}, {"tabMan", 0},
    {"tabCrtCode", 0},    {"tabGramCode", 0},  {"TabRule", 0},      {"tabCheck", 0},    {"tabDuctOut", 0},
    {"tabDuctOutSub", 0}, {"TabIntro", 0},     {"TabOperRecord", 0}};

// The table text is appended as is, so callers may pass "table WHERE ..." to count a subset.
// Returns -1 when the statement fails or yields no row.
int count(TdmPublic *dm, const QString &table) {
    if (!dm->ExecCom2(QStringLiteral("SELECT COUNT(*) FROM ") + table, 1) || !dm->qryCom2().next())
        return -1;
    return dm->qryCom2().value(0).toInt();
}

// Returns every value of the first result row, or an empty list when the statement fails or yields
// no row; params are bound in order.
QVariantList row(TdmPublic *dm, const QString &statement, const QVariantList &params = {}) {
    QVariantList out;
    if (!dm->ExecCom2(statement, 1, params) || !dm->qryCom2().next())
        return out;
    const QSqlRecord rec = dm->qryCom2().record();
    for (int i = 0; i < rec.count(); ++i)
        out << dm->qryCom2().value(i);
    return out;
}

// Turns each value into text so rows compare as string lists, e.g. the number 0 becomes "0" and a
// null value becomes "".
QStringList texts(const QVariantList &values) {
    QStringList out;
    for (const QVariant &v : values)
        out << v.toString();
    return out;
}

// Gives a test one data row per engine, named after the engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// A few rows in most tables, as a used book would have them.
bool fillSomeData(TdmPublic *dm) {
    // Statements run one at a time in order; the first failure logs a warning and returns false,
    // and the rows inserted before it stay in place.
    const QStringList statements = {
        "INSERT INTO tabProduct (ProductNO, ProductName, sellPrice, indate) VALUES ('P001', '线轴', 1.5, "
        "'2024-03-01')",
        "INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, CurDate) VALUES ('P001', 1, 1, 1, "
        "'2024-03-01')",
        "INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('P001', '2024-03-01')",
        "INSERT INTO tabDuctIn (Flag, InComeNo, CurDate, WholeNo) VALUES (0, 'RK-2024-00001', '2024-03-01', "
        "1)",
        "INSERT INTO TabStoreDuct (PID, DuctID, pNumber, BarCode, StoreFlag) VALUES (1, 1, 1, 'P001', 0)",
        "INSERT INTO tabOrder (OrderNo, OrderDate) VALUES ('CK-2024-00001', '2024-03-01')",
        "INSERT INTO tabOrderSub (Pid, BarCode) VALUES (1, 'P001')",
        "INSERT INTO tabMan (ManID, OrgID, ManName) VALUES ('001', '0', '张三')",
        "INSERT INTO tabCrtCode (tmpCode) VALUES ('0000001')",
        "INSERT INTO tabGramCode (TypeID, RecordID, MyCode) VALUES (0, 1, '红')",
        "INSERT INTO TabRule (TypeID, MyCode) VALUES (1, '工人')",
        "INSERT INTO tabCheck (ChkNo) VALUES ('C1')",
        "INSERT INTO tabDuctOut (Flag, OutComeNo, WholeNo) VALUES (0, 'L1', 2)",
        "INSERT INTO tabDuctOutSub (PID, BarCode) VALUES (1, 'P001')",
        "INSERT INTO TabIntro (IntroID, IntroedID) VALUES ('001', '002')",
        "INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号库')",
        "INSERT INTO tabPower (Acct, Qx) VALUES ('clerk', '101,')",
        "UPDATE tabAuthor SET AuthorNum = 7"};
    for (const QString &s : statements) {
        if (!dm->ExecCom2(s, 0)) {
            qWarning() << "statement failed:" << s;
            return false;
        }
    }
    // Adds one entry to the operation log, so TabOperRecord is not empty afterwards;
    // clearDataKeepsTheLog counts on this row.
    dm->WriteOperLog(QStringLiteral("增加"), QStringLiteral("测试"), QStringLiteral("P001"));
    return true;
}

// Fails on the first table whose row count differs from kSeedCounts and names that table.
void verifySeedOnly(TdmPublic *dm) {
    for (const auto &[table, n] : kSeedCounts)
        QVERIFY2(count(dm, table) == n, qPrintable(table));
}

} // namespace

class TstSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before each test function and data row, so every row gets a fresh
    // recorder.
    void init() { messages_ = std::make_unique<RecordingMessageService>(); }
    // Runs after each row; any shown message fails the row and is printed one per line.
    void cleanup() {
        // No statement of these tests may fail loudly.
        QVERIFY2(messages_->shown.isEmpty(), qPrintable(messages_->texts().join(u'\n')));
        messages_.reset();
    }

    void tablesWithColumnsInOrder_data() { addEngineRows(); }
    void tablesWithColumnsInOrder() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(Schema::missingTables(book.dm()).isEmpty());
        // Reads each table's columns from the driver's catalogue and compares names and order,
        // lower-cased.
        for (const TableColumns &t : kTables) {
            // PostgreSQL keeps unquoted names in lower case; its catalogue is asked that way.
            const QString table = QString::fromLatin1(t.table);
            const QSqlRecord rec = book.dm()->database().record(book.isPostgres() ? table.toLower() : table);
            QStringList actual;
            for (int i = 0; i < rec.count(); ++i)
                actual << rec.fieldName(i).toLower();
            const QStringList expected = QString::fromLatin1(t.columns).toLower().split(u' ');
            QCOMPARE(actual, expected);
        }
        // Schema::tableNames must list exactly as many tables as kTables, here 23.
        QCOMPARE(Schema::tableNames().size(), int(std::size(kTables)));
    }

    void seedRows_data() { addEngineRows(); }
    // Beyond the counts, checks the content of each seed row, including the admin account with an
    // empty password and its permission list.
    void seedRows() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        verifySeedOnly(dm);
        QCOMPARE(texts(row(dm, "SELECT PlaceNo, PlaceName, Remark, PosUseFlag FROM tabPlace")),
                 QStringList({"00000", "主仓库", "主仓库", "0"}));
        QCOMPARE(texts(row(dm, "SELECT ClientNO, ClientName, CSFlag FROM tabClient WHERE CSFlag = 1")),
                 QStringList({"00000", "1普通供应商", "1"}));
        QCOMPARE(texts(row(dm, "SELECT ClientNO, ClientName, CSFlag FROM tabClient WHERE CSFlag = 0")),
                 QStringList({"00001", "1普通客户", "0"}));
        QCOMPARE(texts(row(dm, "SELECT OrgID, POrgID, GradeNo, OrgName, ChdNum FROM tabOrg")),
                 QStringList({"0", "-1", "0", "总公司", "0"}));
        QCOMPARE(texts(row(dm, "SELECT PrdtTypeId, pPrdtType, prdtName, remark FROM tabPrdtType")),
                 QStringList({"1", "0", "总分类", ""}));
        QCOMPARE(texts(row(dm, "SELECT id, pCltType, CltName, remark FROM tabCltType")),
                 QStringList({"1", "0", "总分类", ""}));
        QCOMPARE(texts(row(dm, "SELECT ID, Acct, Pwd, Qx, ComType FROM tabPower")),
                 QStringList({"1", "admin", "", "110,101,102,103,104,309,310,311,410,411", "1"}));
        // Counters 0 to 5 each start at 0 for the year 2005.
        for (int id : {0, 1, 2, 3, 4, 5})
            QCOMPARE(texts(row(dm, "SELECT AuthorNum, YearNo FROM tabAuthor WHERE ID = ?", {id})),
                     QStringList({"0", "2005"}));
        // No row for counter 7 until the first order form of a year.
        QCOMPARE(count(dm, "tabAuthor WHERE ID = 7"), 0);
    }

    void scriptTwiceLeavesOnlySeedRows_data() { addEngineRows(); }
    // Schema::create on a book that holds data rebuilds its tables, and initData seeds them again,
    // so only seed rows remain.
    void scriptTwiceLeavesOnlySeedRows() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(fillSomeData(book.dm()));
        QString error;
        QVERIFY2(Schema::create(book.dm(), &error), qPrintable(error));
        QVERIFY2(Schema::initData(book.dm(), &error), qPrintable(error));
        verifySeedOnly(book.dm());
        // The tables were made anew: numbering starts at 1 again.
        QCOMPARE(texts(row(book.dm(), "SELECT ID FROM tabPlace")), QStringList({"1"}));
    }

    void scriptAsOneRunWithSeedCall_data() { addEngineRows(); }
    void scriptAsOneRunWithSeedCall() {
        // What the book wizard runs: the script with the seeding step appended, twice.
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // Both scripts are built for this book's engine and joined into one text, which RunScript
        // runs; on failure it reports the failing statement through failed.
        const QString all = Schema::script(book.dm()->engine()) + Schema::initDataScript(book.dm()->engine());
        QString failed;
        QVERIFY2(book.dm()->RunScript(all, &failed), qPrintable(failed));
        QVERIFY(fillSomeData(book.dm()));
        // The second run over a used book must still end with nothing but seed rows.
        QVERIFY2(book.dm()->RunScript(all, &failed), qPrintable(failed));
        verifySeedOnly(book.dm());
    }

    void clearDataKeepsTheLog_data() { addEngineRows(); }
    // clearData empties the data tables but keeps the operation log; initData afterwards restores
    // the seed rows.
    void clearDataKeepsTheLog() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(fillSomeData(dm));
        QString error;
        QVERIFY2(Schema::clearData(dm, &error), qPrintable(error));
        // Each listed table must be empty after clearData.
        for (const char *t : {"tabAuthor", "tabCheck", "tabClient", "tabCltType", "tabCrtCode", "tabMan",
                              "tabGramCode", "tabGetTxt", "tabDuctIn", "tabOrder", "tabOrderSub", "tabOrg",
                              "tabPlace", "tabPower", "tabProduct", "TabRule", "tabStorage", "TabStoreDuct"})
            QVERIFY2(count(dm, QString::fromLatin1(t)) == 0, t);
        // The log row written by fillSomeData survives clearData.
        QCOMPARE(count(dm, "TabOperRecord"), 1);
        QVERIFY2(Schema::initData(dm, &error), qPrintable(error));
        QCOMPARE(count(dm, "tabPower WHERE Acct = 'admin'"), 1);
        // The seed step brings back all 6 counters.
        QCOMPARE(count(dm, "tabAuthor"), 6);
    }

    void failedCreationLosesNothing_data() { addEngineRows(); }
    // When Schema::create stops part way, the book must keep its tables and its data.
    void failedCreationLosesNothing() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(fillSomeData(dm));
        // An object of the same name in the way stops the run after the tables were dropped.
        QVERIFY(dm->ExecCom2("CREATE TABLE tabInTheWay (x integer)", 0));
        // Moving the index name onto tabInTheWay makes the index step of Schema::create collide
        // with it.
        QVERIFY(dm->ExecCom2("DROP INDEX ix_tabCrtCode_tmpCode", 0));
        QVERIFY(dm->ExecCom2("CREATE INDEX ix_tabCrtCode_tmpCode ON tabInTheWay (x)", 0));
        QString error;
        QVERIFY(!Schema::create(dm, &error));
        // The error must name the object that stopped the run.
        QVERIFY2(error.contains("ix_tabCrtCode_tmpCode"), qPrintable(error));
        // The rows inserted earlier are still there although the run had dropped the tables, so
        // the whole run is undone.
        QCOMPARE(count(dm, "tabProduct"), 1);
        QCOMPARE(count(dm, "tabStorage"), 1);
        QCOMPARE(count(dm, "TabOperRecord"), 1);
        QVERIFY(Schema::missingTables(dm).isEmpty());

        // A TdmPublic that never connected also makes create fail, with a message.
        TdmPublic unconnected;
        QVERIFY(!Schema::create(&unconnected, &error));
        QVERIFY(!error.isEmpty());
    }

    void defaults_data() { addEngineRows(); }
    // Rows inserted without isOut or isState get 0 from the column defaults.
    void defaults() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(dm->ExecCom2("INSERT INTO tabProduct (ProductNO) VALUES (?)", 0, {"D1"}));
        QVERIFY(dm->ExecCom2("INSERT INTO tabStorage (BarRecNo) VALUES (?)", 0, {"D1"}));
        QCOMPARE(texts(row(dm, "SELECT isOut FROM tabProduct WHERE ProductNO = ?", {"D1"})),
                 QStringList{"0"});
        QCOMPARE(texts(row(dm, "SELECT isState FROM tabStorage WHERE BarRecNo = ?", {"D1"})),
                 QStringList{"0"});
    }

    // "same" repeats a barcode exactly; "othercase" repeats it with letters in another case, for
    // both tables with a unique BarRecNo.
    void uniqueBarcodeIndexes_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("second");
        for (const QString &e : testsupport::engines()) {
            for (const char *t : {"tabStorage", "tabGetTxt"}) {
                QTest::addRow("%s-%s-same", qPrintable(e), t) << e << t << "6901234567890";
                QTest::addRow("%s-%s-othercase", qPrintable(e), t) << e << t << "6901234567890abc";
            }
        }
    }
    void uniqueBarcodeIndexes() {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(QString, second);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        const QString insert = QStringLiteral("INSERT INTO %1 (BarRecNo) VALUES (?)").arg(table);
        // For the othercase rows the first insert uses ABC, so the second differs from it only in
        // letter case.
        const QString first = second.endsWith(u"abc") ? QStringLiteral("6901234567890ABC") : second;
        QVERIFY(dm->ExecCom2(insert, 0, {first}));
        // The unique index must refuse the repeat even when only the letter case differs; a
        // different code is still accepted after it.
        QVERIFY(!dm->ExecCom2(insert, 0, {second}));
        QCOMPARE(count(dm, table), 1);
        QVERIFY(dm->ExecCom2(insert, 0, {QStringLiteral("6901234567891")}));
        QCOMPARE(count(dm, table), 2);
    }

    void longBarcodeInOrderLine_data() { addEngineRows(); }
    // An order line must hold a 50-character barcode in full and still join to its product.
    void longBarcodeInOrderLine() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // 50 characters: two letters followed by 48 sevens.
        const QString code = QStringLiteral("ab") + QString(48, u'7');
        QCOMPARE(code.size(), 50);
        // The product keeps the upper-case form and the order line the lower-case one, so the join
        // below has to ignore letter case.
        QVERIFY(dm->ExecCom2("INSERT INTO tabProduct (ProductNO) VALUES (?)", 0, {code.toUpper()}));
        QVERIFY(dm->ExecCom2("INSERT INTO tabOrderSub (Pid, BarCode) VALUES (1, ?)", 0, {code}));
        QCOMPARE(texts(row(dm, "SELECT BarCode FROM tabOrderSub")), QStringList{code});
        // The order line still finds its item, letter case aside.
        QCOMPARE(
            texts(row(dm,
                      "SELECT p.ProductNO FROM tabOrderSub s JOIN tabProduct p ON p.ProductNO = s.BarCode "
                      "WHERE s.BarCode = ?",
                      {code})),
            QStringList{code.toUpper()});
    }

    void lookupsIgnoreLetterCase_data() { addEngineRows(); }
    // Table names, column names and compared values all match regardless of letter case, for = as
    // well as LIKE.
    void lookupsIgnoreLetterCase() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QCOMPARE(count(dm, "TABPOWER WHERE Acct = 'ADMIN'"), 1);
        QCOMPARE(texts(row(dm, "SELECT acct FROM TabPower WHERE acct = ?", {"Admin"})), QStringList{"admin"});
        QVERIFY(dm->ExecCom2("INSERT INTO TabProduct (ProductNO) VALUES (?)", 0, {"XyZ001"}));
        QCOMPARE(count(dm, "tabproduct WHERE ProductNO = 'xyz001'"), 1);
        QCOMPARE(count(dm, "tabProduct WHERE ProductNO LIKE 'XYZ%'"), 1);
    }

    // Pairs of table and column that lookups search by; each must lead some index.
    void lookupColumnsAreIndexed_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const QList<QPair<const char *, const char *>> lookups = {
            {"tabProduct", "ProductNO"}, {"tabStorage", "BarRecNo"},  {"tabGetTxt", "BarRecNo"},
            {"tabDuctIn", "InComeNo"},   {"TabStoreDuct", "PID"},     {"TabStoreDuct", "BarCode"},
            {"tabDuctOut", "OutComeNo"}, {"tabDuctOutSub", "PID"},    {"tabOrder", "OrderNo"},
            {"tabOrderSub", "Pid"},      {"tabOrderSub", "BarCode"},  {"tabPower", "Acct"},
            {"tabAuthor", "ID"},         {"tabStorage", "ProductID"}, {"tabMan", "Barcode"}};
        for (const QString &e : testsupport::engines())
            for (const auto &[t, c] : lookups)
                QTest::addRow("%s-%s.%s", qPrintable(e), t, c) << e << t << c;
    }
    // Counts the indexes whose first key column is the given column and requires at least one.
    void lookupColumnsAreIndexed() {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(QString, column);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const QString sql =
            book.isPostgres()
                ? QStringLiteral("SELECT COUNT(*) FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
                                 "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = i.indkey[0] "
                                 "WHERE t.relname = lower(?) AND a.attname = lower(?)")
                : QStringLiteral(
                      "SELECT COUNT(*) FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
                      "WHERE ii.seqno = 0 AND ii.name = ? COLLATE NOCASE");
        QVERIFY(book.dm()->ExecCom2(sql, 1, {table, column}));
        QVERIFY(book.dm()->qryCom2().next());
        QVERIFY(book.dm()->qryCom2().value(0).toInt() >= 1);
    }

    void ensureCreated_data() { addEngineRows(); }
    // ensureCreated leaves a complete book alone, refuses a book with only some of its tables, and
    // creates and seeds a book that has none.
    void ensureCreated() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QString error;
        // A complete book with data is left alone.
        QVERIFY(fillSomeData(dm));
        QVERIFY2(Schema::ensureCreated(dm, &error), qPrintable(error));
        QCOMPARE(count(dm, "tabProduct"), 1);

        // A book missing some tables is refused and keeps what it has.
        QVERIFY(dm->ExecCom2("DROP TABLE TabIntro", 0));
        QVERIFY(!Schema::ensureCreated(dm, &error));
        QVERIFY(error.contains("TabIntro"));
        QCOMPARE(count(dm, "tabProduct"), 1);

        // A book without tables is created and seeded.
        for (const QString &t : Schema::tableNames())
            QVERIFY(dm->ExecCom2("DROP TABLE IF EXISTS " + t, 0));
        // Every table must now count as missing before the last call.
        QCOMPARE(Schema::missingTables(dm).size(), Schema::tableNames().size());
        QVERIFY2(Schema::ensureCreated(dm, &error), qPrintable(error));
        verifySeedOnly(dm);
    }

    // Valid names begin with a letter or underscore, Chinese letters included, contain no quote,
    // dash, space or semicolon, and are at most 63 characters long.
    void databaseNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Stock2024" << true;
        QTest::newRow("underscore") << "_book_1" << true;
        QTest::newRow("chinese") << "仓库帐套" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digit-first") << "1book" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("injection") << "x; DROP DATABASE postgres" << false;
        QTest::newRow("dash") << "a-b" << false;
        // 64 characters are refused; the next row shows that 63 are accepted.
        QTest::newRow("too-long") << QString(64, u'a') << false;
        QTest::newRow("63") << QString(63, u'a') << true;
    }
    // Invalid names are also rejected by createDatabase on an unconnected TdmPublic, with the name
    // in the error.
    void databaseNames() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(Schema::isValidDatabaseName(name), valid);
        if (!valid) {
            // Refused before anything reaches a server.
            TdmPublic dm;
            QString error;
            QVERIFY(!Schema::createDatabase(&dm, name, &error));
            QVERIFY(error.contains(name));
        }
    }

    // Creates, opens, seeds and drops a real PostgreSQL database; the test is skipped when no test
    // server is configured.
    void createDatabaseOnServer() {
        if (testsupport::pgServer().isEmpty())
            QSKIP("no PostgreSQL test server");
        TdmPublic dm;
        dm.ConnString = ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), QString(),
                                                testsupport::pgServer());
        // Connects to the server without a database name, so databases can be created and dropped
        // from there.
        QVERIFY(dm.OpenMaster());
        // Mixed letter case survives quoting: the book opens under the name it was given.
        const QString name = QStringLiteral("SdNew_%1").arg(QCoreApplication::applicationPid());
        QString error;
        // exists starts true, so the check only passes if databaseExists clears it.
        bool exists = true;
        QVERIFY2(Schema::databaseExists(&dm, name, &exists, &error), qPrintable(error));
        QVERIFY(!exists);
        QVERIFY2(Schema::createDatabase(&dm, name, &error), qPrintable(error));
        QVERIFY(Schema::databaseExists(&dm, name, &exists) && exists);
        QVERIFY(!Schema::createDatabase(&dm, name, &error)); // already there
        {
            // Scoped so this connection to the new database is destroyed before dropDatabase runs;
            // PostgreSQL refuses to drop a database that still has connections.
            TdmPublic book;
            QVERIFY(book.ConnectDB(ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(),
                                                           name, testsupport::pgServer())));
            QVERIFY2(Schema::ensureCreated(&book, &error), qPrintable(error));
            // The new database got the seeded counters.
            QCOMPARE(count(&book, "tabAuthor"), 6);
        }
        QVERIFY2(Schema::dropDatabase(&dm, name, &error), qPrintable(error));
        QVERIFY(Schema::databaseExists(&dm, name, &exists) && !exists);
    }

private:
    // Created in init and released in cleanup, once per test row.
    std::unique_ptr<RecordingMessageService> messages_;
};

QTEST_MAIN(TstSchema)
#include "tst_schema.moc"
