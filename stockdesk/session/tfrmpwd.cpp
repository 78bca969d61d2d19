#include "tfrmpwd.h"

#include "dmpublic.h"
#include "messageservice.h"
#include "passwordhash.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

TfrmPwd::TfrmPwd(TdmPublic *dm, QWidget *parent) : QDialog(parent), dm_(dm) {
    setWindowTitle(u"修改用户密码"_qs);
    setModal(true);
    auto *grid = new QGridLayout(this);
    auto addBox = [&](int row, const QString &label, const QString &name) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        grid->addWidget(e, row, 1);
        return e;
    };
    edtOld = addBox(0, u"旧密码："_qs, u"edtOld"_qs);
    edtNew = addBox(1, u"新密码："_qs, u"edtNew"_qs);
    edtConfirm = addBox(2, u"确认密码："_qs, u"edtConfirm"_qs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(u"确定"_qs, this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"取消"_qs, this);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(300);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPwd::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmPwd::okClicked() {
    if (!dm_->ExecCom1(u"SELECT Pwd FROM TabPower WHERE Acct = ?"_qs, 1, {dm_->CurrentAcct}))
        return;
    QSqlQuery &q = dm_->qryCom1();
    const bool found = q.next();
    const QString stored = found ? q.value(0).toString() : QString();
    q.finish();
    // An account that is gone has no password to check against: refuse as for a wrong one.
    if (!found || !PasswordHash::matches(edtOld->text(), stored)) {
        MessageService::warn(this, u"输入的旧密码错误，请重新输入！"_qs);
        edtOld->setFocus();
        return;
    }
    if (edtNew->text() != edtConfirm->text()) {
        MessageService::warn(this, u"两次输入的密码不一致，请重新输入！"_qs);
        edtNew->setFocus();
        return;
    }
    if (!dm_->ExecCom1(u"UPDATE TabPower SET Pwd = ? WHERE Acct = ?"_qs, 0,
                       {PasswordHash::protect(edtNew->text()), dm_->CurrentAcct}))
        return;
    accept();
}
