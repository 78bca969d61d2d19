#include "shellwindows.h"

#include "capturewindows.h"
#include "commandtable.h"
#include "databasebackup.h"
#include "documentwindows.h"
#include "labelwindows.h"
#include "masterdatawindows.h"
#include "personnelwindows.h"
#include "reportwindows.h"
#include "tfrmbookcheck.h"

// Each subsystem registers its windows by the target their commands name in the command table
// (CommandTable::setChildWindow / setDialog). A target without a registration tells the user
// plainly that the command is not available yet.
void registerShellWindows() {
    registerCaptureWindows();
    registerDocumentWindows();
    registerMasterdataWindows();
    registerLabelWindows();
    registerPersonnelWindows();
    registerReportWindows();
    CommandTable::setDialog(QStringLiteral("Backup"), &DatabaseBackup::run);  // 数据库备份
    CommandTable::setDialog(QStringLiteral("Restore"), &DatabaseBackup::run); // 数据库恢复
    CommandTable::setChildWindow(
        QStringLiteral("TfrmBookCheck"), // book check
        {false, [](const WindowContext &c, int) -> QWidget * { return new TfrmBookCheck(c); }, {}});
}
