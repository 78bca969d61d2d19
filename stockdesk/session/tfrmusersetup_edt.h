#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmPublic;

// The account dialog of user management: a new account ("新增用户") or a change to one
// ("修改用户  " + account).
class TFrmUserSetup_Edt : public QDialog {
    Q_OBJECT
public:
    // `modifying` empty: new mode; otherwise the account being modified.
    TFrmUserSetup_Edt(TdmPublic *dm, const QString &modifying, QWidget *parent = nullptr);

    bool isNew() const { return modifying_.isNull(); }

    QLineEdit *edtAcct = nullptr;
    QLineEdit *edtPwd = nullptr;
    QLineEdit *edtRemark = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void okClicked();

    TdmPublic *dm_;
    QString modifying_;
};
