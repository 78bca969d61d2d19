/*
 * Holds the fixed table of permission boxes (code, tab and caption) and the fixed order in which
 * codes are saved. It converts between a saved comma-separated list and sets of codes. boxes lists
 * boxes in the table's order for display, while build and saveOrder follow savedCodeOrder. A saved
 * string therefore comes out the same whatever order the boxes were ticked in.
 */
#include "permissionlist.h"

namespace {

const QList<PermissionList::Box> &allBoxes() {
    // Box 101 reads "重新登录" yet gates 重设密码..., box 102 the other way round: the captions
    // users know, kept as they are.
    static const QList<PermissionList::Box> list = {
        {u"101"_qs, u"系统管理"_qs, u"重新登录"_qs},         {u"102"_qs, u"系统管理"_qs, u"修改密码"_qs},
        {u"103"_qs, u"系统管理"_qs, u"用户管理"_qs},         {u"104"_qs, u"系统管理"_qs, u"数据库备份"_qs},
        {u"105"_qs, u"系统管理"_qs, u"数据库恢复"_qs},       {u"201"_qs, u"基础资料"_qs, u"地色定义"_qs},
        {u"202"_qs, u"基础资料"_qs, u"样号定义"_qs},         {u"203"_qs, u"基础资料"_qs, u"人员定义"_qs},
        {u"204"_qs, u"基础资料"_qs, u"客户基础资料"_qs},     {u"205"_qs, u"基础资料"_qs, u"供应商资料"_qs},
        {u"206"_qs, u"基础资料"_qs, u"仓库资料"_qs},         {u"207"_qs, u"基础资料"_qs, u"商品资料"_qs},
        {u"301"_qs, u"业务功能"_qs, u"导入条码"_qs},         {u"302"_qs, u"业务功能"_qs, u"客户浏览商品"_qs},
        {u"303"_qs, u"业务功能"_qs, u"产品入库"_qs},         {u"304"_qs, u"业务功能"_qs, u"产品出库"_qs},
        {u"305"_qs, u"业务功能"_qs, u"生成条码"_qs},         {u"308"_qs, u"业务功能"_qs, u"客户订单"_qs},
        {u"401"_qs, u"业务查询"_qs, u"库存明细"_qs},         {u"402"_qs, u"业务查询"_qs, u"库存汇总"_qs},
        {u"403"_qs, u"业务查询"_qs, u"入库流水"_qs},         {u"404"_qs, u"业务查询"_qs, u"出库流水"_qs},
        {u"405"_qs, u"业务查询"_qs, u"出入库汇总"_qs},       {u"406"_qs, u"业务查询"_qs, u"出入库明细"_qs},
        {u"407"_qs, u"业务查询"_qs, u"进销存储表(报表)"_qs}, {u"408"_qs, u"业务查询"_qs, u"订单汇总"_qs},
    };
    return list;
}

// The order in which a saved list has always been written; within two tabs it differs from the
// order of the boxes.
const QStringList &savedCodeOrder() {
    // Holds each of the table's 26 codes exactly once; a code left out here would never be written
    // by build nor listed by saveOrder.
    static const QStringList order = {
        u"103"_qs, u"101"_qs, u"105"_qs, u"104"_qs, u"102"_qs,                       // 系统管理
        u"201"_qs, u"202"_qs, u"203"_qs, u"204"_qs, u"205"_qs, u"207"_qs, u"206"_qs, // 基础资料
        u"301"_qs, u"302"_qs, u"303"_qs, u"304"_qs, u"305"_qs, u"308"_qs,            // 业务功能
        u"401"_qs, u"402"_qs, u"403"_qs, u"404"_qs, u"405"_qs, u"406"_qs, u"407"_qs, u"408"_qs, // 业务查询
    };
    return order;
}

} // namespace

QStringList PermissionList::parse(const QString &qx) {
    QStringList codes;
    // Empty pieces from the trailing comma or doubled commas are dropped; for example, "103,101,"
    // gives 103 and 101. Duplicates and codes missing from the table are kept as they are.
    for (const QString &part : qx.split(u','))
        if (!part.isEmpty())
            codes << part;
    return codes;
}

QStringList PermissionList::tabs() {
    return {u"系统管理"_qs, u"基础资料"_qs, u"业务功能"_qs, u"业务查询"_qs};
}

QList<PermissionList::Box> PermissionList::boxes(const QString &tab) {
    QList<Box> out;
    for (const Box &b : allBoxes())
        if (b.tab == tab)
            out << b;
    return out;
}

QList<PermissionList::Box> PermissionList::saveOrder() {
    QList<Box> out;
    // Walks the saved order on the outside so that the result follows it; each code scans the
    // whole table.
    for (const QString &code : savedCodeOrder())
        for (const Box &b : allBoxes())
            if (b.code == code)
                out << b;
    return out;
}

QString PermissionList::build(const QSet<QString> &ticked) {
    QString qx;
    // Codes outside savedCodeOrder are dropped and an empty set gives an empty string; for
    // example, ticked {102, 103} gives "103,102,".
    for (const QString &code : savedCodeOrder())
        if (ticked.contains(code))
            qx += code + u',';
    return qx;
}
