/*
 * Builds and parses the OLE DB style connection string of a book, and splits its server into host
 * and port. toString() writes the four parts in a fixed order and leaves out Initial Catalog when
 * the database is empty. parse() reads the parts back by key name, and BookConfig uses this pair
 * to find values that would not survive the round trip.
 */
#include "connectionstring.h"

#include <QStringList>

QString ConnectionString::host() const
{
    const QString s = server.trimmed();
    // The last colon splits the host from the port. A colon at position 0 is no separator, so
    // ":5433" is all host.
    const qsizetype colon = s.lastIndexOf(u':');
    return colon > 0 ? s.left(colon) : s;
}

int ConnectionString::port() const
{
    const QString s = server.trimmed();
    const qsizetype colon = s.lastIndexOf(u':');
    bool ok = false;
    const int p = colon > 0 ? s.mid(colon + 1).toInt(&ok) : 0;
    // A missing, unreadable or non-positive port gives 5432. For example, "db:abc" has host "db"
    // and port 5432.
    return ok && p > 0 ? p : 5432;
}

QString ConnectionString::build(const QString &password, const QString &user, const QString &database,
                                const QString &server)
{
    return ConnectionString{password, user, database, server}.toString();
}

QString ConnectionString::toString() const
{
    // Without a database there is no Initial Catalog part at all, rather than an empty one.
    if (database.isEmpty())
        return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;Data Source=%3")
            .arg(password, user, server);
    return QStringLiteral(
               "Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;Initial Catalog=%3;Data Source=%4")
        .arg(password, user, database, server);
}

ConnectionString ConnectionString::parse(const QString &text)
{
    // The known keys are found by name; a value runs to the next ";" followed by one of the
    // known keys, so a password holding ";" survives the round trip of toString().
    static const QStringList keys{QStringLiteral("Provider"), QStringLiteral("Password"),
                                  QStringLiteral("Persist Security Info"), QStringLiteral("User ID"),
                                  QStringLiteral("Initial Catalog"), QStringLiteral("Data Source")};
    ConnectionString cs;
    // A key counts only at the very start of the text or right after a ";", matched without regard
    // to case. Its value ends at the earliest ";Key=" of any known key after it, or else at the
    // end of the text. For "Password=a;b;User ID=u" the password is "a;b".
    auto valueOf = [&](const QString &key) -> QString {
        const QString needle = key + u'=';
        qsizetype start = -1;
        if (text.startsWith(needle, Qt::CaseInsensitive))
            start = needle.size();
        else {
            const qsizetype at = text.indexOf(u';' + needle, 0, Qt::CaseInsensitive);
            if (at >= 0)
                start = at + 1 + needle.size();
        }
        // An absent key gives an empty value.
        if (start < 0)
            return {};
        qsizetype end = text.size();
        for (const QString &k : keys) {
            const qsizetype at = text.indexOf(u';' + k + u'=', start, Qt::CaseInsensitive);
            if (at >= 0 && at < end)
                end = at;
        }
        return text.mid(start, end - start);
    };
    cs.password = valueOf(QStringLiteral("Password"));
    cs.user = valueOf(QStringLiteral("User ID"));
    cs.database = valueOf(QStringLiteral("Initial Catalog"));
    cs.server = valueOf(QStringLiteral("Data Source"));
    return cs;
}
