#pragma once

#include <QString>

class QWidget;

// How the holding area talks to a stock document window during a hand-over: choose the same
// warehouse, offer each barcode, end the hand-over.
class DocumentLink {
public:
    // The document's warehouse box to this position of its list (both lists hold tabPlace in the
    // same order).
    static void selectPlace(QWidget *document, int index);
    // A stock-out also gets the warehouse ID the barcode is to come from.
    static void accept(QWidget *document, const QString &barcode, bool stockOut, const QString &placeId);
    static void end(QWidget *document);
};
