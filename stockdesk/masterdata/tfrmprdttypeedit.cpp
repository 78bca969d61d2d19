/*
 * Names a product category in a dialog and, when adding one, picks its parent from the category
 * tree shown in a drop-down. In modify mode the dialog shows the category's name and parent and
 * locks the parent; otherwise the parent starts as categoryId. OK calls confirm, which checks the
 * name and then either renames the category or inserts a new one under parentId_. categories_ is
 * updated only after that call has succeeded.
 */
#include "tfrmprdttypeedit.h"

#include "messageservice.h"
#include "productcategories.h"
#include "storeerror.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

TFrmPrdtTypeEdit::TFrmPrdtTypeEdit(ProductCategories *categories, int categoryId, bool modify,
                                   QWidget *parent)
    : QDialog(parent), categories_(categories), categoryId_(categoryId), modify_(modify) {
    setWindowTitle(modify ? QStringLiteral("商品类型--修改") : QStringLiteral("商品类别--新增"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtName = new QLineEdit(this);
    comboParent = new QComboBox(this);
    form->addRow(QStringLiteral("类别名称："), edtName);
    form->addRow(QStringLiteral("从 属 于："), comboParent);
    outer->addLayout(form);

    // The drop-down shows the whole category tree, expanded.
    auto *model = new QStandardItemModel(this);
    // The stack holds the latest item at each depth, so resizing it to a node's depth leaves that
    // node's parent on top. For depths 0, 1, 2, 1 the items A, B, C, D become: A at the top level,
    // B under A, C under B, and D under A again.
    QList<QStandardItem *> stack;
    for (const ProductCategories::Node &n : categories_->treeOrder()) {
        const auto &c = categories_->categories()[n.index];
        auto *item = new QStandardItem(c.name);
        item->setData(c.id, Qt::UserRole);
        stack.resize(n.depth);
        if (stack.isEmpty())
            model->appendRow(item);
        else
            stack.last()->appendRow(item);
        stack.append(item);
    }
    auto *tree = new QTreeView(comboParent);
    tree->setHeaderHidden(true);
    comboParent->setModel(model);
    comboParent->setView(tree);
    tree->expandAll();
    // The chosen row is read from the tree view, because the combo's own index counts rows at one
    // level only.
    connect(comboParent, &QComboBox::activated, this, [this, tree](int) {
        const QModelIndex index = tree->currentIndex();
        if (index.isValid())
            setParentId(index.data(Qt::UserRole).toInt());
    });

    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnOk->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (confirm())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (modify_) {
        const ProductCategories::Category *c = categories_->find(categoryId_);
        if (c) {
            edtName->setText(c->name);
            setParentId(c->parent);
        }
        comboParent->setEnabled(false);
    } else {
        setParentId(categoryId_);
    }
}

// An unknown id shows no name. The name goes into the placeholder, which the combo shows while no
// row is current; that is why the index is set to -1.
void TFrmPrdtTypeEdit::setParentId(int id) {
    parentId_ = id;
    const ProductCategories::Category *c = categories_->find(id);
    comboParent->setEditText(c ? c->name : QString());
    comboParent->setPlaceholderText(c ? c->name : QString());
    comboParent->setCurrentIndex(-1);
}

// An empty or blank name is refused, with the focus back on the field. A failed store call shows
// its error and keeps the dialog open; rename or add is called only after updateName or insert has
// succeeded.
bool TFrmPrdtTypeEdit::confirm() {
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        MessageService::info(this, QStringLiteral("配件类别名称不能为空，请重新输入!"));
        edtName->setFocus();
        return false;
    }
    if (modify_) {
        if (!categories_->updateName(categoryId_, name)) {
            showStoreError(this, categories_->error());
            return false;
        }
        categories_->rename(categoryId_, name);
        return true;
    }
    ProductCategories::Category added;
    if (!categories_->insert(parentId_, name, &added)) {
        showStoreError(this, categories_->error());
        return false;
    }
    categories_->add(added);
    return true;
}
