#pragma once

#include "scanfield.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
struct WindowContext;

// "扫描枪设置": whether a refused scan beeps and flashes, the key interval that tells a scanner
// from a person, and a test field that shows what a scanner types and how fast.
class TfrmScanSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmScanSetup(QWidget *parent = nullptr);

    // The command: shows the dialog; 确定 saves the settings.
    static void run(const WindowContext &context, int kind);

    // The settings as the dialog shows them.
    ScanSettings chosen() const;
    // Saves what the dialog shows; a file that cannot be written is said in a box.
    bool saveChosen();

    QCheckBox *beepBox() const { return beep_; }
    QCheckBox *flashBox() const { return flash_; }
    QSpinBox *burstBox() const { return burst_; }
    QLineEdit *testField() const { return test_; }
    QPlainTextEdit *testLog() const { return log_; }

    // One line of the test log for a barcode typed with the given gaps between keys (ms).
    static QString describe(const QString &text, const QList<qint64> &gaps, int burstMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One line for what the test field holds; the field starts again.
    void logTest();

    QCheckBox *beep_ = nullptr;
    QCheckBox *flash_ = nullptr;
    QSpinBox *burst_ = nullptr;
    QLineEdit *test_ = nullptr;
    QPlainTextEdit *log_ = nullptr;
    QElapsedTimer sinceKey_;
    QList<qint64> gaps_;
    bool firstKey_ = true;
};
