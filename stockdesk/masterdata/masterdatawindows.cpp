#include "masterdatawindows.h"

#include "commandtable.h"
#include "tfrm_product.h"
#include "tfrmdbtab.h"

void registerMasterdataWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TFrm_Product"), // product registry
        {false, [](const WindowContext &c, int) -> QWidget * { return new TFrm_Product(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDBTab"), // suppliers, warehouses and the journals, one window a kind
        {true, [](const WindowContext &c, int kind) -> QWidget * { return new TfrmDBTab(c, kind); }, {}});
}
