#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <Qt>

// A label layout: the size of one label and where its four fields and any fixed captions go. The
// layouts live in the program folder as QvTecLib.ini (made barcodes) and QvTecLib2.ini (a typed
// barcode); the format is the project's own:
//
//     ; comment (";" or "#" at the start of a line, or ";" after a blank inside one)
//     [Label]
//     Width = 60              ; label width, mm
//     Height = 40             ; label height, mm
//     Font = DejaVu Sans, Noto Sans CJK SC   ; font families tried in order (default as here)
//     FontSize = 8            ; points
//
//     [Field1]                ; Field1 .. Field4: the values set by field number
//     Type = Barcode          ; Barcode (default) or Text
//     Symbology = Code128     ; Code128 (default), Code128B, GS1-128, Code39, Code93, EAN13, UPCA,
//                             ; ITF, ITF14, Codabar, QRCode, DataMatrix, PDF417, or a zint number
//     X = 3                   ; left edge of the field's box, mm from the label's left edge
//     Y = 2.5                 ; top edge, mm from the label's top edge
//     Width = 54              ; width of the box, mm (default: up to the label's right edge)
//     BarHeight = 10          ; height of the bars, mm (a 2-D symbol fits in Width x BarHeight)
//     ModuleWidth = 0.25      ; narrowest bar, mm: an upper bound, rounded down to whole printer
//                             ; dots and narrowed further until the symbol fits the box
//     HumanReadable = Yes     ; the symbol's text under the bars (default No)
//     Align = Center          ; Left (default), Center or Right inside the box
//     Font = ...              ; font of the text, default from [Label]
//     FontSize = 9            ; points, default from [Label]
//     Bold = No
//
//     [Caption1]              ; Caption1, Caption2, ...: a fixed text, keys as a Text field
//     Text = "条码："          ; double quotes keep blanks and ";" in a value
//
// A barcode's box holds the symbol with its quiet zones, so a box may touch the label's edge. A
// text field draws its value on one line, narrowed to fit its box. Every box must lie inside the
// label; a barcode's box is BarHeight high, plus one line of text with HumanReadable, and a text
// box one line (FontSize x 1.25) high.
//
// Files are UTF-8 (a byte order mark is allowed); a file that is not valid UTF-8 is read as GBK.
// Section and key names ignore letter case. An unknown section or key, a missing or unreadable
// number, and a box outside the label make the file broken: loading it fails with a message
// naming the file and the line.
struct LabelLayout {
    struct Item {
        enum Kind { Barcode, Text };
        Kind kind = Barcode;
        int field = 0; // 1..4; 0 for a caption
        QString text;  // a caption's fixed text
        int symbology = 20;
        QString symbologyName = QStringLiteral("Code128");
        double x = 0;
        double y = 0;
        double width = 0;
        double barHeight = 10;
        double moduleWidth = 0.25;
        bool humanReadable = false;
        QStringList fontFamilies;
        double fontSize = 8;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeft;
        int line = 0; // line of the section's header in the file

        // Height of one line of text in mm.
        double textHeight() const { return fontSize * 25.4 / 72.0 * 1.25; }
        // Height of the whole box in mm.
        double height() const;
    };

    QString fileName; // the file's name, for messages
    double width = 0; // mm
    double height = 0;
    QList<Item> items;

    // Reads a layout file. False with a message in `error` when it is missing or broken; `out` is
    // then left as it was.
    static bool load(const QString &path, LabelLayout *out, QString *error);
    // The same from the file's bytes; `fileName` names it in messages.
    static bool parse(const QByteArray &bytes, const QString &fileName, LabelLayout *out, QString *error);

    // The zint symbology of a name (or number) from the list above, 0 when unknown.
    static int symbologyOf(const QString &name);
    // The font families a label falls back to.
    static QStringList defaultFonts();
};
