/*
 * Turns a CategoryList's tree order into QTreeWidget nodes, or into a QStandardItemModel for a
 * drop-down, and each node stores its category id under Qt::UserRole. Every lookup reads that
 * role, so 0 means no item. Drops are gated by dropType_: setDropType switches them on, accepts
 * checks the MIME format, and a drop on a node reaches the window as the dropped signal through
 * dropOn. A right click makes its node current before menuRequested is emitted.
 */
#include "categorytree.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>

CategoryTree::CategoryTree(QWidget *parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Signals are blocked so that clearing and refilling emits no currentItemChanged, and the earlier
// blocked state is restored afterwards, which keeps any outer blocking in place.
void CategoryTree::build(const CategoryList &list) {
    const bool blocked = blockSignals(true);
    clear();
    QList<QTreeWidgetItem *> stack;
    for (const CategoryList::Node &n : list.treeOrder()) {
        const CategoryList::Category &c = list.categories()[n.index];
        // The stack holds the ancestor chain of the previous node, and cutting it to this node's
        // depth leaves the parent last. Example: after A(0), B(1), C(2), a node of depth 1 cuts
        // the stack to [A] and goes under A, while depth 0 empties it and makes a top-level node.
        stack.resize(n.depth);
        auto *item = stack.isEmpty() ? new QTreeWidgetItem(this) : new QTreeWidgetItem(stack.last());
        item->setText(0, c.name);
        item->setData(0, Qt::UserRole, c.id);
        stack.append(item);
    }
    // This is cleared while signals are still blocked, so listeners see no change; the caller
    // picks the node that fills its list.
    setCurrentItem(nullptr);
    blockSignals(blocked);
}

// The same depth-stack walk as build. clear() also deletes the model's earlier items, and items
// are read-only so the drop-down cannot rename them.
void CategoryTree::fill(QStandardItemModel *model, const CategoryList &list) {
    model->clear();
    QList<QStandardItem *> stack;
    for (const CategoryList::Node &n : list.treeOrder()) {
        const CategoryList::Category &c = list.categories()[n.index];
        auto *item = new QStandardItem(c.name);
        item->setData(c.id, Qt::UserRole);
        item->setEditable(false);
        stack.resize(n.depth);
        if (stack.isEmpty())
            model->appendRow(item);
        else
            stack.last()->appendRow(item);
        stack.append(item);
    }
}

int CategoryTree::idOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// This is a linear walk over every node that returns the first node with the id. The const_cast is
// needed because the iterator takes a non-const tree.
QTreeWidgetItem *CategoryTree::itemOf(int id) const {
    for (QTreeWidgetItemIterator it(const_cast<CategoryTree *>(this)); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

int CategoryTree::currentId() const {
    return idOf(currentItem());
}

bool CategoryTree::rootIsCurrent() const {
    const QTreeWidgetItem *item = currentItem();
    return item && !item->parent();
}

// Returns nullptr, and adds nothing, when the parent's node is not in the tree. The parent is
// expanded so that the new node is visible.
QTreeWidgetItem *CategoryTree::addNode(const CategoryList::Category &category) {
    QTreeWidgetItem *parent = itemOf(category.parent);
    if (!parent)
        return nullptr;
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, category.name);
    item->setData(0, Qt::UserRole, category.id);
    parent->setExpanded(true);
    return item;
}

// Both the widget and its viewport are set, because an item view receives drops on its viewport.
void CategoryTree::setDropType(const QString &mimeType) {
    dropType_ = mimeType;
    setAcceptDrops(!mimeType.isEmpty());
    viewport()->setAcceptDrops(!mimeType.isEmpty());
    setDropIndicatorShown(!mimeType.isEmpty());
}

bool CategoryTree::accepts(const QMimeData *data) const {
    return !dropType_.isEmpty() && data && data->hasFormat(dropType_);
}

void CategoryTree::dragEnterEvent(QDragEnterEvent *event) {
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Hovering over empty space below the nodes is refused, so the cursor only shows a valid drop over
// a node.
void CategoryTree::dragMoveEvent(QDragMoveEvent *event) {
    if (accepts(event->mimeData()) && itemAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The drop is checked again here because only a node under the cursor can receive the payload.
void CategoryTree::dropEvent(QDropEvent *event) {
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (!accepts(event->mimeData()) || !item) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropOn(item, event->mimeData()->data(dropType_));
}

void CategoryTree::dropOn(QTreeWidgetItem *item, const QByteArray &payload) {
    if (item)
        Q_EMIT dropped(idOf(item), payload);
}

void CategoryTree::contextMenuEvent(QContextMenuEvent *event) {
    // A right click comes through the viewport, with the viewport's coordinates.
    QTreeWidgetItem *item = itemAt(event->pos());
    // A right click on empty space shows no menu and leaves the current node unchanged.
    if (!item)
        return;
    setCurrentItem(item);
    Q_EMIT menuRequested(item, event->globalPos());
}
