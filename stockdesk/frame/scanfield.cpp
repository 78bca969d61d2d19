/*
 * Loads, caches and saves the scanner settings from an INI file, and builds the scan field. In the
 * field, Enter hands one trimmed barcode to the receiver inside a Begin/Accept/End hand-over, then
 * sorts the result into taken, refused or duplicate, updating the counts, the refusal line and the
 * alert. The field also filters the key presses of watched widgets: printable keys that come
 * within burstMs of each other are held in burst_. An Enter ending a quick burst of at least
 * kMinBurstLength keys scans them; anything else replays the held keys to the widget through
 * replayBurst(), and replaying_ keeps the filter from catching its own replay. The settings are
 * read once into a function-local static, which save() overwrites so that every field follows at
 * once.
 */
#include "scanfield.h"

#include "mdiwindow.h"
#include "programfolder.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Blanks of any kind and control characters around a barcode (the receivers trim the same way).
QString trimmedBarcode(const QString &text) {
    // A character is blank when its code is 32 or below, when it is any Unicode space, or when it
    // is any other control character; for example, "\t 12345\r\n" gives "12345".
    auto blank = [](QChar c) {
        return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control;
    };
    // Walks inward from both ends so that the wider blank rule applies; an all-blank text ends
    // with begin == end and gives an empty result.
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Both the main keyboard's Return and the keypad's Enter end a barcode.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Set on the edit while it flashes; the flash timer clears it again.
const QString kFlashStyle = u"QLineEdit { background: #ff5a5a; color: white; }"_s;

} // namespace

QString ScanSettings::filePath() {
    return kit::ProgramFolder::filePath(u"Scanner.ini"_s);
}

// A missing file leaves every default, and a present file overrides only the keys it holds.
// BurstMs is used only when it converts to an int, and it is then clamped into [kMinBurstMs,
// kMaxBurstMs], so 500 becomes 200 and 1 becomes 5.
ScanSettings ScanSettings::load() {
    ScanSettings s;
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    s.beep = ini.value(u"Scanner/Beep"_s, s.beep).toBool();
    s.flash = ini.value(u"Scanner/Flash"_s, s.flash).toBool();
    bool ok = false;
    const int ms = ini.value(u"Scanner/BurstMs"_s, s.burstMs).toInt(&ok);
    if (ok)
        s.burstMs = qBound(kMinBurstMs, ms, kMaxBurstMs);
    return s;
}

namespace {
// Loaded on first use only; the returned reference stays valid, so save() can replace the cached
// value in place.
ScanSettings &cachedSettings() {
    static ScanSettings settings = ScanSettings::load();
    return settings;
}
} // namespace

const ScanSettings &ScanSettings::current() {
    return cachedSettings();
}

// The cache is replaced only when the sync reports no error, so a failed write leaves every field
// on the old settings, and the error text names the absolute path.
bool ScanSettings::save(QString *error) const {
    QSettings ini(filePath(), QSettings::IniFormat);
    ini.setValue(u"Scanner/Beep"_s, beep);
    ini.setValue(u"Scanner/Flash"_s, flash);
    ini.setValue(u"Scanner/BurstMs"_s, burstMs);
    ini.sync();
    if (ini.status() == QSettings::NoError) {
        cachedSettings() = *this;
        return true;
    }
    if (error)
        *error = u"扫描枪设置不能写入 %1。"_s.arg(QFileInfo(filePath()).absoluteFilePath());
    return false;
}

// Builds one row of label, edit, taken count, a refusal line stretched over the remaining width,
// and a clear button that stays hidden until there is something to clear.
ScanField::ScanField(QWidget *parent) : QWidget(parent) {
    setObjectName(u"scanField"_s);
    duplicateText_ = u"重复扫描，该条码已在单据中"_s;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);
    auto *label = new QLabel(u"扫描条码(&B)："_s, this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(u"edtScan"_s);
    edit_->setPlaceholderText(u"扫描枪扫描或输入条码后回车"_s);
    edit_->setToolTip(u"扫描条码：每个回车交一个条码；被拒收或重复的条码在右侧列出，不弹出提示框"_s);
    edit_->setMinimumWidth(220);
    edit_->setMaximumWidth(300);
    // Only barcodes are typed here: Ctrl+A, Ctrl+Z, Alt+S... are the menu's and the window's.
    MdiWindow::leaveCommandKeys(edit_);
    // The buddy lets the label's mnemonic move the focus to the edit.
    label->setBuddy(edit_);
    count_ = new QLabel(this);
    count_->setObjectName(u"lblScanCount"_s);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(u"lblScanRefusal"_s);
    refusal_->setStyleSheet(u"color: #b00000;"_s);
    refusal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An Ignored horizontal policy lets a long refusal text be cut short instead of widening the
    // row.
    refusal_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    clear_ = new QToolButton(this);
    clear_->setObjectName(u"btnClearRefusals"_s);
    clear_->setText(u"清除"_s);
    clear_->setToolTip(u"清除拒收记录"_s);
    // With NoFocus, clicking the button leaves the focus where it was, and the button stays out of
    // the tab chain.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setVisible(false);
    row->addWidget(label);
    row->addWidget(edit_);
    row->addWidget(count_);
    row->addWidget(refusal_, 1);
    row->addWidget(clear_);
    showCounts();

    // The flash is one-shot: each alert restarts it, so a second refusal within kFlashMs keeps the
    // field red longer.
    flashTimer_ = new QTimer(this);
    flashTimer_->setSingleShot(true);
    connect(flashTimer_, &QTimer::timeout, this, [this] {
        flashing_ = false;
        edit_->setStyleSheet(QString());
    });
    // Fires burstMs + 1 ms after the last held key, so a burst that stops without Enter is given
    // back to its widget as typed.
    burstTimer_ = new QTimer(this);
    burstTimer_->setSingleShot(true);
    connect(burstTimer_, &QTimer::timeout, this, [this] { replayBurst(); });

    // The text is taken and the edit cleared before the scan, so the field is already empty when
    // scanned() is emitted.
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        const QString text = edit_->text();
        edit_->clear();
        scan(text);
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        clearRefusals();
        edit_->setFocus();
    });
}

ScanField::~ScanField() = default;

// Returns Ignored, without counting or signalling, when the trimmed barcode is empty or no
// receiver is set. The hand-over comes from the source or starts empty, is marked single-scan, and
// passes through the receiver's three calls in order. Refusals win over duplicates: a hand-over
// holding both is reported Refused, with its refusal reasons joined.
ScanField::Outcome ScanField::scan(const QString &text) {
    const QString barcode = trimmedBarcode(text);
    if (barcode.isEmpty() || !receiver_)
        return Outcome::Ignored;
    HandOver handOver = source_ ? source_() : HandOver();
    handOver.setSingleScan(true);
    receiver_->BeginHandOver(handOver);
    receiver_->AcceptBarcode(barcode, handOver);
    receiver_->EndHandOver(handOver);
    Outcome outcome = Outcome::Taken;
    QString reason;
    if (!handOver.refusals().isEmpty()) {
        outcome = Outcome::Refused;
        reason = handOver.refusals().join(u"；"_s);
    } else if (!handOver.duplicates().isEmpty()) {
        outcome = Outcome::Duplicate;
        reason = duplicateText_;
    }
    // Only Taken raises takenCount_; Refused and Duplicate go to signal().
    if (outcome == Outcome::Taken) {
        ++takenCount_;
        // Taken with a warning (an item reserved for another customer): said on the refusal
        // line's place and flashed, but not counted as a refusal.
        if (!handOver.warnings().isEmpty()) {
            reason = handOver.warnings().join(u"；"_s);
            // The warning replaces whatever the refusal line showed, but refusals_ and
            // refusalCount_ stay unchanged.
            refusal_->setText(u"提醒　%1：%2"_s.arg(barcode, reason));
            clear_->setVisible(true);
            alert();
        }
    } else {
        signal(barcode, reason);
    }
    showCounts();
    Q_EMIT scanned(barcode, outcome, reason);
    return outcome;
}

// refusalCount_ counts every refusal since the last clear, while refusals_ keeps only the newest
// kKeptRefusals and drops the oldest; after 60 refusals the line says 60 and the tooltip lists 50.
void ScanField::signal(const QString &barcode, const QString &reason) {
    ++refusalCount_;
    refusals_ << u"%1：%2"_s.arg(barcode, reason);
    while (refusals_.size() > kKeptRefusals)
        refusals_.removeFirst();
    refusal_->setText(u"拒收 %1 个　最近：%2"_s.arg(refusalCount_).arg(refusals_.constLast()));
    // The tooltip lists the newest first, though the list is stored oldest first.
    QStringList newestFirst;
    for (auto it = refusals_.crbegin(); it != refusals_.crend(); ++it)
        newestFirst << *it;
    refusal_->setToolTip(u"最近的拒收（最新在前）：\n"_s + newestFirst.join(u'\n'));
    clear_->setVisible(true);
    alert();
}

// Each effect follows this field's own settings when it has them, else the shared ones, and either
// effect may be off.
void ScanField::alert() {
    if (settings().flash) {
        flashing_ = true;
        edit_->setStyleSheet(kFlashStyle);
        flashTimer_->start(kFlashMs);
    }
    if (settings().beep)
        QApplication::beep();
}

void ScanField::showCounts() {
    count_->setText(u"已扫 %1 个"_s.arg(takenCount_));
}

// The refusal record is left as it is.
void ScanField::restartCount() {
    takenCount_ = 0;
    showCounts();
}

void ScanField::clearRefusals() {
    refusals_.clear();
    refusalCount_ = 0;
    refusal_->clear();
    refusal_->setToolTip(QString());
    clear_->setVisible(false);
}

// A widget already watched gets no second filter, and a null pointer is ignored.
void ScanField::watch(QWidget *widget) {
    if (widget && !watched_.contains(widget)) {
        watched_ << widget;
        widget->installEventFilter(this);
    }
}

// Skips the field itself and its children, widgets that never take the focus, and every kind of
// text entry, editable combo boxes included. Widgets created after this call are not covered
// unless watch() adds them.
void ScanField::watchWindow(QWidget *window) {
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (w == this || isAncestorOf(w) || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            continue;
        if (auto *box = qobject_cast<QComboBox *>(w); box && box->isEditable())
            continue;
        watch(w);
    }
}

// Keys of a watched widget wait here while they come as fast as a scanner types them. Enter
// right after a burst scans it; a pause, another key or a slow Enter hands the keys on to the
// widget as typed, in order.
bool ScanField::eventFilter(QObject *watched, QEvent *event) {
    // Events sent by replayBurst, and every event that is not a key press, pass straight through.
    if (replaying_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    // A key is quick when keys are held, they come from this same widget, and the last one came at
    // most burstMs ago; with 40 ms, keys 12 ms apart stay quick, and a 70 ms pause ends that.
    const bool quick = !burst_.isEmpty() && burstFrom_ == widget && sinceKey_.elapsed() <= settings().burstMs;
    if (isEnter(key->key())) {
        // An Enter ending a quick burst of at least kMinBurstLength keys is consumed: the held
        // text is scanned and the focus moves to the edit. Otherwise the held keys are replayed
        // first and the Enter itself goes on to the widget, so the widget sees the keys in typed
        // order.
        if (quick && burst_.size() >= ScanSettings::kMinBurstLength) {
            QString text;
            for (const Key &k : std::as_const(burst_))
                text += k.text;
            burst_.clear();
            burstTimer_->stop();
            edit_->setFocus();
            scan(text);
            return true;
        }
        replayBurst();
        return QWidget::eventFilter(watched, event);
    }
    // Shift and keypad state are ignored, so capitals and keypad digits can still count as
    // printable; any other modifier makes the key non-printable here.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = key->text();
    // A blank is no part of a barcode: Space keeps its meaning in the widget (marks rows).
    const bool printable =
        mods == Qt::NoModifier && text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace();
    // A non-printable key flushes the held keys ahead of itself, so the widget receives them in
    // order.
    if (!printable) {
        replayBurst();
        return QWidget::eventFilter(watched, event);
    }
    // After a pause or a change of widget, the earlier held keys are replayed, and this key starts
    // the next burst.
    if (!quick)
        replayBurst();
    burstFrom_ = widget;
    // The key is held and consumed until an Enter, another key or the timer decides its fate, and
    // each new key restarts the timer.
    burst_.append({key->key(), key->modifiers(), text});
    sinceKey_.start();
    burstTimer_->start(settings().burstMs + 1);
    return true;
}

// burst_ is emptied before anything is sent, and nothing happens when the source widget is gone.
void ScanField::replayBurst() {
    burstTimer_->stop();
    const QList<Key> keys = std::exchange(burst_, {});
    QWidget *from = burstFrom_;
    if (keys.isEmpty() || !from)
        return;
    // replaying_ makes eventFilter let these synthetic events through instead of collecting them
    // again.
    replaying_ = true;
    for (const Key &k : keys) {
        // A key may open an editor inside the widget (a grid's typed column): the keys after it
        // go where the focus went.
        QWidget *to = QApplication::focusWidget();
        // The key goes to the focus widget only when that widget is the source or lies inside it;
        // otherwise it goes back to the source.
        if (!to || (to != from && !from->isAncestorOf(to)))
            to = from;
        // Each held key is sent as a press followed by a release, with its own modifiers and text.
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QApplication::sendEvent(to, &release);
    }
    replaying_ = false;
}
