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
    QString password;   // the server login's; never written anywhere by this class
    QString adminCodes; // the administrator's permission list; empty keeps the script's own

    bool isEmbedded() const;
    // The connection string of the server alone, and of the book's database.
    QString serverConnString() const;
    QString bookConnString() const;
};

// Creates a new book's database, all or nothing: the database is built under a temporary name of
// its own (embedded: a file "<name>.creating-XXXXXX.sqlite" beside the book's; PostgreSQL: a
// database "stockdesk_incomplete_..." carrying a comment that marks it as the program's), with the
// creation script, the rows every book starts with, the administrator and the book code,
// statement by statement through the data module in one transaction, and only once complete
// renamed to the book's name, never over a database that is there. A failure rolls everything
// back and removes what this class made; a program killed half-way leaves only a temporary
// database, which leftovers() finds and removeLeftovers() removes. Also the wizard's connection
// checks.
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

    // How far create() has come: the temporary database made (empty), statements run (done of
    // total, inside the transaction), the transaction committed (complete, still under its
    // temporary name), renamed to the book's name.
    enum class Stage { Made, Statement, Complete, Named };
    using Progress = std::function<void(Stage stage, int done, int total)>;

    explicit BookCreation(TdmPublic &dm) : dm_(dm) {}

    // The wizard's checks of its server page. Each leaves the data module closed.
    // The server answers the login (embedded: the folder of the books can be written).
    bool serverReachable(const NewBook &book);
    // The book's database opens (embedded: the file is there and is a database).
    bool databaseOpens(const NewBook &book);
    // The book's database has every table of a book; `missing` lists those it lacks. False when
    // it could not be opened (error() says why).
    bool databaseIsBook(const NewBook &book, QStringList *missing);
    // Whether the book's database is there already; false when that could not be asked.
    bool databaseExists(const NewBook &book, bool *exists);

    void setScriptEdit(ScriptEdit edit) { edit_ = std::move(edit); }
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // The statements create() runs on the new database, in order.
    QList<Statement> statements(const NewBook &book, bool postgres) const;

    // Creates the database and fills it. On failure nothing is left behind; error() says why
    // and failedStatement() names the statement when one failed.
    bool create(const NewBook &book);
    // Removes the database create() made, when the book's line could not be written after all.
    bool discard();
    bool createdDatabase() const { return created_; }

    // Temporary databases of creations that did not finish, on the book's server (embedded: in
    // the folder of the books): only those this program made, none in use. Their names.
    bool leftovers(const NewBook &server, QStringList *names);
    // Removes those leftovers; `removed` gets the names removed. One still in use is kept.
    bool removeLeftovers(const NewBook &server, QStringList *removed = nullptr);

    // The start of the program: removes the temporary files of embedded creations that did not
    // finish. Returns the files removed.
    static QStringList removeLeftoverFiles();
    // Removes each SQLite file of `paths` with its journal, log and shared-memory files, unless a
    // connection of another program holds it. Returns the files removed.
    static QStringList removeUnusedFiles(const QStringList &paths);
    // The temporary name prefix of a PostgreSQL book being made; the wizard refuses it as a name.
    static QString temporaryPrefix();

    QString error() const { return error_; }
    QString failedStatement() const { return failedStatement_; }

private:
    bool fail(const QString &why, const QString &statement = QString());
    bool runStatements(const NewBook &book);
    bool createEmbedded(const NewBook &book);
    bool createOnServer(const NewBook &book);
    void report(Stage stage, int done = 0, int total = 0) const {
        if (progress_)
            progress_(stage, done, total);
    }

    TdmPublic &dm_;
    ScriptEdit edit_;
    Progress progress_;
    bool created_ = false;
    NewBook made_;     // the book's connection, with the database create() made
    QString madeFile_; // embedded: the file it made (temporary until named)
    QString error_;
    QString failedStatement_;
};
