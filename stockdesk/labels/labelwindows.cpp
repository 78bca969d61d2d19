#include "labelwindows.h"

#include "commandtable.h"
#include "tfrmcrtcode.h"

// Registers the batch barcode window in the command table under the name TfrmCrtCode, with a
// factory that builds a new window on each request.
void registerLabelWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmCrtCode"), // barcode batches and labels
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmCrtCode(c); }, {}});
}
