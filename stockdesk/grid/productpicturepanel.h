#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolBar;
class QAction;

// The registry's picture panel, beside its list: zoom in steps of 10 % (Lanczos3 from the
// unscaled copy), quarter turns, mirrors, and dragging the picture with the mouse. Its title
// (what it shows) stands on its caption line.
class ProductPicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicturePanel(QWidget *parent = nullptr);

    // The title while no product is current.
    static QString emptyTitle() { return QStringLiteral("商品图片"); }

    // Shows `picture` at its natural size and keeps it as the unscaled copy; zoom level 50.
    void setPicture(const QImage &picture);
    void clearPicture();

    void zoomIn();
    void zoomOut();
    // "向左旋转" a quarter turn counter-clockwise, "向右旋转" clockwise.
    void rotateLeft();
    void rotateRight();
    void flipVertical();
    void flipHorizontal();
    void dragBy(const QPoint &distance);

    int zoom() const { return zoom_; }
    QImage shown() const { return shown_; }
    QImage original() const { return original_; }
    QPoint picturePosition() const;
    QLabel *statusLine() const { return status_; }
    QLabel *captionLine() const { return caption_; }
    QAction *switchAction() const { return switch_; }

    QSize sizeHint() const override { return {474, 377}; }

Q_SIGNALS:
    void switchPicture();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyZoom();
    void display(const QImage &image);

    QLabel *caption_;
    QToolBar *bar_;
    QScrollArea *area_;
    QWidget *canvas_;
    QLabel *picture_;
    QLabel *status_;
    QAction *switch_;
    QImage original_;
    QImage shown_;
    int zoom_ = 50;
    QPoint press_;
};
