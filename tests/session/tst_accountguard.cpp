// The user dialog never locks the administrator out, on both engines: a delete is asked first; the
// logged-in account, the system account and the last account holding user management (103) are
// refused with what is wrong; user management cannot be taken from the last account holding it.
// Driven through the dialog's own buttons, questions answered by the recording service.
#include "messageservice.h"
#include "testbook.h"
#include "tfrmusersetup.h"
#include "tfrmusersetup_detail.h"
#include "useraccounts.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Prepares the statement and binds params by position in list order. It returns false if either
// prepare or exec fails, so seeding can be wrapped in QVERIFY.
bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// Accounts as "name:codes" ("admin" is seeded by the book and only gets its codes here).
bool accounts(TdmPublic *dm, const QStringList &lines) {
    // Each line is split at its first colon. "boss:103,101,105,104,102," gives the name "boss" and
    // everything after the colon as the codes; "Boss:" on its own gives empty codes.
    for (const QString &line : lines) {
        const QString name = line.section(u':', 0, 0), qx = line.section(u':', 1);
        // "admin" already exists in the book, so it only gets its codes updated. Every other name
        // is inserted with an empty password and remark.
        const bool ok = name == u"admin"_s
                            ? run(dm, u"UPDATE tabPower SET Qx = ? WHERE Acct = 'admin'"_s, {qx})
                            : run(dm, u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, '', ?, '')"_s,
                                  {name, qx});
        // Stops at the first statement that fails, leaving the accounts before it in place.
        if (!ok)
            return false;
    }
    return true;
}

// Takes a snapshot of every account as "Acct:Qx", sorted by account name. Comparing sizes before
// and after a delete, and looking for the target by name, both rest on this list.
QStringList stored(TdmPublic *dm) {
    QStringList out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT Acct, Qx FROM tabPower ORDER BY Acct"_s);
    while (q.next())
        out << q.value(0).toString() + u':' + q.value(1).toString();
    return out;
}

// Matches the first column exactly and case-sensitively, so "Boss" and "boss" are different rows.
// Both the selection and the current cell are set to the match. A missing account returns false,
// which fails the test before any button is pressed.
bool selectAccount(TfrmUserSetup &dlg, const QString &acct) {
    for (int r = 0; r < dlg.grid->rowCount(); ++r)
        if (dlg.grid->item(r, 0)->text() == acct) {
            dlg.grid->selectRow(r);
            dlg.grid->setCurrentCell(r, 0);
            return true;
        }
    return false;
}

// These are the full manager codes, with user management (103) first. Tests use them both to seed
// managers and as the expected codes after a refused grant.
const QString kManager = u"103,101,105,104,102,"_s;

} // namespace

class TestAccountGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deleteIsGuarded_data();
    void deleteIsGuarded();
    void userManagementStaysWithSomeone_data();
    void userManagementStaysWithSomeone();
};

void TestAccountGuard::deleteIsGuarded_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("given"); // accounts besides the seeded admin
    QTest::addColumn<QString>("loggedIn");  // as typed at the login
    QTest::addColumn<QString>("target");    // the row selected for 删除
    QTest::addColumn<int>("answer");        // to the question, when one is asked
    QTest::addColumn<QStringList>("told");  // every box, in order
    QTest::addColumn<bool>("deleted");
    // %1 is the target account, spelled as it is stored and listed.
    const QString ask = u"是否要删除帐号“%1”？删除后不能恢复。"_s;
    for (const QString &e : testsupport::engines()) {
        // Each case name starts with the engine, so every case runs once per engine.
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
        };
        // The administrator the wizard named as typed, logged in with other letter case.
        *row("the logged-in account")
            << e << QStringList{u"admin:101,"_s, u"Boss:"_s + kManager} << u"boss"_s << u"Boss"_s
            << int(QMessageBox::Yes)
            << QStringList{ask.arg(u"Boss"_s),
                           UserAccounts::guardText(UserAccounts::Guard::LoggedIn, u"Boss"_s)}
            << false;
        *row("the last manager") << e << QStringList{u"admin:101,"_s, u"boss:"_s + kManager, u"clerk:303,"_s}
                                 << u"clerk"_s << u"boss"_s << int(QMessageBox::Yes)
                                 << QStringList{ask.arg(u"boss"_s),
                                                UserAccounts::guardText(UserAccounts::Guard::LastUserManager,
                                                                        u"boss"_s)}
                                 << false;
        *row("one of two managers") << e << QStringList{u"admin:"_s + kManager, u"boss:"_s + kManager}
                                    << u"admin"_s << u"boss"_s << int(QMessageBox::Yes)
                                    << QStringList{ask.arg(u"boss"_s)} << true;
        *row("a clerk") << e << QStringList{u"clerk:303,"_s} << u"admin"_s << u"clerk"_s
                        << int(QMessageBox::Yes) << QStringList{ask.arg(u"clerk"_s)} << true;
        *row("a clerk, answered no") << e << QStringList{u"clerk:303,"_s} << u"admin"_s << u"clerk"_s
                                     << int(QMessageBox::No) << QStringList{ask.arg(u"clerk"_s)} << false;
        *row("the system account") << e << QStringList{u"boss:"_s + kManager} << u"boss"_s << u"admin"_s
                                   << int(QMessageBox::Yes)
                                   << QStringList{UserAccounts::guardText(UserAccounts::Guard::SystemAccount,
                                                                          u"admin"_s)}
                                   << false;
    }
}

// Logging in is only setting CurrentAcct to loggedIn. One answer is queued for the first question;
// after that, every box text is compared in order against told.
void TestAccountGuard::deleteIsGuarded() {
    QFETCH(QString, engine);
    QFETCH(QStringList, given);
    QFETCH(QString, loggedIn);
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(QStringList, told);
    QFETCH(bool, deleted);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(accounts(dm, given));
    dm->CurrentAcct = loggedIn;
    const QStringList before = stored(dm);
    RecordingMessageService msgs;
    msgs.answers.enqueue(QMessageBox::StandardButton(answer));
    TfrmUserSetup dlg(dm);
    QVERIFY(selectAccount(dlg, target));
    dlg.btnDelete->click();
    QCOMPARE(msgs.texts(), told);
    // Buttons are checked only when the first box is the delete question. The system-account row
    // is refused without being asked, so its only box is the refusal.
    if (!msgs.shown.isEmpty() && told.first().startsWith(u"是否"_s)) {
        QCOMPARE(msgs.shown.first().buttons, QMessageBox::Yes | QMessageBox::No);
    }
    const QStringList after = stored(dm);
    // A delete removes exactly one row. A refusal, or the answer No, leaves the count unchanged.
    QCOMPARE(after.size(), before.size() - (deleted ? 1 : 0));
    bool targetLeft = false;
    for (const QString &a : after)
        targetLeft = targetLeft || a.section(u':', 0, 0) == target;
    // deleted must hold exactly when no stored name equals the target.
    QCOMPARE(!targetLeft, deleted);
    // The list shows what the book holds.
    QCOMPARE(dlg.grid->rowCount(), after.size());
}

// Two cases run per engine. Boss alone holds 103 and must be refused; when admin holds it too, the
// grant goes through.
void TestAccountGuard::userManagementStaysWithSomeone_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" the last manager"_s))
            << e << QStringList{u"admin:101,"_s, u"boss:"_s + kManager} << u"boss"_s << true;
        QTest::newRow(qPrintable(e + u" one of two managers"_s))
            << e << QStringList{u"admin:"_s + kManager, u"boss:"_s + kManager} << u"boss"_s << false;
    }
}

// 授权 with user management unticked.
void TestAccountGuard::userManagementStaysWithSomeone() {
    QFETCH(QString, engine);
    QFETCH(QStringList, given);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(accounts(dm, given));
    // The target is logged in as itself, so a manager tries to take user management from their own
    // account.
    dm->CurrentAcct = target;
    RecordingMessageService msgs;
    // When the detail dialog runs, its user-management box is unticked and OK is pressed. The
    // dialog's own result is then handed back as if exec had returned it.
    msgs.onDialog<TFrmUserSetup_Detail>([](TFrmUserSetup_Detail &d) {
        d.boxes.value(UserAccounts::userManagementCode())->setChecked(false);
        d.btnOk->click();
        return d.result();
    });
    TfrmUserSetup dlg(dm);
    QVERIFY(selectAccount(dlg, target));
    dlg.btnGrant->click();
    // Exactly one dialog runs, the detail dialog, whether or not the grant is later refused.
    QCOMPARE(msgs.dialogsRun, QStringList{u"TFrmUserSetup_Detail"_s});
    // The anchored prefix "^target:" picks only the target's own line. value(0) gives an empty
    // string if that line is gone.
    const QString left = stored(dm).filter(QRegularExpression(u"^"_s + target + u":"_s)).value(0);
    if (refused) {
        QCOMPARE(msgs.texts(),
                 QStringList{UserAccounts::guardText(UserAccounts::Guard::LastUserManager, target)});
        // A refused grant leaves all five codes in place.
        QCOMPARE(left, target + u':' + kManager);
    } else {
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        // The accepted grant drops just "103,", so "103,101,105,104,102," becomes
        // "101,105,104,102,".
        QCOMPARE(left, target + u":101,105,104,102,"_s);
    }
}

// QTEST_MAIN creates an application that can host the widgets the dialogs need.
QTEST_MAIN(TestAccountGuard)
#include "tst_accountguard.moc"
