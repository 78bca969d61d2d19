#include "qttranslation.h"
#include "tform1.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    kit::installQtTranslations(app);
    // The whole text after the program name is the port: "COM1".."COM4" or a device path.
    const QString port = QCoreApplication::arguments().mid(1).join(u' ');
    TForm1 form(port);
    form.show();
    app.exec();
    return 0;
}
