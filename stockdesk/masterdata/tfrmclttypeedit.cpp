/*
 * Supplies the client-category wording (titles and empty-name warning) to the shared category
 * dialog and sets its size.
 */
#include "tfrmclttypeedit.h"

TFrmCltTypeEdit::TFrmCltTypeEdit(ClientCategories *categories, int categoryId, bool modify, QWidget *parent)
    : CategoryEditDialog(categories, categoryId, modify,
                         {QStringLiteral("客户分类--新增"), QStringLiteral("客户分类--修改"),
                          QStringLiteral("客户分类不能为空，请重新输入!")},
                         parent) {
    resize(327, 93);
}
