/*
 * Reads and writes the tabPower account table through the data module's ExecCom1 query, finishing
 * that query before returning. ExecCom2 serves writes made while ExecCom1 still holds rows.
 * Passwords are stored only after PasswordHash::protect, and add and importStaff give new accounts
 * an empty permission string.
 */
#include "useraccounts.h"

#include "dmpublic.h"
#include "passwordhash.h"

#include <QSet>
#include <QVariant>

bool UserAccounts::load(QList<UserRec> &records) {
    // The list is cleared first, so on failure the caller gets an empty list rather than rows left
    // from before.
    records.clear();
    if (!dm_->ExecCom1(u"SELECT ID, Acct, Pwd, Qx, Remark, ComType, Style FROM tabPower ORDER BY ID"_qs, 1))
        return false;
    QSqlQuery &q = dm_->qryCom1();
    while (q.next()) {
        UserRec r;
        r.ID = q.value(0).toString();
        r.Acct = q.value(1).toString();
        r.Pwd = q.value(2).toString();
        r.Qx = q.value(3).toString();
        r.Remark = q.value(4).toString();
        r.ComType = q.value(5).toString();
        r.Style = q.value(6).toString();
        records << r;
    }
    q.finish();
    return true;
}

int UserAccounts::countNamed(const QString &acct) {
    if (!dm_->ExecCom1(u"SELECT COUNT(*) FROM tabPower WHERE Acct = ?"_qs, 1, {acct}))
        return -1;
    QSqlQuery &q = dm_->qryCom1();
    // A COUNT query returns a row, and 0 is only the fallback when none comes back. Callers tell
    // -1 (query failed) apart from 0 (name free).
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

bool UserAccounts::add(const QString &acct, const QString &password, const QString &remark) {
    return dm_->ExecCom1(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, ?, ?, ?)"_qs, 0,
                         {acct, PasswordHash::protect(password), QString(u""_qs), remark});
}

bool UserAccounts::modify(const QString &id, const QString &acct, const QString &remark,
                          const QString &newPassword) {
    // An empty new password leaves Pwd as it is, so a change can leave the password blank.
    if (newPassword.isEmpty())
        return dm_->ExecCom1(u"UPDATE tabPower SET Acct = ?, Remark = ? WHERE ID = ?"_qs, 0,
                             {acct, remark, id.toInt()});
    return dm_->ExecCom1(u"UPDATE tabPower SET Acct = ?, Remark = ?, Pwd = ? WHERE ID = ?"_qs, 0,
                         {acct, remark, PasswordHash::protect(newPassword), id.toInt()});
}

bool UserAccounts::remove(const QString &id) {
    return dm_->ExecCom1(u"DELETE FROM tabPower WHERE ID = ?"_qs, 0, {id.toInt()});
}

bool UserAccounts::setQx(const QString &id, const QString &qx) {
    return dm_->ExecCom1(u"UPDATE tabPower SET Qx = ? WHERE ID = ?"_qs, 0, {qx, id.toInt()});
}

int UserAccounts::importStaff(const QList<UserRec> &loaded) {
    if (!dm_->ExecCom1(u"SELECT DISTINCT ManName, Remark FROM tabMan"_qs, 1))
        return -1;
    // Account names compare without letter case at login, so a staff name that differs from an
    // account only in case would make a second, ambiguous account: skip it, and skip a name met
    // twice in the staff list (two remarks) as well.
    QSet<QString> taken;
    for (const UserRec &r : loaded)
        taken.insert(r.Acct.toUpper());
    // Returns how many accounts were made, or -1 when the staff list could not be read. A failed
    // insert is neither counted nor marked as taken, so a later staff row with the same name may
    // still try.
    int created = 0;
    QSqlQuery &staff = dm_->qryCom1();
    while (staff.next()) {
        const QString name = staff.value(0).toString();
        // Names are compared in upper case: with account "ABC" loaded, staff name "abc" is
        // skipped. Blank and whitespace-only names are skipped as well.
        if (name.trimmed().isEmpty() || taken.contains(name.toUpper()))
            continue;
        const QString remark = staff.value(1).toString();
        // Through ExecCom2 so the staff list open in qryCom1 is not disturbed.
        if (dm_->ExecCom2(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, ?, ?, ?)"_qs, 0,
                          {name, QString(u""_qs), QString(u""_qs), remark})) {
            taken.insert(name.toUpper());
            ++created;
        }
    }
    staff.finish();
    return created;
}

bool UserAccounts::isSystemAccount(const QString &acct) {
    // Letter case is ignored: "admin", "ADMIN" and "Admin" all count as the system account.
    return acct.toUpper() == QStringLiteral("Admin").toUpper();
}
