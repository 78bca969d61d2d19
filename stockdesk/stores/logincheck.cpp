/*
 * Looks up the account row and checks the password against the stored value. Only after a match
 * does it fill the result and, for an unprotected stored value, rewrite it in protected form. An
 * unknown account or a wrong password leaves ok false and error empty; only a failed lookup fills
 * error.
 */
#include "logincheck.h"

#include "dmpublic.h"
#include "passwordhash.h"

#include <QVariant>

using namespace Qt::StringLiterals;

LoginCheck::Result LoginCheck::check(TdmPublic &dm, const QString &account, const QString &password) {
    Result r;
    QSqlQuery q = dm.storeQuery();
    if (!dm.run(q, u"SELECT ID, Pwd, Qx, Remark FROM TabPower WHERE Acct = ?"_s, {account}, &r.error))
        return r;
    if (!q.next())
        return r;
    const QVariant id = q.value(0);
    const QString stored = q.value(1).toString();
    if (!PasswordHash::matches(password, stored))
        return r;
    r.ok = true;
    r.qx = q.value(2).toString();
    r.remark = q.value(3).toString();
    // Releases the lookup before the update runs on a second query.
    q.finish();
    if (!stored.isEmpty() && !PasswordHash::isProtected(stored)) {
        // Silent: the login stands even if the upgrade has to wait for the next one.
        QSqlQuery upgrade = dm.storeQuery();
        // The update's outcome is ignored; ok is already set.
        dm.run(upgrade, u"UPDATE TabPower SET Pwd = ? WHERE ID = ?"_s, {PasswordHash::protect(password), id});
    }
    return r;
}
