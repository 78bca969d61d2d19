#include "admincommands.h"
#include "bookconfig.h"
#include "bookcreation.h"
#include "databasebackup.h"
#include "demobook.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "programinfo.h"
#include "qttranslation.h"
#include "schema.h"
#include "shellwindows.h"
#include "snapshotdriver.h"
#include "tfrmbook.h"
#include "tfrmmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStyle>
#include <QTextStream>
#include <QTranslator>

#include <cstring>

namespace {

const char kCheckBook[] = "--check-book";

// "stockdesk --check-book <code>": the book check of the book of that code in Config.ini, opened
// as the program opens it at start, with no window. Each finding's text on its own line, the
// count last. Exit code 0 when there is no finding, 1 when there are, 2 when the book cannot be
// opened or checked (the reason on stderr).
int checkBook(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Q.R.N"));
    QCoreApplication::setApplicationName(QStringLiteral("Invenza"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QLatin1String(kCheckBook));
    const QString code = at + 1 < args.size() ? args.at(at + 1) : QString();
    if (code.isEmpty()) {
        err << "用法：stockdesk --check-book <帐套代号>\n";
        return 2;
    }
    // The administrator's command line's check, with its exit codes folded into these three.
    AdminCommands commands(out, err, {}, false);
    const int result = commands.run({QStringLiteral("check"), code});
    return result == AdminCommands::Done ? 0 : result == AdminCommands::Findings ? 1 : 2;
}

// Qt texts its shipped Chinese translations leave in English (the file dialog's type column).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> texts = {{"Folder", QStringLiteral("文件夹")},
                                                         {"File", QStringLiteral("文件")},
                                                         {"%1 File", QStringLiteral("%1 文件")},
                                                         {"Drive", QStringLiteral("驱动器")}};
        return texts.value(QByteArray(source));
    }
};

// The program speaks Chinese whatever LANG is: month and day names, numbers and Qt's own texts
// (buttons, file, print and preview dialogs). The program's own C library locale stays as the
// desktop set it (QApplication has set it by now); the environment read for Qt's system locale,
// and inherited by the programs started from here, names Chinese.
void useChinese(QApplication &app) {
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN:zh");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    kit::installQtTranslations(app);
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
}

} // namespace

int main(int argc, char *argv[]) {
    // --version and --help need no display.
    if (const int code = kit::answerInfoOptions(
            argc, argv, "stockdesk",
            QStringLiteral(
                "用法：stockdesk [--check-book <帐套代号>]\n  "
                "单品条码仓库管理。不带参数时打开帐套选择和登录窗口。\n  --check-book <帐套代号>  "
                "不开窗口检查帐套，退出码 0 无问题，1 有问题，2 不能检查\n  --help     显示本说明；--version "
                "显示版本\n管理员的命令行工具（备份、恢复、检查、导入、导出）：stockdesk-admin --help\n"));
        code >= 0)
        return code;
    // The command-line check needs no window and no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCheckBook) == 0)
            return checkBook(argc, argv);

    QApplication app(argc, argv);
    useChinese(app);
    // A plain icon of the style for the program's windows rather than the toolkit's logo.
    QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QApplication::setOrganizationName(QStringLiteral("Q.R.N"));
    QApplication::setApplicationName(QStringLiteral("Invenza"));
    SnapshotDriver::installFromEnvironment(&app);

    // What a creation or a restore of an embedded book killed half-way left in Books/ goes
    // before any book is opened.
    BookCreation::removeLeftoverFiles();
    DatabaseBackup::removeRestoreLeftovers();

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
