/*
 * Shows one label exactly as it will print, in a dialog with zoom buttons. A high-resolution
 * printer is set up for the chosen target, and its page is set to the label's size. The preview
 * widget asks for a drawing whenever it rebuilds its pages, and LabelRenderer draws the label at
 * that printer's resolution. Nothing is printed from here.
 */
#include "tfrmlabelpreview.h"

#include "labelrenderer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmLabelPreview::TfrmLabelPreview(const LabelLayout &layout, const QStringList &fields,
                                   const LabelTarget &target, QWidget *parent)
    : QDialog(parent), layout_(layout), fields_(fields) {
    setObjectName(u"TfrmLabelPreview"_s);
    setWindowTitle(u"标签预览"_s);
    // The named printer is used only when the target is not PDF and the printer is installed now.
    // Otherwise the default printer is used. For example, a remembered printer that has since been
    // removed previews at the default printer's resolution.
    if (!target.isPdf() && QPrinterInfo::availablePrinterNames().contains(target.printer))
        printer_ =
            std::make_unique<QPrinter>(QPrinterInfo::printerInfo(target.printer), QPrinter::HighResolution);
    else
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The label page has to be set before the preview widget exists, so that its first drawing
    // already uses the label's size in millimetres.
    LabelTarget::setLabelPage(*printer_, QSizeF(layout_.width, layout_.height));

    preview = new QPrintPreviewWidget(printer_.get(), this);
    preview->setObjectName(u"preview"_s);
    // This runs each time the preview rebuilds its pages. Passing the printer's resolution lets
    // the renderer turn millimetres into the same dots the real print would use.
    connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *pr) {
        QPainter p(pr);
        LabelRenderer::paint(p, layout_, fields_, pr->resolution());
    });
    // resolution() reads printer_, so this text can only be built once printer_ has been created
    // and its page set.
    lblInfo = new QLabel(u"%1：%2 × %3 毫米，%4 dpi，%5"_s.arg(layout_.fileName)
                             .arg(layout_.width)
                             .arg(layout_.height)
                             .arg(resolution())
                             .arg(target.describe()),
                         this);
    lblInfo->setObjectName(u"lblInfo"_s);
    btnZoomIn = new QPushButton(u"放大"_s, this);
    btnZoomOut = new QPushButton(u"缩小"_s, this);
    btnFit = new QPushButton(u"适合窗口"_s, this);
    btnClose = new QPushButton(u"关闭"_s, this);
    btnClose->setDefault(true);
    // With preview as the context object, the connection ends together with the preview widget.
    connect(btnZoomIn, &QPushButton::clicked, preview, [this] { preview->zoomIn(); });
    connect(btnZoomOut, &QPushButton::clicked, preview, [this] { preview->zoomOut(); });
    connect(btnFit, &QPushButton::clicked, preview, &QPrintPreviewWidget::fitInView);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblInfo, 1);
    buttons->addWidget(btnZoomIn);
    buttons->addWidget(btnZoomOut);
    buttons->addWidget(btnFit);
    buttons->addWidget(btnClose);
    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->addWidget(preview, 1);
    layoutBox->addLayout(buttons);
    resize(760, 560);
    // This switches the preview to fit mode after the starting size is set, so the whole label is
    // visible when the dialog opens.
    preview->fitInView();
}

TfrmLabelPreview::~TfrmLabelPreview() = default;

// The dots per inch of printer_ in high-resolution mode. This is the value shown in lblInfo and
// passed to the renderer.
int TfrmLabelPreview::resolution() const {
    return printer_->resolution();
}
