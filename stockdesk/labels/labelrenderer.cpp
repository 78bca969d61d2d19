/*
 * Draws one label in device dots. Each item takes its value from its own text or from one of the
 * four fields, and an item with an empty value draws nothing. Item boxes are placed on whole dots
 * from their millimetre positions. A text item is shrunk to fit its box. A barcode item is encoded
 * by BarcodeSymbol, aligned in its box, and may get a human-readable line under it. image() paints
 * into a white picture sized from the layout. check() runs the same encoding on the barcode items,
 * because paint() skips a value its symbology refuses without saying so.
 */
#include "labelrenderer.h"

#include "barcodesymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Field 0 means the item's own text, and field n reads fields[n - 1]. A field number past the end
// of the list gives an empty value, which paint() skips; for example, field 3 with a two-entry
// list draws nothing.
QString valueOf(const LabelLayout::Item &it, const QStringList &fields) {
    if (it.field == 0)
        return it.text;
    return it.field <= fields.size() ? fields.at(it.field - 1) : QString();
}

// One line of text in the box, narrowed to fit its width.
void drawText(QPainter &p, const QRectF &box, const QString &text, const LabelLayout::Item &it, double dpi) {
    QFont f;
    // The layout's own families come first, followed by each default font not already listed, as
    // fallbacks in that order.
    QStringList families = it.fontFamilies;
    for (const QString &fallback : LabelLayout::defaultFonts())
        if (!families.contains(fallback))
            families << fallback;
    f.setFamilies(families);
    f.setBold(it.bold);
    // Converts points to pixels at the device resolution, with at least 1 pixel. For example, 10
    // pt at 300 dpi is 41.67, rounded to 42 px.
    double px = it.fontSize * dpi / 72.0;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    const double wide = QFontMetricsF(f, p.device()).horizontalAdvance(text);
    // Scales the size down in proportion to the overflow. For example, 600 dots of text in a
    // 400-dot box at 42 px gives floor(42 × 400 / 600) = 28 px. The check for a width above zero
    // keeps the division safe for an empty measurement.
    if (wide > box.width() && wide > 0) {
        px = std::max(1.0, std::floor(px * box.width() / wide));
        f.setPixelSize(int(px));
    }
    // Saves the painter state so this item's font, pen and hint do not carry over to the items
    // drawn after it.
    p.save();
    p.setFont(f);
    p.setPen(Qt::black);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.drawText(box, int(it.align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace

void LabelRenderer::paint(QPainter &p, const LabelLayout &layout, const QStringList &fields, double dpi) {
    const double dpmm = dpi / 25.4;
    for (const LabelLayout::Item &it : layout.items) {
        const QString value = valueOf(it, fields);
        if (value.isEmpty())
            continue;
        // Boxes start on whole device dots.
        const double x = std::round(it.x * dpmm);
        const double y = std::round(it.y * dpmm);
        // The right edge is floored and the left edge rounded, so the box stays inside the item on
        // whole dots. For example, x 10 mm and width 30 mm at 300 dpi give x 118, right edge
        // floor(472.44) = 472, and w 354.
        const double w = std::floor((it.x + it.width) * dpmm) - x;
        if (it.kind == LabelLayout::Item::Text) {
            drawText(p, QRectF(x, y, w, it.textHeight() * dpmm), value, it, dpi);
            continue;
        }
        BarcodeSymbol symbol;
        // A value the symbology refuses is skipped here with no message; check() is what reports
        // it.
        if (!symbol.encode(it.symbology, value, nullptr))
            continue;
        const double barHeight = std::round(it.barHeight * dpmm);
        const double module = symbol.moduleFor(it.moduleWidth * dpmm, w, barHeight);
        const double symbolWidth = module * symbol.modulesWide();
        double left = x;
        // The offsets are floored so the symbol starts on a whole dot. A symbol wider than its box
        // gets a negative offset and spills past the left edge.
        if (it.align & Qt::AlignHCenter)
            left = x + std::floor((w - symbolWidth) / 2);
        else if (it.align & Qt::AlignRight)
            left = x + std::floor(w - symbolWidth);
        // A linear code takes the layout's bar height. Any other symbol is its module size times
        // its number of rows.
        const double height = symbol.isLinear() ? barHeight : module * symbol.modulesHigh();
        symbol.paint(p, QPointF(left, y), module, height);
        // The human-readable line sits right under the symbol, is exactly as wide as it, and is
        // always centred. A centred copy of the item is built for this whatever the item's own
        // alignment is.
        if (it.humanReadable)
            drawText(
                p, QRectF(left, y + height, symbolWidth, it.textHeight() * dpmm), symbol.humanText(),
                [&] {
                    LabelLayout::Item centred = it;
                    centred.align = Qt::AlignHCenter;
                    return centred;
                }(),
                dpi);
    }
}

QImage LabelRenderer::image(const LabelLayout &layout, const QStringList &fields, double dpi) {
    const double dpmm = dpi / 25.4;
    // The image size comes from millimetres times dots per millimetre. For example, a 50 × 30 mm
    // label at 203 dpi becomes 400 × 240 pixels.
    QImage img(int(std::lround(layout.width * dpmm)), int(std::lround(layout.height * dpmm)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    paint(p, layout, fields, dpi);
    // The painter is ended before the image is returned, so all drawing is finished first.
    p.end();
    return img;
}

bool LabelRenderer::check(const LabelLayout &layout, const QStringList &fields, QString *error) {
    for (const LabelLayout::Item &it : layout.items) {
        // Text items can always be drawn, so only barcode items with a non-empty value are
        // checked.
        if (it.kind != LabelLayout::Item::Barcode)
            continue;
        const QString value = valueOf(it, fields);
        if (value.isEmpty())
            continue;
        BarcodeSymbol symbol;
        QString why;
        if (!symbol.encode(it.symbology, value, &why)) {
            if (error)
                *error = u"条码“%1”不能用 %2 打印：%3"_s.arg(value, it.symbologyName, why);
            return false;
        }
    }
    return true;
}
