#pragma once

#include "categoryeditdialog.h"
#include "clientstore.h"

// "客户分类--新增" / "客户分类--修改": names a client category and, for a new one, its parent.
class TFrmCltTypeEdit : public CategoryEditDialog {
    Q_OBJECT
public:
    TFrmCltTypeEdit(ClientCategories *categories, int categoryId, bool modify, QWidget *parent = nullptr);
};
