/*
 * Encodes data with zint into a vector symbol and paints it through QPainter at a module size in
 * dots. encode learns how many vector units one module spans, keeps the rendering with quiet zones
 * and derives the symbol's size in modules. moduleFor chooses a module from that size, and paint
 * scales every shape by module over unit_. A failed encode frees the symbol, so paint then draws
 * nothing.
 */
#include "barcodesymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include <zint.h>

using namespace Qt::StringLiterals;

BarcodeSymbol::BarcodeSymbol() = default;

BarcodeSymbol::~BarcodeSymbol() {
    if (symbol_)
        ZBarcode_Delete(symbol_);
}

bool BarcodeSymbol::encode(int symbology, const QString &data, QString *error) {
    // Any earlier symbol is freed first, so one object holds at most one encoding.
    if (symbol_)
        ZBarcode_Delete(symbol_);
    symbol_ = ZBarcode_Create();
    if (!symbol_) {
        if (error)
            *error = u"条码库没有内存"_s;
        return false;
    }
    symbol_->symbology = symbology;
    symbol_->input_mode = UNICODE_MODE;
    symbol_->show_hrt = 0; // the label draws the text itself, in the layout's font
    const QByteArray bytes = data.toUtf8();
    int rc = ZBarcode_Encode(symbol_, reinterpret_cast<const unsigned char *>(bytes.constData()),
                             int(bytes.size()));
    if (rc < ZINT_ERROR) {
        // Once without quiet zones to learn how many vector units make a module, then with them.
        symbol_->output_options = BARCODE_NO_QUIET_ZONES;
        rc = ZBarcode_Buffer_Vector(symbol_, 0);
    }
    // Example: a symbol 67 modules wide whose vector is 134 units wide gives unit_ 2.
    if (rc < ZINT_ERROR && symbol_->width > 0 && symbol_->vector && symbol_->vector->width > 0)
        unit_ = symbol_->vector->width / symbol_->width;
    if (rc < ZINT_ERROR) {
        symbol_->output_options = BARCODE_QUIET_ZONES;
        rc = ZBarcode_Buffer_Vector(symbol_, 0);
    }
    if (rc >= ZINT_ERROR || !symbol_->vector) {
        if (error)
            *error = QString::fromUtf8(symbol_->errtxt);
        ZBarcode_Delete(symbol_);
        symbol_ = nullptr;
        return false;
    }
    // The quiet zones widen the vector, e.g. 154 units at unit_ 2 gives wide_ 77; rounding absorbs
    // fractional units.
    wide_ = int(std::lround(symbol_->vector->width / unit_));
    high_ = symbol_->vector->height / unit_;
    // A fixed-ratio symbology counts as 2-D even with one row, so its modules stay square.
    linear_ = symbol_->rows == 1 && !(ZBarcode_Cap(symbology, ZINT_CAP_FIXED_RATIO) & ZINT_CAP_FIXED_RATIO);
    text_ = QString::fromUtf8(reinterpret_cast<const char *>(symbol_->text));
    return true;
}

double BarcodeSymbol::moduleFor(double wanted, double boxWidth, double boxHeight) const {
    if (wide_ <= 0)
        return 0;
    // wanted rounds to the nearest whole dot, at least one: 2.4 gives 2 and 2.6 gives 3. A linear
    // symbol ignores boxHeight.
    double m = std::max(1.0, std::floor(wanted + 0.5));
    auto fits = [&](double module) {
        return module * wide_ <= boxWidth + 1e-6 && (linear_ || module * high_ <= boxHeight + 1e-6);
    };
    // Example: 100 modules in a 250-dot box with wanted 3 steps down to 2 (200 dots); in an 80-dot
    // box it reaches 1, still fails, and drops to 0.8 below.
    while (m > 1 && !fits(m))
        m -= 1;
    if (!fits(m)) {
        // Denser than the device can print cleanly, but never outside the box.
        m = boxWidth / wide_;
        if (!linear_)
            m = std::min(m, boxHeight / high_);
    }
    return m;
}

void BarcodeSymbol::paint(QPainter &p, const QPointF &topLeft, double module, double barHeight) const {
    if (!symbol_ || !symbol_->vector)
        return;
    const zint_vector *v = symbol_->vector;
    // Linear bars stretch to barHeight however tall zint drew them; a 2-D symbol scales its height
    // like its width.
    const double yScale = linear_ ? barHeight / v->height : module / unit_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next) {
        // Whole modules across, so every bar starts and ends on a device dot.
        const double x = std::lround(r->x / unit_) * module;
        const double w = std::lround(r->width / unit_) * module;
        // In a 2-D symbol rows snap to whole modules too, e.g. r->y of 7 units at unit_ 2 rounds
        // 3.5 up to 4 modules.
        const double y = linear_ ? r->y * yScale : std::lround(r->y / unit_) * module;
        const double h = linear_ ? r->height * yScale : std::lround(r->height / unit_) * module;
        if (r->colour == 8) // white, as some 2-D symbols draw it
            continue;
        p.fillRect(QRectF(topLeft.x() + x, topLeft.y() + y, w, h), Qt::black);
    }
    // Circles and hexagons are scaled by s without snapping to whole modules, and drawn
    // antialiased.
    const double s = module / unit_;
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const zint_vector_circle *c = v->circles; c; c = c->next) {
        const QPointF centre(topLeft.x() + c->x * s, topLeft.y() + c->y * s);
        const double radius = c->diameter * s / 2;
        // A positive width draws a ring of that width, otherwise a filled disc; a non-zero colour
        // means white.
        if (c->width > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(c->colour ? Qt::white : Qt::black, c->width * s));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c->colour ? Qt::white : Qt::black);
        }
        p.drawEllipse(centre, radius, radius);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const zint_vector_hexagon *hx = v->hexagons; hx; hx = hx->next) {
        const QPointF centre(topLeft.x() + hx->x * s, topLeft.y() + hx->y * s);
        const double radius = hx->diameter * s / 2;
        QPainterPath path;
        for (int i = 0; i < 6; ++i) {
            // Vertices lie every 60 degrees, starting at 30 degrees plus the hexagon's rotation.
            const double a = (60.0 * i + 30.0 + hx->rotation) * M_PI / 180.0;
            const QPointF pt = centre + QPointF(radius * std::cos(a), radius * std::sin(a));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
    }
    p.restore();
}
