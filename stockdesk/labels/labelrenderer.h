#pragma once

#include "labellayout.h"

#include <QImage>
#include <QStringList>

class QPainter;

// Draws one label of a layout with the values of its four fields: barcodes through libzint,
// texts in the layout's fonts. The painter's units are device dots at `dpi`, the label's top-left
// corner at the origin; the printer, the preview and images all go through here.
class LabelRenderer {
public:
    // `fields` holds the values of fields 1 to 4 (missing ones count as empty). An empty field
    // draws nothing; a value its symbology cannot carry draws nothing either (see check()).
    static void paint(QPainter &p, const LabelLayout &layout, const QStringList &fields, double dpi);
    // The label alone as a white image at `dpi`.
    static QImage image(const LabelLayout &layout, const QStringList &fields, double dpi);
    // Whether every barcode field can carry its value; the first that cannot is named in `error`.
    static bool check(const LabelLayout &layout, const QStringList &fields, QString *error);
};
