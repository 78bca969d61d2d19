// The personnel stores on a real book, both engines: codes from the shared counter, the tree's
// changes with their log rows, the person checks, one transaction a save, the query lists and the
// recommendations.
#include "money.h"
#include "personnelfixture.h"
#include "personnelstore.h"
#include "testbook.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace personnelfixture;

namespace {

// Adds one data row per engine that testsupport::engines() returns, named after the engine. Every
// test that uses it therefore runs once on each engine, each time against a fresh book.
void engineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Sorts a copy of the list it receives by value. The comparisons below use it on SELECTs without
// ORDER BY, so they do not depend on the order each engine happens to return rows in.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Collects column 0 of each result row as text, in the order the store returned the rows. Compared
// with a list, this makes the row order itself part of what the queries test checks.
QStringList firstColumn(const PersonnelRows &rows) {
    QStringList out;
    for (const auto &r : rows.rows)
        out << r.value(0).toString();
    return out;
}

// Beyond the rows a new book starts with: codes from one counter that read like each other's, heads and
// recommendations across organisations.
//
//   001       staff 001001 001002 001010 001011 (ChdNum 11)
//   00101     staff 00101001, heads 002
//   0010101   below 00101 (its parent code written with a trailing blank), staff 0010101001,
//             head 001010
// Recommendations 001001>002001, 00101001>001010, 002001>0010101001, 001011>001002.
bool seedTangled(TdmPublic *dm) {
    // The counter in ChdNum serves staff and sub-organisations alike. 001 ends up holding staff up
    // to 001011, so it is set to 11. 00101 holds the person 00101001 and the organisation 0010101,
    // so it is set to 2.
    const QString person = u"INSERT INTO tabMan (ManID, OrgID, ManName, Barcode) VALUES (?, ?, ?, ?)"_s;
    const QString intro =
        u"INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES (?, ?, '2026-01-05', '')"_s;
    // seed() runs first. Because && stops at the first false, each later statement runs only if
    // every earlier one succeeded, and the result says whether the whole layout described above is
    // in place.
    return seed(dm) && run(dm, u"UPDATE tabOrg SET ChdNum = 11 WHERE OrgID = '001'"_s) &&
           run(dm, u"UPDATE tabOrg SET ChdNum = 2 WHERE OrgID = '00101'"_s) &&
           run(dm, u"UPDATE tabOrg SET MangerID = '00101001' WHERE OrgID = '002'"_s) &&
           run(dm, u"INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
                   "VALUES ('0010101', '00101 ', 3, '一班', '001010', '', '', 1)"_s) &&
           run(dm, person, {u"001010"_s, u"001"_s, u"赵十"_s, u"Y0010"_s}) &&
           run(dm, person, {u"001011"_s, u"001"_s, u"钱十一"_s, u"Y0011"_s}) &&
           run(dm, person, {u"00101001"_s, u"00101"_s, u"孙一"_s, u"Y0101"_s}) &&
           run(dm, person, {u"0010101001"_s, u"0010101"_s, u"周一"_s, u"Y1011"_s}) &&
           run(dm, intro, {u"001001"_s, u"002001"_s}) && run(dm, intro, {u"00101001"_s, u"001010"_s}) &&
           run(dm, intro, {u"002001"_s, u"0010101001"_s}) && run(dm, intro, {u"001011"_s, u"001002"_s});
}

// Adds `count` organisations below 002 with one staff member each, who heads 001 and recommends
// 001001 (the last one only).
bool seedWide(TdmPublic *dm, int count) {
    // All of the inserts, the head update and the recommendation run in one transaction. commit is
    // the last link of the chain, so true means every row is stored.
    if (!dm->database().transaction())
        return false;
    for (int i = 1; i <= count; ++i) {
        // An organisation's code is 002 plus its number padded to five digits. For i = 7 that
        // gives 00200007, and its one staff member is 00200007001.
        const QString org = u"002"_s + QString::number(i).rightJustified(5, u'0');
        const QString man = org + u"001"_s;
        if (!run(dm,
                 u"INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
                 "VALUES (?, '002', 2, ?, '', '', '', 1)"_s,
                 {org, org}) ||
            !run(dm, u"INSERT INTO tabMan (ManID, OrgID, ManName, Barcode) VALUES (?, ?, ?, ?)"_s,
                 {man, org, man, man}))
            return false;
    }
    // Rebuilds the code of the last loop's staff member; for count 1203 it is 00201203001. That
    // person becomes 001's head and recommends 001001, so a delete of 002 has to clear both.
    const QString last = u"002"_s + QString::number(count).rightJustified(5, u'0') + u"001"_s;
    return run(dm, u"UPDATE tabOrg SET MangerID = ? WHERE OrgID = '001'"_s, {last}) &&
           run(dm,
               u"INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES (?, '001001', '2026-01-05', '')"_s,
               {last}) &&
           dm->database().commit();
}

} // namespace

// Each slot with a _data partner runs once per data row, so every store test here repeats on each
// engine with its own book.
class TstPersonnelStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codesShareOneCounter_data() { engineRows(); }
    void codesShareOneCounter();
    void deleteOrgTakesEverythingBelow_data() { engineRows(); }
    void deleteOrgTakesEverythingBelow();
    void deletesTakeOnlyTheirOwn_data();
    void deletesTakeOnlyTheirOwn();
    void headCandidatesFollowTheTree_data() { engineRows(); }
    void headCandidatesFollowTheTree();
    void checksInOrder_data();
    void checksInOrder();
    void saveWithPictureIsOneTransaction_data() { engineRows(); }
    void saveWithPictureIsOneTransaction();
    void newCodeFollowsThePerson_data() { engineRows(); }
    void newCodeFollowsThePerson();
    void queries_data() { engineRows(); }
    void queries();
    void recommendations_data() { engineRows(); }
    void recommendations();
};

void TstPersonnelStore::codesShareOneCounter() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    PersonnelStore store(*dm);
    // ChdNum 4: the next person is 005, the next organisation after it 06.
    PersonRecord p;
    // The four numbers after the parent code are stored as age, sex, learn and typeId, as
    // loadPerson shows further down. The record comes back with a default name and with the
    // organisation's name filled in.
    QVERIFY2(store.addPerson(u"001"_s, 33, 1, 2, 2, u"人事管理"_s, &p), qPrintable(store.error()));
    QCOMPARE(p.id, u"001005"_s);
    QCOMPARE(p.name, u"新员工"_s);
    QCOMPARE(p.orgName, u"生产部"_s);
    OrgRecord org;
    // The second argument is stored in State. The grade is one more than the parent's, so it is 2
    // under 001 and 1 under the root 0.
    QVERIFY2(store.addOrg(u"001"_s, u"三楼"_s, u"人事管理"_s, &org), qPrintable(store.error()));
    QCOMPARE(org.id, u"00106"_s);
    QCOMPARE(org.grade, 2);
    QCOMPARE(org.name, u"新部门"_s);
    // Under the root: two digits after "0".
    QVERIFY(store.addOrg(u"0"_s, QString(), u"人事管理"_s, &org));
    // The root already has 001 and 002 below it, so its own counter yields 003.
    QCOMPARE(org.id, u"003"_s);
    QCOMPARE(org.grade, 1);

    PersonRecord stored;
    QVERIFY(store.loadPerson(u"001005"_s, &stored));
    QCOMPARE(stored.age, 33);
    QCOMPARE(stored.sex, 1);
    QCOMPARE(stored.learn, 2);
    QCOMPARE(stored.typeId, 2);
    QCOMPARE(stored.barcode, QString());
    // A new person starts with no barcode and with a total pay of 0.
    QCOMPARE(stored.tolPay, 0);
    QCOMPARE(value(dm, u"SELECT State FROM tabOrg WHERE OrgID = '00106'"_s).toString(), u"三楼"_s);
    QCOMPARE(value(dm, u"SELECT POrgID FROM tabOrg WHERE OrgID = '00106'"_s).toString(), u"001"_s);
    // 001's counter went from 4 to 5 for the person and to 6 for the organisation. The root's
    // counter is a separate row, so adding 003 did not move this one.
    QCOMPARE(value(dm, u"SELECT ChdNum FROM tabOrg WHERE OrgID = '001'"_s).toInt(), 6);
    // operLog selects the log rows by their action word. Each add writes exactly one row, so the
    // two organisation adds give two identical entries.
    QCOMPARE(operLog(dm, u"新增"_s), (QStringList{u"人事管理|新增人员新员工"_s, u"人事管理|新增组织新部门"_s,
                                                  u"人事管理|新增组织新部门"_s}));
    // A fresh code for a refused one takes the counter on.
    QString fresh;
    QVERIFY(store.newPersonCode(u"001"_s, &fresh));
    // The counter stood at 6, so the fresh code is 001007. newPersonCode moves the counter on even
    // though it inserts no person.
    QCOMPARE(fresh, u"001007"_s);
    // An organisation that is gone gives no code and adds nothing.
    QVERIFY(!store.addPerson(u"009"_s, 0, 0, 0, 1, u"人事管理"_s, &p));
    QVERIFY(!store.error().isEmpty());
    // The table still holds only the four seeded people, so the refused add inserted nothing.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabMan"_s).toInt(), 4);
}

// Deleting 001 also removes 00101 and all staff of both organisations. Only the root and 002 with
// its one person are left, and the whole delete writes a single log row.
void TstPersonnelStore::deleteOrgTakesEverythingBelow() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    PersonnelStore store(*dm);
    QVERIFY2(store.deleteOrg(u"001"_s, u"生产部"_s, u"人事管理"_s), qPrintable(store.error()));
    QCOMPARE(column(dm, u"SELECT OrgID FROM tabOrg ORDER BY OrgID"_s), (QStringList{u"0"_s, u"002"_s}));
    QCOMPARE(column(dm, u"SELECT ManID FROM tabMan ORDER BY ManID"_s), QStringList{u"002001"_s});
    QCOMPARE(operLog(dm, u"删除"_s), QStringList{u"人事管理|删除组织生产部"_s});

    QVERIFY(store.deletePerson(u"002001"_s, u"王五"_s, u"人事管理"_s));
    // 002001 was the last person left in the book.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabMan"_s).toInt(), 0);
    QCOMPARE(operLog(dm, u"删除"_s).last(), u"人事管理|删除人员王五"_s);

    // A delete whose log row is refused leaves everything in place.
    QVERIFY(refuseLog(dm));
    // The refusal comes from a trigger on TabOperRecord, which saveWithPictureIsOneTransaction
    // later drops by the name log_refuse. Because the delete and its log row succeed or fail
    // together, 002 survives.
    QVERIFY(!store.deleteOrg(u"002"_s, u"销售部"_s, u"人事管理"_s));
    QVERIFY(store.error().contains(u"log refused"_s));
    QCOMPARE(column(dm, u"SELECT OrgID FROM tabOrg ORDER BY OrgID"_s), (QStringList{u"0"_s, u"002"_s}));
}

// Each row deletes either one organisation or one person from the seedTangled book. It then lists
// every organisation, person, head and recommendation expected afterwards.
void TstPersonnelStore::deletesTakeOnlyTheirOwn_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("org");    // deleted when not empty
    QTest::addColumn<QString>("person"); // deleted when not empty
    QTest::addColumn<int>("wide");       // organisations added below 002 first
    QTest::addColumn<QStringList>("orgs");
    QTest::addColumn<QStringList>("staff");
    QTest::addColumn<QStringList>("heads");  // OrgID=MangerID of the organisations left
    QTest::addColumn<QStringList>("intros"); // IntroID>IntroedID
    const QStringList allOrgs = {u"0"_s, u"001"_s, u"00101"_s, u"0010101"_s, u"002"_s};
    const QStringList allStaff = {u"001001"_s,   u"001002"_s,     u"001010"_s, u"001011"_s,
                                  u"00101001"_s, u"0010101001"_s, u"002001"_s};
    const QStringList allIntros = {u"001001>002001"_s, u"00101001>001010"_s, u"002001>0010101001"_s,
                                   u"001011>001002"_s};
    // Builds an expected list by removing the gone entries from a full one. removeAll drops every
    // copy of an entry, not just the first.
    auto without = [](QStringList list, const QStringList &gone) {
        for (const QString &g : gone)
            list.removeAll(g);
        return list;
    };
    // Row names carry the engine, so the same case on each engine stays apart in the test output.
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
        };
        // 001's staff 001010 and 001011 begin like 00101's codes and stay.
        row("sub-organisation") << e << u"00101"_s << QString() << 0
                                << QStringList{u"0"_s, u"001"_s, u"002"_s}
                                << without(allStaff, {u"00101001"_s, u"0010101001"_s})
                                << QStringList{u"0="_s, u"001=001001"_s, u"002="_s}
                                << QStringList{u"001001>002001"_s, u"001011>001002"_s};
        // Deleting 001 takes 00101 and 0010101 with it. 002 loses its head 00101001, and all four
        // recommendations go, since each of them names someone from that subtree.
        row("organisation with a sub-organisation")
            << e << u"001"_s << QString() << 0 << QStringList{u"0"_s, u"002"_s} << QStringList{u"002001"_s}
            << QStringList{u"0="_s, u"002="_s} << QStringList();
        // Only 001's head is cleared. 002's head 00101001 and 0010101's head 001010 stay in place.
        row("head of an organisation")
            << e << QString() << u"001001"_s << 0 << allOrgs << without(allStaff, {u"001001"_s})
            << QStringList{u"0="_s, u"001="_s, u"00101="_s, u"0010101=001010"_s, u"002=00101001"_s}
            << without(allIntros, {u"001001>002001"_s});
        // 00101001 works in 00101 but heads 002, so the head cleared is 002's, and 00101's own
        // empty head is untouched.
        row("head of another organisation's")
            << e << QString() << u"00101001"_s << 0 << allOrgs << without(allStaff, {u"00101001"_s})
            << QStringList{u"0="_s, u"001=001001"_s, u"00101="_s, u"0010101=001010"_s, u"002="_s}
            << without(allIntros, {u"00101001>001010"_s});
        // 001002 heads nothing, so only the recommendation that names them as the one recommended
        // goes.
        row("recommended only") << e << QString() << u"001002"_s << 0 << allOrgs
                                << without(allStaff, {u"001002"_s})
                                << QStringList{u"0="_s, u"001=001001"_s, u"00101="_s, u"0010101=001010"_s,
                                               u"002=00101001"_s}
                                << without(allIntros, {u"001011>001002"_s});
        // More organisations than one statement binds; the last one's staff member heads 001.
        row("organisation with 1203 below")
            << e << u"002"_s << QString() << 1203 << QStringList{u"0"_s, u"001"_s, u"00101"_s, u"0010101"_s}
            << without(allStaff, {u"002001"_s})
            << QStringList{u"0="_s, u"001="_s, u"00101="_s, u"0010101=001010"_s}
            << QStringList{u"00101001>001010"_s, u"001011>001002"_s};
    }
}

// A delete takes the organisation's own subtree by parent, never what only shares a code prefix,
// and leaves no head and no recommendation naming a removed person.
void TstPersonnelStore::deletesTakeOnlyTheirOwn() {
    QFETCH(QString, engine);
    QFETCH(QString, org);
    QFETCH(QString, person);
    QFETCH(int, wide);
    QFETCH(QStringList, orgs);
    QFETCH(QStringList, staff);
    QFETCH(QStringList, heads);
    QFETCH(QStringList, intros);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seedTangled(dm));
    // The wide rows add their organisations after the tangled seed. The delete of 002 then has to
    // reach 1203 direct children and their staff.
    if (wide > 0)
        QVERIFY(seedWide(dm, wide));
    PersonnelStore store(*dm);
    if (!org.isEmpty())
        QVERIFY2(store.deleteOrg(org, u"部门"_s, u"人事管理"_s), qPrintable(store.error()));
    else
        QVERIFY2(store.deletePerson(person, u"某人"_s, u"人事管理"_s), qPrintable(store.error()));
    // Organisations, staff and heads are compared sorted because these SELECTs carry no ORDER BY.
    // Recommendations keep their insertion order by ID.
    QCOMPARE(sorted(column(dm, u"SELECT OrgID FROM tabOrg"_s)), sorted(orgs));
    QCOMPARE(sorted(column(dm, u"SELECT ManID FROM tabMan"_s)), sorted(staff));
    // COALESCE turns a NULL head into an empty string. A cleared head therefore reads as "OrgID="
    // whether the store writes NULL or an empty string.
    QCOMPARE(sorted(column(dm, u"SELECT OrgID || '=' || COALESCE(MangerID, '') FROM tabOrg"_s)),
             sorted(heads));
    QCOMPARE(column(dm, u"SELECT IntroID || '>' || IntroedID FROM TabIntro ORDER BY ID"_s), intros);
    // Each delete writes exactly one log row, however many rows it removed. The row carries the
    // name passed to the store, not one read from the book.
    QCOMPARE(operLog(dm, u"删除"_s),
             QStringList{org.isEmpty() ? u"人事管理|删除人员某人"_s : u"人事管理|删除组织部门"_s});
}

// The head list of an organisation offers the staff of its own subtree only.
void TstPersonnelStore::headCandidatesFollowTheTree() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seedTangled(dm));
    PersonnelStore store(*dm);
    QStringList heads;
    // Without a current head, the list for 00101 holds its own staff and the staff of 0010101,
    // whose parent code carries a trailing blank. It leaves out 001010 and 001011, which only
    // share the code prefix.
    QVERIFY2(store.headCandidates(u"00101"_s, QString(), &heads), qPrintable(store.error()));
    QCOMPARE(heads, (QStringList{u"孙一(00101001)"_s, u"周一(0010101001)"_s}));
    // The current head is left out of the list of candidates.
    QVERIFY(store.headCandidates(u"00101"_s, u"00101001"_s, &heads));
    QCOMPARE(heads, QStringList{u"周一(0010101001)"_s});
    // For 001 the whole subtree is offered except the head 001001. The entries are ordered by code
    // compared as plain text, which is why 00101001 and 0010101001 fall between 001010 and 001011.
    QVERIFY(store.headCandidates(u"001"_s, u"001001"_s, &heads));
    QCOMPARE(heads, (QStringList{u"李四(001002)"_s, u"赵十(001010)"_s, u"孙一(00101001)"_s,
                                 u"周一(0010101001)"_s, u"钱十一(001011)"_s}));
}

// Each row replaces the code and barcode of 001001 and supplies the three pay strings. check names
// the first check that fails and message its text; the empty-barcode row with a bad pay shows that
// the barcode check comes before the pay checks.
void TstPersonnelStore::checksInOrder_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QStringList>("pays");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("message");
    // Base pay, bonus and other pay that all pass: a decimal and a zero are accepted.
    const QStringList good = {u"1000"_s, u"200.5"_s, u"0"_s};
    using C = PersonnelStore::Check;
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
        };
        row("all fine") << e << u"001001"_s << u"Y0001"_s << good << int(C::None) << QString();
        row("empty barcode before bad pay") << e << u"001001"_s << u""_s << QStringList{u"x"_s, u""_s, u""_s}
                                            << int(C::Barcode) << u"人员条码不能为空，请重新输入！"_s;
        // 002009 would put the person in 002, while the edited person belongs to 001.
        row("code of another organisation")
            << e << u"002009"_s << u"Y0001"_s << good << int(C::Code) << u"无效的人员编号！"_s;
        row("code not a number") << e << u"0010x1"_s << u"Y0001"_s << good << int(C::Code)
                                 << u"无效的人员编号！"_s;
        row("code negative") << e << u"001-01"_s << u"Y0001"_s << good << int(C::Code)
                             << u"无效的人员编号！"_s;
        // Seven digits: a person code under 001 is the organisation's three digits plus three
        // more.
        row("code too long") << e << u"0010011"_s << u"Y0001"_s << good << int(C::Code)
                             << u"无效的人员编号！"_s;
        // 001002 already belongs to another person, while 001009 below is unused.
        row("code in use") << e << u"001002"_s << u"Y0001"_s << good << int(C::Code)
                           << u"人员有重复编号，请重新输入！"_s;
        row("free code") << e << u"001009"_s << u"Y0001"_s << good << int(C::None) << QString();
        // y0002 in lower case still collides with 001002's Y0002, so barcodes are compared
        // regardless of case.
        row("barcode of another person")
            << e << u"001001"_s << u"y0002"_s << good << int(C::Barcode) << u"人员有重复条码，请重新输入！"_s;
        // Y0001 is passed to check as the person's own barcode, so keeping it is no duplicate, and
        // an unused new barcode passes too.
        row("new free barcode") << e << u"001001"_s << u"Y0009"_s << good << int(C::None) << QString();
        row("base pay no number") << e << u"001001"_s << u"Y0001"_s << QStringList{u"abc"_s, u"0"_s, u"0"_s}
                                  << int(C::BasePay) << u"无效的基本工资!"_s;
        row("bonus negative") << e << u"001001"_s << u"Y0001"_s << QStringList{u"1"_s, u"-5"_s, u"0"_s}
                              << int(C::PrizePay) << u"无效的奖金!"_s;
        // An empty other pay is refused, while the empty pays of the barcode row were never
        // reached.
        row("other pay empty") << e << u"001001"_s << u"Y0001"_s << QStringList{u"1"_s, u"2"_s, u""_s}
                               << int(C::OtherPay) << u"无效的岗位津贴!"_s;
    }
}

void TstPersonnelStore::checksInOrder() {
    QFETCH(QString, engine);
    QFETCH(QString, id);
    QFETCH(QString, barcode);
    QFETCH(QStringList, pays);
    QFETCH(int, check);
    QFETCH(QString, message);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QVERIFY(seed(book.dm()));
    PersonnelStore store(*book.dm());
    PersonRecord p;
    QVERIFY(store.loadPerson(u"001001"_s, &p));
    p.id = id;
    p.barcode = barcode;
    QString said;
    // The second and third arguments are the stored code and barcode of the person being edited,
    // so the record's own values count as free.
    QCOMPARE(int(store.check(p, u"001001"_s, u"Y0001"_s, pays, &said)), check);
    // A refused check is no store error: error() stays empty and only said carries the message.
    QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
    // The message is compared only when some check refused.
    if (check != int(PersonnelStore::Check::None))
        QCOMPARE(said, message);
}

void TstPersonnelStore::saveWithPictureIsOneTransaction() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    PersonnelStore store(*dm);
    PersonRecord p;
    QVERIFY(store.loadPerson(u"001002"_s, &p));
    QVERIFY(p.picture.isEmpty());
    p.name = u"李四四"_s;
    p.basePay = 12345000; // 1234.5
    p.tolPay = 12345000;
    p.picturePath = u"/home/clerk/照片/李四.jpg"_s;
    // Gives the length explicitly, 27 bytes with the embedded zeros, so QByteArray keeps the bytes
    // after the first zero.
    p.picture = QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg \x00\x01\x02", 27);

    // The log row refused: neither the row nor the picture changes.
    QVERIFY(refuseLog(dm));
    QVERIFY(!store.savePerson(u"001002"_s, p, true, u"人事管理"_s));
    QVERIFY(store.error().contains(u"log refused"_s));
    QCOMPARE(value(dm, u"SELECT ManName FROM tabMan WHERE ManID = '001002'"_s).toString(), u"李四"_s);
    // The stored picture is still empty, so the row update and the picture write were undone
    // together.
    QVERIFY(value(dm, u"SELECT pImage FROM tabMan WHERE ManID = '001002'"_s).toByteArray().isEmpty());

    // PostgreSQL names the table a trigger belongs to in DROP TRIGGER, while the other engine does
    // not.
    QVERIFY(run(dm, dm->isPostgres() ? u"DROP TRIGGER log_refuse ON TabOperRecord"_s
                                     : u"DROP TRIGGER log_refuse"_s));
    // With the trigger gone the same record saves. The true third argument stores the picture
    // bytes and the path as well.
    QVERIFY2(store.savePerson(u"001002"_s, p, true, u"人事管理"_s), qPrintable(store.error()));
    PersonRecord back;
    QVERIFY(store.loadPerson(u"001002"_s, &back));
    QCOMPARE(back.name, u"李四四"_s);
    QCOMPARE(back.basePay, 12345000);
    QCOMPARE(back.picture, p.picture);
    QCOMPARE(back.picturePath, p.picturePath);
    // Only the name change is logged, though the pay and the picture changed as well.
    QCOMPARE(operLog(dm, u"修改"_s), QStringList{u"人事管理|人员名称改成李四四"_s});

    // Saved without a chosen picture, the stored one stays.
    back.name = u"李四"_s;
    QVERIFY(store.savePerson(u"001002"_s, back, false, u"人事管理"_s));
    QByteArray bytes;
    // personPicture reads back the bytes that the save with false left in place.
    QVERIFY(store.personPicture(u"001002"_s, &bytes, nullptr));
    QCOMPARE(bytes, p.picture);

    // A code taken meanwhile by another workstation: refused by the book, nothing changed.
    back.id = u"001001"_s;
    back.name = u"重号"_s;
    QVERIFY(!store.savePerson(u"001002"_s, back, false, u"人事管理"_s));
    QVERIFY(!store.error().isEmpty());
    QCOMPARE(column(dm, u"SELECT ManName FROM tabMan WHERE ManID IN ('001001', '001002') ORDER BY ManID"_s),
             (QStringList{u"张三"_s, u"李四"_s}));
    // The count is still the two rows of the earlier saves, so the refused save logged nothing.
    QCOMPARE(operLog(dm, u"修改"_s).size(), 2);
}

void TstPersonnelStore::newCodeFollowsThePerson() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    QVERIFY(run(dm,
                u"INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES ('001001', '002001', "
                "'2026-01-05', '')"_s));
    PersonnelStore store(*dm);
    PersonRecord p;
    QVERIFY(store.loadPerson(u"001001"_s, &p));
    // Changing 001001's code to 001009 must carry over to tabOrg.MangerID and TabIntro.IntroID.
    // The checks below show that both now use the new code.
    p.id = u"001009"_s;
    QVERIFY2(store.savePerson(u"001001"_s, p, false, u"人事管理"_s), qPrintable(store.error()));
    QCOMPARE(value(dm, u"SELECT MangerID FROM tabOrg WHERE OrgID = '001'"_s).toString(), u"001009"_s);
    QCOMPARE(value(dm, u"SELECT IntroID FROM TabIntro"_s).toString(), u"001009"_s);
    OrgRecord org;
    QVERIFY(store.loadOrg(u"001"_s, &org));
    // The head's name is found through the new code.
    QCOMPARE(org.headName, u"张三"_s);
    QStringList heads;
    QVERIFY(store.headCandidates(u"001"_s, org.headId, &heads));
    // The new head code is excluded just as the old one was.
    QCOMPARE(heads, QStringList{u"李四(001002)"_s});
}

void TstPersonnelStore::queries() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    PersonnelStore store(*dm);
    int top = -1;
    // The deepest organisation in the seed is 00101, at grade 2.
    QVERIFY(store.maxGrade(&top));
    QCOMPARE(top, 2);
    PersonnelRows rows;
    QVERIFY(store.orgsOfGrade(1, &rows));
    QCOMPARE(firstColumn(rows), (QStringList{u"001"_s, u"002"_s}));
    // Column 3 holds the head's name rather than the head's code.
    QCOMPARE(rows.rows[0].value(3).toString(), u"张三"_s); // the head's name
    // true asks for the exact code; false asks for every code that begins with it.
    QVERIFY(store.orgsByCode(u"001"_s, true, &rows));
    QCOMPARE(firstColumn(rows), QStringList{u"001"_s});
    QVERIFY(store.orgsByCode(u"001"_s, false, &rows));
    QCOMPARE(firstColumn(rows), (QStringList{u"001"_s, u"00101"_s}));
    // 00 is the start of several codes but no code of its own, so the exact search finds nothing.
    QVERIFY(store.orgsByCode(u"00"_s, true, &rows));
    QVERIFY(rows.rows.empty());
    // Every code begins with 0, so this prefix search lists the root and every organisation, in
    // code order.
    QVERIFY(store.orgsByCode(u"0"_s, false, &rows));
    QCOMPARE(firstColumn(rows), (QStringList{u"0"_s, u"001"_s, u"00101"_s, u"002"_s}));
    // A code with the pattern signs of LIKE is taken as it stands.
    QVERIFY(store.orgsByCode(u"%"_s, false, &rows));
    QVERIFY(rows.rows.empty());

    QVERIFY(store.staffRows(u"001"_s, &rows));
    QCOMPARE(firstColumn(rows), (QStringList{u"001001"_s, u"001002"_s}));
    // Columns 6 and 7 give sex and education as words rather than numbers.
    QCOMPARE(rows.rows[0].value(6).toString(), u"男"_s);
    QCOMPARE(rows.rows[1].value(6).toString(), u"女"_s);
    QCOMPARE(rows.rows[0].value(7).toString(), u"本科"_s);
    QCOMPARE(rows.rows[1].value(7).toString(), u"高中"_s);
    // Money::fromVariant turns column 4 back into the stored integer: 1250 is 12500000.
    QCOMPARE(Money::fromVariant(rows.rows[0].value(4)), 12500000);
    QCOMPARE(rows.rows[0].value(3).toString(), u"生产部"_s);

    QList<QPair<int, QString>> categories;
    QVERIFY(store.categories(&categories));
    QCOMPARE(categories.size(), 3);
    // Entry 1 pairs the type id 2 with its name, so the list is ordered by id.
    QCOMPARE(categories[1], (QPair<int, QString>{2, u"职员"_s}));
}

void TstPersonnelStore::recommendations() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    IntroStore store(*dm);
    IntroStore::Intro intro;
    intro.introId = u"001001"_s;
    intro.introedId = u"002001"_s;
    intro.time = QDate(2026, 3, 4);
    intro.remark = u"老乡"_s;
    int id = 0;
    // add fills id with the key of the new row.
    QVERIFY2(store.add(intro, u"推荐表编辑"_s, &id), qPrintable(store.error()));
    QVERIFY(id > 0);
    PersonnelRows rows;
    QVERIFY(store.list(&rows));
    QCOMPARE(rows.rows.size(), size_t(1));
    // A list row holds the id, the recommender's code and name, the recommended person's code and
    // name, the date as yyyy-MM-dd and the remark.
    QCOMPARE(rows.rows[0],
             (QVariantList{id, u"001001"_s, u"张三"_s, u"002001"_s, u"王五"_s, u"2026-03-04"_s, u"老乡"_s}));
    intro.id = id;
    intro.introId = u"001002"_s;
    intro.time = QDate(2026, 3, 5);
    // update finds the row by intro.id, so the recommender can change while the row keeps its key.
    QVERIFY(store.update(intro, u"推荐表编辑"_s));
    QVERIFY(store.list(&rows));
    QCOMPARE(rows.rows[0].value(2).toString(), u"李四"_s);
    QCOMPARE(rows.rows[0].value(5).toString(), u"2026-03-05"_s);
    QVERIFY(store.remove(id, u"推荐表编辑"_s));
    QVERIFY(store.list(&rows));
    QVERIFY(rows.rows.empty());
    // Each operation writes one log row naming the recommender at that moment. The update and the
    // remove both name the new recommender.
    QCOMPARE(operLog(dm, u"增加"_s), QStringList{u"推荐表编辑|推荐人张三"_s});
    QCOMPARE(operLog(dm, u"修改"_s), QStringList{u"推荐表编辑|推荐人李四"_s});
    QCOMPARE(operLog(dm, u"删除"_s), QStringList{u"推荐表编辑|推荐人李四"_s});
}

QTEST_GUILESS_MAIN(TstPersonnelStore)
#include "tst_personnelstore.moc"
