#pragma once

#include "uploadreceiver.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The receiver's window: progress and counters of the upload under way and the cancel button.
// Reception starts when the window first appears and the window closes by itself at the end.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const QString &portName, QWidget *parent = nullptr);

    UploadReceiver &receiver() { return receiver_; }
    QLabel *label(UploadReceiver::Field field) const { return fields_[field]; }

    // Sets the window texts and starts reception (nothing while it runs).
    void Start();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(qint64 value, qint64 maximum);

    UploadReceiver receiver_;
    QLabel *fields_[UploadReceiver::NowFileSize + 1] = {};
    QGroupBox *GroupBox1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnCancel = nullptr;
    QListWidget *ListBox1 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    bool started_ = false;
};
