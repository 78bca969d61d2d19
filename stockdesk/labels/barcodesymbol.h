#pragma once

#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
struct zint_symbol;

// One barcode encoded by libzint and drawn as vectors through QPainter. The symbol keeps its
// quiet zones; every module is a whole number of device dots wide, so the bars stay sharp
// whatever the printer's resolution.
class BarcodeSymbol {
public:
    BarcodeSymbol();
    ~BarcodeSymbol();
    BarcodeSymbol(const BarcodeSymbol &) = delete;
    BarcodeSymbol &operator=(const BarcodeSymbol &) = delete;

    // False with zint's reason in `error` when the symbology cannot carry the data.
    bool encode(int symbology, const QString &data, QString *error);

    // Size in modules, quiet zones included.
    int modulesWide() const { return wide_; }
    double modulesHigh() const { return high_; }
    // A one-row symbol whose bars stretch to any height (Code 128, EAN); otherwise the modules
    // stay square (QR Code, Data Matrix, PDF417).
    bool isLinear() const { return linear_; }
    // The text zint prints under the bars (EAN with its check digit).
    QString humanText() const { return text_; }

    // Module size in dots for a box of `boxWidth` x `boxHeight` dots: at most `wanted` dots
    // rounded to whole dots, smaller until the symbol fits; below one dot when even one dot is
    // too wide.
    double moduleFor(double wanted, double boxWidth, double boxHeight) const;
    // Paints the symbol with its top-left corner at `topLeft`, `module` dots a module; a linear
    // symbol's bars are `barHeight` dots high.
    void paint(QPainter &p, const QPointF &topLeft, double module, double barHeight) const;

private:
    zint_symbol *symbol_ = nullptr;
    double unit_ = 1; // vector units a module
    int wide_ = 0;
    double high_ = 0;
    bool linear_ = true;
    QString text_;
};
