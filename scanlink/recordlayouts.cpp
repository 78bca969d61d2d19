#include "recordlayouts.h"

#include "gbk.h"
#include "programfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <array>
#include <cstdio>

namespace {

struct Field {
    int offset;
    int length; // -1: rest of the line
};

// temp.TXT: 客户代码, 序列号, 条码, 品种, 厚度, 道数, 样号, 地色, 规格, 价格, 客户名称, 厂家
constexpr std::array<Field, 12> kTempFields{{{0, 3},
                                             {4, 5},
                                             {10, 13},
                                             {24, 40},
                                             {65, 8},
                                             {74, 6},
                                             {81, 20},
                                             {102, 16},
                                             {119, 10},
                                             {130, 10},
                                             {141, 16},
                                             {158, -1}}};

// Sent RK.txt: 序列号, 条码, 品种, 厚度, 道数, 样号, 地色, 规格, 价格, 客户, 厂家
constexpr std::array<int, 11> kSendWidths{5, 13, 40, 8, 6, 20, 16, 10, 10, 16, 16};

const QByteArray kLineEnd("\r\n");

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

QByteArray trimRight(QByteArray bytes) {
    qsizetype n = bytes.size();
    while (n > 0 && isWhite(bytes.at(n - 1)))
        --n;
    bytes.truncate(n);
    return bytes;
}

// Start offsets of the characters of a GBK line (a lead byte starts a two-byte character).
QList<int> charStarts(const QByteArray &line) {
    QList<int> starts;
    for (int i = 0; i < line.size();) {
        starts.append(i);
        i += (kit::Gbk::isLeadByte(static_cast<unsigned char>(line.at(i))) && i + 1 < line.size()) ? 2 : 1;
    }
    starts.append(int(line.size()));
    return starts;
}

// The bytes of the characters that lie wholly within [offset, offset + length): a short or
// malformed line never yields half a character.
QByteArray slice(const QByteArray &line, const QList<int> &starts, int offset, int length) {
    const int end = length < 0 ? int(line.size()) : std::min<int>(offset + length, int(line.size()));
    int from = -1;
    int to = -1;
    for (int k = 0; k + 1 < starts.size(); ++k) {
        if (starts[k] >= offset && starts[k + 1] <= end) {
            if (from < 0)
                from = starts[k];
            to = starts[k + 1];
        }
    }
    return from < 0 ? QByteArray() : line.mid(from, to - from);
}

bool readWhole(const QString &path, QByteArray &content) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    content = f.readAll();
    return f.error() == QFileDevice::NoError;
}

} // namespace

QList<QByteArray> RecordLayouts::splitLines(const QByteArray &content) {
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    return lines;
}

QByteArray RecordLayouts::barcodeHeader() {
    return kit::Gbk::encode(u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家");
}

QByteArray RecordLayouts::barcodeLine(const QByteArray &tempLine) {
    const QList<int> starts = charStarts(tempLine);
    QByteArray out;
    for (size_t i = 0; i < kTempFields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += trimRight(slice(tempLine, starts, kTempFields[i].offset, kTempFields[i].length));
    }
    return out;
}

QByteArray RecordLayouts::sendLine(const QByteArray &typedLine) {
    // The last field takes the rest of the line, so that a typed comma shifts the fields but
    // loses no text.
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (size_t i = 0; i + 1 < kSendWidths.size(); ++i) {
        const qsizetype comma = typedLine.indexOf(',', from);
        if (comma < 0) {
            parts.append(typedLine.mid(from));
            from = typedLine.size() + 1;
            continue;
        }
        parts.append(typedLine.mid(from, comma - from));
        from = comma + 1;
    }
    parts.append(from <= typedLine.size() ? typedLine.mid(from) : QByteArray());

    QByteArray out;
    for (size_t i = 0; i < kSendWidths.size(); ++i) {
        QByteArray field = trimRight(parts.value(qsizetype(i)));
        if (field.size() < kSendWidths[i])
            field.append(QByteArray(kSendWidths[i] - field.size(), ' '));
        out += field;
        if (i + 1 < kSendWidths.size())
            out += ',';
    }
    return out;
}

QByteArray RecordLayouts::typedLine(const QStringList &values) {
    QByteArray out;
    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            out += ',';
        out += kit::Gbk::encode(values.value(i));
    }
    return out;
}

bool RecordLayouts::convertReceived(QString *error) {
    if (error)
        error->clear();
    const QString tempPath = kit::ProgramFolder::filePath(QStringLiteral("temp.TXT"));
    if (!QFileInfo(tempPath).isFile())
        return false;
    const QString barcodePath = kit::ProgramFolder::filePath(QStringLiteral("BARCODE.txt"));
    QByteArray content;
    if (!readWhole(tempPath, content)) {
        if (error)
            *error = QStringLiteral("无法读取文件 %1").arg(tempPath);
        return false;
    }
    QByteArray out = barcodeHeader() + kLineEnd;
    for (const QByteArray &line : splitLines(content)) {
        if (!line.isEmpty())
            out += barcodeLine(line) + kLineEnd;
    }
    // Written aside and put in place whole, so that a full disk never leaves a cut
    // BARCODE.txt behind; temp.TXT goes only once the barcodes are safe.
    QSaveFile save(barcodePath);
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(barcodePath);
        return false;
    }
    QFile::remove(tempPath);
    return true;
}

bool RecordLayouts::rewriteForSending(QString *error) {
    if (error)
        error->clear();
    const QString rkPath = kit::ProgramFolder::filePath(QStringLiteral("RK.TXT"));
    QByteArray content;
    if (!QFileInfo(rkPath).isFile() || !readWhole(rkPath, content))
        return false;
    QByteArray out;
    for (const QByteArray &line : splitLines(content))
        out += sendLine(line) + kLineEnd;

    const QString folder = kit::ProgramFolder::path();
    const QString staging = kit::ProgramFolder::filePath(QStringLiteral("TToF.txt"));
    QFile tmp(staging);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate) || tmp.write(out) != out.size() ||
        !tmp.flush()) {
        tmp.close();
        QFile::remove(staging);
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(staging);
        return false;
    }
    tmp.close();
    // rename() replaces RK.txt in one step: there is never a moment without the product list.
    const QString target = folder + QStringLiteral("RK.txt");
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(staging);
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(target);
        return false;
    }
    if (rkPath != target)
        QFile::remove(rkPath); // the list was spelled RK.TXT or Rk.txt
    return true;
}
