/*
 * Asks for an account name, a password and a remark. On OK it only checks the account name against
 * the store before accepting; whoever opened the dialog reads the fields afterwards and writes the
 * account. One dialog serves both a new account and a change to one, told apart by whether
 * `modifying` was given.
 */
#include "tfrmusersetup_edt.h"

#include "messageservice.h"
#include "storeerror.h"
#include "useraccounts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFrmUserSetup_Edt::TFrmUserSetup_Edt(TdmPublic *dm, const QString &modifying, QWidget *parent)
    : QDialog(parent), dm_(dm), modifying_(modifying) {
    setWindowTitle(isNew() ? u"新增用户"_s : u"修改用户  "_s + modifying);
    setModal(true);
    auto *grid = new QGridLayout(this);
    auto addBox = [&](int row, const QString &label, const QString &name) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        grid->addWidget(e, row, 1);
        return e;
    };
    edtAcct = addBox(0, u"帐号："_s, u"edtAcct"_s);
    edtAcct->setMaxLength(50);
    edtPwd = addBox(1, u"密码："_s, u"edtPwd"_s);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtRemark = addBox(2, u"说明："_s, u"edtRemark"_s);
    edtRemark->setMaxLength(255);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(u"确定"_s, this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"取消"_s, this);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(320);
    connect(btnOk, &QPushButton::clicked, this, &TFrmUserSetup_Edt::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmUserSetup_Edt::okClicked() {
    // Surrounding spaces are ignored, so an account typed as "  " counts as empty.
    const QString acct = edtAcct->text().trimmed();
    if (acct.isEmpty()) {
        MessageService::info(this, u"帐号不能为空，请重新输入！"_s);
        edtAcct->setFocus();
        return;
    }
    UserAccounts accounts(*dm_);
    const int named = accounts.countNamed(acct);
    if (named < 0) {
        showStoreError(this, accounts.error()); // nothing is decided
        return;
    }
    // Renaming keeps only the exact own name: "admin" to "Admin" collides with itself.
    if (named == 0 || (!isNew() && acct == modifying_)) {
        accept();
        return;
    }
    MessageService::info(this, u"帐号已存在，请重新输入！"_s);
    edtAcct->setFocus();
}
