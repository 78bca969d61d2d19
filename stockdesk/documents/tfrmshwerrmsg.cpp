#include "tfrmshwerrmsg.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmShwErrMsg::TfrmShwErrMsg(const QStringList &errors, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmShwErrMsg"));
    setWindowTitle(QStringLiteral("显示错误信息"));
    resize(595, 393);
    setModal(true);
    moError_ = new QPlainTextEdit(this);
    moError_->setObjectName(QStringLiteral("moError"));
    moError_->setFrameShape(QFrame::Box);
    moError_->setFrameShadow(QFrame::Plain);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(14);
    moError_->setFont(f);
    QPalette pal = moError_->palette();
    pal.setColor(QPalette::Text, Qt::red);
    moError_->setPalette(pal);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(moError_);
    setText(formatErrors(errors));
}

QString TfrmShwErrMsg::formatErrors(const QStringList &errors) {
    QStringList lines;
    lines << QStringLiteral("---------------------  系 统 提 示  ---------------------") << QString();
    for (int i = 0; i < errors.size(); ++i)
        lines << QString::number(i) + QStringLiteral("、") + errors.at(i);
    lines << QString() << QStringLiteral("---------------------------------------------------------");
    return lines.join(u'\n');
}

void TfrmShwErrMsg::setText(const QString &text) {
    moError_->setPlainText(text);
}
