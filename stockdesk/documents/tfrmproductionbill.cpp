#include "tfrmproductionbill.h"

#include "listgrid.h"
#include "messageservice.h"
#include "movementrule.h"
#include "storeerror.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

TfrmProductionBill::TfrmProductionBill(const Settings &settings, DuctOutStore::Kind kind,
                                       const QString &getManLabel, const WindowContext &context,
                                       QWidget *parent)
    : TfrmStockBill(settings, context, parent), ductOut_(*context.dm, kind), getManLabel_(getManLabel) {}

void TfrmProductionBill::layoutCard(QGridLayout *fields) {
    QWidget *card = cardWidget();
    edtWrkNo_ = new QLineEdit(card);
    edtWrkNo_->setObjectName(u"edtWrkNo"_s);
    edtWrkGrp_ = new QLineEdit(card);
    edtWrkGrp_->setObjectName(u"edtWrkGrp"_s);
    edtGetMan_ = new QLineEdit(card);
    edtGetMan_->setObjectName(u"edtGetMan"_s);
    // The shared maker box is this card's edtGiveMan; the hidden receiving-unit box is the client
    // box, never filled. The person box and the inspection number have no place here.
    makerBox()->setObjectName(u"edtGiveMan"_s);
    clientBox()->setObjectName(u"Clientname"_s);
    clientBox()->hide();
    personBox()->hide();
    testNoBox()->hide();
    contractBox()->show();

    const bool requisition = kind() == DuctOutStore::Requisition;
    addCardLabel(fields, requisition ? u"领料单号："_s : u"退料单号："_s, 0, 0);
    fields->addWidget(numberBox(), 0, 1);
    addCardLabel(fields, requisition ? u"领用日期："_s : u"退料日期："_s, 0, 2);
    fields->addWidget(dateBox(), 0, 3);
    addCardLabel(fields, u"工程编号："_s, 1, 0);
    fields->addWidget(contractBox(), 1, 1);
    addCardLabel(fields, u"生产工序："_s, 1, 2);
    fields->addWidget(edtWrkNo_, 1, 3);
    addCardLabel(fields, u"仓库保管员："_s, 2, 0);
    fields->addWidget(edtWrkGrp_, 2, 1);
    addCardLabel(fields, getManLabel_, 2, 2);
    fields->addWidget(edtGetMan_, 2, 3);
    addCardLabel(fields, u"仓库名称："_s, 3, 0);
    fields->addWidget(placeBox(), 3, 1);
    addCardLabel(fields, u"制 单 人："_s, 3, 2);
    fields->addWidget(makerBox(), 3, 3);
    addCardLabel(fields, u"备    注："_s, 4, 0);
    fields->addWidget(remarkBox(), 4, 1, 1, 3);
}

void TfrmProductionBill::clearHeader() {
    // The number is typed by the user.
    numberBox()->clear();
    contractBox()->clear();
    edtWrkNo_->clear();
    edtWrkGrp_->clear();
    edtGetMan_->clear();
    makerBox()->setText(currentAcct());
    remarkBox()->clear();
    clientBox()->setEditText(QString());
}

BillHeader TfrmProductionBill::currentHeader() const {
    BillHeader h;
    h.id = currentId();
    h.number = numberBox()->text().trimmed();
    h.date = dateBox()->date();
    h.placeId = placeIds().value(placeBox()->currentIndex());
    h.placeName = placeBox()->currentText();
    h.contractNo = contractBox()->text();
    h.wrkNo = edtWrkNo_->text();
    h.wrkGrp = edtWrkGrp_->text();
    h.getMan = edtGetMan_->text();
    h.giveMan = makerBox()->text();
    h.remark = remarkBox()->text();
    h.getDuctDept = clientBox()->currentText();
    return h;
}

QString TfrmProductionBill::firstBillId() {
    QString id;
    if (!ductOut_.nextId(&id))
        showStoreError(this, ductOut_.error());
    return id;
}

bool TfrmProductionBill::readBill(StockBillStore::Seek seek, const QString &id, QString *docId,
                                  QList<RepairRecordsub> *lines) {
    BillHeader h;
    if (!ductOut_.loadHeader(seek, id, &h)) {
        if (!ductOut_.error().isEmpty())
            showStoreError(this, ductOut_.error());
        return false;
    }
    *docId = h.id;
    placeBox()->setCurrentIndex(int(placeIds().indexOf(h.placeId)));
    numberBox()->setText(h.number);
    dateBox()->setDate(h.date);
    contractBox()->setText(h.contractNo);
    edtWrkNo_->setText(h.wrkNo);
    edtWrkGrp_->setText(h.wrkGrp);
    edtGetMan_->setText(h.getMan);
    makerBox()->setText(h.giveMan);
    remarkBox()->setText(h.remark);
    clientBox()->setEditText(h.getDuctDept);
    if (!ductOut_.loadLines(h.id, lines))
        showStoreError(this, ductOut_.error());
    return true;
}

bool TfrmProductionBill::openBillByNumber(const QString &number) {
    QString id;
    if (!ductOut_.idOfNumber(number, &id)) {
        showStoreError(this, ductOut_.error());
        return false;
    }
    return !id.isEmpty() && OpenBill(id);
}

void TfrmProductionBill::showCheckError() {
    if (!ductOut_.error().isEmpty())
        showStoreError(this, ductOut_.error());
}

bool TfrmProductionBill::checksPass() {
    auto refuse = [this](const QString &text, QWidget *field) {
        MessageService::warn(this, text);
        field->setFocus();
        return false;
    };
    auto empty = [](const QLineEdit *box) { return box->text().trimmed().isEmpty(); };
    auto numberFree = [this] {
        if (!isNewBill())
            return true;
        // A lookup that fails counts as a number in use.
        return !ductOut_.numberTaken(numberBox()->text().trimmed());
    };
    const QString taken = u"已有相同的单号存在,请输入新的单号!"_s;
    if (empty(numberBox()))
        return refuse(u"单号不能为空!"_s, numberBox());
    if (kind() == DuctOutStore::Requisition) {
        if (!numberFree())
            return refuse(taken, numberBox());
        if (empty(contractBox()))
            return refuse(u"工程编号不能为空！"_s, contractBox());
        if (empty(edtGetMan_))
            return refuse(u"领料人不能为空"_s, edtGetMan_);
    } else {
        if (empty(contractBox()))
            return refuse(u"工程编号不能为空！"_s, contractBox());
        if (empty(edtWrkGrp_))
            return refuse(u"退料班组不能为空！"_s, edtWrkGrp_);
        if (empty(makerBox()))
            return refuse(u"收料人不能为空！"_s, makerBox());
        if (empty(edtGetMan_))
            return refuse(u"退料人不能为空！"_s, edtGetMan_);
        if (!numberFree())
            return refuse(taken, numberBox());
    }
    if (placeBox()->currentIndex() < 0)
        return refuse(u"仓库不能为空!"_s, placeBox());
    return true;
}

bool TfrmProductionBill::saveBill() {
    if (model().isEmpty()) {
        MessageService::warn(this, u"单据无明细不需要保存!"_s);
        return false;
    }
    if (!checksPass())
        return false;
    BillHeader h = currentHeader();
    if (!ductOut_.save(&h, isNewBill(), lines())) {
        const DuctOutStore::SaveRefusal &why = ductOut_.refusal();
        if (why.reason == DuctOutStore::SaveRefusal::NumberTaken) {
            MessageService::warn(this, DuctOutStore::refusalText(why));
            numberBox()->setFocus();
            return false;
        }
        if (why.reason != DuctOutStore::SaveRefusal::None) {
            MessageService::warn(this, DuctOutStore::refusalText(why));
            if (why.reason == DuctOutStore::SaveRefusal::Gone)
                keepAsNew();
            return false;
        }
        showStoreError(this, ductOut_.error());
        MessageService::warn(this, u"数据保存失败,单据没有保存!"_s);
        return false;
    }
    setCurrentId(h.id);
    reloadBill();
    MessageService::info(this, u"数据保存完毕!"_s);
    return true;
}

void TfrmProductionBill::deleteBill() {
    if (isNewBill()) {
        NewBill();
        return;
    }
    const QString number = numberBox()->text();
    if (!MessageService::ask(this, u"是否确认删除单号为: "_s + number + u" 的记录?"_s))
        return;
    // The document as saved, not as edited since.
    if (!reloadBill()) {
        if (ductOut_.error().isEmpty()) // gone: another workstation deleted it
            MessageService::warn(this, MovementRule::deletedText());
        return;
    }
    QString refusal;
    switch (ductOut_.deleteBill(currentHeader(), &refusal)) {
    case DuctOutStore::Outcome::Done:
        NewBill();
        return;
    case DuctOutStore::Outcome::Refused:
        MessageService::warn(this, refusal);
        return;
    case DuctOutStore::Outcome::Failed:
        showStoreError(this, ductOut_.error());
        MessageService::warn(this, u"删除失败,单据没有改变!"_s);
        return;
    }
}

BillPrintData TfrmProductionBill::printData() const {
    // The printed return shows its quantities negated.
    return model().productionPrintData(currentHeader(), kind() == DuctOutStore::Return);
}
