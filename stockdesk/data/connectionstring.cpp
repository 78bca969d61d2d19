#include "connectionstring.h"

QString ConnectionString::host() const {
    const QString s = server.trimmed();
    const qsizetype colon = s.lastIndexOf(u':');
    return colon > 0 ? s.left(colon) : s;
}

int ConnectionString::port() const {
    const QString s = server.trimmed();
    const qsizetype colon = s.lastIndexOf(u':');
    bool ok = false;
    const int p = colon > 0 ? s.mid(colon + 1).toInt(&ok) : 0;
    return ok && p > 0 ? p : 5432;
}

QString ConnectionString::build(const QString &password, const QString &user, const QString &database,
                                const QString &server) {
    return ConnectionString{password, user, database, server}.toString();
}

QString ConnectionString::toString() const {
    if (database.isEmpty())
        return QStringLiteral(
                   "Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;Data Source=%3")
            .arg(password, user, server);
    return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;Initial "
                          "Catalog=%3;Data Source=%4")
        .arg(password, user, database, server);
}

ConnectionString ConnectionString::parse(const QString &text) {
    // The parts stand in a fixed order and the password comes first, so the string is read
    // from its end: each part starts at the last occurrence of its key. A password holding
    // ";Data Source=..." can then never move the connection to another server.
    ConnectionString cs;
    qsizetype end = text.size();
    auto take = [&](const QString &key, QString *out) {
        const QString needle = u';' + key + u'=';
        if (end <= 0)
            return;
        const qsizetype at = text.lastIndexOf(needle, end - 1, Qt::CaseInsensitive);
        if (at < 0)
            return;
        *out = text.mid(at + needle.size(), end - at - needle.size());
        end = at;
    };
    take(QStringLiteral("Data Source"), &cs.server);
    take(QStringLiteral("Initial Catalog"), &cs.database);
    take(QStringLiteral("User ID"), &cs.user);
    QString persist;
    take(QStringLiteral("Persist Security Info"), &persist);
    const QString pw = QStringLiteral("Password=");
    const qsizetype p = text.indexOf(pw, 0, Qt::CaseInsensitive);
    if (p >= 0 && p + pw.size() <= end)
        cs.password = text.mid(p + pw.size(), end - p - pw.size());
    return cs;
}
