/*
 * Builds the command lines for the receive and send programs in the program folder. Each gets the
 * port as "COM" plus index + 1, so index 0 becomes COM1, and the program folder as its working
 * directory. run() starts the child with its output and input forwarded to this process, then
 * blocks until it exits.
 */
#include "outsideprogram.h"

#include "programfolder.h"

#include <QProcess>

OutsideProgram OutsideProgram::receiver(int comPort) {
    const QString folder = kit::ProgramFolder::path();
    return {kit::ProgramFolder::programPath(QStringLiteral("scanrecv.exe")),
            {QStringLiteral("COM%1").arg(comPort + 1)},
            folder};
}

OutsideProgram OutsideProgram::sender(int comPort) {
    const QString folder = kit::ProgramFolder::path();
    // COM1 and COM2 send the product list, COM3 and COM4 every file of the folder.
    const QString files = comPort <= 1 ? QStringLiteral("RK.TXT") : QStringLiteral("*.*");
    return {kit::ProgramFolder::programPath(QStringLiteral("scansend.exe")),
            {files, folder, QStringLiteral("COM%1").arg(comPort + 1)},
            folder};
}

bool OutsideProgram::run() const {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    // A timeout of -1 waits without limit. Only a failed start returns false; the exit code is
    // never examined.
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}
