/*
 * Drives the terminal import. start launches scanlink and, when a process ID comes back, asks
 * linkWindow_ to raise its window and starts the poll. pollTick waits for BARCODE.txt, pauses the
 * poll and schedules readArrived with the size it saw; readArrived either resumes the poll or
 * hands the file to importFile. importFile archives the file, reads the barcodes from the archived
 * entry, gives them to hold_ and deletes the original only when all of that succeeded. settling_
 * ties the delayed read to stop: clearing it turns a read already scheduled into nothing.
 */
#include "terminalimport.h"

#include "barcodefile.h"
#include "messageservice.h"
#include "programfolder.h"
#include "programwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

using namespace Qt::StringLiterals;

TerminalImport::TerminalImport(QWidget *window, Hold hold, Account account)
    : QObject(window), window_(window), hold_(std::move(hold)), account_(std::move(account)),
      linkWindow_(new ProgramWindow(this)) {
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &TerminalImport::pollTick);
}

TerminalImport::~TerminalImport() = default;

qint64 TerminalImport::startProgram(const QString &exeName) {
    const QString program = kit::ProgramFolder::programPath(exeName);
    if (!QFileInfo(program).isFile())
        return 0; // not installed here: the button does nothing
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, kit::ProgramFolder::path(), &pid)) {
        MessageService::warn(window_, u"无法启动程序 %1"_s.arg(program));
        return 0;
    }
    // A started program whose ID was not reported comes back as 1, so 0 keeps meaning only that
    // nothing started.
    return pid > 0 ? pid : 1;
}

void TerminalImport::start() {
    const qint64 pid = startProgram(u"scanlink.exe"_s);
    if (pid == 0)
        return;
    // The user works in scanlink next; its window should not open behind this one.
    linkWindow_->bringToFront(pid);
    pollTimer_.start();
}

void TerminalImport::stop() {
    pollTimer_.stop();
    // Clearing this makes a readArrived already queued by pollTick return without reading.
    settling_ = false;
}

void TerminalImport::pollTick() {
    const QString path = kit::ProgramFolder::filePath(u"BARCODE.txt"_s);
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    pollTimer_.stop();
    settling_ = true;
    // The size is kept so that readArrived can tell whether the file still grew during the settle
    // delay.
    const qint64 size = info.size();
    // The link program may still be writing: give it a moment before reading.
    QTimer::singleShot(kSettleMs, this, [this, path, size] { readArrived(path, size); });
}

void TerminalImport::readArrived(const QString &path, qint64 sizeSeen) {
    if (!settling_)
        return; // the window was closed meanwhile
    settling_ = false;
    const QFileInfo info(path);
    // Gone, still growing or without its last line end: not finished yet, look again next tick.
    if (!info.isFile() || info.size() != sizeSeen || !BarcodeFile::looksComplete(path)) {
        pollTimer_.start();
        return;
    }
    importFile(path, UploadArchive::Kind::Terminal);
}

QString TerminalImport::archiveFailedText(const QString &why, const QString &keptFile) {
    QString text = u"条码没有导入：上传档案无法保存这个文件。\n%1\n"_s.arg(why);
    if (!keptFile.isEmpty())
        text += u"文件 %1 已保留。"_s.arg(keptFile);
    return text + u"请检查程序文件夹下 Uploads 文件夹的写入权限和磁盘空间后重试。"_s;
}

bool TerminalImport::importFile(const QString &path, UploadArchive::Kind kind) {
    UploadArchive archive;
    UploadArchive::Entry entry;
    const QString source =
        kind == UploadArchive::Kind::Loader ? UploadArchive::loaderSource() : UploadArchive::terminalSource();
    // Without an account callback the archive records an empty account.
    switch (archive.archive(path, kind, source, account_ ? account_() : QString(), &entry)) {
    case UploadArchive::Outcome::Archived:
        break;
    case UploadArchive::Outcome::SourceUnreadable:
        MessageService::warn(window_, archive.error());
        return false;
    case UploadArchive::Outcome::ArchiveFailed:
        MessageService::warn(window_, archiveFailedText(archive.error(), QFileInfo(path).fileName()));
        return false;
    }
    // The archived copy is read: what is held is what the archive keeps.
    QStringList barcodes;
    QString error;
    if (!UploadArchive::readBarcodes(entry, &barcodes, &error)) {
        MessageService::warn(window_, error);
        return false;
    }
    // The barcodes were not kept, so the file stays in place to be imported again.
    if (!hold_(barcodes)) {
        MessageService::warn(window_, u"条码没有导入，文件 %1 已保留，请检查数据库连接后重试。"_s.arg(
                                          QFileInfo(path).fileName()));
        return false;
    }
    // The file is deleted only after the barcodes are held; a failed delete is reported but the
    // import still counts as done.
    QFile file(path);
    if (!file.remove())
        MessageService::warn(window_, u"条码已导入，但无法删除文件 %1: %2"_s.arg(path, file.errorString()));
    MessageService::warn(window_, u"数据导入成功!"_s);
    return true;
}
