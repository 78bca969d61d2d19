/*
 * Keeps the user's choice of where labels go, checks that the choice still works, and builds a
 * QPrinter for it. The choice lives in per-user QSettings under the Labels group. remember()
 * writes a Chosen flag together with the printer name and PDF folder. remembered() reports nothing
 * until that flag is set, and it fills an empty PDF folder with the default one. makePrinter()
 * builds either a PDF writer to a fresh file or the named printer, both at high resolution, and
 * then sets the page to exactly one label with no margins.
 */
#include "labeltarget.h"

#include "programfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// The same settings as LastUser: the user's own, per workstation.
QSettings userSettings() {
    // Uses the same organisation and application names as the other per-user settings, so these
    // keys are stored beside them.
    return QSettings(u"Q.R.N"_s, u"Invenza"_s);
}

const QString kPrinterKey = u"Labels/Printer"_s;
const QString kPdfKey = u"Labels/PdfFolder"_s;
const QString kChosenKey = u"Labels/Chosen"_s;

} // namespace

QString LabelTarget::describe() const {
    if (isPdf())
        return u"PDF 文件 → %1"_s.arg(QDir::toNativeSeparators(pdfFolder));
    return u"打印机 %1"_s.arg(printer);
}

bool LabelTarget::usable(QString *why) const {
    if (isPdf()) {
        // mkpath also succeeds when the folder already exists. An empty folder name makes the
        // target unusable.
        if (pdfFolder.isEmpty() || !QDir().mkpath(pdfFolder)) {
            if (why)
                *why = u"不能建立 PDF 文件夹 %1"_s.arg(pdfFolder);
            return false;
        }
        return true;
    }
    // The printer must still be in the current list of installed printers, matched by exact name.
    if (!QPrinterInfo::availablePrinterNames().contains(printer)) {
        if (why)
            *why = u"打印机 %1 已经不在了"_s.arg(printer);
        return false;
    }
    return true;
}

bool LabelTarget::remembered(LabelTarget *out) {
    QSettings s = userSettings();
    // An empty printer name already means PDF, so this flag is what tells "chose PDF" apart from
    // "never chose".
    if (!s.value(kChosenKey).toBool())
        return false;
    out->printer = s.value(kPrinterKey).toString();
    out->pdfFolder = s.value(kPdfKey).toString();
    if (out->isPdf() && out->pdfFolder.isEmpty())
        out->pdfFolder = defaultPdfFolder();
    return true;
}

void LabelTarget::remember(const LabelTarget &target) {
    QSettings s = userSettings();
    s.setValue(kChosenKey, true);
    s.setValue(kPrinterKey, target.printer);
    s.setValue(kPdfKey, target.pdfFolder);
}

void LabelTarget::forget() {
    QSettings s = userSettings();
    // Removes the whole group, including the Chosen flag, so remembered() returns false
    // afterwards.
    s.remove(u"Labels"_s);
}

QString LabelTarget::defaultPdfFolder() {
    return kit::ProgramFolder::filePath(u"Labels"_s);
}

void LabelTarget::setLabelPage(QPrinter &printer, const QSizeF &pageMm) {
    // With a full page, the painter's origin is the corner of the paper rather than the corner of
    // the printable area.
    printer.setFullPage(true);
    // ExactMatch keeps the label's own size instead of moving it to the nearest standard paper
    // size.
    const QPageSize size(pageMm, QPageSize::Millimeter, u"label"_s, QPageSize::ExactMatch);
    printer.setPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

std::unique_ptr<QPrinter> LabelTarget::makePrinter(const QSizeF &pageMm, QString *pdfFile) const {
    std::unique_ptr<QPrinter> out;
    if (isPdf()) {
        out = std::make_unique<QPrinter>(QPrinter::HighResolution);
        out->setOutputFormat(QPrinter::PdfFormat);
        QDir().mkpath(pdfFolder);
        // File names carry a timestamp to the second. A second job in the same second gets a
        // number instead: if stem.pdf exists it tries stem_2.pdf, then stem_3.pdf, and so on.
        const QString stem = u"条码标签_"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s);
        QString file = QDir(pdfFolder).filePath(stem + u".pdf"_s);
        for (int n = 2; QFileInfo::exists(file); ++n)
            file = QDir(pdfFolder).filePath(stem + u'_' + QString::number(n) + u".pdf"_s);
        out->setOutputFileName(file);
        if (pdfFile)
            *pdfFile = file;
    } else {
        out = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(printer), QPrinter::HighResolution);
        if (pdfFile)
            pdfFile->clear();
    }
    out->setDocName(u"条码标签"_s);
    setLabelPage(*out, pageMm);
    return out;
}
