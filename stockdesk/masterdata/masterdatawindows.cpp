#include "masterdatawindows.h"

#include "session/commandtable.h"
#include "tfrm_product.h"

void registerMasterdataWindows() {
    CommandTable::setChildWindow(QStringLiteral("TFrm_Product"),
                                 {false, [](QWidget *, int) -> QWidget * { return new TFrm_Product; }, {}});
}
