#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QImage;
class QPainter;

// Drawing functions of the utility unit.
namespace sharedkit {

// Text-format flags of the original drawing call that the extra flags of ExDrawText may carry;
// single-line and vertical centring are always on.
enum TextFlag : int { DtCenter = 0x1, DtRight = 0x2 };

// A colour given as 0x00BBGGRR.
QColor colorFromBgr(quint32 bgr);

// Fills `rect` (bold font when asked, otherwise the painter's style), then draws `text` on one line,
// vertically centred, 2 pixels in from the left and right. The painter keeps the font, pen and
// brush set here.
void MyDrawText(QPainter *canvas, const QRect &rect, const QString &text, const QColor &fontColour,
                const QColor &fillColour, bool bold);
// As MyDrawText, with a button-face line along the bottom and up the right edge, and `flags`.
void ExDrawText(QPainter *canvas, const QRect &rect, const QString &text, const QColor &fontColour,
                const QColor &fillColour, bool bold, int flags);
// When width > 1, height > 1 and the source has pixels: converts the source to 24 bits per pixel
// under the wait cursor and returns true. The target is left to callers that resample.
bool CopyPicture(int width, int height, QImage *source, QImage *target);

} // namespace sharedkit
