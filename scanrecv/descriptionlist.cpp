/*
 * Holds the rezin.dat lines, each cut to LineBytes GBK bytes, and turns a received file name into
 * the description that follows it on its line.
 */
#include "descriptionlist.h"

#include "gbk.h"
#include "programfolder.h"

#include <QFile>

void DescriptionList::setLines(const QStringList &lines) {
    lines_.clear();
    for (const QString &line : lines)
        lines_ << kit::Gbk::decode(kit::Gbk::cutBytes(kit::Gbk::encode(line), LineBytes));
}

void DescriptionList::load(const QString &folder) {
    lines_.clear();
    QFile file(kit::ProgramFolder::resolveCaseBlind(folder, QStringLiteral("rezin.dat")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Lines end at LF; an empty piece after the last LF is dropped, and one CR before each LF is
    // chopped below.
    QList<QByteArray> raw = file.readAll().split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    QStringList lines;
    for (QByteArray &line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << kit::Gbk::decode(line);
    }
    setLines(lines);
}

QString DescriptionList::describe(QString &name) const {
    if (lines_.isEmpty())
        return name;
    const QString received = name;
    // Capitals for ASCII letters only: the names are the terminal's 8.3 names.
    for (QChar &c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    for (const QString &line : lines_) {
        // The first line starting with the capitalised name wins: for "rk.txt" the line
        // "RK.TXTstock" gives "stock", cut to DescriptionBytes GBK bytes.
        if (line.startsWith(name))
            return kit::Gbk::decode(
                kit::Gbk::cutBytes(kit::Gbk::encode(line.mid(name.size())), DescriptionBytes));
    }
    return received;
}
