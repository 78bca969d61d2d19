#pragma once

#include "billprintdata.h"
#include "billtemplate.h"

#include <QString>

class QPrinter;
class QWidget;

// Renders a document template with a document's variables: to a printer, to the preview
// window or to a PDF file. Rows that do not fit on a page continue on the next one under the
// header again; the footer follows the last row.
class BillPrinter {
public:
    // Sets the printer's page from the template and paints every page.
    static bool render(const BillTemplate &tpl, const BillPrintData &data, QPrinter &printer, QString *error);
    static bool printPdf(const QString &templatePath, const BillPrintData &data, const QString &pdfPath,
                         QString *error);
    // The preview window (zoom, save as PDF, print, close); it needs no printer, its 打印 does.
    // A template that cannot be read is reported.
    static void preview(const QString &templatePath, const BillPrintData &data, QWidget *parent);

    // The text of an item with its variables filled in.
    static QString expand(const QString &text, const BillPrintData &data, int row);
};
