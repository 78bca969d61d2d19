/*
 * Paints a fixed-width raised panel: the cream inset and the gray shadow strips first, then the
 * frame's own raised edge over them.
 */
#include "billcard.h"

#include <QPainter>

BillCard::BillCard(QWidget *parent) : QFrame(parent) {
    setFixedWidth(520);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
}

// The painter lives in its own block and is closed before QFrame::paintEvent runs, so only one
// painter is active on the widget at a time.
void BillCard::paintEvent(QPaintEvent *event) {
    {
        QPainter p(this);
        const QRect inner = rect().adjusted(3, 3, -3, -3);
        p.fillRect(inner, QColor(255, 248, 226));
        p.fillRect(QRect(inner.right() - 2, inner.top() + 3, 3, inner.height() - 3), Qt::gray);
        p.fillRect(QRect(inner.left() + 3, inner.bottom() - 2, inner.width() - 3, 3), Qt::gray);
    }
    QFrame::paintEvent(event);
}
