/*
 * Drives the main window TfrmMain through Qt Test, with every test building a fresh TestBook
 * database, a RecordingMessageService that records message boxes and supplies answers, and a
 * TfrmMain on the book's data module. Modal dialogs are answered ahead of time with onNextModal or
 * msgs.onDialog, so calls such as Start, triggerCommand or toolAction()->trigger run without user
 * input. init registers ProbeWindow factories for three window classes in CommandTable and cleanup
 * clears them, so each test starts from the same factories. initTestCase points the config
 * location at a temporary directory and routes opened URLs into opened_. The assertions cover
 * menus, permission codes, the operation log, the MDI window list and the clock.
 */
#include "commandtable.h"
#include "mdichild.h"
#include "messageservice.h"
#include "modaldriver.h"
#include "testbook.h"
#include "tfrmabout.h"
#include "tfrmmain.h"
#include "tfrmpwd.h"
#include "tfrmusersetup.h"
#include "tfrmusersetup_detail.h"
#include "tpassdlg.h"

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
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Text the message service shows whenever a command is refused for a missing permission code;
// tests compare msgs.texts() against it.
const QString kNoPower = u"您没有被授权使用该功能！"_s;

// A child window the way later windows behave: it asks before closing (and here always
// refuses) unless the main window took the question away, and leaves the window list itself.
class ProbeWindow : public QWidget {
public:
    // The caption becomes the window title, which TfrmMain::windowList reports as the first member
    // of each pair.
    explicit ProbeWindow(const QString &caption) { setWindowTitle(caption); }

protected:
    void closeEvent(QCloseEvent *e) override {
        // The question is skipped once MdiChild::removeConfirmation was called for this widget;
        // otherwise the RecordingMessageService answer decides, and a No keeps the window open, as
        // closeAllClosesWindowsThatWouldAsk checks.
        if (!MdiChild::confirmationRemoved(this) && !MessageService::ask(this, u"数据未保存，是否关闭？"_s)) {
            e->ignore();
            return;
        }
        // frmMain is the global that the TfrmMain constructor sets (frameMenusToolbarAndStatusBar
        // compares it), so the unregister call is skipped whenever it is null.
        if (frmMain)
            frmMain->UnregisterChild(this);
        e->accept();
    }
};

// Adds a tabPower row with an empty password, so loginAs can log in with it; qx is the
// comma-separated list of permission codes. A failed insert is reported by QVERIFY, which returns
// only from this helper.
void addAccount(TdmPublic *dm, const QString &acct, const QString &qx) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, '', ?, '')"_s);
    q.addBindValue(acct);
    q.addBindValue(qx);
    QVERIFY(q.exec());
}

// Answers the next login dialog with this account and an empty password.
void loginAs(const QString &acct) {
    // The handler is queued for the next TPassDlg, so loginAs must be called before the Start or
    // ReLogin call that opens the dialog.
    onNextModal<TPassDlg>([acct](TPassDlg *d) {
        d->edtUser->setText(acct);
        d->edtPass->clear();
        d->btnOk->click();
    });
}

// Joins the four columns with '|' in ID order so a whole log row compares as one string; an empty
// Remark leaves a trailing '|'. The exec result is not checked, so a failing query yields an empty
// list.
QStringList logEntries(TdmPublic *dm) {
    QStringList out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT ManID, OperType, WinFlag, Remark FROM TabOperRecord ORDER BY ID"_s);
    while (q.next())
        out << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() + u'|' +
                   q.value(3).toString();
    return out;
}

// Flattens submenus recursively and drops separators, so only command entries are returned,
// whatever the nesting depth.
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
    void broughtForwardStaysMaximised();
    void closingWithChildrenAwaitingDeletion();

private:
    // Must live for the whole run, since XDG_CONFIG_HOME points into it from initTestCase on.
    QTemporaryDir config_;
    // URLs handed to TfrmMain::urlOpener, in call order; init clears them.
    QList<QUrl> opened_;
    // Counts calls of the TfrmStorage setup callback registered in init.
    int storageSetUps_ = 0;
};

void TestMainWindow::initTestCase() {
    QVERIFY(config_.isValid());
    // On platforms that honour XDG_CONFIG_HOME, configuration written during the tests lands in
    // the temporary directory instead of the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // Replacing the opener records the links of WebSite, Mail and About instead of opening them;
    // the lambda captures this, which outlives every test.
    TfrmMain::urlOpener() = [this](const QUrl &u) { opened_ << u; };
}

void TestMainWindow::init() {
    CommandTable::clearFactories();
    // A negative kind gives the entry-form caption that windowListAndWindowMenu expects; any other
    // kind gives a numbered report caption, e.g. kind 2 gives "报表 2".
    auto probe = [](const WindowContext &, int kind) -> QWidget * {
        return new ProbeWindow(kind < 0 ? u"商品入库单"_s : u"报表 %1"_s.arg(kind));
    };
    CommandTable::setChildWindow(u"TfrmDuctIn"_s, {false, probe, {}});
    CommandTable::setChildWindow(u"TfrmDuctInBack"_s, {false, probe, {}});
    // Only TfrmStorage gets a setup callback, which counts its calls;
    // reportWindowsExistOncePerKind shows it runs once per created window, not on bring-forward.
    CommandTable::setChildWindow(u"TfrmStorage"_s,
                                 {true, probe, [this](QWidget *, int) { ++storageSetUps_; }});
    storageSetUps_ = 0;
    opened_.clear();
}

void TestMainWindow::cleanup() {
    // Drops factories a test added, such as TfrmLeadOut or TfrmCode, so they do not reach the next
    // test.
    CommandTable::clearFactories();
}

void TestMainWindow::frameMenusToolbarAndStatusBar() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    // No login happens here; the checks cover only what the constructor builds.
    QCOMPARE(frmMain, &frm);
    QCOMPARE(frm.windowTitle(), u"汇拓条码库存管理系统"_s);
    QCOMPARE(frm.minimumWidth(), 130);
    QCOMPARE(frm.mdiArea()->background().color(), QColor(0, 78, 152));

    QStringList menus;
    for (QAction *a : frm.menuBar()->actions())
        menus << a->text();
    // Menu bar titles must match CommandTable::menus in the same order.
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
    // The first menu is the system menu; separators are written as "-" so their place in the order
    // is checked too.
    QMenu *system = frm.menuBar()->actions().at(0)->menu();
    QStringList systemEntries;
    for (QAction *a : system->actions())
        systemEntries << (a->isSeparator() ? u"-"_s : a->text());
    QCOMPARE(systemEntries, (QStringList{u"数据库备份"_s, u"数据库恢复"_s, u"重设密码..."_s, u"重新登录..."_s,
                                         u"用户管理"_s, u"帐套检查..."_s, u"-"_s, u"退出"_s}));

    for (const CommandTable::ToolButton &b : CommandTable::toolbar())
        QVERIFY2(frm.toolAction(b.caption), qPrintable(b.caption));

    // Before any login the host label shows the not-logged-in text.
    QCOMPARE(frm.hostLabel()->text(), u"主机地址:(未登陆)"_s);
    QCOMPARE(frm.dateBox()->width(), 115);
    QVERIFY(frm.dateBox()->isReadOnly());
    QVERIFY(frm.findChildren<QLabel *>().size() >= 4);
    bool company = false;
    // At least one status label must carry the company name.
    for (QLabel *l : frm.findChildren<QLabel *>())
        company |= l->text() == u"北京汇拓信达科技有限公司"_s;
    QVERIFY(company);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::loginAppliesTheAccountAsTyped() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    // The account is typed in upper case while the seeded row is used.
    loginAs(u"ADMIN"_s);
    QVERIFY(frm.Start());
    // The spelling as typed is kept in the window and in the data module, not the stored one.
    QCOMPARE(frm.CurrentAcct(), u"ADMIN"_s);
    QCOMPARE(book.dm()->CurrentAcct, u"ADMIN"_s);
    QCOMPARE(frm.hostLabel()->text(), u"业务员 － ADMIN"_s);
    // These are the seeded admin row's codes, applied by the login.
    QCOMPARE(frm.QxText(), u"110,101,102,103,104,309,310,311,410,411"_s);
    QCOMPARE(TPassDlg::lastUser(), u"ADMIN"_s);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::qxTextGrants_data() {
    QTest::addColumn<QString>("qx");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("users"); // 用户管理 (103) allowed
    QTest::newRow("old seed") << u"110,101,102,103,104"_s
                              << QStringList{u"110"_s, u"101"_s, u"102"_s, u"103"_s, u"104"_s} << true;
    // The trailing comma yields no empty code; without 103 the UserSetup command is refused.
    QTest::newRow("trailing comma") << u"101,102,"_s << QStringList{u"101"_s, u"102"_s} << false;
}

void TestMainWindow::qxTextGrants() {
    QFETCH(QString, qx);
    QFETCH(QStringList, codes);
    QFETCH(bool, users);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    // Applies the codes directly, without a login dialog.
    frm.ApplyPermissions(qx, u"admin"_s);
    QCOMPARE(frm.QxList(), codes);

    bool dialogRan = false;
    // The dialog handler is registered only when 103 is granted; when it is refused, the dialog
    // must never open and the refusal message must appear instead.
    if (users) {
        msgs.onDialog<TfrmUserSetup>([&](TfrmUserSetup &dRef) {
            TfrmUserSetup *d = &dRef;
            dialogRan = true;
            d->btnClose->click();
            return d->result();
        });
    }
    frm.triggerCommand(u"UserSetup"_s);
    QCOMPARE(dialogRan, users);
    QCOMPARE(msgs.texts().contains(kNoPower), !users);
}

void TestMainWindow::commandAndToolbarButtonGatedByTheSameCode() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // Code 304 grants the outgoing form but not DuctIn.
    addAccount(book.dm(), u"clerk"_s, u"304,"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_s);
    QVERIFY(frm.Start());

    frm.triggerCommand(u"DuctIn"_s);
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
    QCOMPARE(msgs.shown.at(0).title, u"系统提示"_s);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Warning);
    frm.toolAction(u"商品入库"_s)->trigger();
    // The toolbar button is checked against the same code as the menu command, so the second
    // refusal adds a second identical message.
    QCOMPARE(msgs.texts(), QStringList(2, kNoPower));
    QVERIFY(frm.mdiArea()->subWindowList().isEmpty());
    // Refused commands stay visible and enabled.
    QVERIFY(frm.commandAction(u"DuctIn"_s)->isEnabled());
    QVERIFY(frm.toolAction(u"商品入库"_s)->isEnabled());

    msgs.clear();
    frm.toolAction(u"商品出库"_s)->trigger();
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    // 304 is enough for the outgoing form, which opens as TfrmDuctInBack.
    QCOMPARE(MdiChild::windowClass(frm.mdiArea()->subWindowList().at(0)->widget()), u"TfrmDuctInBack"_s);

    // A call from another window goes through the same check as the menu.
    QVERIFY(!frm.openCommand(u"DuctIn"_s));
    // A refused openCommand returns null and no window is recorded.
    QVERIFY(!frm.GetFrmDuctIn());
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
}

void TestMainWindow::reloginWithMoreCodesOpensWhatWasRefused() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // clerk lacks the codes for DuctIn and the stock-detail report; boss has both.
    addAccount(book.dm(), u"clerk"_s, u"102,"_s);
    addAccount(book.dm(), u"boss"_s, u"102,303,401"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_s);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_s);
    frm.toolAction(u"在库明细"_s)->trigger();
    QCOMPARE(msgs.texts(), QStringList(2, kNoPower));

    frm.openCommand(u"DuctInBack"_s);
    loginAs(u"boss"_s);
    // ReLogin reopens the login dialog, and the queued answer logs in as boss.
    frm.triggerCommand(u"ReLogin"_s);
    QCOMPARE(frm.CurrentAcct(), u"boss"_s);
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty()); // re-login closed them

    msgs.clear();
    frm.triggerCommand(u"DuctIn"_s);
    frm.toolAction(u"在库明细"_s)->trigger();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    // Both previously refused commands now open, one window each.
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);

    // And back to fewer codes: the same commands are refused again.
    loginAs(u"clerk"_s);
    // Logging back in as clerk reapplies clerk's codes.
    frm.triggerCommand(u"ReLogin"_s);
    frm.triggerCommand(u"DuctIn"_s);
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
}

void TestMainWindow::cancelledReloginKeepsTheAccount() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"boss"_s, u"102,303"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"boss"_s);
    QVERIFY(frm.Start());
    onNextModal<TPassDlg>([](TPassDlg *d) { d->btnCancel->click(); }); // "是否真要退出？" answered Yes
    // A cancelled re-login returns false but, unlike the startup login in
    // cancelledStartupLoginEndsTheProgram, does not set loginCancelled.
    QVERIFY(!frm.ShowLogin(1));
    QVERIFY(!frm.loginCancelled());
    QCOMPARE(frm.CurrentAcct(), u"boss"_s);
    QCOMPARE(msgs.texts(), QStringList{u"是否真要退出？"_s});
    msgs.clear();
    // clerk's codes are not in play: boss's codes still apply after the cancel, so DuctIn opens
    // silently.
    frm.triggerCommand(u"DuctIn"_s);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::everyLoginCloseIsLogged() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // Clearing the account means any ManID in the log must come from the login itself.
    book.dm()->CurrentAcct.clear();
    book.dm()->LocalIP = u"10.0.0.7"_s;
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"Admin"_s);
    QVERIFY(frm.Start());
    // Rejecting the dialog closes it without a login.
    onNextModal<TPassDlg>([](TPassDlg *d) { d->reject(); });
    frm.triggerCommand(u"ReLogin"_s);
    // Three wrong passwords are entered in one dialog.
    onNextModal<TPassDlg>([](TPassDlg *d) {
        d->edtUser->setText(u"admin"_s);
        for (int i = 0; i < 3; ++i) {
            d->edtPass->setText(u"wrong"_s);
            d->btnOk->click();
        }
    });
    frm.triggerCommand(u"ReLogin"_s);
    const QString row = u"Admin|登录|汇拓条码库存管理系统|"_s;
    // One row per login dialog, whether it succeeded, was rejected or saw wrong passwords; each
    // carries the current account as typed ("Admin").
    QCOMPARE(logEntries(book.dm()), QStringList(3, row));
    QSqlQuery q(book.dm()->database());
    QVERIFY(q.exec(u"SELECT IpAddress, OperDate FROM TabOperRecord"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"10.0.0.7"_s);
    // OperDate is stored as text in the yyyy-MM-dd hh:mm:ss layout.
    QVERIFY(QDateTime::fromString(q.value(1).toString(), u"yyyy-MM-dd hh:mm:ss"_s).isValid());
}

void TestMainWindow::cancelledStartupLoginEndsTheProgram() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    onNextModal<TPassDlg>([](TPassDlg *d) { d->btnCancel->click(); });
    // Cancelling the startup login makes Start return false and set loginCancelled, and the clock
    // is never started.
    QVERIFY(!frm.Start());
    QVERIFY(frm.loginCancelled());
    QVERIFY(!frm.clockTimer.isActive());
    // Even the cancelled startup login leaves one log row.
    QCOMPARE(logEntries(book.dm()).size(), 1);
}

void TestMainWindow::clickingTwiceBringsTheSameWindowForward() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // 303 and 304 grant both entry forms.
    addAccount(book.dm(), u"clerk"_s, u"303,304,"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"clerk"_s);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_s);
    QWidget *first = frm.GetFrmDuctIn();
    QVERIFY(first);
    frm.triggerCommand(u"DuctInBack"_s);
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), frm.GetFrmDuctInBack());
    frm.triggerCommand(u"DuctIn"_s);
    frm.toolAction(u"商品入库"_s)->trigger();
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    // The second DuctIn request, from menu and toolbar alike, returns the existing widget instead
    // of creating one.
    QCOMPARE(frm.GetFrmDuctIn(), first);
    // It also becomes the active subwindow again.
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), first);
    QCOMPARE(frm.windowList().size(), 2);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::broughtForwardStaysMaximised() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    // No login here, and openCommand still returns a widget hosted in a QMdiSubWindow.
    QWidget *in = frm.openCommand(u"DuctIn"_s);
    auto *sub = qobject_cast<QMdiSubWindow *>(in->parentWidget());
    QVERIFY(sub);
    sub->showMaximized();
    frm.openCommand(u"DuctInBack"_s);
    QCOMPARE(frm.openCommand(u"DuctIn"_s), in);
    QCOMPARE(frm.mdiArea()->activeSubWindow(), sub);
    // Bringing the window forward must not undo the maximised state.
    QVERIFY(sub->isMaximized());
}

void TestMainWindow::closingWithChildrenAwaitingDeletion() {
    // A window closed (its deletion queued) while the main window goes away must not call back
    // into the main window being destroyed.
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // Allocated on the heap so it can be deleted while a child's deferred deletion is still
    // pending.
    auto *frm = new TfrmMain(book.dm());
    frm->show();
    QPointer<QWidget> in = frm->openCommand(u"DuctIn"_s);
    QPointer<QWidget> out = frm->openCommand(u"DuctInBack"_s);
    QVERIFY(in && out);
    // Without this, ProbeWindow would ask and the recorded answer could keep the window open.
    MdiChild::removeConfirmation(in);
    // Closing queues the subwindow's deletion.
    in->parentWidget()->close();
    delete frm;
    // Deleting the main window destroys both children before the queued deletion runs.
    QVERIFY(in.isNull() && out.isNull());
    // Flushing the queued deletions must not reach the destroyed main window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMainWindow::reportWindowsExistOncePerKind() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // 401 and 406 grant the stock-detail and movement reports.
    addAccount(book.dm(), u"clerk"_s, u"401,406,"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"clerk"_s);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"StorageDetail"_s); // kind 2
    // Same kind as the menu command, so the existing window comes forward and the setup count
    // stays at 1.
    frm.toolAction(u"在库明细"_s)->trigger();
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(storageSetUps_, 1);
    frm.triggerCommand(u"Movement"_s); // kind 1: a second window
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    frm.toolAction(u"出入库明细"_s)->trigger();
    // The movement toolbar button brings the kind 1 window forward: still 2 windows, and setups
    // stay at 2, one per created window.
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);
    QCOMPARE(storageSetUps_, 2);
    QCOMPARE(MdiChild::kind(frm.mdiArea()->activeSubWindow()->widget()), 1);
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::shortcutsOfShownAndHiddenCommands() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"prod"_s, u"303,306,301,"_s);
    // Registered only for this test; cleanup removes it.
    CommandTable::setChildWindow(u"TfrmLeadOut"_s, {false,
                                                    [](const WindowContext &, int) -> QWidget * {
                                                        return new ProbeWindow(u"生产领料单"_s);
                                                    },
                                                    {}});
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"prod"_s);
    QVERIFY(frm.Start());
    frm.activateWindow();
    QApplication::setActiveWindow(&frm);
    // Shortcuts reach the actions only once the window is active.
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
    // Exactly one message shows that the key triggered one action, not two or none; the message is
    // the not-yet-provided notice for the import command.
    QVERIFY(msgs.lastText().contains(u"导入条码"_s));
}

void TestMainWindow::closeAllClosesWindowsThatWouldAsk() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    frm.openCommand(u"DuctIn"_s);
    frm.openCommand(u"DuctInBack"_s);
    frm.openCommand(u"Movement"_s);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 3);

    // Closed one by one, each asks and (answering No) stays.
    msgs.answers.enqueue(QMessageBox::No);
    frm.mdiArea()->subWindowList().at(0)->close();
    QCOMPARE(msgs.texts(), QStringList{u"数据未保存，是否关闭？"_s});
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 3);

    msgs.clear();
    // CloseAll removes the confirmation first, so no window asks and none stays.
    frm.triggerCommand(u"CloseAll"_s);
    // Deletion is deferred, hence the polling checks.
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
    QWidget *in = frm.openCommand(u"DuctIn"_s);
    QWidget *report = frm.openCommand(u"StorageDetail"_s);
    QCOMPARE(frm.windowList().size(), 2);
    // Each pair holds the window title and the widget, in opening order.
    QCOMPARE(frm.windowList().at(0).first, u"商品入库单"_s);
    QCOMPARE(frm.windowList().at(1).second, report);

    // Emitting aboutToShow rebuilds the window entries the same way the menu does before it is
    // shown.
    Q_EMIT frm.windowMenu()->aboutToShow();
    QList<QAction *> listed;
    for (QAction *a : frm.windowMenu()->actions())
        if (a->isCheckable())
            listed << a;
    QCOMPARE(listed.size(), 2);
    QVERIFY(!listed.at(0)->isChecked());
    QVERIFY(listed.at(1)->isChecked()); // the active child is marked
    // Triggering a listed entry activates its window.
    listed.at(0)->trigger();
    QCOMPARE(frm.mdiArea()->activeSubWindow()->widget(), in);

    for (int n = 0; n < 3; ++n)
        frm.WindowCommand(n); // tile, tile, cascade keep every window
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 2);

    MdiChild::removeConfirmation(in);
    in->close();
    // Polled because the close finishes only after the deferred deletion.
    QTRY_COMPARE(frm.windowList().size(), 1);
    Q_EMIT frm.windowMenu()->aboutToShow();
    int checkable = 0;
    for (QAction *a : frm.windowMenu()->actions())
        checkable += a->isCheckable();
    // Only the report's entry remains.
    QCOMPARE(checkable, 1);
    frm.UnregisterChild(report);
    frm.UnregisterChild(report); // twice is harmless
    QVERIFY(frm.windowList().isEmpty());
}

void TestMainWindow::windowWithoutFactoryIsNotAvailableYet() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    addAccount(book.dm(), u"clerk"_s, u"301,201"_s);
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"clerk"_s);
    QVERIFY(frm.Start());
    frm.toolAction(u"导入条码"_s)->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    // A command whose window class has no factory shows an information message naming the command,
    // and opens nothing.
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Information);
    QVERIFY2(msgs.lastText().contains(u"导入条码"_s) && msgs.lastText().contains(u"尚未提供"_s),
             qPrintable(msgs.lastText()));
    QVERIFY(frm.mdiArea()->subWindowList().isEmpty());

    // A dialog registered later runs with its kind.
    int ranKind = -1;
    // ranKind starts at -1, so reading 0 proves the dialog ran and received kind 0.
    CommandTable::setDialog(u"TfrmCode"_s, [&](const WindowContext &, int kind) { ranKind = kind; });
    frm.triggerCommand(u"CodeGround"_s);
    QCOMPARE(ranKind, 0);
}

void TestMainWindow::userManagementReloadsCodesAndClosesWindows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    loginAs(u"admin"_s);
    QVERIFY(frm.Start());
    frm.triggerCommand(u"DuctIn"_s);
    // The seeded admin codes lack the DuctIn code.
    QCOMPARE(msgs.texts(), QStringList{kNoPower});
    frm.openCommand(u"DuctInBack"_s);

    msgs.onDialog<TfrmUserSetup>([&](TfrmUserSetup &uRef) {
        TfrmUserSetup *u = &uRef;
        // Registered inside the outer handler so it is in place before btnGrant opens the detail
        // dialog.
        msgs.onDialog<TFrmUserSetup_Detail>([&](TFrmUserSetup_Detail &dRef) {
            TFrmUserSetup_Detail *d = &dRef;
            d->boxes.value(u"303"_s)->setChecked(true);
            d->btnOk->click();
            return d->result();
        });
        // Row 0 is expected to be the logged-in admin, whose grants the detail dialog edits.
        u->grid->selectRow(0);
        u->btnGrant->click();
        u->btnClose->click();

        return u->result();
    });
    frm.triggerCommand(u"UserSetup"_s);
    // Closing the user dialog closes open windows and reloads the account's codes.
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty());
    QVERIFY(frm.QxList().contains(u"303"_s));
    QVERIFY(!frm.QxList().contains(u"110"_s)); // dropped by the dialog
    msgs.clear();
    frm.triggerCommand(u"DuctIn"_s);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(frm.GetFrmDuctIn());
    // No override cursor is left set after the dialogs.
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::serverClockRuns() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    loginAs(u"admin"_s);
    QVERIFY(frm.Start());
    QVERIFY(frm.clockTimer.isActive());
    QCOMPARE(frm.clockTimer.interval(), 1000);
    QVERIFY(frm.ServerNow.isValid());
    // ServerNow must be within 5 s of the local clock.
    QVERIFY(qAbs(frm.ServerNow.secsTo(QDateTime::currentDateTime())) < 5);
    QCOMPARE(frm.clockLabel()->text(), frm.ServerNow.toString(u"hh:mm:ss"_s));
    QCOMPARE(frm.dateBox()->date(), frm.ServerNow.date());
    const QDateTime before = frm.ServerNow;
    QTRY_VERIFY_WITH_TIMEOUT(frm.ServerNow > before, 2500);
    // One tick advances ServerNow by exactly one second, e.g. 10:00:00 becomes 10:00:01.
    QCOMPARE(before.secsTo(frm.ServerNow), 1);
    QCOMPARE(frm.clockLabel()->text(), frm.ServerNow.toString(u"hh:mm:ss"_s));
    // Start also leaves Bak.Txt in the book's home directory.
    QVERIFY(QFile(book.home().file(u"Bak.Txt"_s)).exists());
}

void TestMainWindow::helpCommandsAndAbout() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.triggerCommand(u"WebSite"_s);
    frm.triggerCommand(u"Mail"_s);
    QCOMPARE(opened_.size(), 2);
    QCOMPARE(opened_.at(0).scheme(), u"https"_s);
    QCOMPARE(opened_.at(1).scheme(), u"mailto"_s);
    // The subject is compared after full decoding of the query.
    QCOMPARE(QUrlQuery(opened_.at(1)).queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"来自客户的意见"_s);

    QStringList texts;
    onNextModal<TfrmAbout>([&](TfrmAbout *a) {
        for (QLabel *l : a->findChildren<QLabel *>())
            texts << l->text();
        // Emitting the label's signal directly stands in for clicking the mail link.
        a->lblMail->linkActivated(u"mailto"_s);
        a->accept();
    });
    frm.triggerCommand(u"About"_s);
    QVERIFY(texts.contains(u"汇拓条码库存管理系统"_s));
    QVERIFY(texts.contains(u"(V4.0)"_s));
    QCOMPARE(opened_.size(), 3);
    // The link opens the same mailto URL as the Mail command.
    QCOMPARE(opened_.at(2), opened_.at(1));
    QVERIFY(msgs.shown.isEmpty());
}

void TestMainWindow::toolbarExitClosesTheMainWindow() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    // Waits for exposure so the later visibility check tests the exit and not a window never
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.toolAction(u"退出"_s)->trigger();
    QVERIFY(!frm.isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
