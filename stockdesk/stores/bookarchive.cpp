#include "bookarchive.h"

#include "bookidentity.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "schema.h"
#include "sqlitebookfile.h"

#include <QCollator>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

// Runs `work` on a thread of its own while the caller's event loop goes on; `tick` runs every
// few tens of milliseconds on the caller's thread and once at the end.
bool runWorker(const std::function<bool()> &work, const std::function<void()> &tick) {
    bool result = false;
    QThread *thread = QThread::create([&] { result = work(); });
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { tick(); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    timer.start();
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    tick();
    return result;
}

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString messages; // what the tool said besides its progress
};

// Starts a client tool without a shell, its arguments as a list, and waits for it while the
// caller's event loop goes on. Every line it writes to stderr goes to `onLine`; its standard
// output is kept in `output` (or thrown away when `output` is null).
ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                const std::function<void(const QString &)> &onLine, QByteArray *output) {
    ToolRun run;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    if (!output)
        p.setStandardOutputFile(QProcess::nullDevice());
    QStringList said;
    QByteArray pending;
    auto readErr = [&] {
        pending += p.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            if (onLine)
                onLine(line);
            // Progress lines say what is being done; the rest says what went wrong.
            static const QRegularExpression progress(
                u"^pg_(dump|restore): (reading|identifying|saving|dumping|processing|creating|"
                u"executing|connecting|implied|last built-in|flagging|finding|started|finished|"
                u"launching|from TOC|dropping)"_s);
            if (!progress.match(line).hasMatch())
                said << line;
        }
    };
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyReadStandardError, &loop, readErr);
    if (output)
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop,
                         [&] { *output += p.readAllStandardOutput(); });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start();
    if (!p.waitForStarted()) {
        run.messages = p.errorString();
        return run;
    }
    run.started = true;
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    p.waitForFinished(-1);
    if (output)
        *output += p.readAllStandardOutput();
    pending += '\n';
    readErr();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (p.exitStatus() != QProcess::NormalExit)
        said << p.errorString();
    run.messages = said.join(u'\n');
    return run;
}

// The environment of a tool for the book's server: the password travels in its own file (see
// ToolPassword), not on the command line, and a lock held elsewhere ends the tool instead of
// stalling it.
QProcessEnvironment toolEnvironment(const BookArchive::ToolPassword &password) {
    QProcessEnvironment env = password.apply(QProcessEnvironment::systemEnvironment());
    env.insert(u"PGCONNECT_TIMEOUT"_s, u"10"_s);
    env.insert(u"PGOPTIONS"_s, u"-c lock_timeout=60000"_s);
    env.insert(u"PGAPPNAME"_s, u"stockdesk"_s);
    return env;
}

QStringList connectionArguments(const ConnectionString &cs) {
    // Every value in its "--option=value" form: none can be read as another option.
    QStringList args{u"--no-password"_s, u"--host="_s + cs.host(), u"--port="_s + QString::number(cs.port())};
    if (!cs.user.isEmpty())
        args << u"--username="_s + cs.user;
    return args;
}

// A file being written beside `file`, in the same folder so that the rename is atomic, under a
// name of its own; removed unless it was renamed into place.
class FileBeside {
public:
    explicit FileBeside(const QString &file) {
        const QFileInfo fi(file);
        temp_.setFileTemplate(fi.absolutePath() + u"/."_s + fi.fileName() + u".XXXXXX"_s);
    }
    bool create(QString *error) {
        if (!temp_.open()) {
            *error = temp_.errorString();
            return false;
        }
        // Closed at once: the writer opens it itself, and a descriptor of ours closed later would
        // drop SQLite's locks on it.
        temp_.close();
        return true;
    }
    QString path() const { return temp_.fileName(); }
    bool moveTo(const QString &file, QString *error) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(path().toStdU16String()),
                                std::filesystem::path(file.toStdU16String()), ec);
        if (ec) {
            *error = QString::fromLocal8Bit(ec.message());
            return false;
        }
        temp_.setAutoRemove(false);
        return true;
    }

private:
    QTemporaryFile temp_;
};

QString sqliteBookFile(TdmPublic &dm) {
    return dm.database().databaseName();
}

// The book's tables as the archive lists them: "TABLE" entries, and "TABLE DATA" entries.
void readToc(const QByteArray &toc, QSet<QString> *tables, QSet<QString> *data) {
    static const QRegularExpression entry(uR"(^\d+;\s+\d+\s+\d+\s+(TABLE DATA|TABLE)\s+(\S+)\s+(\S+))"_s);
    for (const QByteArray &raw : toc.split('\n')) {
        const auto m = entry.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        (m.captured(1) == u"TABLE"_s ? tables : data)->insert(m.captured(3).toLower());
    }
}

QString copyUnescape(const QString &field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\' || i + 1 >= field.size()) {
            out += field[i];
            continue;
        }
        const QChar c = field[++i];
        out += c == u't' ? u'\t' : c == u'n' ? u'\n' : c == u'r' ? u'\r' : c;
    }
    return out;
}

// The rows of tabBookMeta in the text pg_restore writes for it (a COPY block).
void readMeta(const QByteArray &script, QString *bookId, QString *bookNo) {
    bool inside = false;
    for (const QByteArray &raw : script.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!inside) {
            inside = line.startsWith(u"COPY "_s) && line.contains(u".tabbookmeta "_s, Qt::CaseInsensitive);
            continue;
        }
        if (line == u"\\."_s)
            break;
        const QStringList f = line.split(u'\t');
        if (f.size() < 2)
            continue;
        if (f[0] == u"BookId"_s)
            *bookId = copyUnescape(f[1]);
        else if (f[0] == u"BookNo"_s)
            *bookNo = copyUnescape(f[1]);
    }
}

bool hasEveryTable(const QStringList &present) {
    for (const QString &t : Schema::tableNames())
        if (!present.contains(t, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

BookArchive::ToolPassword::ToolPassword(const QString &password) {
    if (password.isEmpty())
        return;
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/stockdesk-pgpass-XXXXXX"_s);
    // QTemporaryFile makes its files for the owner only; said here all the same, before a byte
    // of the password is written.
    const QByteArray bytes = (line(password) + u'\n').toUtf8();
    if (!file_->open() || !file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file_->write(bytes) != bytes.size() || !file_->flush()) {
        error_ = u"口令文件不能写入: "_s + file_->errorString();
        file_.reset();
        return;
    }
    file_->close();
}

BookArchive::ToolPassword::~ToolPassword() = default;

QString BookArchive::ToolPassword::filePath() const {
    return file_ ? file_->fileName() : QString();
}

QProcessEnvironment BookArchive::ToolPassword::apply(QProcessEnvironment env) const {
    env.remove(u"PGPASSWORD"_s);
    env.remove(u"PGPASSFILE"_s);
    if (file_)
        env.insert(u"PGPASSFILE"_s, file_->fileName());
    else // no password: no file of the user's may offer one either
        env.insert(u"PGPASSFILE"_s, QProcess::nullDevice());
    return env;
}

QString BookArchive::ToolPassword::line(const QString &password) {
    QString escaped;
    for (const QChar c : password) {
        if (c == u'\\' || c == u':')
            escaped += u'\\';
        escaped += c;
    }
    return u"*:*:*:*:"_s + escaped;
}

bool BookArchive::fail(const QString &why) {
    error_ = why;
    return false;
}

void BookArchive::report(const QString &step, qint64 done, qint64 total) {
    if (progress_)
        progress_(step, done, total);
}

QString BookArchive::toolPath(const QString &name) {
    // Debian keeps every installed client under /usr/lib/postgresql/<version>/bin; the newest
    // reads every older archive and speaks to every older server.
    QDir lib(u"/usr/lib/postgresql"_s);
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &v : std::as_const(versions)) {
        const QFileInfo tool(lib.filePath(v + u"/bin/"_s + name));
        if (tool.isExecutable())
            return tool.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool BookArchive::backup(const QString &file) {
    error_.clear();
    if (!dm_.database().isOpen())
        return fail(u"数据库未连接"_s);
    // Absolute: a name starting with "-" can then never read as a tool's option.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (dm_.engine() == TdmPublic::Engine::SQLite)
        return backupSqlite(path);
    return backupPostgres(path);
}

BookArchive::Verdict BookArchive::check(const QString &file) {
    error_.clear();
    Verdict v;
    if (!dm_.database().isOpen()) {
        v.detail = u"数据库未连接"_s;
        return v;
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    v = dm_.engine() == TdmPublic::Engine::SQLite ? checkSqlite(path) : checkPostgres(path);
    if (v.kind != Verdict::Kind::Ok)
        return v;
    BookIdentity identity(dm_);
    if (!identity.read(&v.bookId)) {
        v.kind = Verdict::Kind::Unreadable;
        v.detail = identity.error();
        return v;
    }
    if (v.fileBookId.isEmpty() || v.bookId.isEmpty())
        v.kind = Verdict::Kind::Unverified;
    else if (v.fileBookId != v.bookId)
        v.kind = Verdict::Kind::OtherBook;
    return v;
}

bool BookArchive::restore(const QString &file, const Verdict &verdict) {
    error_.clear();
    if (!verdict.restorable())
        return fail(u"备份文件未通过检查"_s);
    const QString path = QFileInfo(file).absoluteFilePath();
    if (dm_.engine() == TdmPublic::Engine::SQLite)
        return restoreSqlite(path, verdict);
    if (dm_.engine() == TdmPublic::Engine::PostgreSQL)
        return restorePostgres(path, verdict);
    return fail(u"数据库未连接"_s);
}

bool BookArchive::reopen() {
    const QString conn = dm_.ConnString;
    dm_.Connected = dm_.ConnectDB(conn);
    return dm_.Connected;
}

// --- Embedded books ---------------------------------------------------------------------------

bool BookArchive::backupSqlite(const QString &file) {
    const QString book = sqliteBookFile(dm_);
    FileBeside temp(file);
    QString why;
    if (!temp.create(&why))
        return fail(u"备份文件不能写入: "_s + why);
    SqliteBookFile::Counter counter;
    const bool copied =
        runWorker([&] { return SqliteBookFile::copy(book, false, temp.path(), counter, &why); },
                  [&] { report(backupStep(), counter.done, counter.total); });
    if (!copied)
        return fail(why);
    if (!temp.moveTo(file, &why))
        return fail(u"备份文件不能写入: "_s + why);
    return true;
}

BookArchive::Verdict BookArchive::checkSqlite(const QString &file) {
    Verdict v;
    const SqliteBookFile::Header h = SqliteBookFile::readHeader(file);
    if (!h.readable) {
        v.detail = h.error;
        return v;
    }
    if (h.postgresDump) {
        v.kind = Verdict::Kind::OtherEngine;
        return v;
    }
    if (!h.sqlite) {
        v.kind = Verdict::Kind::NotABackup;
        return v;
    }
    if (!h.complete) {
        v.kind = Verdict::Kind::Incomplete;
        return v;
    }
    SqliteBookFile::Contents c;
    runWorker(
        [&] {
            c = SqliteBookFile::inspect(file, true);
            return c.opened;
        },
        [&] { report(checkStep(), 0, 0); });
    v.detail = c.error;
    if (!c.opened || !c.sound) {
        v.kind = Verdict::Kind::Incomplete;
        return v;
    }
    if (!hasEveryTable(c.tables)) {
        v.kind = Verdict::Kind::NotABackup;
        return v;
    }
    v.kind = Verdict::Kind::Ok;
    v.fileBookId = c.bookId;
    v.fileBookNo = c.bookNo;
    return v;
}

bool BookArchive::restoreSqlite(const QString &file, const Verdict &verdict) {
    const QString book = sqliteBookFile(dm_);
    FileBeside temp(book);
    QString why;
    if (!temp.create(&why))
        return fail(u"帐套文件夹不能写入: "_s + why);

    // The copy beside the book, checked as a whole before it may replace anything.
    SqliteBookFile::Counter counter;
    SqliteBookFile::Contents copy;
    const bool ready = runWorker(
        [&] {
            if (!SqliteBookFile::copy(file, true, temp.path(), counter, &why))
                return false;
            copy = SqliteBookFile::inspect(temp.path(), true);
            if (!copy.opened || !copy.sound || !hasEveryTable(copy.tables)) {
                why = u"备份文件不完整或已损坏: "_s + copy.error;
                return false;
            }
            if (copy.bookId != verdict.fileBookId) {
                why = u"备份文件在检查之后被改动过"_s;
                return false;
            }
            // A backup made before books carried an identity takes the book's own.
            if (copy.bookId.isEmpty() && !verdict.bookId.isEmpty())
                return SqliteBookFile::stamp(temp.path(), verdict.bookId, &why);
            return true;
        },
        [&] { report(restoreStep(), counter.done, counter.total); });
    if (!ready)
        return fail(why);

    // The copy was made for its owner only; the book keeps the mode it had (a book shared by the
    // accounts of one group stays readable and writable to them).
    const QFileDevice::Permissions mode = QFileInfo(book).permissions();
    if (mode && !QFile::setPermissions(temp.path(), mode))
        return fail(u"帐套文件的权限不能设置: "_s + temp.path());

    dm_.CloseDB();
    bool replaced = SqliteBookFile::takeOver(book, &why) && temp.moveTo(book, &why);
    if (replaced) {
        // Nothing of the old file's log may be read into the new one.
        for (const QString &suffix : {u"-wal"_s, u"-shm"_s})
            QFile::remove(book + suffix);
    }
    if (!reopen())
        return fail(replaced ? u"恢复后帐套数据库不能打开"_s : why + u"\n帐套数据库不能重新打开"_s);
    return replaced || fail(why);
}

// --- PostgreSQL books -------------------------------------------------------------------------

bool BookArchive::backupPostgres(const QString &file) {
    const ConnectionString cs = ConnectionString::parse(dm_.ConnString);
    if (!Schema::isValidDatabaseName(cs.database))
        return fail(u"帐套数据库名称无效: "_s + cs.database);
    const QString tool = toolPath(u"pg_dump"_s);
    if (tool.isEmpty())
        return fail(u"找不到 PostgreSQL 的备份程序 pg_dump"_s);
    qint64 tables = 0;
    {
        QSqlQuery q = dm_.storeQuery();
        if (dm_.run(q, u"SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()"_s) && q.next())
            tables = q.value(0).toLongLong();
    }
    FileBeside temp(file);
    QString why;
    if (!temp.create(&why))
        return fail(u"备份文件不能写入: "_s + why);
    const ToolPassword password(cs.password);
    if (!password.ok())
        return fail(password.error());
    qint64 done = 0;
    report(backupStep(), 0, tables);
    const ToolRun run = runTool(
        tool,
        QStringList{u"--format=custom"_s, u"--verbose"_s, u"--file="_s + temp.path(),
                    u"--dbname="_s + cs.database}
            << connectionArguments(cs),
        toolEnvironment(password),
        [&](const QString &line) {
            if (line.contains(u"dumping contents of table"_s))
                report(backupStep(), qMin(++done, tables), tables);
        },
        nullptr);
    if (!run.started)
        return fail(u"pg_dump 不能启动: "_s + run.messages);
    if (run.exitCode != 0 || QFileInfo(temp.path()).size() == 0)
        return fail(run.messages.isEmpty() ? u"pg_dump 失败"_s : run.messages);
    if (!temp.moveTo(file, &why))
        return fail(u"备份文件不能写入: "_s + why);
    return true;
}

BookArchive::Verdict BookArchive::checkPostgres(const QString &file) {
    Verdict v;
    const SqliteBookFile::Header h = SqliteBookFile::readHeader(file);
    if (!h.readable) {
        v.detail = h.error;
        return v;
    }
    if (h.sqlite) {
        v.kind = Verdict::Kind::OtherEngine;
        return v;
    }
    if (!h.postgresDump) {
        v.kind = Verdict::Kind::NotABackup;
        return v;
    }
    const QString tool = toolPath(u"pg_restore"_s);
    if (tool.isEmpty()) {
        v.detail = u"找不到 PostgreSQL 的恢复程序 pg_restore"_s;
        return v;
    }
    // Reading an archive needs no server and no password.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    report(checkStep(), 0, 0);
    QByteArray toc;
    ToolRun run = runTool(tool, {u"--list"_s, file}, env, {}, &toc);
    if (!run.started) {
        v.detail = run.messages;
        return v;
    }
    if (run.exitCode != 0) {
        v.kind = Verdict::Kind::Incomplete;
        v.detail = run.messages;
        return v;
    }
    QSet<QString> tables, data;
    readToc(toc, &tables, &data);
    for (const QString &t : Schema::tableNames()) {
        if (!tables.contains(t.toLower())) {
            v.kind = Verdict::Kind::NotABackup;
            return v;
        }
    }
    v.dataEntries = int(data.size());
    if (data.contains(BookIdentity::tableName().toLower())) {
        QByteArray rows;
        run = runTool(
            tool,
            {u"--data-only"_s, u"--table="_s + BookIdentity::tableName().toLower(), u"--file=-"_s, file}, env,
            {}, &rows);
        if (run.exitCode != 0) {
            v.kind = Verdict::Kind::Incomplete;
            v.detail = run.messages;
            return v;
        }
        readMeta(rows, &v.fileBookId, &v.fileBookNo);
    }
    // Every part read through once: an archive cut short or damaged fails here, before anything
    // of the book is touched.
    qint64 done = 0;
    run = runTool(
        tool, {u"--verbose"_s, u"--file=-"_s, file}, env,
        [&](const QString &line) {
            if (line.contains(u"processing data for table"_s))
                report(checkStep(), qMin<qint64>(++done, v.dataEntries), v.dataEntries);
        },
        nullptr);
    if (run.exitCode != 0) {
        v.kind = Verdict::Kind::Incomplete;
        v.detail = run.messages;
        return v;
    }
    v.kind = Verdict::Kind::Ok;
    return v;
}

bool BookArchive::restorePostgres(const QString &file, const Verdict &verdict) {
    const ConnectionString cs = ConnectionString::parse(dm_.ConnString);
    if (!Schema::isValidDatabaseName(cs.database))
        return fail(u"帐套数据库名称无效: "_s + cs.database);
    const QString tool = toolPath(u"pg_restore"_s);
    if (tool.isEmpty())
        return fail(u"找不到 PostgreSQL 的恢复程序 pg_restore"_s);
    const ToolPassword password(cs.password);
    if (!password.ok())
        return fail(password.error());

    // The restore reads a copy of its own, checked again: the file the user agreed to may have
    // been replaced since it was checked (while the question was open), and the copy cannot be.
    QTemporaryFile copy(QDir::tempPath() + u"/stockdesk-restore-XXXXXX"_s);
    {
        QFile source(file);
        if (!copy.open() || !source.open(QIODevice::ReadOnly))
            return fail(u"备份文件不能读取: "_s +
                        (copy.isOpen() ? source.errorString() : copy.errorString()));
        QByteArray chunk;
        while (!(chunk = source.read(1 << 20)).isEmpty())
            if (copy.write(chunk) != chunk.size())
                return fail(u"备份文件不能复制: "_s + copy.errorString());
        if (source.error() != QFileDevice::NoError || !copy.flush())
            return fail(u"备份文件不能读取: "_s + source.errorString());
        copy.close();
    }
    const Verdict again = checkPostgres(copy.fileName());
    if (again.kind != Verdict::Kind::Ok || again.fileBookId != verdict.fileBookId ||
        again.fileBookNo != verdict.fileBookNo)
        return fail(u"备份文件在检查之后被改动过，没有恢复。"_s);

    dm_.CloseDB();
    // What taking the database offline did: every other session on it ends (their next statement
    // fails until they reconnect), so none holds a lock the restore waits for.
    if (dm_.OpenMaster()) {
        dm_.ExecLocal(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      u"WHERE datname = ? AND pid <> pg_backend_pid()"_s,
                      1, {cs.database});
        dm_.qryLocal().finish();
    }
    qint64 done = 0;
    const qint64 total = again.dataEntries;
    report(restoreStep(), 0, total);
    // One transaction: the book's objects are dropped and made again from the archive, or, when
    // anything fails, the book stays exactly as it was.
    const ToolRun run = runTool(
        tool,
        QStringList{u"--single-transaction"_s, u"--exit-on-error"_s, u"--clean"_s, u"--if-exists"_s,
                    u"--no-owner"_s, u"--no-acl"_s, u"--verbose"_s, u"--dbname="_s + cs.database}
            << connectionArguments(cs) << copy.fileName(),
        toolEnvironment(password),
        [&](const QString &line) {
            if (line.contains(u"processing data for table"_s))
                report(restoreStep(), qMin(++done, total), total);
        },
        nullptr);
    const bool restored = run.started && run.exitCode == 0;
    if (!reopen())
        return fail((restored ? QString() : run.messages + u'\n') + u"帐套数据库不能重新打开"_s);
    if (!restored)
        return fail(run.started ? run.messages : u"pg_restore 不能启动: "_s + run.messages);
    // An archive without an identity left the book's own table alone; a book that had none takes
    // the archive's.
    return true;
}
