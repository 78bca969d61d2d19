#pragma once

#include <QFont>
#include <QRectF>
#include <QStringList>

class QPainter;
class QPaintDevice;

// Text on paper laid out with the fonts' real metrics. A printed font is a list of families
// (Latin first, CJK after); Chinese comes from a later family whose ascent and descent are larger
// than the first one's, so a line's height is taken over all of them, or Chinese sits low and is
// cut at the bottom of its cell.
class PrintText {
public:
    // `spacing`: room added between characters, in the device's pixels. Done here rather than by
    // QFont's letter spacing, which a PDF device scales once more and spreads a title off its line.
    PrintText(const QFont &font, QPaintDevice *device, double spacing = 0);

    const QFont &font() const { return font_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    double lineHeight() const { return ascent_ + descent_; }
    double width(const QString &text) const;

    // Lines of at most `width`, broken at blanks where possible, else between characters.
    QStringList wrap(const QString &text, double width) const;

    // Draws the lines centred vertically in `r` and aligned horizontally as told; nothing is
    // clipped. Returns the height the lines take.
    double draw(QPainter &p, const QRectF &r, Qt::Alignment align, const QStringList &lines) const;

    // One line of text in `r`: wrapped when too wide and the cell is tall enough, otherwise set
    // in a smaller size until it fits (not below half the size).
    static void fit(QPainter &p, const QRectF &r, Qt::Alignment align, const QString &text, const QFont &font,
                    QPaintDevice *device, double spacing = 0);

    // The families the printed pages use when none are named.
    static QStringList defaultFamilies();

private:
    QFont font_;
    QPaintDevice *device_;
    double spacing_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
};
