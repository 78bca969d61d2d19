/*
 * Keeps the rows of tabPrdtType in memory and gives them in tree order. load() refills categories_
 * and must run before treeOrder() or find() see anything; rename() changes only the in-memory
 * copy, while insert() and updateName() write to the table and leave the engine's text in error_
 * when they fail.
 */
#include "productcategories.h"

#include "dmpublic.h"

#include <QSqlQuery>

bool ProductCategories::load() {
    categories_.clear();
    QSqlQuery q = dm_->storeQuery();
    if (!dm_->run(q, QStringLiteral("SELECT PrdtTypeId, pPrdtType, prdtName FROM tabPrdtType"), {}, &error_))
        return false;
    while (q.next())
        categories_.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return true;
}

QList<ProductCategories::Node> ProductCategories::treeOrder() const {
    QList<Node> out;
    if (categories_.isEmpty())
        return out;
    // Only rows reachable from the first loaded row are listed, each with its depth: that row is
    // 0, its children 1.
    QList<bool> seen(categories_.size(), false);
    walk(0, 0, out, seen);
    return out;
}

void ProductCategories::walk(int index, int depth, QList<Node> &out, QList<bool> &seen) const {
    // A row pointing at itself or a cycle is shown once only.
    if (seen[index])
        return;
    seen[index] = true;
    out.append({index, depth});
    const int id = categories_[index].id;
    // Children come in load order, and each one is walked fully before its next sibling.
    for (int i = 0; i < categories_.size(); ++i)
        if (i != index && categories_[i].parent == id)
            walk(i, depth + 1, out, seen);
}

void ProductCategories::rename(int id, const QString &name) {
    for (Category &c : categories_)
        if (c.id == id)
            c.name = name;
}

const ProductCategories::Category *ProductCategories::find(int id) const {
    for (const Category &c : categories_)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool ProductCategories::insert(int parent, const QString &name, Category *added) {
    QSqlQuery q = dm_->storeQuery();
    if (!dm_->run(q, QStringLiteral("INSERT INTO tabPrdtType (pPrdtType, prdtName) VALUES (?, ?)"),
                  {parent, name}, &error_))
        return false;
    // The row with the highest PrdtTypeId is taken as the one just added; getting no row back
    // makes this fail.
    if (!dm_->run(
            q,
            QStringLiteral(
                "SELECT PrdtTypeId, pPrdtType, prdtName FROM tabPrdtType ORDER BY PrdtTypeId DESC LIMIT 1"),
            {}, &error_) ||
        !q.next())
        return false;
    *added = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
    return true;
}

bool ProductCategories::updateName(int id, const QString &name) {
    QSqlQuery q = dm_->storeQuery();
    return dm_->run(q, QStringLiteral("UPDATE tabPrdtType SET prdtName = ? WHERE PrdtTypeId = ?"), {name, id},
                    &error_);
}
