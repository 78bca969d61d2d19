#include "capturewindows.h"

#include "commandtable.h"
#include "tfrmcopy.h"

void registerCaptureWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmCopy"), // barcode import and stock check
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmCopy(c); }, {}});
}
