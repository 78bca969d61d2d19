#pragma once

#include <QDialog>
#include <QMap>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QTabWidget;

// "权限分配": one tick box per permission code, on four tabs.
class TFrmUserSetup_Detail : public QDialog {
    Q_OBJECT
public:
    TFrmUserSetup_Detail(const QString &account, const QString &qx, QWidget *parent = nullptr);

    // The list to store: ticked codes in the save order, each followed by a comma.
    QString Qx() const;

    QTabWidget *pages = nullptr;
    QMap<QString, QCheckBox *> boxes; // by code
    QPushButton *btnAll = nullptr;
    QPushButton *btnNone = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void tickFront(bool on);
};
