#pragma once

#include <QList>
#include <QString>

class TdmPublic;

// One row of tabPower as the user dialog keeps it, every field as text.
struct UserRec {
    QString ID;
    QString Acct;
    QString Pwd;
    QString Qx;
    QString Remark;
    QString ComType;
    QString Style;
};

// The statements on tabPower: user management, the account's permission list and its password.
// Every value travels as a bound parameter and passwords only in their protected form. A failed
// statement returns false (or -1) and leaves the engine's text in error(); nothing is shown.
class UserAccounts {
public:
    explicit UserAccounts(TdmPublic &dm) : dm_(dm) {}

    // Every account, in the order the table returns them (by ID).
    bool load(QList<UserRec> &records);
    // Rows whose account equals `acct` without regard to letter case; -1 when the lookup failed.
    int countNamed(const QString &acct);
    // A new account with no rights; `password` empty gives an account without password.
    bool add(const QString &acct, const QString &password, const QString &remark);
    // Renames and describes; a non-empty `newPassword` replaces the password.
    bool modify(const QString &id, const QString &acct, const QString &remark, const QString &newPassword);
    bool remove(const QString &id);

    // Why an account may not go, or lose user management: the administrator must never lock
    // every account out of the user dialog.
    enum class Guard {
        Allowed,
        SystemAccount,   // "admin", which is never deleted
        LoggedIn,        // the account now logged in on this workstation
        LastUserManager, // the last account holding user management (103)
        Gone,            // deleted meanwhile by another workstation
        Failed,          // a statement failed: error()
    };
    // Deletes the account with that ID unless the guard refuses. The rows are locked and counted
    // in the same transaction as the delete, so two workstations deleting the last two managers
    // at once cannot both succeed. `loggedIn` is the account of this workstation.
    Guard removeGuarded(const QString &id, const QString &loggedIn);
    // Sets the permission list unless it takes user management from the last account holding it.
    Guard setQxGuarded(const QString &id, const QString &qx);
    // The words for a refusal of removeGuarded/setQxGuarded; empty for Allowed and Failed.
    static QString guardText(Guard guard, const QString &acct);
    // The code of user management, which the guard keeps on at least one account.
    static QString userManagementCode() { return QStringLiteral("103"); }

    bool setQx(const QString &id, const QString &qx);
    // The permission list of the account with that name.
    bool setQxOf(const QString &acct, const QString &qx);
    // One account (no password, no rights) for every staff name that is not an account yet.
    // Returns the number created, -1 when the staff list could not be read.
    int importStaff(const QList<UserRec> &loaded);

    // The permission list of an account and its name as stored; false when the lookup failed or
    // there is no such account (error() empty then).
    bool permissions(const QString &acct, QString *qx, QString *storedAcct);
    // Whether `password` is the account's password; false also when the account is gone.
    bool passwordMatches(const QString &acct, const QString &password, bool *matches);
    bool setPassword(const QString &acct, const QString &password);

    QString error() const { return error_; }

    // "admin" in any letter case: the system account, which cannot be deleted.
    static bool isSystemAccount(const QString &acct);

private:
    bool exec(const QString &statement, const QVariantList &params);

    TdmPublic &dm_;
    QString error_;
};
