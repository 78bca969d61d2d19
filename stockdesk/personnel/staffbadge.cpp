/*
 * Prints a staff badge on the TSC printer through the maker's command calls: open the port, set up
 * the label, download the logo, place it with the three text lines and the barcode, print one
 * label, and close the port.
 */
#include "staffbadge.h"

#include "programfolder.h"
#include "tscprinter.h"

using namespace Qt::StringLiterals;

QString StaffBadge::logoPath() {
    return kit::ProgramFolder::filePath(u"BarCode/LGO.PCX"_s);
}

bool StaffBadge::print(TscPrinter &printer, const QString &logo, const QString &barcode, const QString &name,
                       const QString &orgName, QString *error) {
    if (!printer.openport(printerName())) {
        *error = printer.lastError();
        return false;
    }
    // Sets the label size and print settings in the maker's argument order; the printer's buffer
    // is cleared next.
    printer.setup(u"60"_s, u"26.8"_s, u"3"_s, u"13"_s, u"0"_s, u"0"_s, u"0"_s);
    printer.clearbuffer();
    // The logo is stored on the printer under the name LGO.PCX, which the PUTPCX command below
    // places.
    if (!printer.downloadpcx(logo, u"LGO.PCX"_s)) {
        *error = printer.lastError();
        return false; // the stream never leaves: no half badge
    }
    printer.sendcommand(u"PUTPCX 220,50,\"LGO.PCX\""_s);
    const QString face = u"標楷體"_s;
    printer.windowsfont(45, 50, 28, 0, 0, 0, face, u"编号："_s + barcode);
    printer.windowsfont(45, 80, 28, 0, 0, 0, face, u"姓名："_s + name);
    printer.windowsfont(45, 115, 28, 0, 0, 0, face, u"部门："_s + orgName);
    printer.barcode(u"45"_s, u"150"_s, u"128"_s, u"50"_s, u"0"_s, u"0"_s, u"2"_s, u"4"_s, barcode);
    printer.printlabel(u"1"_s, u"1"_s);
    // A port that does not close counts as a failed print.
    if (!printer.closeport()) {
        *error = printer.lastError();
        return false;
    }
    return true;
}
