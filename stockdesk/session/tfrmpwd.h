/*
 * Declares the password dialog; its boxes and buttons are public and built by the constructor,
 * while okClicked stays private, reached through 确定.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmPublic;

// "修改用户密码": the logged-in account changes its own password.
class TfrmPwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPwd(TdmPublic *dm, QWidget *parent = nullptr);

    QLineEdit *edtOld = nullptr;
    QLineEdit *edtNew = nullptr;
    QLineEdit *edtConfirm = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void okClicked();

    TdmPublic *dm_;
};
