#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "代码编辑": the name and description of one code of a code list. An empty name is accepted;
// the lengths are those the list can store.
class TfrmModiCode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModiCode(QWidget *parent = nullptr);

    void setCode(const QString &code, const QString &remark);
    QString code() const;
    QString remark() const;

    QLineEdit *edtCode = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
