#include "schema.h"
#include "messageservice.h"
#include "dmpublic.h"
#include "shellwindows.h"
#include "snapshotdriver.h"
#include "tfrmbook.h"
#include "tfrmmain.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Q.R.N"));
    QApplication::setApplicationName(QStringLiteral("Invenza"));
    SnapshotDriver::installFromEnvironment(&app);

    // 1. The data module finds the address, lets the user choose a book and connects.
    TdmPublic dm;
    dmPublic = &dm;
    dm.setErrorReporter([](const QString &title, const QString &text) {
        MessageService::instance().show(nullptr, title, text, QMessageBox::Critical, QMessageBox::Ok,
                                        QMessageBox::Ok);
    });
    dm.StartUp(&TFrmBook::choose);
    // An embedded book is created and seeded on its first use; a server book comes from the wizard.
    if (dm.Connected && dm.engine() == TdmPublic::Engine::SQLite) {
        QString error;
        if (!Schema::ensureCreated(&dm, &error))
            MessageService::error(nullptr, QStringLiteral("帐套数据库无法建立：\n") + error);
    }

    // 2. The main window logs the user in; giving up the login ends the program.
    registerShellWindows();
    TfrmMain frm(&dm);
    if (!frm.Start())
        return 0;
    frm.showMaximized();

    // 3. Commands until the main window closes.
    return app.exec();
}
