#pragma once

#include <QString>
#include <QStringList>

// The outside programs of the DT900 terminal: scanrecv to receive, scansend to send. Each is
// taken from the program folder and started there without a shell; the caller waits for it.
class OutsideProgram {
public:
    QString program;
    QStringList arguments;
    QString workingFolder;

    // comPort 0..3 for COM1..COM4.
    static OutsideProgram receiver(int comPort);
    static OutsideProgram sender(int comPort);

    // Starts the program and waits until it has ended; false when it could not be started.
    bool run() const;
};
