#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A scratch program folder for one test: STOCKDESK_HOME points at it while the object lives,
// so every program-folder file the code under test touches lands here.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    QString path() const; // with a trailing "/"
    QString file(const QString &name) const { return path() + name; }
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    bool hadHome_ = false;
};

// Folder of the built programs (stockdesk, scanlink, scanrecv, libsharedkit.so).
QString binDir();
// Top of the source tree (fixtures live under tests/).
QString sourceDir();

// The throw-away PostgreSQL server started by the test script, as "host:port" and login;
// empty when the script did not start one (the PostgreSQL rows of a test then skip).
QString pgServer();
QString pgUser();
QString pgPassword();

// Engines a database test runs on: "sqlite" always, "postgres" when a server is there.
QStringList engines();

} // namespace testsupport
