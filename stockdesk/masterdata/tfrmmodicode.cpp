/*
 * Dialog that edits one code and its description: setCode() fills the two boxes, 确定 closes with
 * accept only when the description fits within CodeLists::kMaxRemark characters, and code() and
 * remark() read the boxes back.
 */
#include "tfrmmodicode.h"

#include "codelists.h"
#include "messageservice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TfrmModiCode::TfrmModiCode(QWidget *parent) : QDialog(parent) {
    setWindowTitle(u"代码编辑"_s);
    resize(333, 213);
    auto *grid = new QGridLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(u"edtCode"_s);
    // The code's limit is kept by the line edit while typing; QPlainTextEdit has no such limit, so
    // the description is checked at 确定.
    edtCode->setMaxLength(CodeLists::kMaxCode);
    memRemark = new QPlainTextEdit(this);
    memRemark->setObjectName(u"memRemark"_s);
    // Long description lines scroll sideways instead of wrapping.
    memRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    memRemark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(new QLabel(u"代码名称："_s, this), 0, 0);
    grid->addWidget(edtCode, 0, 1);
    grid->addWidget(new QLabel(u"描述："_s, this), 1, 0, Qt::AlignTop);
    grid->addWidget(memRemark, 1, 1);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(u"确定"_s, this);
    btnCancel = new QPushButton(u"取消"_s, this);
    btnOk->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A description that is too long keeps the dialog open with the focus in the description
        // box.
        if (remark().size() > CodeLists::kMaxRemark) {
            MessageService::info(this, u"描述最多%1个字符，请缩短后再确定。"_s.arg(CodeLists::kMaxRemark));
            memRemark->setFocus();
            return;
        }
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmModiCode::setCode(const QString &code, const QString &remark) {
    edtCode->setText(code);
    memRemark->setPlainText(remark);
}

QString TfrmModiCode::code() const {
    return edtCode->text();
}

QString TfrmModiCode::remark() const {
    return memRemark->toPlainText();
}
