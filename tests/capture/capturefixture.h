/*
 * Writes and reads fixture rows straight through the TdmPublic connection, so the capture tests
 * can set up and inspect tables without the code under test. Every writer goes through run: with
 * parameters it prepares the statement and binds them by position, and without them it executes
 * the text directly. column and count read results back. The two trigger helpers add a BEFORE
 * trigger on tabGetTxt that raises an error for one barcode only, so a test can make a single
 * statement fail. Tests drop these triggers again by the names used here, capture_keep and
 * capture_refuse.
 */
#pragma once

#include "dmpublic.h"
#include "noglobalmodule.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small direct helpers for the capture tests: rows put in place and read back without going
// through the code under test.
namespace capturefixture {

// Returns only whether the statement executed; the query's error text is not passed back, so a
// caller sees just false.
inline bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (params.isEmpty())
        return q.exec(sql); // statements a server cannot prepare (CREATE FUNCTION ...)
    // A failed prepare returns false before any value is bound.
    if (!q.prepare(sql))
        return false;
    // Values bind by position, so params must follow the order of the ? marks in sql.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    return q.exec();
}

// Collects the first column of every result row as text; a failing query gives an empty list, the
// same as a query with no rows.
inline QStringList column(TdmPublic *dm, const QString &sql) {
    QStringList out;
    QSqlQuery q(dm->database());
    if (q.exec(sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// Returns -1 when the query fails or yields no row, so a failed count can be told from zero; the
// table name is appended to the SQL unquoted.
inline int count(TdmPublic *dm, const QString &table) {
    QSqlQuery q(dm->database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A registered item: one tabProduct row whose ProductNO is the barcode.
inline bool addProduct(TdmPublic *dm, const QString &barcode, const QString &name = QStringLiteral("涤纶线"),
                       const QString &chishu = QStringLiteral("1200")) {
    // Fixed values fill the other columns and isOut starts at 0; the flow test passes 1000+i as
    // chishu and later expects exactly those numbers as stock-in quantities.
    return run(dm,
               QStringLiteral(
                   "INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, "
                   "typeNO, chishu, isOut) VALUES (?, ?, '米', '150D', '白', '0.3', '12', 'YH-1', ?, 0)"),
               {barcode, name, chishu});
}

// One tabStorage row at placeId with ProductID 0 and SNumber 1, enough for checks that compare
// barcodes only.
inline bool addStock(TdmPublic *dm, const QString &barcode, int placeId = 1) {
    return run(
        dm,
        QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                       "ContractNo) VALUES (?, ?, 0, 1, 1, '2026-01-05', '')"),
        {barcode, placeId});
}

// Holds a barcode by inserting its tabGetTxt row directly, without HoldingArea, leaving the other
// columns at their defaults.
inline bool hold(TdmPublic *dm, const QString &barcode) {
    return run(dm, QStringLiteral("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, '2026-01-05')"),
               {barcode});
}

// Makes every delete of this barcode from tabGetTxt fail, as a broken statement would.
inline bool failDeletesOf(TdmPublic *dm, const QString &barcode) {
    // PostgreSQL needs a function before the trigger, so both statements must succeed and && stops
    // at the first failure; the barcode is written into the function body as a quoted literal.
    if (dm->isPostgres()) {
        return run(dm, QStringLiteral("CREATE FUNCTION capture_keep() RETURNS trigger AS $$ BEGIN "
                                      "IF OLD.BarRecNo = '%1' THEN RAISE EXCEPTION 'kept'; END IF; "
                                      "RETURN OLD; END $$ LANGUAGE plpgsql")
                           .arg(barcode)) &&
               run(dm, QStringLiteral("CREATE TRIGGER capture_keep BEFORE DELETE ON tabGetTxt FOR EACH ROW "
                                      "EXECUTE FUNCTION capture_keep()"));
    }
    // Here one trigger with a WHEN clause on OLD.BarRecNo aborts the delete of that barcode only,
    // while deletes of other rows still go ahead.
    return run(
        dm, QStringLiteral("CREATE TRIGGER capture_keep BEFORE DELETE ON tabGetTxt WHEN OLD.BarRecNo = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                .arg(barcode));
}

// Makes every insert of this barcode into tabGetTxt fail, as a broken statement would.
inline bool failInsertsOf(TdmPublic *dm, const QString &barcode) {
    // The same two-step setup as failDeletesOf, but on insert, testing NEW.BarRecNo and returning
    // NEW so other rows are inserted.
    if (dm->isPostgres()) {
        return run(dm, QStringLiteral("CREATE FUNCTION capture_refuse() RETURNS trigger AS $$ BEGIN "
                                      "IF NEW.BarRecNo = '%1' THEN RAISE EXCEPTION 'refused'; END IF; "
                                      "RETURN NEW; END $$ LANGUAGE plpgsql")
                           .arg(barcode)) &&
               run(dm, QStringLiteral("CREATE TRIGGER capture_refuse BEFORE INSERT ON tabGetTxt FOR EACH ROW "
                                      "EXECUTE FUNCTION capture_refuse()"));
    }
    return run(dm, QStringLiteral(
                       "CREATE TRIGGER capture_refuse BEFORE INSERT ON tabGetTxt WHEN NEW.BarRecNo = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(barcode));
}

} // namespace capturefixture
