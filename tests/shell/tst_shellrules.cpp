/*
 * These tests check the shell's fixed rules: password protection and matching, parsing and
 * building permission code strings, the permission tabs and boxes, the command table rows and the
 * toolbar buttons. PermissionList::saveOrder and CommandTable::commands are cross-checked against
 * each other. Every gated command code must have a box, except three codes that cannot be granted,
 * and every box must gate some command. The tests run under QTEST_GUILESS_MAIN and only look at
 * static tables and pure functions.
 */
#include "commandtable.h"
#include "passwordhash.h"
#include "permissionlist.h"

#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestShellRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void protectedFormFitsTheColumn();
    void matches_data();
    void matches();
    void tamperedHashIsRefused();
    void parse_data();
    void parse();
    void buildWritesTheSaveOrder_data();
    void buildWritesTheSaveOrder();
    void everyBoxOnItsTab();
    void commandTableRows_data();
    void commandTableRows();
    void everyGatedCodeHasOneBoxExceptTheUngrantable();
    void toolbarFollowsCommands();
};

// Two protections of the same text must differ, yet each must verify. The protected form starts
// with the marker, stays within 50 characters and never contains the plain text. An empty password
// is stored as an empty string.
void TestShellRules::protectedFormFitsTheColumn() {
    const QString a = PasswordHash::protect(u"秘密-secret"_s);
    const QString b = PasswordHash::protect(u"秘密-secret"_s);
    QVERIFY(a.startsWith(PasswordHash::marker()));
    QVERIFY(PasswordHash::isProtected(a));
    QVERIFY2(a.size() <= 50, qPrintable(a));
    QVERIFY(!a.contains(u"secret"_s));
    QVERIFY2(a != b, "each protection draws its own salt");
    QVERIFY(PasswordHash::matches(u"秘密-secret"_s, a));
    QVERIFY(PasswordHash::matches(u"秘密-secret"_s, b));
    QCOMPARE(PasswordHash::protect(QString()), QString(u""_s));
}

// The rows cover hashed and plain stored values, and matching is case-sensitive for both. An empty
// stored value accepts only an empty typed text; a single space is refused.
void TestShellRules::matches_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");
    // This is computed once, so the three hashed rows compare against the same salted value.
    const QString hashed = PasswordHash::protect(u"Abc123"_s);
    QTest::newRow("hashed right") << u"Abc123"_s << hashed << true;
    QTest::newRow("hashed wrong case") << u"abc123"_s << hashed << false;
    QTest::newRow("hashed empty typed") << QString() << hashed << false;
    QTest::newRow("plain right") << u"Abc123"_s << u"Abc123"_s << true;
    QTest::newRow("plain wrong case") << u"ABC123"_s << u"Abc123"_s << false;
    QTest::newRow("no password, empty typed") << QString() << QString() << true;
    QTest::newRow("no password, something typed") << u"x"_s << QString() << false;
    QTest::newRow("blank typed is not empty") << u" "_s << QString() << false;
}

void TestShellRules::matches() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, ok);
    QCOMPARE(PasswordHash::matches(typed, stored), ok);
}

void TestShellRules::tamperedHashIsRefused() {
    QString h = PasswordHash::protect(u"pw"_s);
    // The second-to-last character becomes 'B' if it was 'A' and 'A' otherwise, so the stored
    // value changes whatever that character was.
    h[h.size() - 2] = h.at(h.size() - 2) == u'A' ? u'B' : u'A';
    QVERIFY(!PasswordHash::matches(u"pw"_s, h));
    // A stored value of just "$p$" is refused even when exactly that text is typed, so it is not
    // compared as a plain password.
    QVERIFY(!PasswordHash::matches(u"pw"_s, u"$p$"_s));
    QVERIFY(!PasswordHash::matches(u"$p$"_s, u"$p$"_s));
}

// parse splits on commas, drops empty parts and keeps the written order. A trailing comma or
// doubled commas therefore add no empty codes, and a null string gives an empty list.
void TestShellRules::parse_data() {
    QTest::addColumn<QString>("qx");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("last code without comma")
        << u"110,101,102,103,104"_s << QStringList{u"110"_s, u"101"_s, u"102"_s, u"103"_s, u"104"_s};
    QTest::newRow("every code with comma") << u"101,102,"_s << QStringList{u"101"_s, u"102"_s};
    QTest::newRow("empty parts skipped") << u",,303,,"_s << QStringList{u"303"_s};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestShellRules::parse() {
    QFETCH(QString, qx);
    QFETCH(QStringList, codes);
    QCOMPARE(PermissionList::parse(qx), codes);
}

// build ignores the order of its input and writes the codes in saveOrder, each followed by a
// comma. Codes that have no box are dropped. For example, {206, 207, 201} gives "201,207,206,",
// and an empty set gives an empty string with no comma.
void TestShellRules::buildWritesTheSaveOrder_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("qx");
    // The seeded list holds 110, which has no box, so the rebuilt string loses it. It also
    // reorders 101 to 104 as 103, 101, 104, 102 and gains a trailing comma.
    QTest::newRow("seeded admin, unchanged")
        << PermissionList::parse(u"110,101,102,103,104,309,310,311,410,411"_s)
        << u"103,101,104,102,309,310,311,410,411,"_s;
    QTest::newRow("base tab order") << QStringList{u"206"_s, u"207"_s, u"201"_s} << u"201,207,206,"_s;
    QTest::newRow("ungrantable dropped") << QStringList{u"306"_s, u"307"_s, u"409"_s, u"303"_s} << u"303,"_s;
    QTest::newRow("nothing") << QStringList{} << QString();
    // Ticking every box in saveOrder yields the full save order: 31 codes, matching the tab sizes
    // 5, 7, 9 and 10 checked below.
    QStringList all;
    for (const PermissionList::Box &b : PermissionList::saveOrder())
        all << b.code;
    QTest::newRow("everything")
        << all
        << u"103,101,105,104,102,201,202,203,204,205,207,206,301,302,303,304,305,308,309,310,311,401,402,403,404,405,406,407,408,410,411,"_s;
}

void TestShellRules::buildWritesTheSaveOrder() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, qx);
    QCOMPARE(PermissionList::build(QSet<QString>(ticked.begin(), ticked.end())), qx);
}

// The tabs come in this order. Their box counts add up to 31, the length of the save order. The
// first box on the first tab carries code 101.
void TestShellRules::everyBoxOnItsTab() {
    QCOMPARE(PermissionList::tabs(),
             (QStringList{u"系统管理"_s, u"基础资料"_s, u"业务功能"_s, u"业务查询"_s}));
    QCOMPARE(PermissionList::boxes(u"系统管理"_s).size(), 5);
    QCOMPARE(PermissionList::boxes(u"基础资料"_s).size(), 7);
    QCOMPARE(PermissionList::boxes(u"业务功能"_s).size(), 9);
    QCOMPARE(PermissionList::boxes(u"业务查询"_s).size(), 10);
    // The two captions that users know the other way round.
    QCOMPARE(PermissionList::boxes(u"系统管理"_s).at(0).caption, u"重新登录"_s);
    QCOMPARE(PermissionList::boxes(u"系统管理"_s).at(0).code, u"101"_s);
    QCOMPARE(PermissionList::boxes(u"系统管理"_s).at(1).caption, u"修改密码"_s);
}

// Each row pins one command found by id. An empty code means the command carries no permission
// code, and a command without a shortcut expects the empty text of an empty QKeySequence.
void TestShellRules::commandTableRows_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::newRow("password") << u"Password"_s << u"重设密码..."_s << u"101"_s << u"Ctrl+M"_s << true
                              << u"main.password"_s << -1;
    QTest::newRow("relogin") << u"ReLogin"_s << u"重新登录..."_s << u"102"_s << u"Ctrl+L"_s << true
                             << u"main.relogin"_s << -1;
    QTest::newRow("exit") << u"Exit"_s << u"退出"_s << QString() << u"Ctrl+Q"_s << true << u"main.exit"_s
                          << -1;
    QTest::newRow("ground colours") << u"CodeGround"_s << u"地色定义"_s << u"201"_s << QString() << true
                                    << u"TfrmCode"_s << 0;
    QTest::newRow("persons list") << u"CodePerson"_s << u"人员定义"_s << QString() << QString() << true
                                  << u"TfrmCode"_s << 2;
    QTest::newRow("warehouses") << u"Place"_s << u"仓库资料表..."_s << u"206"_s << u"Ctrl+B"_s << true
                                << u"TfrmDBTab"_s << 1;
    QTest::newRow("requisition") << u"LeadOut"_s << u"生产领料..."_s << u"306"_s << u"Ctrl+G"_s << false
                                 << u"TfrmLeadOut"_s << -1;
    QTest::newRow("labels") << u"CrtCode"_s << u"条码打印...."_s << u"305"_s << u"Ctrl+K"_s << true
                            << u"TfrmCrtCode"_s << -1;
    QTest::newRow("stock summary") << u"StorageSum"_s << u"库存汇总表..."_s << u"402"_s << u"Ctrl+U"_s
                                   << false << u"TfrmStorage"_s << 0;
    QTest::newRow("bills summary") << u"JournalBills"_s << u"出入库单汇总..."_s << u"405"_s << QString()
                                   << false << u"TfrmDBTab"_s << 7;
    QTest::newRow("issue summary") << u"JournalOutSum"_s << u"出库单汇总"_s << u"409"_s << QString() << false
                                   << u"TfrmDBTab"_s << 8;
    QTest::newRow("movements") << u"Movement"_s << u"出入库明细帐..."_s << u"406"_s << u"Ctrl+Z"_s << true
                               << u"TfrmStorage"_s << 1;
    QTest::newRow("close all") << u"CloseAll"_s << u"关闭所有子窗口..."_s << QString() << QString() << true
                               << u"main.window"_s << 3;
}

// QTEST compares each field with the column of the same name in the current row.
// CommandTable::find must return a command for every listed id.
void TestShellRules::commandTableRows() {
    QFETCH(QString, id);
    const ShellCommand *c = CommandTable::find(id);
    QVERIFY(c);
    QTEST(c->caption, "caption");
    QTEST(c->code, "code");
    QTEST(c->shortcut.toString(), "shortcut");
    QTEST(c->visible, "visible");
    QTEST(c->target, "target");
    QTEST(c->kind, "kind");
}

// Gated codes minus box codes must be exactly 306, 307 and 409, the same codes that build drops.
// Box codes minus gated codes must be empty, so every box unlocks at least one command. The menu
// count is fixed at six.
void TestShellRules::everyGatedCodeHasOneBoxExceptTheUngrantable() {
    QSet<QString> boxCodes;
    for (const PermissionList::Box &b : PermissionList::saveOrder())
        boxCodes.insert(b.code);
    QSet<QString> gated;
    for (const ShellCommand &c : CommandTable::commands())
        if (!c.code.isEmpty())
            gated.insert(c.code);
    QCOMPARE(gated - boxCodes, (QSet<QString>{u"306"_s, u"307"_s, u"409"_s}));
    QCOMPARE(boxCodes - gated, QSet<QString>{});
    QCOMPARE(CommandTable::menus().size(), 6);
}

// Buttons with an empty commandId are not looked up; every other button must name an existing
// command.
void TestShellRules::toolbarFollowsCommands() {
    const QList<CommandTable::ToolButton> &tb = CommandTable::toolbar();
    QStringList captions;
    for (const CommandTable::ToolButton &b : tb) {
        captions << b.caption;
        if (!b.commandId.isEmpty())
            QVERIFY2(CommandTable::find(b.commandId), qPrintable(b.commandId));
    }
    QCOMPARE(captions, (QStringList{u"条码打印"_s, u"导入条码"_s, u"商品入库"_s, u"商品出库"_s, u"浏览产品"_s,
                                    u"出入库明细"_s, u"在库明细"_s, u"退出"_s}));
    // Buttons 5 and 6 are tied to codes 406 and 401 through their commands. Button 1 carries the
    // Ctrl+D shortcut itself.
    QCOMPARE(CommandTable::find(tb.at(5).commandId)->code, u"406"_s);
    QCOMPARE(CommandTable::find(tb.at(6).commandId)->code, u"401"_s);
    QCOMPARE(tb.at(1).shortcut, QKeySequence(u"Ctrl+D"_s));
}

QTEST_GUILESS_MAIN(TestShellRules)
#include "tst_shellrules.moc"
