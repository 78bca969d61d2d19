/*
 * Registers TfrmManager with the command table under its class name; its factory builds a new
 * TfrmManager from the window context and ignores the int argument.
 */
#include "personnelwindows.h"

#include "commandtable.h"
#include "tfrmmanager.h"

void registerPersonnelWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmManager"), // personnel and organisation
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmManager(c); }, {}});
}
