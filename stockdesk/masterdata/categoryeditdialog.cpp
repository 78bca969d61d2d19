/*
 * A dialog that adds a category under a parent, or renames an existing one. The parent drop-down
 * shows the category tree in a tree view, and picking a node stores that node's id from
 * Qt::UserRole in parentId_. When renaming, the parent is fixed and the combo is disabled.
 * confirm() writes to the store first and changes the in-memory CategoryList only after the store
 * accepts, so the list never holds a change the database refused. After an insert, addedId_ holds
 * the new category's id.
 */
#include "categoryeditdialog.h"

#include "categorylist.h"
#include "categorytree.h"
#include "messageservice.h"
#include "storeerror.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

// categoryId is the category to rename when modify is true. Otherwise it is the parent the new
// category goes under.
CategoryEditDialog::CategoryEditDialog(CategoryList *categories, int categoryId, bool modify,
                                       const Texts &texts, QWidget *parent)
    : QDialog(parent), categories_(categories), texts_(texts), categoryId_(categoryId), modify_(modify) {
    setWindowTitle(modify ? texts_.modifyCaption : texts_.newCaption);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    comboParent = new QComboBox(this);
    comboParent->setObjectName(QStringLiteral("comboParent"));
    form->addRow(QStringLiteral("类别名称："), edtName);
    form->addRow(QStringLiteral("从 属 于："), comboParent);
    outer->addLayout(form);

    // The drop-down shows the whole category tree, expanded.
    auto *model = new QStandardItemModel(this);
    // The model is filled before it is installed, and the tree is expanded only after setModel, so
    // every node already exists when the drop-down first opens.
    CategoryTree::fill(model, *categories_);
    auto *tree = new QTreeView(comboParent);
    tree->setHeaderHidden(true);
    comboParent->setModel(model);
    comboParent->setView(tree);
    tree->expandAll();
    // The int argument counts only rows under the combo's root, so the chosen node is read from
    // the tree view's current index instead.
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
        // If the category is not found, the name stays empty and no parent is set. The combo is
        // disabled in either case.
        if (const CategoryList::Category *c = categories_->find(categoryId_)) {
            edtName->setText(c->name);
            setParentId(c->parent);
        }
        comboParent->setEnabled(false);
    } else {
        // A new category starts under the category the dialog was opened with.
        setParentId(categoryId_);
    }
}

// The parent's name is shown as text with no row selected (index −1), so picking the same node
// again still emits activated. An id missing from the list shows empty text but is still stored.
void CategoryEditDialog::setParentId(int id) {
    parentId_ = id;
    const CategoryList::Category *c = categories_->find(id);
    comboParent->setEditText(c ? c->name : QString());
    comboParent->setPlaceholderText(c ? c->name : QString());
    comboParent->setCurrentIndex(-1);
}

bool CategoryEditDialog::confirm() {
    // The name is trimmed. A name that is blank after trimming keeps the dialog open with focus
    // back on the field.
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        MessageService::info(this, texts_.emptyName);
        edtName->setFocus();
        return false;
    }
    if (modify_) {
        // If the store refuses, its error is shown, and both the list and the dialog stay as they
        // were.
        if (!categories_->updateName(categoryId_, name)) {
            showStoreError(this, categories_->error());
            return false;
        }
        categories_->rename(categoryId_, name);
        return true;
    }
    CategoryList::Category added;
    // insert() fills added with the stored row, including its new id. That row is what goes into
    // the in-memory list and into addedId_.
    if (!categories_->insert(parentId_, name, &added)) {
        showStoreError(this, categories_->error());
        return false;
    }
    categories_->add(added);
    addedId_ = added.id;
    return true;
}
