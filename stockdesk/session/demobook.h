#pragma once

#include <QString>

class TdmPublic;

// A book the program created on its first use (the shipped demo book): its administrator gets
// every command of the main window, so that a new user can try everything at once. Books made by
// the account-book wizard give their administrator every code too.
class DemoBook {
public:
    // The permission list of every command that carries a code, in the command table's order.
    static QString everyCommandCode();
    static bool grantEveryCommand(TdmPublic &dm, QString *error = nullptr);
    // After the book is connected: an embedded book missing its tables is created and seeded (and
    // its administrator given every command); a server book is left as it is. False with `error`
    // when the book cannot be used.
    static bool prepare(TdmPublic &dm, QString *error);
};
