#pragma once

#include <QList>
#include <QString>

class TdmPublic;

// A category table (product categories, client categories) as a tree: the first row read is the
// root, below each node the rows whose parent is that node's id; rows not reachable from the
// root are left out. The table and its three columns are fixed by the subclass, never taken
// from input. A failed statement returns false and leaves the engine's text in error(); nothing
// is shown.
class CategoryList {
public:
    // Names of the table and its columns.
    struct Table {
        QString table;
        QString id;
        QString parent;
        QString name;
    };
    struct Category {
        int id = 0;
        int parent = 0;
        QString name;
    };
    struct Node {
        int index = 0; // into categories()
        int depth = 0;
    };

    CategoryList(TdmPublic &dm, const Table &table) : dm_(&dm), table_(table) {}

    // Loads every row; empty when the statement fails.
    bool load();
    void setCategories(const QList<Category> &categories) { categories_ = categories; }
    const QList<Category> &categories() const { return categories_; }

    // Reachable categories in tree order (root first, each node followed by its children).
    QList<Node> treeOrder() const;
    // The node selected after building: position 1 when there is more than the root, else 0.
    int initialNode() const { return treeOrder().size() > 1 ? 1 : 0; }
    // The id of the root (the first row read), 0 when the list is empty.
    int rootId() const { return categories_.isEmpty() ? 0 : categories_.first().id; }
    // The category and every category below it, depth first, the category itself first; empty
    // when it is not in the list.
    QList<int> subtree(int id) const;

    // Adds a category (after the caller inserted it), renames one, drops one with its subtree.
    void add(const Category &category) { categories_.append(category); }
    void rename(int id, const QString &name);
    void removeSubtree(int id);
    const Category *find(int id) const;

    // Inserts a category under `parent` (0: none); `added` is the row the insert itself returned.
    // False when that failed, or with parentGone() true when the parent is no longer there
    // (another workstation deleted it); the parent is kept from deletion until the insert ends.
    bool insert(int parent, const QString &name, Category *added);
    bool parentGone() const { return parentGone_; }
    static QString parentGoneText() {
        return QStringLiteral("上级分类已不存在（可能已被其他用户删除），没有增加！");
    }
    bool updateName(int id, const QString &name);

    QString error() const { return error_; }
    const Table &table() const { return table_; }

private:
    void walk(int index, int depth, QList<Node> &out, QList<bool> &seen) const;
    QString selectColumns() const;

    TdmPublic *dm_; // a pointer, so that a copy of the tree can be assigned
    Table table_;
    QList<Category> categories_;
    QString error_;
    bool parentGone_ = false;
};
