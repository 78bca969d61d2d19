#pragma once

#include <QString>

namespace kit {

// --version and --help of the programs, answered before any window (or display) is needed.
// Returns the exit code when one of them was asked for, else -1 and the program goes on.
//
//     if (const int code = kit::answerInfoOptions(argc, argv, "scanlink", help); code >= 0)
//         return code;
int answerInfoOptions(int argc, char *argv[], const char *program, const QString &help);

// The version of this build ("1.0").
QString programVersion();

} // namespace kit
