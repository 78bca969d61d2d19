/*
 * Shows one check box per permission code, grouped on the tabs PermissionList names, and ticks
 * each box whose code appears in the codes parsed from `qx`. Qx() turns the ticked codes back into
 * a string through PermissionList::build. The boxes map is filled in the constructor and holds all
 * the state: tickFront looks up each code of the visible tab in it, and Qx reads it for every tab.
 * The All and None buttons therefore change only the tab on screen, while boxes on hidden tabs
 * keep their ticks and are still saved.
 */
#include "tfrmusersetup_detail.h"

#include "permissionlist.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmUserSetup_Detail::TFrmUserSetup_Detail(const QString &account, const QString &qx, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(u"用户："_s + account + u" 权限分配"_s);
    setModal(true);
    auto *top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    top->addWidget(pages);
    const QStringList granted = PermissionList::parse(qx);
    for (const QString &tab : PermissionList::tabs()) {
        auto *page = new QWidget(pages);
        auto *grid = new QGridLayout(page);
        const QList<PermissionList::Box> list = PermissionList::boxes(tab);
        for (int i = 0; i < list.size(); ++i) {
            auto *box = new QCheckBox(list[i].caption, page);
            box->setObjectName(u"chk"_s + list[i].code);
            box->setChecked(granted.contains(list[i].code));
            boxes.insert(list[i].code, box);
            // The boxes fill two columns, row by row: the fifth box (i = 4) lands at row 2, column
            // 0.
            grid->addWidget(box, i / 2, i % 2);
        }
        // An empty stretching row below the last box keeps the boxes at the top of a tall page.
        grid->setRowStretch(grid->rowCount(), 1);
        pages->addTab(page, tab);
    }
    pages->setCurrentIndex(PermissionList::tabs().indexOf(u"业务查询"_s));

    auto *buttons = new QHBoxLayout;
    btnAll = new QPushButton(u"全选"_s, this);
    btnNone = new QPushButton(u"全清"_s, this);
    btnOk = new QPushButton(u"确定"_s, this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"取消"_s, this);
    // Only OK is the default button, so Enter in the dialog always means OK and never the focused
    // button.
    for (QPushButton *b : {btnAll, btnNone, btnCancel})
        b->setAutoDefault(false);
    buttons->addWidget(btnAll);
    buttons->addWidget(btnNone);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    setMinimumSize(380, 260);

    connect(btnAll, &QPushButton::clicked, this, [this] { tickFront(true); });
    connect(btnNone, &QPushButton::clicked, this, [this] { tickFront(false); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmUserSetup_Detail::tickFront(bool on) {
    const QString tab = pages->tabText(pages->currentIndex());
    for (const PermissionList::Box &b : PermissionList::boxes(tab))
        boxes.value(b.code)->setChecked(on);
}

QString TFrmUserSetup_Detail::Qx() const {
    QSet<QString> ticked;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        if (it.value()->isChecked())
            ticked.insert(it.key());
    return PermissionList::build(ticked);
}
