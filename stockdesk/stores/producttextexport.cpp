/*
 * Builds the registry's export lines and writes them to a file. textLine joins the fields with
 * commas and encodes them as GBK; terminalLine packs fixed byte widths with kit::Gbk::fitText
 * after terminalBarcode has accepted the barcode. write checks every barcode first for the
 * terminal format, then writes the lines into a QSaveFile in chunks and commits it with the
 * permissions from usualPermissions.
 */
#include "producttextexport.h"

#include "gbk.h"
#include "programfolder.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr int kBarcodeWidth = 13;

} // namespace

QByteArray ProductTextExport::textLine(const Row &row) {
    // The two commas after price make the empty field, and the last comma ends the line.
    const QString line = row.id + u',' + row.barcode + u',' + row.name + u',' + row.ply + u',' + row.dNumber +
                         u',' + row.typeNo + u',' + row.color + u',' + row.specs + u',' + row.price + u',' +
                         u',' + row.maker + u',';
    return kit::Gbk::encode(line);
}

QString ProductTextExport::terminalBarcode(const QString &barcode) {
    // A null barcode becomes an empty, non-null string, so a null result below can only mean
    // refusal.
    QString code = barcode.isNull() ? QStringLiteral("") : barcode;
    // Width is counted in GBK bytes, a double-byte character counting two; zeros go only while too
    // long: a 17-byte "0000123…" loses four, "0001" keeps them.
    while (kit::Gbk::encode(code).size() > kBarcodeWidth && code.startsWith(u'0'))
        code.remove(0, 1);
    return kit::Gbk::encode(code).size() > kBarcodeWidth ? QString() : code;
}

QByteArray ProductTextExport::terminalLine(const Row &row) {
    const QString barcode = terminalBarcode(row.barcode);
    if (barcode.isNull())
        return {};
    // 5+13+20+8+6+20+16+10+10+16+16 = 140 bytes of fields plus 10 commas make the 150-byte line.
    const QList<std::pair<QString, int>> fields = {
        {row.id, 5},     {barcode, kBarcodeWidth}, {row.name, 20},  {row.dNumber, 8},
        {row.specs, 6},  {row.chishu, 20},         {row.ply, 16},   {row.typeNo, 10},
        {row.maker, 10}, {QString(), 16},          {row.color, 16},
    };
    QByteArray line;
    line.reserve(150);
    for (const auto &[value, width] : fields) {
        if (!line.isEmpty())
            line += ',';
        line += kit::Gbk::fitText(value, width);
    }
    return line;
}

bool ProductTextExport::write(const QString &path, const QList<Row> &rows, bool terminal, QString *error,
                              qsizetype *unfitRow) {
    if (unfitRow)
        *unfitRow = -1;
    if (terminal) {
        // A cut barcode would name another item, or the same one for many: nothing is written.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (terminalBarcode(rows[i].barcode).isNull()) {
                if (unfitRow)
                    *unfitRow = i;
                if (error)
                    *error = QStringLiteral("条码%1（产品：%2）超过%3位，900文本放不下，没有导出。")
                                 .arg(rows[i].barcode, rows[i].name)
                                 .arg(kBarcodeWidth);
                return false;
            }
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write cancels the save, so the commit never replaces the target with a partial file.
    auto flush = [&](QByteArray &chunk) {
        if (chunk.isEmpty() || file.write(chunk) == chunk.size()) {
            chunk.clear();
            return true;
        }
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    QByteArray chunk;
    for (const Row &row : rows) {
        chunk += terminal ? terminalLine(row) : textLine(row);
        chunk += "\r\n";
        // Written out past 64 KiB, so a long list is never held whole in memory.
        if (chunk.size() > (1 << 16) && !flush(chunk))
            return false;
    }
    if (!flush(chunk))
        return false;
    // Set on the temporary file, so that the renamed file has them from its first moment.
    file.setPermissions(usualPermissions());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ProductTextExport::filePath() {
    return kit::ProgramFolder::filePath(QStringLiteral("Rk.txt"));
}

QFileDevice::Permissions ProductTextExport::usualPermissions() {
    // 022 stands where no umask can be read.
    unsigned mask = 022;
#ifdef Q_OS_UNIX
    // The umask can only be read by setting it; it is put back at once.
    const mode_t old = ::umask(022);
    ::umask(old);
    mask = old;
#endif
    QFileDevice::Permissions p;
    const std::pair<unsigned, QFileDevice::Permissions> bits[] = {
        {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup},
        {0004, QFileDevice::ReadOther},
        {0002, QFileDevice::WriteOther},
    };
    // Each permission is granted unless its bit is in the mask: umask 027 gives owner read and
    // write, group read, nothing for others.
    for (const auto &[bit, permission] : bits)
        if (!(mask & bit))
            p |= permission;
    return p;
}

bool ProductTextExport::giveUsualPermissions(const QString &path) {
    return QFile::setPermissions(path, usualPermissions());
}
