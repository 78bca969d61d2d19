#include "messageservice.h"
#include "modaldriver.h"
#include "session/commandtable.h"
#include "session/mdichild.h"
#include "session/tfrmabout.h"
#include "session/tfrmmain.h"
#include "session/tfrmpwd.h"
#include "session/tfrmusersetup.h"
#include "session/tfrmusersetup_detail.h"
#include "session/tpassdlg.h"
#include "testbook.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

const QString kNoPower = u"您没有被授权使用该功能！"_qs;

// A child window the way later windows behave: it asks before closing (and here always
// refuses) unless the main window took the question away, and leaves the window list itself.
class ProbeWindow : public QWidget {
public:
    explicit ProbeWindow(const QString &caption) { setWindowTitle(caption); }

protected:
    void closeEvent(QCloseEvent *e) override {
        if (!MdiChild::confirmationRemoved(this) &&
            !MessageService::ask(this, u"数据未保存，是否关闭？"_qs)) {
            e->ignore();
            return;
        }
        if (frmMain)
            frmMain->UnregisterChild(this);
        e->accept();
    }
};

void addAccount(TdmPublic *dm, const QString &acct, const QString &qx) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, '', ?, '')"_qs);
    q.addBindValue(acct);
    q.addBindValue(qx);
    QVERIFY(q.exec());
}

// Answers the next login dialog with this account and an empty password.
void loginAs(const QString &acct) {
    onNextModal<TPassDlg>([acct](TPassDlg *d) {
        d->edtUser->setText(acct);
        d->edtPass->clear();
        d->btnOk->click();
    });
}

QStringList logEntries(TdmPublic *dm) {
    QStringList out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT ManID, OperType, WinFlag, Remark FROM TabOperRecord ORDER BY ID"_qs);
    while (q.next())
        out << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() + u'|' +
                   q.value(3).toString();
    return out;
}

QList<QAction *> menuEntries(QMenu *menu) {
    QList<QAction *> out;
    for (QAction *a : menu->actions()) {
        if (a->menu())
            out += menuEntries(a->menu());
        else if (!a->isSeparator())
            out << a;
    }
    return out;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frameMenusToolbarAndStatusBar();
    void loginAppliesTheAccountAsTyped();
    void qxTextGrants_data();
    void qxTextGrants();
    void commandAndToolbarButtonGatedByTheSameCode();
    void reloginWithMoreCodesOpensWhatWasRefused();
    void cancelledReloginKeepsTheAccount();
    void everyLoginCloseIsLogged();
    void cancelledStartupLoginEndsTheProgram();
    void clickingTwiceBringsTheSameWindowForward();
    void reportWindowsExistOncePerKind();
    void shortcutsOfShownAndHiddenCommands();
    void closeAllClosesWindowsThatWouldAsk();
    void windowListAndWindowMenu();
    void windowWithoutFactoryIsNotAvailableYet();
    void userManagementReloadsCodesAndClosesWindows();
    void serverClockRuns();
    void helpCommandsAndAbout();
    void toolbarExitClosesTheMainWindow();

private:
    QTemporaryDir config_;
    QList<QUrl> opened_;
    int storageSetUps_ = 0;
};

void TestMainWindow::initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    TfrmMain::urlOpener() = [this](const QUrl &u) { opened_ << u; };
}

void TestMainWindow::init() {
    CommandTable::clearFactories();
    auto probe = [](QWidget *, int kind) {
        return new ProbeWindow(kind < 0 ? u"商品入库单"_qs : u"报表 %1"_qs.arg(kind));
    };
    CommandTable::setChildWindow(u"TfrmDuctIn"_qs, {false, probe, {}});
    CommandTable::setChildWindow(u"TfrmDuctInBack"_qs, {false, probe, {}});
    CommandTable::setChildWindow(u"TfrmStorage"_qs,
                                 {true, probe, [this](QWidget *, int) { ++storageSetUps_; }});
    storageSetUps_ = 0;
    opened_.clear();
}

void TestMainWindow::cleanup() {
    CommandTable::clearFactories();
}

void TestMainWindow::frameMenusToolbarAndStatusBar() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    QCOMPARE(frmMain, &frm);
    QCOMPARE(frm.windowTitle(), u"汇拓条码库存管理系统"_qs);
    QCOMPARE(frm.minimumWidth(), 130);
    QCOMPARE(frm.mdiArea()->background().color(), QColor(0, 78, 152));

    QStringList menus;
    for (QAction *a : frm.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, CommandTable::menus());

    // Every visible command sits in its own menu with its shortcut and code; hidden ones have an
    // action (and shortcut) of the window but no entry.
    QList<QAction *> entries;
    for (QAction *a : frm.menuBar()->actions())
        entries += menuEntries(a->menu());
    for (const ShellCommand &c : CommandTable::commands()) {
        QAction *a = frm.commandAction(c.id);
        QVERIFY2(a, qPrintable(c.id));
        QCOMPARE(a->text(), c.caption);
        QCOMPARE(a->shortcut(), c.shortcut);
        QCOMPARE(a->property("sdCode").toString(), c.code);
        QCOMPARE(entries.contains(a), c.visible);
        if (!c.visible)
            QVERIFY(frm.actions().contains(a));
    }
    QMenu *system = frm.menuBar()->actions().at(0)->menu();
    QStringList systemEntries;
    for (QAction *a : system->actions())
        systemEntries << (a->isSeparator() ? u"-"_qs : a->text());
    QCOMPARE(systemEntries, (QStringList{u"数据库备份"_qs, u"数据库恢复"_qs, u"重设密码..."_qs,
                                         u"重新登录..."_qs, u"用户管理"_qs, u"-"_qs, u"退出"_qs}));

    for (const CommandTable::ToolButton &b : CommandTable::toolbar())
        QVERIFY2(frm.toolAction(b.caption), qPrintable(b.caption));

    QCOMPARE(frm.hostLabel()->text(), u"主机地址:(未登陆)"_qs);
    QCOMPARE(frm.dateBox()->width(), 115);
    QVERIFY(frm.dateBox()->isReadOnly());
    QVERIFY(frm.findChildren<QLabel *>().size() >= 4);
    bool company = false;
    for (QLabel *l : frm.findChildren<QLabel *>())
        company |= l->text() == u"北京汇拓信达科技有限公司"_qs;
    QVERIFY(company);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::loginAppliesTheAccountAsTyped() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"ADMIN"_qs);
    QVERIFY(frm.Start());
    QCOMPARE(frm.CurrentAcct(), u"ADMIN"_qs);
    QCOMPARE(book.dm()->CurrentAcct, u"ADMIN"_qs);
    QCOMPARE(frm.hostLabel()->text(), u"业务员 － ADMIN"_qs);
    QCOMPARE(frm.QxText(), u"110,101,102,103,104"_qs);
    QCOMPARE(TPassDlg::lastUser(), u"ADMIN"_qs);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::qxTextGrants_data() {
    QTest::addColumn<QString>("qx");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("users"); // 用户管理 (103) allowed
    QTest::newRow("seeded admin") << u"110,101,102,103,104"_qs
                                  << QStringList{u"110"_qs, u"101"_qs, u"102"_qs, u"103"_qs, u"104"_qs}
                                  << true;
    QTest::newRow("trailing comma") << u"101,102,"_qs << QStringList{u"101"_qs, u"102"_qs} << false;
}

void TestMainWindow::qxTextGrants() {
    QFETCH(QString, qx);
    QFETCH(QStringList, codes);
    QFETCH(bool, users);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.ApplyPermissions(qx, u"admin"_qs);
    QCOMPARE(frm.QxList(), codes);

    bool dialogRan = false;
    if (users) {
        onNextModal<TfrmUserSetup>([&](TfrmUserSetup *d) {
            dialogRan = true;
            d->btnClose->click();
        });
    }
    frm.triggerCommand(u"UserSetup"_qs);
    QCOMPARE(dialogRan, users);
    QCOMPARE(msgs.texts().contains(kNoPower), !users);
}

void TestMainWindow::commandAndToolbarButtonGatedByTheSameCode() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_qs, u"304,"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_qs);
    QVERIFY(frm.Start());

    frm.triggerCommand(u"DuctIn"_qs);
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
    QCOMPARE(msgs.shown.at(0).title, u"系统提示"_qs);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Warning);
    frm.toolAction(u"商品入库"_qs)->trigger();
    QCOMPARE(msgs.texts(), QStringList(2, kNoPower));
    QVERIFY(frm.mdiArea()->subWindowList().isEmpty());
    // Refused commands stay visible and enabled.
    QVERIFY(frm.commandAction(u"DuctIn"_qs)->isEnabled());
    QVERIFY(frm.toolAction(u"商品入库"_qs)->isEnabled());

    msgs.clear();
    frm.toolAction(u"商品出库"_qs)->trigger();
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(MdiChild::windowClass(frm.mdiArea()->subWindowList().at(0)->widget()), u"TfrmDuctInBack"_qs);

    // A direct call from another window is not gated.
    QVERIFY(frm.openCommand(u"DuctIn"_qs));
    QVERIFY(frm.GetFrmDuctIn());
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::reloginWithMoreCodesOpensWhatWasRefused() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_qs, u"102,"_qs);
    addAccount(book.dm(), u"boss"_qs, u"102,303,401"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_qs);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_qs);
    frm.toolAction(u"在库明细"_qs)->trigger();
    QCOMPARE(msgs.texts(), QStringList(2, kNoPower));

    frm.openCommand(u"DuctInBack"_qs);
    loginAs(u"boss"_qs);
    frm.triggerCommand(u"ReLogin"_qs);
    QCOMPARE(frm.CurrentAcct(), u"boss"_qs);
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty()); // re-login closed them

    msgs.clear();
    frm.triggerCommand(u"DuctIn"_qs);
    frm.toolAction(u"在库明细"_qs)->trigger();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);

    // And back to fewer codes: the same commands are refused again.
    loginAs(u"clerk"_qs);
    frm.triggerCommand(u"ReLogin"_qs);
    frm.triggerCommand(u"DuctIn"_qs);
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
}

void TestMainWindow::cancelledReloginKeepsTheAccount() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"boss"_qs, u"102,303"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"boss"_qs);
    QVERIFY(frm.Start());
    onNextModal<TPassDlg>([](TPassDlg *d) { d->btnCancel->click(); }); // "是否真要退出？" answered Yes
    QVERIFY(!frm.ShowLogin(1));
    QVERIFY(!frm.loginCancelled());
    QCOMPARE(frm.CurrentAcct(), u"boss"_qs);
    QCOMPARE(msgs.texts(), QStringList{u"是否真要退出？"_qs});
    msgs.clear();
    frm.triggerCommand(u"DuctIn"_qs);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::everyLoginCloseIsLogged() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    book.dm()->CurrentAcct.clear();
    book.dm()->LocalIP = u"10.0.0.7"_qs;
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"Admin"_qs);
    QVERIFY(frm.Start());
    onNextModal<TPassDlg>([](TPassDlg *d) { d->reject(); });
    frm.triggerCommand(u"ReLogin"_qs);
    onNextModal<TPassDlg>([](TPassDlg *d) {
        d->edtUser->setText(u"admin"_qs);
        for (int i = 0; i < 3; ++i) {
            d->edtPass->setText(u"wrong"_qs);
            d->btnOk->click();
        }
    });
    frm.triggerCommand(u"ReLogin"_qs);
    const QString row = u"Admin|登录|汇拓条码库存管理系统|"_qs;
    QCOMPARE(logEntries(book.dm()), QStringList(3, row));
    QSqlQuery q(book.dm()->database());
    QVERIFY(q.exec(u"SELECT IpAddress, OperDate FROM TabOperRecord"_qs) && q.next());
    QCOMPARE(q.value(0).toString(), u"10.0.0.7"_qs);
    QVERIFY(QDateTime::fromString(q.value(1).toString(), u"yyyy-MM-dd hh:mm:ss"_qs).isValid());
}

void TestMainWindow::cancelledStartupLoginEndsTheProgram() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    onNextModal<TPassDlg>([](TPassDlg *d) { d->btnCancel->click(); });
    QVERIFY(!frm.Start());
    QVERIFY(frm.loginCancelled());
    QVERIFY(!frm.clockTimer.isActive());
    QCOMPARE(logEntries(book.dm()).size(), 1);
}

void TestMainWindow::clickingTwiceBringsTheSameWindowForward() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_qs, u"303,304,"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"clerk"_qs);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_qs);
    QWidget *first = frm.GetFrmDuctIn();
    QVERIFY(first);
    frm.triggerCommand(u"DuctInBack"_qs);
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), frm.GetFrmDuctInBack());
    frm.triggerCommand(u"DuctIn"_qs);
    frm.toolAction(u"商品入库"_qs)->trigger();
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    QCOMPARE(frm.GetFrmDuctIn(), first);
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), first);
    QCOMPARE(frm.windowList().size(), 2);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::reportWindowsExistOncePerKind() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_qs, u"401,406,"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"clerk"_qs);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"StorageDetail"_qs); // kind 2
    frm.toolAction(u"在库明细"_qs)->trigger();
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(storageSetUps_, 1);
    frm.triggerCommand(u"Movement"_qs); // kind 1: a second window
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    frm.toolAction(u"出入库明细"_qs)->trigger();
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    QCOMPARE(storageSetUps_, 2);
    QCOMPARE(MdiChild::kind(frm.mdiArea()->activeSubWindow()->widget()), 1);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::shortcutsOfShownAndHiddenCommands() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"prod"_qs, u"303,306,301,"_qs);
    CommandTable::setChildWindow(
        u"TfrmLeadOut"_qs, {false, [](QWidget *, int) { return new ProbeWindow(u"生产领料单"_qs); }, {}});
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"prod"_qs);
    QVERIFY(frm.Start());
    frm.activateWindow();
    QApplication::setActiveWindow(&frm);
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    QTest::keyClick(&frm, Qt::Key_E, Qt::ControlModifier); // 商品入库...
    QVERIFY(frm.GetFrmDuctIn());
    QTest::keyClick(&frm, Qt::Key_G, Qt::ControlModifier); // 生产领料..., no menu entry
    QVERIFY(frm.GetFrmLeadOut());
    QTest::keyClick(&frm, Qt::Key_H, Qt::ControlModifier); // 生产退料..., not granted
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
    // The toolbar's 导入条码 carries Ctrl+D as well; the key still reaches the command once.
    msgs.clear();
    QTest::keyClick(&frm, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.lastText().contains(u"导入条码"_qs));
}

void TestMainWindow::closeAllClosesWindowsThatWouldAsk() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    frm.openCommand(u"DuctIn"_qs);
    frm.openCommand(u"DuctInBack"_qs);
    frm.openCommand(u"Movement"_qs);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 3);

    // Closed one by one, each asks and (answering No) stays.
    msgs.answers.enqueue(QMessageBox::No);
    frm.mdiArea()->subWindowList().at(0)->close();
    QCOMPARE(msgs.texts(), QStringList{u"数据未保存，是否关闭？"_qs});
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 3);

    msgs.clear();
    frm.triggerCommand(u"CloseAll"_qs);
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty());
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(frm.windowList().isEmpty());
    QTRY_VERIFY(!frm.GetFrmDuctIn());
}

void TestMainWindow::windowListAndWindowMenu() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    QWidget *in = frm.openCommand(u"DuctIn"_qs);
    QWidget *report = frm.openCommand(u"StorageDetail"_qs);
    QCOMPARE(frm.windowList().size(), 2);
    QCOMPARE(frm.windowList().at(0).first, u"商品入库单"_qs);
    QCOMPARE(frm.windowList().at(1).second, report);

    Q_EMIT frm.windowMenu()->aboutToShow();
    QList<QAction *> listed;
    for (QAction *a : frm.windowMenu()->actions())
        if (a->isCheckable())
            listed << a;
    QCOMPARE(listed.size(), 2);
    QVERIFY(!listed.at(0)->isChecked());
    QVERIFY(listed.at(1)->isChecked()); // the active child is marked
    listed.at(0)->trigger();
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), in);

    for (int n = 0; n < 3; ++n)
        frm.WindowCommand(n); // tile, tile, cascade keep every window
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);

    MdiChild::removeConfirmation(in);
    in->close();
    QTRY_COMPARE(frm.windowList().size(), 1);
    Q_EMIT frm.windowMenu()->aboutToShow();
    int checkable = 0;
    for (QAction *a : frm.windowMenu()->actions())
        checkable += a->isCheckable();
    QCOMPARE(checkable, 1);
    frm.UnregisterChild(report);
    frm.UnregisterChild(report); // twice is harmless
    QVERIFY(frm.windowList().isEmpty());
}

void TestMainWindow::windowWithoutFactoryIsNotAvailableYet() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_qs, u"301,201"_qs);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_qs);
    QVERIFY(frm.Start());
    frm.toolAction(u"导入条码"_qs)->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Information);
    QVERIFY2(msgs.lastText().contains(u"导入条码"_qs) && msgs.lastText().contains(u"尚未提供"_qs),
             qPrintable(msgs.lastText()));
    QVERIFY(frm.mdiArea()->subWindowList().isEmpty());

    // A dialog registered later runs with its kind.
    int ranKind = -1;
    CommandTable::setDialog(u"TfrmCode"_qs, [&](QWidget *, int kind) { ranKind = kind; });
    frm.triggerCommand(u"CodeGround"_qs);
    QCOMPARE(ranKind, 0);
}

void TestMainWindow::userManagementReloadsCodesAndClosesWindows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"admin"_qs);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_qs);
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
    frm.openCommand(u"DuctInBack"_qs);

    onNextModal<TfrmUserSetup>([](TfrmUserSetup *u) {
        onNextModal<TFrmUserSetup_Detail>([](TFrmUserSetup_Detail *d) {
            d->boxes.value(u"303"_qs)->setChecked(true);
            d->btnOk->click();
        });
        u->grid->selectRow(0);
        u->btnGrant->click();
        u->btnClose->click();
    });
    frm.triggerCommand(u"UserSetup"_qs);
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty());
    QVERIFY(frm.QxList().contains(u"303"_qs));
    QVERIFY(!frm.QxList().contains(u"110"_qs)); // dropped by the dialog
    msgs.clear();
    frm.triggerCommand(u"DuctIn"_qs);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(frm.GetFrmDuctIn());
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::serverClockRuns() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"admin"_qs);
    QVERIFY(frm.Start());
    QVERIFY(frm.clockTimer.isActive());
    QCOMPARE(frm.clockTimer.interval(), 1000);
    QVERIFY(frm.ServerNow.isValid());
    QVERIFY(qAbs(frm.ServerNow.secsTo(QDateTime::currentDateTime())) < 5);
    QCOMPARE(frm.clockLabel()->text(), frm.ServerNow.toString(u"hh:mm:ss"_qs));
    QCOMPARE(frm.dateBox()->date(), frm.ServerNow.date());
    const QDateTime before = frm.ServerNow;
    QTRY_VERIFY_WITH_TIMEOUT(frm.ServerNow > before, 2500);
    QCOMPARE(before.secsTo(frm.ServerNow), 1);
    QCOMPARE(frm.clockLabel()->text(), frm.ServerNow.toString(u"hh:mm:ss"_qs));
    QVERIFY(QFile(book.home().file(u"Bak.Txt"_qs)).exists());
}

void TestMainWindow::helpCommandsAndAbout() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.triggerCommand(u"WebSite"_qs);
    frm.triggerCommand(u"Mail"_qs);
    QCOMPARE(opened_.size(), 2);
    QCOMPARE(opened_.at(0).scheme(), u"https"_qs);
    QCOMPARE(opened_.at(1).scheme(), u"mailto"_qs);
    QCOMPARE(QUrlQuery(opened_.at(1)).queryItemValue(u"subject"_qs, QUrl::FullyDecoded),
             u"来自客户的意见"_qs);

    QStringList texts;
    onNextModal<TfrmAbout>([&](TfrmAbout *a) {
        for (QLabel *l : a->findChildren<QLabel *>())
            texts << l->text();
        a->lblMail->linkActivated(u"mailto"_qs);
        a->accept();
    });
    frm.triggerCommand(u"About"_qs);
    QVERIFY(texts.contains(u"汇拓条码库存管理系统"_qs));
    QVERIFY(texts.contains(u"(V4.0)"_qs));
    QCOMPARE(opened_.size(), 3);
    QCOMPARE(opened_.at(2), opened_.at(1));
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::toolbarExitClosesTheMainWindow() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.toolAction(u"退出"_qs)->trigger();
    QVERIFY(!frm.isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
