#pragma once

#include "productrecord.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFrm_Product;

// "商品资料编辑": adds or changes one registered item barcode with its two pictures. Stays open
// after each save; 前翻/后翻 step through the registry list.
class TFrmPrdtEdt : public QDialog {
    Q_OBJECT
public:
    // `registry` is refreshed after each save and steps for 前翻/后翻 (may be null).
    explicit TFrmPrdtEdt(TFrm_Product *registry, QWidget *parent = nullptr);

    void clearRecord();
    bool loadProduct(int id);
    // "确定(&Y)": the save of the current mode.
    void save();
    // Chooses a picture file for picture 1 or 2, as the open button does.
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
    QComboBox *comboColor = nullptr;
    QComboBox *comboType = nullptr;
    QSpinBox *edtChishu = nullptr;
    QLabel *image1 = nullptr;
    QLabel *image2 = nullptr;
    QPushButton *btnPrior = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveAdd();
    void saveModify();
    void afterSave();
    void showPicture(QLabel *box, const QString &path);
    void setFields(const ProductRecord &r);

    QPointer<TFrm_Product> registry_;
    bool addMode_ = true;
    int lastSavedId_ = 0;
    QString loadedNo_;
    ProductRecord current_; // the id, stored paths and picture files beside the fields
};
