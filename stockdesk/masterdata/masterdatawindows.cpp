#include "masterdatawindows.h"

#include "commandtable.h"
#include "tfrm_product.h"

void registerMasterdataWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TFrm_Product"), // product registry
        {false, [](const WindowContext &c, int) -> QWidget * { return new TFrm_Product(c); }, {}});
}
