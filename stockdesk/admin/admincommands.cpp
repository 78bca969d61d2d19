/*
 * Carries out the stockdesk-admin command line: run removes --yes, checks each command's argument
 * count and calls one method per command, and each method returns an exit code. Every book command
 * first goes through openBook, which finds the book in the book configuration, builds its
 * connection, asks for a missing server password through the Ask callback and upgrades the schema.
 * Questions go through confirm, which --yes answers and a missing callback declines. Results go to
 * out; messages and progress go to err.
 */
#include "admincommands.h"

#include "bookarchive.h"
#include "bookcheck.h"
#include "bookconfig.h"
#include "connectionstring.h"
#include "databasebackup.h"
#include "dmpublic.h"
#include "productimport.h"
#include "programfolder.h"
#include "schema.h"
#include "stockreports.h"
#include "xlsxbook.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

using namespace Qt::StringLiterals;

AdminCommands::AdminCommands(QTextStream &out, QTextStream &err, Ask ask, bool progressOnTerminal)
    : out_(out), err_(err), ask_(std::move(ask)), progress_(progressOnTerminal) {}

QString AdminCommands::usage() {
    return u"用法：stockdesk-admin <命令> [参数] [--yes]\n"
           "  books                              列出 Config.ini 中的帐套\n"
           "  backup <帐套代号> [文件]            备份帐套（默认 HistoryDB/bak<代号>-yyyy-MM-dd.BAK）\n"
           "  restore <帐套代号> <文件>           用备份恢复帐套\n"
           "  check <帐套代号>                    帐套检查\n"
           "  import-products <帐套代号> <文件>   从 .xls/.xlsx 导入商品资料\n"
           "  export-stock <帐套代号> <文件.xlsx> 导出库存明细\n"
           "  --yes      不询问，替换已有的文件或恢复帐套\n"
           "  --help     显示本说明；--version 显示版本\n"
           "退出码：0 完成，1 有问题或有被拒绝的行，2 失败，3 文件被拒绝，4 未确认，64 用法错误\n"
           "服务器帐套的密码取自受保护的密码存储，没有时在终端上询问。\n"_s;
}

// For book 01 the name is bak01- followed by today's date as yyyy-MM-dd and .BAK, inside the
// program's HistoryDB folder.
QString AdminCommands::proposedBackup(const QString &bookNo) {
    return kit::ProgramFolder::filePath(u"HistoryDB"_s) + u"/bak"_s + bookNo + u'-' +
           QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".BAK"_s;
}

int AdminCommands::fail(const QString &why, int code) {
    err_ << why << "\n";
    err_.flush();
    return code;
}

// --yes answers every question, and without a callback the answer is no. Only y or yes in any
// case, after trimming blanks, or 是 count as yes; a nullopt answer is no.
bool AdminCommands::confirm(const QString &question) {
    if (yes_)
        return true;
    if (!ask_)
        return false;
    const std::optional<QString> answer = ask_(question + u" [y/N] "_s, false);
    return answer &&
           (answer->trimmed().compare(u"y"_s, Qt::CaseInsensitive) == 0 ||
            answer->trimmed().compare(u"yes"_s, Qt::CaseInsensitive) == 0 || answer->trimmed() == u"是"_s);
}

int AdminCommands::run(QStringList args) {
    // --yes may stand anywhere and is removed before the arguments are counted. No arguments print
    // usage to err as a usage error; --help or -h print it to out as done. An unknown command or a
    // wrong argument count also ends in usage.
    yes_ = args.removeAll(u"--yes"_s) > 0;
    if (args.isEmpty() || args.first() == u"--help"_s || args.first() == u"-h"_s) {
        (args.isEmpty() ? err_ : out_) << usage();
        return args.isEmpty() ? Usage : Done;
    }
    const QString command = args.takeFirst();
    const auto needs = [&](int min, int max) { return args.size() >= min && args.size() <= max; };
    if (command == u"books"_s && needs(0, 0))
        return books();
    // backup takes one or two arguments, so args.value(1) is empty when the file is left out and
    // the proposed name is used instead.
    if (command == u"backup"_s && needs(1, 2))
        return backup(args.at(0), args.value(1));
    if (command == u"restore"_s && needs(2, 2))
        return restore(args.at(0), args.at(1));
    if (command == u"check"_s && needs(1, 1))
        return check(args.at(0));
    if (command == u"import-products"_s && needs(2, 2))
        return importProducts(args.at(0), args.at(1));
    if (command == u"export-stock"_s && needs(2, 2))
        return exportStock(args.at(0), args.at(1));
    err_ << usage();
    return Usage;
}

// Fills error and returns false at the first problem; error must not be null.
bool AdminCommands::openBook(const QString &code, TdmPublic &dm, QString *error, const Ask &ask) {
    const auto failWith = [error](const QString &why) {
        *error = why;
        return false;
    };
    BookConfig config;
    if (config.load() != BookConfig::Status::Ok)
        return failWith(config.status() == BookConfig::Status::Missing
                            ? QStringLiteral("找不到帐套配置文件 %1").arg(BookConfig::filePath())
                            : config.errorString());
    const RecBook *found = nullptr;
    for (const RecBook &b : config.books())
        if (b.BookNo == code) {
            found = &b;
            break;
        }
    if (!found)
        return failWith(
            QStringLiteral("帐套配置文件 %1 中没有代号为 %2 的帐套").arg(BookConfig::filePath(), code));
    RecBook book = *found;
    // An empty string from connectionString is reported as connection values that contain
    // connection-string keywords.
    QString connString = config.connectionString(book);
    if (connString.isEmpty())
        return failWith(QStringLiteral("帐套 %1 的连接信息含有连接串的关键字，不能连接。").arg(code));
    const ConnectionString parts = ConnectionString::parse(connString);
    // An embedded book is a file that must be there; opening a missing one would make it.
    if (parts.isEmbedded() && !QFileInfo::exists(TdmPublic::bookFilePath(parts.database)))
        return failWith(QStringLiteral("帐套 %1 的数据库文件 %2 不存在")
                            .arg(code, TdmPublic::bookFilePath(parts.database)));
    // Only a server book with no stored password asks, and only when a callback is given; an empty
    // or cancelled answer keeps the connection string without a password.
    if (!parts.isEmbedded() && config.password(book).isEmpty() && ask) {
        const std::optional<QString> typed =
            ask(QStringLiteral("帐套 %1 的服务器 %2 用户 %3 的密码：").arg(code, book.SvrName, book.SvrUser),
                true);
        if (typed && !typed->isEmpty()) {
            book.SvrPass = *typed;
            connString = config.connectionString(book);
        }
    }
    dm.ConnString = connString;
    dm.DBName = book.SvrDB;
    dm.Connected = dm.ConnectDB(connString);
    if (!dm.Connected)
        return failWith(QStringLiteral("无法打开帐套数据库 %1：%2").arg(code, dm.lastError()));
    // As at start: a book made by an older program gets the columns and indexes added since.
    Schema::upgrade(&dm);
    return true;
}

int AdminCommands::books() {
    BookConfig config;
    if (config.load() != BookConfig::Status::Ok)
        return fail(config.status() == BookConfig::Status::Missing
                        ? QStringLiteral("找不到帐套配置文件 %1").arg(BookConfig::filePath())
                        : config.errorString());
    for (const RecBook &b : config.books()) {
        // A blank or "." server name marks an embedded book, shown by its file path; other books
        // show server, database and user, never the password.
        const bool embedded = b.SvrName.trimmed().isEmpty() || b.SvrName.trimmed() == u"."_s;
        out_ << b.BookNo << '\t' << b.Company << '\t'
             << (embedded ? TdmPublic::bookFilePath(b.SvrDB)
                          : QStringLiteral("PostgreSQL %1/%2 (%3)").arg(b.SvrName, b.SvrDB, b.SvrUser))
             << "\n";
    }
    out_.flush();
    return Done;
}

namespace {

// Progress on the terminal: one line rewritten in place.
BookArchive::Progress terminalProgress(QTextStream &err) {
    // The lambda keeps a reference to err, which must outlive the archive that uses it; \r returns
    // to the start of the line and ESC[K clears whatever a longer earlier line left behind.
    return [&err](const QString &step, qint64 done, qint64 total) {
        err << '\r' << step;
        if (total > 0)
            err << ' ' << done << '/' << total;
        err << "\x1b[K";
        err.flush();
    };
}

} // namespace

int AdminCommands::backup(const QString &code, QString file) {
    TdmPublic dm;
    QString why;
    if (!openBook(code, dm, &why, ask_))
        return fail(why);
    if (file.isEmpty())
        file = proposedBackup(code);
    // The path is made absolute so the question and the printed result name the real file.
    file = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(file) && !confirm(QStringLiteral("文件 %1 已存在，替换它吗？").arg(file)))
        return fail(QStringLiteral("文件 %1 已存在，没有备份。用 --yes 替换它。").arg(file), Declined);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return fail(QStringLiteral("不能建立文件夹 %1").arg(QFileInfo(file).absolutePath()));
    BookArchive archive(dm);
    if (progress_)
        archive.setProgress(terminalProgress(err_));
    const bool ok = archive.backup(file);
    // The progress line is cleared before any result or error is printed.
    if (progress_)
        err_ << "\r\x1b[K";
    if (!ok)
        return fail(QStringLiteral("备份帐套 %1 失败：%2").arg(code, archive.error()));
    out_ << file << "\n";
    out_.flush();
    return Done;
}

int AdminCommands::restore(const QString &code, const QString &file) {
    const QString path = QFileInfo(file).absoluteFilePath();
    TdmPublic dm;
    QString why;
    if (!openBook(code, dm, &why, ask_))
        return fail(why);
    BookArchive archive(dm);
    if (progress_)
        archive.setProgress(terminalProgress(err_));
    // The file is checked before any question, so a refused file never prompts; an Unverified file
    // needs its own confirmation before the replace question.
    BookArchive::Verdict verdict = archive.check(path);
    if (progress_)
        err_ << "\r\x1b[K";
    using Kind = BookArchive::Verdict::Kind;
    if (!verdict.restorable())
        return fail(DatabaseBackup::refusal(verdict, path, dm.isPostgres()), Refused);
    // from names the book the backup came from, when the file records one.
    const QString from =
        verdict.fileBookNo.isEmpty() ? QString() : QStringLiteral("（帐套 %1）").arg(verdict.fileBookNo);
    if (verdict.kind == Kind::Unverified && !confirm(DatabaseBackup::unverifiedQuestion(path)))
        return fail(QStringLiteral("没有恢复帐套 %1。").arg(code), Declined);
    if (!confirm(QStringLiteral("用备份 %1%2（%3）替换帐套 %4 的全部数据吗？")
                     .arg(path, from, QFileInfo(path).lastModified().toString(u"yyyy-MM-dd HH:mm"_s), code)))
        return fail(QStringLiteral("没有恢复帐套 %1。").arg(code), Declined);
    // The file is checked again right before it is taken: it may have changed while the user read
    // the question.
    verdict = archive.check(path);
    if (!verdict.restorable())
        return fail(DatabaseBackup::refusal(verdict, path, dm.isPostgres()), Refused);
    const bool ok = archive.restore(path, verdict);
    if (progress_)
        err_ << "\r\x1b[K";
    if (!ok)
        return fail(QStringLiteral("恢复帐套 %1 失败：%2").arg(code, archive.error()));
    out_ << QStringLiteral("帐套 %1 已从 %2 恢复。").arg(code, path) << "\n";
    out_.flush();
    return Done;
}

int AdminCommands::check(const QString &code) {
    TdmPublic dm;
    QString why;
    if (!openBook(code, dm, &why, ask_))
        return fail(why);
    BookCheck check(dm);
    QList<BookCheck::Finding> findings;
    const bool ok = check.run(&findings);
    // Findings are printed even when the check stops early, followed by the failure; a complete
    // check that has findings returns Findings.
    for (const BookCheck::Finding &f : std::as_const(findings))
        out_ << f.text << "\n";
    out_.flush();
    if (!ok)
        return fail(QStringLiteral("帐套检查没有完成：%1").arg(check.error()));
    out_ << BookCheck::countText(int(findings.size())) << "\n";
    out_.flush();
    return findings.isEmpty() ? Done : Findings;
}

int AdminCommands::importProducts(const QString &code, const QString &file) {
    // Checked before the book is opened, so a missing file never triggers a password question.
    if (!QFileInfo::exists(file))
        return fail(QStringLiteral("文件 %1 不存在").arg(file));
    TdmPublic dm;
    QString why;
    if (!openBook(code, dm, &why, ask_))
        return fail(why);
    const ProductImport::Result result = ProductImport(dm).importFile(file);
    for (const ProductImport::Notice &n : result.notices)
        err_ << n.text << "\n";
    err_.flush();
    out_ << result.summary() << "\n"
         << QStringLiteral("导入 %1 行，已登记而拒收 %2 行，失败 %3 行")
                .arg(result.inserted)
                .arg(result.refused)
                .arg(result.failed)
         << "\n";
    out_.flush();
    // A failed store or read returns Failed even after rows went in; refused or failed rows alone
    // give Findings.
    if (!result.stored || !result.readOk)
        return Failed;
    return result.refused + result.failed > 0 ? Findings : Done;
}

int AdminCommands::exportStock(const QString &code, const QString &file) {
    TdmPublic dm;
    QString why;
    if (!openBook(code, dm, &why, ask_))
        return fail(why);
    const QString path = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(path) && !confirm(QStringLiteral("文件 %1 已存在，替换它吗？").arg(path)))
        return fail(QStringLiteral("文件 %1 已存在，没有导出。用 --yes 替换它。").arg(path), Declined);
    StockReports reports(dm);
    QSqlQuery rows;
    const QDate today = QDate::currentDate();
    // The stock detail is read for today only, with today as both ends of the date range.
    if (!reports.open(StockReports::StockDetail, today, today, &rows))
        return fail(QStringLiteral("读取库存失败：%1").arg(reports.error()));
    // Written beside its name and renamed over it once complete: a failed export leaves no
    // half-written workbook under the name.
    const QString part = path + u".part"_s;
    int count = 0;
    {
        XlsxBook book(part);
        if (!book.isOpen() || !book.addSheet(u"库存明细"_s))
            return fail(QStringLiteral("不能写文件 %1：%2").arg(path, book.error()));
        const QSqlRecord fields = rows.record();
        // Row 0 holds the field names and data rows start at 1; count is both the row index and
        // the total printed at the end.
        for (int c = 0; c < fields.count(); ++c)
            book.writeText(0, c, fields.fieldName(c), true);
        while (rows.next()) {
            ++count;
            for (int c = 0; c < fields.count(); ++c) {
                const QVariant v = rows.value(c);
                // Int, LongLong and Double values are written as numbers; everything else, nulls
                // included, is written as text.
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                    v.typeId() == QMetaType::LongLong)
                    book.writeNumber(count, c, v.toDouble());
                else
                    book.writeText(count, c, v.toString());
            }
        }
        if (!book.close()) {
            QFile::remove(part);
            return fail(QStringLiteral("不能写文件 %1：%2").arg(path, book.error()));
        }
    }
    // QFile::rename does not replace an existing file, so the old file is removed first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(QStringLiteral("不能写文件 %1").arg(path));
    }
    out_ << QStringLiteral("已导出 %1 个条码到 %2").arg(count).arg(path) << "\n";
    out_.flush();
    return Done;
}
