#pragma once

#include <QString>

class TdmPublic;

// Checks an account name and password against tabPower. The account name compares without
// letter case (the column does), the password exactly. A password still stored as typed by an
// earlier version is replaced by its protected form after it was accepted.
class LoginCheck {
public:
    struct Result {
        bool ok = false;
        QString qx;
        QString remark;
        QString error; // the engine's text when the lookup failed
    };

    static Result check(TdmPublic &dm, const QString &account, const QString &password);
};
