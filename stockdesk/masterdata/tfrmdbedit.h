#pragma once

#include "baserecordstore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TdmPublic;

// The basic-data editor: adds or changes one supplier, warehouse or client. It stays open after
// 确定: a new record's boxes are cleared for the next one, a changed record keeps its values.
// Every save sends recordSaved() so that the list that opened it can read its rows again.
//
//     TfrmDBEdit edit(dm, TfrmDBEdit::Mode::Client, clientId, this); // clientId 0: a new client
//     edit.setClassId(categoryId);                                   // the new client's category
//     connect(&edit, &TfrmDBEdit::recordSaved, this, &Clients::requery);
//     MessageService::instance().exec(edit);
class TfrmDBEdit : public QDialog {
    Q_OBJECT
public:
    // The numbers are the kinds the list window hands over (client mode is kind 3).
    enum class Mode { Supplier = 0, Warehouse = 1, Client = 3 };

    // `id` 0 opens an empty new record; otherwise the record with that ID is loaded (see loaded()).
    TfrmDBEdit(TdmPublic &dm, Mode mode, int id, QWidget *parent = nullptr);

    Mode mode() const { return mode_; }
    bool isNew() const { return id_ <= 0; }
    // False when the record to change could not be read (the user was told why).
    bool loaded() const { return loaded_; }
    // Client mode: the category (tabCltType.id) a new client is filed under; 0 for none.
    void setClassId(int classId) { classId_ = classId; }
    int classId() const { return classId_; }

    // 确定: checks, saves; true when the record was saved.
    bool save();
    // The ID of the record the last save stored, 0 before any save.
    int savedId() const { return savedId_; }

    // The boxes as a record (what a save would store).
    BaseRecord record() const;

    // Boxes in every mode.
    QLineEdit *edtNo = nullptr;          // 编号 / 客户编号
    QLineEdit *edtName = nullptr;        // 名称 / 客户名称
    QLineEdit *edtBarcode = nullptr;     // 条形码 / 条码 / 客户条码
    QPlainTextEdit *memRemark = nullptr; // supplier: several lines
    QLineEdit *edtRemark = nullptr;      // warehouse and client
    // Client mode.
    QLineEdit *edtCredit = nullptr;
    QLineEdit *edtMan = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtFax = nullptr;
    QLineEdit *edtMail = nullptr;
    QLineEdit *edtBank = nullptr;
    QLineEdit *edtAccount = nullptr;
    QLineEdit *edtDuty = nullptr;
    QLineEdit *edtAddress = nullptr;
    QLineEdit *edtCommerce = nullptr;
    QComboBox *comboType = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

Q_SIGNALS:
    // A save stored the record with that ID.
    void recordSaved(int id);

private:
    void buildSimple();
    void buildClient();
    void clearBoxes();
    void showRecord(const BaseRecord &r);
    QString remarkText() const;
    void refuse(BaseRecordStore::Refusal refusal);

    TdmPublic &dm_;
    Mode mode_;
    BaseRecordStore store_;
    int id_ = 0;
    int classId_ = 0;
    int savedId_ = 0;
    bool loaded_ = true;
    QString loadedNumber_;
    QString loadedName_;
};
