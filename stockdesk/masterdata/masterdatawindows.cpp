/*
 * Registers the master-data windows with CommandTable under their class names. The product
 * registry and the client window are built as child windows from the WindowContext. TfrmCode runs
 * as a modal dialog, and TfrmDBTab is a child window, and both take the command's integer as their
 * kind.
 */
#include "masterdatawindows.h"

#include "commandtable.h"
#include "messageservice.h"
#include "tfrm_client.h"
#include "tfrm_product.h"
#include "tfrmcode.h"
#include "tfrmdbtab.h"

void registerMasterdataWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TFrm_Product"), // product registry
        {false, [](const WindowContext &c, int) -> QWidget * { return new TFrm_Product(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TFrm_client"), // clients
        {false, [](const WindowContext &c, int) -> QWidget * { return new TFrm_client(c); }, {}});
    // The dialog lives on the stack, so exec blocks until it closes and the dialog is destroyed
    // when the lambda returns.
    CommandTable::setDialog(QStringLiteral("TfrmCode"), // code lists, by TypeID
                            [](const WindowContext &c, int kind) {
                                TfrmCode dialog(*c.dm, kind, c.mainWindow);
                                MessageService::instance().exec(dialog);
                            });
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDBTab"), // suppliers, warehouses and the journals, one window a kind
        {true, [](const WindowContext &c, int kind) -> QWidget * { return new TfrmDBTab(c, kind); }, {}});
}
