#pragma once

#include "codelists.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TdmPublic;

// "代码维护(在代码树点击右键可进行其维护)": one code list (地色, 样号 or 人员) as a tree, the list's
// name as the root and its codes below it in order. Codes are added, changed (also in place),
// deleted, exported to and imported from GBK text files; a changed list is written back whole
// when the window closes.
class TfrmCode : public QDialog {
    Q_OBJECT
public:
    // `typeId` is the list: 0 地色, 1 样号, 2 人员.
    TfrmCode(TdmPublic &dm, int typeId, QWidget *parent = nullptr);

    // The commands of the tree's menu.
    void newCode();
    void modifyCode();
    void deleteCode();
    void exportCodes();
    void importCodes();

    // The codes as the tree holds them, in order.
    QList<CodeLists::Code> codes() const;
    bool changed() const { return changed_; }
    int typeId() const { return typeId_; }
    // Whether the last write-back went through (true when nothing needed writing).
    bool saved() const { return saved_; }

    QTreeWidget *tvCode = nullptr;
    QLabel *lblStatus = nullptr;
    QMenu *menu = nullptr;
    QAction *miNew = nullptr;
    QAction *miModify = nullptr;
    QAction *miDelete = nullptr;
    QAction *miExport = nullptr;
    QAction *miImport = nullptr;

    static QString caption() { return QStringLiteral("代码维护(在代码树点击右键可进行其维护)"); }

public Q_SLOTS:
    // Closing writes a changed list back, whatever closes the window.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    QTreeWidgetItem *root() const;
    bool editingInPlace() const;
    QTreeWidgetItem *currentCode() const;
    QTreeWidgetItem *makeCode(const QString &code, const QString &remark);
    void markChanged() { changed_ = true; }
    void showStatus();
    void showMenu(const QPoint &globalPos);

    TdmPublic &dm_;
    int typeId_;
    bool changed_ = false;
    bool loading_ = false;
    bool saved_ = true;
};
