/*
 * Product categories, with CategoryList given the table tabPrdtType and its id, parent and name
 * columns.
 */
#pragma once

#include "categorylist.h"

// The product categories of tabPrdtType.
class ProductCategories : public CategoryList {
public:
    explicit ProductCategories(TdmPublic &dm)
        : CategoryList(dm, {QStringLiteral("tabPrdtType"), QStringLiteral("PrdtTypeId"),
                            QStringLiteral("pPrdtType"), QStringLiteral("prdtName")}) {}
};
