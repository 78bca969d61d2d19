#include "shellwindows.h"

#include "capture/capturewindows.h"
#include "commandtable.h"
#include "documents/documentwindows.h"
#include "masterdata/masterdatawindows.h"

// Each subsystem registers its windows by the target their commands name in the command table
// (CommandTable::setChildWindow / setDialog). A target without a registration tells the user
// plainly that the command is not available yet.
void registerShellWindows() {
    registerCaptureWindows();
    registerDocumentWindows();
    registerMasterdataWindows();
}
