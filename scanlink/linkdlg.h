#pragma once

#include "blocklink.h"

#include <QDialog>

class OutsideProgram;
class QComboBox;
class QLabel;
class QTextEdit;

// The main window of scanlink: choose port and terminal kind, receive the scanned barcodes
// into BARCODE.txt, send the product list RK.txt, type product records.
class CLinkDlg : public QDialog {
    Q_OBJECT
public:
    // With `autoReceive` the window receives once as soon as it is shown, then closes.
    explicit CLinkDlg(bool autoReceive = false, QWidget *parent = nullptr);

    BlockLink &link() { return link_; }
    QString statusText() const;
    QString progressText() const;

public Q_SLOTS:
    void onReceive();
    void onSend();
    void onAddData();
    void onAbout();

Q_SIGNALS:
    // Around an outside program, while the window is hidden.
    void outsideProgramStarting();
    void outsideProgramEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runOutside(const OutsideProgram &program);
    void reportFileError(const QString &error);

    BlockLink link_;
    QComboBox *comboPort_ = nullptr;
    QComboBox *comboDrive_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *progress_ = nullptr;
    QTextEdit *text_ = nullptr;
    bool autoReceive_ = false;
};
