/*
 * Edits one product in a dialog: eleven editors, two picture boxes, and buttons for prior, next,
 * OK and cancel. clearRecord puts it in add mode with empty fields; loadProduct reads a record
 * through store_, fills the editors and pictures, switches to modify mode and keeps the loaded
 * product number in loadedNo_. record() lays the editors over current_, which holds the id and the
 * picture bytes. save() checks that record through store_, then checks the price, and hands over
 * to saveAdd or saveModify; these ask for confirmation, write the operation log, store the record
 * and end in afterSave with the change signals. Pictures picked with the open buttons go into
 * current_ at once and are stored with the next save.
 */
#include "tfrmprdtedt.h"

#include "codelists.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "money.h"
#include "productpicture.h"
#include "storeerror.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// store_ is built on the same data module as dm_, which the operation log is written through.
TFrmPrdtEdt::TFrmPrdtEdt(TdmPublic &dm, QWidget *parent) : QDialog(parent), dm_(dm), store_(dm) {
    setWindowTitle(QStringLiteral("商品资料编辑"));
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QGroupBox(QStringLiteral("产品信息"), this);
    panel->setStyleSheet(QStringLiteral("QGroupBox { background: #FFFBF0; }"));
    auto *grid = new QGridLayout(panel);
    outer->addWidget(panel);

    edtNo = new QLineEdit(panel);
    edtName = new QLineEdit(panel);
    edtPly = new QLineEdit(panel);
    edtDNumber = new QLineEdit(panel);
    edtPrice = new QLineEdit(panel);
    edtSpecs = new QLineEdit(panel);
    edtUnit = new QLineEdit(panel);
    edtBarCode = new QLineEdit(panel);
    edtBarCode->setToolTip(QStringLiteral("组合条码中的产品代码：生产退料按它找到商品"));
    comboColor = new QComboBox(panel);
    comboType = new QComboBox(panel);
    // Editable, so a value outside the code list can be typed, and setFields can show a stored
    // value the list lacks.
    comboColor->setEditable(true);
    comboType->setEditable(true);
    edtChishu = new QSpinBox(panel);
    // Any count from -999999999 to 999999999 is accepted; setFields casts the stored count to int
    // to fit.
    edtChishu->setRange(-999999999, 999999999);

    const QList<std::pair<QString, QWidget *>> fields = {
        {QStringLiteral("条    码："), edtNo},      {QStringLiteral("商品名称："), edtName},
        {QStringLiteral("厚    度："), edtPly},     {QStringLiteral("道    数："), edtDNumber},
        {QStringLiteral("销 售 价："), edtPrice},   {QStringLiteral("规    格："), edtSpecs},
        {QStringLiteral("单    位："), edtUnit},    {QStringLiteral("地    色："), comboColor},
        {QStringLiteral("样    号："), comboType},  {QStringLiteral("尺    数："), edtChishu},
        {QStringLiteral("第二编码："), edtBarCode},
    };
    // Two fields per row, each with a label column and an editor column: field i goes to row i / 2
    // and columns (i % 2) * 2 and the one after, so field 3 (道数) lands in row 1, columns 2 and 3.
    for (int i = 0; i < fields.size(); ++i) {
        grid->addWidget(new QLabel(fields[i].first, panel), i / 2, (i % 2) * 2);
        grid->addWidget(fields[i].second, i / 2, (i % 2) * 2 + 1);
        // eventFilter turns Enter or Return in any of these editors into a move to the next
        // control.
        fields[i].second->installEventFilter(this);
    }

    // Builds one picture box below the field rows: a fixed 120 x 130 frame that scales the picture
    // to fit, with an open and a save button bound to picture 1 or 2.
    auto pictureBox = [&](int number) {
        auto *box = new QWidget(panel);
        auto *v = new QVBoxLayout(box);
        auto *label = new QLabel(box);
        label->setFixedSize(120, 130);
        label->setScaledContents(true);
        label->setFrameShape(QFrame::Box);
        v->addWidget(label);
        auto *h = new QHBoxLayout;
        auto *open = new QPushButton(QStringLiteral("打开"), box);
        auto *store = new QPushButton(QStringLiteral("保存"), box);
        connect(open, &QPushButton::clicked, this, [this, number] { openPicture(number); });
        connect(store, &QPushButton::clicked, this, [this, number] { savePicture(number); });
        h->addWidget(open);
        h->addWidget(store);
        v->addLayout(h);
        // The eleven fields take rows 0 to 5, so both boxes go to row (11 + 1) / 2 = 6: picture 1
        // spans columns 0 and 1, picture 2 spans columns 2 and 3.
        grid->addWidget(box, int(fields.size() + 1) / 2, number == 1 ? 0 : 2, 1, 2);
        return label;
    };
    image1 = pictureBox(1);
    image2 = pictureBox(2);

    auto *buttons = new QHBoxLayout;
    btnPrior = new QPushButton(QStringLiteral("前翻"), this);
    btnNext = new QPushButton(QStringLiteral("后翻"), this);
    btnOk = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    for (QPushButton *b : {btnPrior, btnNext, btnOk, btnCancel}) {
        // Off, so a focused button does not become the default button that Enter presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    // The paging buttons only ask for another row through stepRequested; whoever answers loads it
    // with loadProduct, and the focus then returns to the barcode field.
    auto step = [this](int direction) {
        Q_EMIT stepRequested(direction);
        edtNo->setFocus();
    };
    connect(btnPrior, &QPushButton::clicked, this, [step] { step(0); });
    connect(btnNext, &QPushButton::clicked, this, [step] { step(1); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmPrdtEdt::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The code lists 0 (地色) and 1 (样号), in their order.
    CodeLists lists(dm_);
    // comboColor reads code list 0 and comboType reads code list 1.
    for (QComboBox *box : {comboColor, comboType}) {
        QStringList values;
        // A list that cannot be read leaves its combo empty and shows the store error, but the
        // dialog is still built.
        if (lists.codes(box == comboColor ? 0 : 1, &values))
            box->addItems(values);
        else
            showStoreError(this, lists.error());
    }
    // The dialog starts in add mode.
    clearRecord();
}

// Resets to add mode: an empty record (so no id and no pictures), no remembered product number,
// and the add title.
void TFrmPrdtEdt::clearRecord() {
    current_ = ProductRecord();
    setFields(current_);
    // setFields gave the combos the empty text of the empty record; here they show the first code
    // instead, or nothing when the list is empty.
    comboColor->setCurrentIndex(comboColor->count() > 0 ? 0 : -1);
    comboType->setCurrentIndex(comboType->count() > 0 ? 0 : -1);
    image1->clear();
    image2->clear();
    addMode_ = true;
    loadedNo_.clear();
    setWindowTitle(QStringLiteral("商品信息--添加"));
}

// Copies a record into the editors only; the callers show the pictures.
void TFrmPrdtEdt::setFields(const ProductRecord &r) {
    edtNo->setText(r.productNo);
    edtName->setText(r.name);
    edtPly->setText(r.ply);
    edtDNumber->setText(r.dNumber);
    edtPrice->setText(Money::toText(r.sellPrice));
    edtSpecs->setText(r.specs);
    edtUnit->setText(r.unit);
    comboColor->setCurrentText(r.color);
    comboType->setCurrentText(r.typeNo);
    edtChishu->setValue(int(r.chishu));
    edtBarCode->setText(r.secondCode);
    // A text longer than its field shows from its start ("涤纶低弹丝线轴 150D/48F..."), not from
    // where the cursor of setText() left it, at the end.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setCursorPosition(0);
}

// Starts with clearRecord, so a failed load leaves an empty form in add mode and returns false. A
// failure for which the store gives no error text shows no message.
bool TFrmPrdtEdt::loadProduct(int id) {
    clearRecord();
    ProductRecord r;
    if (!store_.load(id, &r)) {
        if (!store_.error().isEmpty())
            showStoreError(this, store_.error());
        return false;
    }
    current_ = r;
    setFields(r);
    // Each picture is passed with its stored path, and the path decides whether it is shown at all
    // (see showPicture).
    showPicture(image1, r.picture1, r.pictureExt1);
    showPicture(image2, r.picture2, r.pictureExt2);
    addMode_ = false;
    // The number as loaded, which is passed to validate on every save of this record.
    loadedNo_ = r.productNo;
    setWindowTitle(QStringLiteral("商品信息--修改"));
    return true;
}

// Starts from current_, so the id and both pictures pass through untouched, and lays the text of
// every editor over it.
ProductRecord TFrmPrdtEdt::record() const {
    ProductRecord r = current_;
    r.productNo = edtNo->text();
    r.name = edtName->text();
    r.ply = edtPly->text();
    r.dNumber = edtDNumber->text();
    qint64 price = 0;
    // A price that does not parse becomes 0 here; save() rejects such a price before anything is
    // stored.
    r.sellPrice = ProductStore::parsePrice(edtPrice->text(), &price) ? price : 0;
    r.specs = edtSpecs->text();
    r.unit = edtUnit->text();
    r.color = comboColor->currentText();
    r.typeNo = comboType->currentText();
    r.chishu = edtChishu->value();
    r.secondCode = edtBarCode->text();
    return r;
}

// Checks the fields that validate knows first, then the price, and only then saves in the current
// mode. Each failure shows its message, puts the focus on the editor at fault and returns without
// storing or signalling.
void TFrmPrdtEdt::save() {
    const ProductRecord r = record();
    QString message;
    const ProductStore::Field bad = store_.validate(r, addMode_, loadedNo_, &message);
    if (bad != ProductStore::Field::None) {
        MessageService::info(this, message);
        // Barcode, name and ply have their own editors; a failure in any other field sends the
        // focus to 道数.
        QWidget *focus = bad == ProductStore::Field::Barcode ? edtNo
                         : bad == ProductStore::Field::Name  ? edtName
                         : bad == ProductStore::Field::Ply   ? edtPly
                                                             : edtDNumber;
        focus->setFocus();
        return;
    }
    // Never stored as 0 behind the user's back, nor over a price that was right.
    qint64 price = 0;
    if (!ProductStore::parsePrice(edtPrice->text(), &price)) {
        MessageService::info(this, QStringLiteral("销售价不是数字，请重新输入!"));
        edtPrice->setFocus();
        // The whole text is selected so the next keystrokes replace it.
        edtPrice->selectAll();
        return;
    }
    if (addMode_)
        saveAdd();
    else
        saveModify();
}

// Adds the edited product, but only after its trimmed product number is found not to be stored yet
// and the user confirms.
void TFrmPrdtEdt::saveAdd() {
    const ProductRecord r = record();
    bool exists = false;
    // A failed lookup shows the store error and ends without signals.
    if (!store_.barcodeExists(r.productNo.trimmed(), &exists)) {
        showStoreError(this, store_.error());
        return;
    }
    // A duplicate number only warns: the answer to the box is not used, and afterSave is not
    // reached.
    if (exists) {
        MessageService::instance().show(
            this, QStringLiteral("警告"), QStringLiteral("有相同的产品编号存在，请重新输入"),
            QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        edtNo->setFocus();
        return;
    }
    // Ok is the default answer. On Ok the log is written before the insert, and the form is then
    // cleared for the next product whether or not the insert succeeded. Cancel leaves the form as
    // it is.
    if (MessageService::instance().show(this, QStringLiteral("警告"), QStringLiteral("是否要新加该记录?"),
                                        QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Ok) == QMessageBox::Ok) {
        dm_.WriteOperLog(QStringLiteral("增加"), windowTitle(),
                         QStringLiteral("增加名称为") + r.name.trimmed() + QStringLiteral("的产品"));
        int id = 0;
        if (!store_.insert(r, &id))
            showStoreError(this, store_.error());
        // Only an insert that returned a positive ID is remembered, both as the last saved product
        // and for productSaved.
        if (id > 0)
            lastSavedId_ = savedNow_ = id;
        edtNo->setFocus();
        clearRecord();
    }
    // Reached after Ok and after Cancel, so productsChanged goes out for every confirmation that
    // was asked.
    afterSave();
}

void TFrmPrdtEdt::saveModify() {
    const ProductRecord r = record();
    // Cancel is the default answer here, so pressing Enter on the box keeps the stored record.
    if (MessageService::instance().show(this, QStringLiteral("警告"), QStringLiteral("是否要覆盖该记录?"),
                                        QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Cancel) == QMessageBox::Ok) {
        // The log is written before the update, and stays written even when the update fails.
        dm_.WriteOperLog(QStringLiteral("修改"), windowTitle(),
                         QStringLiteral("修改产品编号为") + r.productNo.trimmed() + QStringLiteral("名称为") +
                             r.name.trimmed());
        if (store_.update(r)) {
            lastSavedId_ = savedNow_ = r.id;
            // The saved number becomes the loaded one, so later saves of this record are checked
            // against what is stored now.
            loadedNo_ = r.productNo.trimmed();
        } else {
            showStoreError(this, store_.error());
        }
    }
    afterSave();
}

// savedNow_ is read and cleared before the signals, so productSaved carries only the ID of this
// save, and a save started from a handler begins at 0. productsChanged always goes first.
void TFrmPrdtEdt::afterSave() {
    const int saved = savedNow_;
    savedNow_ = 0;
    Q_EMIT productsChanged();
    if (saved > 0)
        Q_EMIT productSaved(saved);
}

// Clears the box first, so an empty, GIF or undecodable picture leaves it blank.
void TFrmPrdtEdt::showPicture(QLabel *box, const QByteArray &bytes, const QString &path) {
    box->clear();
    // A ".GIF" picture is remembered and stored, not shown.
    if (bytes.isEmpty() || ProductPicture::extensionOf(path) == u".GIF")
        return;
    const QImage image = ProductPicture::decode(bytes);
    if (!image.isNull())
        box->setPixmap(QPixmap::fromImage(image));
}

// A file that cannot be opened gives a warning and leaves the current picture, its path and the
// box as they were.
void TFrmPrdtEdt::choosePicture(int number, const QString &path) {
    // The bytes are taken now: a save stores what the box shows, whatever happens to the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageService::warn(
            this,
            QStringLiteral("图片文件%1打开失败：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    QByteArray &bytes = number == 1 ? current_.picture1 : current_.picture2;
    bytes = file.readAll();
    (number == 1 ? current_.pictureExt1 : current_.pictureExt2) = path;
    showPicture(number == 1 ? image1 : image2, bytes, path);
}

// An empty path from a cancelled file dialog changes nothing.
void TFrmPrdtEdt::openPicture(int number) {
    const QString path = MessageService::instance().openFileName(
        this, QStringLiteral("打开图片"), QString(),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff);;所有文件 (*)"));
    if (!path.isEmpty())
        choosePicture(number, path);
}

// Writes what the box shows, not the stored bytes, so a GIF, which is never shown, cannot be saved
// from here. QPixmap::save picks the format from the extension of the chosen name.
void TFrmPrdtEdt::savePicture(int number) {
    QLabel *box = number == 1 ? image1 : image2;
    if (box->pixmap().isNull())
        return;
    const QString path =
        MessageService::instance().saveFileName(this, QStringLiteral("保存图片"), QString(),
                                                QStringLiteral("JPEG (*.jpg);;PNG (*.png);;BMP (*.bmp)"));
    if (!path.isEmpty() && !box->pixmap().save(path))
        MessageService::warn(this, QStringLiteral("图片保存失败：") + path);
}

// Enter or Return in a watched field moves the focus on and is swallowed, so it neither confirms
// the dialog nor reaches the editor. All other events pass on.
bool TFrmPrdtEdt::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
