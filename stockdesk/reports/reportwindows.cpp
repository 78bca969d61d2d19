#include "reportwindows.h"

#include "commandids.h"
#include "commandtable.h"
#include "listgrid.h"
#include "messageservice.h"
#include "shellservices.h"
#include "tfrmitemhistory.h"
#include "tfrmstockoverview.h"
#include "tfrmstorage.h"

namespace {

// The working window that holds the list, when it reaches a main window whose account may use
// the item history (the row menu is a way into that command, so it asks for its permission).
MdiWindow *holderOf(const ListGrid *grid) {
    for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget())
        if (auto *holder = qobject_cast<MdiWindow *>(w))
            return holder->shell() && holder->shell()->mayUse(CommandId::ItemHistory) ? holder : nullptr;
    return nullptr;
}

// 单品追溯 from the row menu of any list with a barcode column: the item history of the window that
// holds the list opens (or comes forward) with that barcode.
void showItemHistory(ListGrid *grid, const QString &barcode) {
    MdiWindow *holder = holderOf(grid);
    if (!holder)
        return;
    QString why;
    auto *history = holder->shell()->openWindowAs<TfrmItemHistory>(CommandId::ItemHistory, &why);
    if (!history) {
        if (!why.isEmpty())
            MessageService::warn(holder, why);
        return;
    }
    history->showBarcode(barcode);
}

} // namespace

void registerReportWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmStorage"), // inventory reports, one window a kind
        {true, [](const WindowContext &c, int kind) -> QWidget * { return new TfrmStorage(c, kind); },
         [](QWidget *w, int) {
             // The command again: the report is computed anew with the window's dates (one window
             // a kind), over the whole stock again whatever a bar of the stock overview chose.
             if (auto *report = qobject_cast<TfrmStorage *>(w))
                 report->showStockOf({});
         }});
    CommandTable::setChildWindow(
        QStringLiteral("TfrmStockOverview"), // stock overview with charts
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmStockOverview(c); },
         [](QWidget *w, int) {
             if (auto *overview = qobject_cast<TfrmStockOverview *>(w))
                 overview->refresh();
         }});
    CommandTable::setChildWindow(
        QStringLiteral("ItemHistory"), // item history
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmItemHistory(c); }, {}});
    ListGrid::setBarcodeAction(QStringLiteral("单品追溯"), &showItemHistory,
                               [](const ListGrid *grid) { return holderOf(grid) != nullptr; });
}
