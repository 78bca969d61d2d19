/*
 * Registers each stock document window with the command table under its class name, with a factory
 * that builds the window from the shared WindowContext. The scanner settings entry is registered
 * as a dialog, through TfrmScanSetup::run, instead of a child window.
 */
#include "documentwindows.h"

#include "commandtable.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmleadout.h"
#include "tfrmorder.h"
#include "tfrmscansetup.h"
#include "tfrmsendout.h"

// The factories ignore their int argument; each call makes a new window from the context alone.
void registerDocumentWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDuctIn"), // stock-in
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmDuctIn(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDuctInBack"), // stock-out
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmDuctInBack(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmLeadOut"), // production requisition
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmLeadOut(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmSendOut"), // production return
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmSendOut(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmOrder"), // customer order
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmOrder(c); }, {}});
    CommandTable::setDialog(QStringLiteral("ScanSetup"), &TfrmScanSetup::run); // scanner settings
}
