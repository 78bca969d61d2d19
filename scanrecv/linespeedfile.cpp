/*
 * Turns dt900.set in the program folder into a line speed, accepting only 38400 and falling back
 * to DefaultSpeed for anything else.
 */
#include "linespeedfile.h"

#include "programfolder.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QString kName = QStringLiteral("dt900.set");
}

int LineSpeedFile::parse(const QByteArray &bytes) {
    // Read as a number the way the terminal tools write it: leading blanks, an optional sign,
    // then digits up to the first other character.
    const QByteArray head = bytes.left(1024);
    qsizetype i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == '+' || head[i] == '-'))
        negative = head[i++] == '-';
    qint64 value = 0;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9' && value < 1000000000)
        value = value * 10 + (head[i++] - '0');
    if (negative)
        value = -value;
    // E.g. " 38400\r\n" gives 38400; "57600", "-38400" or "abc" give 19200.
    return value == 38400 ? 38400 : DefaultSpeed;
}

int LineSpeedFile::read(const QString &folder) {
    const QString path = kit::ProgramFolder::resolveCaseBlind(folder, kName);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return parse(file.read(1024));
    // A file that exists but will not open is left alone; only an absent one is written, and the
    // default is returned either way.
    if (!file.exists()) {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QByteArray::number(DefaultSpeed));
            out.commit();
        }
    }
    return DefaultSpeed;
}
