#pragma once

#include "categorylist.h"

#include <QTreeWidget>

class QStandardItemModel;

// The category tree of the product registry and of the clients: built from a CategoryList, each
// node carrying its category id. It can take rows dropped onto a node when the window names the
// kind of drag it accepts; other drags are refused.
class CategoryTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategoryTree(QWidget *parent = nullptr);

    // Rebuilds the nodes without signals; no node is current afterwards.
    void build(const CategoryList &list);
    // The whole tree as the items of a drop-down's model (the category dialogs' parent box).
    static void fill(QStandardItemModel *model, const CategoryList &list);

    static int idOf(const QTreeWidgetItem *item);
    QTreeWidgetItem *itemOf(int id) const;
    QTreeWidgetItem *rootItem() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }
    // The current node's category id, 0 when there is none.
    int currentId() const;
    bool rootIsCurrent() const;
    // A node for a category just added to the list, below its parent's node.
    QTreeWidgetItem *addNode(const CategoryList::Category &category);

    // Drops carrying this MIME type are accepted on a node; an empty type accepts none.
    void setDropType(const QString &mimeType);
    // The drop as a window gets it: the node's category and the drag's bytes of the accepted type.
    void dropOn(QTreeWidgetItem *item, const QByteArray &payload);

Q_SIGNALS:
    void dropped(int categoryId, const QByteArray &payload);
    // A right click on a node, after it was made current.
    void menuRequested(QTreeWidgetItem *item, const QPoint &globalPos);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool accepts(const QMimeData *data) const;

    QString dropType_;
};
