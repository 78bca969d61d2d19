/*
 * Answers --version and --help by printing to standard output before the program starts its real
 * work. The version text comes from the STOCKDESK_VERSION macro, which is set at build time.
 */
#include "programinfo.h"

#include <cstdio>
#include <cstring>

namespace kit {

QString programVersion() {
    return QStringLiteral(STOCKDESK_VERSION);
}

int answerInfoOptions(int argc, char *argv[], const char *program, const QString &help) {
    // Options are checked in argv order and the first match wins, so "--help --version" prints
    // only the help.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, programVersion().toUtf8().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", help.toUtf8().constData());
            return 0;
        }
    }
    return -1;
}

} // namespace kit
