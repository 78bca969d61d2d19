/*
 * Runs the account statements on tabPower, each through its own store query, with a failed
 * statement's text left in error_. The guarded remove and permission change start a transaction,
 * read every account (locked on PostgreSQL), decide on a Guard and write only when the guard
 * allows, committing last. Passwords go in only through PasswordHash::protect and are checked
 * through PasswordHash::matches. Staff import and login lookups work on the same table by account
 * name.
 */
#include "useraccounts.h"

#include "dmpublic.h"
#include "passwordhash.h"
#include "permissionlist.h"

#include <QSet>
#include <QVariant>

using namespace Qt::StringLiterals;

bool UserAccounts::exec(const QString &statement, const QVariantList &params) {
    QSqlQuery q = dm_.storeQuery();
    return dm_.run(q, statement, params, &error_);
}

// records is cleared first, so a failed query leaves it empty rather than half filled.
bool UserAccounts::load(QList<UserRec> &records) {
    records.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT ID, Acct, Pwd, Qx, Remark, ComType, Style FROM tabPower ORDER BY ID"_s, {},
                 &error_))
        return false;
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
    return true;
}

int UserAccounts::countNamed(const QString &acct) {
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT COUNT(*) FROM tabPower WHERE Acct = ?"_s, {acct}, &error_))
        return -1;
    // A query that returns no row counts as zero accounts, and -1 is kept for a failed statement.
    return q.next() ? q.value(0).toInt() : 0;
}

bool UserAccounts::add(const QString &acct, const QString &password, const QString &remark) {
    // An empty Qx string is the permission list with no rights at all.
    return exec(u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, ?, ?, ?)"_s,
                {acct, PasswordHash::protect(password), QString(u""_s), remark});
}

bool UserAccounts::modify(const QString &id, const QString &acct, const QString &remark,
                          const QString &newPassword) {
    // An empty newPassword keeps the stored hash, so the dialog can rename an account without
    // knowing its password.
    if (newPassword.isEmpty())
        return exec(u"UPDATE tabPower SET Acct = ?, Remark = ? WHERE ID = ?"_s, {acct, remark, id.toInt()});
    return exec(u"UPDATE tabPower SET Acct = ?, Remark = ?, Pwd = ? WHERE ID = ?"_s,
                {acct, remark, PasswordHash::protect(newPassword), id.toInt()});
}

bool UserAccounts::remove(const QString &id) {
    return exec(u"DELETE FROM tabPower WHERE ID = ?"_s, {id.toInt()});
}

namespace {

// True when the parsed permission list holds code 103, for example a list that
// PermissionList::parse turns into 101, 103.
bool holdsUserManagement(const QString &qx) {
    return PermissionList::parse(qx).contains(UserAccounts::userManagementCode());
}

// Reads every account (locked on the server) inside the caller's transaction: the account `id`
// (its name and list) and how many other accounts hold user management.
bool readGuardRows(TdmPublic &dm, const QString &id, QString *acct, QString *qx, bool *found,
                   int *otherManagers, QString *error) {
    // On PostgreSQL, FOR UPDATE locks every row until the transaction ends, so a second
    // workstation's guard waits and then counts what the first one left.
    QSqlQuery q = dm.storeQuery();
    const QString sql = dm.isPostgres() ? u"SELECT ID, Acct, Qx FROM tabPower ORDER BY ID FOR UPDATE"_s
                                        : u"SELECT ID, Acct, Qx FROM tabPower ORDER BY ID"_s;
    if (!dm.run(q, sql, {}, error))
        return false;
    *found = false;
    *otherManagers = 0;
    while (q.next()) {
        // IDs are compared as text, and every other row that holds user management adds to the
        // count.
        if (q.value(0).toString() == id) {
            *found = true;
            *acct = q.value(1).toString();
            *qx = q.value(2).toString();
        } else if (holdsUserManagement(q.value(2).toString())) {
            ++*otherManagers;
        }
    }
    return true;
}

} // namespace

UserAccounts::Guard UserAccounts::removeGuarded(const QString &id, const QString &loggedIn) {
    error_.clear();
    SaveTransaction t(&dm_);
    if (!t.started()) {
        error_ = dm_.lastError();
        return Guard::Failed;
    }
    QString acct, qx;
    bool found = false;
    int others = 0;
    // The checks run in this order, so a vanished account reports Gone before any other refusal.
    if (!readGuardRows(dm_, id, &acct, &qx, &found, &others, &error_))
        return Guard::Failed;
    if (!found)
        return Guard::Gone;
    if (isSystemAccount(acct))
        return Guard::SystemAccount;
    // An empty loggedIn skips this check, and the comparison ignores letter case as the login
    // does.
    if (!loggedIn.isEmpty() && acct.compare(loggedIn, Qt::CaseInsensitive) == 0)
        return Guard::LoggedIn;
    // With managers A and B, deleting A sees others = 1 and goes ahead; once B is gone, A is
    // refused.
    if (holdsUserManagement(qx) && others == 0)
        return Guard::LastUserManager;
    if (!exec(u"DELETE FROM tabPower WHERE ID = ?"_s, {id.toInt()}))
        return Guard::Failed;
    // The delete counts only once the commit succeeds; every earlier return leaves it uncommitted.
    if (!t.commit()) {
        error_ = dm_.lastError();
        return Guard::Failed;
    }
    return Guard::Allowed;
}

UserAccounts::Guard UserAccounts::setQxGuarded(const QString &id, const QString &qx) {
    error_.clear();
    SaveTransaction t(&dm_);
    if (!t.started()) {
        error_ = dm_.lastError();
        return Guard::Failed;
    }
    QString acct, old;
    bool found = false;
    int others = 0;
    if (!readGuardRows(dm_, id, &acct, &old, &found, &others, &error_))
        return Guard::Failed;
    if (!found)
        return Guard::Gone;
    // Refuses only a list that drops 103 from the one remaining holder, so granting it or keeping
    // it is always allowed.
    if (holdsUserManagement(old) && !holdsUserManagement(qx) && others == 0)
        return Guard::LastUserManager;
    if (!exec(u"UPDATE tabPower SET Qx = ? WHERE ID = ?"_s, {qx, id.toInt()}))
        return Guard::Failed;
    if (!t.commit()) {
        error_ = dm_.lastError();
        return Guard::Failed;
    }
    return Guard::Allowed;
}

QString UserAccounts::guardText(Guard guard, const QString &acct) {
    switch (guard) {
    case Guard::SystemAccount:
        // This text uses no account name, because the system account is always the fixed name.
        return u"＂admin＂是系统帐号，不能删除！"_s;
    case Guard::LoggedIn:
        return u"帐号“%1”正在使用（当前登录的就是它），不能删除！"_s.arg(acct);
    case Guard::LastUserManager:
        return u"帐号“%1”是最后一个有“用户管理”权限的帐号；没有它就再没有人能管理用户和权限，"
               u"不能删除它，也不能取消它的“用户管理”权限！\n请先给另一个帐号授予“用户管理”权限。"_s.arg(
                   acct);
    case Guard::Gone:
        return u"帐号“%1”已被其他工作站删除。"_s.arg(acct);
    case Guard::Allowed:
    case Guard::Failed:
        break;
    }
    return {};
}

// Unguarded, so it can take user management from the last holder.
bool UserAccounts::setQx(const QString &id, const QString &qx) {
    return exec(u"UPDATE tabPower SET Qx = ? WHERE ID = ?"_s, {qx, id.toInt()});
}

bool UserAccounts::setQxOf(const QString &acct, const QString &qx) {
    return exec(u"UPDATE tabPower SET Qx = ? WHERE Acct = ?"_s, {qx, acct});
}

int UserAccounts::importStaff(const QList<UserRec> &loaded) {
    QSqlQuery staff = dm_.storeQuery();
    if (!dm_.run(staff, u"SELECT DISTINCT ManName, Remark FROM tabMan"_s, {}, &error_))
        return -1;
    // Account names compare without letter case at login, so a staff name that differs from an
    // account only in case would make a second, ambiguous account: skip it, and skip a name met
    // twice in the staff list (two remarks) as well.
    QSet<QString> taken;
    for (const UserRec &r : loaded)
        taken.insert(r.Acct.toUpper());
    int created = 0;
    QSqlQuery insert = dm_.storeQuery();
    while (staff.next()) {
        // A blank name is skipped, and "zhang" is skipped when an account "ZHANG" exists, since
        // both keys are upper-cased.
        const QString name = staff.value(0).toString();
        if (name.trimmed().isEmpty() || taken.contains(name.toUpper()))
            continue;
        const QString remark = staff.value(1).toString();
        // A failed insert is neither counted nor marked as taken, and the loop goes on; error_
        // keeps the last failure while the count still comes back.
        if (dm_.run(insert, u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES (?, ?, ?, ?)"_s,
                    {name, QString(u""_s), QString(u""_s), remark}, &error_)) {
            taken.insert(name.toUpper());
            ++created;
        }
    }
    return created;
}

bool UserAccounts::permissions(const QString &acct, QString *qx, QString *storedAcct) {
    // error_ is cleared first, so a missing account returns false with an empty error(), which
    // tells it apart from a failed lookup.
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT Qx, Acct FROM TabPower WHERE Acct = ?"_s, {acct}, &error_) || !q.next())
        return false;
    *qx = q.value(0).toString();
    *storedAcct = q.value(1).toString();
    return true;
}

bool UserAccounts::passwordMatches(const QString &acct, const QString &password, bool *matches) {
    *matches = false;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT Pwd FROM TabPower WHERE Acct = ?"_s, {acct}, &error_))
        return false;
    // An account that is gone has no password to check against: no match.
    *matches = q.next() && PasswordHash::matches(password, q.value(0).toString());
    // True here means only that the lookup ran; the answer itself is in *matches.
    return true;
}

bool UserAccounts::setPassword(const QString &acct, const QString &password) {
    return exec(u"UPDATE TabPower SET Pwd = ? WHERE Acct = ?"_s, {PasswordHash::protect(password), acct});
}

bool UserAccounts::isSystemAccount(const QString &acct) {
    // Both sides are upper-cased, so "admin", "ADMIN" and "Admin" all match.
    return acct.toUpper() == QStringLiteral("Admin").toUpper();
}
