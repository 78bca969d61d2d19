#pragma once

#include <QString>

// The stored form of an account password: "$p$" + base64(salt) + "$" + base64(PBKDF2-HMAC-SHA256 key),
// 44 characters, so it fits tabPower.Pwd (50). A value without the marker is a password that
// earlier versions kept as it was typed; it is still accepted until the next login replaces it.
class PasswordHash {
public:
    static QString marker() { return QStringLiteral("$p$"); }
    static int iterations() { return 20000; }

    // The protected form of a password; an empty password stays empty (the account has none).
    static QString protect(const QString &password);
    static bool isProtected(const QString &stored);
    // Exact comparison, letter case significant; an empty or null stored value accepts only an
    // empty password.
    static bool matches(const QString &typed, const QString &stored);
};
