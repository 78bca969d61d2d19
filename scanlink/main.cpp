#include "linkdlg.h"
#include "programinfo.h"
#include "qttranslation.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[]) {
    // --version and --help need no display.
    if (const int code = kit::answerInfoOptions(
            argc, argv, "scanlink",
            QStringLiteral(
                "用法：scanlink [/AUTORECV]\n  与盘点机通过串口座交换数据（发送商品资料、接收盘点数据）。\n  "
                "/AUTORECV  打开后立即开始接收\n  --help     显示本说明；--version "
                "显示版本\n程序文件夹：STOCKDESK_HOME，或程序所在的文件夹，安装后为 "
                "~/.local/share/stockdesk。\n"));
        code >= 0)
        return code;
    QApplication app(argc, argv);
    // Chinese whatever LANG is (dates, numbers, Qt's own texts), as stockdesk that starts it. The
    // C library's locale stays the desktop's: QApplication has set it already.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN:zh");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    kit::installQtTranslations(app);
    const QStringList args = app.arguments();
    // Only an exact "/AUTORECV" as the first argument counts.
    CLinkDlg dlg(args.size() > 1 && args.at(1) == QLatin1String("/AUTORECV"));
    dlg.show();
    return app.exec();
}
