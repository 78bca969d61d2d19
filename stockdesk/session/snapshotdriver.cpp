#include "snapshotdriver.h"

#include "tfrmbook.h"
#include "tfrmmain.h"
#include "tpassdlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

SnapshotDriver *SnapshotDriver::installFromEnvironment(QObject *parent) {
    const QString png = qEnvironmentVariable("STOCKDESK_SNAPSHOT");
    if (png.isEmpty())
        return nullptr;
    return new SnapshotDriver(png, qEnvironmentVariable("STOCKDESK_SNAPSHOT_USER"), parent);
}

SnapshotDriver::SnapshotDriver(const QString &png, const QString &user, QObject *parent)
    : QObject(parent), png_(png), user_(user) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &SnapshotDriver::poll);
    timer_.start();
}

void SnapshotDriver::poll() {
    // Give up after 20 s rather than hang a test run.
    if (++ticks_ > 200) {
        std::fprintf(stderr, "snapshot: timed out\n");
        QApplication::exit(2);
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *book = qobject_cast<TFrmBook *>(modal)) {
        book->onOk();
        return;
    }
    if (auto *login = qobject_cast<TPassDlg *>(modal)) {
        login->edtUser->setText(user_);
        login->edtPass->clear();
        login->btnOk->click();
        return;
    }
    if (modal || !frmMain || !frmMain->isVisible())
        return;
    if (mainShownTicks_ == 0 && frmMain->screen())
        frmMain->setGeometry(frmMain->screen()->availableGeometry());
    // Let the window settle and the clock tick once before the picture.
    if (++mainShownTicks_ < 15)
        return;
    timer_.stop();
    const bool saved = frmMain->grab().save(png_, "PNG");
    std::fprintf(stderr, "snapshot: %s %s\n", saved ? "saved" : "could not save", qPrintable(png_));
    QApplication::exit(saved ? 0 : 3);
}
