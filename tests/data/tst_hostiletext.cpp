// Hostile text through every store that takes text from the keyboard, a file or a grid, on both
// engines: each value is either stored and read back exactly, or refused with the message that
// names the field, and then nothing of it is stored.
#include "baserecordstore.h"
#include "billheader.h"
#include "clientstore.h"
#include "codelists.h"
#include "dmpublic.h"
#include "ductoutstore.h"
#include "holdingarea.h"
#include "orderstore.h"
#include "productcategories.h"
#include "productrecord.h"
#include "productstore.h"
#include "repairrecordsub.h"
#include "stockbillstore.h"
#include "testbook.h"
#include "useraccounts.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Returns the first column of the first row. On a failed exec or no row it returns an invalid
// QVariant, whose toString() is empty and toInt() is 0, so a failed count reads as zero rows.
QVariant scalar(TdmPublic &dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm.database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// False when the statement cannot be prepared or run. Parameters bind by position.
bool run(TdmPublic &dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm.database());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// What one store did with the value: stored (and what reads back), or refused with its text.
struct Outcome {
    // The store's own answer, not a check of the table.
    bool stored = false;
    // Empty when no row was found by the path's fixed key.
    QString readBack;
    // The store's error text, or a "fixture: " text when the path's own setup failed. Such a text
    // lacks the field name and fails the checks.
    QString error;
    int rows = 0; // rows of the path's table holding anything of the value's marker afterwards
};

// One way text reaches the book: a store call with the value in one field, and how to read it
// back. `field` is the name the refusal must give; `limit` the store's own length limit (0: none).
struct Path {
    // The name used in failure messages.
    QString name;
    // The text a refusal must contain, as in "仓库名称（PlaceName）".
    QString field;
    int limit = 0;
    // Receives the raw value and adds kMark itself. It finds its rows by fixed keys, never by the
    // value, since the value may have been refused or changed.
    std::function<Outcome(TdmPublic &dm, const QString &value)> store;
};

// Marks a value so that the rows it made can be found even when the engine changed it.
const QString kMark = u"HX"_s;

// Builds a new list on each call. Each lambda relies on the rows throughEveryStore resets before
// it, plus the SPOOL1 product and the 张三 tabMan row.
QList<Path> paths() {
    QList<Path> list;
    // The warehouse is saved under number W9. It is read back and counted by that number, and the
    // value goes into the name.
    list.append({u"warehouse name"_s, u"仓库名称（PlaceName）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     BaseRecordStore s(dm, BaseRecordStore::Kind::Warehouse);
                     BaseRecord r;
                     r.number = u"W9"_s;
                     r.name = kMark + v;
                     r.barcode = u"F9"_s;
                     r.remark = u"r"_s;
                     int id = 0;
                     Outcome o;
                     o.stored = s.save(r, u"仓库"_s, &id);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT PlaceName FROM tabPlace WHERE PlaceNo = 'W9'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabPlace WHERE PlaceNo = 'W9'"_s).toInt();
                     return o;
                 }});
    // A client row under C9, with the value in the remark.
    list.append({u"client remark"_s, u"备注（Remark）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     BaseRecordStore s(dm, BaseRecordStore::Kind::Client);
                     BaseRecord r;
                     r.number = u"C9"_s;
                     r.name = u"客户九"_s;
                     r.remark = kMark + v;
                     int id = 0;
                     Outcome o;
                     o.stored = s.save(r, u"客户"_s, &id);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT Remark FROM tabClient WHERE ClientNO = 'C9'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabClient WHERE ClientNO = 'C9'"_s).toInt();
                     return o;
                 }});
    // A second client, C8, so this row cannot be confused with the remark path's row.
    list.append({u"client address"_s, u"地址（Address）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     BaseRecordStore s(dm, BaseRecordStore::Kind::Client);
                     BaseRecord r;
                     r.number = u"C8"_s;
                     r.name = u"客户八"_s;
                     r.address = kMark + v;
                     int id = 0;
                     Outcome o;
                     o.stored = s.save(r, u"客户"_s, &id);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT Address FROM tabClient WHERE ClientNO = 'C8'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabClient WHERE ClientNO = 'C8'"_s).toInt();
                     return o;
                 }});
    // The held barcode has no fixed key. tabGetTxt is emptied before each path, so its single row
    // is read.
    list.append({u"held barcode"_s, u"条码（BarRecNo）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     HoldingArea s(dm);
                     Outcome o;
                     // Blanks around a scanned barcode are not part of it: the value sits inside.
                     const QString code = kMark + v + u"Z"_s;
                     o.stored = s.addBarcode(code);
                     o.error = s.error();
                     o.readBack = scalar(dm, u"SELECT BarRecNo FROM tabGetTxt"_s).toString();
                     // Drops the "Z" added above. kMark in front and "Z" behind keep any blanks of
                     // the value inside the code, so trimming a scan cannot change it.
                     o.readBack = o.readBack.mid(0, o.readBack.size() - 1);
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabGetTxt"_s).toInt();
                     return o;
                 }});
    list.append({u"stock-in remark"_s, u"备注（Remark）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     StockBillStore s(dm, StockBillStore::StockIn);
                     RepairRecordsub line;
                     QString why;
                     Outcome o;
                     // SPOOL1 must be accepted for stock-in to fill the bill line. Otherwise the
                     // path ends with a "fixture: " error.
                     if (s.checkStockIn(u"SPOOL1"_s, &line, &why) != StockBillStore::Verdict::Accepted) {
                         o.error = u"fixture: "_s + why;
                         return o;
                     }
                     BillHeader h;
                     h.number = u"RK-9"_s;
                     h.date = QDate(2026, 3, 9);
                     h.supplyId = u"1"_s;
                     h.placeId = u"1"_s;
                     h.giveMan = u"张三"_s;
                     h.getMan = u"admin"_s;
                     h.remark = kMark + v;
                     o.stored = s.save(&h, true, {line});
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT Remark FROM tabDuctIn WHERE InComeNo = 'RK-9'"_s).toString();
                     // The sum over the three tables a stock-in save writes. A refused save must
                     // leave all of them empty.
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabDuctIn"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM tabStorage"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM TabStoreDuct"_s).toInt();
                     return o;
                 }});
    // The same stock-in path with bill RK-8, this time with the value in the contract number.
    list.append({u"stock-in contract"_s, u"合同号（ContractNo）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     StockBillStore s(dm, StockBillStore::StockIn);
                     RepairRecordsub line;
                     QString why;
                     Outcome o;
                     if (s.checkStockIn(u"SPOOL1"_s, &line, &why) != StockBillStore::Verdict::Accepted) {
                         o.error = u"fixture: "_s + why;
                         return o;
                     }
                     BillHeader h;
                     h.number = u"RK-8"_s;
                     h.date = QDate(2026, 3, 9);
                     h.supplyId = u"1"_s;
                     h.placeId = u"1"_s;
                     h.giveMan = u"张三"_s;
                     h.getMan = u"admin"_s;
                     h.contractNo = kMark + v;
                     o.stored = s.save(&h, true, {line});
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT ContractNo FROM tabDuctIn WHERE InComeNo = 'RK-8'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabDuctIn"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM tabStorage"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM TabStoreDuct"_s).toInt();
                     return o;
                 }});
    // An order with one SPOOL1 line and the value in the header remark.
    list.append({u"order remark"_s, u"备注（ReMark）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     OrderStore s(dm);
                     OrderHeader h;
                     h.number = u"DD-9"_s;
                     h.date = QDate(2026, 3, 9);
                     h.man = u"admin"_s;
                     h.clientName = u"客户"_s;
                     h.remark = kMark + v;
                     OrderRec line;
                     line.BarCode = u"SPOOL1"_s;
                     Outcome o;
                     // Only SaveResult::Saved counts as stored.
                     o.stored = s.save(&h, true, {line}) == OrderStore::SaveResult::Saved;
                     // The store keeps refusals apart from engine errors. The refusal text is used
                     // when no engine error is set.
                     o.error = s.error().isEmpty() ? s.refusal() : s.error();
                     o.readBack = scalar(dm, u"SELECT Remark FROM tabOrder"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabOrder"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM tabOrderSub"_s).toInt();
                     return o;
                 }});
    // The same order save with the value in the line's remark instead.
    list.append({u"order line remark"_s, u"备注（Remark）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     OrderStore s(dm);
                     OrderHeader h;
                     h.number = u"DD-8"_s;
                     h.date = QDate(2026, 3, 9);
                     h.man = u"admin"_s;
                     h.clientName = u"客户"_s;
                     OrderRec line;
                     line.BarCode = u"SPOOL1"_s;
                     line.Remark = kMark + v;
                     Outcome o;
                     o.stored = s.save(&h, true, {line}) == OrderStore::SaveResult::Saved;
                     o.error = s.error().isEmpty() ? s.refusal() : s.error();
                     o.readBack = scalar(dm, u"SELECT Remark FROM tabOrderSub"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabOrder"_s).toInt() +
                              scalar(dm, u"SELECT COUNT(*) FROM tabOrderSub"_s).toInt();
                     return o;
                 }});
    // NEWSPOOL differs from the SPOOL1 fixture, so the count sees only the row this path adds.
    list.append(
        {u"product name"_s, u"品名（ProductName）"_s, 0, [](TdmPublic &dm, const QString &v) {
             ProductStore s(dm);
             ProductRecord r;
             r.productNo = u"NEWSPOOL"_s;
             r.name = kMark + v;
             int id = 0;
             Outcome o;
             o.stored = s.insert(r, &id);
             o.error = s.error();
             o.readBack =
                 scalar(dm, u"SELECT ProductName FROM tabProduct WHERE ProductNO = 'NEWSPOOL'"_s).toString();
             o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabProduct WHERE ProductNO = 'NEWSPOOL'"_s).toInt();
             return o;
         }});
    // The value is the product number, so the row is found by its name 线轴, unlike the fixture's 纱.
    list.append(
        {u"product barcode"_s, u"条码（ProductNO）"_s, 0, [](TdmPublic &dm, const QString &v) {
             ProductStore s(dm);
             ProductRecord r;
             r.productNo = kMark + v;
             r.name = u"线轴"_s;
             int id = 0;
             Outcome o;
             o.stored = s.insert(r, &id);
             o.error = s.error();
             o.readBack =
                 scalar(dm, u"SELECT ProductNO FROM tabProduct WHERE ProductName = '线轴'"_s).toString();
             o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabProduct WHERE ProductName = '线轴'"_s).toInt();
             return o;
         }});
    // The categories are loaded before inserting under the root. The new one is found by the "HX"
    // prefix, since the name itself is the value.
    list.append(
        {u"product category"_s, u"类别名称（prdtName）"_s, 0, [](TdmPublic &dm, const QString &v) {
             ProductCategories s(dm);
             CategoryList::Category added;
             Outcome o;
             o.stored = s.load() && s.insert(s.rootId(), kMark + v, &added);
             o.error = s.error();
             o.readBack =
                 scalar(dm, u"SELECT prdtName FROM tabPrdtType WHERE prdtName LIKE 'HX%'"_s).toString();
             o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabPrdtType WHERE prdtName LIKE 'HX%'"_s).toInt();
             return o;
         }});
    // The only path with its own limit, CodeLists::kMaxCode. A value longer than the limit once
    // kMark is added falls into the limit branch of throughEveryStore.
    list.append(
        {u"code list"_s, u"代码（MyCode）"_s, CodeLists::kMaxCode, [](TdmPublic &dm, const QString &v) {
             CodeLists s(dm);
             Outcome o;
             o.stored = s.save(1, {{kMark + v, u"说明"_s}});
             o.error = s.error();
             o.readBack = scalar(dm, u"SELECT MyCode FROM TabGramCode WHERE TypeID = 1"_s).toString();
             o.rows = scalar(dm, u"SELECT COUNT(*) FROM TabGramCode WHERE TypeID = 1"_s).toInt();
             return o;
         }});
    // Suppliers also live in tabClient, here under number S9.
    list.append({u"supplier name"_s, u"客户名称（ClientName）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     BaseRecordStore s(dm, BaseRecordStore::Kind::Supplier);
                     BaseRecord r;
                     r.number = u"S9"_s;
                     r.name = kMark + v;
                     r.barcode = u"SB9"_s;
                     int id = 0;
                     Outcome o;
                     o.stored = s.save(r, u"供应商"_s, &id);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT ClientName FROM tabClient WHERE ClientNO = 'S9'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabClient WHERE ClientNO = 'S9'"_s).toInt();
                     return o;
                 }});
    // Client categories are found the same way, by the "HX" prefix.
    list.append({u"client category"_s, u"类别名称（CltName）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     ClientCategories s(dm);
                     CategoryList::Category added;
                     Outcome o;
                     o.stored = s.load() && s.insert(s.rootId(), kMark + v, &added);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT CltName FROM tabCltType WHERE CltName LIKE 'HX%'"_s).toString();
                     o.rows =
                         scalar(dm, u"SELECT COUNT(*) FROM tabCltType WHERE CltName LIKE 'HX%'"_s).toInt();
                     return o;
                 }});
    list.append(
        {u"requisition remark"_s, u"备注（Remark）"_s, 0, [](TdmPublic &dm, const QString &v) {
             Outcome o;
             // A stock row of 100 SPOOL1 in place 1, so that the requisition has stock to draw
             // from.
             if (!run(dm, u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID) "
                          u"SELECT ProductNO, 1, ID, 100, 1 FROM tabProduct WHERE ProductNO = 'SPOOL1'"_s)) {
                 o.error = u"fixture: stock row"_s;
                 return o;
             }
             DuctOutStore s(dm, DuctOutStore::Requisition);
             // One barcode is checked for warehouse 1. Anything but a single accepted check ends
             // the path as a fixture failure.
             const QList<DuctOutStore::Check> checks = s.checkRequisition({u"SPOOL1"_s}, u"1"_s, u"主仓库"_s);
             if (checks.size() != 1 || checks[0].verdict != DuctOutStore::Verdict::Accepted) {
                 o.error = u"fixture: "_s + (checks.isEmpty() ? s.error() : checks[0].refusal);
                 return o;
             }
             BillHeader h;
             h.number = u"LL-9"_s;
             h.date = QDate(2026, 3, 9);
             h.placeId = u"1"_s;
             h.placeName = u"主仓库"_s;
             h.giveMan = u"张三"_s;
             h.getMan = u"admin"_s;
             h.remark = kMark + v;
             o.stored = s.save(&h, true, {checks[0].line});
             o.error = s.error();
             o.readBack = scalar(dm, u"SELECT Remark FROM tabDuctOut WHERE OutComeNo = 'LL-9'"_s).toString();
             // Header and line rows, plus one if the single stock row is gone. A refused
             // requisition must leave that stock row in place.
             o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabDuctOut"_s).toInt() +
                      scalar(dm, u"SELECT COUNT(*) FROM tabDuctOutSub"_s).toInt() +
                      (1 - scalar(dm, u"SELECT COUNT(*) FROM tabStorage"_s).toInt());
             return o;
         }});
    // An account clerk9 with the value as its remark.
    list.append({u"account remark"_s, u"备注（Remark）"_s, 0, [](TdmPublic &dm, const QString &v) {
                     UserAccounts s(dm);
                     Outcome o;
                     o.stored = s.add(u"clerk9"_s, u"pw"_s, kMark + v);
                     o.error = s.error();
                     o.readBack =
                         scalar(dm, u"SELECT Remark FROM tabPower WHERE Acct = 'clerk9'"_s).toString();
                     o.rows = scalar(dm, u"SELECT COUNT(*) FROM tabPower WHERE Acct = 'clerk9'"_s).toInt();
                     return o;
                 }});
    return list;
}

} // namespace

class TestHostileText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every value runs on every engine. Those marked false are the NUL, the lone surrogates and
    // the control characters.
    void throughEveryStore_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("storable");
        // Each entry holds a row name, the value, and whether a store must accept it.
        const QList<std::tuple<const char *, QString, bool>> values{
            {"nul", QString(u"a"_s + QChar(u'\0') + u"b"_s), false},
            {"lone high surrogate", QString(u"a"_s + QChar(char16_t(0xD83D)) + u"b"_s), false},
            {"lone low surrogate", QString(u"a"_s + QChar(char16_t(0xDE00))), false},
            {"bell", u"a\x07z"_s, false},
            {"escape", u"\x1b[31m红"_s, false},
            {"form feed", u"a\x0cz"_s, false},
            {"10,000 characters", QString(10000, u'线'), true},
            {"quotes", u"O'Brien \"引号\" `x` ''"_s, true},
            {"sql text", u"'); DROP TABLE tabProduct; --"_s, true},
            {"tab newline cr", u"一\t二\n三\r\n四"_s, true},
            {"emoji pair", u"线轴😀"_s, true},
            {"backslash percent", u"100%\\_x"_s, true},
        };
        // Rows are named "<engine>: <value name>".
        for (const QString &e : testsupport::engines())
            for (const auto &[name, value, storable] : values)
                QTest::addRow("%s: %s", qPrintable(e), name) << e << value << storable;
    }
    void throughEveryStore() {
        QFETCH(QString, engine);
        QFETCH(QString, value);
        QFETCH(bool, storable);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic &dm = *book.dm();
        // The 张三 employee that the stock-in and requisition bills name as giver. It is added once
        // per test row, since each row opens a new TestBook.
        QVERIFY(run(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
        // Each path runs on the book as it was: the rows an earlier path wrote are removed first.
        for (const Path &path : paths()) {
            // Each path on the book as it was: the rows an earlier path wrote go.
            for (const QString &table :
                 {u"tabDuctIn"_s, u"TabStoreDuct"_s, u"tabStorage"_s, u"tabOrder"_s, u"tabOrderSub"_s,
                  u"tabGetTxt"_s, u"TabGramCode"_s, u"tabProduct"_s, u"tabDuctOut"_s, u"tabDuctOutSub"_s})
                QVERIFY(run(dm, u"DELETE FROM "_s + table));
            // Only the rows the paths add are removed from these shared tables, found by their
            // fixed numbers or the "HX" prefix.
            QVERIFY(run(dm, u"DELETE FROM tabPlace WHERE PlaceNo = 'W9'"_s));
            QVERIFY(run(dm, u"DELETE FROM tabClient WHERE ClientNO IN ('C8', 'C9', 'S9')"_s));
            QVERIFY(run(dm, u"DELETE FROM tabCltType WHERE CltName LIKE 'HX%'"_s));
            QVERIFY(run(dm, u"DELETE FROM tabPrdtType WHERE prdtName LIKE 'HX%'"_s));
            QVERIFY(run(dm, u"DELETE FROM tabPower WHERE Acct = 'clerk9'"_s));
            // Every counter goes back to 0, so bill numbering is the same for each path.
            QVERIFY(run(dm, u"UPDATE tabAuthor SET AuthorNum = 0"_s));
            // SPOOL1 comes back after tabProduct was emptied. The stock-in, order and requisition
            // paths all use it.
            QVERIFY(run(dm, u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, chishu, isOut) "
                            u"VALUES ('SPOOL1', '纱', '个', 100, 0)"_s));

            const Outcome o = path.store(dm, value);
            // The path name joined with the error text, used in every failure message below.
            const QString what = path.name + u": "_s + o.error;
            // An unstorable value must be refused, with a message naming both the forbidden
            // characters and the path's field, and must leave no rows.
            if (!storable) {
                QVERIFY2(!o.stored, qPrintable(what));
                QVERIFY2(o.error.contains(u"不能保存的字符"_s) && o.error.contains(path.field),
                         qPrintable(what));
                QVERIFY2(o.rows == 0, qPrintable(what + u" rows: "_s + QString::number(o.rows)));
            } else if (path.limit > 0 && kMark.size() + value.size() > path.limit) {
                // The store's own limit: refused with its words, nothing written.
                QVERIFY2(!o.stored && !o.error.isEmpty(), qPrintable(what));
                QVERIFY2(o.rows == 0, qPrintable(what));
            } else {
                // Otherwise the value must read back exactly as given. For example, "sql text"
                // returns as "HX'); DROP TABLE tabProduct; --".
                QVERIFY2(o.stored, qPrintable(what));
                QVERIFY2(o.readBack == kMark + value,
                         qPrintable(what + u" read back: "_s + o.readBack.left(80)));
            }
        }
    }
};

// The tests need no GUI, so a core application is enough here.
QTEST_GUILESS_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
