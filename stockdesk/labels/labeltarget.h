#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

class QPrinter;

// Where labels go: an installed printer through Qt's print support, or PDF files in a folder when
// the workstation has no label printer. Chosen once and remembered for the user of this
// workstation (with LastUser, in the user's settings).
struct LabelTarget {
    QString printer;   // name of an installed printer; empty: PDF files
    QString pdfFolder; // folder of the PDF files

    bool isPdf() const { return printer.isEmpty(); }
    // "打印机 名称" or "PDF 文件 → folder".
    QString describe() const;
    // Whether labels can go there now: the printer is still installed, or the folder can be made.
    bool usable(QString *why) const;

    // The remembered choice; false when none was made yet.
    static bool remembered(LabelTarget *out);
    static void remember(const LabelTarget &target);
    static void forget();
    // Labels/ in the program folder.
    static QString defaultPdfFolder();

    // A printer for labels of `pageMm`: the named printer at its own resolution, or a PDF writer
    // into a new file of the folder (named in `pdfFile`). The page is the label, without margins.
    std::unique_ptr<QPrinter> makePrinter(const QSizeF &pageMm, QString *pdfFile) const;
    // Makes the printer's page one label of `pageMm`, without margins.
    static void setLabelPage(QPrinter &printer, const QSizeF &pageMm);
};
