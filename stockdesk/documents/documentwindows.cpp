#include "documentwindows.h"

#include "commandtable.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmorder.h"

void registerDocumentWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDuctIn"), // stock-in
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmDuctIn(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmDuctInBack"), // stock-out
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmDuctInBack(c); }, {}});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmOrder"), // customer order
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmOrder(c); }, {}});
}
