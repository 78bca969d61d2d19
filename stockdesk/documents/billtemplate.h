#pragma once

#include <QList>
#include <QString>

// A document template of the program folder's DB/ (files ending in .frf): a UTF-8 text file
// with four sections. Lengths are millimetres; "#" starts a comment line.
//
//   [page]                     size = A4|A5|B5|Letter, orientation = portrait|landscape,
//                              margin = 15, font = <family>[, <fallback family>...]
//   [header]                   items placed from the top of every page
//   [band]                     height = 7, top = 40; items placed from the top of each row
//   [footer]                   items placed below the last row, on the last page
//
// An item is one line:   kind x y w h [options] | text
//   kind     text (plain), box (text in a ruled cell), line (from x,y to x+w,y+h)
//   options  align=left|center|right, size=<points>, bold, spacing=<letter spacing in points>
//   text     with variables in square brackets, [LibInNo]; names are case-blind. [#] in the band
//            is the row's number counted from 1; "[[" stands for "[".
class BillTemplate {
public:
    struct Item {
        enum Kind { Text, Box, Line } kind = Text;
        double x = 0, y = 0, w = 0, h = 0;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        double size = 10;
        bool bold = false;
        double spacing = 0;
        QString text;
    };

    QString pageSize = QStringLiteral("A4");
    bool landscape = false;
    double margin = 15;
    QString font;
    double bandTop = -1; // -1: right below the header's lowest item
    double bandHeight = 7;
    QList<Item> header, band, footer;

    // False with the reason (file and line) when the file cannot be read or is malformed.
    static bool load(const QString &path, BillTemplate *out, QString *error);
    static bool parse(const QString &text, BillTemplate *out, QString *error);

    // The lowest edge of a list of items.
    static double bottomOf(const QList<Item> &items);
};
