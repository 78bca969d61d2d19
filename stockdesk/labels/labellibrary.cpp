/*
 * Holds one loaded label layout and four field values, and drives a print job on a LabelTarget's
 * printer. The usual order is loadFormatFile and setFieldValue, then beginJob, printLabel as often
 * as needed, and endJob. The painter and printer exist only between beginJob and endJob, and the
 * destructor ends a job that is still open. Each failure stores its message in error_ and returns
 * false.
 */
#include "labellibrary.h"

#include "labelrenderer.h"
#include "pdftext.h"
#include "programfolder.h"
#include "tfrmlabelpreview.h"

#include "messageservice.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>

using namespace Qt::StringLiterals;

LabelLibrary::LabelLibrary() = default;

LabelLibrary::~LabelLibrary() {
    if (inJob())
        endJob();
}

bool LabelLibrary::fail(const QString &why) {
    error_ = why;
    return false;
}

bool LabelLibrary::loadFormatFile(const QString &fileName) {
    LabelLayout layout;
    QString why;
    // A failed load marks the library as not loaded but keeps the previous layout_; its message
    // then stands in for the not-loaded message in later calls.
    if (!LabelLayout::load(kit::ProgramFolder::filePath(fileName), &layout, &why)) {
        loaded_ = false;
        return fail(why);
    }
    layout_ = layout;
    loaded_ = true;
    error_.clear();
    return true;
}

void LabelLibrary::setFieldValue(int field, const QString &value) {
    // Fields outside 1 to 4 are ignored.
    if (field >= 1 && field <= 4)
        fields_[field - 1] = value;
}

bool LabelLibrary::checkFields(QString *error) const {
    return LabelRenderer::check(layout_, fields_, error);
}

bool LabelLibrary::beginJob(const LabelTarget &target) {
    if (inJob())
        endJob();
    if (!loaded_)
        return fail(error_.isEmpty() ? u"没有载入标签格式文件"_s : error_);
    QString why;
    if (!target.usable(&why))
        return fail(why);
    // pageMm_ remembers the page size so that printLabel can tell when a later label has a
    // different size.
    pageMm_ = QSizeF(layout_.width, layout_.height);
    printer_ = target.makePrinter(pageMm_, &jobFile_);
    labels_ = 0;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        printer_.reset();
        return fail(target.isPdf() ? u"不能写入 PDF 文件 %1"_s.arg(jobFile_)
                                   : u"打印机 %1 不能开始打印"_s.arg(target.printer));
    }
    return true;
}

bool LabelLibrary::printLabel(int copies) {
    if (!loaded_)
        return fail(error_.isEmpty() ? u"没有载入标签格式文件"_s : error_);
    if (!inJob())
        return fail(u"没有打开的打印作业"_s);
    // The first label goes on the page that beginJob opened, and each later label starts a new
    // page. A copies value of zero or less prints nothing and still succeeds.
    for (int i = 0; i < copies; ++i) {
        if (labels_ > 0) {
            // A label of another size (the other layout) gets a page of its own size.
            const QSizeF size(layout_.width, layout_.height);
            if (size != pageMm_) {
                LabelTarget::setLabelPage(*printer_, size);
                pageMm_ = size;
            }
            if (!printer_->newPage())
                return fail(u"打印机不接受新的一页"_s);
        }
        LabelRenderer::paint(*painter_, layout_, fields_, printer_->resolution());
        ++labels_;
    }
    return true;
}

bool LabelLibrary::endJob() {
    if (!inJob())
        return true;
    bool ok = true;
    if (labels_ == 0) {
        // Nothing to print: no empty page and no empty file.
        printer_->abort();
        painter_->end();
        if (!jobFile_.isEmpty())
            QFile::remove(jobFile_);
        jobFile_.clear();
    } else {
        ok = painter_->end();
        if (!ok)
            fail(u"打印作业没有发送出去"_s);
        // A PDF's text copies and searches as the characters printed (入, not the radical ⼊).
        QString why;
        // The text pass runs only after the painter has finished, and only when the job wrote a
        // file.
        if (ok && !jobFile_.isEmpty() && !PdfText::unifyCjk(jobFile_, &why))
            ok = fail(why);
    }
    painter_.reset();
    printer_.reset();
    return ok;
}

bool LabelLibrary::previewLabel(const LabelTarget &target, QWidget *parent) {
    if (!loaded_)
        return fail(error_.isEmpty() ? u"没有载入标签格式文件"_s : error_);
    TfrmLabelPreview dlg(layout_, fields_, target, parent);
    // Returns true whatever the dialog's outcome.
    MessageService::instance().exec(dlg);
    return true;
}
