#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// For the screenshot check only: when STOCKDESK_SNAPSHOT names a PNG file, the program picks the
// first account book, logs in as STOCKDESK_SNAPSHOT_USER with an empty password (a password is
// never taken from the environment), saves a picture of the main window to that file and ends.
//
// With STOCKDESK_SNAPSHOT_TOUR set it goes on as a clerk would and saves a picture of the whole
// screen (window manager frames included) after each step, beside the first one as
// <name>-<step>.png: the registry, the import window, a stock-in holding the held barcodes, its
// print preview, the windows tiled, the question asked when quitting with it unsaved (answered
// 取消, so nothing is saved), the browsing list, an order and its print preview, the personnel
// window, the movement report of this month and its print preview, the clients, a code list, the
// stock-in journal and the supplier list, and last a production requisition and a production
// return with their lines and print previews.
class SnapshotDriver : public QObject {
    Q_OBJECT
public:
    // Null unless the environment asks for a snapshot.
    static SnapshotDriver *installFromEnvironment(QObject *parent);

private:
    SnapshotDriver(const QString &png, const QString &user, bool tour, QObject *parent);
    void poll();
    void tourStep();
    bool grabScreen(const QString &step);

    QString png_;
    QString user_;
    bool tour_ = false;
    int step_ = 0;
    int settle_ = 0;
    int waited_ = 0;
    QTimer timer_;
    int mainShownTicks_ = 0;
    int ticks_ = 0;
};
