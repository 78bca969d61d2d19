#pragma once

#include <QDialog>

class QLabel;

// The about box: program title, version, maker, and the web-site and mail links of the Help menu.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QLabel *lblWeb = nullptr;
    QLabel *lblMail = nullptr;
};
