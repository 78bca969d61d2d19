/*
 * Turns a parsed BillTemplate and a BillPrintData into painted pages. render sets the printer's
 * page from the template and checks that the band and the footer fit. It then loops over pages:
 * the header at the top of each, as many band rows as fit from the band's top, and the footer
 * after the last row. Canvas turns template millimetres and points into device pixels and fills
 * each item's text through expand. printPdf and preview both load the template file first and then
 * use render.
 */
#include "billprinter.h"

#include "messageservice.h"
#include "pdftext.h"
#include "printpreview.h"
#include "printtext.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace {

// Matching ignores case and surrounding spaces, so " Letter " gives Letter; an empty or unknown
// name gives A4.
QPageSize::PageSizeId pageSizeId(const QString &name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("a5"))
        return QPageSize::A5;
    if (n == QLatin1String("b5"))
        return QPageSize::B5;
    if (n == QLatin1String("letter"))
        return QPageSize::Letter;
    return QPageSize::A4;
}

class Canvas {
public:
    // dpmm_ is device pixels per millimetre: at 1200 dpi it is 1200 / 25.4, about 47.2.
    Canvas(QPainter &p, double dpi, const QStringList &families)
        : p_(p), dpmm_(dpi / 25.4), dpi_(dpi), families_(families) {}

    void draw(const QList<BillTemplate::Item> &items, double top, const BillPrintData &data, int row) {
        for (const BillTemplate::Item &it : items) {
            // Item coordinates are millimetres from `top`: 0 for the header, and the current y for
            // a band row or the footer.
            const QRectF r(it.x * dpmm_, (top + it.y) * dpmm_, it.w * dpmm_, it.h * dpmm_);
            // A line runs from the rect's top-left to its bottom-right, so w and h are the offsets
            // to its far end. Its pen is 0.25 mm wide but never under 1 pixel.
            if (it.kind == BillTemplate::Item::Line) {
                p_.setPen(QPen(Qt::black, qMax(1.0, 0.25 * dpmm_)));
                p_.drawLine(r.topLeft(), r.bottomRight());
                continue;
            }
            // A box draws its rule and then goes on to draw its text like a text item, padded 1 mm
            // inside each side.
            if (it.kind == BillTemplate::Item::Box) {
                p_.setPen(QPen(Qt::black, qMax(1.0, 0.2 * dpmm_)));
                p_.drawRect(r);
            }
            QFont f;
            f.setFamilies(families_);
            // Sizes are points (1/72 inch): at 600 dpi a 10-point item gets int(10 * 600 / 72) =
            // 83 pixels, and never less than 1.
            f.setPixelSize(qMax(1, int(it.size * dpi_ / 72.0)));
            f.setBold(it.bold);
            p_.setPen(Qt::black);
            const double pad = it.kind == BillTemplate::Item::Box ? 1.0 * dpmm_ : 0;
            PrintText::fit(p_, r.adjusted(pad, 0, -pad, 0), it.align, BillPrinter::expand(it.text, data, row),
                           f, p_.device(), it.spacing * dpi_ / 72.0);
        }
    }

private:
    QPainter &p_;
    double dpmm_;
    double dpi_;
    QStringList families_;
};

} // namespace

// Works in a single left-to-right pass. "[[" gives "[". "[name]" gives data.value(name, row) with
// the name trimmed. "[#]" gives row + 1 in a band and nothing for header or footer, where row is
// -1. A "[" with no later "]" copies the rest unchanged, and a lone "]" stays as it is. Example:
// "No.[#] [[x]" with row 2 gives "No.3 [x]".
QString BillPrinter::expand(const QString &text, const BillPrintData &data, int row) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'[') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'[') {
            out += u'[';
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u']', i + 1);
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        const QString name = text.mid(i + 1, close - i - 1).trimmed();
        if (name == QLatin1String("#"))
            out += row >= 0 ? QString::number(row + 1) : QString();
        else
            out += data.value(name, row);
        i = close;
    }
    return out;
}

bool BillPrinter::render(const BillTemplate &tpl, const BillPrintData &data, QPrinter &printer,
                         QString *error) {
    printer.setPageLayout(QPageLayout(
        QPageSize(pageSizeId(tpl.pageSize)), tpl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(tpl.margin, tpl.margin, tpl.margin, tpl.margin), QPageLayout::Millimeter));
    // The paint rect is the page without its margins: A4 portrait with margin 15 gives 297 - 30 =
    // 267 mm.
    const double pageHeight = printer.pageLayout().paintRect(QPageLayout::Millimeter).height();
    // A negative bandTop puts the first row right under the header's lowest edge.
    const double bandTop = tpl.bandTop >= 0 ? tpl.bandTop : BillTemplate::bottomOf(tpl.header);
    const double footerHeight = BillTemplate::bottomOf(tpl.footer);
    // Without this check a band taller than the space below bandTop would never place a row, and
    // the page loop below would add pages forever. A footer that does not fit even at bandTop
    // would not fit on a new page either.
    if (bandTop + tpl.bandHeight > pageHeight || bandTop + footerHeight > pageHeight) {
        if (error)
            *error = QStringLiteral("the template does not fit on its page");
        return false;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("the printer cannot be opened");
        return false;
    }
    QStringList families;
    // The template's font may list several comma-separated families; empty entries are skipped and
    // the rest trimmed.
    for (const QString &f : tpl.font.split(u',', Qt::SkipEmptyParts))
        families << f.trimmed();
    if (families.isEmpty())
        families = PrintText::defaultFamilies();
    Canvas canvas(p, printer.resolution(), families);
    // row is carried across pages, so each page resumes at the first row not yet drawn.
    int row = 0;
    bool firstPage = true;
    for (;;) {
        // begin() has already opened the first page; only later pages need newPage.
        if (!firstPage)
            printer.newPage();
        firstPage = false;
        canvas.draw(tpl.header, 0, data, -1);
        double y = bandTop;
        // Example: with 267 mm of height, bandTop 40 and bandHeight 7, rows start at 40, 47, …
        // 257, which is 32 rows per page.
        while (row < data.rowCount() && y + tpl.bandHeight <= pageHeight) {
            canvas.draw(tpl.band, y, data, row);
            y += tpl.bandHeight;
            ++row;
        }
        // Rows are left over, so the next pass starts a new page with the header repeated.
        if (row < data.rowCount())
            continue;
        // The footer goes right after the last row, or at bandTop of a fresh page under the header
        // when it would run past the bottom.
        if (y + footerHeight > pageHeight) {
            printer.newPage();
            canvas.draw(tpl.header, 0, data, -1);
            y = bandTop;
        }
        canvas.draw(tpl.footer, y, data, -1);
        break;
    }
    // The result of end() is the result of render; a false from it leaves *error unchanged.
    return p.end();
}

bool BillPrinter::printPdf(const QString &templatePath, const BillPrintData &data, const QString &pdfPath,
                           QString *error) {
    BillTemplate tpl;
    if (!BillTemplate::load(templatePath, &tpl, error))
        return false;
    // The PDF is painted at the printer's high-resolution setting, which Canvas uses for all its
    // pixel sizes.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    // Rendered (the painter ended), then its text made to copy as the characters printed.
    return render(tpl, data, printer, error) && PdfText::unifyCjk(pdfPath, error);
}

void BillPrinter::preview(const QString &templatePath, const BillPrintData &data, QWidget *parent) {
    BillTemplate tpl;
    QString error;
    if (!BillTemplate::load(templatePath, &tpl, &error)) {
        MessageService::warn(parent, QStringLiteral("报表模板文件有误: ") + error);
        return;
    }
    // The dialog is a local that is destroyed before this function returns, so the lambda's
    // references to tpl and data never outlive them.
    PrintPreview dlg(
        QFileInfo(templatePath).completeBaseName(),
        [&](QPrinter &pr, QString *why) { return render(tpl, data, pr, why); }, parent);
    MessageService::instance().exec(dlg);
}
