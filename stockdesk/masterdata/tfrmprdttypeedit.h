#pragma once

#include "categoryeditdialog.h"
#include "productcategories.h"

// "商品类别--新增" / "商品类型--修改": names a product category and, for a new one, its parent.
class TFrmPrdtTypeEdit : public CategoryEditDialog {
    Q_OBJECT
public:
    TFrmPrdtTypeEdit(ProductCategories *categories, int categoryId, bool modify, QWidget *parent = nullptr)
        : CategoryEditDialog(categories, categoryId, modify,
                             {QStringLiteral("商品类别--新增"), QStringLiteral("商品类型--修改"),
                              QStringLiteral("配件类别名称不能为空，请重新输入!")},
                             parent) {}
};
