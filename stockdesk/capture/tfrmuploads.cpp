/*
 * Lists the upload archive's entries and offers four commands on them: refresh, reimport the
 * current entry's barcodes into the holding area, open the archive folder, and prune old files.
 * RefreshList rebuilds entries_ in the same order as the grid's source rows, so a source row
 * number indexes entries_ directly. Each command creates its own UploadArchive, and only reimport
 * touches the database, through HoldingArea. The number of months that prune keeps comes from the
 * spin box on the toolbar, and the list is refreshed after every prune.
 */
#include "tfrmuploads.h"

#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "storeerror.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Narrow to begin with; the list widens 来源 and 文件 to their texts.
QList<GridColumn> listColumns() {
    // The order must match the field list in RefreshList.
    return {
        GridColumn::counted(u"时间"_s, 140),  GridColumn::plain(u"用户"_s, 70),
        GridColumn::plain(u"来源类型"_s, 75), GridColumn::plain(u"来源"_s, 180),
        GridColumn::plain(u"行数"_s, 45),     GridColumn::plain(u"文件"_s, 200),
    };
}

} // namespace

TfrmUploads::TfrmUploads(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmUploads"_s);
    setWindowTitle(u"上传档案"_s);
    const QList<ToolCommand> commands = {
        {u"tbRefresh"_s, u"刷新(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
         [this] { RefreshList(); }},
        {u"tbReimport"_s, u"把所选档案的条码重新导入导入表(Ctrl+R)"_s, QStyle::SP_ArrowDown,
         QKeySequence(Qt::CTRL | Qt::Key_R), [this] { reimport(); }, true},
        {u"tbFolder"_s, u"打开上传档案文件夹"_s, QStyle::SP_DirOpenIcon, {}, [this] { openFolder(); }},
        {u"tbPrune"_s, u"删除保留月数以前的上传档案"_s, QStyle::SP_TrashIcon, {}, [this] { prune(); }, true},
    };
    toolBar = buildToolBar(commands);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Short captions replace the button texts once buildToolBar has made the buttons.
    const QList<std::pair<QString, QString>> captions = {{u"tbRefresh"_s, u"刷新"_s},
                                                         {u"tbReimport"_s, u"重新导入"_s},
                                                         {u"tbFolder"_s, u"打开文件夹"_s},
                                                         {u"tbPrune"_s, u"清理"_s}};
    for (const auto &[name, text] : captions) {
        toolButton(name)->setText(text);
        toolButton(name)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    lblMonths = new QLabel(u" 保留月数："_s, toolBar);
    toolBar->addWidget(lblMonths);
    spinMonths = new QSpinBox(toolBar);
    spinMonths->setObjectName(u"spinMonths"_s);
    // Zero keeps only the current month; 6, the default, also keeps the six months before it.
    spinMonths->setRange(0, 120);
    spinMonths->setValue(6);
    spinMonths->setToolTip(u"清理时保留本月和此前这么多个月的档案"_s);
    toolBar->addWidget(spinMonths);

    grid = new ListGrid(this);
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(grid, 1);
    RefreshList();
}

void TfrmUploads::RefreshList() {
    // Cleared first so entries left over from an earlier fill cannot mix with the new ones.
    entries_.clear();
    UploadArchive archive;
    const bool read = archive.list(&entries_);
    const QStringList fields{u"Time"_s, u"UserName"_s, u"Kind"_s, u"Source"_s, u"Lines"_s, u"FileName"_s};
    std::vector<QVariantList> rows;
    rows.reserve(size_t(entries_.size()));
    for (const UploadArchive::Entry &e : std::as_const(entries_))
        rows.push_back({e.time.toString(u"yyyy-MM-dd HH:mm:ss"_s), e.user, UploadArchive::kindText(e.kind),
                        e.source, e.lines, e.fileName});
    // The grid is filled from whatever list returned, even when the read failed, and the warning
    // comes after that.
    grid->setRows(fields, listColumns(), std::move(rows));
    grid->widenColumnsToText();
    // Selecting the first row gives reimport a target without a click.
    if (!entries_.isEmpty())
        grid->setCurrentSourceRow(0);
    if (!read)
        MessageService::warn(this, archive.error());
}

void TfrmUploads::reimport() {
    const int row = grid->currentSourceRow();
    // Also covers -1, when no row is current.
    if (row < 0 || row >= entries_.size()) {
        MessageService::info(this, u"请先选择要重新导入的档案。"_s);
        return;
    }
    const UploadArchive::Entry &e = entries_.at(row);
    QStringList barcodes;
    QString error;
    // Checked before reading, so the message can name the file that has gone.
    if (!QFileInfo(e.path).isFile()) {
        MessageService::warn(this, u"档案文件 %1 已不存在。"_s.arg(QDir::toNativeSeparators(e.path)));
        return;
    }
    if (!UploadArchive::readBarcodes(e, &barcodes, &error)) {
        MessageService::warn(this, error);
        return;
    }
    HoldingArea holding(dm());
    int added = 0, alreadyHeld = 0;
    if (!holding.addBarcodes(barcodes, &added, &alreadyHeld)) {
        showStoreError(this, holding.error());
        MessageService::warn(this, u"条码没有导入，请检查数据库连接后重试。"_s);
        return;
    }
    // Both counts at zero means the file held no barcodes at all, which is shown as a warning, not
    // as information.
    if (added + alreadyHeld == 0)
        MessageService::warn(this, u"档案 %1 中没有条码。"_s.arg(e.fileName));
    else
        MessageService::info(this,
                             u"从档案 %1 重新导入了 %2 个新条码，%3 个条码已在导入表中。"_s.arg(e.fileName)
                                 .arg(added)
                                 .arg(alreadyHeld));
}

void TfrmUploads::openFolder() {
    UploadArchive archive;
    // Created first, so the folder can be opened even before anything has been uploaded.
    QDir().mkpath(archive.folder());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(archive.folder())))
        MessageService::warn(this, u"无法打开文件夹 %1"_s.arg(QDir::toNativeSeparators(archive.folder())));
}

void TfrmUploads::prune() {
    const int months = spinMonths->value();
    const QDate today = QDate::currentDate();
    // The first day of the current month, moved back by months; in a July with 6 this is 1
    // January, and files older than that are offered for deletion.
    const QDate firstKept = QDate(today.year(), today.month(), 1).addMonths(-months);
    if (!MessageService::ask(this,
                             u"是否删除 %1 以前（不含 %1）的全部上传档案文件？删除后不能恢复。"_s.arg(
                                 firstKept.toString(u"yyyy年M月"_s)),
                             MessageService::defaultTitle(), QMessageBox::No))
        return;
    UploadArchive archive;
    int removed = 0;
    const bool ok = archive.prune(months, &removed, today);
    // Refreshed whether or not pruning succeeded, since files may have been removed either way; on
    // failure the error lists the files that were left.
    RefreshList();
    if (ok)
        MessageService::info(this, u"删除了 %1 个上传档案文件。"_s.arg(removed));
    else
        MessageService::warn(
            this, u"删除了 %1 个上传档案文件，以下文件没有删除：\n%2"_s.arg(removed).arg(archive.error()));
}
