/*
 * Draws text cells and prepares pictures for the exported drawing calls. MyDrawText and ExDrawText
 * both go through drawCell: it bolds the painter's font when asked, fills the rectangle, adds a
 * button-face edge line for ExDrawText only, then draws the text inset 2 pixels with its alignment
 * taken from the flags. The font, pen and brush stay changed on the painter afterwards.
 * CopyPicture only converts the source in place.
 */
#include "kitdraw.h"

#include "waitcursor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace sharedkit {

namespace {

// Uses the palette's button colour when a GUI application exists, otherwise a fixed light grey, so
// drawing also works in hosts without one.
QColor buttonFace() {
    if (qGuiApp)
        return QGuiApplication::palette().color(QPalette::Button);
    return QColor(0xF0, 0xF0, 0xF0);
}

void drawCell(QPainter *canvas, const QRect &rect, const QString &text, const QColor &fontColour,
              const QColor &fillColour, bool bold, int flags, bool edgeLine) {
    if (!canvas)
        return;
    if (bold) {
        QFont font = canvas->font();
        font.setBold(true);
        canvas->setFont(font);
    }
    canvas->setBrush(fillColour);
    canvas->fillRect(rect, fillColour);
    if (edgeLine && !rect.isEmpty()) {
        // Bottom row from the left edge to the right end, then the right column up to the top.
        canvas->setPen(buttonFace());
        // These are the last pixels inside the rectangle: x 10 with width 100 gives a right column
        // of 109.
        const int right = rect.x() + rect.width() - 1;
        const int bottom = rect.y() + rect.height() - 1;
        canvas->drawLine(rect.x(), bottom, right, bottom);
        canvas->drawLine(right, bottom, right, rect.y());
    }
    canvas->setPen(fontColour);
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    // Centring wins when both flags are set, so flags 3 centres the text.
    if (flags & DtCenter)
        align |= Qt::AlignHCenter;
    else if (flags & DtRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    canvas->drawText(rect.adjusted(2, 0, -2, 0), align, text);
}

} // namespace

// For example, 0x000000FF gives pure red and 0x00FF0000 pure blue.
QColor colorFromBgr(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void MyDrawText(QPainter *canvas, const QRect &rect, const QString &text, const QColor &fontColour,
                const QColor &fillColour, bool bold) {
    drawCell(canvas, rect, text, fontColour, fillColour, bold, 0, false);
}

void ExDrawText(QPainter *canvas, const QRect &rect, const QString &text, const QColor &fontColour,
                const QColor &fillColour, bool bold, int flags) {
    drawCell(canvas, rect, text, fontColour, fillColour, bold, flags, true);
}

bool CopyPicture(int width, int height, QImage *source, QImage *target) {
    Q_UNUSED(target);
    // A null source, or a size of 1 or less, leaves everything unchanged and returns false.
    if (width <= 1 || height <= 1 || !source || source->isNull())
        return false;
    WaitCursor wait;
    if (source->format() != QImage::Format_RGB888)
        *source = source->convertToFormat(QImage::Format_RGB888);
    return true;
}

} // namespace sharedkit
