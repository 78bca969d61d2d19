/*
 * Runs the backup and restore commands of an open book, and supplies the file names, filters and
 * message texts they show. backup() asks for a file under the HistoryDB folder, confirms any
 * replacement, gives the book an identity, and lets BookArchive write the file while a ProgressBox
 * follows its progress callback. restore() first has BookArchive check the chosen file and refuses
 * with a message unless the verdict is restorable. It then asks the user, closes the child windows
 * through the given callback, and only then restores. run() picks between the two by kind, and
 * removeRestoreLeftovers() clears copies that a killed restore left beside the book files.
 */
#include "databasebackup.h"

#include "bookcreation.h"
#include "bookidentity.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "programfolder.h"
#include "tfrmmain.h"
#include "waitcursor.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kDoneTitle = u"系统提示！"_s;

// The progress of a long backup or restore: modal, so nothing else is started meanwhile, while
// the window goes on painting. It cannot be cancelled: a restore half done is no state to leave.
class ProgressBox {
public:
    explicit ProgressBox(QWidget *parent, const QString &title) : box_(parent) {
        box_.setObjectName(u"BackupProgress"_s);
        box_.setWindowTitle(title);
        // These flags leave the title bar without a close button. With no cancel button either,
        // the box closes only when its owner closes it.
        box_.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        box_.setWindowModality(Qt::ApplicationModal);
        box_.setCancelButton(nullptr);
        box_.setAutoClose(false);
        // Reaching the maximum neither hides the box nor resets it. The 0..0 range shows a busy
        // bar until a report with a known total arrives, and the box waits 300 ms before
        // appearing.
        box_.setAutoReset(false);
        box_.setMinimumDuration(300);
        box_.setMinimumWidth(360);
        box_.setRange(0, 0);
    }
    ~ProgressBox() { box_.close(); }
    ProgressBox(const ProgressBox &) = delete;
    ProgressBox &operator=(const ProgressBox &) = delete;

    void update(const QString &step, qint64 done, qint64 total) {
        // The label is set only when the step changes.
        if (box_.labelText() != step)
            box_.setLabelText(step);
        if (total <= 0) {
            box_.setRange(0, 0); // a busy bar: how much is left is not known
            box_.setValue(0);
            return;
        }
        // The work done is scaled to 0..1000 so that a 64-bit byte count fits an int: 3 GB done of
        // 6 GB gives 500. qBound holds a value past the total at 1000.
        box_.setRange(0, 1000);
        box_.setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
    }
    void close() { box_.close(); }

private:
    QProgressDialog box_;
};

} // namespace

QString DatabaseBackup::historyFolder() {
    return kit::ProgramFolder::filePath(u"HistoryDB"_s) + u'/';
}

QString DatabaseBackup::proposedFile(const QDate &day, const QString &bookCode) {
    // A code may hold what no file name can: those characters become "_".
    QString code = bookCode.trimmed();
    static const QRegularExpression unfit(uR"([\\/:*?"<>|\x00-\x1f])"_s);
    code.replace(unfit, u"_"_s);
    const QString date = day.toString(u"yyyy-MM-dd"_s);
    // A code "A/1" gives "bakA_1-", then the day as yyyy-MM-dd, then ".BAK". An empty code leaves
    // the date alone.
    return historyFolder() + u"bak"_s + (code.isEmpty() ? date : code + u'-' + date) + u".BAK"_s;
}

QString DatabaseBackup::bookCode(TdmPublic &dm) {
    QString id, code;
    // The code kept in the book's identity wins. Failing that, the data module's DBName is used,
    // or the database in its connection string when DBName is empty.
    if (BookIdentity(dm).read(&id, &code) && !code.trimmed().isEmpty())
        return code.trimmed();
    return dm.DBName.isEmpty() ? ConnectionString::parse(dm.ConnString).database : dm.DBName;
}

QString DatabaseBackup::replaceQuestion(const QString &file) {
    return u"%1 已存在。\n要替换它吗？"_s.arg(QDir::toNativeSeparators(file));
}

QString DatabaseBackup::restoreQuestion(const QString &book, const QString &file,
                                        const BookArchive::Verdict &verdict) {
    const QFileInfo info(file);
    const QString fileBook = verdict.fileBookNo.isEmpty() ? u"（备份中没有帐套代号）"_s : verdict.fileBookNo;
    QString text = u"是否用备份文件恢复帐套“%1”？\n\n备份文件：%2\n备份的帐套：%3\n备份时间：%4\n\n"_s.arg(
        book, QDir::toNativeSeparators(info.absoluteFilePath()), fileBook,
        info.lastModified().toString(u"yyyy-MM-dd hh:mm"_s));
    // Only an Unverified verdict adds the warning that the backup cannot be matched to this book.
    if (verdict.kind == BookArchive::Verdict::Kind::Unverified)
        text += u"这个备份没有帐套标识（以前的版本所做的备份），无法确认它是本帐套的备份。\n"_s;
    return text + u"恢复后帐套“%1”现有的数据将全部被备份中的数据替换，不能撤销。"_s.arg(book);
}

QString DatabaseBackup::backupFilter() {
    return u"备份文件(*.bak *.BAK);;所有文件 (*)"_s;
}

QString DatabaseBackup::restoreFilter() {
    // The backups this program writes first, so that they show when the dialog opens.
    return u"数据库备份文件(*.bak *.BAK);;数据库备份文件 (*.dat *.Dat *.DAT)"_s;
}

QString DatabaseBackup::refusal(const BookArchive::Verdict &v, const QString &file, bool postgres) {
    using Kind = BookArchive::Verdict::Kind;
    const QString name = QDir::toNativeSeparators(file);
    QString text;
    // Ok and Unverified add no reason of their own, only any detail and the closing line. Every
    // text ends by saying the database was not changed.
    switch (v.kind) {
    case Kind::Unreadable:
        text = u"不能读取文件 %1。"_s.arg(name);
        break;
    case Kind::OtherEngine:
        text = postgres
                   ? u"%1 是本机嵌入式帐套的备份，本帐套在 PostgreSQL 服务器上，不能用它恢复。"_s.arg(name)
                   : u"%1 是 PostgreSQL 帐套的备份，本帐套是本机嵌入式帐套，不能用它恢复。"_s.arg(name);
        break;
    case Kind::NotABackup:
        text = u"%1 不是帐套数据库的备份文件。"_s.arg(name);
        break;
    case Kind::Incomplete:
        text = u"备份文件 %1 不完整或已经损坏，不能恢复。"_s.arg(name);
        break;
    case Kind::OtherBook:
        text = v.fileBookNo.isEmpty()
                   ? u"%1 是另一个帐套的备份，不能恢复到本帐套。"_s.arg(name)
                   : u"%1 是另一个帐套（%2）的备份，不能恢复到本帐套。"_s.arg(name, v.fileBookNo);
        break;
    case Kind::Ok:
    case Kind::Unverified:
        break;
    }
    if (!v.detail.isEmpty())
        text += u"\n"_s + v.detail;
    return text + u"\n\n数据库没有任何改动。"_s;
}

QString DatabaseBackup::unverifiedQuestion(const QString &file) {
    return u"备份文件 %1 没有帐套标识（以前的版本所做的备份），无法确认它是本帐套的备份。\n\n"
           u"恢复后本帐套的现有数据将被它替换。是否仍要恢复？"_s.arg(QDir::toNativeSeparators(file));
}

bool DatabaseBackup::backup(QWidget *parent, TdmPublic &dm) {
    // The folder is created so that the dialog can open inside it.
    QDir().mkpath(historyFolder());
    const QString file = MessageService::instance().saveFileName(
        parent, u"数据库备份！"_s, proposedFile(QDate::currentDate(), bookCode(dm)), backupFilter());
    if (file.isEmpty())
        return false;
    // The file dialog does not ask (so that the question goes through the message service).
    if (QFileInfo::exists(file) &&
        MessageService::instance().show(parent, u"确认另存为"_s, replaceQuestion(file), QMessageBox::Warning,
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The wait cursor and progress box live only inside the block below, so both are gone before
    // the result message appears.
    bool ok;
    QString error;
    {
        sharedkit::WaitCursor wait;
        ProgressBox progress(parent, u"数据库备份"_s);
        // A book made before books carried an identity gets one now, so that its backups can be
        // told from another book's.
        BookIdentity(dm).ensure(nullptr);
        BookArchive archive(dm);
        archive.setProgress(
            [&](const QString &step, qint64 done, qint64 total) { progress.update(step, done, total); });
        ok = archive.backup(file);
        error = archive.error();
    }
    if (ok)
        MessageService::info(parent, u"数据备份成功！"_s, kDoneTitle);
    else
        MessageService::warn(parent, u"数据库备份失败！请与软件供应商联系！\n\n"_s + error);
    return ok;
}

bool DatabaseBackup::restore(QWidget *parent, TdmPublic &dm, const std::function<bool()> &closeWindows) {
    QDir().mkpath(historyFolder());
    const QString file =
        MessageService::instance().openFileName(parent, u"数据库恢复"_s, historyFolder(), restoreFilter());
    if (file.isEmpty())
        return false;
    // Read before anything else, to choose the wording of an OtherEngine refusal.
    const bool postgres = dm.isPostgres();
    BookArchive archive(dm);
    BookArchive::Verdict verdict;
    {
        sharedkit::WaitCursor wait;
        ProgressBox progress(parent, u"数据库恢复"_s);
        archive.setProgress(
            [&](const QString &step, qint64 done, qint64 total) { progress.update(step, done, total); });
        BookIdentity(dm).ensure(nullptr);
        // The verdict is kept and handed to restore() on the same archive.
        verdict = archive.check(file);
    }
    if (!verdict.restorable()) {
        MessageService::warn(parent, refusal(verdict, file, postgres), kDoneTitle);
        return false;
    }
    // Nothing is replaced, and no window closed, before the user said yes to this book and file.
    if (!MessageService::ask(parent, restoreQuestion(bookCode(dm), file, verdict), kDoneTitle,
                             QMessageBox::No))
        return false;
    // If closeWindows reports false, the restore stops before anything is replaced.
    if (closeWindows && !closeWindows())
        return false;
    bool ok;
    {
        sharedkit::WaitCursor wait;
        ProgressBox progress(parent, u"数据库恢复"_s);
        archive.setProgress(
            [&](const QString &step, qint64 done, qint64 total) { progress.update(step, done, total); });
        ok = archive.restore(file, verdict);
    }
    if (ok)
        MessageService::info(parent, u"恭喜！数据库成功恢复！"_s, kDoneTitle);
    else
        MessageService::warn(parent, u"数据库恢复失败！请与软件供应商联系！\n\n"_s + archive.error(),
                             kDoneTitle);
    return ok;
}

QStringList DatabaseBackup::removeRestoreLeftovers() {
    // The restore writes its copy as a hidden file beside the book and renames it over the book
    // when complete: one found at start is what a killed restore left.
    static const QRegularExpression copy(uR"(^\..+\.sqlite\.[A-Za-z0-9]{6}$)"_s);
    // The path of a sample book name is used only for its folder.
    const QString folder = QFileInfo(TdmPublic::bookFilePath(u"book"_s)).absolutePath();
    QStringList copies;
    for (QString name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A journal is counted under its copy's name ("-journal" is 8 characters), so a copy and
        // its journal give one path, listed once.
        if (name.endsWith(u"-journal"_s))
            name.chop(8);
        const QString path = folder + u'/' + name;
        if (copy.match(name).hasMatch() && !copies.contains(path))
            copies << path;
    }
    return BookCreation::removeUnusedFiles(copies);
}

void DatabaseBackup::run(const WindowContext &context, int kind) {
    // Without a data module, neither command does anything.
    if (!context.dm)
        return;
    // Kind 0 backs up and any other kind restores, matching kinds 0 and 1 of the Backup and
    // Restore commands.
    if (kind == 0) {
        backup(context.mainWindow, *context.dm);
        return;
    }
    auto *main = qobject_cast<TfrmMain *>(context.mainWindow);
    // When the main window is not a TfrmMain, no windows are closed and the restore goes on.
    restore(context.mainWindow, *context.dm, [main] { return !main || main->closeAllWindows(); });
}
