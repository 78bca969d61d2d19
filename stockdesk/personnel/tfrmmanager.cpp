/*
 * Manages personnel in a window with three tabs: editing the organisation tree and its staff,
 * querying organisations and staff by level or by code, and listing recommendations. Each tab
 * loads its data through PersonnelStore or IntroStore the first time it is shown (pageShown,
 * shown_). On the edit tab the tree holds organisation nodes, which are loaded at once, and person
 * nodes, which are loaded when their organisation is expanded. Selecting a node fills the
 * organisation panel or the person panel; their buttons and the keys Ctrl+W, Ctrl+A and Ctrl+D
 * save, add and delete through the store and then update the tree in place. The query and
 * recommendation grids lead back to the edit tab through selectOrg and selectPerson.
 */
#include "tfrmmanager.h"

#include "listgrid.h"
#include "messageservice.h"
#include "money.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "programfolder.h"
#include "staffbadge.h"
#include "storeerror.h"
#include "tfrmmanedit.h"
#include "tscprinter.h"
#include "waitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The head of an organisation: holds only the current head until it is first dropped down.
class HeadBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called just before the list opens; TfrmManager sets it to fillHeads.
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

namespace {

// Data roles of every tree node: its code, its NodeKind, and whether its staff are loaded.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kLoadedRole = Qt::UserRole + 2;

// Passed with every store call that changes data.
const QString kWinFlag = u"人事管理"_s;

// orgRowChanged and editOrgOfRow read the organisation code from column 0 and its name from column
// 1.
QList<GridColumn> orgColumns() {
    return {GridColumn::counted(u"组织编号"_s, 80), GridColumn::plain(u"组织名称"_s, 80),
            GridColumn::plain(u"组织级别"_s, 80),   GridColumn::plain(u"负责人"_s, 60),
            GridColumn::plain(u"所在地"_s, 100),    GridColumn::plain(u"备注"_s, 150)};
}

QList<GridColumn> staffColumns() {
    GridColumn pay = GridColumn::plain(u"工资"_s, 60);
    // Thousands separators and two decimals, with a minus sign for negative pay.
    pay.displayFormat = u",0.00;-,0.00"_s;
    pay.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // 年龄 and 性别 a little wider than 30 so that their captions show whole.
    return {GridColumn::counted(u"人员编号"_s, 80),
            GridColumn::plain(u"员工姓名"_s, 60),
            GridColumn::plain(u"条码"_s, 70),
            GridColumn::plain(u"在所组织"_s, 60),
            pay,
            GridColumn::plain(u"年龄"_s, 44),
            GridColumn::plain(u"性别"_s, 44),
            GridColumn::plain(u"学历"_s, 50),
            GridColumn::plain(u"身份证号"_s, 60),
            GridColumn::plain(u"联系方式"_s, 60),
            GridColumn::plain(u"重要信息"_s, 70),
            GridColumn::plain(u"所在地"_s, 70),
            GridColumn::plain(u"职务"_s, 100),
            GridColumn::plain(u"备注"_s, 150)};
}

// The first, hidden column holds the record's id, which currentIntro reads from column 0 along
// with the six visible columns.
QList<GridColumn> introColumns() {
    return {GridColumn::hiddenColumn(),
            GridColumn::counted(u"推荐人编号"_s, 70),
            GridColumn::plain(u"推荐人姓名"_s, 80),
            GridColumn::plain(u"被推荐人编号"_s, 80),
            GridColumn::plain(u"被推荐人姓名"_s, 90),
            GridColumn::plain(u"推荐时间"_s, 90),
            GridColumn::plain(u"备注"_s, 150)};
}

QString payText(qint64 v) {
    // Amounts as typed: "1200" rather than "1200.0000".
    QString t = Money::toText(v);
    // Zeros after the point are chopped one at a time, then the point itself once nothing is left
    // behind it: "12.5000" stops at "12.5", while "1200.0000" reaches "1200." and loses the point.
    // A text without a point is not touched, so "1200" keeps its zeros.
    while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.'))) {
        const bool dot = t.endsWith(u'.');
        t.chop(1);
        if (dot)
            break;
    }
    return t;
}

// A person: head and shoulders.
QIcon personIcon() {
    // Drawn once, on the first call, and shared by all person nodes.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 70, 120), 1));
        p.setBrush(QColor(90, 140, 210));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3, 3);
        return QIcon(pm);
    }();
    return icon;
}

// The object name lets findChild reach the button, as panelNew does with btnOrgNew.
QPushButton *button(const QString &name, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

TfrmManager::TfrmManager(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"PageControl1"_s);
    pages_->addTab(buildEditPage(), u"组织数据编辑"_s);
    pages_->addTab(buildQueryPage(), u"组织信息查询"_s);
    pages_->addTab(buildIntroPage(), u"推荐表(&F3)"_s);
    // The recommendations are reached with Ctrl+F3 only.
    pages_->setTabVisible(IntroPage, false);
    layout->addWidget(pages_);
    connect(pages_, &QTabWidget::currentChanged, this, &TfrmManager::pageShown);
    // The window's own keys reach it from whichever control has the focus, before the tree takes
    // Ctrl+A for "select all" or the main window its command of the same key.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The edit tab became current when it was added, before currentChanged was connected, so its
    // tree is loaded here.
    pageShown(EditPage);
}

TfrmManager::~TfrmManager() = default;

// ---- building ---------------------------------------------------------------------------------

QWidget *TfrmManager::buildEditPage() {
    // Puts the tree on the left and, on the right, a stack that shows the organisation panel or
    // the person panel to match the selected node.
    auto *page = new QWidget;
    auto *split = new QSplitter(Qt::Horizontal, page);
    auto *left = new QWidget(split);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(4, 4, 0, 4);
    ll->addWidget(new QLabel(u"公司组织结构图："_s, left));
    tvOrg = new QTreeWidget(left);
    tvOrg->setObjectName(u"tvOrg"_s);
    tvOrg->setHeaderHidden(true);
    tvOrg->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(tvOrg);
    panels_ = new QStackedWidget(split);
    orgPanel_ = buildOrgPanel();
    personPanel_ = buildPersonPanel();
    panels_->addWidget(orgPanel_);
    panels_->addWidget(personPanel_);
    split->addWidget(left);
    split->addWidget(panels_);
    // The tree two fifths of the page.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Starting widths in the same 2 : 3 ratio; the splitter scales them to the page.
    split->setSizes({2000, 3000});
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(split);

    // The two 修改 entries only move the focus into the panel, which already shows the selected
    // node.
    treeMenu_ = new QMenu(this);
    treeMenu_->addAction(u"新增一个子组织"_s, this, &TfrmManager::addChildOrg);
    treeMenu_->addAction(u"新增一个同级组织"_s, this, &TfrmManager::addSiblingOrg);
    treeMenu_->addAction(u"修改组织属性"_s, this, [this] { edtOrgName->setFocus(); });
    treeMenu_->addAction(u"删除该组织"_s, this, &TfrmManager::deleteOrg);
    treeMenu_->addSeparator();
    treeMenu_->addAction(u"新增一个员工"_s, this, &TfrmManager::addPerson);
    treeMenu_->addAction(u"修改员工属性"_s, this, [this] { edtName->setFocus(); });
    treeMenu_->addAction(u"删除该员工"_s, this, &TfrmManager::deletePerson);
    connect(tvOrg, &QWidget::customContextMenuRequested, this, &TfrmManager::treeMenu);
    connect(tvOrg, &QTreeWidget::itemExpanded, this, &TfrmManager::nodeExpanded);
    // Every change of the current node, by mouse, by keys or from code, refills the panels through
    // nodeSelected.
    connect(tvOrg, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { nodeSelected(item); });
    return page;
}

QWidget *TfrmManager::buildOrgPanel() {
    auto *panel = new QWidget;
    auto *form = new QFormLayout;
    edtOrgID = lineEdit(u"edtOrgID"_s, panel);
    // Code and level cannot be typed; both come from the store.
    edtOrgID->setReadOnly(true);
    edtOrgName = lineEdit(u"edtOrgName"_s, panel);
    edtGrd = lineEdit(u"edtGrd"_s, panel);
    edtGrd->setReadOnly(true);
    cboxManger = new HeadBox(panel);
    cboxManger->setObjectName(u"cboxManger"_s);
    // The head list is filled only when it is first dropped down (see HeadBox and showOrg).
    cboxManger->beforePopup = [this] { fillHeads(); };
    edtState = lineEdit(u"edtState"_s, panel);
    moRemark = new QPlainTextEdit(panel);
    moRemark->setObjectName(u"moRemark"_s);
    moRemark->setMaximumHeight(120);
    form->addRow(u"编号："_s, edtOrgID);
    form->addRow(u"名称："_s, edtOrgName);
    form->addRow(u"级别："_s, edtGrd);
    form->addRow(u"负责人："_s, cboxManger);
    form->addRow(u"所在地："_s, edtState);
    form->addRow(u"备注："_s, moRemark);
    auto *buttons = new QHBoxLayout;
    auto *ok = button(u"btnOrgOk"_s, u"确定(&O)"_s, panel);
    auto *add = button(u"btnOrgNew"_s, u"新加(&A)"_s, panel);
    auto *del = button(u"btnOrgDel"_s, u"删除(&D)"_s, panel);
    ok->setToolTip(u"保存组织(Ctrl+W)"_s);
    add->setToolTip(u"新加组织(Ctrl+A)"_s);
    del->setToolTip(u"删除组织(Ctrl+D)"_s);
    connect(ok, &QPushButton::clicked, this, &TfrmManager::saveOrg);
    // 新加 on the root adds a child, since the root can have no sibling; on any other organisation
    // it adds a sibling.
    connect(add, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *item = tvOrg->currentItem();
        if (item && !item->parent())
            addChildOrg();
        else
            addSiblingOrg();
    });
    connect(del, &QPushButton::clicked, this, &TfrmManager::deleteOrg);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(add);
    buttons->addWidget(del);
    auto *l = new QVBoxLayout(panel);
    auto *box = new QGroupBox(u"组织"_s, panel);
    box->setLayout(form);
    l->addWidget(box);
    l->addLayout(buttons);
    l->addStretch(1);
    return panel;
}

QWidget *TfrmManager::buildPersonPanel() {
    auto *panel = new QWidget;
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    edtManID = lineEdit(u"edtManID"_s, panel);
    edtManOrg = lineEdit(u"edtManOrg"_s, panel);
    edtManOrg->setReadOnly(true);
    edtName = lineEdit(u"edtName"_s, panel);
    seAge = new QSpinBox(panel);
    seAge->setObjectName(u"seAge"_s);
    seAge->setRange(0, 150);
    cbSex = new QComboBox(panel);
    cbSex->setObjectName(u"cbSex"_s);
    cbSex->addItems({u"男"_s, u"女"_s});
    cbLearn = new QComboBox(panel);
    cbLearn->setObjectName(u"cbLearn"_s);
    // The saved education and sex are the indices of these combos.
    cbLearn->addItems(PersonnelStore::educations());
    // Filled with the staff categories by loadTree.
    cbSalary = new QComboBox(panel);
    cbSalary->setObjectName(u"cbSalary"_s);
    edtCardNo = lineEdit(u"edtCardNo"_s, panel);
    edtAddress = lineEdit(u"edtAddress"_s, panel);
    edtTel = lineEdit(u"edtTel"_s, panel);
    edtInfo = lineEdit(u"edtInfo"_s, panel);
    edtJobs = lineEdit(u"edtJobs"_s, panel);
    edtcode = lineEdit(u"edtcode"_s, panel);
    mmRemark = new QPlainTextEdit(panel);
    mmRemark->setObjectName(u"mmRemark"_s);
    mmRemark->setMaximumHeight(64);
    const QList<QPair<QString, QWidget *>> fields = {
        {u"编号："_s, edtManID},   {u"部门："_s, edtManOrg},   {u"姓名："_s, edtName},
        {u"年龄："_s, seAge},      {u"性别："_s, cbSex},       {u"学历："_s, cbLearn},
        {u"职位："_s, cbSalary},   {u"身份证："_s, edtCardNo}, {u"所在地："_s, edtAddress},
        {u"联系方式："_s, edtTel}, {u"重要信息："_s, edtInfo}, {u"职务："_s, edtJobs},
        {u"条码："_s, edtcode}};
    for (int i = 0; i < fields.size(); ++i) {
        const int row = i / 2, col = (i % 2) * 2;
        auto *label = new QLabel(fields[i].first, panel);
        label->setBuddy(fields[i].second);
        grid->addWidget(label, row, col);
        grid->addWidget(fields[i].second, row, col + 1);
    }
    // Thirteen fields in two columns fill rows 0 to 6, and the last row holds only 条码; the remark
    // then takes row (13 + 1) / 2 = 7 across three columns.
    const int remarkRow = int(fields.size() + 1) / 2;
    grid->addWidget(new QLabel(u"备注："_s, panel), remarkRow, 0, Qt::AlignTop);
    grid->addWidget(mmRemark, remarkRow, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Pay.
    auto *pay = new QGroupBox(u"工资＝ 基本工资＋奖金＋岗位津贴"_s, panel);
    auto *pl = new QHBoxLayout(pay);
    edtBasePay = lineEdit(u"edtBasePay"_s, pay);
    edtPrizePay = lineEdit(u"edtPrizePay"_s, pay);
    edtOtherPay = lineEdit(u"edtOtherPay"_s, pay);
    edtTolPay = lineEdit(u"edtTolPay"_s, pay);
    // The total is only ever computed: by 合计, by Enter in 岗位津贴, and again by savePerson.
    edtTolPay->setReadOnly(true);
    edtBasePay->setToolTip(u"基本工资"_s);
    edtPrizePay->setToolTip(u"奖金"_s);
    edtOtherPay->setToolTip(u"岗位津贴（回车合计，“+”到下一项）"_s);
    edtOtherPay->installEventFilter(this);
    auto *sum = button(u"btnSum"_s, u"合计"_s, pay);
    connect(sum, &QPushButton::clicked, this, &TfrmManager::addUpPay);
    pl->addWidget(edtBasePay);
    pl->addWidget(new QLabel(u"＋"_s, pay));
    pl->addWidget(edtPrizePay);
    pl->addWidget(new QLabel(u"＋"_s, pay));
    pl->addWidget(edtOtherPay);
    pl->addWidget(sum);
    pl->addWidget(new QLabel(u"="_s, pay));
    pl->addWidget(edtTolPay);
    pl->addWidget(new QLabel(u"元（￥）"_s, pay));

    // The photograph through the product picture panel.
    auto *picBox = new QWidget(panel);
    auto *picLayout = new QVBoxLayout(picBox);
    picLayout->setContentsMargins(0, 0, 0, 0);
    picture_ = new ProductPicturePanel(picBox);
    picture_->setObjectName(u"imgMan"_s);
    picture_->setWindowTitle(u"双击添加图片"_s);
    picture_->switchAction()->setVisible(false);
    picture_->setMinimumWidth(200);
    // The filter is on the panel and on every widget inside it, so a double-click anywhere on the
    // picture imports one (see eventFilter).
    picture_->installEventFilter(this);
    for (QWidget *w : picture_->findChildren<QWidget *>())
        w->installEventFilter(this);
    picLayout->addWidget(picture_, 1);
    auto *picButtons = new QHBoxLayout;
    auto *load = button(u"btnLoadPic"_s, u"导入图片"_s, picBox);
    auto *save = button(u"btnSavePic"_s, u"保存图片"_s, picBox);
    connect(load, &QPushButton::clicked, this, &TfrmManager::importPicture);
    connect(save, &QPushButton::clicked, this, &TfrmManager::savePicture);
    picButtons->addWidget(load);
    picButtons->addWidget(save);
    picLayout->addLayout(picButtons);

    auto *buttons = new QHBoxLayout;
    auto *ok = button(u"btnManOk"_s, u"确定(&W)"_s, panel);
    auto *add = button(u"btnManNew"_s, u"新加(&A)"_s, panel);
    auto *del = button(u"btnManDel"_s, u"删除(&D)"_s, panel);
    auto *badge = button(u"btnPrint"_s, u"打印条码"_s, panel);
    ok->setToolTip(u"保存人员(Ctrl+W)"_s);
    add->setToolTip(u"新加人员(Ctrl+A)"_s);
    del->setToolTip(u"删除人员(Ctrl+D)"_s);
    badge->setToolTip(u"在TSC标签打印机上打印员工胸卡"_s);
    connect(ok, &QPushButton::clicked, this, [this] { savePerson(); });
    connect(add, &QPushButton::clicked, this, &TfrmManager::addPerson);
    connect(del, &QPushButton::clicked, this, &TfrmManager::deletePerson);
    connect(badge, &QPushButton::clicked, this, &TfrmManager::printBadge);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(badge);

    auto *top = new QHBoxLayout;
    auto *formBox = new QGroupBox(u"人员"_s, panel);
    formBox->setLayout(grid);
    top->addWidget(formBox, 3);
    top->addWidget(picBox, 2);
    auto *l = new QVBoxLayout(panel);
    l->addLayout(top, 1);
    l->addWidget(pay);
    l->addLayout(buttons);
    return panel;
}

// Puts seven commands on a tool bar with the shortcuts Alt+P to Alt+Q; buildToolBar makes the
// buttons, which then show their short captions as text only.
QWidget *TfrmManager::buildQueryPage() {
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // Pairs each tool command with the shorter caption its button shows.
    struct Tool {
        ToolCommand command;
        QString caption;
    };
    const QList<Tool> tools = {
        {{u"tbPrintOrg"_s, u"打印组织表(Alt+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+P"_s),
          [this] { printOrgs(); }},
         u"打印组织表"_s},
        {{u"tbPrintMan"_s, u"打印人员表(Alt+V)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+V"_s),
          [this] { printStaff(); }},
         u"打印人员表"_s},
        {{u"tbEditOrg"_s, u"编辑组织(Alt+O)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+O"_s),
          [this] { editOrgOfRow(); }, true},
         u"编辑组织"_s},
        {{u"tbEditMan"_s, u"编辑人员(Alt+M)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+M"_s),
          [this] { editPersonOfRow(); }},
         u"编辑人员"_s},
        {{u"tbXlsOrg"_s, u"保存组织表到Excel(Alt+S)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+S"_s),
          [this] { exportOrgs(); }, true},
         u"组织表到Excel"_s},
        {{u"tbXlsMan"_s, u"保存人员表到Excel(Alt+D)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+D"_s),
          [this] { exportStaff(); }},
         u"人员表到Excel"_s},
        {{u"tbQuery"_s, u"执行查询(Alt+Q)"_s, QStyle::SP_CustomBase, QKeySequence(u"Alt+Q"_s),
          [this] { runQuery(); }, true},
         u"执行查询"_s},
    };
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    QToolBar *bar = buildToolBar(commands);
    bar->setObjectName(u"QueryBar"_s);
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // The query box before 执行查询, the check box and the levels after it.
    QAction *queryAction = nullptr;
    // Found by its button, so the query box can be inserted in front of it.
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == toolButton(u"tbQuery"_s))
            queryAction = a;
    auto *codeLabel = new QLabel(u" 编号为:"_s, bar);
    edtQuery = lineEdit(u"edtQuery"_s, bar);
    // Starts as "0"; runQuery trims it and passes it with the exact flag to orgsByCode.
    edtQuery->setText(u"0"_s);
    edtQuery->setMaximumWidth(120);
    connect(edtQuery, &QLineEdit::returnPressed, this, &TfrmManager::runQuery);
    bar->insertWidget(queryAction, codeLabel);
    bar->insertWidget(queryAction, edtQuery);
    chkExact = new QCheckBox(u"精确查寻"_s, bar);
    chkExact->setObjectName(u"chkExact"_s);
    bar->addWidget(chkExact);
    bar->addWidget(new QLabel(u"  组织级别为:"_s, bar));
    cbGrade = new QComboBox(bar);
    cbGrade->setObjectName(u"cbGrade"_s);
    cbGrade->setMinimumContentsLength(8);
    bar->addWidget(cbGrade);
    // Choosing a level lists its organisations; the item index is the level, because the items are
    // levels 0 upwards in order.
    connect(cbGrade, &QComboBox::activated, this, &TfrmManager::gradeChosen);
    l->addWidget(bar);

    auto *split = new QSplitter(Qt::Vertical, page);
    // Puts a caption above a read-only grid in one pane of the splitter, and hands both back
    // through the references.
    auto gridBox = [&](QLabel *&cap, ListGrid *&grid, const QString &name, const QString &text) {
        auto *w = new QWidget(split);
        auto *wl = new QVBoxLayout(w);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->setSpacing(0);
        cap = new QLabel(text, w);
        cap->setObjectName(name + u"Caption"_s);
        cap->setContentsMargins(6, 3, 6, 3);
        cap->setStyleSheet(u"QLabel { font-weight: bold; }"_s);
        grid = new ListGrid(w);
        grid->setObjectName(name);
        grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        wl->addWidget(cap);
        wl->addWidget(grid, 1);
        split->addWidget(w);
    };
    gridBox(capOrg_, gridOrg_, u"gridOrg"_s, u"组织列表："_s);
    gridBox(capMan_, gridMan_, u"gridMan"_s, u"人员列表："_s);
    l->addWidget(split, 1);
    // Moving in the organisation grid refills the staff grid; activating a row in either grid
    // opens that organisation or person on the edit tab.
    connect(gridOrg_, &ListGrid::currentSourceRowChanged, this, [this](int) { orgRowChanged(); });
    connect(gridOrg_, &ListGrid::rowActivated, this, [this](int) { editOrgOfRow(); });
    connect(gridMan_, &ListGrid::rowActivated, this, [this](int) { editPersonOfRow(); });
    gridMan_->setItemBarcodes(false); // its Barcode column holds the staff badges
    return page;
}

// Builds four commands without shortcuts; Enter in the grid and activating a row also open the
// editor.
QWidget *TfrmManager::buildIntroPage() {
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<ToolCommand, QString>> tools = {
        {{u"tbIntroEdit"_s, u"编辑推荐表(回车)"_s, QStyle::SP_CustomBase, {}, [this] { openIntroEditor(); }},
         u"编辑"_s},
        {{u"tbIntroPreview"_s, u"打印预览推荐表"_s, QStyle::SP_CustomBase, {}, [this] { printIntros(); }},
         u"打印预览推荐表"_s},
        {{u"tbIntroMan"_s,
          u"编辑该推荐人"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { editRecommender(false); },
          true},
         u"编辑该推荐人"_s},
        {{u"tbIntroedMan"_s,
          u"编辑该被推荐人"_s,
          QStyle::SP_CustomBase,
          {},
          [this] { editRecommender(true); }},
         u"编辑该被推荐人"_s},
    };
    QList<ToolCommand> commands;
    for (const auto &t : tools)
        commands << t.first;
    QToolBar *bar = buildToolBar(commands);
    bar->setObjectName(u"IntroBar"_s);
    for (const auto &t : tools) {
        QToolButton *b = toolButton(t.first.name);
        b->setText(t.second);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    l->addWidget(bar);
    gridIntro_ = new ListGrid(page);
    gridIntro_->setObjectName(u"gridIntro"_s);
    gridIntro_->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Filtered so that Enter in the grid opens the editor.
    gridIntro_->view()->installEventFilter(this);
    connect(gridIntro_, &ListGrid::rowActivated, this, [this](int) { openIntroEditor(); });
    l->addWidget(gridIntro_, 1);
    return page;
}

// ---- pages and keys ---------------------------------------------------------------------------

void TfrmManager::showPage(int page) {
    // Pages outside EditPage to IntroPage are ignored.
    if (page < EditPage || page > IntroPage)
        return;
    pages_->setCurrentIndex(page);
    if (pages_->currentIndex() != page) {
        // A hidden tab is not made current by the tab bar: show it for the moment it is chosen.
        pages_->setTabVisible(page, true);
        pages_->setCurrentIndex(page);
    }
}

int TfrmManager::currentPage() const {
    return pages_->currentIndex();
}

// Each tab loads once, the first time it is shown. shown_ is set before loading, so a load that
// fails is not retried when the tab is shown again.
void TfrmManager::pageShown(int page) {
    // Leaving the recommendations hides their tab again.
    if (page != IntroPage && pages_->isTabVisible(IntroPage))
        pages_->setTabVisible(IntroPage, false);
    // page is the tab index; -1 is sent when no tab is current.
    if (page < 0 || page > 2 || shown_[page])
        return;
    shown_[page] = true;
    if (page == EditPage) {
        loadTree();
    } else if (page == QueryPage) {
        PersonnelStore store(dm());
        int top = 0;
        if (!store.maxGrade(&top)) {
            showStoreError(this, store.error());
            return;
        }
        cbGrade->clear();
        // One item per level, from 0 to the highest. With a highest level of 3 the items run from
        // 第 0 级别 to 第 3 级别 and level 1 is chosen; with only levels 0 and 1, level 0 is chosen.
        for (int i = 0; i <= top; ++i)
            cbGrade->addItem(u"第 %1 级别"_s.arg(i));
        cbGrade->setCurrentIndex(cbGrade->count() > 2 ? 1 : 0);
        // activated is not sent for a change made from code, so the first list is loaded by
        // calling gradeChosen directly.
        gradeChosen(cbGrade->currentIndex());
    } else {
        reloadIntros();
    }
}

// Only Ctrl with no other modifier counts, so Ctrl+Shift+A is left to others. Ctrl+F1, F2 and F3
// pick a tab from anywhere; Ctrl+W, A and D count only while the edit tab is current.
bool TfrmManager::keyHandled(const QKeyEvent *event) const {
    const QKeyCombination k = event->keyCombination();
    if (k.keyboardModifiers() != Qt::ControlModifier)
        return false;
    switch (k.key()) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        return true;
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_D:
        // The panel keys belong to the first page only.
        return pages_->currentIndex() == EditPage;
    default:
        return false;
    }
}

bool TfrmManager::event(QEvent *event) {
    // Ctrl+A and Ctrl+D are also commands of the main window: here they act on the panel.
    if (event->type() == QEvent::ShortcutOverride && keyHandled(static_cast<QKeyEvent *>(event))) {
        // Accepting the override stops the key from firing as a shortcut; it then arrives as an
        // ordinary key press for keyPressEvent.
        event->accept();
        return true;
    }
    return MdiWindow::event(event);
}

// Ctrl+W, A and D act on whichever panel is shown, through panelSave, panelNew and panelDelete.
void TfrmManager::keyPressEvent(QKeyEvent *event) {
    if (!keyHandled(event)) {
        MdiWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_F1:
        showPage(EditPage);
        break;
    case Qt::Key_F2:
        showPage(QueryPage);
        break;
    case Qt::Key_F3:
        showPage(IntroPage);
        break;
    case Qt::Key_W:
        panelSave();
        break;
    case Qt::Key_A:
        panelNew();
        break;
    case Qt::Key_D:
        panelDelete();
        break;
    default:
        break;
    }
}

bool TfrmManager::eventFilter(QObject *watched, QEvent *event) {
    // The window's keys are checked first for every watched widget: the override is accepted and
    // the key press is handled here, so the focused control never sees it.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        keyHandled(static_cast<QKeyEvent *>(event))) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    // Enter in 岗位津贴 sums the pay, and "+" moves to the next control instead of being typed.
    if (watched == edtOtherPay && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            addUpPay();
            return true;
        }
        if (key->text() == u"+"_s) {
            focusNextChild();
            return true;
        }
    } else if (watched == gridIntro_->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openIntroEditor();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QWidget *>(watched) &&
               (watched == picture_ || picture_->isAncestorOf(static_cast<QWidget *>(watched))) &&
               !qobject_cast<QToolBar *>(watched) && !qobject_cast<QToolButton *>(watched)) {
        importPicture();
        return true;
    }
    return MdiWindow::eventFilter(watched, event);
}

bool TfrmManager::personPanelShown() const {
    return panels_->currentWidget() == personPanel_;
}

// On the organisation panel this clicks 新加, so it picks child or sibling the same way the button
// does.
void TfrmManager::panelNew() {
    if (personPanelShown())
        addPerson();
    else
        findChild<QPushButton *>(u"btnOrgNew"_s)->click();
}

void TfrmManager::panelSave() {
    if (personPanelShown())
        savePerson();
    else
        saveOrg();
}

void TfrmManager::panelDelete() {
    if (personPanelShown())
        deletePerson();
    else
        deleteOrg();
}

// ---- the tree ---------------------------------------------------------------------------------

TfrmManager::NodeKind TfrmManager::kindOf(const QTreeWidgetItem *item) {
    // A null item counts as Org and has an empty code.
    return item ? NodeKind(item->data(0, kKindRole).toInt()) : NodeKind::Org;
}

QString TfrmManager::codeOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, kCodeRole).toString() : QString();
}

// Creates a node with its code, its kind and a cleared loaded flag, and places it at the top
// level, at the end of parent's children, or at index. Every node that is not a person shows an
// expand mark before its staff are loaded, so it can be expanded to load them.
QTreeWidgetItem *TfrmManager::makeNode(QTreeWidgetItem *parent, NodeKind kind, const QString &code,
                                       const QString &name, int index) {
    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setData(0, kCodeRole, code);
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kLoadedRole, false);
    if (kind == NodeKind::Person)
        item->setIcon(0, personIcon());
    else
        item->setIcon(
            0, style()->standardIcon(kind == NodeKind::Root ? QStyle::SP_ComputerIcon : QStyle::SP_DirIcon));
    if (kind != NodeKind::Person)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (!parent)
        tvOrg->addTopLevelItem(item);
    else if (index < 0)
        parent->addChild(item);
    else
        parent->insertChild(index, item);
    return item;
}

// Refills the salary categories, then rebuilds the whole organisation tree with no staff loaded.
void TfrmManager::loadTree() {
    PersonnelStore store(dm());
    // The staff categories of TabRule, each "name(TypeID)".
    QList<QPair<int, QString>> categories;
    if (!store.categories(&categories)) {
        showStoreError(this, store.error());
        return;
    }
    cbSalary->clear();
    for (const auto &c : categories)
        cbSalary->addItem(c.second + u'(' + QString::number(c.first) + u')', c.first);
    cbSalary->setCurrentIndex(categories.isEmpty() ? -1 : 0);
    QList<PersonnelStore::Node> nodes;
    if (!store.organisations(&nodes)) {
        showStoreError(this, store.error());
        return;
    }
    // Signals are blocked during the rebuild, so the panels never show a half-built node; the
    // selection made afterwards refills them once.
    tvOrg->blockSignals(true);
    tvOrg->clear();
    QHash<QString, QList<QTreeWidgetItem *>> byCode;
    QList<QTreeWidgetItem *> order;
    for (int i = 0; i < nodes.size(); ++i) {
        const auto &n = nodes[i];
        // The first row is the root, whatever its parent code.
        if (i == 0) {
            auto *root = makeNode(nullptr, NodeKind::Root, n.id, n.name);
            byCode[n.id] << root;
            order << root;
            continue;
        }
        // A row hangs under every node whose code is its parent code.
        for (QTreeWidgetItem *parent : byCode.value(n.parentId)) {
            // A row whose parent code has not appeared above it hangs nowhere and is dropped; a
            // parent code held by two nodes gives the row two nodes.
            auto *item = makeNode(parent, NodeKind::Org, n.id, n.name);
            byCode[n.id] << item;
            order << item;
        }
    }
    tvOrg->blockSignals(false);
    if (order.isEmpty())
        return;
    // The first organisation below the root is selected, or the root when it stands alone, and
    // that shows it in the organisation panel.
    QTreeWidgetItem *pick = order.size() > 1 ? order[1] : order[0];
    tvOrg->setCurrentItem(pick);
    tvOrg->scrollToItem(pick);
}

// Adds the staff of an organisation node once. The loaded flag is set only after the store has
// answered, so a failed load is tried again on the next expansion. Person nodes and null items are
// ignored.
void TfrmManager::loadStaff(QTreeWidgetItem *item) {
    if (!item || kindOf(item) == NodeKind::Person || item->data(0, kLoadedRole).toBool())
        return;
    PersonnelStore store(dm());
    QList<QPair<QString, QString>> staff;
    if (!store.staffOf(codeOf(item), &staff)) {
        showStoreError(this, store.error());
        return;
    }
    item->setData(0, kLoadedRole, true);
    for (const auto &p : staff)
        makeNode(item, NodeKind::Person, p.first, p.second);
    // An organisation with neither staff nor sub-organisations loses its expand mark.
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TfrmManager::nodeExpanded(QTreeWidgetItem *item) {
    loadStaff(item);
}

// Returns the first node of any kind that has the code, in tree order.
QTreeWidgetItem *TfrmManager::findNode(const QString &code) const {
    QTreeWidgetItemIterator it(tvOrg);
    for (; *it; ++it)
        if (codeOf(*it) == code)
            return *it;
    return nullptr;
}

// Loads the tree first if the edit tab was never shown, then selects the first organisation node
// with the code and switches to the edit tab; returns false when no node has the code.
bool TfrmManager::selectOrg(const QString &code) {
    if (!shown_[EditPage])
        pageShown(EditPage);
    QTreeWidgetItemIterator it(tvOrg);
    for (; *it; ++it) {
        if (kindOf(*it) != NodeKind::Person && codeOf(*it) == code) {
            showPage(EditPage);
            tvOrg->setCurrentItem(*it);
            tvOrg->scrollToItem(*it);
            return true;
        }
    }
    return false;
}

bool TfrmManager::selectPerson(const QString &code) {
    if (!shown_[EditPage])
        pageShown(EditPage);
    // The organisation's code is the person's without its last three characters.
    const QString org = code.left(code.size() - 3);
    // For example, person "0102005" belongs to organisation "0102". Each organisation node with
    // that code has its staff loaded and is searched in turn.
    QTreeWidgetItemIterator it(tvOrg);
    for (; *it; ++it) {
        if (kindOf(*it) == NodeKind::Person || codeOf(*it) != org)
            continue;
        loadStaff(*it);
        for (int i = 0; i < (*it)->childCount(); ++i) {
            QTreeWidgetItem *child = (*it)->child(i);
            if (kindOf(child) == NodeKind::Person && codeOf(child) == code) {
                showPage(EditPage);
                (*it)->setExpanded(true);
                tvOrg->setCurrentItem(child);
                tvOrg->scrollToItem(child);
                return true;
            }
        }
    }
    return false;
}

// On a person node only the three staff entries are shown, and the separator, whose text is empty,
// is hidden; on an organisation the two entries that change or delete a person are hidden. Returns
// the visible entries in order, with a separator written as "-".
QStringList TfrmManager::menuEntries() const {
    const NodeKind kind = kindOf(tvOrg->currentItem());
    QStringList out;
    for (QAction *a : treeMenu_->actions()) {
        const QString t = a->text();
        bool visible;
        if (kind == NodeKind::Person)
            visible = t == u"新增一个员工" || t == u"修改员工属性" || t == u"删除该员工";
        else
            visible = t != u"修改员工属性" && t != u"删除该员工";
        a->setVisible(visible);
        if (visible)
            out << (a->isSeparator() ? u"-"_s : t);
    }
    return out;
}

// A right-click on a node makes it current first; a right-click on empty space opens the menu for
// the current node, and with no current node the menu does not open. menuEntries is called for the
// entries it makes visible.
void TfrmManager::treeMenu(const QPoint &at) {
    if (QTreeWidgetItem *item = tvOrg->itemAt(at))
        tvOrg->setCurrentItem(item);
    if (!tvOrg->currentItem())
        return;
    menuEntries();
    treeMenu_->popup(tvOrg->viewport()->mapToGlobal(at));
}

// A null item, as when the tree is cleared, leaves the panels as they are.
void TfrmManager::nodeSelected(QTreeWidgetItem *item) {
    if (!item)
        return;
    if (kindOf(item) == NodeKind::Person) {
        panels_->setCurrentWidget(personPanel_);
        showPerson(codeOf(item));
    } else {
        panels_->setCurrentWidget(orgPanel_);
        showOrg(codeOf(item));
    }
}

// ---- organisations ----------------------------------------------------------------------------

QComboBox *TfrmManager::headBox() const {
    return cboxManger;
}

// A failure without an error text leaves the panel as it was. The head box is emptied down to the
// current head, written "name(code)", and marked unfilled, so its next drop-down loads the
// candidates for this organisation.
void TfrmManager::showOrg(const QString &code) {
    PersonnelStore store(dm());
    OrgRecord org;
    if (!store.loadOrg(code, &org)) {
        if (!store.error().isEmpty())
            showStoreError(this, store.error());
        return;
    }
    edtOrgID->setText(org.id);
    edtGrd->setText(QString::number(org.grade));
    edtOrgName->setText(org.name);
    edtState->setText(org.state);
    moRemark->setPlainText(org.remark);
    headId_ = org.headId;
    headName_ = org.headName;
    headsFilled_ = false;
    cboxManger->clear();
    if (!org.headId.isEmpty())
        cboxManger->addItem(org.headName + u'(' + org.headId + u')');
}

// Runs once per shown organisation, and not for an empty code. The flag is set before the query,
// so a failed query is not repeated until the organisation is shown again. The candidates are
// added after the current head already in the list.
void TfrmManager::fillHeads() {
    if (headsFilled_ || edtOrgID->text().isEmpty())
        return;
    headsFilled_ = true;
    PersonnelStore store(dm());
    QStringList heads;
    if (!store.headCandidates(edtOrgID->text(), headId_, &heads)) {
        showStoreError(this, store.error());
        return;
    }
    cboxManger->addItems(heads);
}

void TfrmManager::addChildOrg() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) == NodeKind::Person)
        return;
    addOrg(item);
}

// The root has no parent, so it cannot get a sibling.
void TfrmManager::addSiblingOrg() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) == NodeKind::Person)
        return;
    if (!item->parent()) {
        MessageService::warn(this, u"不能为此组织建立同级组织！"_s);
        return;
    }
    addOrg(item->parent());
}

// The store creates the organisation under parent, with the location currently in the panel. The
// node goes first among parent's children; making it current shows it in the panel before its name
// is selected for typing.
void TfrmManager::addOrg(QTreeWidgetItem *parent) {
    PersonnelStore store(dm());
    OrgRecord org;
    if (!store.addOrg(codeOf(parent), edtState->text(), kWinFlag, &org)) {
        showStoreError(this, store.error());
        return;
    }
    QTreeWidgetItem *node = makeNode(parent, NodeKind::Org, org.id, org.name, 0);
    parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    parent->setExpanded(true);
    tvOrg->setCurrentItem(node);
    edtOrgName->setFocus();
    edtOrgName->selectAll();
}

// Saves the organisation panel over the current organisation node and renames the node; nothing
// happens without an organisation code.
void TfrmManager::saveOrg() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) == NodeKind::Person || edtOrgID->text().isEmpty())
        return;
    OrgRecord org;
    org.id = edtOrgID->text();
    org.name = edtOrgName->text();
    // The head's code stands in round brackets after the name.
    const QString head = cboxManger->currentText();
    const qsizetype open = head.lastIndexOf(u'(');
    const qsizetype close = head.indexOf(u')', open + 1);
    // For "abc(0012)" the brackets stand at 3 and 8, which gives "0012". A text without "(" gives
    // no head; a text without ")" takes everything after the last "(".
    org.headId = open < 0 ? QString() : head.mid(open + 1, (close < 0 ? head.size() : close) - open - 1);
    org.state = edtState->text();
    org.remark = moRemark->toPlainText();
    PersonnelStore store(dm());
    if (!store.saveOrg(org, kWinFlag)) {
        showStoreError(this, store.error());
        return;
    }
    headId_ = org.headId;
    item->setText(0, org.name);
}

// The root cannot be deleted. Once the user agrees and the store deletes the organisation, its
// node and everything under it leave the tree, and the recommendations are reloaded if their tab
// was ever shown.
void TfrmManager::deleteOrg() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) == NodeKind::Person)
        return;
    if (!item->parent()) {
        MessageService::warn(this, u"总公司支点不能删除！"_s);
        return;
    }
    if (!MessageService::ask(this, u"删除组织将删除此相关的人员与子组织，确认删除吗？"_s))
        return;
    PersonnelStore store(dm());
    if (!store.deleteOrg(codeOf(item), item->text(0), kWinFlag)) {
        showStoreError(this, store.error());
        return;
    }
    delete item;
    dropGoneIntros();
}

// ---- staff ------------------------------------------------------------------------------------

void TfrmManager::showPerson(const QString &code) {
    PersonnelStore store(dm());
    PersonRecord p;
    if (!store.loadPerson(code, &p)) {
        if (!store.error().isEmpty())
            showStoreError(this, store.error());
        return;
    }
    // Kept for savePerson: personOrgId_ goes into the saved record, and barcode_ is the barcode
    // that check compares against.
    personOrgId_ = p.orgId;
    edtManID->setText(p.id);
    edtManOrg->setText(p.orgName);
    edtName->setText(p.name);
    seAge->setValue(p.age);
    cbSex->setCurrentIndex(p.sex);
    cbLearn->setCurrentIndex(p.learn);
    edtAddress->setText(p.address);
    edtCardNo->setText(p.cardNo);
    edtTel->setText(p.tel);
    edtInfo->setText(p.zip);
    mmRemark->setPlainText(p.remark);
    cbSalary->setCurrentIndex(cbSalary->findData(p.typeId));
    edtcode->setText(p.barcode);
    barcode_ = p.barcode;
    edtBasePay->setText(payText(p.basePay));
    edtPrizePay->setText(payText(p.prizePay));
    edtOtherPay->setText(payText(p.otherPay));
    edtTolPay->setText(payText(p.tolPay));
    edtJobs->setText(p.jobs);
    // A picture chosen while the previous person was shown is dropped, so it is never saved onto
    // this one.
    chosenPicture_.clear();
    // No bytes, or bytes that do not decode, clear the panel.
    const QImage image = p.picture.isEmpty() ? QImage() : ProductPicture::decode(p.picture);
    if (image.isNull())
        picture_->clearPicture();
    else
        picture_->setPicture(image);
}

// A person node gives its organisation.
QTreeWidgetItem *TfrmManager::orgNodeForNewPerson() const {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (item && kindOf(item) == NodeKind::Person)
        item = item->parent();
    return item;
}

void TfrmManager::addPerson() {
    QTreeWidgetItem *org = orgNodeForNewPerson();
    if (!org)
        return;
    // The staff already there first, so that the new one is not listed twice.
    loadStaff(org);
    PersonnelStore store(dm());
    PersonRecord p;
    // Without a chosen category the new person gets type 1.
    const int typeId = cbSalary->currentIndex() >= 0 ? cbSalary->currentData().toInt() : 1;
    if (!store.addPerson(codeOf(org), seAge->value(), qMax(0, cbSex->currentIndex()),
                         qMax(0, cbLearn->currentIndex()), typeId, kWinFlag, &p)) {
        showStoreError(this, store.error());
        return;
    }
    // The new person goes first in the organisation's list and is made current, which loads it
    // into the panel.
    QTreeWidgetItem *node = makeNode(org, NodeKind::Person, p.id, p.name, 0);
    org->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    org->setExpanded(true);
    tvOrg->setCurrentItem(node);
    edtName->setFocus();
    edtName->selectAll();
}

// Sums base pay, bonus and allowance into the total. The first amount that does not parse stops
// the sum with its own message and puts the focus on its box, leaving the total as it was.
void TfrmManager::addUpPay() {
    qint64 total = 0;
    QLineEdit *boxes[] = {edtBasePay, edtPrizePay, edtOtherPay};
    const QString messages[] = {u"无效的基本工资!"_s, u"无效的奖金!"_s, u"无效的岗位津贴!"_s};
    for (int i = 0; i < 3; ++i) {
        qint64 v = 0;
        if (!PersonnelStore::parsePay(boxes[i]->text(), &v)) {
            MessageService::warn(this, messages[i]);
            boxes[i]->setFocus();
            return;
        }
        total += v;
    }
    edtTolPay->setText(payText(total));
}

// Saves the person panel over the current person node, which may change the person's code; returns
// whether the person was stored.
bool TfrmManager::savePerson() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) != NodeKind::Person)
        return false;
    const QString previousId = codeOf(item);
    PersonRecord p;
    p.id = edtManID->text().trimmed();
    p.orgId = personOrgId_;
    p.name = edtName->text();
    p.age = seAge->value();
    p.sex = qMax(0, cbSex->currentIndex());
    p.learn = qMax(0, cbLearn->currentIndex());
    p.address = edtAddress->text();
    p.cardNo = edtCardNo->text();
    p.tel = edtTel->text();
    p.zip = edtInfo->text();
    p.jobs = edtJobs->text();
    p.typeId = cbSalary->currentIndex() >= 0 ? cbSalary->currentData().toInt() : 0;
    p.remark = mmRemark->toPlainText();
    p.barcode = edtcode->text().trimmed();
    const QStringList pays = {edtBasePay->text(), edtPrizePay->text(), edtOtherPay->text()};
    PersonnelStore store(dm());
    QString message;
    // check judges the record against its old code, its previous barcode and the three pay texts.
    // A non-empty store error means the check itself failed, and it wins over the answer.
    const PersonnelStore::Check failed = store.check(p, previousId, barcode_, pays, &message);
    if (!store.error().isEmpty()) {
        showStoreError(this, store.error());
        return false;
    }
    switch (failed) {
    case PersonnelStore::Check::None:
        break;
    case PersonnelStore::Check::Barcode:
        MessageService::warn(this, message);
        if (!p.barcode.isEmpty())
            edtcode->setText(barcode_); // a barcode of another person: the old one back
        edtcode->setFocus();
        return false;
    case PersonnelStore::Check::Code: {
        MessageService::warn(this, message);
        QString fresh;
        // A clash of codes is answered by offering a fresh code in the person's organisation.
        if (store.newPersonCode(personOrgId_, &fresh))
            edtManID->setText(fresh);
        else
            showStoreError(this, store.error());
        edtManID->setFocus();
        return false;
    }
    case PersonnelStore::Check::BasePay:
    case PersonnelStore::Check::PrizePay:
    case PersonnelStore::Check::OtherPay: {
        MessageService::warn(this, message);
        QLineEdit *box = failed == PersonnelStore::Check::BasePay    ? edtBasePay
                         : failed == PersonnelStore::Check::PrizePay ? edtPrizePay
                                                                     : edtOtherPay;
        box->setFocus();
        return false;
    }
    }
    PersonnelStore::parsePay(pays[0], &p.basePay);
    PersonnelStore::parsePay(pays[1], &p.prizePay);
    PersonnelStore::parsePay(pays[2], &p.otherPay);
    // The total is always the sum of the three amounts saved with it.
    p.tolPay = p.basePay + p.prizePay + p.otherPay;
    const bool withPicture = !chosenPicture_.isEmpty();
    if (withPicture) {
        // The chosen file is read only now; if it cannot be read, the save stops with nothing
        // stored.
        QFile f(chosenPicture_);
        if (!f.open(QIODevice::ReadOnly)) {
            MessageService::warn(this, u"图片保存错误！"_s);
            return false;
        }
        p.picture = f.readAll();
        p.picturePath = chosenPicture_;
    }
    // withPicture is false when no new picture was chosen since the person was shown or last
    // saved.
    if (!store.savePerson(previousId, p, withPicture, kWinFlag)) {
        showStoreError(this, store.error());
        return false;
    }
    item->setText(0, p.name);
    // The node takes the code as saved, which may have changed, so the next save uses it as the
    // previous code.
    item->setData(0, kCodeRole, p.id);
    edtTolPay->setText(payText(p.tolPay));
    barcode_ = p.barcode;
    // The picture has been stored, so it is not sent again with the next save.
    chosenPicture_.clear();
    return true;
}

void TfrmManager::deletePerson() {
    QTreeWidgetItem *item = tvOrg->currentItem();
    if (!item || kindOf(item) != NodeKind::Person)
        return;
    if (!MessageService::ask(this, u"删除此人员，确认删除吗？"_s))
        return;
    PersonnelStore store(dm());
    if (!store.deletePerson(codeOf(item), item->text(0), kWinFlag)) {
        showStoreError(this, store.error());
        return;
    }
    // The node goes, and the recommendations are reloaded if their tab was ever shown.
    delete item;
    dropGoneIntros();
}

// The picture is only shown and its path kept; savePerson reads the file.
void TfrmManager::importPicture() {
    if (!personPanelShown())
        return;
    const QString path = MessageService::instance().openFileName(
        this, u"选择图片"_s, QString(), u"图片 (*.jpg *.jpeg *.bmp *.png *.gif);;所有文件 (*)"_s);
    if (path.isEmpty())
        return;
    QString why;
    const QImage image = ProductPicture::load(path, &why);
    if (image.isNull()) {
        MessageService::warn(this, u"图片 %1 不能读取：%2"_s.arg(QDir::toNativeSeparators(path), why));
        return;
    }
    picture_->setPicture(image);
    chosenPicture_ = path;
}

void TfrmManager::savePicture() {
    if (picture_->shown().isNull())
        return;
    const QString path = MessageService::instance().saveFileName(
        this, u"保存图片"_s, QString(), u"JPEG 图片 (*.jpg);;位图 (*.bmp);;PNG 图片 (*.png)"_s);
    if (path.isEmpty())
        return;
    if (!picture_->shown().save(path))
        MessageService::warn(this, u"图片不能保存到 %1"_s.arg(QDir::toNativeSeparators(path)));
}

// Needs a person code and the logo file in the program folder. The badge carries the barcode, name
// and department as they stand in the panel, whether or not they are saved.
void TfrmManager::printBadge() {
    if (edtManID->text().isEmpty())
        return;
    const QString logo = StaffBadge::logoPath();
    if (!QFileInfo::exists(logo)) {
        MessageService::warn(this, u"程序目录中没有胸卡标志文件 BarCode/LGO.PCX，不能打印条码。"_s);
        return;
    }
    // The wait cursor stays until the print returns.
    sharedkit::WaitCursor wait;
    TscPrinter printer;
    QString why;
    if (!StaffBadge::print(printer, logo, edtcode->text(), edtName->text(), edtManOrg->text(), &why))
        MessageService::warn(this, why);
}

// ---- the query page ---------------------------------------------------------------------------

void TfrmManager::showOrgRows(const PersonnelRows &rows, const QString &caption) {
    gridOrg_->setRows(rows.fields, orgColumns(), rows.rows);
    capOrg_->setText(caption);
    // From now on orgRowChanged acts.
    queried_ = true;
    if (!rows.rows.empty())
        gridOrg_->setCurrentSourceRow(0);
    // Called directly so the staff grid is refilled even for an empty list, where no row is made
    // current.
    orgRowChanged();
}

// index is the level, because the items are levels 0 upwards.
void TfrmManager::gradeChosen(int index) {
    if (index < 0)
        return;
    PersonnelStore store(dm());
    PersonnelRows rows;
    if (!store.orgsOfGrade(index, &rows)) {
        showStoreError(this, store.error());
        return;
    }
    showOrgRows(rows,
                u"组织列表：（ %1 有组织 %2 个）"_s.arg(cbGrade->itemText(index)).arg(rows.rows.size()));
}

// When the query tab was never shown it is shown first, which loads its level list; the code query
// then replaces that list. The caption shows the code as typed, while the query uses it trimmed.
void TfrmManager::runQuery() {
    if (!shown_[QueryPage])
        showPage(QueryPage);
    PersonnelStore store(dm());
    PersonnelRows rows;
    const QString code = edtQuery->text().trimmed();
    if (!store.orgsByCode(code, chkExact->isChecked(), &rows)) {
        showStoreError(this, store.error());
        return;
    }
    showOrgRows(rows,
                u"组织列表：（包括编号 %1 有组织 %2 个）"_s.arg(edtQuery->text()).arg(rows.rows.size()));
}

// Nothing happens before the first list is shown. With no current row, the store is asked for the
// staff of an empty code.
void TfrmManager::orgRowChanged() {
    if (!queried_)
        return;
    const int row = gridOrg_->currentSourceRow();
    const QString orgId = row >= 0 ? gridOrg_->model()->value(row, 0).toString() : QString();
    const QString orgName = row >= 0 ? gridOrg_->model()->value(row, 1).toString() : QString();
    PersonnelStore store(dm());
    PersonnelRows rows;
    if (!store.staffRows(orgId, &rows)) {
        showStoreError(this, store.error());
        return;
    }
    gridMan_->setRows(rows.fields, staffColumns(), rows.rows);
    capMan_->setText(u"人员列表：（%1 组织有员工 %2 名）"_s.arg(orgName).arg(rows.rows.size()));
}

void TfrmManager::printOrgs() {
    gridOrg_->print(u"部门组织表"_s, true);
}

void TfrmManager::printStaff() {
    gridMan_->print(u"组织人员表"_s, true);
}

// Reports the file only when the export went through.
void TfrmManager::exportOrgs() {
    QString path;
    if (gridOrg_->exportToExcel(u"部门组织表"_s, &path))
        MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
}

void TfrmManager::exportStaff() {
    QString path;
    if (gridMan_->exportToExcel(u"人员信息表"_s, &path))
        MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
}

// Column 0 holds the organisation code.
void TfrmManager::editOrgOfRow() {
    const int row = gridOrg_->currentSourceRow();
    if (row >= 0)
        selectOrg(gridOrg_->model()->value(row, 0).toString());
}

void TfrmManager::editPersonOfRow() {
    const int row = gridMan_->currentSourceRow();
    if (row >= 0)
        selectPerson(gridMan_->model()->value(row, 0).toString());
}

// ---- recommendations --------------------------------------------------------------------------

// The recommendations of or by a deleted person went with the person.
void TfrmManager::dropGoneIntros() {
    // A tab that was never shown loads fresh when first shown, so only a tab already shown is
    // reloaded.
    if (shown_[IntroPage])
        reloadIntros();
}

// The current row survives the reload, clamped into the new rows: with row 5 current and 3 rows
// left, row 2 is chosen; with no row current, row 0 is chosen.
void TfrmManager::reloadIntros() {
    const int keep = gridIntro_->currentSourceRow();
    IntroStore store(dm());
    PersonnelRows rows;
    if (!store.list(&rows)) {
        showStoreError(this, store.error());
        return;
    }
    gridIntro_->setRows(rows.fields, introColumns(), rows.rows);
    if (!rows.rows.empty())
        gridIntro_->setCurrentSourceRow(qBound(0, keep, int(rows.rows.size()) - 1));
}

// Returns false when there is no current row or no rows. Otherwise the fields are read in the
// column order of introColumns, with the date as yyyy-MM-dd, so a date in any other form becomes a
// null date.
bool TfrmManager::currentIntro(IntroStore::Intro *out) const {
    const int row = gridIntro_->currentSourceRow();
    if (row < 0 || gridIntro_->model()->sourceRowCount() == 0)
        return false;
    const ListGridModel *m = gridIntro_->model();
    out->id = m->value(row, 0).toInt();
    out->introId = m->value(row, 1).toString();
    out->introName = m->value(row, 2).toString();
    out->introedId = m->value(row, 3).toString();
    out->introedName = m->value(row, 4).toString();
    out->time = QDate::fromString(m->value(row, 5).toString(), u"yyyy-MM-dd"_s);
    out->remark = m->value(row, 6).toString();
    return true;
}

// Moves the current row by step among the rows the grid shows, in their shown order; a current row
// that is not among them counts as the first. For example, with shown rows 4, 1, 7 and row 1
// current, a step of 1 moves to 7, and a step of 2 returns false and changes nothing.
bool TfrmManager::stepIntro(int step) {
    const ListGridModel *m = gridIntro_->model();
    std::vector<int> rows;
    for (int s : m->shownRows())
        if (s >= 0)
            rows.push_back(s);
    if (rows.empty())
        return false;
    auto it = std::find(rows.begin(), rows.end(), gridIntro_->currentSourceRow());
    const int pos = it == rows.end() ? 0 : int(it - rows.begin());
    const int next = pos + step;
    if (next < 0 || next >= int(rows.size()))
        return false;
    gridIntro_->setCurrentSourceRow(rows[size_t(next)]);
    return true;
}

// One editor is made on first use, owned by this window, and reused after that.
void TfrmManager::openIntroEditor() {
    if (!editor_)
        editor_ = new TfrmManEdit(this);
    editor_->openEditor();
}

void TfrmManager::printIntros() {
    gridIntro_->print(u"推  荐  表"_s, true);
}

// false jumps to the recommender and true to the recommended person, both on the edit tab; with no
// current recommendation nothing happens.
void TfrmManager::editRecommender(bool recommended) {
    IntroStore::Intro intro;
    if (currentIntro(&intro))
        selectPerson(recommended ? intro.introedId : intro.introId);
}
