#pragma once

#include "labellayout.h"
#include "labeltarget.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

// "标签预览": one label as it will print on the chosen printer (its resolution, its page), with
// zoom. It only shows: printing stays with the window that records what it prints.
class TfrmLabelPreview : public QDialog {
    Q_OBJECT
public:
    TfrmLabelPreview(const LabelLayout &layout, const QStringList &fields, const LabelTarget &target,
                     QWidget *parent = nullptr);
    ~TfrmLabelPreview() override;

    QPrintPreviewWidget *preview = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *btnZoomIn = nullptr;
    QPushButton *btnZoomOut = nullptr;
    QPushButton *btnFit = nullptr;
    QPushButton *btnClose = nullptr;

    const QStringList &fields() const { return fields_; }
    // Dots per inch the label is drawn at.
    int resolution() const;

private:
    LabelLayout layout_;
    QStringList fields_;
    std::unique_ptr<QPrinter> printer_;
};
