#pragma once

#include <QFile>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

// The data module: the one way stockdesk reaches a book's database. Statements are composed by
// the windows with "?" placeholders; every value from a user, a file or a grid travels in
// `params` as a bound value and never appears in the statement text or the trace.
//
// Engines: the embedded SQLite file of the book, or a PostgreSQL server for shared books; one set
// of portable statements serves both (COALESCE, CURRENT_TIMESTAMP, LIMIT, CREATE TEMP TABLE,
// UPDATE ... RETURNING).
class TdmPublic : public QObject {
    Q_OBJECT
public:
    enum class Engine { None, SQLite, PostgreSQL };

    explicit TdmPublic(QObject *parent = nullptr);
    ~TdmPublic() override;

    // Start-up: find LocalIP, let the chooser pick a book (the account-book dialog in the
    // program), connect. Returns the connected flag. A chooser returning false means the dialog
    // was closed otherwise: nothing is connected.
    using BookChooser = std::function<bool(QString &connString, QString &dbName)>;
    bool StartUp(const BookChooser &chooser);

    bool ConnectDB(const QString &connString);
    bool ConnectLocal(const QString &connString);
    void CloseDB();
    // acnLocal on the engine's maintenance connection (PostgreSQL: the database "postgres" of
    // the book's server; SQLite: a connection beside the book's file).
    bool OpenMaster();

    // mode 1 opens a result set; any other mode executes without one.
    bool ExecCom1(const QString &statement, int mode, const QVariantList &params = {});
    bool ExecCom2(const QString &statement, int mode, const QVariantList &params = {});
    bool ExecCom3(const QString &statement, int mode, const QVariantList &params = {});
    bool ExecSysExt(const QString &statement, int mode, const QVariantList &params = {});
    bool ExecLocal(const QString &statement, int mode, const QVariantList &params = {});

    // A store's statement on its own query (from storeQuery()): binds `params`, traces to Bak.Txt,
    // keeps a repeated statement prepared, never shows a box. On failure `error` gets the
    // engine's text. The result set stays open for reading.
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &params = {},
             QString *error = nullptr);
    // A forward-only query on the book's connection with exact numbers, for run().
    QSqlQuery storeQuery() const;
    // The engine's text of the last failed statement.
    QString lastError() const { return lastError_; }
    static QString errorText(const QSqlQuery &query);

    // Where ExecCom1 reports a failed statement (title, statement and reason); the program
    // installs one that shows the error box. Without one nothing is shown.
    using ErrorReporter = std::function<void(const QString &title, const QString &text)>;
    void setErrorReporter(const ErrorReporter &reporter) { errorReporter_ = reporter; }

    QSqlQuery &qryCom1() { return *qryCom1_; }
    QSqlQuery &qryCom2() { return *qryCom2_; }
    QSqlQuery &qryCom3() { return *qryCom3_; }
    QSqlQuery &qrySysExt() { return *qrySysExt_; }
    QSqlQuery &qryLocal() { return *qryLocal_; }

    void WriteOperLog(const QString &operType, const QString &winFlag, const QString &remark = QString());

    // One transaction around the statements of a save or a delete. Nested calls join the outer
    // transaction; only the outermost commit or rollback ends it.
    bool BeginTrans();
    bool CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return transDepth_ > 0; }

    // A creation script: statements separated by lines holding only "GO", run one by one
    // through ExecCom2. Stops at the first failure and names it in `failed`.
    bool RunScript(const QString &script, QString *failed = nullptr);

    Engine engine() const { return engine_; }
    bool isPostgres() const { return engine_ == Engine::PostgreSQL; }
    QSqlDatabase database() const;

    // The server's clock as a statement of the engine ("SELECT GETDATE()").
    QString serverNowStatement() const;
    // The server's clock as the engine returns it (a date-time or its text); false when it
    // cannot be read.
    bool readServerClock(QVariant *value);
    // A date column as "yyyy-mm-dd", whether the engine returned a date or a text.
    static QString dateText(const QVariant &value);

    // How long a server may take to accept a connection and answer its log-in before it is given
    // up (a server that accepts and never answers must not hold the program).
    static constexpr int kConnectTimeoutSeconds = 5;
    // What the user is told when a book's server refused or did not answer: a wrong user or
    // password, a database missing on the server, a server that cannot be reached and one that
    // does not answer each get their own words; the engine's own text follows.
    static QString connectionFailureText(const QString &connString, const QString &engineText);
    // A trial connection to a book's server on a thread of its own, while the caller's event
    // loop goes on (a dialog waiting for it stays responsive). Empty when the server let the
    // user in, else connectionFailureText(). The embedded engine has no server: always empty.
    static QString checkServer(const QString &connString);

    // Where the embedded engine keeps a book: Books/<database>.sqlite in the program folder.
    static QString bookFilePath(const QString &database);

    // The statement trace: Bak.Txt in the program folder, renamed to Bak.1.Txt when it passes
    // `traceLimit` bytes.
    static QString traceFilePath();
    static qint64 traceLimit;

    QString LocalIP;
    QString ConnString;
    QString DBName;
    bool Connected = false;
    QString CurrentAcct; // the logged-in account, set by the login

    static QString findLocalIP();

private:
    bool exec(QSqlQuery &q, const QString &statement, int mode, const QVariantList &params, bool trace,
              bool errorBox);
    void traceLine(const QString &prefix, const QString &statement);
    bool openConnection(QSqlDatabase &db, const QString &connString, bool maintenance, Engine *engineOut);
    void resetQueries();

    QString dbConnName_;
    QString localConnName_;
    Engine engine_ = Engine::None;
    Engine localEngine_ = Engine::None;
    int transDepth_ = 0;
    std::unique_ptr<QSqlQuery> qryCom1_, qryCom2_, qryCom3_, qrySysExt_, qryLocal_;
    QFile trace_;
    QHash<const QSqlQuery *, QString> prepared_; // statement each query holds prepared
    QString lastError_;
    ErrorReporter errorReporter_;
};

// The program's data module (created first at start-up; tests create their own).
extern TdmPublic *dmPublic;

// A save or delete of one document: begin on construction, commit() when every statement went
// through; leaving the scope without commit() rolls everything back.
class SaveTransaction {
public:
    explicit SaveTransaction(TdmPublic *dm);
    ~SaveTransaction();
    bool commit();
    bool started() const { return started_; }

    SaveTransaction(const SaveTransaction &) = delete;
    SaveTransaction &operator=(const SaveTransaction &) = delete;

private:
    TdmPublic *dm_;
    bool started_ = false;
    bool done_ = false;
};
