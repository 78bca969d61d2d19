#include "capturewindows.h"

#include "session/commandtable.h"
#include "tfrmcopy.h"

void registerCaptureWindows() {
    CommandTable::setChildWindow(QStringLiteral("TfrmCopy"),
                                 {false, [](QWidget *, int) -> QWidget * { return new TfrmCopy; }, {}});
}
