#pragma once

#include "labellibrary.h"
#include "mdiwindow.h"

#include <QSet>
#include <QStringList>

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

// "生成条码（批次）": makes new barcode numbers in batches from counter 5, prints them two to a
// label and records every printed barcode in tabCrtCode; prints a typed barcode on any number of
// labels. A barcode without a partner waits (the held-back barcode) and becomes the first
// barcode of the next label this window prints.
class TfrmCrtCode : public MdiWindow {
    Q_OBJECT
public:
    explicit TfrmCrtCode(const WindowContext &context, QWidget *parent = nullptr);
    ~TfrmCrtCode() override;

    // The layout files of the two formats, in the program folder.
    static QString formatFile(int format);

    // The commands of the toolbar.
    void makeBarcodes();   // 确定
    void removeSelected(); // 删除
    void previewLabel();   // 预览
    void printAndRecord(); // 生成条码...
    void closeWindow();    // 关闭
    // Where labels go; asked once and remembered, asked again here on request.
    bool choosePrinter();

    // The batch as listed, first line first.
    QStringList lines() const;
    QString heldBarcode() const { return held_; }
    int heldFormat() const { return heldFormat_; }
    // Labels and PDF file of the last print job.
    int lastJobLabels() const { return lastJobLabels_; }
    QString lastJobFile() const { return lastJobFile_; }

    // With a barcode held back: 是 prints it alone (stays open if that fails), 否 drops it, 取消 stays.
    bool maybeSave(Closing why) override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *tsCreate = nullptr; // " 生成打印 "
    QWidget *tsInput = nullptr;  // " 输入打印 "
    QSpinBox *spedtNum = nullptr;
    QDateEdit *cxDateEdit1 = nullptr;
    QLineEdit *edtName = nullptr;
    QSpinBox *cxcomBarnum = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QListWidget *lstBoxCard = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *lblCount = nullptr;
    QLabel *lblHeld = nullptr;
    QLabel *lblPrinter = nullptr;
    QPushButton *btnPrinter = nullptr;

protected:
    void windowClosing() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageChanged();
    void refreshStatus();
    void layoutColumns();
    void addLines(const QStringList &barcodes);
    // Loads the format's layout; tells the user and returns false when it is missing or broken.
    bool loadFormat(int format);
    // Opens a job on the remembered printer, asking for one first when none is remembered.
    bool openJob();
    // Sends the job; tells the user when the printer refused it.
    bool closeJob();
    // PrintLabelPair: holds the barcode when none is waiting, otherwise prints the waiting one and
    // this one on one label. `mayHold` false: a barcode that would wait is dropped instead.
    void printLabelPair(int format, const QString &barcode, bool mayHold = true);
    void printMade();
    void printTyped();
    // Prints the held-back barcode alone on a label (second field empty).
    bool printHeldAlone();

    LabelLibrary labels_;
    QString held_;
    int heldFormat_ = 1;
    // Recorded for a batch whose job then failed: printed again with the batch, not recorded twice.
    QSet<QString> recordedNotPrinted_;
    int lastJobLabels_ = 0;
    QString lastJobFile_;
};
