/*
 * Builds a modal dialog with three masked boxes and changes the password of the account held in
 * dm_->CurrentAcct. okClicked checks in a fixed order: first the old password against the store,
 * then the new entry against its confirmation, and only after both pass does it write the new
 * password. Any failure shows a message or store error and leaves the dialog open, with focus on
 * the box to retype.
 */
#include "tfrmpwd.h"

#include "dmpublic.h"
#include "messageservice.h"
#include "screenplace.h"
#include "storeerror.h"
#include "useraccounts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

using namespace Qt::StringLiterals;

TfrmPwd::TfrmPwd(TdmPublic *dm, QWidget *parent) : QDialog(parent), dm_(dm) {
    setWindowTitle(u"修改用户密码"_s);
    setModal(true);
    auto *grid = new QGridLayout(this);
    // Each box goes in column 1 of its row beside its label, masked, and carries the given object
    // name.
    auto addBox = [&](int row, const QString &label, const QString &name) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        grid->addWidget(e, row, 1);
        return e;
    };
    edtOld = addBox(0, u"旧密码："_s, u"edtOld"_s);
    edtNew = addBox(1, u"新密码："_s, u"edtNew"_s);
    edtConfirm = addBox(2, u"确认密码："_s, u"edtConfirm"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(u"确定"_s, this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"取消"_s, this);
    // Only 确定 is the default button, so Enter in any box runs okClicked rather than closing the
    // dialog.
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(300);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPwd::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    kit::centreOnScreen(this);
}

void TfrmPwd::okClicked() {
    UserAccounts accounts(*dm_);
    bool matches = false;
    // A false return means the store could not be read, which is kept apart from a wrong password;
    // that comes back as matches == false.
    if (!accounts.passwordMatches(dm_->CurrentAcct, edtOld->text(), &matches)) {
        showStoreError(this, accounts.error());
        return;
    }
    if (!matches) {
        MessageService::warn(this, u"输入的旧密码错误，请重新输入！"_s);
        edtOld->setFocus();
        return;
    }
    // Compared exactly as typed, with no trimming; an empty new password with an empty
    // confirmation passes this check.
    if (edtNew->text() != edtConfirm->text()) {
        MessageService::warn(this, u"两次输入的密码不一致，请重新输入！"_s);
        edtNew->setFocus();
        return;
    }
    if (!accounts.setPassword(dm_->CurrentAcct, edtNew->text())) {
        showStoreError(this, accounts.error());
        return;
    }
    // Accepted only after the write succeeded, so an accepted dialog means the password changed.
    accept();
}
