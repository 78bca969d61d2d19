#pragma once

#include "uploadarchive.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class ProgramWindow;
class QWidget;

// The terminal import of the capture windows: starts the link program scanlink of the program
// folder, waits for the BARCODE.txt it leaves there (a one-second poll, then a moment for the
// link program to finish writing), keeps it in the upload archive, reads the barcode column of the
// archived copy and hands the barcodes to the window. A window that imports from the terminal owns
// one.
class TerminalImport : public QObject {
    Q_OBJECT
public:
    // `hold` takes the barcodes of a delivered file (and refills the window's list); false when
    // they could not be kept, after the window said why.
    using Hold = std::function<bool(const QStringList &barcodes)>;
    // The account the upload archive names as the one who brought a file in.
    using Account = std::function<QString()>;
    TerminalImport(QWidget *window, Hold hold, Account account);
    ~TerminalImport() override;

    // Starts scanlink and the poll; without scanlink in the program folder nothing happens.
    void start();
    // No more polling (the window closes).
    void stop();
    // Waiting for BARCODE.txt, or giving a found one its moment before reading it.
    bool polling() const { return pollTimer_.isActive() || settling_; }

    // Starts a program of the program folder without waiting: its process ID, 0 when it is not
    // installed (silently) or did not start (the window says so).
    qint64 startProgram(const QString &exeName);

    // Keeps a delivered file (the terminal's BARCODE.txt or the loader's temp.txt) in the upload
    // archive, reads the barcode column of the archived copy, hands the barcodes over, deletes the
    // file and says "数据导入成功!"; the file stays when anything failed, and nothing is handed
    // over when the archive could not keep it.
    bool importFile(const QString &path, UploadArchive::Kind kind);

    // What the user is told when the archive cannot keep a file: nothing was imported, the file
    // (named when it stays) is kept, and why.
    static QString archiveFailedText(const QString &why, const QString &keptFile = QString());

    // Brings scanlink's window to the front once it shows.
    ProgramWindow *linkWindow() const { return linkWindow_; }

    static constexpr int kPollMs = 1000;
    static constexpr int kSettleMs = 500;

private:
    void pollTick();
    void readArrived(const QString &path, qint64 sizeSeen);

    QWidget *window_;
    Hold hold_;
    Account account_;
    ProgramWindow *linkWindow_;
    QTimer pollTimer_;
    bool settling_ = false;
};
