#pragma once

#include <QString>

class TscPrinter;

// The staff badge on the TSC label printer: the logo, three lines of text and the barcode on a
// 60 mm x 26.8 mm label, as the maker's library is called for it. No widgets.
class StaffBadge {
public:
    static QString printerName() { return QStringLiteral("TSC TTP/TDP-243(E)"); }
    // "BarCode/LGO.PCX" of the program folder.
    static QString logoPath();
    // Opens the printer, builds the badge and sends it. False with the reason in `error` when the
    // printer cannot be reached, the logo is no PCX picture or the job does not go out; nothing
    // reaches the printer then.
    static bool print(TscPrinter &printer, const QString &logo, const QString &barcode, const QString &name,
                      const QString &orgName, QString *error);
};
