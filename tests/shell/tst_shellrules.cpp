#include "session/commandtable.h"
#include "session/passwordhash.h"
#include "session/permissionlist.h"

#include <QSet>
#include <QtTest>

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

void TestShellRules::protectedFormFitsTheColumn() {
    const QString a = PasswordHash::protect(u"秘密-secret"_qs);
    const QString b = PasswordHash::protect(u"秘密-secret"_qs);
    QVERIFY(a.startsWith(PasswordHash::marker()));
    QVERIFY(PasswordHash::isProtected(a));
    QVERIFY2(a.size() <= 50, qPrintable(a));
    QVERIFY(!a.contains(u"secret"_qs));
    QVERIFY2(a != b, "each protection draws its own salt");
    QVERIFY(PasswordHash::matches(u"秘密-secret"_qs, a));
    QVERIFY(PasswordHash::matches(u"秘密-secret"_qs, b));
    QCOMPARE(PasswordHash::protect(QString()), QString(u""_qs));
}

void TestShellRules::matches_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");
    const QString hashed = PasswordHash::protect(u"Abc123"_qs);
    QTest::newRow("hashed right") << u"Abc123"_qs << hashed << true;
    QTest::newRow("hashed wrong case") << u"abc123"_qs << hashed << false;
    QTest::newRow("hashed empty typed") << QString() << hashed << false;
    QTest::newRow("plain right") << u"Abc123"_qs << u"Abc123"_qs << true;
    QTest::newRow("plain wrong case") << u"ABC123"_qs << u"Abc123"_qs << false;
    QTest::newRow("no password, empty typed") << QString() << QString() << true;
    QTest::newRow("no password, something typed") << u"x"_qs << QString() << false;
    QTest::newRow("blank typed is not empty") << u" "_qs << QString() << false;
}

void TestShellRules::matches() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, ok);
    QCOMPARE(PasswordHash::matches(typed, stored), ok);
}

void TestShellRules::tamperedHashIsRefused() {
    QString h = PasswordHash::protect(u"pw"_qs);
    h[h.size() - 2] = h.at(h.size() - 2) == u'A' ? u'B' : u'A';
    QVERIFY(!PasswordHash::matches(u"pw"_qs, h));
    QVERIFY(!PasswordHash::matches(u"pw"_qs, u"$p$"_qs));
    QVERIFY(!PasswordHash::matches(u"$p$"_qs, u"$p$"_qs));
}

void TestShellRules::parse_data() {
    QTest::addColumn<QString>("qx");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("last code without comma")
        << u"110,101,102,103,104"_qs << QStringList{u"110"_qs, u"101"_qs, u"102"_qs, u"103"_qs, u"104"_qs};
    QTest::newRow("every code with comma") << u"101,102,"_qs << QStringList{u"101"_qs, u"102"_qs};
    QTest::newRow("empty parts skipped") << u",,303,,"_qs << QStringList{u"303"_qs};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestShellRules::parse() {
    QFETCH(QString, qx);
    QFETCH(QStringList, codes);
    QCOMPARE(PermissionList::parse(qx), codes);
}

void TestShellRules::buildWritesTheSaveOrder_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("qx");
    QTest::newRow("seeded admin, unchanged")
        << PermissionList::parse(u"110,101,102,103,104"_qs) << u"103,101,104,102,"_qs;
    QTest::newRow("base tab order") << QStringList{u"206"_qs, u"207"_qs, u"201"_qs} << u"201,207,206,"_qs;
    QTest::newRow("ungrantable dropped")
        << QStringList{u"306"_qs, u"307"_qs, u"409"_qs, u"303"_qs} << u"303,"_qs;
    QTest::newRow("nothing") << QStringList{} << QString();
    QStringList all;
    for (const PermissionList::Box &b : PermissionList::saveOrder())
        all << b.code;
    QTest::newRow("everything")
        << all
        << u"103,101,105,104,102,201,202,203,204,205,207,206,301,302,303,304,305,308,401,402,403,404,405,406,407,408,"_qs;
}

void TestShellRules::buildWritesTheSaveOrder() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, qx);
    QCOMPARE(PermissionList::build(QSet<QString>(ticked.begin(), ticked.end())), qx);
}

void TestShellRules::everyBoxOnItsTab() {
    QCOMPARE(PermissionList::tabs(),
             (QStringList{u"系统管理"_qs, u"基础资料"_qs, u"业务功能"_qs, u"业务查询"_qs}));
    QCOMPARE(PermissionList::boxes(u"系统管理"_qs).size(), 5);
    QCOMPARE(PermissionList::boxes(u"基础资料"_qs).size(), 7);
    QCOMPARE(PermissionList::boxes(u"业务功能"_qs).size(), 6);
    QCOMPARE(PermissionList::boxes(u"业务查询"_qs).size(), 8);
    // The two captions that users know the other way round.
    QCOMPARE(PermissionList::boxes(u"系统管理"_qs).at(0).caption, u"重新登录"_qs);
    QCOMPARE(PermissionList::boxes(u"系统管理"_qs).at(0).code, u"101"_qs);
    QCOMPARE(PermissionList::boxes(u"系统管理"_qs).at(1).caption, u"修改密码"_qs);
}

void TestShellRules::commandTableRows_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::newRow("password") << u"Password"_qs << u"重设密码..."_qs << u"101"_qs << u"Ctrl+M"_qs << true
                              << u"main.password"_qs << -1;
    QTest::newRow("relogin") << u"ReLogin"_qs << u"重新登录..."_qs << u"102"_qs << u"Ctrl+L"_qs << true
                             << u"main.relogin"_qs << -1;
    QTest::newRow("exit") << u"Exit"_qs << u"退出"_qs << QString() << u"Ctrl+Q"_qs << true << u"main.exit"_qs
                          << -1;
    QTest::newRow("ground colours") << u"CodeGround"_qs << u"地色定义"_qs << u"201"_qs << QString() << false
                                    << u"TfrmCode"_qs << 0;
    QTest::newRow("persons list") << u"CodePerson"_qs << u"人员定义"_qs << QString() << QString() << false
                                  << u"TfrmCode"_qs << 2;
    QTest::newRow("warehouses") << u"Place"_qs << u"仓库资料表..."_qs << u"206"_qs << u"Ctrl+B"_qs << true
                                << u"TfrmDBTab"_qs << 1;
    QTest::newRow("requisition") << u"LeadOut"_qs << u"生产领料..."_qs << u"306"_qs << u"Ctrl+G"_qs << false
                                 << u"TfrmLeadOut"_qs << -1;
    QTest::newRow("labels") << u"CrtCode"_qs << u"条码打印...."_qs << u"305"_qs << u"Ctrl+K"_qs << true
                            << u"TfrmCrtCode"_qs << -1;
    QTest::newRow("stock summary") << u"StorageSum"_qs << u"库存汇总表..."_qs << u"402"_qs << u"Ctrl+U"_qs
                                   << false << u"TfrmStorage"_qs << 0;
    QTest::newRow("bills summary") << u"JournalBills"_qs << u"出入库单汇总..."_qs << u"405"_qs << QString()
                                   << false << u"TfrmDBTab"_qs << 7;
    QTest::newRow("issue summary") << u"JournalOutSum"_qs << u"出库单汇总"_qs << u"409"_qs << QString()
                                   << false << u"TfrmDBTab"_qs << 8;
    QTest::newRow("movements") << u"Movement"_qs << u"出入库明细帐..."_qs << u"406"_qs << u"Ctrl+Z"_qs << true
                               << u"TfrmStorage"_qs << 1;
    QTest::newRow("close all") << u"CloseAll"_qs << u"关闭所有子窗口..."_qs << QString() << QString() << true
                               << u"main.window"_qs << 3;
}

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

void TestShellRules::everyGatedCodeHasOneBoxExceptTheUngrantable() {
    QSet<QString> boxCodes;
    for (const PermissionList::Box &b : PermissionList::saveOrder())
        boxCodes.insert(b.code);
    QSet<QString> gated;
    for (const ShellCommand &c : CommandTable::commands())
        if (!c.code.isEmpty())
            gated.insert(c.code);
    QCOMPARE(gated - boxCodes, (QSet<QString>{u"306"_qs, u"307"_qs, u"409"_qs}));
    QCOMPARE(boxCodes - gated, QSet<QString>{});
    QCOMPARE(CommandTable::menus().size(), 6);
}

void TestShellRules::toolbarFollowsCommands() {
    const QList<CommandTable::ToolButton> &tb = CommandTable::toolbar();
    QStringList captions;
    for (const CommandTable::ToolButton &b : tb) {
        captions << b.caption;
        if (!b.commandId.isEmpty())
            QVERIFY2(CommandTable::find(b.commandId), qPrintable(b.commandId));
    }
    QCOMPARE(captions, (QStringList{u"条码打印"_qs, u"导入条码"_qs, u"商品入库"_qs, u"商品出库"_qs,
                                    u"浏览产品"_qs, u"出入库明细"_qs, u"在库明细"_qs, u"退出"_qs}));
    QCOMPARE(CommandTable::find(tb.at(5).commandId)->code, u"406"_qs);
    QCOMPARE(CommandTable::find(tb.at(6).commandId)->code, u"401"_qs);
    QCOMPARE(tb.at(1).shortcut, QKeySequence(u"Ctrl+D"_qs));
}

QTEST_GUILESS_MAIN(TestShellRules)
#include "tst_shellrules.moc"
