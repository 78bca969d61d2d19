#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmPublic;

// The login dialog "用户登录": three attempts; the account of the last successful login on this
// workstation is offered again (QSettings "Q.R.N"/"Invenza", value LastUser).
class TPassDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPassDlg(TdmPublic *dm, QWidget *parent = nullptr);

    QString account() const; // as typed
    QString Qx() const { return qx_; }
    QString Remark() const { return remark_; }
    int failures() const { return failures_; }

    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPass = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    static QString lastUser();
    static void setLastUser(const QString &account);

    // 取消, Esc and the close box all come here: ask before giving up, unless the third failure
    // already ended the dialog.
    void reject() override;

private:
    void okClicked();
    // What the user is told when the book could not be asked for the account at all: no
    // connection, a database that is not a book (no tables), a book missing tables, or the
    // engine's words.
    QString bookFault(const QString &engineText) const;

    TdmPublic *dm_;
    int failures_ = 0;
    QString qx_;
    QString remark_;
};
