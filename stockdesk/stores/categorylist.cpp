/*
 * Loads a category table's id, parent and name columns into an in-memory list, derives tree views
 * from that list, and writes inserts and renames back to the table. treeOrder walks depth first
 * from the first loaded row, and subtree collects descendants breadth by breadth. rename, add and
 * removeSubtree change only the loaded copy, while insert and updateName run statements and leave
 * the copy to the caller. The tree methods read only categories_, so load or setCategories must
 * come first.
 */
#include "categorylist.h"

#include "dmpublic.h"

#include <QSqlQuery>

// The column order id, parent, name is the order load reads with value(0), value(1) and value(2).
QString CategoryList::selectColumns() const {
    return QStringLiteral("SELECT ") + table_.id + QStringLiteral(", ") + table_.parent +
           QStringLiteral(", ") + table_.name + QStringLiteral(" FROM ") + table_.table;
}

bool CategoryList::load() {
    // Cleared first, so a failed statement leaves an empty list, not the previous one.
    categories_.clear();
    QSqlQuery q = dm_->storeQuery();
    if (!dm_->run(q, selectColumns(), {}, &error_))
        return false;
    while (q.next())
        categories_.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return true;
}

// The root is index 0 whatever its own parent is. For example, rows A(id 1, parent 0), B(2, 1),
// C(3, 2) and D(4, 9) give (0,0), (1,1), (2,2); D is never reached and is left out.
QList<CategoryList::Node> CategoryList::treeOrder() const {
    QList<Node> out;
    if (categories_.isEmpty())
        return out;
    QList<bool> seen(categories_.size(), false);
    walk(0, 0, out, seen);
    return out;
}

// Recursion as deep as the tree, and each visit scans every row, so the cost grows with the square
// of the row count.
void CategoryList::walk(int index, int depth, QList<Node> &out, QList<bool> &seen) const {
    // A row pointing at itself or a cycle is shown once only.
    if (seen[index])
        return;
    seen[index] = true;
    out.append({index, depth});
    const int id = categories_[index].id;
    // `i != index` keeps a row whose parent is its own id from recursing into itself.
    for (int i = 0; i < categories_.size(); ++i)
        if (i != index && categories_[i].parent == id)
            walk(i, depth + 1, out, seen);
}

QList<int> CategoryList::subtree(int id) const {
    QList<int> out;
    if (!find(id))
        return out;
    // `out` doubles as the work queue. Example: id 1 with children 2 and 3, and 4 under 2, gives
    // [1, 2, 3, 4].
    out.append(id);
    // Breadth by breadth over the loaded rows; a cycle ends when no new id turns up.
    for (qsizetype done = 0; done < out.size(); ++done) {
        const int parent = out[done];
        for (const Category &c : categories_)
            if (c.parent == parent && c.id != parent && !out.contains(c.id))
                out.append(c.id);
    }
    return out;
}

void CategoryList::rename(int id, const QString &name) {
    // Renames every loaded row with that id, duplicates included.
    for (Category &c : categories_)
        if (c.id == id)
            c.name = name;
}

void CategoryList::removeSubtree(int id) {
    // An id that is not loaded gives an empty subtree, so nothing is removed.
    const QList<int> gone = subtree(id);
    categories_.removeIf([&gone](const Category &c) { return gone.contains(c.id); });
}

// The pointer points into categories_, and any later change to the list may leave it dangling.
const CategoryList::Category *CategoryList::find(int id) const {
    for (const Category &c : categories_)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool CategoryList::insert(int parent, const QString &name, Category *added) {
    // Reset first, so a true value from an earlier call never outlives it.
    parentGone_ = false;
    QSqlQuery q = dm_->storeQuery();
    SaveTransaction trans(dm_);
    if (!trans.started()) {
        error_ = table_.table + QStringLiteral(": BEGIN failed");
        return false;
    }
    if (parent != 0) {
        // The parent stays until the insert ends (on PostgreSQL its delete waits, then finds the
        // new row below it); a parent deleted before is refused.
        if (!dm_->run(q,
                      QStringLiteral("SELECT 1 FROM ") + table_.table + QStringLiteral(" WHERE ") +
                          table_.id + QStringLiteral(" = ?") +
                          (dm_->isPostgres() ? QStringLiteral(" FOR KEY SHARE") : QString()),
                      {parent}, &error_))
            return false;
        const bool there = q.next();
        // Releases the result before q is reused for the insert.
        q.finish();
        if (!there) {
            parentGone_ = true;
            error_ = parentGoneText();
            return false;
        }
    }
    // The row comes back from the insert itself: reading "the last row" afterwards could return
    // a row another workstation inserted in between.
    if (!dm_->run(q,
                  QStringLiteral("INSERT INTO ") + table_.table + QStringLiteral(" (") + table_.parent +
                      QStringLiteral(", ") + table_.name + QStringLiteral(") VALUES (?, ?) RETURNING ") +
                      table_.id + QStringLiteral(", ") + table_.parent + QStringLiteral(", ") + table_.name,
                  {parent, name}, &error_))
        return false;
    if (!q.next()) {
        q.finish();
        error_ = table_.table + QStringLiteral(": no ID returned");
        return false;
    }
    *added = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
    q.finish();
    if (!trans.commit()) {
        error_ = table_.table + QStringLiteral(": COMMIT failed");
        return false;
    }
    return true;
}

// Changes only the table; the loaded copy is renamed separately through rename().
bool CategoryList::updateName(int id, const QString &name) {
    QSqlQuery q = dm_->storeQuery();
    return dm_->run(q,
                    QStringLiteral("UPDATE ") + table_.table + QStringLiteral(" SET ") + table_.name +
                        QStringLiteral(" = ? WHERE ") + table_.id + QStringLiteral(" = ?"),
                    {name, id}, &error_);
}
