/*
 * Client window: a CategoryTree of client categories beside a ListGrid of clients. The toolbar and
 * the tree's context menu call the command methods. Selecting a node sets listCategory_ (0 for the
 * root) and RequeryList reads that category's clients through ClientStore. Category edits go
 * through TFrmCltTypeEdit and update categories_ and the node in place, while client edits go
 * through TfrmDBEdit, whose saves re-read the list. An event filter on the grid's viewport starts
 * row drags that carry the selected ids under dragType(), and the tree's dropped signal hands them
 * to moveClients.
 */
#include "tfrm_client.h"

#include "categorytree.h"
#include "clientimport.h"
#include "listgrid.h"
#include "messageservice.h"
#include "producttextexport.h"
#include "programfolder.h"
#include "storeerror.h"
#include "tfrmclttypeedit.h"
#include "tfrmdbedit.h"
#include "waitcursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// These indices follow the order of listColumns: the hidden id column, then the client number and
// the name.
enum Col { cId, cNo, cName };

// The id column is hidden and has zero width, so it can be read but never shown. Money columns
// share one format, are right-aligned, and sum in the footer.
QList<GridColumn> listColumns() {
    GridColumn id = GridColumn::hiddenColumn();
    id.width = 0;
    auto money = [](const QString &caption) {
        GridColumn c = GridColumn::plain(caption, 80);
        c.displayFormat = QStringLiteral("￥,0.00");
        c.footer = GridColumn::Footer::Sum;
        c.footerFormat = QStringLiteral(",0.00;-,0.00");
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        return c;
    };
    return {id,
            GridColumn::counted(u"客户编号"_s, 80),
            GridColumn::plain(u"客户名称"_s, 120),
            GridColumn::plain(u"类型"_s, 70),
            GridColumn::plain(u"客户条码"_s, 80),
            money(u"信誉额度"_s),
            money(u"结余款"_s),
            GridColumn::plain(u"企业代表"_s, 75),
            GridColumn::plain(u"电话"_s, 75),
            GridColumn::plain(u"传真"_s, 80),
            GridColumn::plain(u"移动电话"_s, 80),
            GridColumn::plain(u"开户行"_s, 80),
            GridColumn::plain(u"帐号"_s, 70),
            GridColumn::plain(u"税号"_s, 80),
            GridColumn::plain(u"送货地址"_s, 80),
            GridColumn::plain(u"商务地址"_s, 80),
            GridColumn::plain(u"备注"_s, 80)};
}

} // namespace

// categories_ is built on the window's database and is only filled by the load near the end of the
// constructor.
TFrm_client::TFrm_client(const WindowContext &context, QWidget *parent)
    : MdiWindow(context, parent), categories_(*context.dm) {
    // Closing the window deletes it, together with its tree, grid and menus.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each entry pairs a command with the short caption shown on its button. tbImport and
    // tbColumns have no action, because they get a menu and the grid's column chooser below.
    struct Tool {
        ToolCommand command;
        QString caption;
    };
    const QList<Tool> tools = {
        {{u"tbNewClass"_s, u"新建分类(Ctrl+N)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+N"_s),
          [this] { newCategory(); }},
         u"新建分类"_s},
        {{u"tbModiClass"_s, u"修改分类(Ctrl+E)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+E"_s),
          [this] { modifyCategory(); }},
         u"修改分类"_s},
        {{u"tbDelClass"_s, u"删除分类(Delete)"_s, QStyle::SP_CustomBase, QKeySequence(Qt::Key_Delete),
          [this] { deleteCategory(); }},
         u"删除分类"_s},
        {{u"tbNew"_s, u"新增客户(Alt+A)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+A"_s),
          [this] { newClient(); }, true},
         u"新增客户"_s},
        {{u"tbModify"_s, u"修改客户(Alt+E)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+E"_s),
          [this] { modifyClient(); }},
         u"修改客户"_s},
        {{u"tbDelete"_s, u"删除客户(Alt+D)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+D"_s),
          [this] { deleteClients(); }},
         u"删除客户"_s},
        {{u"tbImport"_s, u"从Excel导入：从Excel导入客户资料，打开导入文件"_s, QStyle::SP_CustomBase, {}, {}},
         u"从Excel导入"_s},
        {{u"tbRefresh"_s, u"刷新(F5)"_s, QStyle::SP_CustomBase, QKeySequence(Qt::Key_F5),
          [this] { refresh(); }, true},
         u"刷新"_s},
        {{u"tbColumns"_s, u"可视列选择"_s, QStyle::SP_CustomBase, {}, {}}, u"可视列选择"_s},
        {{u"tbExcel"_s, u"导出到EXCEL"_s, QStyle::SP_CustomBase, {}, [this] { exportExcel(); }},
         u"导出到EXCEL"_s},
        {{u"tbPreview"_s, u"打印预览(Ctrl+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+P"_s),
          [this] { printList(true); }},
         u"打印预览"_s},
        {{u"tbPrint"_s, u"打印"_s, QStyle::SP_CustomBase, {}, [this] { printList(false); }}, u"打印"_s},
    };
    // Buttons exist only after buildToolBar, so captions are set in a second pass, looked up by
    // command name.
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    toolBar_ = buildToolBar(commands);
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    layout->addWidget(toolBar_);
    auto *importMenu = new QMenu(this);
    importMenu->addAction(u"从Excel导入客户资料"_s, this, &TFrm_client::importClients);
    importMenu->addAction(u"打开导入文件"_s, this, &TFrm_client::openTemplate);
    // InstantPopup makes a click open the menu directly, since the import command itself has no
    // action.
    toolButton(u"tbImport"_s)->setMenu(importMenu);
    toolButton(u"tbImport"_s)->setPopupMode(QToolButton::InstantPopup);

    // Left the category tree under its heading, right the list; the divider moves.
    auto *left = new QWidget(this);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    auto *heading = new QLabel(u"   客户分类结构图："_s, left);
    heading->setMinimumHeight(22);
    ll->addWidget(heading);
    tvClass = new CategoryTree(left);
    tvClass->setObjectName(u"tvClass"_s);
    // The tree takes only drags of this window's client-id type; every other drag is refused.
    tvClass->setDropType(dragType());
    ll->addWidget(tvClass, 1);

    grid_ = new ListGrid(this);
    grid_->setMultiSelect(true);
    grid_->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter on the viewport sees mouse presses and moves before the view does, which is how
    // row drags start (see eventFilter).
    grid_->view()->viewport()->installEventFilter(this);
    grid_->attachColumnChooser(toolButton(u"tbColumns"_s));

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->addWidget(left);
    split_->addWidget(grid_);
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setChildrenCollapsible(false);
    // The tree starts 169 pixels wide and the list gets the rest. The stretch factors give any
    // later growth to the list only.
    split_->setSizes({169, 1000});
    layout->addWidget(split_, 1);

    treeMenu_ = new QMenu(this);
    treeMenu_->addAction(u"新增分类"_s, this, &TFrm_client::newCategory);
    treeMenu_->addAction(u"修改分类"_s, this, &TFrm_client::modifyCategory);
    treeMenu_->addAction(u"删除该分类"_s, this, &TFrm_client::deleteCategory);
    treeMenu_->addSeparator();
    treeMenu_->addAction(u"新增客户"_s, this, &TFrm_client::newClient);

    connect(tvClass, &CategoryTree::menuRequested, this, &TFrm_client::showTreeMenu);
    // A null item, as when build clears the tree, reads nothing. The root maps to category 0,
    // which lists every client, and any other node lists its own id.
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        listCategory_ = item->parent() ? CategoryTree::idOf(item) : 0;
        RequeryList();
    });
    // The payload is split on commas, and parts that do not parse or are not positive are dropped.
    // Example: "12,x,7" gives [12, 7], and an empty result makes moveClients do nothing.
    connect(tvClass, &CategoryTree::dropped, this, [this](int categoryId, const QByteArray &payload) {
        QList<int> ids;
        for (const QByteArray &part : payload.split(','))
            if (const int id = part.toInt(); id > 0)
                ids << id;
        moveClients(ids, categoryId);
    });
    connect(grid_, &ListGrid::rowActivated, this, [this](int) { modifyClient(); });

    // A failed load is reported, but the tree is still built from whatever the list holds.
    if (!categories_.load())
        showStoreError(this, categories_.error());
    buildTree();
    grid_->view()->setFocus();
}

TFrm_client::~TFrm_client() = default;

QString TFrm_client::templatePath() {
    return kit::ProgramFolder::filePath(u"DB/客户资料模板.xls"_s);
}

// build leaves no node current, so making the root current always emits currentItemChanged and
// fills the list. An empty tree lists category 0 directly.
void TFrm_client::buildTree() {
    tvClass->build(categories_);
    if (QTreeWidgetItem *root = tvClass->rootItem()) {
        root->setExpanded(true);       // one level
        tvClass->setCurrentItem(root); // fills the list
    } else {
        listCategory_ = 0;
        RequeryList();
    }
}

// -1 means no category has been chosen yet, so nothing is read. On a failed read the grid is
// emptied so that no stale rows remain.
void TFrm_client::RequeryList() {
    if (listCategory_ < 0)
        return;
    ClientStore store(dm());
    QSqlQuery rows;
    if (!store.list(listCategory_, &rows)) {
        grid_->setRows({}, {}, {});
        showStoreError(this, store.error());
        return;
    }
    grid_->load(rows, listColumns());
}

// Each id comes from the hidden id column of a selected source row.
QList<int> TFrm_client::selectedIds() const {
    QList<int> ids;
    for (int r : grid_->selectedSourceRows())
        ids << grid_->model()->value(r, cId).toInt();
    return ids;
}

void TFrm_client::refresh() {
    QTreeWidgetItem *root = tvClass->rootItem();
    if (!root)
        return;
    root->setExpanded(true);
    tvClass->setCurrentItem(root); // re-reads the list only when another node was selected
}

// The tree has already made the node current, so the menu's commands act on it.
void TFrm_client::showTreeMenu(QTreeWidgetItem *item, const QPoint &globalPos) {
    Q_UNUSED(item);
    treeMenu_->popup(globalPos);
}

// A new category needs a current node, which becomes its preselected parent. After acceptance the
// added category is found in the list and its node is made current, which re-reads the list.
void TFrm_client::newCategory() {
    if (!tvClass->currentItem())
        return;
    TFrmCltTypeEdit dialog(&categories_, tvClass->currentId(), false, this);
    if (MessageService::instance().exec(dialog) != QDialog::Accepted)
        return;
    if (const CategoryList::Category *c = categories_.find(dialog.addedId()))
        if (QTreeWidgetItem *item = tvClass->addNode(*c))
            tvClass->setCurrentItem(item); // its list: empty
}

void TFrm_client::modifyCategory() {
    QTreeWidgetItem *item = tvClass->currentItem();
    if (!item || !item->parent())
        return; // the root keeps its name
    const int id = CategoryTree::idOf(item);
    TFrmCltTypeEdit dialog(&categories_, id, true, this);
    if (MessageService::instance().exec(dialog) != QDialog::Accepted)
        return;
    if (const CategoryList::Category *c = categories_.find(id))
        item->setText(0, c->name);
    RequeryList(); // the list shows the category's name
}

// The root cannot be deleted. After the default-Yes confirmation, removeCategory may refuse, which
// is shown as a warning, or fail, which is shown as a store error; only Done goes on.
void TFrm_client::deleteCategory() {
    QTreeWidgetItem *item = tvClass->currentItem();
    if (!item)
        return;
    if (!item->parent()) {
        MessageService::warn(this, ClientStore::rootText());
        return;
    }
    if (MessageService::instance().show(
            this, MessageService::defaultTitle(), u"删除分类将删除此相关的配件各子分类，确认删除吗？"_s,
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    const int id = CategoryTree::idOf(item);
    ClientStore store(dm());
    switch (store.removeCategory(id, caption())) {
    case ClientStore::Outcome::Refused:
        MessageService::warn(this, store.error());
        return;
    case ClientStore::Outcome::Failed:
        showStoreError(this, store.error());
        return;
    case ClientStore::Outcome::Done:
        break;
    }
    // The order matters: the list drops the subtree, the parent becomes current and its list is
    // read, and only then is the node deleted, so the tree never keeps a deleted current item.
    categories_.removeSubtree(id);
    QTreeWidgetItem *parent = item->parent();
    tvClass->setCurrentItem(parent); // the parent's list
    delete item;
}

// An id of 0 opens the editor for a new client, with its class preset to the current node's id.
// While the modal editor runs, every saved record re-reads the list, and the connection ends when
// the editor is destroyed.
void TFrm_client::runEditor(int id) {
    TfrmDBEdit edit(dm(), TfrmDBEdit::Mode::Client, id, this);
    if (!edit.loaded())
        return; // the editor said why
    if (id == 0)
        edit.setClassId(tvClass->currentId());
    connect(&edit, &TfrmDBEdit::recordSaved, this, &TFrm_client::RequeryList);
    MessageService::instance().exec(edit);
}

void TFrm_client::newClient() {
    if (!tvClass->currentItem())
        return;
    runEditor(0);
}

// A current node and a current row are both required, and the client id is read from the hidden id
// column.
void TFrm_client::modifyClient() {
    if (!tvClass->currentItem() || grid_->currentSourceRow() < 0)
        return;
    runEditor(grid_->model()->value(grid_->currentSourceRow(), cId).toInt());
}

// Nothing happens without a current node, a current row and at least one selected id. The
// confirmation defaults to Cancel. Every selected id is removed, and the current row's name is
// passed as well.
void TFrm_client::deleteClients() {
    const int current = grid_->currentSourceRow();
    const QList<int> ids = selectedIds();
    if (!tvClass->currentItem() || current < 0 || ids.isEmpty())
        return;
    if (MessageService::instance().show(this, u"警告!"_s, u"是否要删除所选行的记录?"_s, QMessageBox::Question,
                                        QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    ClientStore store(dm());
    switch (store.remove(ids, grid_->model()->value(current, cName).toString(), caption())) {
    case ClientStore::Outcome::Refused:
        MessageService::warn(this, store.error());
        return;
    case ClientStore::Outcome::Failed:
        showStoreError(this, store.error());
        return;
    case ClientStore::Outcome::Done:
        break;
    }
    RequeryList();
}

// The list is re-read even after a failed move, so the grid shows what the store holds.
void TFrm_client::moveClients(const QList<int> &ids, int categoryId) {
    if (ids.isEmpty())
        return;
    ClientStore store(dm());
    if (!store.moveTo(ids, categoryId))
        showStoreError(this, store.error());
    RequeryList();
}

// A left press records where it happened, and any other button clears the drag state. A move with
// the left button held that reaches the platform's drag distance starts the drag, and returning
// true keeps that move from also dragging out a selection. Example: with a distance of 10, a press
// at (5,5) and a move to (12,9) give 7+4=11, so a drag starts.
bool TFrm_client::eventFilter(QObject *watched, QEvent *event) {
    if (watched == grid_->view()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            pressed_ = e->button() == Qt::LeftButton;
            pressAt_ = e->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (pressed_ && (e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
                pressed_ = false;
                startDrag();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            break;
        default:
            break;
        }
    }
    return MdiWindow::eventFilter(watched, event);
}

// The ids are joined with commas, for example "3,8,15". The drag takes ownership of the QMimeData,
// and exec blocks until the drop ends.
void TFrm_client::startDrag() {
    const QList<int> ids = selectedIds();
    if (ids.isEmpty())
        return;
    QByteArray payload;
    for (int id : ids) {
        if (!payload.isEmpty())
            payload += ',';
        payload += QByteArray::number(id);
    }
    auto *data = new QMimeData;
    data->setData(dragType(), payload);
    auto *drag = new QDrag(grid_->view());
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

// The wait cursor covers only the import, so the messages that follow appear with the normal
// cursor. The list is re-read whenever anything changed, even if errors occurred. Unreadable
// notices become warnings, and every other notice is shown as a store error. The summary is
// information when the data was stored and a warning when it was not.
void TFrm_client::importClients() {
    const QString path = MessageService::instance().openFileName(this, u"选择要导入的数据"_s, QString(),
                                                                 u"Excel文档 (*.xls *.xlsx)"_s);
    if (path.isEmpty())
        return;
    ClientImport::Result result;
    {
        sharedkit::WaitCursor wait;
        result = ClientImport(dm()).importFile(path);
    }
    if (result.changed())
        RequeryList();
    for (const ClientImport::Notice &n : std::as_const(result.notices)) {
        if (n.kind == ClientImport::Notice::Kind::Unreadable)
            MessageService::warn(this, n.text);
        else
            showStoreError(this, n.text);
    }
    if (result.stored)
        MessageService::info(this, result.summary());
    else
        MessageService::warn(this, result.summary());
}

// The message appears when the template is missing or when the desktop cannot open it.
void TFrm_client::openTemplate() {
    sharedkit::WaitCursor wait;
    const QString path = templatePath();
    if (!QFileInfo::exists(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MessageService::info(this, u"格式文件打开失败！请检查格式文件是否存在或Excel是否安装..."_s);
}

// A false result ends here without a message, and on success path holds the written file.
void TFrm_client::exportExcel() {
    QString path;
    if (!grid_->exportToExcel(caption(), &path))
        return;
    ProductTextExport::giveUsualPermissions(path);
    MessageService::info(this, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
}

void TFrm_client::printList(bool preview) {
    grid_->print(u"客户列表"_s, preview);
}
