#pragma once

#include "productrecord.h"
#include "productstore.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TdmPublic;

// "商品资料编辑": adds or changes one registered item barcode with its two pictures. Stays open
// after each save; 前翻/后翻 ask whoever lists the products for the row before or after.
class TFrmPrdtEdt : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPrdtEdt(TdmPublic &dm, QWidget *parent = nullptr);

    void clearRecord();
    bool loadProduct(int id);
    // "确定(&Y)": the save of the current mode.
    void save();
    // Chooses a picture file for picture 1 or 2, as the open button does; its bytes are read now.
    void choosePicture(int number, const QString &path);
    void openPicture(int number);
    void savePicture(int number);

    bool addMode() const { return addMode_; }
    int lastSavedId() const { return lastSavedId_; }
    ProductRecord record() const;

    QLineEdit *edtNo = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtPly = nullptr;
    QLineEdit *edtDNumber = nullptr;
    QLineEdit *edtPrice = nullptr;
    QLineEdit *edtSpecs = nullptr;
    QLineEdit *edtUnit = nullptr;
    QLineEdit *edtBarCode = nullptr; // the second code (tabProduct.BarCode)
    QComboBox *comboColor = nullptr;
    QComboBox *comboType = nullptr;
    QSpinBox *edtChishu = nullptr;
    QLabel *image1 = nullptr;
    QLabel *image2 = nullptr;
    QPushButton *btnPrior = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

Q_SIGNALS:
    // After every save that was asked for, confirmed or not: the list may have changed.
    void productsChanged();
    // A save stored the product with that ID (sent after productsChanged).
    void productSaved(int id);
    // 前翻 (0) or 后翻 (1); the list answers by calling loadProduct.
    void stepRequested(int direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveAdd();
    void saveModify();
    void afterSave();
    void showPicture(QLabel *box, const QByteArray &bytes, const QString &path);
    void setFields(const ProductRecord &r);

    TdmPublic &dm_;
    ProductStore store_;
    bool addMode_ = true;
    int lastSavedId_ = 0;
    int savedNow_ = 0; // the ID the current save stored, 0 when none
    QString loadedNo_;
    ProductRecord current_; // the id and the two pictures beside the fields
};
