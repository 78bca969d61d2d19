#include "bookcheck.h"
#include "bookconfig.h"
#include "connectionstring.h"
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
#include <QCoreApplication>
#include <QFileInfo>
#include <QStyle>
#include <QTextStream>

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
    BookConfig config;
    if (config.load() != BookConfig::Status::Ok) {
        err << (config.status() == BookConfig::Status::Missing
                    ? QStringLiteral("找不到帐套配置文件 %1").arg(BookConfig::filePath())
                    : config.errorString())
            << "\n";
        return 2;
    }
    const RecBook *book = nullptr;
    for (const RecBook &b : config.books())
        if (b.BookNo == code) {
            book = &b;
            break;
        }
    if (!book) {
        err << QStringLiteral("帐套配置文件 %1 中没有代号为 %2 的帐套").arg(BookConfig::filePath(), code)
            << "\n";
        return 2;
    }
    const QString connString = config.connectionString(*book);
    if (connString.isEmpty()) {
        err << QStringLiteral("帐套 %1 的连接信息含有连接串的关键字，不能连接。").arg(code) << "\n";
        return 2;
    }
    // An embedded book is a file the check must find; opening a missing one would make it.
    const ConnectionString parts = ConnectionString::parse(connString);
    if (parts.isEmbedded() && !QFileInfo::exists(TdmPublic::bookFilePath(parts.database))) {
        err << QStringLiteral("帐套 %1 的数据库文件 %2 不存在")
                   .arg(code, TdmPublic::bookFilePath(parts.database))
            << "\n";
        return 2;
    }
    TdmPublic dm;
    dm.ConnString = connString;
    dm.DBName = book->SvrDB;
    dm.Connected = dm.ConnectDB(connString);
    if (!dm.Connected) {
        err << QStringLiteral("无法打开帐套数据库 %1：%2").arg(code, dm.lastError()) << "\n";
        return 2;
    }
    // As at start: a book made by an older program gets the columns and indexes added since.
    Schema::upgrade(&dm);
    BookCheck check(dm);
    QList<BookCheck::Finding> findings;
    const bool ok = check.run(&findings);
    for (const BookCheck::Finding &f : std::as_const(findings))
        out << f.text << "\n";
    out.flush();
    if (!ok) {
        err << QStringLiteral("帐套检查没有完成：%1").arg(check.error()) << "\n";
        return 2;
    }
    out << BookCheck::countText(findings.size()) << "\n";
    return findings.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    // The command-line check needs no window and no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCheckBook) == 0)
            return checkBook(argc, argv);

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
