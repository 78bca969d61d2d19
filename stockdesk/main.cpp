#include "demobook.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "qttranslation.h"
#include "schema.h"
#include "shellwindows.h"
#include "snapshotdriver.h"
#include "tfrmbook.h"
#include "tfrmmain.h"

#include <QApplication>
#include <QStyle>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    kit::installQtTranslations(app);
    // A plain icon of the style for the program's windows rather than the toolkit's logo.
    QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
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
    if (!dm.StartUp(&TFrmBook::choose)) {
        // Closing the book dialog ends the program; a book that would not open says why first.
        if (!dm.ConnString.isEmpty())
            MessageService::error(nullptr,
                                  QStringLiteral("无法打开帐套数据库，程序将退出。\n") + dm.lastError());
        return 0;
    }
    // An embedded book is created and seeded on its first use; a server book comes from the wizard.
    QString error;
    if (!DemoBook::prepare(dm, &error))
        MessageService::error(nullptr, QStringLiteral("帐套数据库无法建立：\n") + error);
    // A book made by an older program gets the indexes added since. Silent: they only make
    // reports faster, and the book works the same without them.
    Schema::upgrade(&dm);

    // 2. The main window logs the user in; giving up the login ends the program.
    registerShellWindows();
    TfrmMain frm(&dm);
    if (!frm.Start())
        return 0;
    frm.showMaximized();

    // 3. Commands until the main window closes.
    return app.exec();
}
