/*
 * A label-printer library that collects printer commands into one byte stream in memory and sends
 * it as a single job. openport() picks the destination: the port from the program folder's
 * settings file when it applies to this printer, or else a CUPS queue found by queueFor(). Each
 * later call appends to stream_ through add(), which drops everything unless the port is open.
 * Text is drawn into a 1-bit bitmap rather than sent as printer fonts. closeport() writes the
 * stream to the device or file, or submits it as a raw CUPS job, and leaves the port closed.
 */
#include "tscprinter.h"

#include "gbk.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QSettings>
#include <QTransform>

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace {

// Every command is GBK-encoded and ends with CR LF.
QByteArray line(const QString &command) {
    return kit::Gbk::encode(command) + "\r\n";
}

// A text argument of a command: in double quotes, a quote inside written as \["].
QString quoted(const QString &text) {
    // Example: 5" wide becomes "5\["] wide", and then the whole text is placed in double quotes.
    QString inner = text;
    inner.replace(u'"', u"\\[\"]"_s);
    return u'"' + inner + u'"';
}

QList<TscPrinter::Queue> cupsQueues() {
    cups_dest_t *dests = nullptr;
    // CUPS allocates the array of destinations. Each needed value is copied into a QString before
    // cupsFreeDests releases it, because the option strings live inside that array.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QList<TscPrinter::Queue> queues;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t &d = dests[i];
        if (d.instance)
            continue; // an instance is the same queue with other options
        auto option = [&d](const char *name) {
            // A queue that lacks an option yields an empty text, so queueFor() simply never
            // matches on it.
            return QString::fromUtf8(cupsGetOption(name, d.num_options, d.options));
        };
        queues.append({QString::fromUtf8(d.name), option("printer-info"), option("printer-make-and-model")});
    }
    cupsFreeDests(count, dests);
    return queues;
}

bool cupsSendRaw(const QString &queue, const QByteArray &data, QString *error) {
    const QByteArray name = queue.toUtf8();
    // The job is created on the default server. A job id of 0 means the server refused, and the
    // reason is taken from CUPS's last error.
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), "StockDesk TSPL", 0, nullptr);
    if (job == 0) {
        *error = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    // Raw format makes the server pass the bytes to the printer unfiltered. Starting the document,
    // writing the data and finishing must all succeed in this order. If any step fails, the job is
    // cancelled so that a half-sent job does not stay in the queue.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, "label", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) !=
            HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK) {
        *error = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return false;
    }
    return true;
}

} // namespace

TscPrinter::~TscPrinter() = default;

QString TscPrinter::portSettingsPath() {
    return kit::ProgramFolder::filePath(u"TscPort.ini"_s);
}

// Returns false so that callers can report and return in one statement.
bool TscPrinter::fail(const QString &why) {
    error_ = why;
    return false;
}

// When the port is not open, bytes are dropped. This is how every call after a failed openport()
// does nothing.
void TscPrinter::add(const QByteArray &bytes) {
    if (open_)
        stream_ += bytes;
}

// Everything from an earlier job is cleared first, so each openport() begins a new, empty stream.
bool TscPrinter::openport(const QString &printer) {
    open_ = false;
    stream_.clear();
    error_.clear();
    printer_ = printer;
    devicePath_.clear();
    destination_.clear();
    const QString settings = portSettingsPath();
    if (QFileInfo::exists(settings)) {
        QSettings ini(settings, QSettings::IniFormat);
        // QSettings splits an unquoted value that contains commas into a list. Joining with ", "
        // gives back the written text, so "A, B" is read as "A, B".
        const QString forPrinter = ini.value(u"TSC/Printer"_s).toStringList().join(u", "_s).trimmed();
        const QString port = ini.value(u"TSC/Port"_s).toStringList().join(u", "_s).trimmed();
        // The settings port applies only when a port is set and the Printer value is empty or
        // exactly equal to the name, case-sensitive. In every other case the CUPS lookup follows.
        if (!port.isEmpty() && (forPrinter.isEmpty() || forPrinter == printer)) {
            const QFileInfo info(port);
            // A path that exists must be writable. A path that does not exist yet is accepted when
            // its folder exists and is writable, because closeport() will create the file.
            const bool writable = info.exists() ? info.isWritable()
                                                : QFileInfo(info.absolutePath()).isDir() &&
                                                      QFileInfo(info.absolutePath()).isWritable();
            if (!writable)
                return fail(u"标签打印机“%1”不能连接：端口 %2 不能写入。"_s.arg(
                    printer, QDir::toNativeSeparators(port)));
            // A non-empty devicePath_ is what makes closeport() write to a file instead of CUPS.
            devicePath_ = port;
            destination_ = port;
            open_ = true;
            return true;
        }
    }
    // The CUPS queue list is read again on every openport(), so queues added since the last job
    // are found.
    const QString queue = queueFor(printer, cupsQueues());
    if (queue.isEmpty())
        return fail(u"标签打印机“%1”不能连接：没有这个名字的打印队列，也没有哪个队列的说明或型号是这个名字，"
                    u"%2 也没有为它指定端口。"_s.arg(printer, QFileInfo(settings).fileName()));
    // The "cups:" prefix has five characters, which closeport() strips with mid(5) to get the
    // queue name back.
    destination_ = u"cups:"_s + queue;
    open_ = true;
    return true;
}

QString TscPrinter::queueFor(const QString &printer, const QList<Queue> &queues) {
    // Queue names are compared exactly. Descriptions and makes and models are compared trimmed and
    // without regard to letter case. Example: for the printer "Shelf Label", a queue with the
    // description "shelf label " matches.
    const QString wanted = printer.trimmed();
    if (wanted.isEmpty())
        return {};
    // The passes are separate, so an exact name anywhere in the list wins over a description match
    // in an earlier queue.
    for (const Queue &q : queues)
        if (q.name == wanted)
            return q.name;
    auto same = [&wanted](const QString &text) {
        return text.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    for (const Queue &q : queues)
        if (same(q.description))
            return q.name;
    for (const Queue &q : queues)
        if (same(q.makeAndModel))
            return q.name;
    return {};
}

void TscPrinter::setup(const QString &widthMm, const QString &heightMm, const QString &speed,
                       const QString &density, const QString &sensor, const QString &gapMm,
                       const QString &offsetMm) {
    add(line(u"SIZE %1 mm, %2 mm"_s.arg(widthMm, heightMm)));
    add(line(u"SPEED "_s + speed));
    add(line(u"DENSITY "_s + density));
    // Only "1", after trimming, selects the black-mark sensor. Any other value, including an empty
    // one, gives GAP.
    if (sensor.trimmed() == u"1")
        add(line(u"BLINE %1 mm, %2 mm"_s.arg(gapMm, offsetMm)));
    else
        add(line(u"GAP %1 mm, %2 mm"_s.arg(gapMm, offsetMm)));
}

void TscPrinter::clearbuffer() {
    add(line(u"CLS"_s));
}

bool TscPrinter::isPcx(const QByteArray &bytes) {
    // Below the 128-byte header size, the bytes cannot be a PCX picture. The checks read these
    // header fields: manufacturer byte, version, encoding 1 (run-length), bits per pixel, the
    // window xmin/ymin/xmax/ymax at bytes 4 to 11, planes at 65, and bytes per line at 66.
    if (bytes.size() < 128)
        return false;
    const auto b = [&](int i) { return quint8(bytes[i]); };
    // Little-endian 16-bit field. Example: bytes 0x40 0x01 give 320. The window is sane when xmax
    // ≥ xmin and ymax ≥ ymin.
    const auto word = [&](int i) { return int(b(i)) | int(b(i + 1)) << 8; };
    const int version = b(1);
    const int bits = b(3);
    const int planes = b(65);
    return b(0) == 0x0A && (version == 0 || (version >= 2 && version <= 5)) && b(2) == 1 &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8) && word(8) >= word(4) && word(10) >= word(6) &&
           planes >= 1 && planes <= 4 && word(66) > 0;
}

bool TscPrinter::downloadpcx(const QString &path, const QString &nameInPrinter) {
    if (!open_)
        return fail(u"标签打印机没有打开。"_s);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(u"图片文件 %1 不能读取：%2"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
    const QByteArray bytes = f.readAll();
    if (!isPcx(bytes))
        return fail(u"图片文件 %1 不是PCX图片。"_s.arg(QDir::toNativeSeparators(path)));
    // The command header is GBK-encoded text, and the size in it is the file's byte count. The
    // picture bytes follow untouched, then CR LF.
    add(kit::Gbk::encode(u"DOWNLOAD %1,%2,"_s.arg(quoted(nameInPrinter)).arg(bytes.size())) + bytes + "\r\n");
    return true;
}

void TscPrinter::sendcommand(const QString &command) {
    add(line(command));
}

QString TscPrinter::fontFamily(const QString &face) {
    // The face is used as given only if it is exactly the name of an installed family.
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(face))
        return face;
    // Prefers a proportional Simplified Chinese family whose name contains "Sans CJK SC", then the
    // first Simplified Chinese family. With none installed, the face is returned unchanged and Qt
    // chooses its own fallback.
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString &f : cjk)
        if (f.contains(u"Sans CJK SC"_s) && !f.contains(u"Mono"_s))
            return f;
    return cjk.isEmpty() ? face : cjk.first();
}

QImage TscPrinter::renderText(int height, int rotation, int style, int underline, const QString &face,
                              const QString &text) {
    // Height is at least one dot, and width below at least one, so empty text still gives a valid
    // blank 1×height image.
    height = qMax(1, height);
    QFont font(fontFamily(face));
    font.setPixelSize(height);
    // Style bit 1 sets italic and bit 2 sets bold, so 3 gives bold italic.
    font.setItalic(style & 1);
    font.setBold(style & 2);
    font.setUnderline(underline != 0);
    // Without antialiasing, glyph pixels are already pure black or white, so the later threshold
    // does not thin or thicken strokes.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int width = qMax(1, metrics.horizontalAdvance(text));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        // The glyphs of a CJK face fill the em square: the base line sits where the em square
        // stands centred on the height.
        const int baseline = (height + metrics.ascent() - metrics.descent()) / 2;
        p.drawText(0, baseline, text);
    }
    // In Qt's y-down coordinates a positive angle turns clockwise. The transformed image is the
    // bounding box of the rotation, so 90 swaps width and height. An angle of 360 is skipped.
    if (rotation % 360 != 0)
        image = image.transformed(QTransform().rotate(rotation));
    // Mono conversion with a plain threshold, so every pixel is exactly ink or paper.
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

void TscPrinter::windowsfont(int x, int y, int height, int rotation, int style, int underline,
                             const QString &face, const QString &text) {
    // Returning early skips drawing the text when nothing would be added anyway.
    if (!open_)
        return;
    const QImage image = renderText(height, rotation, style, underline, face, text);
    // Rows are padded to whole bytes. Example: 13 pixels need 2 bytes, and the last 3 bits are
    // padding.
    const int widthBytes = (image.width() + 7) / 8;
    QByteArray data;
    data.reserve(widthBytes * image.height());
    // TSPL bitmaps print a dot for a 0 bit. Mode 1 (OR) adds the text's dots to what the label
    // already holds, so a long line running into the logo does not wipe part of it out.
    for (int row = 0; row < image.height(); ++row) {
        for (int byte = 0; byte < widthBytes; ++byte) {
            quint8 bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int px = byte * 8 + bit;
                // The leftmost pixel goes into the highest bit. Padding pixels beyond the width
                // count as paper, so their bits are 1 and print no dot. Gray below 128 counts as
                // ink.
                const bool ink = px < image.width() && qGray(image.pixel(px, row)) < 128;
                bits = quint8(bits << 1 | (ink ? 0 : 1));
            }
            data.append(char(bits));
        }
    }
    // The command is x, y, bytes per row, rows and mode 1, followed by the raw row bytes. Only the
    // command part is GBK-encoded.
    add(kit::Gbk::encode(u"BITMAP %1,%2,%3,%4,1,"_s.arg(x).arg(y).arg(widthBytes).arg(image.height())) +
        data + "\r\n");
}

void TscPrinter::barcode(const QString &x, const QString &y, const QString &type, const QString &height,
                         const QString &readable, const QString &rotation, const QString &narrow,
                         const QString &wide, const QString &content) {
    // Only the type and the content are quoted. Every other argument goes into the command exactly
    // as given.
    add(line(u"BARCODE %1,%2,%3,%4,%5,%6,%7,%8,%9"_s.arg(x, y, quoted(type), height, readable, rotation,
                                                         narrow, wide, quoted(content))));
}

void TscPrinter::printlabel(const QString &sets, const QString &copies) {
    add(line(u"PRINT %1,%2"_s.arg(sets, copies)));
}

bool TscPrinter::closeport() {
    // When the port is not open, the result is false and lastError() keeps whatever it held
    // before.
    if (!open_)
        return false;
    // The port counts as closed even if sending fails below, so a new openport() is needed before
    // another job. stream_ is kept and stays readable through stream().
    open_ = false;
    if (!devicePath_.isEmpty()) {
        QFile port(devicePath_);
        // Truncate makes each job replace the file's contents. The whole stream has to be written
        // and flushed for the job to count as sent.
        if (!port.open(QIODevice::WriteOnly | QIODevice::Truncate) || port.write(stream_) != stream_.size() ||
            !port.flush())
            return fail(u"标签打印机“%1”写入失败：%2"_s.arg(printer_, port.errorString()));
        return true;
    }
    // Filled by cupsSendRaw() with CUPS's last error text when a step fails.
    QString why;
    // The queue openport() found (named by the printer, or by its description).
    if (!cupsSendRaw(destination_.mid(5), stream_, &why))
        return fail(u"标签打印机“%1”打印失败：%2"_s.arg(printer_, why));
    return true;
}
