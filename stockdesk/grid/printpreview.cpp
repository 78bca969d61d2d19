/*
 * A dialog that previews pages drawn by a caller's Paint function, and that saves or prints them
 * through the same function. The preview draws on a QPrinter kept in `printer_`, set to PDF
 * output, and the widget calls paint_ whenever it refreshes. Saving and printing each build a
 * fresh QPrinter, so nothing from the preview printer carries over to them. A saved PDF is passed
 * through PdfText::unifyCjk after painting, and printNow offers the same painting without any
 * dialog.
 */
#include "printpreview.h"

#include "deskkit.h"
#include "messageservice.h"
#include "pdftext.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// `printer_` is created here and owned by the dialog. The preview widget only holds a pointer to
// it.
PrintPreview::PrintPreview(const QString &title, Paint paint, QWidget *parent)
    : QDialog(parent), paint_(std::move(paint)), title_(title),
      printer_(new QPrinter(QPrinter::HighResolution)) {
    setWindowTitle(title.isEmpty() ? u"打印预览"_s : title);
    // Laid out on Qt's PDF device, so that the preview looks the same with or without a printer.
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setDocName(title);
    view_ = new QPrintPreviewWidget(printer_, this);
    // Runs on every refresh of the preview. The reason for a failure is dropped here: only saving
    // and printing report one.
    connect(view_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *pr) {
        QString why;
        paint_(*pr, &why);
    });
    auto *bar = new QToolBar(this);
    bar->addAction(u"放大"_s, view_, [this] { view_->zoomIn(); });
    bar->addAction(u"缩小"_s, view_, [this] { view_->zoomOut(); });
    bar->addAction(u"整页"_s, view_, [this] { view_->fitInView(); });
    bar->addAction(u"页宽"_s, view_, [this] { view_->fitToWidth(); });
    bar->addSeparator();
    bar->addAction(u"上一页"_s, view_, [this] { view_->setCurrentPage(view_->currentPage() - 1); });
    bar->addAction(u"下一页"_s, view_, [this] { view_->setCurrentPage(view_->currentPage() + 1); });
    bar->addSeparator();
    bar->addAction(u"保存为PDF..."_s, this, [this] { savePdfAsked(); });
    bar->addAction(u"打印..."_s, this, [this] { printToPaper(); });
    bar->addSeparator();
    // Close rejects the dialog. Only a successful print to paper accepts it.
    bar->addAction(u"关闭"_s, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(view_, 1);
    resize(900, 700);
    // The first pages are drawn before the dialog is shown.
    view_->updatePreview();
}

PrintPreview::~PrintPreview() {
    // The view is deleted before the printer it points to, so the printer never outlives the
    // widget that uses it.
    delete view_;
    delete printer_;
}

int PrintPreview::pageCount() const {
    return view_->pageCount();
}

// Uses its own printer, set to the given file, so the preview printer's output settings are never
// changed. A painting failure without a reason gets a generic message naming the native path.
bool PrintPreview::savePdf(const QString &path, QString *error) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setDocName(title_);
    pdf.setOutputFileName(path);
    QString why;
    if (!paint_(pdf, &why)) {
        if (error)
            *error = why.isEmpty() ? u"不能写入文件 %1"_s.arg(QDir::toNativeSeparators(path)) : why;
        return false;
    }
    // The painter has ended with paint_: the file is whole. Its text copies and searches as
    // the characters printed.
    return PdfText::unifyCjk(path, error);
}

void PrintPreview::savePdfAsked() {
    QString path = MessageService::instance().saveFileName(this, u"保存为PDF"_s, title_ + u".pdf"_s,
                                                           u"PDF 文件 (*.pdf)"_s);
    if (path.isEmpty())
        return;
    // A name without the suffix gets it added: "report" becomes "report.pdf", while "a.PDF" is
    // kept as it is.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    // The file dialog does not ask (so that the question goes through the message service).
    if (QFileInfo::exists(path) &&
        MessageService::instance().show(
            this, u"确认另存为"_s, u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(path).fileName()),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!savePdf(path, &error))
        MessageService::error(this, error);
}

// Paints on the printer chosen in the print dialog. Only a successful print closes the preview.
void PrintPreview::printToPaper() {
    if (!deskkit::PrinterExist(this))
        return;
    QPrinter paper(QPrinter::HighResolution);
    paper.setDocName(title_);
    QPrintDialog dlg(&paper, this);
    if (MessageService::instance().exec(dlg) != QDialog::Accepted)
        return;
    QString why;
    if (!paint_(paper, &why)) {
        MessageService::error(this, why);
        return;
    }
    accept();
}

// A QPrinter that is not changed by a dialog prints on the default printer. The printer check runs
// first and reports for itself.
bool PrintPreview::printNow(const QString &docName, const Paint &paint, QWidget *parent) {
    if (!deskkit::PrinterExist(parent))
        return false;
    QPrinter paper(QPrinter::HighResolution);
    paper.setDocName(docName);
    QString why;
    if (!paint(paper, &why)) {
        MessageService::error(parent, why);
        return false;
    }
    return true;
}
