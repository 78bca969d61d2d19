#include "capturewindows.h"

#include "commandtable.h"
#include "tfrmcopy.h"
#include "tfrmlook.h"
#include "tfrmstocktake.h"
#include "tfrmuploads.h"

void registerCaptureWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmCopy"), // barcode import and stock check
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmCopy(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmLook"), // customer product browsing
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmLook(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmUploads"), // upload archive of scan files brought in
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmUploads(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmStocktake"), // stocktake with every difference explained
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmStocktake(c); }, {}});
}
