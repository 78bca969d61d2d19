#pragma once

#include <QList>
#include <QString>

class TdmPublic;

// The pick lists of the header boxes: clients of one kind, warehouses and people, each ordered
// and with its ID, so that a window passes IDs on and never a position in a box.
class PickLists {
public:
    struct Entry {
        QString id;
        QString name;
    };
    // tabClient.CSFlag: 1 suppliers, 0 customers.
    enum class ClientKind { Customer = 0, Supplier = 1 };

    explicit PickLists(TdmPublic &dm) : dm_(dm) {}

    // False with `error` set when the list could not be read; `out` is then empty.
    bool clients(ClientKind kind, QList<Entry> *out, QString *error = nullptr) const;
    bool places(QList<Entry> *out, QString *error = nullptr) const;
    // People (tabMan) in the order of their personnel code; the ID is that code (ManID).
    bool people(QList<Entry> *out, QString *error = nullptr) const;

    // Position of an ID in a list, -1 when absent.
    static int indexOf(const QList<Entry> &list, const QString &id);

private:
    bool read(const QString &statement, const QVariantList &params, QList<Entry> *out, QString *error) const;

    TdmPublic &dm_;
};
