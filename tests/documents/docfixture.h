#pragma once

#include "dmpublic.h"
#include "handover.h"
#include "testsupport.h"
#include "windowcontext.h"

#include <QSqlQuery>
#include <QTest>
#include <QVariant>

namespace docfixture {

// The data module of the test's book (TestBook makes it the program's while it lives).
inline TdmPublic &dm() {
    return *dmPublic;
}

// A window of the test's book without a main window.
inline WindowContext ctx() {
    return {&dm(), nullptr, nullptr};
}

// The refusals of the barcodes a test offered, over every hand-over since the last clear.
inline HandOver &handOver() {
    static HandOver h;
    return h;
}
inline void clearHandOver() {
    handOver() = HandOver();
}
// Offers one barcode from that warehouse (empty: the window's own), as a hand-over does.
inline void accept(BarcodeReceiver &to, const QString &barcode, const QString &placeId = QString()) {
    HandOver one(placeId);
    to.AcceptBarcode(barcode, one);
    for (const QString &r : one.refusals())
        handOver().refuse(r);
}
inline void endHandOver(BarcodeReceiver &to) {
    to.EndHandOver(handOver());
}

inline void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// A statement on the book's connection, outside the data module's query objects.
inline bool run(const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dmPublic->database());
    if (params.isEmpty())
        return q.exec(sql); // DDL cannot be prepared on PostgreSQL
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dmPublic->database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

inline int count(const QString &table, const QString &where = QString(), const QVariantList &params = {}) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                      (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                  params)
        .toInt();
}

// A registered item: one tabProduct row whose ProductNO is the barcode.
inline bool addProduct(const QString &barcode, int chishu = 100,
                       const QString &name = QStringLiteral("线轴")) {
    return run(QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, "
                              "typeNO, chishu, isOut) VALUES (?, ?, '个', '50x30', '白', '2', 'YH-1', ?, 0)"),
               {barcode, name, chishu});
}

// Someone for the person box (交库人 / 接收人), which a save needs.
inline bool addMan(const QString &name = QStringLiteral("张三")) {
    return run(QStringLiteral("INSERT INTO tabMan (ManID, ManName) VALUES ('001', ?)"), {name});
}

// A second warehouse next to the seeded 主仓库 (ID 1).
inline QString addPlace(const QString &name) {
    run(QStringLiteral("INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00009', ?)"), {name});
    return scalar(QStringLiteral("SELECT ID FROM tabPlace WHERE PlaceName = ?"), {name}).toString();
}

// Makes every statement of `kind` ("INSERT" or "DELETE") on `table` fail when `column` holds
// `value` (any value when empty): a real failure in the middle of a save or a delete.
inline bool injectFailure(const QString &table, const QString &kind, const QString &column = QString(),
                          const QString &value = QString()) {
    const bool pg = dmPublic->isPostgres();
    const QString rowRef = kind == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const QString cond = column.isEmpty() ? QStringLiteral("1 = 1")
                                          : rowRef + u'.' + column + QStringLiteral(" = '") + value + u'\'';
    if (!pg)
        return run(QStringLiteral("CREATE TRIGGER injected_failure BEFORE %1 ON %2 WHEN %3 "
                                  "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                       .arg(kind, table, cond));
    return run(QStringLiteral(
                   "CREATE FUNCTION injected_failure() RETURNS trigger AS $$ BEGIN IF %1 THEN "
                   "RAISE EXCEPTION 'injected failure'; END IF; RETURN %2; END $$ LANGUAGE plpgsql")
                   .arg(cond, rowRef)) &&
           run(QStringLiteral("CREATE TRIGGER injected_failure BEFORE %1 ON %2 FOR EACH ROW "
                              "EXECUTE FUNCTION injected_failure()")
                   .arg(kind, table));
}

} // namespace docfixture
