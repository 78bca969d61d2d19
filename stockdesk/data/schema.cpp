/*
 * Loads the per-engine creation script from a Qt resource and cuts it up by lines: "-- BEGIN GROUP
 * name" and "-- END GROUP" markers set off named groups, which script() leaves out and group()
 * extracts. Every batch goes through runInTransaction, which checks the connection, runs the text
 * with the data module's RunScript inside a SaveTransaction and commits only when every statement
 * ran. ensureCreated compares the connected book's tables with tableNames() to decide between
 * creating, leaving alone and refusing. upgrade re-runs the repeatable index statements, probes
 * and adds missing columns one at a time, and adds a unique index only where a duplicate probe
 * finds no repeat.
 */
#include "schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Markers are tested against trimmed lines with startsWith, so indented markers work; the text
// after "-- BEGIN GROUP " is the group name, and anything after "-- END GROUP" is ignored.
const QString kBeginGroup = QStringLiteral("-- BEGIN GROUP ");
const QString kEndGroup = QStringLiteral("-- END GROUP");

// Error pointers are optional throughout, so the message is written only when the caller passed
// one.
QString setError(QString *error, const QString &text) {
    if (error)
        *error = text;
    return text;
}

} // namespace

// The script lives in this static library; without an explicit reference the linker would drop
// the resource's object file from programs that link the library.
static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

QString Schema::resource(Engine engine) {
    // The static local's initialiser runs the resource registration exactly once, on the first
    // call; the comma expression exists only to give it a bool to initialise.
    static const bool initialised = (initSchemaResource(), true);
    Q_UNUSED(initialised);
    QString name;
    // Any other engine, including Engine::None, yields an empty script, which runInTransaction
    // reports as a missing script rather than running nothing.
    if (engine == Engine::SQLite)
        name = QStringLiteral(":/data/sql/create_sqlite.sql");
    else if (engine == Engine::PostgreSQL)
        name = QStringLiteral(":/data/sql/create_postgres.sql");
    else
        return {};
    QFile f(name);
    // An unreadable resource also gives an empty string, with the same outcome.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString Schema::group(const QString &text, const QString &name) {
    QString out;
    bool inside = false;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(kBeginGroup)) {
            // A BEGIN line for another group switches collection off, so groups need no END
            // between them; the name must match exactly, including case.
            inside = line.mid(kBeginGroup.size()).trimmed() == name;
            continue;
        }
        if (line.startsWith(kEndGroup)) {
            inside = false;
            continue;
        }
        // Marker lines themselves never reach the output, and kept lines keep their original
        // indentation.
        if (inside)
            out += raw + u'\n';
    }
    return out;
}

QString Schema::script(Engine engine) {
    const QString text = resource(engine);
    // Everything outside the named groups.
    QString out;
    bool inside = false;
    const QStringList lines = text.split(u'\n');
    // The inverse of group(): every group's lines are skipped whatever its name and whichever
    // engine is asked for.
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(kBeginGroup)) {
            inside = true;
            continue;
        }
        if (line.startsWith(kEndGroup)) {
            inside = false;
            continue;
        }
        if (!inside)
            out += raw + u'\n';
    }
    return out;
}

QString Schema::clearDataScript(Engine engine) {
    // On PostgreSQL only a call of the server-side function is sent; the trailing "GO" ends the
    // statement for RunScript.
    if (engine == Engine::PostgreSQL)
        return QStringLiteral("SELECT ClearData()\nGO\n");
    return group(resource(engine), QStringLiteral("ClearData"));
}

QString Schema::initDataScript(Engine engine) {
    if (engine == Engine::PostgreSQL)
        return QStringLiteral("SELECT InitData()\nGO\n");
    return group(resource(engine), QStringLiteral("InitData"));
}

const QStringList &Schema::tableNames() {
    // Twenty-three names; missingTables compares against them and ensureCreated uses their count
    // to tell an empty book from a partial one.
    static const QStringList names{
        QStringLiteral("TabOperRecord"), QStringLiteral("TabRule"),     QStringLiteral("TabStoreDuct"),
        QStringLiteral("tabAuthor"),     QStringLiteral("tabCheck"),    QStringLiteral("tabClient"),
        QStringLiteral("tabCltType"),    QStringLiteral("tabCrtCode"),  QStringLiteral("tabDuctIn"),
        QStringLiteral("tabGetTxt"),     QStringLiteral("tabGramCode"), QStringLiteral("tabMan"),
        QStringLiteral("tabOrder"),      QStringLiteral("tabOrderSub"), QStringLiteral("tabOrg"),
        QStringLiteral("tabPlace"),      QStringLiteral("tabPower"),    QStringLiteral("tabPrdtType"),
        QStringLiteral("tabProduct"),    QStringLiteral("tabStorage"),  QStringLiteral("tabDuctOut"),
        QStringLiteral("tabDuctOutSub"), QStringLiteral("TabIntro")};
    return names;
}

bool Schema::runInTransaction(TdmPublic *dm, const QString &statements, QString *error) {
    // Engine::None counts as not connected, the same as a null module.
    if (!dm || dm->engine() == Engine::None) {
        setError(error, QStringLiteral("数据库未连接"));
        return false;
    }
    // Whitespace-only text, for example from an unreadable resource, is refused instead of
    // committing an empty transaction.
    if (statements.trimmed().isEmpty()) {
        setError(error, QStringLiteral("建库脚本缺失"));
        return false;
    }
    // DDL is transactional on both engines: a failure half-way leaves the book untouched.
    SaveTransaction trans(dm);
    // Each early return after this point leaves the transaction uncommitted.
    if (!trans.started()) {
        setError(error, dm->database().lastError().text());
        return false;
    }
    QString failed;
    // RunScript fills `failed` with its error text, which becomes the caller's error unchanged.
    if (!dm->RunScript(statements, &failed)) {
        setError(error, failed);
        return false;
    }
    if (!trans.commit()) {
        setError(error, dm->database().lastError().text());
        return false;
    }
    return true;
}

bool Schema::create(TdmPublic *dm, QString *error) {
    // With a null dm the script is empty, but runInTransaction checks dm first, so the caller gets
    // "not connected" rather than "script missing".
    return runInTransaction(dm, dm ? script(dm->engine()) : QString(), error);
}

bool Schema::clearData(TdmPublic *dm, QString *error) {
    return runInTransaction(dm, dm ? clearDataScript(dm->engine()) : QString(), error);
}

bool Schema::initData(TdmPublic *dm, QString *error) {
    return runInTransaction(dm, dm ? initDataScript(dm->engine()) : QString(), error);
}

QStringList Schema::missingTables(TdmPublic *dm) {
    QStringList present;
    if (dm)
        present = dm->database().tables(QSql::Tables);
    QStringList missing;
    for (const QString &t : tableNames()) {
        if (!present.contains(t, Qt::CaseInsensitive))
            missing << t;
    }
    return missing;
}

bool Schema::ensureCreated(TdmPublic *dm, QString *error, bool *created) {
    if (created)
        *created = false;
    if (!dm || dm->engine() == Engine::None) {
        setError(error, QStringLiteral("数据库未连接"));
        return false;
    }
    const QStringList missing = missingTables(dm);
    // Three cases: nothing missing returns true at once; all 23 missing creates the book; anything
    // in between, say 3 missing out of 23, is refused and lists those 3.
    if (missing.isEmpty())
        return true;
    if (missing.size() != tableNames().size()) {
        setError(error,
                 QStringLiteral("帐套数据库不完整，缺少数据表: ") + missing.join(QStringLiteral(", ")));
        return false;
    }
    // Creation and seeding land together, so a book is never left created but empty.
    const bool ok = runInTransaction(dm, script(dm->engine()) + initDataScript(dm->engine()), error);
    // Reports creation only when the whole transaction committed.
    if (created)
        *created = ok;
    return ok;
}

QStringList Schema::upgradeStatements(Engine engine) {
    QStringList out;
    QString current;
    // Called at each "GO" line and once after the loop, so a final statement with no trailing "GO"
    // is still considered.
    auto take = [&] {
        // A statement's own comment lines go with it; only its first line of SQL counts.
        QStringList body;
        for (const QString &line : current.split(u'\n'))
            if (!line.trimmed().startsWith(QStringLiteral("--")) && !line.trimmed().isEmpty())
                body << line;
        const QString sql = body.join(u'\n').trimmed();
        // Comment and blank lines are removed before this test, so a statement preceded by its own
        // comment still matches. "CREATE UNIQUE INDEX" does not start with this prefix, so unique
        // indexes are left to uniqueIndexStatements.
        if (sql.startsWith(QStringLiteral("CREATE INDEX IF NOT EXISTS "), Qt::CaseInsensitive))
            out << sql;
        current.clear();
    };
    const QStringList lines = script(engine).split(u'\n');
    for (const QString &line : lines) {
        // A separator line matches in any case and with surrounding spaces, e.g. "  go ".
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            take();
        else
            current += line + u'\n';
    }
    take();
    return out;
}

namespace {

// Columns the script adds to tables of older books, in script order: table, column, type.
struct AddedColumn {
    const char *table;
    const char *column;
    const char *sqlite;
    const char *postgres;
};
// Each row is checked and added independently; the type column used depends on the connected
// engine.
constexpr AddedColumn kAddedColumns[] = {
    {"tabDuctOutSub", "StoreID", "INTEGER", "integer"},
    {"tabDuctOutSub", "StorePlaceID", "INTEGER", "integer"},
    {"tabDuctOutSub", "StoreState", "INTEGER", "smallint"},
    {"TabStoreDuct", "MoveSeq", "INTEGER", "bigint"},
    {"tabDuctOutSub", "MoveSeq", "INTEGER", "bigint"},
    {"tabOrderSub", "MoveSeq", "INTEGER", "bigint"},
};

// The probe returns no rows whatever the data; only whether the statement succeeds matters,
// because an unknown column makes it fail. The error text is discarded.
bool hasColumn(TdmPublic *dm, const QString &table, const QString &column) {
    // Never inside a transaction: a failed statement would end it on PostgreSQL.
    QSqlQuery q = dm->storeQuery();
    QString ignored;
    return dm->run(q,
                   QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                       QStringLiteral(" WHERE 1 = 0"),
                   {}, &ignored);
}

} // namespace

QStringList Schema::uniqueIndexStatements(Engine engine) {
    QStringList out;
    for (const QString &statement :
         script(engine).split(QRegularExpression(QStringLiteral("\\n\\s*GO\\s*\\n")))) {
        QStringList body;
        for (const QString &line : statement.split(u'\n'))
            if (!line.trimmed().startsWith(QStringLiteral("--")) && !line.trimmed().isEmpty())
                body << line;
        const QString sql = body.join(u'\n').trimmed();
        if (sql.startsWith(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS "), Qt::CaseInsensitive))
            out << sql;
    }
    return out;
}

bool Schema::upgrade(TdmPublic *dm, QString *error) {
    if (!dm || dm->engine() == Engine::None) {
        setError(error, QStringLiteral("数据库未连接"));
        return false;
    }
    // A partial or empty book is left for creation; upgrade reports success without touching it.
    if (!missingTables(dm).isEmpty())
        return true; // nothing to bring up to date: ensureCreated() or the wizard makes the tables
    const QStringList statements = upgradeStatements(dm->engine());
    // Joined with "GO" so RunScript runs them one by one, all inside a single transaction.
    if (!statements.isEmpty() && !runInTransaction(dm, statements.join(QStringLiteral("\nGO\n")), error))
        return false;
    for (const AddedColumn &c : kAddedColumns) {
        const QString table = QLatin1String(c.table), column = QLatin1String(c.column);
        // Only absent columns are altered, which makes upgrade repeatable on a book that is
        // already current.
        if (hasColumn(dm, table, column))
            continue;
        const QString sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column +
                            u' ' + QLatin1String(dm->isPostgres() ? c.postgres : c.sqlite);
        // Another workstation may have added it meanwhile.
        if (!runInTransaction(dm, sql, error) && !hasColumn(dm, table, column))
            return false;
    }
    // A unique number index goes only onto a book that holds no repeated number; the book check
    // lists the repeats of a book that does, and the index follows once they are resolved.
    static const QRegularExpression target(QStringLiteral("ON (\\w+) \\(([^)]*)\\)"));
    for (const QString &sql : uniqueIndexStatements(dm->engine())) {
        const QRegularExpressionMatch m = target.match(sql);
        if (!m.hasMatch())
            continue;
        QSqlQuery q = dm->storeQuery();
        QString failed;
        if (!dm->run(q,
                     QStringLiteral("SELECT 1 FROM ") + m.captured(1) + QStringLiteral(" GROUP BY ") +
                         m.captured(2) + QStringLiteral(" HAVING COUNT(*) > 1 LIMIT 1"),
                     {}, &failed)) {
            setError(error, failed);
            return false;
        }
        // Any row means a repeated key; the query is finished before another transaction starts on
        // the same connection.
        const bool repeated = q.next();
        q.finish();
        if (!repeated && !runInTransaction(dm, sql, error))
            return false;
    }
    return true;
}

bool Schema::isValidDatabaseName(const QString &name) {
    // The limit is in UTF-8 bytes: 21 three-byte CJK characters (63 bytes) pass, 22 do not. A
    // leading "_" is allowed, and isLetterOrNumber also admits non-ASCII letters.
    if (name.isEmpty() || name.toUtf8().size() > 63 || name.at(0).isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

QString Schema::quoteIdentifier(const QString &name) {
    QString q = name;
    // Inner double quotes are doubled, e.g. a"b becomes "a""b"; validated names contain none, but
    // the method is public.
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

bool Schema::databaseExists(TdmPublic *dm, const QString &name, bool *exists, QString *error) {
    if (exists)
        *exists = false;
    // The name is bound as a parameter here, since it is compared as a value and not used as an
    // identifier.
    if (!dm->ExecLocal(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), 1, {name})) {
        setError(error, dm->qryLocal().lastError().text());
        return false;
    }
    // A returned row means the database exists; finish() releases the maintenance query for the
    // next statement.
    if (exists)
        *exists = dm->qryLocal().next();
    dm->qryLocal().finish();
    return true;
}

bool Schema::createDatabase(TdmPublic *dm, const QString &name, QString *error) {
    if (!isValidDatabaseName(name)) {
        setError(error, QStringLiteral("帐套数据库名称无效: ") + name);
        return false;
    }
    // Identifiers cannot be bound: the name is checked above and quoted here.
    if (!dm->ExecLocal(QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name) +
                           QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"),
                       0)) {
        setError(error, dm->qryLocal().lastError().text());
        return false;
    }
    return true;
}

bool Schema::dropDatabase(TdmPublic *dm, const QString &name, QString *error) {
    if (!isValidDatabaseName(name)) {
        setError(error, QStringLiteral("帐套数据库名称无效: ") + name);
        return false;
    }
    // IF EXISTS makes dropping an absent database succeed; WITH (FORCE) ends other sessions on it
    // first.
    if (!dm->ExecLocal(QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdentifier(name) +
                           QStringLiteral(" WITH (FORCE)"),
                       0)) {
        setError(error, dm->qryLocal().lastError().text());
        return false;
    }
    return true;
}
