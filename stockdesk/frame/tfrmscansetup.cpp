/*
 * A dialog that edits the scanner settings. The check boxes and the spin box start from
 * ScanSettings::current(), and OK saves the choices, closing only when the write succeeds. A test
 * field, watched by the dialog's own event filter, records the milliseconds between keys, and
 * Enter ends a test scan. describe() then turns the text and the gaps into a log line, judging
 * scanner or hand typing by the spin box's current value rather than the saved one. firstKey_ lets
 * the first key start the clock without adding a gap.
 */
#include "tfrmscansetup.h"

#include "messageservice.h"
#include "windowcontext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TfrmScanSetup::TfrmScanSetup(QWidget *parent) : QDialog(parent) {
    setObjectName(u"TfrmScanSetup"_s);
    setWindowTitle(u"扫描枪设置"_s);
    const ScanSettings &now = ScanSettings::current();
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    beep_ = new QCheckBox(u"拒收或重复时响铃"_s, this);
    beep_->setObjectName(u"chkBeep"_s);
    beep_->setChecked(now.beep);
    flash_ = new QCheckBox(u"拒收或重复时扫描框闪红"_s, this);
    flash_->setObjectName(u"chkFlash"_s);
    flash_->setChecked(now.flash);
    burst_ = new QSpinBox(this);
    burst_->setObjectName(u"spinBurst"_s);
    // The spin box range matches the clamp in load(), so any value it gives is one that load()
    // reads back unchanged.
    burst_->setRange(ScanSettings::kMinBurstMs, ScanSettings::kMaxBurstMs);
    burst_->setSuffix(u" 毫秒"_s);
    burst_->setValue(now.burstMs);
    burst_->setToolTip(u"扫描枪每个按键之间一般不超过 15 毫秒，手工输入一般在 60 毫秒以上"_s);
    form->addRow(beep_);
    form->addRow(flash_);
    form->addRow(u"按键间隔不超过："_s, burst_);
    lay->addLayout(form);
    auto *hint = new QLabel(
        u"焦点在表格等非输入框上时，按键间隔不超过上述时间、至少 %1 个字符并以回车结束的一串按键"
        u"被当作一次扫描，交给扫描框；较慢的按键照常交给表格。"_s.arg(ScanSettings::kMinBurstLength),
        this);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    lay->addWidget(new QLabel(u"测试：在下面扫描一个条码，看扫描枪送来的字符和按键间隔"_s, this));
    test_ = new QLineEdit(this);
    test_->setObjectName(u"edtTest"_s);
    test_->installEventFilter(this);
    lay->addWidget(test_);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(u"txtTestLog"_s);
    log_->setReadOnly(true);
    log_->setMinimumSize(460, 140);
    lay->addWidget(log_, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    // Enter in the test field ends a test scan, not the dialog (the field takes it, see
    // eventFilter; the button box would make 确定 the default once shown).
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(false);
    lay->addWidget(buttons);
    // A failed save shows the warning and keeps the dialog open with the choices still in place.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (saveChosen())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    test_->setFocus();
}

// The dialog is parented to the context's main window; the int argument is not used.
void TfrmScanSetup::run(const WindowContext &context, int) {
    TfrmScanSetup dlg(context.mainWindow);
    MessageService::instance().exec(dlg);
}

// Builds fresh settings from the widgets only; nothing is written until saveChosen().
ScanSettings TfrmScanSetup::chosen() const {
    ScanSettings s;
    s.beep = beep_->isChecked();
    s.flash = flash_->isChecked();
    s.burstMs = burst_->value();
    return s;
}

bool TfrmScanSetup::saveChosen() {
    QString error;
    if (chosen().save(&error))
        return true;
    MessageService::warn(this, error);
    return false;
}

// Characters that are not printable, or are blanks, are shown as two hex digits in brackets, so a
// tab appears as "[09]". With no gaps, only the text and its length are shown. Otherwise the
// average uses integer division, and the verdict needs the longest gap within burstMs and at least
// kMinBurstLength characters: "ABC" with gaps 8, 10 and 12 at 40 ms gives an average of 10, a
// longest of 12, and a scanner.
QString TfrmScanSetup::describe(const QString &text, const QList<qint64> &gaps, int burstMs) {
    QString shown;
    for (QChar c : text)
        shown +=
            c.isPrint() && !c.isSpace() ? QString(c) : u"[%1]"_s.arg(int(c.unicode()), 2, 16, QChar(u'0'));
    if (gaps.isEmpty())
        return u"“%1”  %2 个字符"_s.arg(shown).arg(text.size());
    const qint64 longest = *std::max_element(gaps.cbegin(), gaps.cend());
    qint64 sum = 0;
    for (qint64 g : gaps)
        sum += g;
    const bool scanner = longest <= burstMs && text.size() >= ScanSettings::kMinBurstLength;
    return u"“%1”  %2 个字符，按键间隔平均 %3 毫秒、最长 %4 毫秒：%5"_s.arg(shown)
        .arg(text.size())
        .arg(sum / gaps.size())
        .arg(longest)
        .arg(scanner ? u"扫描枪"_s : u"手工输入"_s);
}

// Resets the field, the gaps and the first-key flag for the next test.
void TfrmScanSetup::logTest() {
    log_->appendPlainText(describe(test_->text(), gaps_, burst_->value()));
    test_->clear();
    gaps_.clear();
    firstKey_ = true;
}

bool TfrmScanSetup::eventFilter(QObject *watched, QEvent *event) {
    // Only key presses in the test field are inspected; everything else goes to the base filter.
    if (watched == test_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys with text add the time since the previous key; keys without text, such as Shift
        // alone, neither add a gap nor restart the clock.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && !key->text().isEmpty()) {
            if (!firstKey_)
                gaps_ << sinceKey_.elapsed();
            firstKey_ = false;
            sinceKey_.start();
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!firstKey_)
                gaps_ << sinceKey_.elapsed(); // the Enter's own gap counts too
            logTest();
            // A scanner ends every barcode with Enter: it ends the test scan and goes no further,
            // to the dialog's default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
