#pragma once

#include "categorytree.h"
#include "clientstore.h"
#include "mdiwindow.h"

class ListGrid;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidgetItem;

// "客户信息": the customers sorted into the client category tree. A category shows its own
// clients, the root all of them; clients are added and changed through the basic-data editor,
// deleted, dragged onto another category, imported from a workbook, exported and printed;
// categories are added, renamed and deleted with their subtree.
class TFrm_client : public MdiWindow {
    Q_OBJECT
public:
    explicit TFrm_client(const WindowContext &context, QWidget *parent = nullptr);
    ~TFrm_client() override;

    // Re-reads the list for the category it shows (the client editor calls it after a save).
    Q_INVOKABLE void RequeryList();

    // The commands.
    void newCategory();
    void modifyCategory();
    void deleteCategory();
    void newClient();
    void modifyClient();
    void deleteClients();
    void importClients();
    void openTemplate();
    void refresh();
    void exportExcel();
    void printList(bool preview);
    // Puts the clients into the category, as dropping them onto its node does.
    void moveClients(const QList<int> &ids, int categoryId);
    // IDs of the selected rows, in shown order.
    QList<int> selectedIds() const;

    ListGrid *grid() const { return grid_; }
    CategoryTree *categoryTree() const { return tvClass; }
    QMenu *treeMenu() const { return treeMenu_; }
    const ClientCategories &categories() const { return categories_; }

    static QString caption() { return QStringLiteral("客户信息"); }
    static QString templatePath();
    // The drag of list rows that the tree accepts: the rows' IDs, separated by ",".
    static QString dragType() { return QStringLiteral("application/x-stockdesk-client-ids"); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTree();
    void runEditor(int id);
    void startDrag();
    void showTreeMenu(QTreeWidgetItem *item, const QPoint &globalPos);

    QToolBar *toolBar_;
    QSplitter *split_;
    CategoryTree *tvClass;
    ListGrid *grid_;
    QMenu *treeMenu_;
    ClientCategories categories_;
    int listCategory_ = -1; // the category the list shows (0 the root), -1 before the first read
    QPoint pressAt_;
    bool pressed_ = false;
};
