/*
 * Login and password-change tests drive LoginCheck, TPassDlg and TfrmPwd against a fresh TestBook
 * database, once per engine where a _data slot lists the engines. RecordingMessageService records
 * the message boxes shown, so tests can read their texts, titles, icons and buttons and queue the
 * answers a user would give. The helpers read, overwrite or insert tabPower rows directly, so a
 * test can plant a plain or protected password before acting and check afterwards what was
 * written. initTestCase points the settings folder at a temporary directory, and init clears the
 * remembered account before each test.
 */
#include "gbk.h"
#include "logincheck.h"
#include "messageservice.h"
#include "passwordhash.h"
#include "testbook.h"
#include "tfrmpwd.h"
#include "tpassdlg.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the Pwd column of the account, or the marker <no row> when the query fails or finds
// nothing, so a missing row cannot look like an empty password.
QString storedPwd(TdmPublic *dm, const QString &acct) {
    QSqlQuery q(dm->database());
    q.prepare(u"SELECT Pwd FROM tabPower WHERE Acct = ?"_s);
    q.addBindValue(acct);
    if (!q.exec() || !q.next())
        return u"<no row>"_s;
    return q.value(0).toString();
}

// Takes a QVariant so a test can store a null as well as an empty string.
void setStoredPwd(TdmPublic *dm, const QString &acct, const QVariant &pwd) {
    QSqlQuery q(dm->database());
    q.prepare(u"UPDATE tabPower SET Pwd = ? WHERE Acct = ?"_s);
    q.addBindValue(pwd);
    q.addBindValue(acct);
    QVERIFY(q.exec());
}

// Inserts the password as plain text, the way older rows hold it, with an empty Remark.
void addAccount(TdmPublic *dm, const QString &acct, const QString &pwd, const QString &qx) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, ?, ?, '')"_s);
    q.addBindValue(acct);
    q.addBindValue(pwd);
    q.addBindValue(qx);
    QVERIFY(q.exec());
}

// One row per engine from testsupport::engines(), named after it, for tests that must pass on each
// database.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void capitalsLogInToAdmin_data() { addEngineRows(); }
    void capitalsLogInToAdmin();
    void plainPasswordIsUpgradedAndStillWorks_data() { addEngineRows(); }
    void plainPasswordIsUpgradedAndStillWorks();
    void emptyPasswordAcceptsOnlyEmpty_data();
    void emptyPasswordAcceptsOnlyEmpty();
    void unknownAccountAndWrongPasswordFailAlike();

    void thirdWrongPasswordShowsBothAndCloses();
    void successfulLoginRemembersTheAccountAsTyped();
    void closingAsksFirst_data();
    void closingAsksFirst();

    void changePasswordRefusals_data();
    void changePasswordRefusals();
    void changePasswordStoresTheProtectedForm_data() { addEngineRows(); }
    void changePasswordStoresTheProtectedForm();
    void emptyNewPasswordRemovesThePassword();
    void noPasswordWrittenInTheClear();

private:
    // Scratch folder that receives the settings file for the whole run; it lives as long as the
    // test object.
    QTemporaryDir config_;
};

void TestLogin::initTestCase() {
    // LastUser goes to this scratch configuration folder, never to the user's own.
    QVERIFY(config_.isValid());
    // Setting XDG_CONFIG_HOME before any QSettings is built redirects the settings file on
    // platforms that honour that variable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestLogin::init() {
    // Clearing the remembered account gives each test an empty user field at the start.
    TPassDlg::setLastUser(QString());
}

// The account name matches regardless of case: ADMIN with no password logs into admin, gets its
// full rights list and shows no message.
void TestLogin::capitalsLogInToAdmin() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    const LoginCheck::Result r = LoginCheck::check(*book.dm(), u"ADMIN"_s, QString());
    QVERIFY(r.ok);
    QCOMPARE(r.qx, u"110,101,102,103,104,309,310,311,410,411"_s);
    QVERIFY(msgs.shown.isEmpty());
}

// A plain stored password is compared case-sensitively, and a failed attempt leaves it as it is.
// The first correct login replaces it with a protected form of at most 50 characters. Later logins
// check against that form and do not rewrite it.
void TestLogin::plainPasswordIsUpgradedAndStillWorks() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    setStoredPwd(book.dm(), u"admin"_s, u"OldPw1"_s);

    QVERIFY(!LoginCheck::check(*book.dm(), u"admin"_s, u"oldpw1"_s).ok);
    QCOMPARE(storedPwd(book.dm(), u"admin"_s), u"OldPw1"_s); // a failed login changes nothing

    QVERIFY(LoginCheck::check(*book.dm(), u"admin"_s, u"OldPw1"_s).ok);
    const QString upgraded = storedPwd(book.dm(), u"admin"_s);
    QVERIFY2(PasswordHash::isProtected(upgraded), qPrintable(upgraded));
    QVERIFY(upgraded.size() <= 50);

    QVERIFY(LoginCheck::check(*book.dm(), u"admin"_s, u"OldPw1"_s).ok);
    QVERIFY(!LoginCheck::check(*book.dm(), u"admin"_s, u"OLDPW1"_s).ok);
    QCOMPARE(storedPwd(book.dm(), u"admin"_s), upgraded); // a hashed one stays as it is
}

void TestLogin::emptyPasswordAcceptsOnlyEmpty_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("empty") << QVariant(u""_s);
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>());
}

// An empty string and a null in Pwd both mean no password: only an empty entry logs in.
void TestLogin::emptyPasswordAcceptsOnlyEmpty() {
    QFETCH(QVariant, stored);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    setStoredPwd(book.dm(), u"admin"_s, stored);
    QVERIFY(LoginCheck::check(*book.dm(), u"admin"_s, QString()).ok);
    QVERIFY(!LoginCheck::check(*book.dm(), u"admin"_s, u"x"_s).ok);
}

// An unknown account and a wrong password give the same warning text, title and icon. Each attempt
// counts as one failure and leaves the dialog rejected.
void TestLogin::unknownAccountAndWrongPasswordFailAlike() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // A fresh dialog for each attempt, so each failure count starts from zero.
    for (const auto &[acct, pwd] : {std::pair{u"nobody"_s, QString()}, std::pair{u"admin"_s, u"x"_s}}) {
        TPassDlg dlg(book.dm());
        dlg.edtUser->setText(acct);
        dlg.edtPass->setText(pwd);
        dlg.btnOk->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.failures(), 1);
    }
    QCOMPARE(msgs.texts(), (QStringList{u"无此用户或密码错误!"_s, u"无此用户或密码错误!"_s}));
    QCOMPARE(msgs.shown.at(0).title, u"系统提示"_s);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Warning);
}

// The first two wrong passwords each warn and keep the dialog open. The third warns again, adds
// the three-failures message and closes the dialog rejected, without asking for exit confirmation.
void TestLogin::thirdWrongPasswordShowsBothAndCloses() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TPassDlg dlg(book.dm());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtUser->setText(u"admin"_s);
    for (int i = 0; i < 2; ++i) {
        dlg.edtPass->setText(u"wrong"_s);
        dlg.btnOk->click();
        QVERIFY(dlg.isVisible());
    }
    QCOMPARE(msgs.texts(), QStringList(2, u"无此用户或密码错误!"_s));
    dlg.edtPass->setText(u"wrong"_s);
    dlg.btnOk->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(msgs.texts(), (QStringList{u"无此用户或密码错误!"_s, u"无此用户或密码错误!"_s,
                                        u"无此用户或密码错误!"_s, u"三次输入错误无法登录!"_s}));
    QCOMPARE(msgs.shown.last().icon, QMessageBox::Warning);
    // No "是否真要退出？" on the way out.
    QVERIFY(!msgs.texts().contains(u"是否真要退出？"_s));
}

// After an accepted login the account is saved exactly as typed, capitals kept, and the next
// dialog fills it in. The settings file must lie inside the scratch folder.
void TestLogin::successfulLoginRemembersTheAccountAsTyped() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    {
        TPassDlg dlg(book.dm());
        QCOMPARE(dlg.edtUser->text(), QString());
        dlg.edtUser->setText(u"ADMIN"_s);
        dlg.btnOk->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.account(), u"ADMIN"_s);
        QCOMPARE(dlg.Qx(), u"110,101,102,103,104,309,310,311,410,411"_s);
    }
    QSettings settings(u"Q.R.N"_s, u"Invenza"_s);
    QCOMPARE(settings.value(u"LastUser"_s).toString(), u"ADMIN"_s);
    QVERIFY2(settings.fileName().startsWith(config_.path()), qPrintable(settings.fileName()));
    TPassDlg again(book.dm());
    QCOMPARE(again.edtUser->text(), u"ADMIN"_s);
    QVERIFY(msgs.shown.isEmpty());
}

void TestLogin::closingAsksFirst_data() {
    QTest::addColumn<int>("how"); // 0 取消, 1 Esc, 2 close box
    QTest::newRow("cancel button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("close box") << 2;
}

// The cancel button, Escape and the close box all lead to the same yes/no question. Answering No
// keeps the dialog open with both fields untouched; answering Yes closes it rejected.
void TestLogin::closingAsksFirst() {
    QFETCH(int, how);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TPassDlg dlg(book.dm());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtUser->setText(u"someone"_s);
    dlg.edtPass->setText(u"typed"_s);
    auto closeIt = [&] {
        if (how == 0)
            dlg.btnCancel->click();
        else if (how == 1)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.close();
    };
    // The answer is queued before the close, so the question finds it waiting.
    msgs.answers.enqueue(QMessageBox::No);
    closeIt();
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.edtUser->text(), u"someone"_s);
    QCOMPARE(dlg.edtPass->text(), u"typed"_s);
    QCOMPARE(msgs.texts(), QStringList{u"是否真要退出？"_s});
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Question);
    QCOMPARE(msgs.shown.at(0).buttons, QMessageBox::Yes | QMessageBox::No);

    msgs.answers.enqueue(QMessageBox::Yes);
    closeIt();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// The old password is checked case-sensitively against the protected form. A wrong old password
// puts focus on edtOld, and differing new and confirm fields put it on edtNew. In both cases the
// stored value stays.
void TestLogin::changePasswordRefusals_data() {
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("wrong old") << u"nope"_s << u"a"_s << u"a"_s << u"输入的旧密码错误，请重新输入！"_s
                               << u"edtOld"_s;
    QTest::newRow("old in other case")
        << u"CURRENT"_s << u"a"_s << u"a"_s << u"输入的旧密码错误，请重新输入！"_s << u"edtOld"_s;
    QTest::newRow("confirmation differs")
        << u"current"_s << u"new1"_s << u"New1"_s << u"两次输入的密码不一致，请重新输入！"_s << u"edtNew"_s;
}

void TestLogin::changePasswordRefusals() {
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    const QString stored = PasswordHash::protect(u"current"_s);
    setStoredPwd(book.dm(), u"admin"_s, stored);
    RecordingMessageService msgs;
    TfrmPwd dlg(book.dm());
    dlg.show();
    // The dialog must be active, because the focus check reads QApplication::focusWidget, which
    // points into an active window only.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.edtOld->setText(oldPw);
    dlg.edtNew->setText(newPw);
    dlg.edtConfirm->setText(confirm);
    dlg.btnOk->click();
    QVERIFY(dlg.isVisible());
    QCOMPARE(msgs.texts(), QStringList{message});
    QCOMPARE(msgs.shown.at(0).title, u"系统提示"_s);
    QCOMPARE(msgs.shown.at(0).icon, QMessageBox::Warning);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(storedPwd(book.dm(), u"admin"_s), stored);
}

// CurrentAcct holds the login in a different case than the row, yet the change still lands on
// admin and stores a protected form. After that, the old empty password no longer works.
void TestLogin::changePasswordStoresTheProtectedForm() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    book.dm()->CurrentAcct = u"Admin"_s; // as typed at login
    RecordingMessageService msgs;
    TfrmPwd dlg(book.dm());
    dlg.edtOld->setText(QString());
    dlg.edtNew->setText(u"新密码Pw"_s);
    dlg.edtConfirm->setText(u"新密码Pw"_s);
    dlg.btnOk->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(msgs.shown.isEmpty());
    const QString stored = storedPwd(book.dm(), u"admin"_s);
    QVERIFY2(PasswordHash::isProtected(stored), qPrintable(stored));
    QVERIFY(LoginCheck::check(*book.dm(), u"admin"_s, u"新密码Pw"_s).ok);
    QVERIFY(!LoginCheck::check(*book.dm(), u"admin"_s, QString()).ok);
}

// Leaving the new and confirm fields empty stores an empty string, which then logs in with no
// password.
void TestLogin::emptyNewPasswordRemovesThePassword() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    setStoredPwd(book.dm(), u"admin"_s, PasswordHash::protect(u"pw"_s));
    RecordingMessageService msgs;
    TfrmPwd dlg(book.dm());
    dlg.edtOld->setText(u"pw"_s);
    dlg.btnOk->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(storedPwd(book.dm(), u"admin"_s), QString(u""_s));
    QVERIFY(LoginCheck::check(*book.dm(), u"admin"_s, QString()).ok);
}

// Runs a login that upgrades a plain password, an operation-log write and a password change. It
// then checks the trace file, the settings file, the operation log and the stored value: each
// holds the account, and neither password appears in UTF-8 or GBK.
void TestLogin::noPasswordWrittenInTheClear() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    const QString secret = u"Zq9-秘-Secret"_s;
    addAccount(book.dm(), u"clerk"_s, secret, u"303,"_s); // an old plain one, upgraded below
    {
        TPassDlg dlg(book.dm());
        dlg.edtUser->setText(u"clerk"_s);
        dlg.edtPass->setText(secret);
        dlg.btnOk->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    book.dm()->CurrentAcct = u"clerk"_s;
    book.dm()->WriteOperLog(u"登录"_s, u"汇拓条码库存管理系统"_s);
    {
        TfrmPwd dlg(book.dm());
        dlg.edtOld->setText(secret);
        dlg.edtNew->setText(secret + u"2"_s);
        dlg.edtConfirm->setText(secret + u"2"_s);
        dlg.btnOk->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    QVERIFY(msgs.shown.isEmpty());

    const QByteArray trace = book.home().readFile(u"Bak.Txt"_s);
    // Each output must hold something expected, so the absence checks below cannot pass on an
    // empty file.
    QVERIFY2(trace.contains("TabPower"), trace.constData());
    QSettings settings(u"Q.R.N"_s, u"Invenza"_s);
    settings.sync();
    QFile conf(settings.fileName());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray confBytes = conf.readAll();
    QVERIFY(confBytes.contains("clerk"));

    QSqlQuery q(book.dm()->database());
    // All six columns are joined, so the password is looked for whichever column it might land in.
    QVERIFY(q.exec(u"SELECT ManID, OperDate, IpAddress, OperType, WinFlag, Remark FROM TabOperRecord"_s));
    QString log;
    while (q.next())
        for (int i = 0; i < 6; ++i)
            log += q.value(i).toString();
    QVERIFY(log.contains(u"clerk"_s));

    const QString stored = storedPwd(book.dm(), u"clerk"_s);
    for (const QString &pw : {secret, QString(secret + u"2"_s)}) {
        QVERIFY(!trace.contains(pw.toUtf8()) && !trace.contains(kit::Gbk::encode(pw)));
        QVERIFY(!confBytes.contains(pw.toUtf8()));
        QVERIFY(!log.contains(pw));
        QVERIFY(!stored.contains(pw));
    }
}

// QTEST_MAIN builds a full QApplication, which the dialogs need.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
