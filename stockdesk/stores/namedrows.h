#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class TdmPublic;

// The master rows a document or a record names (its warehouse, supplier, customer, category),
// held for the length of the caller's transaction, so that a save and a delete of the named row
// never both pass their checks.
//
// A save keeps the rows it names: on PostgreSQL `FOR KEY SHARE`, which lets other saves naming
// the same row run on but makes a delete of it wait for the save's end (and a save that comes
// after a committed delete finds nothing); on SQLite the transaction is IMMEDIATE already, so the
// look-up alone is enough. A delete claims the rows it removes (`FOR UPDATE`) before it asks
// whether something still names them, so that it waits for a save in flight and then counts it.
class NamedRows {
public:
    // The tables whose rows are named: the table and its key column are fixed here.
    enum class Table { Warehouse, Client, ClientCategory, ProductCategory, Product };

    explicit NamedRows(TdmPublic &dm) : dm_(dm) {}

    // Inside a save's transaction: keeps the row whose key is `key`; `there` false when it is
    // gone. A null or empty key names nothing and counts as there. False when the look-up failed
    // (error() set).
    bool keep(Table table, const QVariant &key, bool *there);
    // The same for the customer (tabClient, CSFlag 0) of that name, as orders name it.
    bool keepCustomerNamed(const QString &name, bool *there);
    // Inside a delete's transaction, before its "in use" check: claims the rows it will remove.
    // A few statements per batch of keys.
    bool claim(Table table, const QList<int> &keys);
    // Claims the rows of tabClient whose category is one of `categories`.
    bool claimClientsOf(const QList<int> &categories);

    QString error() const { return error_; }

    // The refusal of a save whose named row is gone ("仓库“X”已不存在…").
    static QString goneText(const QString &what, const QString &name);

private:
    static QString tableName(Table table);
    static QString keyColumn(Table table);
    bool claimWhere(const QString &head, const QList<int> &keys);

    TdmPublic &dm_;
    QString error_;
};
