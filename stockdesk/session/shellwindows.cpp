#include "shellwindows.h"

#include "commandtable.h"

// Windows register here by the target their commands name in the command table, for example
//
//   CommandTable::setChildWindow(u"TfrmDuctIn"_qs,
//                                {false, [](QWidget *, int) { return new TfrmDuctIn; }, {}});
//   CommandTable::setDialog(u"TfrmCode"_qs,
//                           [](QWidget *main, int kind) { TfrmCode::execute(main, kind); });
//
// A target without a registration tells the user plainly that the command is not available yet.
void registerShellWindows() {}
