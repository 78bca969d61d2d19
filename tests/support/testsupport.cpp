/*
 * Provides a scratch program folder and reads the environment the test script passes in.
 * ScratchHome points STOCKDESK_HOME at its temporary folder while it lives. On destruction it
 * restores the earlier value, or removes the variable if there was none. The free functions read
 * SD_ variables, where an empty value means unset.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace testsupport {

ScratchHome::ScratchHome() {
    // Whether the variable was set is kept apart from its value, so a set-but-empty variable comes
    // back set rather than removed.
    hadHome_ = qEnvironmentVariableIsSet("STOCKDESK_HOME");
    oldHome_ = qgetenv("STOCKDESK_HOME");
    qputenv("STOCKDESK_HOME", dir_.path().toLocal8Bit());
}

ScratchHome::~ScratchHome() {
    if (hadHome_)
        qputenv("STOCKDESK_HOME", oldHome_);
    else
        qunsetenv("STOCKDESK_HOME");
}

QString ScratchHome::path() const {
    return dir_.path() + u'/';
}

void ScratchHome::writeFile(const QString &name, const QByteArray &bytes) const {
    const QString p = file(name);
    // Creates the subfolders a name such as "a/b.txt" needs.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(p));
    f.write(bytes);
}

QByteArray ScratchHome::readFile(const QString &name) const {
    QFile f(file(name));
    // A missing or unreadable file reads as empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString binDir() {
    return qEnvironmentVariable("SD_BIN_DIR");
}
QString sourceDir() {
    return qEnvironmentVariable("SD_SOURCE_DIR");
}

QString pgServer() {
    const QString host = qEnvironmentVariable("SD_TEST_PG_HOST");
    if (host.isEmpty())
        return {};
    const QString port = qEnvironmentVariable("SD_TEST_PG_PORT");
    return port.isEmpty() ? host : host + u':' + port;
}
QString pgUser() {
    return qEnvironmentVariable("SD_TEST_PG_USER", QStringLiteral("postgres"));
}
QString pgPassword() {
    return qEnvironmentVariable("SD_TEST_PG_PASSWORD");
}

QStringList engines() {
    QStringList e{QStringLiteral("sqlite")};
    if (!pgServer().isEmpty())
        e << QStringLiteral("postgres");
    return e;
}

} // namespace testsupport
