#pragma once

#include "useraccounts.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;
class TdmPublic;

// "用户管理": accounts of tabPower and their permission lists. Every change is written at once.
class TfrmUserSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserSetup(TdmPublic *dm, QWidget *parent = nullptr);

    QList<UserRec> mUserRec;

    QTableWidget *grid = nullptr;
    QLabel *footer = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnModify = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnGrant = nullptr;

    void newAccount();
    void modifyAccount();
    void deleteAccount();
    void importStaff();
    void grant();

private:
    void reload();
    void fillList(int selectRow);
    int currentRow() const;

    TdmPublic *dm_;
    QList<UserRec> openedWith_; // the records as the dialog found them when it opened
};
