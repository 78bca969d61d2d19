/*
 * Builds and inspects a personnel test database with plain SQL on the connection that the
 * TdmPublic hands out. run executes a statement, value reads the first column of the first row,
 * and column reads the first column of every row. seed lays down the organisation described below
 * on top of an existing root row '0', which it only updates and never inserts. operLog reads back
 * operation-log rows, and refuseLog installs a trigger on each engine so that logging fails on
 * demand.
 */
#pragma once

#include "dmpublic.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// The organisation a personnel test starts from, written with plain SQL:
//
//   0      总公司   (ChdNum 2)
//   001    生产部   head 001001, 所在地 一楼, ChdNum 4
//   00101  一车间   ChdNum 0
//   002    销售部   ChdNum 1
//
// Staff 001001 张三 (经理, 男, 本科, Y0001, pay 1000 + 200 + 50), 001002 李四 (职员, 女, 高中, Y0002),
// 002001 王五 (工人, Y0003). Staff categories 1 经理, 2 职员, 3 工人.
namespace personnelfixture {

// With no params the statement runs unprepared; otherwise the values bind by position 0, 1, … to
// the ? placeholders, so their count and order must match.
inline bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    return q.exec();
}

inline QVariant value(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return {};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    // Gives an invalid QVariant when prepare or exec fails or no row comes back, so a failed query
    // and an empty result look the same to the caller.
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

inline QStringList column(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QStringList out;
    QSqlQuery q(dm->database());
    // Failure returns the one-item list "(unreadable)" rather than an empty list, so a comparison
    // with an expected empty list still fails.
    if (!q.prepare(sql))
        return {QStringLiteral("(unreadable)")};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    if (!q.exec())
        return {QStringLiteral("(unreadable)")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

inline bool seed(TdmPublic *dm) {
    // Staff categories come before the tabMan rows whose TypeID 1–3 points at them, and
    // departments come before the staff filed under them. Tolpay is stored as the sum of the three
    // pays, for example 1000 + 200 + 50 = 1250 for 001001.
    const QStringList rows = {
        QStringLiteral("INSERT INTO TabRule (TypeID, MyCode, RuleFlg, Remark) VALUES (1, '经理', 0, '')"),
        QStringLiteral("INSERT INTO TabRule (TypeID, MyCode, RuleFlg, Remark) VALUES (2, '职员', 0, '')"),
        QStringLiteral("INSERT INTO TabRule (TypeID, MyCode, RuleFlg, Remark) VALUES (3, '工人', 0, '')"),
        QStringLiteral("UPDATE tabOrg SET ChdNum = 2 WHERE OrgID = '0'"),
        QStringLiteral(
            "INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
            "VALUES ('001', '0', 1, '生产部', '001001', '一楼', '车间和仓库', 4)"),
        QStringLiteral(
            "INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
            "VALUES ('00101', '001', 2, '一车间', '', '', '', 0)"),
        QStringLiteral(
            "INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
            "VALUES ('002', '0', 1, '销售部', '', '二楼', '', 1)"),
        QStringLiteral(
            "INSERT INTO tabMan (ManID, OrgID, ManName, Age, Sex, Learn, CardNo, Address, ZIP, Tel, "
            "Remark, TypeID, Barcode, basePay, PrizePay, otherPay, Tolpay, pPath, jobs) VALUES "
            "('001001', '001', '张三', 30, 0, 0, '110101199001011234', '北京', '骨干', '13800000001', "
            "'', 1, 'Y0001', 1000, 200, 50, 1250, '', '主任')"),
        QStringLiteral(
            "INSERT INTO tabMan (ManID, OrgID, ManName, Age, Sex, Learn, CardNo, Address, ZIP, Tel, "
            "Remark, TypeID, Barcode, basePay, PrizePay, otherPay, Tolpay, pPath, jobs) VALUES "
            "('001002', '001', '李四', 25, 1, 6, '', '', '', '', '', 2, 'Y0002', 800, 0, 0, 800, '', '')"),
        QStringLiteral(
            "INSERT INTO tabMan (ManID, OrgID, ManName, Age, Sex, Learn, CardNo, Address, ZIP, Tel, "
            "Remark, TypeID, Barcode, basePay, PrizePay, otherPay, Tolpay, pPath, jobs) VALUES "
            "('002001', '002', '王五', 40, 0, 3, '', '', '', '', '', 3, 'Y0003', 600, 0, 0, 600, '', '')"),
    };
    // Stops at the first failing statement, and rows already inserted stay in place.
    for (const QString &sql : rows)
        if (!run(dm, sql))
            return false;
    return true;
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

// Makes every insert into the operation log fail, as a broken statement would; the engine's
// reason is "log refused".
inline bool refuseLog(TdmPublic *dm) {
    // Postgres needs a separate plpgsql trigger function, and the && skips creating the trigger
    // when the function cannot be created.
    if (dm->isPostgres()) {
        return run(dm, QStringLiteral("CREATE FUNCTION log_refuse() RETURNS trigger AS $$ BEGIN "
                                      "RAISE EXCEPTION 'log refused'; END $$ LANGUAGE plpgsql")) &&
               run(dm, QStringLiteral("CREATE TRIGGER log_refuse BEFORE INSERT ON TabOperRecord FOR EACH ROW "
                                      "EXECUTE FUNCTION log_refuse()"));
    }
    // Here RAISE(ABORT, …) sits inside the trigger body, so each insert into TabOperRecord aborts
    // with the message "log refused".
    return run(dm, QStringLiteral("CREATE TRIGGER log_refuse BEFORE INSERT ON TabOperRecord "
                                  "BEGIN SELECT RAISE(ABORT, 'log refused'); END"));
}

} // namespace personnelfixture
