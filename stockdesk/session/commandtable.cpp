/*
 * Defines the shell's fixed command list, from which the menus and toolbar are built, and
 * registries of window and dialog factories looked up by target name. Each ShellCommand names one
 * of the six menu captions here, a caption, a code, a shortcut and a target string. Its kind picks
 * a variant within that target, such as which TfrmStorage report or which TfrmDBTab list.
 * setChildWindow() and setDialog() register factories in one static registry shared by the whole
 * program. childWindow() and dialog() resolve targets against it, and clearFactories() empties it.
 */
#include "commandtable.h"

#include <QHash>

namespace {

// The menu captions are also keys: each command's menu field holds one of them, and menus()
// returns them in this order. The "&" marks the access key.
const QString kSys = u"系统(&S)"_qs;
const QString kBase = u"基础资料(&L)"_qs;
const QString kWork = u"业务功能(&M)"_qs;
const QString kQuery = u"业务查询(&Q)"_qs;
const QString kWin = u"窗口管理(&W)"_qs;
const QString kHelp = u"帮助(&H)"_qs;

// The defaults give a visible command with no kind, no separator and no submenu. The shortcut text
// is parsed by QKeySequence, and an empty string gives an empty sequence.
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

// Both maps are keyed by target, and registering a target again replaces its earlier factory.
struct Factories {
    QHash<QString, CommandTable::ChildWindow> children;
    QHash<QString, CommandTable::Dialog> dialogs;
};

Factories &factories() {
    // A function-local static is built on first use, so registration works whatever the order of
    // static initialisation.
    static Factories f;
    return f;
}

} // namespace

const QList<ShellCommand> &CommandTable::commands() {
    // Named flags make the positional booleans of cmd() readable; hidden passes visible = false.
    const bool hidden = false;
    const bool sep = true;
    // Built once, on the first call, and never changed afterwards, so pointers from find() stay
    // valid for the life of the program. For example, the Movement entry opens TfrmStorage with
    // kind 1 under the query menu, with code 406 and Ctrl+Z. The three entries under the 类别定义
    // submenu share the TfrmCode target with kinds 0 to 2.
    static const QList<ShellCommand> table = {
        cmd(u"Backup"_qs, kSys, u"数据库备份"_qs, u"104"_qs, {}, u"Backup"_qs, 0),
        cmd(u"Restore"_qs, kSys, u"数据库恢复"_qs, u"105"_qs, {}, u"Restore"_qs, 1),
        cmd(u"Password"_qs, kSys, u"重设密码..."_qs, u"101"_qs, u"Ctrl+M"_qs, u"main.password"_qs),
        cmd(u"ReLogin"_qs, kSys, u"重新登录..."_qs, u"102"_qs, u"Ctrl+L"_qs, u"main.relogin"_qs),
        cmd(u"UserSetup"_qs, kSys, u"用户管理"_qs, u"103"_qs, {}, u"main.users"_qs),
        cmd(u"Exit"_qs, kSys, u"退出"_qs, {}, u"Ctrl+Q"_qs, u"main.exit"_qs, -1, true, sep),

        cmd(u"CodeGround"_qs, kBase, u"地色定义"_qs, u"201"_qs, {}, u"TfrmCode"_qs, 0, hidden, false,
            u"类别定义"_qs),
        cmd(u"CodeStyle"_qs, kBase, u"样号定义"_qs, u"202"_qs, {}, u"TfrmCode"_qs, 1, hidden, false,
            u"类别定义"_qs),
        cmd(u"CodePerson"_qs, kBase, u"人员定义"_qs, {}, {}, u"TfrmCode"_qs, 2, hidden, false,
            u"类别定义"_qs),
        cmd(u"Manager"_qs, kBase, u"人员基础资料"_qs, u"203"_qs, {}, u"TfrmManager"_qs, 0),
        cmd(u"Client"_qs, kBase, u"客户资料表"_qs, u"204"_qs, {}, u"TFrm_client"_qs),
        cmd(u"Supplier"_qs, kBase, u"供应商资料表..."_qs, u"205"_qs, u"Ctrl+A"_qs, u"TfrmDBTab"_qs, 0),
        cmd(u"Place"_qs, kBase, u"仓库资料表..."_qs, u"206"_qs, u"Ctrl+B"_qs, u"TfrmDBTab"_qs, 1),
        cmd(u"Product"_qs, kBase, u"条码登记表..."_qs, u"207"_qs, u"Ctrl+C"_qs, u"TFrm_Product"_qs),

        cmd(u"Copy"_qs, kWork, u"导入条码..."_qs, u"301"_qs, u"Ctrl+D"_qs, u"TfrmCopy"_qs),
        cmd(u"Look"_qs, kWork, u"客户浏览产品"_qs, u"302"_qs, {}, u"TfrmLook"_qs),
        cmd(u"DuctIn"_qs, kWork, u"商品入库..."_qs, u"303"_qs, u"Ctrl+E"_qs, u"TfrmDuctIn"_qs, -1, true, sep),
        cmd(u"DuctInBack"_qs, kWork, u"商品出库..."_qs, u"304"_qs, u"Ctrl+F"_qs, u"TfrmDuctInBack"_qs),
        cmd(u"LeadOut"_qs, kWork, u"生产领料..."_qs, u"306"_qs, u"Ctrl+G"_qs, u"TfrmLeadOut"_qs, -1, hidden),
        cmd(u"SendOut"_qs, kWork, u"生产退料..."_qs, u"307"_qs, u"Ctrl+H"_qs, u"TfrmSendOut"_qs, -1, hidden),
        cmd(u"Order"_qs, kWork, u"客户订单"_qs, u"308"_qs, {}, u"TfrmOrder"_qs),
        cmd(u"CrtCode"_qs, kWork, u"条码打印...."_qs, u"305"_qs, u"Ctrl+K"_qs, u"TfrmCrtCode"_qs, -1, true,
            sep),

        cmd(u"StorageDetail"_qs, kQuery, u"库存明细表..."_qs, u"401"_qs, u"Ctrl+T"_qs, u"TfrmStorage"_qs, 2),
        cmd(u"StorageSum"_qs, kQuery, u"库存汇总表..."_qs, u"402"_qs, u"Ctrl+U"_qs, u"TfrmStorage"_qs, 0,
            hidden),
        cmd(u"JournalIn"_qs, kQuery, u"入库流水账..."_qs, u"403"_qs, {}, u"TfrmDBTab"_qs, 3, true, sep),
        cmd(u"JournalOut"_qs, kQuery, u"出库流水帐..."_qs, u"404"_qs, {}, u"TfrmDBTab"_qs, 4),
        cmd(u"JournalBills"_qs, kQuery, u"出入库单汇总..."_qs, u"405"_qs, {}, u"TfrmDBTab"_qs, 7, hidden),
        cmd(u"JournalLeadOut"_qs, kQuery, u"生产领料流水帐..."_qs, {}, {}, u"TfrmDBTab"_qs, 5, hidden),
        cmd(u"JournalSendOut"_qs, kQuery, u"生产退料流水账..."_qs, {}, {}, u"TfrmDBTab"_qs, 6, hidden),
        cmd(u"JournalOutSum"_qs, kQuery, u"出库单汇总"_qs, u"409"_qs, {}, u"TfrmDBTab"_qs, 8, hidden),
        cmd(u"Movement"_qs, kQuery, u"出入库明细帐..."_qs, u"406"_qs, u"Ctrl+Z"_qs, u"TfrmStorage"_qs, 1),
        cmd(u"StockBook"_qs, kQuery, u"进销存储表(报表)"_qs, u"407"_qs, {}, u"TfrmStorage"_qs, 3),
        cmd(u"OrderSum"_qs, kQuery, u"订单汇总"_qs, u"408"_qs, {}, u"TfrmStorage"_qs, 4),

        cmd(u"TileH"_qs, kWin, u"窗口水平平铺"_qs, {}, {}, u"main.window"_qs, 0),
        cmd(u"TileV"_qs, kWin, u"窗口垂直平铺"_qs, {}, {}, u"main.window"_qs, 1),
        cmd(u"Cascade"_qs, kWin, u"窗口重叠"_qs, {}, {}, u"main.window"_qs, 2),
        cmd(u"CloseAll"_qs, kWin, u"关闭所有子窗口..."_qs, {}, {}, u"main.window"_qs, 3, true, sep),

        cmd(u"WebSite"_qs, kHelp, u"汇拓网站..."_qs, {}, {}, u"main.web"_qs),
        cmd(u"Mail"_qs, kHelp, u"给我们写信..."_qs, {}, {}, u"main.mail"_qs),
        cmd(u"HelpF1"_qs, kHelp, u"帮助(&F1)..."_qs, {}, {}, u"Help"_qs, -1, hidden),
        cmd(u"About"_qs, kHelp, u"关于"_qs, {}, {}, u"main.about"_qs, -1, true, sep),
    };
    return table;
}

// A linear search in table order: the first command with the id wins, and an unknown id gives
// null.
const ShellCommand *CommandTable::find(const QString &id) {
    for (const ShellCommand &c : commands())
        if (c.id == id)
            return &c;
    return nullptr;
}

QStringList CommandTable::menus() {
    return {kSys, kBase, kWork, kQuery, kWin, kHelp};
}

const QList<CommandTable::ToolButton> &CommandTable::toolbar() {
    // The buttons refer to commands by id. The last button names no command id, and the 导入条码
    // button repeats the Ctrl+D of its command.
    static const QList<ToolButton> buttons = {
        {u"条码打印"_qs, u"CrtCode"_qs, {}, false},
        {u"导入条码"_qs, u"Copy"_qs, QKeySequence(u"Ctrl+D"_qs), true},
        {u"商品入库"_qs, u"DuctIn"_qs, {}, false},
        {u"商品出库"_qs, u"DuctInBack"_qs, {}, false},
        {u"浏览产品"_qs, u"Look"_qs, {}, true},
        {u"出入库明细"_qs, u"Movement"_qs, {}, true},
        {u"在库明细"_qs, u"StorageDetail"_qs, {}, false},
        {u"退出"_qs, {}, {}, true},
    };
    return buttons;
}

void CommandTable::setChildWindow(const QString &target, const ChildWindow &window) {
    // Inserting under an existing target replaces the earlier factory.
    factories().children.insert(target, window);
}

void CommandTable::setDialog(const QString &target, const Dialog &dialog) {
    factories().dialogs.insert(target, dialog);
}

const CommandTable::ChildWindow *CommandTable::childWindow(const QString &target) {
    // The returned pointer points into the hash, and it holds only until the registry is changed
    // again.
    auto it = factories().children.constFind(target);
    return it == factories().children.constEnd() ? nullptr : &it.value();
}

const CommandTable::Dialog *CommandTable::dialog(const QString &target) {
    auto it = factories().dialogs.constFind(target);
    return it == factories().dialogs.constEnd() ? nullptr : &it.value();
}

void CommandTable::clearFactories() {
    factories().children.clear();
    factories().dialogs.clear();
}
