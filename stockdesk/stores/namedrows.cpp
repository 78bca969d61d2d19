/*
 * Looks up and row-locks the master rows that documents name. Each statement is built from the
 * fixed table and key column that tableName and keyColumn pick. keep and keepCustomerNamed run one
 * look-up, which on PostgreSQL adds FOR KEY SHARE. claim and claimClientsOf pass claimWhere a
 * statement head ending in "IN (", and claimWhere closes it with FOR UPDATE one batch at a time.
 * Each public call clears error_ first and leaves the engine's message there when a statement
 * fails.
 */
#include "namedrows.h"

#include "dmpublic.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Keys per FOR UPDATE statement: 1200 keys run as batches of 500, 500 and 200.
constexpr qsizetype kKeysPerStatement = 500;

// Placeholder list for n keys, for example n = 3 gives "?, ?, ?"; the reserve covers the up to
// three characters each key adds.
QString marks(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        s += i == 0 ? u"?"_s : u", ?"_s;
    return s;
}

} // namespace

QString NamedRows::tableName(Table table) {
    switch (table) {
    case Table::Warehouse:
        return u"tabPlace"_s;
    case Table::Client:
        return u"tabClient"_s;
    case Table::ClientCategory:
        return u"tabCltType"_s;
    case Table::ProductCategory:
        return u"tabPrdtType"_s;
    case Table::Product:
        return u"tabProduct"_s;
    }
    // Reached only for a value outside the listed enumerators, which gets an empty table name.
    return {};
}

QString NamedRows::keyColumn(Table table) {
    switch (table) {
    case Table::ClientCategory:
        return u"id"_s;
    case Table::ProductCategory:
        return u"PrdtTypeId"_s;
    default:
        return u"ID"_s;
    }
}

// With what "仓库" and name "X" this gives 仓库“X”已不存在…; an empty name drops the quotes and leaves
// only what.
QString NamedRows::goneText(const QString &what, const QString &name) {
    return what + (name.isEmpty() ? QString() : u"“"_s + name + u"”"_s) +
           u"已不存在（可能已被其他用户删除），没有保存！"_s;
}

bool NamedRows::keep(Table table, const QVariant &key, bool *there) {
    error_.clear();
    *there = true;
    if (key.isNull() || key.toString().trimmed().isEmpty())
        return true;
    // A key that is not a whole number can match no row, so it counts as gone without a query:
    // "abc" sets there false and still returns true.
    bool numeric = false;
    const qlonglong id = key.toString().trimmed().toLongLong(&numeric);
    if (!numeric) {
        *there = false;
        return true;
    }
    QSqlQuery q = dm_.storeQuery();
    const QString sql = u"SELECT 1 FROM "_s + tableName(table) + u" WHERE "_s + keyColumn(table) + u" = ?"_s +
                        (dm_.isPostgres() ? u" FOR KEY SHARE"_s : QString());
    if (!dm_.run(q, sql, {id}, &error_))
        return false;
    *there = q.next();
    // finish frees the result set, while the row lock taken by FOR KEY SHARE lasts until the
    // transaction ends.
    q.finish();
    return true;
}

bool NamedRows::keepCustomerNamed(const QString &name, bool *there) {
    error_.clear();
    *there = true;
    if (name.trimmed().isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery();
    const QString sql = u"SELECT ID FROM tabClient WHERE ClientName = ? AND CSFlag = 0"_s +
                        (dm_.isPostgres() ? u" FOR KEY SHARE"_s : QString());
    if (!dm_.run(q, sql, {name}, &error_))
        return false;
    *there = q.next();
    q.finish();
    return true;
}

bool NamedRows::claimWhere(const QString &head, const QList<int> &keys) {
    // SQLite: the transaction is IMMEDIATE, nobody else writes until it ends.
    if (!dm_.isPostgres() || keys.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery();
    for (qsizetype from = 0; from < keys.size(); from += kKeysPerStatement) {
        const QList<int> chunk = keys.mid(from, kKeysPerStatement);
        QVariantList params;
        params.reserve(chunk.size());
        for (int k : chunk)
            params << k;
        // head ends with "IN (", so the marks and ") FOR UPDATE" complete it. Each batch's rows
        // stay locked until the transaction ends, and the first failing batch stops the rest.
        if (!dm_.run(q, head + marks(chunk.size()) + u") FOR UPDATE"_s, params, &error_))
            return false;
        q.finish();
    }
    return true;
}

bool NamedRows::claim(Table table, const QList<int> &keys) {
    error_.clear();
    return claimWhere(u"SELECT 1 FROM "_s + tableName(table) + u" WHERE "_s + keyColumn(table) + u" IN ("_s,
                      keys);
}

bool NamedRows::claimClientsOf(const QList<int> &categories) {
    error_.clear();
    return claimWhere(u"SELECT 1 FROM tabClient WHERE classID IN ("_s, categories);
}
