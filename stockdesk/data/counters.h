#pragma once

#include "dmpublic.h"

#include <QDate>
#include <QString>

// The number counters of tabAuthor: document numbers proposed per year, the global document
// serial and the barcode serial. Raising a counter and reading its new value is one statement
// (UPDATE ... RETURNING), so that two workstations never receive the same value.
//
// Every call runs its statements on a query of its own through TdmPublic::run (traced, bound,
// never a box). A failure returns an empty text or false and leaves the reason in lastError().
class Counters {
public:
    enum Id {
        StockIn = 0,
        StockOut = 1,
        WholeSerial = 2,
        ProductionReturn = 3,
        ProductionRequisition = 4,
        BarcodeSerial = 5,
        Order = 7,
        // The book's movement sequence (YearNo ''), raised by MovementRule::lock() in every save
        // and delete of a document.
        MoveSerial = 8
    };

    // "RK-" for stock-in, "CK-" for stock-out and customer orders, empty for the others.
    static QString prefix(int id);
    // The year a document of that date counts in, as YearNo holds it: "2026".
    static QString yearOf(const QDate &date);
    // prefix + year + "-" + the sequence in five digits. A sequence past 99999 keeps all its
    // digits rather than being cut, so it cannot repeat an earlier number.
    static QString billNo(int id, const QString &year, qint64 sequence);
    // The barcode serial: the counter value modulo 10000000 in seven digits.
    static QString serialText(qint64 value);

    // MakeBillNo: the number proposed for a new stock-in, stock-out or order document of that
    // date. Creates the year's row (at 0) when there is none. Stock-in and stock-out numbers
    // only propose; an order number is used up at once.
    static QString MakeBillNo(int id, const QDate &date, TdmPublic *dm);

    // At the first save of a new document (counters 0, 1, 3, 4): raise the counter of the year
    // of the document date. A year without a row changes nothing; that is not a failure.
    static bool TakeYearCounter(int id, const QDate &date, TdmPublic *dm);

    // The next global document serial (counter 2) as text, for WholeNo.
    static QString NextWholeNo(TdmPublic *dm);

    // The next barcode serial (counter 5) in seven digits.
    static QString NextBarcodeSerial(TdmPublic *dm);

private:
    // Raises the counter rows selected by the condition and returns the highest new value, or
    // -1 on failure or when no row matched.
    static qint64 raise(TdmPublic *dm, const QString &where, const QVariantList &params);
};
