#pragma once

#include <QString>

namespace kit {

// The program folder: where the programs live and keep Config.ini, BARCODE.txt, RK.txt, DB/,
// Images/, xls/ and the rest. STOCKDESK_HOME overrides the executable's folder; programs
// started from one of ours inherit it through the environment.
class ProgramFolder {
public:
    // Absolute folder with a trailing "/".
    static QString path();

    // Path of a file (or sub-path such as "DB/出库单.frf") of the program folder. An existing
    // entry is found whatever the letter case of each component; a missing one keeps the
    // spelling given, so creating it uses that spelling.
    static QString filePath(const QString &name);

    // Same lookup under any folder.
    static QString resolveCaseBlind(const QString &folder, const QString &name);

    // An outside program of the program folder, named as on Windows ("load.exe"): the suffix
    // ".exe" is dropped and the name looked up case-blind.
    static QString programPath(const QString &name);
};

} // namespace kit
