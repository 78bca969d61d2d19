#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// For the screenshot check only: when STOCKDESK_SNAPSHOT names a PNG file, the program picks the
// first account book, logs in as STOCKDESK_SNAPSHOT_USER with an empty password (a password is
// never taken from the environment), saves a picture of the main window to that file and ends.
class SnapshotDriver : public QObject {
    Q_OBJECT
public:
    // Null unless the environment asks for a snapshot.
    static SnapshotDriver *installFromEnvironment(QObject *parent);

private:
    SnapshotDriver(const QString &png, const QString &user, QObject *parent);
    void poll();

    QString png_;
    QString user_;
    QTimer timer_;
    int mainShownTicks_ = 0;
    int ticks_ = 0;
};
