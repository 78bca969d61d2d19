/*
 * Lists the accounts of mUserRec in a two-column table and lets the user create, edit, delete,
 * import and grant permissions, each change written at once through UserAccounts. Most actions
 * read the selected row through currentRow, open a dialog or ask, call the store, show a failure
 * as a store error or a guard text, then reload mUserRec and refill the table near the same row.
 * grant instead patches the row's Qx in memory without reloading. openedWith_ keeps the list as
 * first loaded, for importStaff.
 */
#include "tfrmusersetup.h"

#include "dmpublic.h"
#include "storeerror.h"

#include "messageservice.h"
#include "screenplace.h"
#include "tfrmusersetup_detail.h"
#include "tfrmusersetup_edt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The selected row bold, black on a pale green.
class SelectedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The default options are filled first; only a selected row is then made bold on a fixed pale
    // highlight with black text.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Highlight, QColor(225, 228, 190));
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
        }
    }
};

} // namespace

TfrmUserSetup::TfrmUserSetup(TdmPublic *dm, QWidget *parent) : QDialog(parent), dm_(dm) {
    setWindowTitle(u"用户管理"_s);
    // Title, close and minimize buttons only; no maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setModal(true);
    auto *top = new QVBoxLayout(this);
    grid = new QTableWidget(0, 2, this);
    grid->setHorizontalHeaderLabels({u"帐号"_s, u"说明"_s});
    grid->setToolTip(u"双击设置帐号权限！"_s);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not editable, so a double click reaches grant instead of starting an edit.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 140);
    grid->setItemDelegate(new SelectedRowDelegate(grid));
    top->addWidget(grid);
    footer = new QLabel(this);
    top->addWidget(footer);

    auto *buttons = new QHBoxLayout;
    btnNew = new QPushButton(u"新建"_s, this);
    btnDelete = new QPushButton(u"删除"_s, this);
    btnModify = new QPushButton(u"修改"_s, this);
    btnImport = new QPushButton(u"导入"_s, this);
    btnClose = new QPushButton(u"关闭"_s, this);
    btnGrant = new QPushButton(u"授权"_s, this);
    for (QPushButton *b : {btnNew, btnDelete, btnModify, btnImport, btnClose, btnGrant}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    resize(460, 360);

    connect(btnNew, &QPushButton::clicked, this, &TfrmUserSetup::newAccount);
    connect(btnModify, &QPushButton::clicked, this, &TfrmUserSetup::modifyAccount);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUserSetup::deleteAccount);
    connect(btnImport, &QPushButton::clicked, this, &TfrmUserSetup::importStaff);
    connect(btnGrant, &QPushButton::clicked, this, &TfrmUserSetup::grant);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Row and column are ignored: the double click has already made that row current, which grant
    // reads.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { grant(); });

    reload();
    // Copied after reload so it holds the first loaded list; if that load failed it holds whatever
    // mUserRec held then.
    openedWith_ = mUserRec;
    kit::centreOnScreen(this);
}

void TfrmUserSetup::reload() {
    // Taken before the load so the selection can return to the same index after the list changes.
    const int row = currentRow();
    UserAccounts accounts(*dm_);
    // On a failed load the error is shown and the table is still refilled from whatever mUserRec
    // holds.
    if (!accounts.load(mUserRec))
        showStoreError(this, accounts.error());
    fillList(row);
}

void TfrmUserSetup::fillList(int selectRow) {
    grid->setRowCount(int(mUserRec.size()));
    for (int i = 0; i < mUserRec.size(); ++i) {
        grid->setItem(i, 0, new QTableWidgetItem(mUserRec[i].Acct));
        grid->setItem(i, 1, new QTableWidgetItem(mUserRec[i].Remark));
    }
    footer->setText(u"记录为: "_s + QString::number(mUserRec.size()));
    if (!mUserRec.isEmpty())
        grid->selectRow(qBound(0, selectRow, int(mUserRec.size()) - 1));
    grid->setFocus();
}

int TfrmUserSetup::currentRow() const {
    const int row = grid->currentRow();
    // -1 when nothing is selected or the table row lies past the end of mUserRec.
    return row >= 0 && row < mUserRec.size() ? row : -1;
}

void TfrmUserSetup::newAccount() {
    // An empty account name is passed for a new account.
    TFrmUserSetup_Edt dlg(dm_, QString(), this);
    if (MessageService::instance().exec(dlg) == QDialog::Accepted) {
        UserAccounts accounts(*dm_);
        if (!accounts.add(dlg.edtAcct->text().trimmed(), dlg.edtPwd->text().trimmed(),
                          dlg.edtRemark->text().trimmed()))
            showStoreError(this, accounts.error());
        reload();
    }
    grid->setFocus();
}

void TfrmUserSetup::modifyAccount() {
    const int row = currentRow();
    if (row < 0)
        return;
    // Copied so the ID and name stay usable after reload replaces mUserRec.
    const UserRec rec = mUserRec[row];
    TFrmUserSetup_Edt dlg(dm_, rec.Acct, this);
    dlg.edtAcct->setText(rec.Acct);
    dlg.edtRemark->setText(rec.Remark);
    if (MessageService::instance().exec(dlg) == QDialog::Accepted) {
        UserAccounts accounts(*dm_);
        // Name and remark are trimmed; the password goes as typed.
        if (!accounts.modify(rec.ID, dlg.edtAcct->text().trimmed(), dlg.edtRemark->text().trimmed(),
                             dlg.edtPwd->text()))
            showStoreError(this, accounts.error());
        // Reloaded after success or failure, so the table shows what the store holds.
        reload();
    }
    grid->setFocus();
}

void TfrmUserSetup::deleteAccount() {
    const int row = currentRow();
    if (row < 0)
        return;
    const UserRec rec = mUserRec[row];
    // A system account is refused before any question or store call.
    if (UserAccounts::isSystemAccount(rec.Acct)) {
        MessageService::info(this, UserAccounts::guardText(UserAccounts::Guard::SystemAccount, rec.Acct),
                             u"提示"_s);
        grid->setFocus();
        return;
    }
    // A delete cannot be taken back: asked first, 否 preselected.
    if (!MessageService::ask(this, u"是否要删除帐号“%1”？删除后不能恢复。"_s.arg(rec.Acct), u"系统提示"_s,
                             QMessageBox::No)) {
        grid->setFocus();
        return;
    }
    UserAccounts accounts(*dm_);
    // The logged-in account is passed with the record's ID; any result other than Allowed or
    // Failed is a refusal, shown with its guard text.
    const UserAccounts::Guard guard = accounts.removeGuarded(rec.ID, dm_->CurrentAcct);
    if (guard == UserAccounts::Guard::Failed)
        showStoreError(this, accounts.error());
    else if (guard != UserAccounts::Guard::Allowed)
        MessageService::warn(this, UserAccounts::guardText(guard, rec.Acct));
    reload();
    grid->setFocus();
}

void TfrmUserSetup::importStaff() {
    // Checked against the accounts as found when the dialog opened plus those made since, so
    // that a second import makes nothing new.
    QList<UserRec> known = openedWith_;
    // The two lists overlap, so known may hold an account twice.
    known += mUserRec;
    UserAccounts accounts(*dm_);
    // Only a negative result is treated as failure; the count itself is not used.
    if (accounts.importStaff(known) < 0)
        showStoreError(this, accounts.error());
    reload();
}

void TfrmUserSetup::grant() {
    const int row = currentRow();
    if (row < 0)
        return;
    // The dialog starts from the row's current permission list.
    TFrmUserSetup_Detail dlg(mUserRec[row].Acct, mUserRec[row].Qx, this);
    if (MessageService::instance().exec(dlg) == QDialog::Accepted) {
        const QString qx = dlg.Qx();
        UserAccounts accounts(*dm_);
        // Nothing reloads between the dialog and here, so row still indexes the same record.
        const UserAccounts::Guard guard = accounts.setQxGuarded(mUserRec[row].ID, qx);
        if (guard == UserAccounts::Guard::Allowed)
            mUserRec[row].Qx = qx;
        else if (guard == UserAccounts::Guard::Failed)
            showStoreError(this, accounts.error());
        else
            MessageService::warn(this, UserAccounts::guardText(guard, mUserRec[row].Acct));
    }
    grid->setFocus();
}
