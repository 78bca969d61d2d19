#pragma once

#include <QByteArray>
#include <QString>

// The text layouts exchanged with the terminal, all GBK bytes with widths counted in bytes:
// temp.TXT (fixed-width records from the terminal) into BARCODE.txt (comma-separated, read by
// stockdesk), and RK.txt as typed (comma-separated) into the fixed-width layout that is sent.
class RecordLayouts {
public:
    // First line of BARCODE.txt, without its line end.
    static QByteArray barcodeHeader();
    // One temp.TXT line (without line end) as a BARCODE.txt line (without line end).
    static QByteArray barcodeLine(const QByteArray &tempLine);
    // One typed RK.txt line (without line end) in the sent layout; a line already in that
    // layout comes back unchanged.
    static QByteArray sendLine(const QByteArray &typedLine);
    // The typed RK.txt line for the eleven values of the add-data dialog (without line end).
    static QByteArray typedLine(const QStringList &values);

    // temp.TXT -> BARCODE.txt, then temp.TXT is deleted. Both in the program folder. False with
    // `error` set when BARCODE.txt could not be written whole; temp.TXT then stays. Also false,
    // with `error` empty, when there is no temp.TXT (nothing to do).
    static bool convertReceived(QString *error);
    // RK.txt rewritten in the sent layout through TToF.txt. False when there is no RK.txt, or
    // (with `error` set) when the rewritten file could not be written; RK.txt then stays as it was.
    static bool rewriteForSending(QString *error);

    // Splits file content into lines at LF, dropping one CR before it; a last line without
    // line end counts, an empty tail after the last line end does not.
    static QList<QByteArray> splitLines(const QByteArray &content);
};
