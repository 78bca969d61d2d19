#pragma once

#include <QString>

// scanlink's private profile: an INI file named after the program in the user's configuration
// folder, section "settings". Each value is written the moment it changes.
class LinkProfile {
public:
    static QString filePath();

    static int comPort(); // 0..3 for COM1..COM4
    static void setComPort(int index);
    static int drive(); // 0 DT900, 1 DT300
    static void setDrive(int index);
};
