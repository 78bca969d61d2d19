/*
 * Product registry window: a ListGrid of products filtered by a date range and a stock combo, with
 * a toolbar, a picture panel beside the list, and a hidden CategoryTree. RefreshList reads
 * products through ProductStore and reselects the current product by id. Editor, delete, import,
 * hand-over and export commands act on the grid's rows. connectEditor ties the modal product
 * editor to the window so that it can step through the list and the list follows its saves.
 * Selecting a tree node or changing the stock text re-reads the list, so building the tree is what
 * fills it.
 */
#include "tfrm_product.h"

#include "categorytree.h"
#include "commandids.h"
#include "deskkit.h"
#include "handover.h"
#include "listgrid.h"
#include "messageservice.h"
#include "productcategories.h"
#include "productimport.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "productstore.h"
#include "producttextexport.h"
#include "programfolder.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmprdtedt.h"
#include "tfrmprdttypeedit.h"
#include "waitcursor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fields of the list query.
enum Col { cId, cNo, cName, cType, cColor, cDNumber, cSpecs, cPly, cChishu, cPrice, cMaker, cExt1, cExt2 };

// The two trailing hidden columns are the picture extension fields that showPicture checks before
// it reads any picture bytes.
QList<GridColumn> listColumns() {
    GridColumn id = GridColumn::hiddenColumn();
    id.width = 0;
    QList<GridColumn> c = {
        id,
        GridColumn::counted(QStringLiteral("条码"), 130), // wide enough for a 14-character barcode
        GridColumn::plain(QStringLiteral("产品名称"), 120),
        GridColumn::plain(QStringLiteral("样号"), 70),
        GridColumn::plain(QStringLiteral("地色"), 80),
        GridColumn::plain(QStringLiteral("道数"), 80),
        GridColumn::plain(QStringLiteral("规格"), 80),
        GridColumn::plain(QStringLiteral("厚度"), 120),
        GridColumn::plain(QStringLiteral("尺数"), 120),
        GridColumn::plain(QStringLiteral("价格"), 80),
        GridColumn::plain(QStringLiteral("生产厂家"), 80),
        GridColumn::hiddenColumn(),
        GridColumn::hiddenColumn()};
    return c;
}

} // namespace

TFrm_Product::TFrm_Product(const WindowContext &context, QWidget *parent)
    : MdiWindow(context, parent), categories_(*context.dm) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The buttons carry their captions; a key in a caption or tooltip works wherever the focus
    // is in the window (the list above all).
    struct Tool {
        ToolCommand command;
        QString caption;
    };
    // tbRefresh reloads the categories and rebuilds the tree, and rebuilding the tree re-reads the
    // list.
    const QList<Tool> tools = {
        {{u"tbRefresh"_s,
          u"刷新：商品类别和列表（新增类别 Ctrl+N，修改类别 Ctrl+R）"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { reloadCategories(); }},
         u"刷新"_s},
        {{u"tbNew"_s, u"新增商品(Alt+A)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+A"_s),
          [this] { newProduct(); }, true},
         u"新增商品(Alt+A)"_s},
        {{u"tbModify"_s, u"修改商品(Alt+E)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+E"_s),
          [this] { modifyProduct(); }},
         u"修改商品(Alt+E)"_s},
        {{u"tbDelete"_s, u"删除商品(Alt+D)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+D"_s),
          [this] { deleteProducts(); }},
         u"删除商品(Alt+D)"_s},
        {{u"tbImport"_s, u"商品资料导入：从Excel导入商品资料，打开导入文件"_s, QStyle::SP_CustomBase, {}, {}},
         u"商品资料导入"_s},
        {{u"tbColumns"_s, u"显示或隐藏列"_s, QStyle::SP_CustomBase, {}, [this] { chooseColumns(); }, true},
         u"列"_s},
        {{u"tbStockIn"_s, u"生成入库单(F5)"_s, QStyle::SP_CustomBase, QKeySequence(Qt::Key_F5),
          [this] { handOver(); }},
         u"生成入库单"_s},
        {{u"tbExcel"_s, u"导出到EXCEL"_s, QStyle::SP_CustomBase, {}, [this] { exportExcel(); }, true},
         u"导出到EXCEL"_s},
        {{u"tbText"_s, u"导出文本：Rk.txt"_s, QStyle::SP_CustomBase, {}, [this] { exportText(false); }},
         u"导出文本"_s},
        {{u"tbTerminal"_s,
          u"导出900文本：Rk.txt，送往手持终端"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { exportText(true); }},
         u"导出900文本"_s},
        {{u"tbPreview"_s, u"打印预览(Ctrl+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+P"_s),
          [this] { printList(true); }},
         u"打印预览(Ctrl+P)"_s},
        {{u"tbPrint"_s, u"打印"_s, QStyle::SP_CustomBase, {}, [this] { printList(false); }}, u"打印"_s},
        {{u"tbPictures"_s,
          u"查看图片：在列表右边显示或隐藏"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { togglePictures(); },
          true},
         u"(查看图片)"_s},
    };
    // As in the client window, buttons exist only after buildToolBar, so captions are set in a
    // second pass by command name.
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
    importMenu->addAction(QStringLiteral("从Excel导入商品资料"), this, &TFrm_Product::importProducts);
    importMenu->addAction(QStringLiteral("打开导入文件"), this, &TFrm_Product::openTemplate);
    toolButton(u"tbImport"_s)->setMenu(importMenu);
    toolButton(u"tbImport"_s)->setPopupMode(QToolButton::InstantPopup);

    // The filters on a row of their own: on a toolbar they went behind its "»" at 1366 pixels.
    auto *filters = new QWidget(this);
    filters->setObjectName(u"filterBar"_s);
    auto *fl = new QHBoxLayout(filters);
    fl->setContentsMargins(4, 2, 4, 2);
    auto *dates = new QGroupBox(filters);
    auto *dl = new QHBoxLayout(dates);
    dl->setContentsMargins(4, 2, 4, 2);
    dtpFrom = new QDateEdit(dates);
    dtpTo = new QDateEdit(dates);
    for (QDateEdit *d : {dtpFrom, dtpTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dl->addWidget(new QLabel(QStringLiteral("时间从："), dates));
    dl->addWidget(dtpFrom);
    dl->addWidget(new QLabel(QStringLiteral("到："), dates));
    dl->addWidget(dtpTo);
    fl->addWidget(dates);
    // RefreshList maps the text: exactly 在库 gives InStock, 未在库 gives NotInStock, and any other
    // text, typed ones included, gives All.
    ComboBox1 = new QComboBox(filters);
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("在库"), QStringLiteral("未在库"), QStringLiteral("全部")});
    auto *stockLabel = new QLabel(QStringLiteral("库存："), filters);
    stockLabel->setBuddy(ComboBox1);
    fl->addSpacing(8);
    fl->addWidget(stockLabel);
    fl->addWidget(ComboBox1);
    fl->addStretch(1);
    layout->addWidget(filters);

    grid_ = new ListGrid(this);
    grid_->setMultiSelect(true);
    grid_->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The category tree is kept but not shown: no product is given a category here.
    tvType = new CategoryTree(this);
    tvType->hide();

    // The picture panel sits beside the list inside the window, so that it never covers the main
    // window's menu as a floating one did.
    panel_ = new ProductPicturePanel(this);
    panel_->hide();
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->addWidget(grid_);
    split_->addWidget(panel_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setChildrenCollapsible(false);
    layout->addWidget(split_, 1);
    connect(panel_, &ProductPicturePanel::switchPicture, this, &TFrm_Product::switchPicture);

    // Ctrl+E stays the main window's 商品入库.
    auto shortcut = [this](const QKeySequence &key, auto slot) {
        auto *s = new QShortcut(key, this, this, slot);
        s->setContext(Qt::WidgetWithChildrenShortcut);
    };
    shortcut(QKeySequence(u"Ctrl+N"_s), &TFrm_Product::newCategory);
    shortcut(QKeySequence(u"Ctrl+R"_s), &TFrm_Product::modifyCategory);

    connect(grid_, &ListGrid::rowActivated, this, [this](int) { modifyProduct(); });
    // The picture follows the current row only while the panel is visible, so no picture is read
    // otherwise.
    connect(grid_, &ListGrid::currentSourceRowChanged, this, [this](int) {
        if (!panel_->isHidden())
            showPicture();
    });

    // Defaults are the first of this month to today and 全部. They are set before the combo is
    // connected, so they trigger no refresh of their own.
    const QDate today = QDate::currentDate();
    dtpTo->setDate(today);
    dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    ComboBox1->setCurrentIndex(2);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TFrm_Product::RefreshList);
    // The item arguments are dropped, and any node change simply re-reads the list with the
    // current filters.
    connect(tvType, &QTreeWidget::currentItemChanged, this, &TFrm_Product::RefreshList);
    reloadCategories();
    grid_->view()->setFocus();
}

TFrm_Product::~TFrm_Product() = default;

// Saves re-read the list or locate the saved id, and the editor's step requests go to StepProduct,
// whose productStepped loads the reached product back into the editor. These connections last
// while the editor object exists.
void TFrm_Product::connectEditor(TFrmPrdtEdt &editor) {
    connect(&editor, &TFrmPrdtEdt::productsChanged, this, &TFrm_Product::RefreshList);
    connect(&editor, &TFrmPrdtEdt::productSaved, this,
            [this](int id) { LocateProduct(QString::number(id)); });
    connect(&editor, &TFrmPrdtEdt::stepRequested, this, &TFrm_Product::StepProduct);
    connect(this, &TFrm_Product::productStepped, &editor, &TFrmPrdtEdt::loadProduct);
}

QString TFrm_Product::templatePath() {
    return kit::ProgramFolder::filePath(QStringLiteral("DB/商品资料模板.xls"));
}

// The current product's id is kept before reloading so that the same product is reselected after
// the rows change. Example: with id 42 current, the reloaded row with id 42 becomes current again
// wherever it now sits.
void TFrm_Product::RefreshList() {
    const QString filter = ComboBox1->currentText();
    const ProductStore::Stock stock = filter == u"在库"     ? ProductStore::Stock::InStock
                                      : filter == u"未在库" ? ProductStore::Stock::NotInStock
                                                            : ProductStore::Stock::All;
    const int keep = grid_->currentSourceRow();
    const QString keepId = keep >= 0 ? cellText(keep, cId) : QString();
    ProductStore store(dm());
    QSqlQuery rows;
    if (!store.list(dtpFrom->date(), dtpTo->date(), stock, &rows)) {
        grid_->setRows({}, {}, {});
        showStoreError(this, store.error());
        return;
    }
    grid_->load(rows, listColumns());
    if (!keepId.isEmpty())
        LocateProduct(keepId);
}

QString TFrm_Product::cellText(int sourceRow, int column) const {
    return grid_->model()->value(sourceRow, column).toString();
}

QString TFrm_Product::currentId() const {
    const int row = grid_->currentSourceRow();
    return row >= 0 ? cellText(row, cId) : QString();
}

// The search runs through the rows in shown order and skips negative entries. If the id is not
// shown, the selection stays as it was.
void TFrm_Product::LocateProduct(const QString &id) {
    const ListGridModel *m = grid_->model();
    for (int source : m->shownRows()) {
        if (source >= 0 && m->value(source, cId).toString() == id) {
            grid_->setCurrentSourceRow(source);
            grid_->view()->scrollTo(m->indexOfSourceRow(source));
            return;
        }
    }
}

// direction 0 steps back, 1 steps forward, and any other value stays put. A current row that is
// not shown counts as the first. Example: with shown rows [5,9,2], current 9 and direction 1, row
// 2 becomes current. At either end the position holds, and the id is emitted even when nothing
// moved.
void TFrm_Product::StepProduct(int direction) {
    const ListGridModel *m = grid_->model();
    const auto &shown = m->shownRows();
    std::vector<int> rows;
    for (int s : shown)
        if (s >= 0)
            rows.push_back(s);
    if (rows.empty())
        return;
    const int current = grid_->currentSourceRow();
    auto it = std::find(rows.begin(), rows.end(), current);
    size_t pos = it == rows.end() ? 0 : size_t(it - rows.begin());
    if (direction == 0 && pos > 0)
        --pos;
    else if (direction == 1 && pos + 1 < rows.size())
        ++pos;
    grid_->setCurrentSourceRow(rows[pos]);
    grid_->view()->scrollTo(m->indexOfSourceRow(rows[pos]));
    Q_EMIT productStepped(cellText(rows[pos], cId).toInt());
}

// Only a positive id is loaded, and 0 opens the editor for a new product. Multi-select is off only
// while the modal editor runs.
void TFrm_Product::runEditor(int id) {
    TFrmPrdtEdt editor(dm(), this);
    if (id > 0)
        editor.loadProduct(id);
    connectEditor(editor);
    // One row at a time while the editor steps through the list.
    grid_->setMultiSelect(false);
    MessageService::instance().exec(editor);
    grid_->setMultiSelect(true);
}

void TFrm_Product::newProduct() {
    runEditor(0);
}

void TFrm_Product::modifyProduct() {
    if (grid_->model()->sourceRowCount() == 0 || grid_->currentSourceRow() < 0)
        return;
    runEditor(currentId().toInt());
}

// The confirmation defaults to No. Ids come from the hidden id column of every selected row.
void TFrm_Product::deleteProducts() {
    const QList<int> rows = grid_->selectedSourceRows();
    if (grid_->model()->sourceRowCount() == 0 || rows.isEmpty())
        return;
    if (!MessageService::ask(this, QStringLiteral("你将要删除选中的商品，确认删除吗？"),
                             QStringLiteral("系统提示"), QMessageBox::No))
        return;
    QList<int> ids;
    for (int r : rows)
        ids << cellText(r, cId).toInt();
    // All selected rows go, or none of them.
    ProductStore store(dm());
    // A refusal is shown as a warning and a failure as a store error. The list is re-read either
    // way.
    if (!store.remove(ids, caption())) {
        if (store.refused())
            MessageService::warn(this, store.error());
        else
            showStoreError(this, store.error());
    }
    RefreshList();
}

// The wait cursor covers only the import. The list is re-read when anything changed, and each
// notice kind then gets its own kind of message box.
void TFrm_Product::importProducts() {
    const QString path = MessageService::instance().openFileName(
        this, QStringLiteral("选择要导入的数据"), QString(), QStringLiteral("Excel文档 (*.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    ProductImport::Result result;
    {
        sharedkit::WaitCursor wait;
        result = ProductImport(dm()).importFile(path);
    }
    if (result.changed())
        RefreshList();
    for (const ProductImport::Notice &n : std::as_const(result.notices)) {
        switch (n.kind) {
        case ProductImport::Notice::Kind::Refused:
            MessageService::instance().show(this, ProductImport::refusedTitle(), n.text,
                                            QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                                            QMessageBox::Ok);
            break;
        case ProductImport::Notice::Kind::Unreadable:
            MessageService::warn(this, n.text);
            break;
        case ProductImport::Notice::Kind::StoreError:
            showStoreError(this, n.text);
            break;
        }
    }
    if (result.stored)
        MessageService::info(this, result.summary());
    else
        MessageService::warn(this, result.summary());
}

void TFrm_Product::openTemplate() {
    sharedkit::WaitCursor wait;
    const QString path = templatePath();
    if (!QFileInfo::exists(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MessageService::info(this,
                             QStringLiteral("格式文件打开失败！请检查格式文件是否存在或Excel是否安装..."));
}

// Barcodes come from the number column of the selected rows. Without a shell the command stops
// silently. If the stock-in window cannot be opened as a BarcodeReceiver, the reason is shown only
// when one was given.
void TFrm_Product::handOver() {
    const QList<int> rows = grid_->selectedSourceRows();
    if (rows.isEmpty())
        return;
    if (!MessageService::ask(this, QStringLiteral("是否确认所选条码记录导入到《商品入库单》？"),
                             QStringLiteral("系统提示"), QMessageBox::No))
        return;
    if (!shell())
        return;
    QStringList barcodes;
    for (int r : rows)
        barcodes << cellText(r, cNo);
    QString why;
    BarcodeReceiver *doc = shell()->openWindowAs<BarcodeReceiver>(CommandId::DuctIn, &why);
    if (!doc) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return;
    }
    HandOver handOver;
    deliverBarcodes(*doc, barcodes, handOver);
}

void TFrm_Product::exportExcel() {
    QString path;
    if (!grid_->exportToExcel(caption(), &path))
        return;
    ProductTextExport::giveUsualPermissions(path);
    MessageService::info(this, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
}

// Rows are built only from shown source rows, so an index into rows points to a listed product.
// When write names a row that does not fit, the product is located so that the user sees it next
// to the warning; other failures report the path and the error.
bool TFrm_Product::exportText(bool terminal) {
    // The listed rows as shown, in list order and with the list's texts.
    const ListGridModel *m = grid_->model();
    QList<ProductTextExport::Row> rows;
    rows.reserve(m->shownCount());
    for (int source : m->shownRows()) {
        if (source < 0)
            continue;
        auto v = [&](int c) { return m->displayText(source, c); };
        rows.append({v(cId), v(cNo), v(cName), v(cType), v(cColor), v(cDNumber), v(cSpecs), v(cPly),
                     v(cChishu), v(cPrice), v(cMaker)});
    }
    QString error;
    qsizetype unfit = -1;
    const QString path = ProductTextExport::filePath();
    if (!ProductTextExport::write(path, rows, terminal, &error, &unfit)) {
        if (unfit >= 0) {
            LocateProduct(rows[unfit].id);
            MessageService::warn(this, error);
        } else {
            MessageService::error(
                this, QStringLiteral("文件%1写入失败：%2").arg(QDir::toNativeSeparators(path), error));
        }
        return false;
    }
    MessageService::info(this, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void TFrm_Product::printList(bool preview) {
    // The grid checks for a printer before paper; its preview needs none.
    grid_->print(QStringLiteral("商品资料表"), preview);
}

// The panel takes at most 474 pixels and at most half the width. Example: a width of 1000 gives
// 474 to the picture and 1000-474-handle to the list, while a width of 800 gives 400.
void TFrm_Product::togglePictures() {
    const bool show = panel_->isHidden();
    panel_->setVisible(show);
    if (!show)
        return;
    // Room for the picture at the list's expense; the splitter lets the user move the border.
    const int total = split_->width();
    const int side = qMin(474, total / 2);
    split_->setSizes({total - side - split_->handleWidth(), side});
    showPicture();
}

// picture_ alternates between 1, the picture, and 2, the colour thread; any other value becomes 1.
void TFrm_Product::switchPicture() {
    picture_ = picture_ == 1 ? 2 : 1;
    showPicture();
}

// The chooser menu is attached again on each click and opened at once.
void TFrm_Product::chooseColumns() {
    QToolButton *b = toolButton(u"tbColumns"_s);
    b->setMenu(grid_->columnChooser());
    b->showMenu();
}

// The title is the name with the 道数 value in brackets, followed by 的图片 or 的色线. An empty extension
// field means no picture is stored, so nothing is read. A failed read with an empty error clears
// the panel without a message.
void TFrm_Product::showPicture() {
    const int row = grid_->currentSourceRow();
    if (row < 0) {
        panel_->setWindowTitle(ProductPicturePanel::emptyTitle());
        panel_->clearPicture();
        return;
    }
    panel_->setWindowTitle(cellText(row, cName) + u'(' + cellText(row, cDNumber) + u')' +
                           (picture_ == 1 ? QStringLiteral("的图片") : QStringLiteral("的色线")));
    const QString ext = cellText(row, picture_ == 1 ? cExt1 : cExt2);
    if (ext.isEmpty()) {
        panel_->clearPicture();
        return;
    }
    // Picture bytes are read for the row shown only: the list itself stays light. They are
    // decoded in memory; no file is shared with the product editor.
    ProductStore store(dm());
    QByteArray bytes;
    if (!store.pictureBytes(cellText(row, cId).toInt(), picture_, &bytes)) {
        panel_->clearPicture();
        if (!store.error().isEmpty())
            showStoreError(this, store.error());
        return;
    }
    const QImage image = ProductPicture::decode(bytes);
    if (image.isNull())
        panel_->clearPicture();
    else
        panel_->setPicture(image);
}

// build leaves no node current, so selecting the root's first child, or the root itself, always
// emits currentItemChanged and re-reads the list. An empty tree refreshes the list directly.
void TFrm_Product::buildTree() {
    tvType->build(categories_);
    tvType->expandAll();
    // Selecting the node fills the list.
    if (QTreeWidgetItem *root = tvType->rootItem()) {
        // Position 1 in tree order is the root's first child.
        tvType->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
    } else {
        RefreshList();
    }
}

void TFrm_Product::reloadCategories() {
    if (!categories_.load())
        showStoreError(this, categories_.error());
    buildTree();
}

int TFrm_Product::selectedCategoryId() const {
    return tvType->currentId();
}

// On acceptance the whole tree is rebuilt, which reselects the root's first child and re-reads the
// list.
void TFrm_Product::newCategory() {
    TFrmPrdtTypeEdit dialog(&categories_, selectedCategoryId(), false, this);
    if (MessageService::instance().exec(dialog) == QDialog::Accepted)
        buildTree();
}

void TFrm_Product::modifyCategory() {
    QTreeWidgetItem *item = tvType->currentItem();
    if (!item || !item->parent())
        return; // the root keeps its name
    TFrmPrdtTypeEdit dialog(&categories_, selectedCategoryId(), true, this);
    if (MessageService::instance().exec(dialog) == QDialog::Accepted)
        item->setText(0, categories_.find(selectedCategoryId())->name);
}
