/*
 * A side panel that shows one picture and lets the user zoom, rotate, flip and drag it.
 * `original_` keeps the picture as it was set. Zoom rescales from `original_`, while rotating and
 * flipping act on `shown_`, the picture as currently displayed; so a zoom after a rotation starts
 * again from `original_` and loses the rotation. display() is the one path that updates the label,
 * the canvas size and the status line. A drag moves the label inside the canvas by the mouse
 * distance between press and release.
 */
#include "productpicturepanel.h"

#include "deskkit.h"
#include "waitcursor.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QToolBar>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>

ProductPicturePanel::ProductPicturePanel(QWidget *parent) : QWidget(parent) {
    setMinimumWidth(240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setContentsMargins(6, 3, 6, 3);
    caption_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    layout->addWidget(caption_);
    // The title is set after `caption_` exists, because the title change event makes changeEvent
    // write the caption.
    setWindowTitle(emptyTitle());
    bar_ = new QToolBar(this);
    bar_->addAction(QStringLiteral("放大"), this, &ProductPicturePanel::zoomIn);
    bar_->addAction(QStringLiteral("缩小"), this, &ProductPicturePanel::zoomOut);
    bar_->addAction(QStringLiteral("向左旋转"), this, &ProductPicturePanel::rotateLeft);
    bar_->addAction(QStringLiteral("向右旋转"), this, &ProductPicturePanel::rotateRight);
    bar_->addAction(QStringLiteral("上下翻转"), this, &ProductPicturePanel::flipVertical);
    bar_->addAction(QStringLiteral("左右翻转"), this, &ProductPicturePanel::flipHorizontal);
    // The switch action is the only one kept in a member.
    switch_ = bar_->addAction(QStringLiteral("⇆"), this, &ProductPicturePanel::switchPicture);
    switch_->setToolTip(QStringLiteral("图片/色线"));
    layout->addWidget(bar_);

    area_ = new QScrollArea(this);
    area_->setBackgroundRole(QPalette::Dark);
    area_->setStyleSheet(QStringLiteral("QScrollArea { background: #808080; }"));
    // The canvas has no parent here. setWidget hands it to the scroll area, which then owns it.
    canvas_ = new QWidget;
    canvas_->setStyleSheet(QStringLiteral("background: #808080;"));
    picture_ = new QLabel(canvas_);
    picture_->installEventFilter(this);
    area_->setWidget(canvas_);
    // The canvas keeps the picture's size instead of the viewport's, so scroll bars appear for a
    // large picture and the label can be dragged across it.
    area_->setWidgetResizable(false);
    layout->addWidget(area_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
}

void ProductPicturePanel::display(const QImage &image) {
    shown_ = image;
    picture_->setPixmap(QPixmap::fromImage(image));
    picture_->resize(image.size());
    picture_->move(0, 0);
    // A null image still leaves the canvas at least 1 by 1. The status line reads, for example,
    // "800 x 600  50%".
    canvas_->resize(image.size().expandedTo(QSize(1, 1)));
    status_->setText(image.isNull()
                         ? QString()
                         : QStringLiteral("%1 x %2  %3%").arg(image.width()).arg(image.height()).arg(zoom_));
}

void ProductPicturePanel::setPicture(const QImage &picture) {
    original_ = picture;
    // The picture is shown at its own size. The reset only sets where the next zoom step starts:
    // zoomIn then scales `original_` to 60%.
    zoom_ = 50;
    display(picture);
}

void ProductPicturePanel::clearPicture() {
    original_ = QImage();
    picture_->clear();
    shown_ = QImage();
    status_->clear();
}

void ProductPicturePanel::applyZoom() {
    if (original_.isNull())
        return;
    // Scaling 800 by 600 at 60% gives 480 by 360. A result under 2 pixels on either side shows
    // nothing new, so a zoom of 0 leaves the picture as it is.
    const int w = int(std::lround(original_.width() * zoom_ / 100.0));
    const int h = int(std::lround(original_.height() * zoom_ / 100.0));
    if (w < 2 || h < 2)
        return;
    sharedkit::WaitCursor wait;
    QImage source = original_;
    QImage target;
    deskkit::CopyPicture(w, h, source, target);
    if (!target.isNull())
        display(target);
}

void ProductPicturePanel::zoomIn() {
    zoom_ += 10;
    applyZoom();
}

void ProductPicturePanel::zoomOut() {
    // From 10 the zoom drops to 0 and stays there. Further steps down change nothing, and the next
    // zoomIn goes back to 10.
    if (zoom_ > 0)
        zoom_ -= 10;
    applyZoom();
}

void ProductPicturePanel::rotateLeft() {
    // Acts on the displayed image, so turning twice gives 180 degrees. A later zoom starts again
    // from the unrotated original.
    if (!shown_.isNull())
        display(shown_.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(-90)));
}

void ProductPicturePanel::rotateRight() {
    if (!shown_.isNull())
        display(shown_.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(90)));
}

void ProductPicturePanel::flipVertical() {
    if (!shown_.isNull())
        display(shown_.convertToFormat(QImage::Format_RGB888).mirrored(false, true));
}

void ProductPicturePanel::flipHorizontal() {
    if (!shown_.isNull())
        display(shown_.convertToFormat(QImage::Format_RGB888).mirrored(true, false));
}

QPoint ProductPicturePanel::picturePosition() const {
    return picture_->pos();
}

void ProductPicturePanel::dragBy(const QPoint &distance) {
    // The label may be moved anywhere, including off the canvas.
    picture_->move(picture_->pos() + distance);
}

void ProductPicturePanel::changeEvent(QEvent *event) {
    // Keeps the bold caption in step with the window title.
    if (event->type() == QEvent::WindowTitleChange)
        caption_->setText(windowTitle());
    QWidget::changeEvent(event);
}

bool ProductPicturePanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == picture_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Only press and release are watched. The picture jumps once on release by the full
            // distance, rather than following the mouse.
            press_ = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragBy(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - press_);
        }
    }
    return QWidget::eventFilter(watched, event);
}
