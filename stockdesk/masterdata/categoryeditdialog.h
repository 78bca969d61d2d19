#pragma once

#include <QDialog>

class CategoryList;
class QComboBox;
class QLineEdit;
class QPushButton;

// Names a category and, for a new one, its parent, chosen in a drop-down showing the whole tree
// expanded. The product and client category dialogs are this dialog with their own texts.
class CategoryEditDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString newCaption;
        QString modifyCaption;
        QString emptyName; // "确定" with an empty name
    };

    // `categoryId` is the category selected in the window's tree: the preselected parent of a new
    // category, or the category to rename.
    CategoryEditDialog(CategoryList *categories, int categoryId, bool modify, const Texts &texts,
                       QWidget *parent = nullptr);

    // "确定": false (dialog stays) on an empty name or a failed statement (its error shown). A new
    // category is inserted and added to the list, a renamed one renamed in it.
    bool confirm();
    int parentId() const { return parentId_; }
    void setParentId(int id);
    // The category a confirmed new-mode dialog added, 0 before.
    int addedId() const { return addedId_; }

    QLineEdit *edtName = nullptr;
    QComboBox *comboParent = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    CategoryList *categories_;
    Texts texts_;
    int categoryId_;
    bool modify_;
    int parentId_ = 0;
    int addedId_ = 0;
};
