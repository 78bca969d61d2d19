/*
 * Keeps the port and terminal-kind indices in an INI file in the generic configuration folder,
 * under the "settings/" group. Each read and each write opens the file anew.
 */
#include "linkprofile.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

int readIndex(const char *key, int last) {
    QSettings s(LinkProfile::filePath(), QSettings::IniFormat);
    bool ok = false;
    const int v = s.value(QStringLiteral("settings/") + QLatin1String(key), 0).toInt(&ok);
    // A missing, non-numeric or out-of-range value reads as 0. For example, ComPort=7 is past the
    // last index 3, so it reads as 0.
    return ok && v >= 0 && v <= last ? v : 0;
}

void writeIndex(const char *key, int value) {
    QSettings s(LinkProfile::filePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("settings/") + QLatin1String(key), value);
    // Synced at once, so the value is on disk even if the program stops right after.
    s.sync();
}

} // namespace

// Looked up on every use (not cached), so that the configuration folder in force counts.
QString LinkProfile::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/scanlink.ini");
}

int LinkProfile::comPort() {
    return readIndex("ComPort", 3);
}
void LinkProfile::setComPort(int index) {
    writeIndex("ComPort", index);
}
int LinkProfile::drive() {
    return readIndex("Drive", 1);
}
void LinkProfile::setDrive(int index) {
    writeIndex("Drive", index);
}
