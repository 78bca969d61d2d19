#include "linkdlg.h"
#include "qttranslation.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    kit::installQtTranslations(app);
    const QStringList args = app.arguments();
    // Only an exact "/AUTORECV" as the first argument counts.
    CLinkDlg dlg(args.size() > 1 && args.at(1) == QLatin1String("/AUTORECV"));
    dlg.show();
    return app.exec();
}
