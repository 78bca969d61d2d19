#pragma once

#include <QList>
#include <QString>

class TdmPublic;

// The product categories of tabPrdtType as a tree: the first row read is the root, below each
// node the rows whose parent is that node's id; rows not reachable from the root are left out.
// A failed statement returns false and leaves the engine's text in error(); nothing is shown.
class ProductCategories {
public:
    struct Category {
        int id = 0;
        int parent = 0;
        QString name;
    };
    struct Node {
        int index = 0; // into categories()
        int depth = 0;
    };

    explicit ProductCategories(TdmPublic &dm) : dm_(&dm) {}

    // Loads every row; empty when the statement fails.
    bool load();
    void setCategories(const QList<Category> &categories) { categories_ = categories; }
    const QList<Category> &categories() const { return categories_; }

    // Reachable categories in tree order (root first, each node followed by its children).
    QList<Node> treeOrder() const;
    // The node selected after building: position 1 when there is more than the root, else 0.
    int initialNode() const { return treeOrder().size() > 1 ? 1 : 0; }

    // Adds a category (after the caller inserted it) and renames one.
    void add(const Category &category) { categories_.append(category); }
    void rename(int id, const QString &name);
    const Category *find(int id) const;

    // Inserts a category and reads it back (the last row of the table); false when that failed.
    bool insert(int parent, const QString &name, Category *added);
    bool updateName(int id, const QString &name);

    QString error() const { return error_; }

private:
    void walk(int index, int depth, QList<Node> &out, QList<bool> &seen) const;

    TdmPublic *dm_; // a pointer, so that a copy of the tree can be assigned
    QList<Category> categories_;
    QString error_;
};
