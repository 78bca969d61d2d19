#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class TdmPublic;

// What the creation wizard collected for a new book's database.
struct NewBook {
    QString bookNo;
    QString admin;         // the administrator's account, trimmed
    QString adminPassword; // its password as typed; stored only in its protected form
    QString server;        // "." (or empty) for the embedded engine, else "host" or "host:port"
    QString database;
    QString user;
    QString password; // the server login's; never written anywhere by this class

    bool isEmbedded() const;
    // The connection string of the server alone, and of the book's database.
    QString serverConnString() const;
    QString bookConnString() const;
};

// Creates a new book's database, all or nothing: the database (a PostgreSQL database or the
// embedded file), then the creation script, the rows every book starts with, the administrator and the book code,
// statement by statement through the data module in one transaction. A failure rolls everything
// back and removes the database this class made; a database that was there before is never
// touched. Also the wizard's connection checks.
//
// It works on a data module of its own (the wizard's), never on the program's.
class BookCreation {
public:
    struct Statement {
        QString sql;
        QVariantList params;
    };
    // A look at (or a change of) the statements before they run.
    using ScriptEdit = std::function<void(QList<Statement> &statements)>;

    explicit BookCreation(TdmPublic &dm) : dm_(dm) {}

    // The wizard's checks of its server page. Each leaves the data module closed.
    // The server answers the login (embedded: the folder of the books can be written).
    bool serverReachable(const NewBook &book);
    // The book's database opens (embedded: the file is there and is a database).
    bool databaseOpens(const NewBook &book);
    // Whether the book's database is there already; false when that could not be asked.
    bool databaseExists(const NewBook &book, bool *exists);

    void setScriptEdit(ScriptEdit edit) { edit_ = std::move(edit); }
    // The statements create() runs on the new database, in order.
    QList<Statement> statements(const NewBook &book, bool postgres) const;

    // Creates the database and fills it. On failure nothing is left behind; error() says why
    // and failedStatement() names the statement when one failed.
    bool create(const NewBook &book);
    // Removes the database create() made, when the book's line could not be written after all.
    bool discard();
    bool createdDatabase() const { return created_; }

    QString error() const { return error_; }
    QString failedStatement() const { return failedStatement_; }

private:
    bool fail(const QString &why, const QString &statement = QString());
    bool runStatements(const NewBook &book);

    TdmPublic &dm_;
    ScriptEdit edit_;
    bool created_ = false;
    NewBook made_;
    QString error_;
    QString failedStatement_;
};
