#pragma once

#include <QString>

namespace kit {

// The program folder: where the programs keep Config.ini, BARCODE.txt, RK.txt, DB/, Images/,
// xls/ and the rest. STOCKDESK_HOME wins; programs started from one of ours inherit it through
// the environment. Otherwise it is the executable's folder (a build folder, a copy unpacked in a
// folder of one's own), unless the programs are installed: then it is the user's data folder
// (~/.local/share/stockdesk), seeded from the shipped files in <prefix>/share/stockdesk.
class ProgramFolder {
public:
    // Absolute folder with a trailing "/".
    static QString path();

    // The program folder of an executable in `exeFolder`, when STOCKDESK_HOME is not set. An
    // installed one's user folder is created and given the shipped files it lacks (never one the
    // user has changed); false in `seeded` with `error` when that failed.
    static QString forExecutableFolder(const QString &exeFolder, bool *seeded = nullptr,
                                       QString *error = nullptr);

    // Copies every file under `from` that `to` lacks, keeping the folders; files already in
    // `to` are left as they are.
    static bool seed(const QString &from, const QString &to, QString *error = nullptr);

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
