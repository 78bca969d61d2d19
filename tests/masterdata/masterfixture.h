#pragma once

#include "dmpublic.h"
#include "noglobalmodule.h"
#include "testsupport.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small direct helpers for the product registry tests: rows put in place and read back on the
// book's own connection, without going through the code under test.
namespace masterfixture {

inline QString fixture(const QString &name) {
    return testsupport::sourceDir() + QStringLiteral("/tests/masterdata/fixtures/") + name;
}

inline bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (params.isEmpty())
        return q.exec(sql); // statements a server cannot prepare (CREATE FUNCTION ...)
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    return q.exec();
}

// The first column of the first row, or an invalid value.
inline QVariant value(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return {};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

// A registered product; its ID, 0 when it could not be inserted.
inline int addProduct(TdmPublic *dm, const QString &no, const QString &name,
                      const QDate &day = QDate::currentDate()) {
    if (!run(dm,
             QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, ply, dNumber, indate, chishu) "
                            "VALUES (?, ?, '0.5', '8', ?, 100)"),
             {no, name, day}))
        return 0;
    return value(dm, QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), {no}).toInt();
}

inline int count(TdmPublic *dm, const QString &where, const QVariantList &params = {}) {
    const QVariant v = value(dm, QStringLiteral("SELECT COUNT(*) FROM tabProduct WHERE ") + where, params);
    return v.isValid() ? v.toInt() : -1;
}

inline QByteArray blob(TdmPublic *dm, int id, const QString &column) {
    return value(dm, QStringLiteral("SELECT %1 FROM tabProduct WHERE ID = ?").arg(column), {id})
        .toByteArray();
}

// Makes every `operation` (INSERT or DELETE) of tabProduct fail on rows whose `column` holds
// `text`, as a broken statement would; the engine's reason is "refused".
inline bool refuseProducts(TdmPublic *dm, const QString &operation, const QString &column,
                           const QString &text) {
    const QString row = operation == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    if (dm->isPostgres()) {
        return run(dm, QStringLiteral("CREATE FUNCTION product_refuse() RETURNS trigger AS $$ BEGIN "
                                      "IF %1.%2 = '%3' THEN RAISE EXCEPTION 'refused'; END IF; "
                                      "RETURN %1; END $$ LANGUAGE plpgsql")
                           .arg(row, column, text)) &&
               run(dm, QStringLiteral("CREATE TRIGGER product_refuse BEFORE %1 ON tabProduct FOR EACH ROW "
                                      "EXECUTE FUNCTION product_refuse()")
                           .arg(operation));
    }
    return run(dm, QStringLiteral("CREATE TRIGGER product_refuse BEFORE %1 ON tabProduct WHEN %2.%3 = '%4' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(operation, row, column, text));
}

// Lets every insert of a product named `name` through, and makes the transaction that holds one
// fail when it commits, as a deferred constraint does; the engine's reason names "deferred".
inline bool failCommitOnProduct(TdmPublic *dm, const QString &name) {
    if (dm->isPostgres()) {
        return run(dm, QStringLiteral("CREATE FUNCTION product_deferred() RETURNS trigger AS $$ BEGIN "
                                      "IF NEW.ProductName = '%1' THEN RAISE EXCEPTION 'deferred refusal'; "
                                      "END IF; RETURN NULL; END $$ LANGUAGE plpgsql")
                           .arg(name)) &&
               run(dm, QStringLiteral("CREATE CONSTRAINT TRIGGER product_deferred AFTER INSERT ON tabProduct "
                                      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                                      "EXECUTE FUNCTION product_deferred()"));
    }
    return run(dm, QStringLiteral("PRAGMA foreign_keys = ON")) &&
           run(dm, QStringLiteral("CREATE TABLE deferred_parent (id INTEGER PRIMARY KEY)")) &&
           run(dm, QStringLiteral("CREATE TABLE deferred_child (pid INTEGER REFERENCES deferred_parent (id) "
                                  "DEFERRABLE INITIALLY DEFERRED)")) &&
           run(dm, QStringLiteral("CREATE TRIGGER product_deferred AFTER INSERT ON tabProduct "
                                  "WHEN NEW.ProductName = '%1' "
                                  "BEGIN INSERT INTO deferred_child VALUES (-1); END")
                       .arg(name));
}

// The operation-log rows of one kind, oldest first, as "WinFlag|Remark".
inline QStringList operLog(TdmPublic *dm, const QString &operType) {
    QStringList out;
    QSqlQuery q(dm->database());
    if (!q.prepare(
            QStringLiteral("SELECT WinFlag, Remark FROM TabOperRecord WHERE OperType = ? ORDER BY ID")))
        return {QStringLiteral("(log unreadable)")};
    q.bindValue(0, operType);
    if (!q.exec())
        return {QStringLiteral("(log unreadable)")};
    while (q.next())
        out << q.value(0).toString() + u'|' + q.value(1).toString();
    return out;
}

// Statements the data module has traced so far (one line each in Bak.Txt).
inline int tracedStatements() {
    QFile f(TdmPublic::traceFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

} // namespace masterfixture
