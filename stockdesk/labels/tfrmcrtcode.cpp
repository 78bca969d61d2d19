/*
 * An MDI window that prints labels with two barcodes each through LabelLibrary. The barcodes are
 * either new serials taken from CrtCodeStore into a list, or one typed barcode. Each barcode goes
 * through printLabelPair(): a barcode with no partner waiting is held in held_ and becomes the
 * first barcode of the next label. That held value lasts from one print run to the next and is
 * offered again when the window closes. A run goes loadFormat(), openJob(), the pairing loop, then
 * closeJob(). Made batches are recorded in the store before printing, and a typed barcode after.
 * When a job fails, the held state is restored. Barcodes already recorded are kept in
 * recordedNotPrinted_ so a retry does not record them twice.
 */
#include "tfrmcrtcode.h"

#include "crtcodestore.h"
#include "messageservice.h"
#include "storeerror.h"
#include "tfrmlabelprinter.h"

#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Message texts shared by printMade() and printTyped().
const QString kError = u"错误！"_s;
const QString kTooFew = u"生成数量不能小于2"_s;
const QString kNotRecorded = u"不能写入数据库！打印停止"_s;

// The window's barcode icon, drawn in front of every line of the list.
QIcon barcodeIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(0, 1, 16, 14), Qt::white);
    // Each pair gives the left edge and width in pixels of one black bar. Every bar runs from row
    // 2 to row 13, on a white field with transparent top and bottom rows.
    const int bars[][2] = {{1, 1}, {3, 2}, {6, 1}, {8, 1}, {10, 2}, {13, 1}, {14, 1}};
    for (const auto &b : bars)
        p.fillRect(QRect(b[0], 2, b[1], 12), Qt::black);
    return QIcon(pm);
}

void showError(QWidget *parent, const QString &text) {
    // Shows a critical box with Ok and Cancel, Ok as the default. The answer is not used.
    MessageService::instance().show(parent, kError, text, QMessageBox::Critical,
                                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
}

QString heldQuestion(const QString &held) {
    return u"条码 %1 已经记录，还没有打印。\n要把它单独打印在一张标签上吗？"_s.arg(held);
}

} // namespace

TfrmCrtCode::TfrmCrtCode(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmCrtCode"_s);
    setWindowTitle(u"生成条码（批次）"_s);

    QToolBar *bar = buildToolBar({
        {u"tbOk"_s, u"确定"_s, QStyle::SP_DialogApplyButton, {}, [this] { makeBarcodes(); }},
        {u"tbDel"_s, u"删除"_s, QStyle::SP_TrashIcon, {}, [this] { removeSelected(); }},
        {u"tbPreview"_s, u"预览"_s, QStyle::SP_FileDialogContentsView, {}, [this] { previewLabel(); }},
        {u"tbCrtCode"_s,
         u"生成条码..."_s,
         QStyle::SP_FileDialogDetailedView,
         {},
         [this] { printAndRecord(); }},
        {u"tbClose"_s, u"关闭"_s, QStyle::SP_DialogCloseButton, {}, [this] { closeWindow(); }, true},
    });
    // The commands carry their captions beside the icons.
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        // Only buttons whose object name starts with tb get their caption beside the icon; any
        // other tool button in the bar is left alone. The caption is taken from the button's tool
        // tip.
        if (!b->objectName().startsWith(u"tb"_s))
            continue;
        b->setText(b->toolTip());
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    tsCreate = new QWidget(PageControl1);
    tsCreate->setObjectName(u"tsCreate"_s);
    spedtNum = new QSpinBox(tsCreate);
    spedtNum->setObjectName(u"spedtNum"_s);
    spedtNum->setRange(1, 99999);
    spedtNum->setValue(1);
    cxDateEdit1 = new QDateEdit(QDate::currentDate(), tsCreate);
    cxDateEdit1->setObjectName(u"cxDateEdit1"_s);
    cxDateEdit1->setCalendarPopup(true);
    cxDateEdit1->setDisplayFormat(u"yyyy-MM-dd"_s);
    auto *createForm = new QFormLayout(tsCreate);
    createForm->addRow(u"生成数量："_s, spedtNum);
    createForm->addRow(u"日    期："_s, cxDateEdit1);
    PageControl1->addTab(tsCreate, u" 生成打印 "_s);

    tsInput = new QWidget(PageControl1);
    tsInput->setObjectName(u"tsInput"_s);
    edtName = new QLineEdit(tsInput);
    edtName->setObjectName(u"edtName"_s);
    cxcomBarnum = new QSpinBox(tsInput);
    cxcomBarnum->setObjectName(u"cxcomBarnum"_s);
    // The spin box accepts 0 and 1, but printTyped() refuses any count below 2.
    cxcomBarnum->setRange(0, 99999);
    cxcomBarnum->setValue(0);
    auto *inputForm = new QFormLayout(tsInput);
    inputForm->addRow(u"输入条码："_s, edtName);
    inputForm->addRow(u"相同签数："_s, cxcomBarnum);
    PageControl1->addTab(tsInput, u" 输入打印 "_s);
    for (QFormLayout *f : {createForm, inputForm})
        f->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    spedtNum->setMinimumWidth(140);
    cxDateEdit1->setMinimumWidth(140);
    edtName->setMinimumWidth(260);
    cxcomBarnum->setMinimumWidth(140);
    // A maximum vertical policy keeps the input tabs at their own height. The list tab takes the
    // extra space through its stretch factor below.
    PageControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(u"PageControl2"_s);
    auto *listPage = new QWidget(PageControl2);
    lstBoxCard = new QListWidget(listPage);
    lstBoxCard->setObjectName(u"lstBoxCard"_s);
    lstBoxCard->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Three columns filled top to bottom, then across, as the old list box showed them.
    lstBoxCard->setFlow(QListView::TopToBottom);
    lstBoxCard->setWrapping(true);
    lstBoxCard->setResizeMode(QListView::Adjust);
    lstBoxCard->setUniformItemSizes(true);
    // Watches viewport resizes so layoutColumns() can recompute the three-column grid.
    lstBoxCard->viewport()->installEventFilter(this);
    StatusBar1 = new QStatusBar(listPage);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    lblCount = new QLabel(StatusBar1);
    lblHeld = new QLabel(StatusBar1);
    lblPrinter = new QLabel(StatusBar1);
    btnPrinter = new QPushButton(u"打印机..."_s, StatusBar1);
    btnPrinter->setObjectName(u"btnPrinter"_s);
    btnPrinter->setToolTip(u"选择标签打印机"_s);
    for (QLabel *l : {lblCount, lblHeld, lblPrinter})
        l->setContentsMargins(8, 0, 8, 0);
    StatusBar1->addPermanentWidget(lblCount);
    StatusBar1->addPermanentWidget(lblHeld);
    StatusBar1->addPermanentWidget(lblPrinter);
    StatusBar1->addPermanentWidget(btnPrinter);
    connect(btnPrinter, &QPushButton::clicked, this, [this] { choosePrinter(); });
    auto *listBox = new QVBoxLayout(listPage);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    listBox->addWidget(lstBoxCard, 1);
    listBox->addWidget(StatusBar1);
    PageControl2->addTab(listPage, u"条码（批次）列表 "_s);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(bar);
    box->addWidget(PageControl1);
    box->addWidget(PageControl2, 1);

    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    // Runs once at the start to set the toolbar for the starting tab and to fill the status
    // labels.
    pageChanged();
    refreshStatus();
}

TfrmCrtCode::~TfrmCrtCode() = default;

QString TfrmCrtCode::formatFile(int format) {
    // Format 2 selects the second file, and every other number selects the first. This also
    // applies to a heldFormat_ value.
    return format == 2 ? u"QvTecLib2.ini"_s : u"QvTecLib.ini"_s;
}

void TfrmCrtCode::pageChanged() {
    // 确定 and 删除 belong to the page of made barcodes.
    const bool making = PageControl1->currentWidget() == tsCreate;
    // The actions are found through the object names of their buttons, and they are hidden rather
    // than disabled.
    const QList<QToolBar *> bars = findChildren<QToolBar *>();
    for (QToolBar *bar : bars)
        for (QAction *a : bar->actions())
            if (QWidget *w = bar->widgetForAction(a))
                if (w->objectName() == u"tbOk"_s || w->objectName() == u"tbDel"_s)
                    a->setVisible(making);
}

void TfrmCrtCode::refreshStatus() {
    lblCount->setText(u"条码数：%1"_s.arg(lstBoxCard->count()));
    lblHeld->setText(held_.isEmpty() ? u"无待打印条码"_s : u"待打印：%1"_s.arg(held_));
    LabelTarget target;
    // Reads the stored choice again on each call, so the label shows whatever was last remembered.
    lblPrinter->setText(LabelTarget::remembered(&target) ? u"标签打印机：%1"_s.arg(target.describe())
                                                         : u"标签打印机：未选择"_s);
}

bool TfrmCrtCode::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lstBoxCard->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    return MdiWindow::eventFilter(watched, event);
}

void TfrmCrtCode::layoutColumns() {
    // Each grid cell is a third of the viewport width, at least 60 pixels. For example, a
    // 600-pixel viewport gives 200-pixel columns. The row height is the font height, at least 16,
    // plus 4.
    const int w = std::max(60, lstBoxCard->viewport()->width() / 3);
    const int h = std::max(lstBoxCard->fontMetrics().height(), 16) + 4;
    lstBoxCard->setGridSize(QSize(w, h));
}

QStringList TfrmCrtCode::lines() const {
    QStringList out;
    out.reserve(lstBoxCard->count());
    for (int i = 0; i < lstBoxCard->count(); ++i)
        out << lstBoxCard->item(i)->text();
    return out;
}

void TfrmCrtCode::addLines(const QStringList &barcodes) {
    // The icon is built once and shared by every item. Updates stay off while a batch is added, so
    // the list repaints once at the end.
    static const QIcon icon = barcodeIcon();
    lstBoxCard->setUpdatesEnabled(false);
    for (const QString &b : barcodes)
        new QListWidgetItem(icon, b, lstBoxCard);
    lstBoxCard->setUpdatesEnabled(true);
    refreshStatus();
}

void TfrmCrtCode::makeBarcodes() {
    QStringList serials;
    QString error;
    // On failure nothing is added and the store's error is shown.
    if (!CrtCodeStore(dm()).takeSerials(spedtNum->value(), &serials, &error)) {
        showStoreError(this, error);
        return;
    }
    addLines(serials);
}

void TfrmCrtCode::removeSelected() {
    // Walks backwards so that takeItem() does not shift items that are still to be checked.
    for (int i = lstBoxCard->count() - 1; i >= 0; --i)
        if (lstBoxCard->item(i)->isSelected())
            delete lstBoxCard->takeItem(i);
    refreshStatus();
}

bool TfrmCrtCode::loadFormat(int format) {
    if (labels_.loadFormatFile(formatFile(format)))
        return true;
    MessageService::warn(this, labels_.lastError() + u"\n没有打印任何标签。"_s);
    return false;
}

bool TfrmCrtCode::choosePrinter() {
    LabelTarget current;
    // The result is ignored. With nothing remembered, the dialog starts from an empty target,
    // which means PDF.
    LabelTarget::remembered(&current);
    TfrmLabelPrinter dlg(current, this);
    if (MessageService::instance().exec(dlg) != QDialog::Accepted)
        return false;
    // Only an accepted dialog changes the stored choice.
    LabelTarget::remember(dlg.target());
    refreshStatus();
    return true;
}

bool TfrmCrtCode::openJob() {
    LabelTarget target;
    // Asks for a target when none is remembered or the remembered one is unusable, then reads back
    // what the dialog stored.
    if (!LabelTarget::remembered(&target) || !target.usable(nullptr)) {
        if (!choosePrinter())
            return false;
        LabelTarget::remembered(&target);
    }
    if (!labels_.beginJob(target)) {
        MessageService::warn(this, u"标签没有打印：%1"_s.arg(labels_.lastError()));
        return false;
    }
    return true;
}

bool TfrmCrtCode::closeJob() {
    const int count = labels_.labelsInJob();
    const bool ok = labels_.endJob();
    // A refused job counts as 0 labels.
    lastJobLabels_ = ok ? count : 0;
    lastJobFile_ = labels_.jobFile();
    refreshStatus();
    if (!ok) {
        MessageService::warn(this, u"标签没有打印出来：%1"_s.arg(labels_.lastError()));
        return false;
    }
    // An empty job shows no message. The message names the PDF file when there is one; otherwise
    // it says the labels were sent.
    if (count > 0)
        StatusBar1->showMessage(lastJobFile_.isEmpty()
                                    ? u"已发送 %1 张标签"_s.arg(count)
                                    : u"已打印 %1 张标签到 %2"_s.arg(count).arg(lastJobFile_));
    return true;
}

// For example: with nothing held, A is held. Then B prints one label with A, B, A, B and clears
// the hold. `format` is used only to remember the held barcode's layout; the label prints in
// whatever layout is already loaded.
void TfrmCrtCode::printLabelPair(int format, const QString &barcode, bool mayHold) {
    if (held_.isEmpty()) {
        if (mayHold) {
            held_ = barcode;
            heldFormat_ = format;
        }
        return;
    }
    labels_.setFieldValue(1, held_);
    labels_.setFieldValue(2, barcode);
    labels_.setFieldValue(3, held_);
    labels_.setFieldValue(4, barcode);
    labels_.printLabel(1);
    held_.clear();
}

void TfrmCrtCode::printAndRecord() {
    if (PageControl1->currentWidget() == tsCreate)
        printMade();
    else
        printTyped();
}

void TfrmCrtCode::printMade() {
    const QStringList all = lines();
    // A made batch needs at least two lines.
    if (all.size() < 2) {
        showError(this, kTooFew);
        return;
    }
    if (!loadFormat(1) || !openJob())
        return;
    QStringList codes;
    codes.reserve(all.size());
    for (const QString &l : all)
        codes << l.trimmed();
    // Recorded first, so the labels that go out are exactly those printed before the first
    // refused barcode, as if each had been recorded right after its label. A batch whose job
    // failed was recorded then: those barcodes are printed again without a second record.
    QStringList toRecord;
    for (const QString &c : std::as_const(codes))
        if (!recordedNotPrinted_.contains(c))
            toRecord << c;
    QString error;
    // record() returns how many barcodes it stored, counted from the start of toRecord.
    const int newlyRecorded = CrtCodeStore(dm()).record(toRecord, &error);
    const bool failed = newlyRecorded < toRecord.size();
    // This is the index in codes of the first barcode the store refused. For example, with codes A
    // B C D, C already recorded, and toRecord A B D: a store that takes 2 makes the first refused
    // barcode D, so recorded is 3. With no refusal, recorded is the full count and the loop covers
    // every line.
    const int recorded = failed ? int(codes.indexOf(toRecord.at(newlyRecorded))) : int(codes.size());
    const QString heldBefore = held_;
    const int heldFormatBefore = heldFormat_;
    for (int i = 0; i < all.size() && i <= recorded; ++i)
        printLabelPair(1, all.at(i), !(failed && i == recorded));
    if (!closeJob()) {
        // Nothing came out: the batch stays listed to be printed again, and a barcode held from
        // before is held again.
        for (int i = 0; i < recorded; ++i)
            recordedNotPrinted_.insert(codes.at(i));
        held_ = heldBefore;
        heldFormat_ = heldFormatBefore;
        refreshStatus();
        if (failed)
            showStoreError(this, error);
        return;
    }
    // Once a job has gone out, nothing is left recorded but unprinted. When the store refused a
    // barcode, the list stays so the user can act on the error.
    recordedNotPrinted_.clear();
    if (failed) {
        showStoreError(this, error);
        showError(this, all.at(recorded) + kNotRecorded);
        return;
    }
    // Only a batch that was fully recorded and printed resets the count and clears the list.
    spedtNum->setValue(1);
    lstBoxCard->clear();
    refreshStatus();
}

void TfrmCrtCode::printTyped() {
    const int count = cxcomBarnum->value();
    if (count <= 1) {
        showError(this, kTooFew);
        return;
    }
    const QString code = edtName->text();
    // The blank check uses trimmed text, but the code is printed and recorded untrimmed.
    if (code.trimmed().isEmpty()) {
        MessageService::warn(this, u"没有输入条码,无法打印"_s);
        return;
    }
    if (!loadFormat(2))
        return;
    // The fields are set here only so that checkFields() can reject the value before a job opens;
    // printLabelPair() sets them again for each label.
    for (int f = 1; f <= 4; ++f)
        labels_.setFieldValue(f, code);
    QString why;
    if (!labels_.checkFields(&why)) {
        MessageService::warn(this, why);
        return;
    }
    if (!openJob())
        return;
    const QString heldBefore = held_;
    const int heldFormatBefore = heldFormat_;
    // With nothing held, 4 copies print 2 labels. 3 copies print 1 label and leave the code held
    // for the next label.
    for (int i = 0; i < count; ++i)
        printLabelPair(2, code);
    if (!closeJob()) {
        // Nothing came out: the barcode and its count stay to be printed again, not recorded.
        held_ = heldBefore;
        heldFormat_ = heldFormatBefore;
        refreshStatus();
        return;
    }
    QString error;
    // The code is recorded once, whatever the number of copies. Success resets the count to 0.
    if (CrtCodeStore(dm()).record({code}, &error) == 1) {
        cxcomBarnum->setValue(0);
        return;
    }
    showStoreError(this, error);
    showError(this, code + kNotRecorded);
}

void TfrmCrtCode::previewLabel() {
    QStringList fields;
    if (PageControl1->currentWidget() == tsCreate) {
        const QStringList all = lines();
        if (all.isEmpty()) {
            MessageService::warn(this, u"没有生成条码,无法预览"_s);
            return;
        }
        if (!loadFormat(1))
            return;
        // With one line the second barcode of the label stays empty.
        fields = {all.at(0), all.value(1), all.at(0), all.value(1)};
    } else {
        const QString code = edtName->text();
        if (code.isEmpty()) {
            MessageService::warn(this, u"没有输入条码,无法预览"_s);
            return;
        }
        if (!loadFormat(2))
            return;
        fields = {code, code, code, code};
    }
    for (int f = 1; f <= 4; ++f)
        labels_.setFieldValue(f, fields.at(f - 1));
    QString why;
    if (!labels_.checkFields(&why)) {
        MessageService::warn(this, why);
        return;
    }
    LabelTarget target;
    // With no choice made, the preview uses a PDF target in the default folder.
    if (!LabelTarget::remembered(&target))
        target.pdfFolder = LabelTarget::defaultPdfFolder();
    labels_.previewLabel(target, this);
}

bool TfrmCrtCode::printHeldAlone() {
    // heldFormat_ picks the layout the held barcode was taken with.
    if (!loadFormat(heldFormat_) || !openJob())
        return false;
    labels_.setFieldValue(1, held_);
    // Fields 2 and 4 are empty, so the renderer draws nothing for the second barcode.
    labels_.setFieldValue(2, QString());
    labels_.setFieldValue(3, held_);
    labels_.setFieldValue(4, QString());
    labels_.printLabel(1);
    // On failure held_ is kept, so maybeSave() returns false and the window stays open.
    if (!closeJob())
        return false;
    held_.clear();
    refreshStatus();
    return true;
}

bool TfrmCrtCode::maybeSave(Closing) {
    if (held_.isEmpty())
        return true;
    // A recorded barcode must not go unprinted without the user saying so.
    const auto answer = MessageService::instance().show(
        this, MessageService::defaultTitle(), heldQuestion(held_), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return printHeldAlone();
    // No drops the held barcode. Cancel, or any other answer, keeps the window open.
    if (answer == QMessageBox::No) {
        held_.clear();
        return true;
    }
    return false;
}

void TfrmCrtCode::windowClosing() {
    // Closing all windows takes away the choice to stay open, not the question.
    if (!held_.isEmpty() && MessageService::ask(this, heldQuestion(held_)))
        printHeldAlone();
    held_.clear();
}

void TfrmCrtCode::closeWindow() {
    // Closing the MDI sub-window, when there is one, removes its frame as well.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}
