/*
 * Holds the fixed set of permission boxes and the fixed order in which a permission list is
 * written, and converts between the stored comma-separated text and codes. The dialog reads the
 * boxes tab by tab in allBoxes order. saveOrder and build follow savedCodeOrder instead, so the
 * same ticks always give the same text, whatever order they were ticked in.
 */
#include "permissionlist.h"

using namespace Qt::StringLiterals;

namespace {

// Built once on first use; each entry is code, tab and caption. Its 31 codes are exactly the 31
// codes of savedCodeOrder.
const QList<PermissionList::Box> &allBoxes() {
    // Box 101 reads "重新登录" yet gates 重设密码..., box 102 the other way round: the captions
    // users know, kept as they are.
    static const QList<PermissionList::Box> list = {
        {u"101"_s, u"系统管理"_s, u"重新登录"_s},         {u"102"_s, u"系统管理"_s, u"修改密码"_s},
        {u"103"_s, u"系统管理"_s, u"用户管理"_s},         {u"104"_s, u"系统管理"_s, u"数据库备份"_s},
        {u"105"_s, u"系统管理"_s, u"数据库恢复"_s},       {u"201"_s, u"基础资料"_s, u"地色定义"_s},
        {u"202"_s, u"基础资料"_s, u"样号定义"_s},         {u"203"_s, u"基础资料"_s, u"人员定义"_s},
        {u"204"_s, u"基础资料"_s, u"客户基础资料"_s},     {u"205"_s, u"基础资料"_s, u"供应商资料"_s},
        {u"206"_s, u"基础资料"_s, u"仓库资料"_s},         {u"207"_s, u"基础资料"_s, u"商品资料"_s},
        {u"301"_s, u"业务功能"_s, u"导入条码"_s},         {u"302"_s, u"业务功能"_s, u"客户浏览商品"_s},
        {u"303"_s, u"业务功能"_s, u"产品入库"_s},         {u"304"_s, u"业务功能"_s, u"产品出库"_s},
        {u"305"_s, u"业务功能"_s, u"生成条码"_s},         {u"308"_s, u"业务功能"_s, u"客户订单"_s},
        {u"401"_s, u"业务查询"_s, u"库存明细"_s},         {u"402"_s, u"业务查询"_s, u"库存汇总"_s},
        {u"403"_s, u"业务查询"_s, u"入库流水"_s},         {u"404"_s, u"业务查询"_s, u"出库流水"_s},
        {u"405"_s, u"业务查询"_s, u"出入库汇总"_s},       {u"406"_s, u"业务查询"_s, u"出入库明细"_s},
        {u"407"_s, u"业务查询"_s, u"进销存储表(报表)"_s}, {u"408"_s, u"业务查询"_s, u"订单汇总"_s},
        {u"309"_s, u"业务功能"_s, u"扫描枪设置"_s},       {u"310"_s, u"业务功能"_s, u"盘点差异说明"_s},
        {u"311"_s, u"业务功能"_s, u"上传档案"_s},         {u"410"_s, u"业务查询"_s, u"单品追溯"_s},
        {u"411"_s, u"业务查询"_s, u"库存概览"_s},
    };
    return list;
}

// The order in which a saved list has always been written; within two tabs it differs from the
// order of the boxes.
const QStringList &savedCodeOrder() {
    static const QStringList order = {
        u"103"_s, u"101"_s, u"105"_s, u"104"_s, u"102"_s,                               // 系统管理
        u"201"_s, u"202"_s, u"203"_s, u"204"_s, u"205"_s, u"207"_s, u"206"_s,           // 基础资料
        u"301"_s, u"302"_s, u"303"_s, u"304"_s, u"305"_s, u"308"_s,                     // 业务功能
        u"309"_s, u"310"_s, u"311"_s,                                                   // 业务功能, added
        u"401"_s, u"402"_s, u"403"_s, u"404"_s, u"405"_s, u"406"_s, u"407"_s, u"408"_s, // 业务查询
        u"410"_s, u"411"_s,                                                             // 业务查询, added
    };
    return order;
}

} // namespace

// Duplicates are kept and no part is checked to be a known code: "101,,abc" gives "101" and "abc".
QStringList PermissionList::parse(const QString &qx) {
    QStringList codes;
    for (const QString &part : qx.split(u','))
        if (!part.isEmpty())
            codes << part;
    return codes;
}

QStringList PermissionList::tabs() {
    return {u"系统管理"_s, u"基础资料"_s, u"业务功能"_s, u"业务查询"_s};
}

// An unknown tab gives an empty list; the boxes keep their allBoxes order.
QList<PermissionList::Box> PermissionList::boxes(const QString &tab) {
    QList<Box> out;
    for (const Box &b : allBoxes())
        if (b.tab == tab)
            out << b;
    return out;
}

// Each code of savedCodeOrder matches exactly one box, so every box appears once.
QList<PermissionList::Box> PermissionList::saveOrder() {
    QList<Box> out;
    for (const QString &code : savedCodeOrder())
        for (const Box &b : allBoxes())
            if (b.code == code)
                out << b;
    return out;
}

// Walks savedCodeOrder, not the set, so the result is fixed: ticking 102 and 103 gives "103,102,".
// A ticked code absent from that order is dropped, and an empty set gives an empty string.
QString PermissionList::build(const QSet<QString> &ticked) {
    QString qx;
    for (const QString &code : savedCodeOrder())
        if (ticked.contains(code))
            qx += code + u',';
    return qx;
}
