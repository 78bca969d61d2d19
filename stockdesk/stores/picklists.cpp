#include "picklists.h"

#include "dmpublic.h"

bool PickLists::read(const QString &statement, const QVariantList &params, QList<Entry> *out,
                     QString *error) const {
    out->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, statement, params, error))
        return false;
    while (q.next())
        out->append({q.value(0).toString(), q.value(1).toString()});
    return true;
}

// Lists come in ID order: the order in which they were entered, which is the order the boxes
// have always shown.
bool PickLists::clients(ClientKind kind, QList<Entry> *out, QString *error) const {
    return read(QStringLiteral("SELECT ID, ClientName FROM tabClient WHERE CSFlag = ? ORDER BY ID"),
                {int(kind)}, out, error);
}

bool PickLists::places(QList<Entry> *out, QString *error) const {
    return read(QStringLiteral("SELECT ID, PlaceName FROM tabPlace ORDER BY ID"), {}, out, error);
}

// tabMan has no row ID: a person is keyed by the personnel code ManID.
bool PickLists::people(QList<Entry> *out, QString *error) const {
    return read(QStringLiteral("SELECT ManID, ManName FROM tabMan ORDER BY ManID"), {}, out, error);
}

int PickLists::indexOf(const QList<Entry> &list, const QString &id) {
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}
