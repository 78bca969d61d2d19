#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The TSC label printer library: the nine calls of the maker's tsclib, building one TSPL command
// stream that closeport() sends as one job. No widgets.
//
// openport() names the printer: a CUPS queue of that name gets the stream as a raw job. A name a
// queue cannot have (the maker's "TSC TTP/TDP-243(E)", with blanks and "/") finds the queue whose
// description or make and model is that name (lpadmin -p TSC243 -D "TSC TTP/TDP-243(E)" ...).
// The program folder's "TscPort.ini" sends that printer to a file or a device instead:
//
//     [TSC]
//     Printer=TSC TTP/TDP-243(E)   (empty or missing: every printer)
//     Port=/dev/usb/lp0            (a device, or a file that each job replaces)
//
// Numbers pass as texts where the maker's library takes texts, and go into the commands as given.
// Texts are GBK bytes in the stream. A call after a failed openport() does nothing.
class TscPrinter {
public:
    TscPrinter() = default;
    ~TscPrinter();
    TscPrinter(const TscPrinter &) = delete;
    TscPrinter &operator=(const TscPrinter &) = delete;

    // Whether the printer can be reached now; false with the reason in lastError().
    bool openport(const QString &printer);
    // SIZE, SPEED, DENSITY and GAP (sensor "0") or BLINE (sensor "1").
    void setup(const QString &widthMm, const QString &heightMm, const QString &speed, const QString &density,
               const QString &sensor, const QString &gapMm, const QString &offsetMm);
    // CLS
    void clearbuffer();
    // DOWNLOAD of the PCX file's bytes under `nameInPrinter`. False (nothing added) when the file
    // cannot be read or is no PCX picture.
    bool downloadpcx(const QString &path, const QString &nameInPrinter);
    // The command as given.
    void sendcommand(const QString &command);
    // The text drawn with `face` (an installed CJK face when that one is missing), `height` dots
    // high, as a 1-bit BITMAP at x, y, ORed onto the label. Style 0 normal, 1 italic, 2 bold, 3 bold italic;
    // rotation 0, 90, 180 or 270 degrees clockwise.
    void windowsfont(int x, int y, int height, int rotation, int style, int underline, const QString &face,
                     const QString &text);
    // BARCODE x,y,"type",height,readable,rotation,narrow,wide,"content"
    void barcode(const QString &x, const QString &y, const QString &type, const QString &height,
                 const QString &readable, const QString &rotation, const QString &narrow, const QString &wide,
                 const QString &content);
    // PRINT sets,copies
    void printlabel(const QString &sets, const QString &copies);
    // Sends the stream to the port and closes it; false with the reason in lastError().
    bool closeport();

    bool isOpen() const { return open_; }
    QByteArray stream() const { return stream_; }
    QString lastError() const { return error_; }
    // Where the last openport() sends: "cups:<queue>" or the file or device path.
    QString destination() const { return destination_; }

    // The text as windowsfont() draws it: white background, black ink, Format_Mono.
    static QImage renderText(int height, int rotation, int style, int underline, const QString &face,
                             const QString &text);
    // The family windowsfont() uses for `face`: the face itself when installed, else a CJK face.
    static QString fontFamily(const QString &face);
    // Whether the bytes start like a PCX picture (maker 0x0A, a known version, RLE, a known depth
    // and a sane window).
    static bool isPcx(const QByteArray &bytes);
    // The program folder's port settings file.
    static QString portSettingsPath();

    // A print queue as CUPS lists it: its name, its description (printer-info) and its make and
    // model (printer-make-and-model).
    struct Queue {
        QString name, description, makeAndModel;
    };
    // The queue for a printer name: the queue of that name, else the first whose description,
    // else whose make and model, is the name (blanks around and letter case aside); empty when
    // none is.
    static QString queueFor(const QString &printer, const QList<Queue> &queues);

private:
    void add(const QByteArray &bytes);
    bool fail(const QString &why);

    QString printer_;
    QString destination_;
    QString devicePath_;
    QByteArray stream_;
    QString error_;
    bool open_ = false;
};
