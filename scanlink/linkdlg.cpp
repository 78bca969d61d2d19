/*
 * Builds the main window: a port and terminal-kind picker, four command buttons, a status line, a
 * progress line and a text box. The picker's two indices are restored from the profile and saved
 * back on each change. Receive and send either drive the in-process block link on the chosen port,
 * or hide the window while an outside program runs to its end. After every receive, the received
 * file is converted to barcodes. Before every send, the product list is rewritten, and a failed
 * rewrite stops the send. With auto-receive, one receive runs right after the first show, and then
 * the window closes.
 */
#include "linkdlg.h"

#include "aboutdlg.h"
#include "adddatadlg.h"
#include "linkprofile.h"
#include "messageservice.h"
#include "outsideprogram.h"
#include "programfolder.h"
#include "recordlayouts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

CLinkDlg::CLinkDlg(bool autoReceive, QWidget *parent) : QDialog(parent), autoReceive_(autoReceive) {
    setWindowTitle(QStringLiteral("北岭毛纺集团数据收发程序"));
    auto *layout = new QVBoxLayout(this);

    // Stands in for the system menu of the window.
    auto *menuBar = new QMenuBar(this);
    QMenu *windowMenu = menuBar->addMenu(QStringLiteral("窗口(&W)"));
    QAction *about = windowMenu->addAction(QStringLiteral("关于 scanlink(&A)..."));
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, &CLinkDlg::onAbout);
    layout->setMenuBar(menuBar);

    auto *group = new QGroupBox(QStringLiteral("参数设置"), this);
    auto *grid = new QGridLayout(group);
    comboPort_ = new QComboBox(group);
    comboPort_->setObjectName(QStringLiteral("comboPort"));
    comboPort_->addItems(
        {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    comboDrive_ = new QComboBox(group);
    comboDrive_->setObjectName(QStringLiteral("comboDrive"));
    comboDrive_->addItems({QStringLiteral("DT900"), QStringLiteral("DT300")});
    grid->addWidget(new QLabel(QStringLiteral("选择串口:"), group), 0, 0);
    grid->addWidget(comboPort_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("目标设备:"), group), 1, 0);
    grid->addWidget(comboDrive_, 1, 1);

    auto *buttons = new QVBoxLayout;
    // Command table: object name, caption and slot. A null slot stands for the quit button, which
    // closes the dialog instead.
    const struct {
        const char *name;
        const char *caption;
        void (CLinkDlg::*slot)();
    } commands[] = {{"btnReceive", "接收数据", &CLinkDlg::onReceive},
                    {"btnSend", "发送数据", &CLinkDlg::onSend},
                    {"btnAddData", "添加数据", &CLinkDlg::onAddData},
                    {"btnQuit", "退  出", nullptr}};
    for (const auto &c : commands) {
        auto *b = new QPushButton(QString::fromUtf8(c.caption), this);
        b->setObjectName(QLatin1String(c.name));
        // Buttons in a dialog are auto-default, so Enter would click the focused one; this keeps
        // Enter from starting a transfer.
        b->setAutoDefault(false);
        if (c.slot)
            connect(b, &QPushButton::clicked, this, c.slot);
        else
            connect(b, &QPushButton::clicked, this, &QDialog::close);
        buttons->addWidget(b);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(group, 1);
    top->addLayout(buttons);
    layout->addLayout(top);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("progressLine"));
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("textBox"));
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(text_, 1);

    // Restored before the change handlers are connected, so that setting the saved index does not
    // write it back to the profile.
    comboPort_->setCurrentIndex(LinkProfile::comPort());
    comboDrive_->setCurrentIndex(LinkProfile::drive());
    connect(comboPort_, &QComboBox::currentIndexChanged, this, [](int i) { LinkProfile::setComPort(i); });
    connect(comboDrive_, &QComboBox::currentIndexChanged, this, [](int i) { LinkProfile::setDrive(i); });

    // The link blocks this thread during a transfer and reports only through these handlers. The
    // repaint handler lets the labels show new text before control returns to the event loop.
    link_.setMessageParent(this);
    link_.setStatusHandler([this](const QString &t) { status_->setText(t); });
    link_.setProgressHandler([this](const QString &t) { progress_->setText(t); });
    link_.setRepaintHandler([this] { repaint(); });
}

QString CLinkDlg::statusText() const {
    return status_->text();
}
QString CLinkDlg::progressText() const {
    return progress_->text();
}

void CLinkDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Cleared first, because runOutside() hides and shows the window again, and a second show must
    // not start another receive.
    if (autoReceive_) {
        autoReceive_ = false;
        // A zero-delay timer runs the receive from the event loop, after the window has actually
        // appeared.
        QTimer::singleShot(0, this, [this] {
            onReceive();
            close();
        });
    }
}

// The return value of run() is ignored, so a program that cannot start is not reported. Both
// signals are still emitted around it.
void CLinkDlg::runOutside(const OutsideProgram &program) {
    hide();
    Q_EMIT outsideProgramStarting();
    program.run();
    Q_EMIT outsideProgramEnded();
    show();
}

void CLinkDlg::reportFileError(const QString &error) {
    MessageService::instance().show(this, QStringLiteral("消息"), error, QMessageBox::Warning,
                                    QMessageBox::Ok, QMessageBox::Ok);
}

void CLinkDlg::onReceive() {
    const int comPort = comboPort_->currentIndex();
    // Index 0 hands the transfer to the outside program. Any other index uses the block link,
    // whose port numbers run 1 to 4, so 0 becomes 1.
    if (comboDrive_->currentIndex() != 0)
        link_.ReceiveFileBlocks(comPort + 1, kit::ProgramFolder::filePath(QStringLiteral("temp.TXT")));
    else
        runOutside(OutsideProgram::receiver(comPort));

    // Runs on both paths. A missing temp.TXT makes it return false with an empty error, so no
    // message box appears.
    QString error;
    if (!RecordLayouts::convertReceived(&error) && !error.isEmpty())
        reportFileError(error);
}

void CLinkDlg::onSend() {
    QString error;
    // A missing or unreadable RK.TXT returns false without an error text: nothing is sent and
    // nothing is reported.
    if (!RecordLayouts::rewriteForSending(&error)) {
        if (!error.isEmpty())
            reportFileError(error);
        return;
    }
    const int comPort = comboPort_->currentIndex();
    if (comboDrive_->currentIndex() != 0)
        link_.SendFileBlocks(comPort + 1, kit::ProgramFolder::filePath(QStringLiteral("RK.txt")));
    else
        runOutside(OutsideProgram::sender(comPort));
}

void CLinkDlg::onAddData() {
    // Each confirmed record opens the dialog again with the same values, for quick typing of
    // similar records.
    QStringList values;
    // Ends only when the add dialog is closed without being accepted.
    for (;;) {
        CAddDataDlg dlg(values, this);
        if (dlg.exec() != QDialog::Accepted)
            break;
        values = dlg.values();
    }
}

void CLinkDlg::onAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}
