#pragma once

#include <QDialog>

class ProductCategories;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;

// "商品类别--新增" / "商品类型--修改": names a product category and, for a new one, its parent.
class TFrmPrdtTypeEdit : public QDialog {
    Q_OBJECT
public:
    // `categoryId` is the category selected in the registry: the preselected parent of a new
    // category, or the category to rename.
    TFrmPrdtTypeEdit(ProductCategories *categories, int categoryId, bool modify, QWidget *parent = nullptr);

    // "确定": false (dialog stays) on an empty name or a failed statement (its error shown).
    bool confirm();
    int parentId() const { return parentId_; }
    void setParentId(int id);

    QLineEdit *edtName = nullptr;
    QComboBox *comboParent = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    ProductCategories *categories_;
    int categoryId_;
    bool modify_;
    int parentId_ = 0;
};
