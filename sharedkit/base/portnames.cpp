/*
 * Maps a port name to a device path. "COM1" to "COM4", in any letter case, are looked up in
 * ports.ini; other names are returned trimmed and otherwise as given.
 */
#include "portnames.h"

#include "programfolder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace kit {

QString PortNames::devicePath(const QString &portName) {
    static const QRegularExpression com(QStringLiteral("^COM([1-4])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString name = portName.trimmed();
    const auto m = com.match(name);
    if (!m.hasMatch())
        return name;
    // The regular expression allows only digits 1 to 4, so n is 1 to 4. For example, " com2 "
    // gives n = 2.
    const int n = m.captured(1).toInt();
    QString mapped;
    const QString ini = ProgramFolder::filePath(QStringLiteral("ports.ini"));
    if (QFileInfo::exists(ini)) {
        QSettings s(ini, QSettings::IniFormat);
        mapped = s.value(QStringLiteral("ports/COM%1").arg(n)).toString().trimmed();
    }
    // If there is no ini file or no [ports] COM2 entry, n = 2 becomes "/dev/ttyS1", because device
    // numbers start at 0.
    return mapped.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : mapped;
}

} // namespace kit
