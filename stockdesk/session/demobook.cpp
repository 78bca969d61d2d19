/*
 * Collects the permission code of every command in the command table and can grant that list to
 * the admin account. prepare does this only for an embedded book whose tables were just created.
 */
#include "demobook.h"

#include "commandtable.h"
#include "dmpublic.h"
#include "schema.h"
#include "useraccounts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString DemoBook::everyCommandCode() {
    QStringList codes;
    for (const ShellCommand &c : CommandTable::commands())
        if (!c.code.isEmpty() && !codes.contains(c.code))
            codes << c.code;
    // Each code ends with a comma, the same form PermissionList::build writes; for example, codes
    // 101 and 102 give "101,102,".
    return codes.join(u',') + u',';
}

bool DemoBook::grantEveryCommand(TdmPublic &dm, QString *error) {
    UserAccounts accounts(dm);
    const bool ok = accounts.setQxOf(u"admin"_s, everyCommandCode());
    if (!ok && error)
        *error = accounts.error();
    return ok;
}

bool DemoBook::prepare(TdmPublic &dm, QString *error) {
    if (dm.engine() != TdmPublic::Engine::SQLite)
        return true;
    bool created = false;
    if (!Schema::ensureCreated(&dm, error, &created))
        return false;
    // A book whose tables already existed keeps its administrator's list untouched.
    return !created || grantEveryCommand(dm, error);
}
