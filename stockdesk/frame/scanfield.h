#pragma once

#include "handover.h"

#include <QElapsedTimer>
#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// How the scan fields signal and how they tell a scanner from a person typing. Kept in
// "Scanner.ini" of the program folder, section [Scanner]: Beep, Flash, BurstMs.
struct ScanSettings {
    bool beep = true;
    bool flash = true;
    // Keys that follow each other within this many milliseconds, at least kMinBurstLength of them
    // ended by Enter, come from a scanner. A scanner types a key every 1 to 15 ms; a fast typist
    // needs 60 ms or more between two keys, so 40 ms separates the two with room on either side.
    int burstMs = 40;
    static constexpr int kMinBurstMs = 5;
    static constexpr int kMaxBurstMs = 200;
    static constexpr int kMinBurstLength = 3;

    static QString filePath();
    static ScanSettings load();
    // The settings every scan field follows: read once, replaced by a save.
    static const ScanSettings &current();
    // False (with the reason) when the file cannot be written; the scan fields follow at once.
    bool save(QString *error = nullptr) const;
};

// The scan field of a window that takes barcodes: a USB scanner types the barcode and Enter, and
// each Enter hands that one barcode over at once (BeginHandOver, AcceptBarcode, EndHandOver, the
// same checks as every other hand-over). A refused or duplicate barcode is signalled at once and
// without a box: a refusal line beside the field (barcode and reason, the last ones in its
// tooltip, with their count), a short red flash of the field and the system beep.
//
// A burst of keys ending in Enter typed into a watched widget of the window (its grid) is taken
// as a scan too, instead of going to the grid's keyboard search; slower keys reach the widget as
// typed (see ScanSettings::burstMs).
class ScanField : public QWidget {
    Q_OBJECT
public:
    explicit ScanField(QWidget *parent = nullptr);
    ~ScanField() override;

    enum class Outcome { Ignored, Taken, Refused, Duplicate };

    void setReceiver(BarcodeReceiver *receiver) { receiver_ = receiver; }
    // The hand-over each scan starts from (a warehouse, a client); default: an empty one, which
    // leaves the window's own choice.
    void setHandOverSource(std::function<HandOver()> source) { source_ = std::move(source); }
    // The reason shown for a barcode that the window holds already.
    void setDuplicateText(const QString &text) { duplicateText_ = text; }

    // Hands one barcode over (blanks around it trimmed; empty: nothing happens).
    Outcome scan(const QString &text);

    // Watches a widget of the window for bursts of keys (see the class comment).
    void watch(QWidget *widget);
    // Watches every widget of the window that takes the focus but no typed text (grids, tabs,
    // buttons, lists without an edit box); text fields keep every key they are typed.
    void watchWindow(QWidget *window);

    QLineEdit *edit() const { return edit_; }
    // The refusal lines kept, oldest first (at most kKeptRefusals), and how many there were.
    QStringList refusalLines() const { return refusals_; }
    int refusalCount() const { return refusalCount_; }
    int takenCount() const { return takenCount_; }
    // "已扫 N 个" counts again from nought (a new document).
    void restartCount();
    void clearRefusals();
    bool isFlashing() const { return flashing_; }

    // The program's settings unless this field was given its own.
    const ScanSettings &settings() const { return own_ ? *own_ : ScanSettings::current(); }
    void setSettings(const ScanSettings &settings) { own_ = settings; }

    static constexpr int kKeptRefusals = 50;
    static constexpr int kFlashMs = 400;

Q_SIGNALS:
    void scanned(const QString &barcode, ScanField::Outcome outcome, const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void signal(const QString &barcode, const QString &reason);
    // The field flashes and beeps as the settings say.
    void alert();
    void showCounts();
    void replayBurst();

    BarcodeReceiver *receiver_ = nullptr;
    std::function<HandOver()> source_;
    QString duplicateText_;
    std::optional<ScanSettings> own_;
    QLineEdit *edit_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *refusal_ = nullptr;
    QToolButton *clear_ = nullptr;
    QTimer *flashTimer_ = nullptr;
    bool flashing_ = false;
    QStringList refusals_;
    int refusalCount_ = 0;
    int takenCount_ = 0;

    // The burst being collected from a watched widget.
    QTimer *burstTimer_ = nullptr;
    QElapsedTimer sinceKey_;
    QPointer<QWidget> burstFrom_;
    QList<QPointer<QWidget>> watched_;
    QList<Key> burst_;
    bool replaying_ = false;
};
