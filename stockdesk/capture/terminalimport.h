#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class ProgramWindow;
class QWidget;

// The terminal import of the capture windows: starts the link program scanlink of the program
// folder, waits for the BARCODE.txt it leaves there (a one-second poll, then a moment for the
// link program to finish writing), reads the barcode column and hands the barcodes to the window.
// A window that imports from the terminal owns one.
class TerminalImport : public QObject {
    Q_OBJECT
public:
    // `hold` takes the barcodes of a delivered file (and refills the window's list); false when
    // they could not be kept, after the window said why.
    using Hold = std::function<bool(const QStringList &barcodes)>;
    TerminalImport(QWidget *window, Hold hold);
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

    // Reads the barcode column of a delivered file, hands the barcodes over, deletes the file and
    // says "数据导入成功!"; the file stays when anything failed.
    bool importFile(const QString &path, bool passHeader);

    // Brings scanlink's window to the front once it shows.
    ProgramWindow *linkWindow() const { return linkWindow_; }

    static constexpr int kPollMs = 1000;
    static constexpr int kSettleMs = 500;

private:
    void pollTick();
    void readArrived(const QString &path, qint64 sizeSeen);

    QWidget *window_;
    Hold hold_;
    ProgramWindow *linkWindow_;
    QTimer pollTimer_;
    bool settling_ = false;
};
