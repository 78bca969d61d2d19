/*
 * Edits one supplier, warehouse or client record in a dialog; Mode picks the layout, the title and
 * the kind of store behind it. An id above zero loads that record, and zero or less makes a new
 * one. save gathers the boxes into a BaseRecord through record(), lets the store check it, stores
 * it and emits recordSaved with the stored id. After a new record is saved, the boxes are cleared
 * for the next entry. After a change is saved, the trimmed number and name become the record's
 * loaded values.
 */
#include "tfrmdbedit.h"

#include "dmpublic.h"
#include "messageservice.h"
#include "money.h"
#include "productstore.h"
#include "storeerror.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Client is handled by the return after the switch, so every path returns a kind.
BaseRecordStore::Kind storeKind(TfrmDBEdit::Mode mode) {
    switch (mode) {
    case TfrmDBEdit::Mode::Supplier:
        return BaseRecordStore::Kind::Supplier;
    case TfrmDBEdit::Mode::Warehouse:
        return BaseRecordStore::Kind::Warehouse;
    case TfrmDBEdit::Mode::Client:
        break;
    }
    return BaseRecordStore::Kind::Client;
}

// An amount as its shortest text: "0", "1500", "12.5".
QString amountText(qint64 tenThousandths) {
    // Trailing zeros are chopped only when the text has a dot, so a whole number like "1500" keeps
    // its zeros. If toText gave "1500.0000", chopping would leave "1500." and then "1500".
    // "12.5000" would become "12.5".
    QString s = Money::toText(tenThousandths);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

TfrmDBEdit::TfrmDBEdit(TdmPublic &dm, Mode mode, int id, QWidget *parent)
    : QDialog(parent), dm_(dm), mode_(mode), store_(dm, storeKind(mode)), id_(id > 0 ? id : 0) {
    setObjectName(u"frmDBEdit"_s);
    if (mode_ == Mode::Client)
        buildClient();
    else
        buildSimple();

    switch (mode_) {
    case Mode::Supplier:
        setWindowTitle(isNew() ? u"供应商资料-新增"_s : u"供应商资料-修改"_s);
        break;
    case Mode::Warehouse:
        setWindowTitle(isNew() ? u"仓库资料-新增"_s : u"仓库资料-修改"_s);
        break;
    case Mode::Client:
        setWindowTitle(u"客户资料编辑"_s);
        break;
    }

    clearBoxes();
    if (!isNew()) {
        BaseRecord r;
        if (store_.load(id_, &r)) {
            showRecord(r);
            // The loaded number and name are handed to store_.check as the record's current values
            // at every save.
            loadedNumber_ = r.number;
            loadedName_ = r.name;
        } else {
            // loaded_ set to false records that the requested record couldn't be shown. The dialog
            // still opens with cleared boxes.
            loaded_ = false;
            if (!store_.error().isEmpty())
                showStoreError(this, store_.error());
            else
                MessageService::warn(this, u"该记录已不存在，可能已被删除！"_s);
        }
    }
    edtNo->setFocus();
}

void TfrmDBEdit::buildSimple() {
    resize(300, 350);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    outer->addLayout(form);
    edtNo = new QLineEdit(this);
    edtName = new QLineEdit(this);
    edtBarcode = new QLineEdit(this);
    edtNo->setObjectName(u"edtNo"_s);
    edtName->setObjectName(u"edtName"_s);
    edtBarcode->setObjectName(u"edtBarcode"_s);
    form->addRow(u"编    号："_s, edtNo);
    form->addRow(u"名    称："_s, edtName);
    // A supplier gets a multi-line remark box where Tab moves focus on. A warehouse gets a
    // one-line box. Exactly one of memRemark and edtRemark exists.
    if (mode_ == Mode::Supplier) {
        form->addRow(u"条 形 码："_s, edtBarcode);
        memRemark = new QPlainTextEdit(this);
        memRemark->setObjectName(u"memRemark"_s);
        memRemark->setTabChangesFocus(true);
        form->addRow(u"备    注："_s, memRemark);
    } else {
        form->addRow(u"条    码："_s, edtBarcode);
        edtRemark = new QLineEdit(this);
        edtRemark->setObjectName(u"edtRemark"_s);
        form->addRow(u"备    注："_s, edtRemark);
    }
    outer->addStretch(1);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(u"确定"_s, this);
    btnCancel = new QPushButton(u"取消"_s, this);
    btnOk->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    btnOk->setObjectName(u"btnOk"_s);
    btnCancel->setObjectName(u"btnCancel"_s);
    connect(btnOk, &QPushButton::clicked, this, [this] { save(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDBEdit::buildClient() {
    // The type box stands inside the dialog with the other boxes, so that a new client can be
    // given a type at all.
    resize(300, 550);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    outer->addLayout(form);
    auto box = [this, form](const QString &label, const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        form->addRow(label, e);
        return e;
    };
    edtNo = box(u"客户编号："_s, u"edtNo"_s);
    edtName = box(u"客户名称："_s, u"edtName"_s);
    edtBarcode = box(u"客户条码："_s, u"edtBarcode"_s);
    edtCredit = box(u"信誉额度："_s, u"edtCredit"_s);
    edtMan = box(u"代    表："_s, u"edtMan"_s);
    edtPhone = box(u"电    话："_s, u"edtPhone"_s);
    edtFax = box(u"传    真："_s, u"edtFax"_s);
    edtMail = box(u"电子信箱："_s, u"edtMail"_s);
    edtBank = box(u"开 户 行："_s, u"edtBank"_s);
    edtAccount = box(u"帐    号："_s, u"edtAccount"_s);
    edtDuty = box(u"税    号："_s, u"edtDuty"_s);
    edtAddress = box(u"送货地址："_s, u"edtAddress"_s);
    edtCommerce = box(u"商务地址："_s, u"edtCommerce"_s);
    edtRemark = box(u"备　　注："_s, u"edtRemark"_s);
    comboType = new QComboBox(this);
    comboType->setObjectName(u"comboType"_s);
    form->addRow(u"类    型："_s, comboType);
    QStringList types;
    // The combo index is used directly as the client's typeId (see showRecord and record), so the
    // list order must match the type ids. A failed read leaves the combo empty.
    if (store_.clientTypes(&types))
        comboType->addItems(types);
    else
        showStoreError(this, store_.error());

    outer->addStretch(1);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(u"确定(&O)"_s, this);
    btnCancel = new QPushButton(u"取消(&C)"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnOk->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { save(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDBEdit::clearBoxes() {
    // findChildren reaches every line edit of either layout, so both modes are cleared without
    // listing boxes.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->clear();
    if (memRemark)
        memRemark->clear();
    if (mode_ == Mode::Client) {
        // A new or cleared client form starts with barcode and credit at "0" and no type selected.
        edtBarcode->setText(u"0"_s);
        edtCredit->setText(u"0"_s);
        comboType->setCurrentIndex(-1);
    }
}

void TfrmDBEdit::showRecord(const BaseRecord &r) {
    edtNo->setText(r.number);
    edtName->setText(r.name);
    edtBarcode->setText(r.barcode);
    if (memRemark)
        memRemark->setPlainText(r.remark);
    else
        edtRemark->setText(r.remark);
    if (mode_ != Mode::Client)
        return;
    edtCredit->setText(amountText(r.creditDegree));
    edtMan->setText(r.manName);
    edtPhone->setText(r.phone);
    edtFax->setText(r.fax);
    edtMail->setText(r.mobile);
    edtBank->setText(r.impInfo);
    edtAccount->setText(r.accountNo);
    edtDuty->setText(r.dutiesNo);
    edtAddress->setText(r.address);
    edtCommerce->setText(r.commerce);
    // A typeId with no matching entry shows no type. record() will then read back -1.
    comboType->setCurrentIndex(r.typeId >= 0 && r.typeId < comboType->count() ? r.typeId : -1);
    // classId_ has no box, so it is kept here and written back unchanged by record().
    classId_ = r.classId;
}

QString TfrmDBEdit::remarkText() const {
    return memRemark ? memRemark->toPlainText() : edtRemark->text();
}

BaseRecord TfrmDBEdit::record() const {
    BaseRecord r;
    r.id = id_;
    r.number = edtNo->text();
    r.name = edtName->text();
    r.barcode = edtBarcode->text();
    r.remark = remarkText();
    if (mode_ != Mode::Client)
        return r;
    qint64 credit = 0;
    // When the credit text doesn't parse, creditDegree keeps its default. save then refuses the
    // record before storing it.
    if (ProductStore::parsePrice(edtCredit->text(), &credit))
        r.creditDegree = credit;
    r.manName = edtMan->text();
    r.phone = edtPhone->text();
    r.fax = edtFax->text();
    r.mobile = edtMail->text();
    r.impInfo = edtBank->text();
    r.accountNo = edtAccount->text();
    r.dutiesNo = edtDuty->text();
    r.address = edtAddress->text();
    r.commerce = edtCommerce->text();
    r.typeId = comboType->currentIndex();
    r.classId = classId_;
    return r;
}

void TfrmDBEdit::refuse(BaseRecordStore::Refusal refusal) {
    using R = BaseRecordStore::Refusal;
    // CheckFailed means the check itself couldn't run, so the store's error is shown instead of a
    // refusal text.
    if (refusal == R::CheckFailed) {
        showStoreError(this, store_.error());
        return;
    }
    const QString text = store_.refusalText(refusal);
    if (mode_ == Mode::Client) {
        const bool duplicate = refusal == R::DuplicateNumber || refusal == R::DuplicateName;
        MessageService::warn(this, text, duplicate ? u"系统提示"_s : u"系统提示!"_s);
    } else {
        MessageService::info(this, text);
    }
    // Focus goes to the box the refusal names, so the user can correct it at once.
    switch (refusal) {
    case R::EmptyNumber:
    case R::DuplicateNumber:
        edtNo->setFocus();
        break;
    case R::EmptyName:
    case R::DuplicateName:
        edtName->setFocus();
        break;
    case R::EmptyBarcode:
    case R::DuplicateBarcode:
        edtBarcode->setFocus();
        break;
    default:
        break;
    }
}

bool TfrmDBEdit::save() {
    const BaseRecord r = record();
    // The store's checks run before the credit check, so an empty or duplicate field is reported
    // before bad credit text.
    const BaseRecordStore::Refusal refusal = store_.check(r, loadedNumber_, loadedName_);
    if (refusal != BaseRecordStore::Refusal::None) {
        refuse(refusal);
        return false;
    }
    if (mode_ == Mode::Client) {
        // Never stored as 0 behind the user's back.
        qint64 credit = 0;
        if (!ProductStore::parsePrice(edtCredit->text(), &credit)) {
            MessageService::warn(this, u"信誉额度必须是数字，请重新输入！"_s, u"系统提示!"_s);
            edtCredit->setFocus();
            edtCredit->selectAll();
            return false;
        }
    }
    int id = 0;
    // The window title is passed to the store along with the record.
    if (!store_.save(r, windowTitle(), &id)) {
        showStoreError(this, store_.error());
        return false;
    }
    savedId_ = id;
    if (isNew()) {
        // After a new record is saved, the boxes are cleared and id_ stays 0, so the next save
        // creates another record.
        clearBoxes();
    } else {
        // The trimmed values become the loaded ones for the next check and are shown back. A
        // client barcode is kept as typed, while other barcodes are trimmed.
        loadedNumber_ = r.number.trimmed();
        loadedName_ = r.name.trimmed();
        edtNo->setText(loadedNumber_);
        edtName->setText(loadedName_);
        edtBarcode->setText(mode_ == Mode::Client ? r.barcode : r.barcode.trimmed());
    }
    edtNo->setFocus();
    Q_EMIT recordSaved(id);
    return true;
}
