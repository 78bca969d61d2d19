#pragma once

#include <QDialog>

#include <functional>

class QPrinter;
class QPrintPreviewWidget;

// The print preview of the lists and the documents. Preview and "保存为PDF" need no printer, as
// Qt writes the PDF itself; only "打印" goes to paper and asks the printer check first.
class PrintPreview : public QDialog {
    Q_OBJECT
public:
    // Paints every page on the printer it is given; false with the reason when it cannot.
    using Paint = std::function<bool(QPrinter &printer, QString *error)>;

    PrintPreview(const QString &title, Paint paint, QWidget *parent = nullptr);
    ~PrintPreview() override;

    QPrintPreviewWidget *view() const { return view_; }
    int pageCount() const;

    // Writes the pages to a PDF file.
    bool savePdf(const QString &path, QString *error);
    // Asks for the file, then saves; a failure is shown.
    void savePdfAsked();
    // After the printer check, on the printer chosen in the print dialog.
    void printToPaper();

    // Paper at once on the default printer, no dialog; nothing without a printer (the check speaks).
    static bool printNow(const QString &docName, const Paint &paint, QWidget *parent);

private:
    Paint paint_;
    QString title_;
    QPrinter *printer_;
    QPrintPreviewWidget *view_;
};
