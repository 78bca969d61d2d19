#pragma once

#include "dmpublic.h"

#include <QString>
#include <QStringList>

// The book's tables: the creation script (a resource, one variant per engine), the clearing and
// seeding steps ClearData and InitData, and the creation of an empty PostgreSQL database for a
// new book. Scripts are statements separated by lines "GO", run one by one by the data module.
class Schema {
public:
    using Engine = TdmPublic::Engine;

    // The creation script: drops and creates every table, index and (on PostgreSQL) the two
    // functions; no rows but the book's identity (tabBookMeta, a random BookId). On SQLite the
    // named statement groups are left out.
    static QString script(Engine engine);
    // The statements that run ClearData / InitData on that engine: a call of the function on
    // PostgreSQL, the named statement group on SQLite. A wizard may append them to script().
    static QString clearDataScript(Engine engine);
    static QString initDataScript(Engine engine);

    // Every table of a book, in the order the script creates them. tabBookMeta is not among them:
    // a book made before it existed is still complete.
    static const QStringList &tableNames();

    // Runs the creation script as one transaction: on failure the book stays as it was and
    // `error` names the statement that failed.
    static bool create(TdmPublic *dm, QString *error = nullptr);
    static bool clearData(TdmPublic *dm, QString *error = nullptr);
    static bool initData(TdmPublic *dm, QString *error = nullptr);

    // Tables of the script that the connected book lacks.
    static QStringList missingTables(TdmPublic *dm);
    // A book without any of the tables is created and seeded; a complete book is left alone. A
    // book with only some of the tables is refused (creating would drop the ones it has).
    static bool ensureCreated(TdmPublic *dm, QString *error = nullptr, bool *created = nullptr);

    // Brings a complete book made by an older program up to the script: runs again every
    // statement of the script written to be repeatable ("CREATE INDEX IF NOT EXISTS"), adds the
    // columns the script added since (movement sequence, the lines' stock columns) and the
    // unique number indexes where no number repeats. Nothing else of the book changes. `error` names the
    // first statement that failed.
    static bool upgrade(TdmPublic *dm, QString *error = nullptr);
    // Those statements, in script order.
    static QStringList upgradeStatements(Engine engine);
    // The unique indexes of the script that upgrade() adds to an older book when its rows allow
    // them ("CREATE UNIQUE INDEX IF NOT EXISTS"); columns added since books existed are added too.
    static QStringList uniqueIndexStatements(Engine engine);

    // A database name the server may be asked for: letters, digits and "_", not starting with a
    // digit, at most 63 bytes. It is still quoted in every statement.
    static bool isValidDatabaseName(const QString &name);
    static QString quoteIdentifier(const QString &name);

    // On the maintenance connection (TdmPublic::OpenMaster must have succeeded): whether a
    // PostgreSQL database exists, create an empty one, drop one (ending its other sessions).
    static bool databaseExists(TdmPublic *dm, const QString &name, bool *exists, QString *error = nullptr);
    static bool createDatabase(TdmPublic *dm, const QString &name, QString *error = nullptr);
    static bool dropDatabase(TdmPublic *dm, const QString &name, QString *error = nullptr);

private:
    static QString resource(Engine engine);
    static QString group(const QString &text, const QString &name);
    static bool runInTransaction(TdmPublic *dm, const QString &statements, QString *error);
};
