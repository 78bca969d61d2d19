#include "reportwindows.h"

#include "commandtable.h"
#include "tfrmstorage.h"

void registerReportWindows() {
    CommandTable::setChildWindow(
        QStringLiteral("TfrmStorage"), // inventory reports, one window a kind
        {true, [](const WindowContext &c, int kind) -> QWidget * { return new TfrmStorage(c, kind); },
         [](QWidget *w, int kind) {
             // The command again: the report is computed anew with the window's dates.
             if (auto *report = qobject_cast<TfrmStorage *>(w))
                 report->SetUpKind(kind);
         }});
}
