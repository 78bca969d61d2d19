/*
 * Owns two named database connections, one to the book and one for maintenance, and runs
 * statements through them. ConnectDB and ConnectLocal open either a SQLite file under Books/ or a
 * PostgreSQL server through openConnection, and resetQueries rebuilds the four shared book queries
 * each time the book connection changes. exec is the single execution path behind every Exec* call
 * and run(): it checks bound text, reuses a prepared statement per query through prepared_, writes
 * the trace file, sets lastError_ and calls the error reporter. BeginTrans, CommitTrans and
 * RollbackTrans keep a nesting depth so that only the outermost level reaches the engine, and
 * SaveTransaction ties that to a scope.
 */
#include "dmpublic.h"

#include "connectionstring.h"
#include "gbk.h"
#include "programfolder.h"
#include "textcheck.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

// Global instance; the destructor clears it only when it points at the object being destroyed.
TdmPublic *dmPublic = nullptr;
// Size in bytes at which traceLine rotates Bak.Txt; it is not const, so it can be changed at run
// time.
qint64 TdmPublic::traceLimit = 8 * 1024 * 1024;

namespace {

// Gives a connection name unique to each call: the prefix, a dash and a fresh UUID. Several
// TdmPublic objects and the probe threads of checkServer therefore never share a QSqlDatabase
// connection name.
QString newConnectionName(const char *what) {
    return QStringLiteral("%1-%2").arg(QLatin1String(what),
                                       QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

// resetQueries creates the query objects before any connection exists, bound to no database, so
// qryCom1() and the other accessors can be dereferenced right away.
TdmPublic::TdmPublic(QObject *parent)
    : QObject(parent), dbConnName_(newConnectionName("acnDB")),
      localConnName_(newConnectionName("acnLocal")) {
    resetQueries();
}

// Each query is destroyed before removeDatabase is called for its connection, because Qt warns
// about removing a connection that is still in use.
TdmPublic::~TdmPublic() {
    CloseDB();
    qryLocal_.reset();
    if (QSqlDatabase::contains(localConnName_)) {
        QSqlDatabase::database(localConnName_, false).close();
        QSqlDatabase::removeDatabase(localConnName_);
    }
    qryCom1_.reset();
    qryCom2_.reset();
    qryCom3_.reset();
    qrySysExt_.reset();
    if (QSqlDatabase::contains(dbConnName_))
        QSqlDatabase::removeDatabase(dbConnName_);
    if (dmPublic == this)
        dmPublic = nullptr;
}

// Replaces the four book queries with fresh ones on the book connection, or on an invalid database
// when none is registered.
void TdmPublic::resetQueries() {
    const QSqlDatabase db =
        QSqlDatabase::contains(dbConnName_) ? QSqlDatabase::database(dbConnName_, false) : QSqlDatabase();
    auto make = [&db]() {
        auto q = std::make_unique<QSqlQuery>(db);
        // Money columns come back as exact decimal text, never through a double.
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        return q;
    };
    // prepared_ is keyed by query address, and a new query may get an old one's address; without
    // clearing, it would be taken to hold the old prepared statement.
    prepared_.clear();
    qryCom1_ = make();
    qryCom2_ = make();
    qryCom3_ = make();
    qrySysExt_ = make();
    // qryLocal_ belongs to the maintenance connection, which ConnectLocal manages, so here it is
    // only created when it does not exist yet.
    if (!qryLocal_) {
        qryLocal_ = std::make_unique<QSqlQuery>(QSqlDatabase());
    }
}

QString TdmPublic::findLocalIP() {
    // The first IPv4 address of the host name, as the workstation is known on the network;
    // failing that, the first non-loopback IPv4 address of an interface that is up.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    // Last resort: any IPv4 address of the host name, loopback included. The result is empty when
    // the host has no IPv4 address at all.
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    }
    return {};
}

// LocalIP is filled in either way. With no chooser, or a chooser that declines, nothing is
// connected and Connected becomes false.
bool TdmPublic::StartUp(const BookChooser &chooser) {
    LocalIP = findLocalIP();
    QString conn, db;
    if (!chooser || !chooser(conn, db))
        return Connected = false;
    ConnString = conn;
    DBName = db;
    Connected = ConnectDB(ConnString);
    return Connected;
}

// No check of the name here; openConnection validates an embedded book's name before it builds
// this path.
QString TdmPublic::bookFilePath(const QString &database) {
    return kit::ProgramFolder::path() + QStringLiteral("Books/") + database + QStringLiteral(".sqlite");
}

// Registers and opens a connection under the book name, or under the local name when maintenance
// is set. engineOut must not be null and is written only on success. On failure lastError_ holds
// the reason, and the connection stays registered but closed.
bool TdmPublic::openConnection(QSqlDatabase &db, const QString &connString, bool maintenance,
                               Engine *engineOut) {
    const ConnectionString cs = ConnectionString::parse(connString);
    if (cs.isEmbedded()) {
        // A book name must stay a plain file name inside Books/.
        if (cs.database.isEmpty() || cs.database.contains(u'/') || cs.database.contains(u'\\') ||
            cs.database.startsWith(u'.')) {
            // Names such as "../x" or ".hidden" are refused before any connection is registered.
            lastError_ = QStringLiteral("帐套数据库名称无效");
            return false;
        }
        const QString file = bookFilePath(cs.database);
        // Creates the Books folder on first use, so that SQLite can create the book's file inside
        // it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), maintenance ? localConnName_ : dbConnName_);
        db.setDatabaseName(file);
        // A statement waits up to 10 seconds for another process's lock before it fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            lastError_ = db.lastError().text();
            return false;
        }
        QSqlQuery p(db);
        // WAL lets several local processes read while one writes.
        p.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        p.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Reports over a book of a million movement lines look products up all over the file;
        // 32 MiB of page cache (the default is 2 MiB) keeps those lookups in memory.
        p.exec(QStringLiteral("PRAGMA cache_size=-32768"));
        *engineOut = Engine::SQLite;
        return true;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), maintenance ? localConnName_ : dbConnName_);
    db.setHostName(cs.host());
    db.setPort(cs.port());
    db.setUserName(cs.user);
    db.setPassword(cs.password);
    // The maintenance connection always uses the database postgres, and so does a book connection
    // whose string names no database.
    db.setDatabaseName(maintenance || cs.database.isEmpty() ? QStringLiteral("postgres") : cs.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
    if (!db.open()) {
        lastError_ = connectionFailureText(connString, db.lastError().text());
        return false;
    }
    QSqlQuery p(db);
    // Keeps notices below warning level out of the driver's messages.
    p.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    *engineOut = Engine::PostgreSQL;
    return true;
}

// Chooses the message by searching the engine's text for fixed fragments, ignoring case, in this
// order: log-in refusals, missing database, timeout, unreachable server, then a generic text. The
// order decides overlapping texts: one holding both "timed out" and "could not connect" gets the
// timeout message.
QString TdmPublic::connectionFailureText(const QString &connString, const QString &engineText) {
    const ConnectionString cs = ConnectionString::parse(connString);
    const QString server = QStringLiteral("%1:%2").arg(cs.host()).arg(cs.port());
    const QString said = engineText.trimmed();
    auto has = [&said](const char *words) {
        return said.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    QString text;
    // An unknown role is treated like a wrong user name or password.
    if (has("password authentication failed") || has("no password supplied") ||
        has("authentication failed") || (has("role \"") && has("does not exist")))
        text =
            QStringLiteral("数据库服务器 %1 拒绝登录：用户名“%2”或口令不对。\n请检查这个帐套的用户名和口令。")
                .arg(server, cs.user);
    else if (has("database \"") && has("does not exist"))
        text = QStringLiteral("数据库服务器 %1 上没有帐套数据库“%2”。").arg(server, cs.database);
    else if (has("timeout expired") || has("timed out"))
        text = QStringLiteral("数据库服务器 %1 在 %2 秒内没有应答，已放弃连接。\n服务器可能过忙、已停止响应，"
                              "或者网络不通；请稍后再试，或请管理员检查服务器。")
                   .arg(server)
                   .arg(kConnectTimeoutSeconds);
    else if (has("connection refused") || has("could not translate host name") || has("no route to host") ||
             has("network is unreachable") || has("could not connect") || has("name or service not known"))
        text = QStringLiteral("连接不上数据库服务器 %1：服务器没有运行，地址或端口不对，或者网络不通。")
                   .arg(server);
    else
        text = QStringLiteral("连接数据库服务器 %1 失败。").arg(server);
    // The engine's trimmed text follows after a blank line, in full-width parentheses; when it is
    // empty, only the message is returned.
    return said.isEmpty() ? text : text + QStringLiteral("\n\n（") + said + QStringLiteral("）");
}

// The lambda captures cs, connString and failure by reference; this holds because wait() returns
// before those locals go out of scope.
QString TdmPublic::checkServer(const QString &connString) {
    const ConnectionString cs = ConnectionString::parse(connString);
    if (cs.isEmbedded())
        return {};
    QString failure;
    // The connection lives and dies on the worker thread: a connection belongs to the thread
    // that made it.
    QThread *worker = QThread::create([&] {
        const QString name = newConnectionName("probe");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(cs.host());
            db.setPort(cs.port());
            db.setUserName(cs.user);
            db.setPassword(cs.password);
            db.setDatabaseName(cs.database.isEmpty() ? QStringLiteral("postgres") : cs.database);
            db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
            if (!db.open())
                failure = connectionFailureText(connString, db.lastError().text());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Skips the loop when the thread has already finished.
    if (!worker->isFinished())
        loop.exec();
    // wait() makes sure the thread has fully returned before the thread object is deleted and the
    // captured locals are read.
    worker->wait();
    delete worker;
    return failure;
}

// The previous book connection is always dropped first, even when the new one then fails.
// ConnString keeps the requested string, and on failure engine_ stays None. resetQueries rebinds
// the shared queries to the new connection.
bool TdmPublic::ConnectDB(const QString &connString) {
    CloseDB();
    ConnString = connString;
    QSqlDatabase db;
    Engine e = Engine::None;
    const bool ok = openConnection(db, connString, false, &e);
    engine_ = ok ? e : Engine::None;
    resetQueries();
    return ok;
}

// The old local query is detached from its connection, and its prepared_ entry is dropped, before
// that connection is closed and removed.
bool TdmPublic::ConnectLocal(const QString &connString) {
    prepared_.remove(qryLocal_.get());
    qryLocal_ = std::make_unique<QSqlQuery>(QSqlDatabase());
    if (QSqlDatabase::contains(localConnName_)) {
        QSqlDatabase::database(localConnName_, false).close();
        QSqlDatabase::removeDatabase(localConnName_);
    }
    QSqlDatabase db;
    Engine e = Engine::None;
    const ConnectionString cs = ConnectionString::parse(connString);
    bool ok;
    if (cs.isEmbedded()) {
        // The embedded engine has no server: its maintenance connection is an in-memory
        // database, from which a book's file can be attached.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), localConnName_);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ok = db.open();
        e = Engine::SQLite;
    } else {
        ok = openConnection(db, connString, true, &e);
    }
    localEngine_ = ok ? e : Engine::None;
    // qryLocal_ is rebuilt on the new connection even on failure, so it is never null after this
    // call.
    qryLocal_ = std::make_unique<QSqlQuery>(db);
    return ok;
}

// An open transaction of any nesting depth is rolled back before the connection goes away.
void TdmPublic::CloseDB() {
    if (transDepth_ > 0) {
        transDepth_ = 1;
        RollbackTrans();
    }
    // With no book connection registered, the queries and engine_ are left as they are.
    if (!QSqlDatabase::contains(dbConnName_))
        return;
    qryCom1_.reset();
    qryCom2_.reset();
    qryCom3_.reset();
    qrySysExt_.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(dbConnName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(dbConnName_);
    engine_ = Engine::None;
    // The shared queries stay usable objects, bound to no database.
    resetQueries();
}

// Opens the maintenance connection for the current ConnString and fails exactly when ConnectLocal
// does.
bool TdmPublic::OpenMaster() {
    if (!ConnectLocal(ConnString))
        return false;
    // "use master": the PostgreSQL maintenance connection is already on "postgres", and the
    // embedded one has nothing to switch to.
    return true;
}

QSqlDatabase TdmPublic::database() const {
    return QSqlDatabase::contains(dbConnName_) ? QSqlDatabase::database(dbConnName_, false) : QSqlDatabase();
}

QString TdmPublic::traceFilePath() {
    return kit::ProgramFolder::filePath(QStringLiteral("Bak.Txt"));
}

void TdmPublic::traceLine(const QString &prefix, const QString &statement) {
    // One line a statement, GBK like every file of the program folder; a failure to write is
    // not reported.
    const QString path = traceFilePath();
    // Reopens when the trace path changed or the file was deleted while open, so that writes do
    // not go to a file that no longer has a name.
    if (trace_.isOpen() && (trace_.fileName() != path || !QFileInfo::exists(path)))
        trace_.close();
    // Rotation: once the open file reaches traceLimit, it becomes Bak.1.Txt, replacing the
    // previous one, and a fresh Bak.Txt is opened below. Only one older generation is kept.
    if (trace_.isOpen() && trace_.size() >= traceLimit) {
        trace_.close();
        const QString old = kit::ProgramFolder::filePath(QStringLiteral("Bak.1.Txt"));
        QFile::remove(old);
        QFile::rename(path, old);
    }
    if (!trace_.isOpen()) {
        trace_.setFileName(path);
        if (!trace_.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    QString line = statement;
    // Line breaks inside the statement become spaces, so each statement stays on one trace line.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    trace_.write(kit::Gbk::encode(QString(prefix + line + QStringLiteral("\r\n"))));
    // Flushed after every line, so the file holds each statement before the next one runs.
    trace_.flush();
}

// mode 1 keeps the result set open; any other mode finishes the query after success. Every failure
// returns false with lastError_ set. When errorBox is set and a reporter is installed, the
// reporter gets a title plus the statement and the reason.
bool TdmPublic::exec(QSqlQuery &q, const QString &statement, int mode, const QVariantList &params, bool trace,
                     bool errorBox) {
    // Releases any result set still open from the query's previous statement.
    q.finish();
    // Text that neither engine can store as given is refused here, before anything runs, with
    // the field named: one check for every store's values, alike on both engines.
    QString refusal;
    // The text check runs only when there are bound values. A refusal is traced and reported like
    // an engine failure, but nothing is sent to the engine.
    if (!params.isEmpty() && !TextCheck::check(statement, params, &refusal)) {
        if (trace)
            traceLine(QStringLiteral("F: "), statement);
        lastError_ = refusal;
        if (errorBox && errorReporter_)
            errorReporter_(QStringLiteral("Sql语句执行错误"), statement + QStringLiteral("\n\n") + refusal);
        return false;
    }
    bool ok;
    // exec(statement) replaces whatever the query held prepared, so the prepared_ entry is
    // forgotten first.
    if (params.isEmpty()) {
        prepared_.remove(&q);
        q.clear();
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        ok = q.exec(statement);
    } else {
        // A loop runs the same statement with other values: keep it prepared on the server
        // instead of preparing it anew for every row.
        // Another user of the query (RunSql) may have replaced its statement meanwhile.
        ok = prepared_.value(&q) == statement && q.lastQuery() == statement;
        if (!ok) {
            q.clear();
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            ok = q.prepare(statement);
            if (ok)
                prepared_.insert(&q, statement);
            else
                prepared_.remove(&q);
        }
        if (ok) {
            for (int i = 0; i < params.size(); ++i)
                q.bindValue(i, params.at(i));
            ok = q.exec();
            // A failed execution drops the entry, so the next call prepares the statement again.
            if (!ok)
                prepared_.remove(&q);
        }
    }
    if (ok && mode != 1)
        q.finish(); // execute only: no result set stays open
    if (ok) {
        if (trace)
            traceLine(QStringLiteral("T: "), statement);
        return true;
    }
    if (trace)
        traceLine(QStringLiteral("F: "), statement);
    lastError_ = errorText(q);
    if (errorBox && errorReporter_)
        errorReporter_(QStringLiteral("Sql语句执行错误"),
                       lastError_.isEmpty() ? statement : statement + QStringLiteral("\n\n") + lastError_);
    // The failed query is finished so that it holds no half-open result.
    q.finish();
    return false;
}

// Prefers the engine's own text and falls back to the driver's combined text when the engine gave
// none.
QString TdmPublic::errorText(const QSqlQuery &q) {
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// Forward-only means the driver keeps no rows for scrolling back; callers read once, with next().
QSqlQuery TdmPublic::storeQuery() const {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return q;
}

// Traced, never reported to the error reporter, and the result set stays open (mode 1). error
// falls back to the statement itself when the engine gave no text.
bool TdmPublic::run(QSqlQuery &q, const QString &statement, const QVariantList &params, QString *error) {
    const bool ok = exec(q, statement, 1, params, true, false);
    if (!ok && error)
        *error = lastError_.isEmpty() ? statement : lastError_;
    return ok;
}

// Of the five Exec* wrappers, only ExecCom1 sends failures to the error reporter. ExecSysExt and
// ExecLocal are the two that write no trace line.
bool TdmPublic::ExecCom1(const QString &statement, int mode, const QVariantList &params) {
    return exec(*qryCom1_, statement, mode, params, true, true);
}
bool TdmPublic::ExecCom2(const QString &statement, int mode, const QVariantList &params) {
    return exec(*qryCom2_, statement, mode, params, true, false);
}
bool TdmPublic::ExecCom3(const QString &statement, int mode, const QVariantList &params) {
    return exec(*qryCom3_, statement, mode, params, true, false);
}
bool TdmPublic::ExecSysExt(const QString &statement, int mode, const QVariantList &params) {
    return exec(*qrySysExt_, statement, mode, params, false, false);
}
bool TdmPublic::ExecLocal(const QString &statement, int mode, const QVariantList &params) {
    return exec(*qryLocal_, statement, mode, params, false, false);
}

// Runs on qrySysExt_, untraced and silent, so a failing log insert never shows a box. A null
// account or remark becomes an empty string, so those columns get text rather than NULL. The time
// comes from the workstation's clock, not the server's.
void TdmPublic::WriteOperLog(const QString &operType, const QString &winFlag, const QString &remark) {
    ExecSysExt(
        QStringLiteral("INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, Remark) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        0,
        {CurrentAcct.isNull() ? QString(u""_s) : CurrentAcct,
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), LocalIP, operType,
         winFlag, remark.isNull() ? QString(u""_s) : remark});
}

// A nested call only counts up. The outermost call needs an open book connection; if it fails, the
// depth stays 0.
bool TdmPublic::BeginTrans() {
    if (transDepth_ > 0) {
        ++transDepth_;
        return true;
    }
    QSqlDatabase db = database();
    if (!db.isOpen())
        return false;
    if (engine_ == Engine::SQLite) {
        // Take the write lock at the start: a save that reads before it writes would otherwise
        // fail with "database is locked" when another process wrote in between.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
    } else if (!db.transaction()) {
        return false;
    }
    transDepth_ = 1;
    return true;
}

bool TdmPublic::CommitTrans() {
    if (transDepth_ <= 0)
        return false;
    // Inner commits only count down and report success; the outermost commit decides the outcome.
    if (--transDepth_ > 0)
        return true;
    // Every shared book query is finished first, so that no result set stays open across the end
    // of the transaction.
    for (QSqlQuery *q : {qryCom1_.get(), qryCom2_.get(), qryCom3_.get(), qrySysExt_.get()})
        q->finish();
    if (engine_ == Engine::SQLite) {
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("COMMIT")))
            return true;
        // After a failed COMMIT, ROLLBACK is sent so the connection does not stay inside the
        // transaction; the depth is already 0.
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    QSqlDatabase db = database();
    if (db.commit())
        return true;
    db.rollback();
    return false;
}

void TdmPublic::RollbackTrans() {
    if (transDepth_ <= 0)
        return;
    // Any rollback, inner or outer, ends the whole transaction: the depth goes straight to 0, and
    // the outer levels' later CommitTrans calls return false.
    transDepth_ = 0;
    for (QSqlQuery *q : {qryCom1_.get(), qryCom2_.get(), qryCom3_.get(), qrySysExt_.get()})
        q->finish();
    if (engine_ == Engine::SQLite)
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    else
        database().rollback();
}

// Example: the lines "A", "GO", "B\r", " go " and "" give the batches "A\n" and "B\n". A GO line
// matches after trimming and regardless of case, and batches that are only whitespace are skipped.
bool TdmPublic::RunScript(const QString &script, QString *failed) {
    QStringList statements;
    QString current;
    const QStringList lines = script.split(u'\n');
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
            if (!current.trimmed().isEmpty())
                statements << current;
            current.clear();
        } else {
            current += line + u'\n';
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current;
    for (const QString &s : std::as_const(statements)) {
        // Each batch runs trimmed through ExecCom2: traced and without an error box, so reporting
        // is left to the caller through failed.
        if (!ExecCom2(s.trimmed(), 0)) {
            if (failed)
                *failed = s.trimmed() + QStringLiteral("\n") + qryCom2().lastError().text();
            return false;
        }
    }
    return true;
}

// Every engine other than PostgreSQL, None included, gets the SQLite form.
QString TdmPublic::serverNowStatement() const {
    return engine_ == Engine::PostgreSQL ? QStringLiteral("SELECT LOCALTIMESTAMP(0)")
                                         : QStringLiteral("SELECT datetime('now', 'localtime')");
}

// Null gives an empty string.
QString TdmPublic::dateText(const QVariant &value) {
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Any other value is cut to its first 10 characters, so a text of the form yyyy-MM-dd hh:mm:ss
    // keeps only its date part.
    return value.toString().left(10);
}

// started_ is false when dm is null or BeginTrans failed; commit() then returns false, and the
// destructor does nothing.
SaveTransaction::SaveTransaction(TdmPublic *dm) : dm_(dm) {
    started_ = dm_ && dm_->BeginTrans();
}

SaveTransaction::~SaveTransaction() {
    if (started_ && !done_)
        dm_->RollbackTrans();
}

bool SaveTransaction::commit() {
    if (!started_ || done_)
        return false;
    // done_ is set before committing, so the destructor does not roll back again after a failed
    // commit; for the outermost level, CommitTrans has already rolled back.
    done_ = true;
    return dm_->CommitTrans();
}

// False when the statement fails or returns no row, and value is then left untouched; otherwise
// value gets the first column of the first row.
bool TdmPublic::readServerClock(QVariant *value) {
    QSqlQuery q = storeQuery();
    if (!run(q, serverNowStatement()) || !q.next())
        return false;
    *value = q.value(0);
    return true;
}
