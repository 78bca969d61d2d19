/*
 * Login dialog. OK checks the typed account and password through LoginCheck. On success it keeps
 * the returned permission string and remark for Qx() and Remark(), remembers the account for the
 * next start, and accepts. failures_ counts only real mismatches: when the store cannot be asked,
 * bookFault explains why and no attempt is used up. After the third mismatch the dialog closes
 * itself, and the overridden reject lets that close through without asking.
 */
#include "tpassdlg.h"

#include "dmpublic.h"
#include "logincheck.h"
#include "messageservice.h"
#include "schema.h"
#include "screenplace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMaxFailures = 3;
} // namespace

TPassDlg::TPassDlg(TdmPublic *dm, QWidget *parent) : QDialog(parent), dm_(dm) {
    setWindowTitle(u"用户登录"_s);
    setModal(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"用户："_s, this), 0, 0);
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(u"edtUser"_s);
    grid->addWidget(edtUser, 0, 1);
    grid->addWidget(new QLabel(u"密码："_s, this), 1, 0);
    edtPass = new QLineEdit(this);
    edtPass->setObjectName(u"edtPass"_s);
    edtPass->setEchoMode(QLineEdit::Password);
    grid->addWidget(edtPass, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(u"确定(&O)"_s, this);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(u"取消(&C)"_s, this);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setMinimumWidth(300);

    connect(btnOk, &QPushButton::clicked, this, &TPassDlg::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &TPassDlg::reject);

    edtUser->setText(lastUser());
    // When an account is remembered, the cursor starts in the password box, so only the password
    // has to be typed.
    if (edtUser->text().isEmpty())
        edtUser->setFocus();
    else
        edtPass->setFocus();

    adjustSize();
    kit::centreOnScreen(this);
}

QString TPassDlg::account() const {
    return edtUser->text();
}

QString TPassDlg::lastUser() {
    QSettings settings(u"Q.R.N"_s, u"Invenza"_s);
    return settings.value(u"LastUser"_s).toString();
}

void TPassDlg::setLastUser(const QString &account) {
    QSettings settings(u"Q.R.N"_s, u"Invenza"_s);
    settings.setValue(u"LastUser"_s, account);
}

void TPassDlg::okClicked() {
    // Past the limit the dialog is already closing, so a late click does nothing.
    if (failures_ >= kMaxFailures)
        return;
    const LoginCheck::Result r = LoginCheck::check(*dm_, edtUser->text(), edtPass->text());
    if (r.ok) {
        qx_ = r.qx;
        remark_ = r.remark;
        // The name is stored exactly as typed, so the next start offers this same text.
        setLastUser(edtUser->text());
        accept();
        return;
    }
    if (!r.error.isEmpty()) {
        // Not the user's typing: the book could not be asked. Said as it is, and not counted as a
        // wrong password.
        MessageService::warn(this, bookFault(r.error));
        edtUser->setFocus();
        return;
    }
    MessageService::warn(this, u"无此用户或密码错误!"_s);
    edtUser->setFocus();
    if (++failures_ >= kMaxFailures) {
        MessageService::warn(this, u"三次输入错误无法登录!"_s);
        // The base reject is called directly, which skips the confirmation question in reject().
        QDialog::reject();
    }
}

QString TPassDlg::bookFault(const QString &engineText) const {
    // An empty DBName is shown as a fixed placeholder, so the quoted name in the message is never
    // blank.
    const QString db = dm_->DBName.isEmpty() ? u"（未命名）"_s : dm_->DBName;
    if (!dm_->database().isOpen())
        return u"帐套数据库“%1”没有连接，不能登录。\n\n%2"_s.arg(db, engineText);
    const QStringList missing = Schema::missingTables(dm_);
    // When every known table is missing, the database is not a book at all. That case gets its own
    // advice instead of a long list of table names.
    if (missing.size() == Schema::tableNames().size())
        return u"帐套数据库“%1”中没有本系统的任何数据表：它不是本系统的帐套，或者帐套还没有建立完成。"
               u"不能登录。\n\n请重新启动程序，选择正确的帐套，或者用“新建”建立帐套。"_s.arg(db);
    if (!missing.isEmpty())
        return u"帐套数据库“%1”不完整，缺少数据表：%2。不能登录。"_s.arg(db, missing.join(u", "_s));
    return u"不能在帐套数据库“%1”中查找帐号，不能登录。\n\n%2"_s.arg(db, engineText);
}

void TPassDlg::reject() {
    if (failures_ >= kMaxFailures || MessageService::ask(this, u"是否真要退出？"_s)) {
        QDialog::reject();
    }
}
