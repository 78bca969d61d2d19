/*
 * Builds a dialog of eleven labelled line edits for one product record and appends the typed
 * values as one line to RK.txt in the program folder. The constructor creates the edits in label
 * order, names them edit0 to edit10 and fills them from the given values; values() reads them back
 * in the same order. Confirming calls appendRecord and accepts the dialog only when the write
 * succeeded.
 */
#include "adddatadlg.h"

#include "messageservice.h"
#include "programfolder.h"
#include "recordlayouts.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAddDataDlg::CAddDataDlg(const QStringList &values, QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("添加数据"));
    static const char *const labels[] = {
        "序列号(5位):",   "条  码(13位):",  "品  种(20位):",  "厚  度(8位):",
        "道   数(6位):",  "样   号(20位):", "地   色(16位):", "规   格(10位):",
        "价   格(16位):", "客   户(16位):", "厂   家(16位):"};
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("输入"), this);
    auto *grid = new QGridLayout(group);
    int row = 0;
    // The row index is also each edit's position in edits_, which keeps values() and setValues()
    // in label order.
    for (const char *label : labels) {
        auto *edit = new QLineEdit(group);
        edit->setObjectName(QStringLiteral("edit%1").arg(row));
        grid->addWidget(new QLabel(QString::fromUtf8(label), group), row, 0);
        grid->addWidget(edit, row, 1);
        edits_.append(edit);
        ++row;
    }
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("btnConfirm"));
    ok->setDefault(true);
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("btnQuit"));
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CAddDataDlg::onConfirm);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    setValues(values);
}

QStringList CAddDataDlg::values() const {
    QStringList v;
    for (const QLineEdit *e : edits_)
        v.append(e->text());
    return v;
}

void CAddDataDlg::setValues(const QStringList &values) {
    // values.value(i) gives an empty string past the end of the list. A shorter list therefore
    // clears the remaining edits, and values beyond eleven are ignored.
    for (int i = 0; i < edits_.size(); ++i)
        edits_[i]->setText(values.value(i));
}

bool CAddDataDlg::appendRecord(const QStringList &values, QString *error) {
    const QString path = kit::ProgramFolder::filePath(QStringLiteral("RK.txt"));
    // RecordLayouts::typedLine formats the fields; each record ends in CR LF.
    const QByteArray line = RecordLayouts::typedLine(values) + "\r\n";
    QFile f(path);
    // Opening, a short write and a failed flush are reported alike, with the file's path in the
    // message.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

void CAddDataDlg::onConfirm() {
    QString error;
    if (!appendRecord(values(), &error)) {
        // Stay open with what was typed, so nothing is lost.
        MessageService::instance().show(this, QStringLiteral("消息"), error, QMessageBox::Warning,
                                        QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    accept();
}
