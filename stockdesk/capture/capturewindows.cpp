#include "capturewindows.h"

#include "commandtable.h"
#include "tfrmcopy.h"

void registerCaptureWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmCopy"),
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmCopy(c); }, {}});
}
