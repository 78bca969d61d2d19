#pragma once

#include "labeltarget.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "标签打印机": where the labels go, asked once and remembered. Lists the installed printers and
// "打印到 PDF 文件" with its folder; with no printer installed only the PDF choice is there.
class TfrmLabelPrinter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLabelPrinter(const LabelTarget &current, QWidget *parent = nullptr);

    QListWidget *lstPrinters = nullptr;
    QLineEdit *edtPdfFolder = nullptr;
    QLabel *lblHint = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The entry of PDF files in the list.
    static QString pdfEntry();
    // Chooses the entry with this text (a printer's name or pdfEntry()); false when absent.
    bool choose(const QString &entry);
    LabelTarget target() const;

private:
    void okClicked();
};
