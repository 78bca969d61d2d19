#pragma once

#include <QString>

// The two textual forms of a book's connection string, and the parts the data module opens the
// engine from. A server of "." (or empty) is the embedded engine: the file Books/<database>.sqlite
// of the program folder. Any other server is a PostgreSQL host, "host" or "host:port".
struct ConnectionString {
    QString password;
    QString user;
    QString database; // Initial Catalog; empty in the server-only form
    QString server;   // Data Source

    bool isEmbedded() const { return server.trimmed().isEmpty() || server.trimmed() == QLatin1String("."); }
    QString host() const;
    int port() const; // 5432 when not given

    // "Provider=SQLOLEDB.1;Password=%s;Persist Security Info=True;User ID=%s;Initial Catalog=%s;Data
    // Source=%s" or, without a database, the form without "Initial Catalog".
    QString toString() const;
    static ConnectionString parse(const QString &text);
    static QString build(const QString &password, const QString &user, const QString &database,
                         const QString &server);
};
