#include "programinfo.h"
#include "qttranslation.h"
#include "tform1.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[]) {
    // --version and --help need no display.
    if (const int code = kit::answerInfoOptions(
            argc, argv, "scanrecv",
            QStringLiteral(
                "用法：scanrecv [端口]\n  接收 DT900 盘点机上传的数据。端口为 COM1…COM4（见 "
                "ports.ini）或设备路径，如 /dev/ttyUSB0。\n  --help     显示本说明；--version 显示版本\n"));
        code >= 0)
        return code;
    QApplication app(argc, argv);
    // Chinese whatever LANG is (dates, numbers, Qt's own texts), as stockdesk that starts it. The
    // C library's locale stays the desktop's: QApplication has set it already.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN:zh");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    kit::installQtTranslations(app);
    // The whole text after the program name is the port: "COM1".."COM4" or a device path.
    const QString port = QCoreApplication::arguments().mid(1).join(u' ');
    TForm1 form(port);
    form.show();
    app.exec();
    return 0;
}
