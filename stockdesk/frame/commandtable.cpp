/*
 * Holds the main window's commands as one static table of rows built through cmd(), along with the
 * six main-menu captions and the toolbar buttons, which name rows by id. Windows register a
 * factory under the target class name with setChildWindow or setDialog. The shell looks a command
 * up with find(), then its target with childWindow() or dialog(); a null from either means nothing
 * serves it. The table and the factory registry are both function-local statics, built on first
 * use and shared by every caller.
 */
#include "commandtable.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The six main-menu captions; the letter after & is the menu's Alt mnemonic, and menus() returns
// them in this order.
const QString kSys = u"系统(&S)"_s;
const QString kBase = u"基础资料(&L)"_s;
const QString kWork = u"业务功能(&M)"_s;
const QString kQuery = u"业务查询(&Q)"_s;
const QString kWin = u"窗口管理(&W)"_s;
const QString kHelp = u"帮助(&H)"_s;

// Fills one row. The shortcut is parsed from its text, so an empty string gives an empty key
// sequence. The trailing defaults give a visible row with no kind, no separator and no submenu.
ShellCommand cmd(const QString &id, const QString &menu, const QString &caption, const QString &code,
                 const QString &shortcut, const QString &target, int kind = -1, bool visible = true,
                 bool separatorBefore = false, const QString &submenu = QString()) {
    ShellCommand c;
    c.id = id;
    c.menu = menu;
    c.submenu = submenu;
    c.caption = caption;
    c.code = code;
    c.shortcut = QKeySequence(shortcut);
    c.visible = visible;
    c.separatorBefore = separatorBefore;
    c.target = target;
    c.kind = kind;
    return c;
}

// The registered factories, one hash for MDI children and one for dialogs, both keyed by the
// target class name that rows name.
struct Factories {
    QHash<QString, CommandTable::ChildWindow> children;
    QHash<QString, CommandTable::Dialog> dialogs;
};

// Created on the first call and shared by every later one.
Factories &factories() {
    static Factories f;
    return f;
}

} // namespace

const QList<ShellCommand> &CommandTable::commands() {
    // Named flags so that a row reads cmd(..., -1, hidden) rather than a bare false in the visible
    // position; sep fills separatorBefore the same way.
    const bool hidden = false;
    const bool sep = true;
    // Built once on the first call and kept for the program's life, which is why find() can return
    // pointers into it. Several rows share a target and differ only in kind. For example, Supplier
    // and Place both open TfrmDBTab with kind 0 and 1, and TileH to CloseAll all go to main.window
    // with kind 0 to 3.
    static const QList<ShellCommand> table = {
        cmd(u"Backup"_s, kSys, u"数据库备份"_s, u"104"_s, {}, u"Backup"_s, 0),
        cmd(u"Restore"_s, kSys, u"数据库恢复"_s, u"105"_s, {}, u"Restore"_s, 1),
        cmd(u"Password"_s, kSys, u"重设密码..."_s, u"101"_s, u"Ctrl+M"_s, u"main.password"_s),
        cmd(u"ReLogin"_s, kSys, u"重新登录..."_s, u"102"_s, u"Ctrl+L"_s, u"main.relogin"_s),
        cmd(u"UserSetup"_s, kSys, u"用户管理"_s, u"103"_s, {}, u"main.users"_s),
        // The administrator's code: who manages the users may also check the whole book.
        cmd(u"BookCheck"_s, kSys, u"帐套检查..."_s, u"103"_s, {}, u"TfrmBookCheck"_s),
        cmd(u"Exit"_s, kSys, u"退出"_s, {}, u"Ctrl+Q"_s, u"main.exit"_s, -1, true, sep),

        // The code lists the product boxes read: listed, so that they can be filled.
        cmd(u"CodeGround"_s, kBase, u"地色定义"_s, u"201"_s, {}, u"TfrmCode"_s, 0, true, false,
            u"类别定义"_s),
        cmd(u"CodeStyle"_s, kBase, u"样号定义"_s, u"202"_s, {}, u"TfrmCode"_s, 1, true, false, u"类别定义"_s),
        cmd(u"CodePerson"_s, kBase, u"人员定义"_s, {}, {}, u"TfrmCode"_s, 2, true, false, u"类别定义"_s),
        cmd(u"Manager"_s, kBase, u"人员基础资料"_s, u"203"_s, {}, u"TfrmManager"_s, 0),
        cmd(u"Client"_s, kBase, u"客户资料表"_s, u"204"_s, {}, u"TFrm_client"_s),
        cmd(u"Supplier"_s, kBase, u"供应商资料表..."_s, u"205"_s, u"Ctrl+A"_s, u"TfrmDBTab"_s, 0),
        cmd(u"Place"_s, kBase, u"仓库资料表..."_s, u"206"_s, u"Ctrl+B"_s, u"TfrmDBTab"_s, 1),
        cmd(u"Product"_s, kBase, u"条码登记表..."_s, u"207"_s, u"Ctrl+C"_s, u"TFrm_Product"_s),

        cmd(u"Copy"_s, kWork, u"导入条码..."_s, u"301"_s, u"Ctrl+D"_s, u"TfrmCopy"_s),
        cmd(u"Look"_s, kWork, u"客户浏览产品"_s, u"302"_s, {}, u"TfrmLook"_s),
        cmd(u"DuctIn"_s, kWork, u"商品入库..."_s, u"303"_s, u"Ctrl+E"_s, u"TfrmDuctIn"_s, -1, true, sep),
        cmd(u"DuctInBack"_s, kWork, u"商品出库..."_s, u"304"_s, u"Ctrl+F"_s, u"TfrmDuctInBack"_s),
        cmd(u"LeadOut"_s, kWork, u"生产领料..."_s, u"306"_s, u"Ctrl+G"_s, u"TfrmLeadOut"_s, -1, hidden),
        cmd(u"SendOut"_s, kWork, u"生产退料..."_s, u"307"_s, u"Ctrl+H"_s, u"TfrmSendOut"_s, -1, hidden),
        cmd(u"Order"_s, kWork, u"客户订单"_s, u"308"_s, {}, u"TfrmOrder"_s),
        cmd(u"CrtCode"_s, kWork, u"条码打印...."_s, u"305"_s, u"Ctrl+K"_s, u"TfrmCrtCode"_s, -1, true, sep),
        cmd(u"Stocktake"_s, kWork, u"盘点差异说明..."_s, u"310"_s, {}, u"TfrmStocktake"_s, -1, true, sep),
        cmd(u"Uploads"_s, kWork, u"上传档案..."_s, u"311"_s, {}, u"TfrmUploads"_s),
        cmd(u"ScanSetup"_s, kWork, u"扫描枪设置..."_s, u"309"_s, {}, u"ScanSetup"_s),

        cmd(u"StorageDetail"_s, kQuery, u"库存明细表..."_s, u"401"_s, u"Ctrl+T"_s, u"TfrmStorage"_s, 2),
        cmd(u"StorageSum"_s, kQuery, u"库存汇总表..."_s, u"402"_s, u"Ctrl+U"_s, u"TfrmStorage"_s, 0, hidden),
        cmd(u"JournalIn"_s, kQuery, u"入库流水账..."_s, u"403"_s, {}, u"TfrmDBTab"_s, 3, true, sep),
        cmd(u"JournalOut"_s, kQuery, u"出库流水帐..."_s, u"404"_s, {}, u"TfrmDBTab"_s, 4),
        cmd(u"JournalBills"_s, kQuery, u"出入库单汇总..."_s, u"405"_s, {}, u"TfrmDBTab"_s, 7, hidden),
        cmd(u"JournalLeadOut"_s, kQuery, u"生产领料流水帐..."_s, {}, {}, u"TfrmDBTab"_s, 5, hidden),
        cmd(u"JournalSendOut"_s, kQuery, u"生产退料流水账..."_s, {}, {}, u"TfrmDBTab"_s, 6, hidden),
        cmd(u"JournalOutSum"_s, kQuery, u"出库单汇总"_s, u"409"_s, {}, u"TfrmDBTab"_s, 8, hidden),
        cmd(u"Movement"_s, kQuery, u"出入库明细帐..."_s, u"406"_s, u"Ctrl+Z"_s, u"TfrmStorage"_s, 1),
        cmd(u"StockBook"_s, kQuery, u"进销存储表(报表)"_s, u"407"_s, {}, u"TfrmStorage"_s, 3),
        cmd(u"OrderSum"_s, kQuery, u"订单汇总"_s, u"408"_s, {}, u"TfrmStorage"_s, 4),
        cmd(u"ItemHistory"_s, kQuery, u"单品追溯..."_s, u"410"_s, u"Ctrl+I"_s, u"ItemHistory"_s, -1, true,
            sep),
        cmd(u"StockOverview"_s, kQuery, u"库存概览..."_s, u"411"_s, {}, u"TfrmStockOverview"_s),

        cmd(u"TileH"_s, kWin, u"窗口水平平铺"_s, {}, {}, u"main.window"_s, 0),
        cmd(u"TileV"_s, kWin, u"窗口垂直平铺"_s, {}, {}, u"main.window"_s, 1),
        cmd(u"Cascade"_s, kWin, u"窗口重叠"_s, {}, {}, u"main.window"_s, 2),
        cmd(u"CloseAll"_s, kWin, u"关闭所有子窗口..."_s, {}, {}, u"main.window"_s, 3, true, sep),

        cmd(u"WebSite"_s, kHelp, u"汇拓网站..."_s, {}, {}, u"main.web"_s),
        cmd(u"Mail"_s, kHelp, u"给我们写信..."_s, {}, {}, u"main.mail"_s),
        cmd(u"HelpF1"_s, kHelp, u"帮助(&F1)..."_s, {}, {}, u"Help"_s, -1, hidden),
        cmd(u"About"_s, kHelp, u"关于"_s, {}, {}, u"main.about"_s, -1, true, sep),
    };
    return table;
}

// Searches linearly by id and returns the first match, a pointer into the static table, or null
// when no row has that id.
const ShellCommand *CommandTable::find(const QString &id) {
    for (const ShellCommand &c : commands())
        if (c.id == id)
            return &c;
    return nullptr;
}

QStringList CommandTable::menus() {
    return {kSys, kBase, kWork, kQuery, kWin, kHelp};
}

// Each button refers to a row by commandId; the last one, with an empty id, closes the main
// window.
const QList<CommandTable::ToolButton> &CommandTable::toolbar() {
    static const QList<ToolButton> buttons = {
        {u"条码打印"_s, u"CrtCode"_s, {}, false},
        {u"导入条码"_s, u"Copy"_s, QKeySequence(u"Ctrl+D"_s), true},
        {u"商品入库"_s, u"DuctIn"_s, {}, false},
        {u"商品出库"_s, u"DuctInBack"_s, {}, false},
        {u"浏览产品"_s, u"Look"_s, {}, true},
        {u"出入库明细"_s, u"Movement"_s, {}, true},
        {u"在库明细"_s, u"StorageDetail"_s, {}, false},
        {u"退出"_s, {}, {}, true},
    };
    return buttons;
}

// QHash::insert replaces a factory already registered under the same target, so the last
// registration wins.
void CommandTable::setChildWindow(const QString &target, const ChildWindow &window) {
    factories().children.insert(target, window);
}

void CommandTable::setDialog(const QString &target, const Dialog &dialog) {
    factories().dialogs.insert(target, dialog);
}

// Returns a pointer into the registry, or null when nothing is registered for the target;
// clearFactories destroys the entry it points to.
const CommandTable::ChildWindow *CommandTable::childWindow(const QString &target) {
    auto it = factories().children.constFind(target);
    return it == factories().children.constEnd() ? nullptr : &it.value();
}

const CommandTable::Dialog *CommandTable::dialog(const QString &target) {
    auto it = factories().dialogs.constFind(target);
    return it == factories().dialogs.constEnd() ? nullptr : &it.value();
}

// Empties both registries while the command table stays, so every command then finds no factory
// for its target.
void CommandTable::clearFactories() {
    factories().children.clear();
    factories().dialogs.clear();
}
