#pragma once

#include <QString>

namespace kit {

// "COM1" to "COM4" stand for serial devices named in ports.ini of the program folder
// (section [ports]); without an entry they are /dev/ttyS0 to /dev/ttyS3. Any other name is
// taken as a device path as it stands.
class PortNames {
public:
    static QString devicePath(const QString &portName);
};

} // namespace kit
