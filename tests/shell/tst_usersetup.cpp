/*
 * These tests drive the user setup dialog and its two sub-dialogs against a test book. They cover
 * listing accounts, granting permissions through TFrmUserSetup_Detail, adding and modifying
 * accounts through TFrmUserSetup_Edt, deleting, and importing staff as accounts.
 * RecordingMessageService::onDialog answers the sub-dialogs with a callback that clicks a button
 * and returns the dialog's result; yes/no questions take queued answers. Results are read back
 * from tabPower with the accounts helper. LoginCheck::check then proves that a stored password
 * works as a login.
 */
#include "logincheck.h"
#include "messageservice.h"
#include "modaldriver.h"
#include "passwordhash.h"
#include "testbook.h"
#include "tfrmusersetup.h"
#include "tfrmusersetup_detail.h"
#include "tfrmusersetup_edt.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The helper prepares the statement and binds the params positionally in order. Because QVERIFY2
// inside a helper only returns from the helper, a failed statement marks the test failed but the
// caller carries on.
void exec(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    QVERIFY2(q.prepare(sql), qPrintable(sql));
    for (const QVariant &p : params)
        q.addBindValue(p);
    QVERIFY2(q.exec(), qPrintable(sql));
}

// Account -> (Pwd, Qx, Remark), and the number of rows.
QMap<QString, QStringList> accounts(TdmPublic *dm, int *rows = nullptr) {
    // Entries are keyed by account, so two rows with the same account collapse into one entry. The
    // row count is therefore returned separately, and the import tests compare that count.
    QMap<QString, QStringList> out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT Acct, Pwd, Qx, Remark FROM tabPower ORDER BY ID"_s);
    int n = 0;
    while (q.next()) {
        ++n;
        out.insert(q.value(0).toString(),
                   {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    }
    if (rows)
        *rows = n;
    return out;
}

// The lookup searches the dialog's mUserRec by exact account text and gives -1 when the account is
// absent.
int rowOf(const TfrmUserSetup &dlg, const QString &acct) {
    for (int i = 0; i < dlg.mUserRec.size(); ++i)
        if (dlg.mUserRec[i].Acct == acct)
            return i;
    return -1;
}

// This adds one data row per engine, named by the engine, for tests that fetch an engine column.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

} // namespace

class TestUserSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithEveryAccount();
    void unchangedPermissionsAreStoredInSaveOrder_data() { addEngineRows(); }
    void unchangedPermissionsAreStoredInSaveOrder();
    void selectAllAndClearActOnTheTabInFront();
    void cancelledGrantChangesNothing();
    void accountDialogChecks_data();
    void accountDialogChecks();
    void newAccountLogsInWithoutRights();
    void modifyKeepsOrReplacesThePassword();
    void systemAccountCannotBeDeleted();
    void importingStaffTwiceMakesNoSecondAccount_data() { addEngineRows(); }
    void importingStaffTwiceMakesNoSecondAccount();
};

// The grid lists the account seeded by TestBook first, then the inserted clerk with its remark.
// The footer shows the record count, here 2.
void TestUserSetup::opensWithEveryAccount() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    exec(book.dm(), u"INSERT INTO tabPower (Acct, Remark) VALUES ('clerk', '仓管员')"_s);
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    QCOMPARE(dlg.windowTitle(), u"用户管理"_s);
    QCOMPARE(dlg.grid->rowCount(), 2);
    QCOMPARE(dlg.grid->item(0, 0)->text(), u"admin"_s);
    QCOMPARE(dlg.grid->item(1, 0)->text(), u"clerk"_s);
    QCOMPARE(dlg.grid->item(1, 1)->text(), u"仓管员"_s);
    QCOMPARE(dlg.grid->horizontalHeaderItem(0)->text(), u"帐号"_s);
    QCOMPARE(dlg.grid->horizontalHeaderItem(1)->text(), u"说明"_s);
    QCOMPARE(dlg.footer->text(), u"记录为: 2"_s);
    QVERIFY(msgs.shown.isEmpty());
}

// The detail dialog is closed with OK without touching any box, so only the format of the stored
// string changes. The seeded string starts with 110 and has no trailing comma; the saved one
// follows the save order, drops 110 and ends with a comma. Both the book row and the dialog's
// mUserRec must take the new string.
void TestUserSetup::unchangedPermissionsAreStoredInSaveOrder() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    dlg.grid->selectRow(rowOf(dlg, u"admin"_s));
    QStringList ticked;
    QString caption, front;
    msgs.onDialog<TFrmUserSetup_Detail>([&](TFrmUserSetup_Detail &dRef) {
        TFrmUserSetup_Detail *d = &dRef;
        caption = d->windowTitle();
        // The detail dialog must open with its fourth tab in front.
        front = d->pages->tabText(d->pages->currentIndex());
        for (auto it = d->boxes.cbegin(); it != d->boxes.cend(); ++it)
            if (it.value()->isChecked())
                ticked << it.key();
        d->btnOk->click();
        return d->result();
    });
    dlg.grant();
    QCOMPARE(caption, u"用户：admin 权限分配"_s);
    QCOMPARE(front, u"业务查询"_s);
    // Code 110 has no box, so it cannot be among the ticked codes.
    QCOMPARE(ticked, (QStringList{u"101"_s, u"102"_s, u"103"_s, u"104"_s, u"309"_s, u"310"_s, u"311"_s,
                                  u"410"_s, u"411"_s}));
    QCOMPARE(accounts(book.dm()).value(u"admin"_s).at(1), u"103,101,104,102,309,310,311,410,411,"_s);
    QCOMPARE(dlg.mUserRec[rowOf(dlg, u"admin"_s)].Qx, u"103,101,104,102,309,310,311,410,411,"_s);
    QVERIFY(msgs.shown.isEmpty());
}

// The test starts from 101, 102 and 303. All on the front (fourth) tab ticks 401 to 408, 410 and
// 411. None on the first tab clears 101 and 102. All on the second tab adds 201 to 207. The result
// follows the save order, so 206 comes after 207.
void TestUserSetup::selectAllAndClearActOnTheTabInFront() {
    TFrmUserSetup_Detail d(u"clerk"_s, u"101,102,303"_s);
    d.btnAll->click(); // 业务查询 in front
    d.pages->setCurrentIndex(0);
    d.btnNone->click(); // 系统管理
    QCOMPARE(d.Qx(), u"303,401,402,403,404,405,406,407,408,410,411,"_s);
    d.pages->setCurrentIndex(1);
    d.btnAll->click();
    QCOMPARE(d.Qx(), u"201,202,203,204,205,207,206,303,401,402,403,404,405,406,407,408,410,411,"_s);
}

// The test ticks everything, then cancels. The stored string must stay exactly the seeded one, in
// its old order and without a trailing comma, so nothing was written.
void TestUserSetup::cancelledGrantChangesNothing() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    dlg.grid->selectRow(0);
    msgs.onDialog<TFrmUserSetup_Detail>([&](TFrmUserSetup_Detail &dRef) {
        TFrmUserSetup_Detail *d = &dRef;
        d->btnAll->click();
        d->btnCancel->click();
        return d->result();
    });
    dlg.grant();
    QCOMPARE(accounts(book.dm()).value(u"admin"_s).at(1), u"110,101,102,103,104,309,310,311,410,411"_s);
}

// A null modifying value selects new mode; otherwise it names the account being renamed. The typed
// text is trimmed and compared with other accounts regardless of case. "admin " therefore keeps
// admin's own name, while "Admin" counts as taken even when renaming admin itself.
void TestUserSetup::accountDialogChecks_data() {
    QTest::addColumn<QString>("modifying"); // null: new mode
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    const QString exists = u"帐号已存在，请重新输入！"_s;
    QTest::newRow("new: empty") << QString() << u"   "_s << false << u"帐号不能为空，请重新输入！"_s;
    QTest::newRow("new: taken in other case") << QString() << u"CLERK"_s << false << exists;
    QTest::newRow("new: free, trimmed") << QString() << u" 新人 "_s << true << QString();
    QTest::newRow("rename admin to Admin") << u"admin"_s << u"Admin"_s << false << exists;
    QTest::newRow("rename to another account") << u"clerk"_s << u"admin"_s << false << exists;
    QTest::newRow("keep own name") << u"admin"_s << u"admin "_s << true << QString();
    QTest::newRow("rename to free name") << u"clerk"_s << u"clerk2"_s << true << QString();
}

// Each row gets a fresh book holding the seeded admin and a clerk. A refusal must show exactly one
// information box with the system-prompt title and put the focus back on the account field.
void TestUserSetup::accountDialogChecks() {
    QFETCH(QString, modifying);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    exec(book.dm(), u"INSERT INTO tabPower (Acct) VALUES ('clerk')"_s);
    RecordingMessageService msgs;
    TFrmUserSetup_Edt dlg(book.dm(), modifying);
    QCOMPARE(dlg.windowTitle(), modifying.isNull() ? u"新增用户"_s : u"修改用户  "_s + modifying);
    dlg.show();
    // The dialog must be the active window, because the focus widget is checked after a refusal.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.edtAcct->setText(typed);
    dlg.btnOk->click();
    QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
    if (accepted) {
        QVERIFY(msgs.shown.isEmpty());
    } else {
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Information);
        QCOMPARE(msgs.shown.at(0).title, u"系统提示"_s);
        QCOMPARE(QApplication::focusWidget(), dlg.edtAcct);
    }
}

// When an account is created, all three fields are trimmed and the password is stored protected.
// The permission column stays empty, so the new user logs in holding no codes.
void TestUserSetup::newAccountLogsInWithoutRights() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    msgs.onDialog<TFrmUserSetup_Edt>([&](TFrmUserSetup_Edt &eRef) {
        TFrmUserSetup_Edt *e = &eRef;
        e->edtAcct->setText(u" 王五 "_s);
        e->edtPwd->setText(u" pw5 "_s);
        e->edtRemark->setText(u" 出纳 "_s);
        e->btnOk->click();
        return e->result();
    });
    dlg.newAccount();
    // The grid shows the seeded admin plus the new account.
    QCOMPARE(dlg.grid->rowCount(), 2);
    const QStringList row = accounts(book.dm()).value(u"王五"_s);
    QCOMPARE(row.size(), 3);
    QVERIFY(PasswordHash::isProtected(row.at(0)));
    QCOMPARE(row.at(1), QString());
    QCOMPARE(row.at(2), u"出纳"_s);
    const LoginCheck::Result r = LoginCheck::check(*book.dm(), u"王五"_s, u"pw5"_s); // trimmed when new
    QVERIFY(r.ok);
    QCOMPARE(r.qx, QString());
}

// On the first pass, the password field opens empty and is left empty, which keeps the stored
// hash; pw1 still logs in after the rename to clerk1. On the second pass, a typed password
// replaces the old one without trimming, so " pw2" with its leading space works and pw1 no longer
// does.
void TestUserSetup::modifyKeepsOrReplacesThePassword() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    exec(book.dm(), u"INSERT INTO tabPower (Acct, Pwd, Remark) VALUES ('clerk', ?, 'old')"_s,
         {PasswordHash::protect(u"pw1"_s)});
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    dlg.grid->selectRow(rowOf(dlg, u"clerk"_s));
    QString shownAcct, shownPwd;
    msgs.onDialog<TFrmUserSetup_Edt>([&](TFrmUserSetup_Edt &eRef) {
        TFrmUserSetup_Edt *e = &eRef;
        shownAcct = e->edtAcct->text();
        shownPwd = e->edtPwd->text();
        e->edtAcct->setText(u"clerk1"_s);
        e->edtRemark->setText(u"new"_s);
        e->btnOk->click();
        return e->result();
    });
    dlg.modifyAccount();
    QCOMPARE(shownAcct, u"clerk"_s);
    QCOMPARE(shownPwd, QString());
    QVERIFY(LoginCheck::check(*book.dm(), u"clerk1"_s, u"pw1"_s).ok);
    QCOMPARE(accounts(book.dm()).value(u"clerk1"_s).at(2), u"new"_s);

    // The dialog's records must already carry the new name, or this lookup gives -1.
    dlg.grid->selectRow(rowOf(dlg, u"clerk1"_s));
    msgs.onDialog<TFrmUserSetup_Edt>([&](TFrmUserSetup_Edt &eRef) {
        TFrmUserSetup_Edt *e = &eRef;
        e->edtPwd->setText(u" pw2"_s); // taken as typed when modifying
        e->btnOk->click();
        return e->result();
    });
    dlg.modifyAccount();
    QVERIFY(LoginCheck::check(*book.dm(), u"clerk1"_s, u" pw2"_s).ok);
    QVERIFY(!LoginCheck::check(*book.dm(), u"clerk1"_s, u"pw1"_s).ok);
    QVERIFY(msgs.shown.isEmpty());
}

// The system account is recognised whatever its case: renamed to ADMIN, it is still refused, with
// no question asked and both rows kept.
void TestUserSetup::systemAccountCannotBeDeleted() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    exec(book.dm(), u"UPDATE tabPower SET Acct = 'ADMIN'"_s);
    exec(book.dm(), u"INSERT INTO tabPower (Acct) VALUES ('clerk')"_s);
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    dlg.grid->selectRow(rowOf(dlg, u"ADMIN"_s));
    dlg.btnDelete->click();
    QCOMPARE(msgs.texts(), QStringList{u"＂admin＂是系统帐号，不能删除！"_s});
    QCOMPARE(msgs.shown.at(0).title, u"提示"_s);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Information);
    int rows = 0;
    accounts(book.dm(), &rows);
    QCOMPARE(rows, 2);

    // Another account goes once the user says so.
    msgs.clear();
    dlg.grid->selectRow(rowOf(dlg, u"clerk"_s));
    // This Yes answers the delete question. After it, the clerk row is gone from both the table
    // and the grid.
    msgs.answers.enqueue(QMessageBox::Yes);
    dlg.btnDelete->click();
    QCOMPARE(msgs.texts(), QStringList{u"是否要删除帐号“clerk”？删除后不能恢复。"_s});
    accounts(book.dm(), &rows);
    QCOMPARE(rows, 1);
    QCOMPARE(dlg.grid->rowCount(), 1);
}

// Four staff rows are inserted: one name twice with the same remark, another once, and one named
// like the existing clerk account. Importing adds only the two new names, for four accounts in
// all. Each gets an empty password, empty permissions and the staff remark.
void TestUserSetup::importingStaffTwiceMakesNoSecondAccount() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    exec(book.dm(), u"INSERT INTO tabPower (Acct) VALUES ('clerk')"_s);
    const QString man = u"INSERT INTO tabMan (ManID, OrgID, ManName, Remark) VALUES (?, '01', ?, ?)"_s;
    exec(book.dm(), man, {u"0101"_s, u"张三"_s, u"仓库"_s});
    exec(book.dm(), man, {u"0102"_s, u"李四"_s, QString(u""_s)});
    exec(book.dm(), man, {u"0103"_s, u"张三"_s, u"仓库"_s}); // same pair twice
    exec(book.dm(), man, {u"0104"_s, u"clerk"_s, QString(u""_s)});
    RecordingMessageService msgs;
    TfrmUserSetup dlg(book.dm());
    dlg.btnImport->click();
    int rows = 0;
    QMap<QString, QStringList> acc = accounts(book.dm(), &rows);
    QCOMPARE(rows, 4);
    QCOMPARE(acc.value(u"张三"_s), (QStringList{QString(), QString(), u"仓库"_s}));
    QVERIFY(acc.contains(u"李四"_s));
    QCOMPARE(dlg.grid->rowCount(), 4);

    // A second import from the same dialog must add nothing.
    dlg.btnImport->click();
    accounts(book.dm(), &rows);
    QCOMPARE(rows, 4);

    // A fresh dialog too: its records are the ones made by the first import.
    TfrmUserSetup again(book.dm());
    again.btnImport->click();
    accounts(book.dm(), &rows);
    QCOMPARE(rows, 4);
    QVERIFY(msgs.shown.isEmpty());
    // An imported account has an empty password, so logging in with an empty text succeeds.
    QVERIFY(LoginCheck::check(*book.dm(), u"李四"_s, QString()).ok);
}

QTEST_MAIN(TestUserSetup)
#include "tst_usersetup.moc"
