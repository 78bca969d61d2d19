/*
 * Measures and draws printed text in a multi-family font on one paint device, adding extra room
 * between characters. The constructor fixes ascent and descent as the largest over every family
 * and over the whole font, and every line height comes from that pair. width() includes the added
 * spacing, and wrap() uses it to break text into lines; draw() places the lines in a rectangle and
 * draws character by character when spacing is set, so the drawn width matches the measured one.
 * fit() tries smaller sizes until the text fits.
 */
#include "printtext.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace Qt::StringLiterals;

PrintText::PrintText(const QFont &font, QPaintDevice *device, double spacing)
    : font_(font), device_(device), spacing_(spacing) {
    // A font with no family list still yields its single family.
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    for (const QString &family : std::as_const(families)) {
        // Each family is measured alone, because the metrics of the whole font may only reflect
        // its first family.
        QFont one(font);
        one.setFamilies({family});
        const QFontMetricsF fm(one, device);
        ascent_ = qMax(ascent_, fm.ascent());
        descent_ = qMax(descent_, fm.descent());
    }
    const QFontMetricsF fm(font, device);
    ascent_ = qMax(ascent_, fm.ascent());
    descent_ = qMax(descent_, fm.descent());
}

double PrintText::width(const QString &text) const {
    const double advance = QFontMetricsF(font_, device_).horizontalAdvance(text);
    // Spacing falls only between characters. "abc" with an advance of 30 and a spacing of 2
    // measures 34, while a single character gets no spacing.
    return text.size() > 1 ? advance + spacing_ * double(text.size() - 1) : advance;
}

QStringList PrintText::wrap(const QString &text, double width) const {
    QStringList lines;
    QString line;
    qsizetype lastBlank = -1;
    // Each "\n" ends a line, so "a\n\nb" gives three lines, the middle one empty. A character
    // wider than `width` still goes on its own line, because the check needs a non-empty line.
    for (const QChar c : text) {
        if (c == u'\n') {
            lines << line;
            line.clear();
            lastBlank = -1;
            continue;
        }
        const QString longer = line + c;
        if (!line.isEmpty() && this->width(longer) > width) {
            // A blank that would overflow ends the line and is dropped.
            if (c == u' ') {
                lines << line;
                line.clear();
                lastBlank = -1;
                continue;
            }
            // A blank at position 0 is not a break point, which avoids an empty line. When "ab cd"
            // fits but "ab cde" does not, "ab" is pushed and the line carries on as "cde".
            if (lastBlank > 0) {
                lines << line.left(lastBlank);
                line = line.mid(lastBlank + 1) + c;
            } else {
                lines << line;
                line = QString(c);
            }
            lastBlank = -1;
            continue;
        }
        if (c == u' ')
            lastBlank = line.size();
        line = longer;
    }
    lines << line;
    return lines;
}

double PrintText::draw(QPainter &p, const QRectF &r, Qt::Alignment align, const QStringList &lines) const {
    p.setFont(font_);
    const double total = lineHeight() * double(lines.size());
    // By default the lines are centred vertically, and top or bottom alignment overrides this.
    // `total` can exceed `r`, and nothing is clipped.
    double top = r.top() + (r.height() - total) / 2;
    if (align & Qt::AlignTop)
        top = r.top();
    else if (align & Qt::AlignBottom)
        top = r.bottom() - total;
    const QFontMetricsF fm(font_, device_);
    for (const QString &line : lines) {
        const double w = width(line);
        double x = r.left();
        if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - w) / 2;
        else if (align & Qt::AlignRight)
            x = r.right() - w;
        const double baseline = top + ascent_;
        if (spacing_ <= 0) {
            p.drawText(QPointF(x, baseline), line);
        } else {
            // With spacing, each character is placed at its own advance plus the spacing, matching
            // width().
            for (const QChar c : line) {
                p.drawText(QPointF(x, baseline), QString(c));
                x += fm.horizontalAdvance(c) + spacing_;
            }
        }
        top += lineHeight();
    }
    return total;
}

void PrintText::fit(QPainter &p, const QRectF &r, Qt::Alignment align, const QString &text, const QFont &font,
                    QPaintDevice *device, double spacing) {
    if (text.isEmpty())
        return;
    QFont f(font);
    const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
    // The size steps down by 5% each time: a 10-point font tries 10, 9.5, 9 and so on. The spacing
    // scales with the font.
    for (double scale = 1.0; scale >= 0.5; scale -= 0.05) {
        if (f.pixelSize() > 0)
            f.setPixelSize(qMax(1, int(size * scale)));
        else
            f.setPointSizeF(size * scale);
        const PrintText t(f, device, spacing * scale);
        if (t.width(text) <= r.width()) {
            t.draw(p, r, align, {text});
            return;
        }
        const QStringList lines = t.wrap(text, r.width());
        if (t.lineHeight() * double(lines.size()) <= r.height()) {
            t.draw(p, r, align, lines);
            return;
        }
    }
    // When nothing fit, the wrapped text is drawn at the size the last step left, with half the
    // spacing, and may run past `r`.
    const PrintText t(f, device, spacing * 0.5);
    t.draw(p, r, align, t.wrap(text, r.width()));
}

// The order matters: characters are taken from the first family that has them.
QStringList PrintText::defaultFamilies() {
    // Latin letters and digits from a font whose glyphs map back to text in a PDF; Chinese from
    // the CJK font.
    return {u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s};
}
