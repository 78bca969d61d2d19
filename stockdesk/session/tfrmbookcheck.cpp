/*
 * Runs BookCheck against the data module and lists what it finds in a grouped, multi-select grid,
 * with a summary line above it and toolbar commands to run the check again, export and print. The
 * constructor builds the toolbar, the summary label and the grid, then calls recheck(), which
 * keeps the findings and whether the run failed. fillGrid() then turns each finding into a row
 * whose hidden last column holds the finding's index in findings_. findingAt() reads that index
 * back, so a row still leads to its finding after the grid has been sorted or grouped.
 */
#include "tfrmbookcheck.h"

#include "listgrid.h"
#include "storeerror.h"
#include "waitcursor.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The five columns must stand in the order of the Column enum (KindCol to IndexCol) and of the
// values fillGrid() puts in each row; the last one is hidden and holds the finding's index.
QList<GridColumn> gridColumns() {
    return {
        GridColumn::plain(u"类别"_s, 180), GridColumn::counted(u"条码"_s, 140),
        GridColumn::plain(u"单据"_s, 170), GridColumn::plain(u"问题说明"_s, 520),
        GridColumn::hiddenColumn(),
    };
}

// The kind as the grid shows it: numbered, so that the groups (in the order of their values)
// stand in the order of the check.
QString kindCell(BookCheck::Kind kind) {
    // For example, kinds with the values 0 and 1 show as "1 " and "2 " followed by their names, so
    // grouping by this text puts the groups in the order of the kind values.
    return QString::number(int(kind) + 1) + u' ' + BookCheck::kindName(kind);
}

} // namespace

TfrmBookCheck::TfrmBookCheck(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setObjectName(u"TfrmBookCheck"_s);
    setWindowTitle(caption());
    setAttribute(Qt::WA_DeleteOnClose);

    const QList<ToolCommand> commands = {
        {u"tbRefresh"_s, u"重新检查(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
         [this] { recheck(); }},
        {u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+S"_s),
         [this] { exportExcel(); }, true},
        {u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_FileDialogContentsView, QKeySequence(u"Alt+P"_s),
         [this] { printList(true); }},
        {u"tbPrint"_s, u"打印(Ctrl+P)"_s, QStyle::SP_FileDialogDetailedView, QKeySequence(u"Ctrl+P"_s),
         [this] { printList(false); }},
    };
    toolBar = buildToolBar(commands);
    // These shorter texts, without the key in brackets, are what the buttons show beside their
    // icons.
    const QList<std::pair<QString, QString>> captions = {{u"tbRefresh"_s, u"重新检查"_s},
                                                         {u"tbExcel"_s, u"保存到Excel"_s},
                                                         {u"tbPreview"_s, u"打印预览"_s},
                                                         {u"tbPrint"_s, u"打印"_s}};
    for (const auto &[name, text] : captions) {
        toolButton(name)->setText(text);
        toolButton(name)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(u"lblSummary"_s);
    lblSummary->setContentsMargins(6, 4, 6, 4);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    grid = new ListGrid(this);
    grid->setGroupPanelVisible(true);
    grid->setMultiSelect(true);
    grid->setPrintOrientation(QPageLayout::Landscape);
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(lblSummary);
    layout->addWidget(grid, 1);

    // The check runs once as the window is built, so the window opens already filled.
    recheck();
}

void TfrmBookCheck::recheck() {
    QList<BookCheck::Finding> found;
    QString error;
    {
        // The wait cursor and the check live only inside this block, so the cursor is normal again
        // before any error message comes up.
        sharedkit::WaitCursor wait;
        BookCheck check(dm());
        if (!check.run(&found))
            error = check.error();
    }
    // What was found before a statement failed is listed; the summary says the check stopped.
    findings_ = std::move(found);
    // This is set before fillGrid(), because summaryText() reads it to choose its wording.
    failed_ = !error.isEmpty();
    fillGrid();
    if (failed_)
        showStoreError(this, error);
}

void TfrmBookCheck::fillGrid() {
    const QStringList fields{u"Kind"_s, u"BarCode"_s, u"Document"_s, u"Finding"_s, u"Row"_s};
    std::vector<QVariantList> rows;
    rows.reserve(size_t(findings_.size()));
    for (int i = 0; i < findings_.size(); ++i) {
        const BookCheck::Finding &f = findings_.at(i);
        // The last value is the finding's index in findings_, kept in the hidden IndexCol for
        // findingAt().
        rows.push_back({kindCell(f.kind), f.barcode, f.document, f.text, i});
    }
    grid->setRows(fields, gridColumns(), std::move(rows));
    grid->model()->setGroupColumn(KindCol);
    grid->widenColumnsToText(500, 720);
    lblSummary->setText(summaryText());
}

QString TfrmBookCheck::summaryText() const {
    QStringList parts;
    // Kinds are counted in the order allKinds() gives them, and kinds with no findings are left
    // out. For example, three findings of one kind and one of another give the parts "A 3" and "B
    // 1".
    for (BookCheck::Kind k : BookCheck::allKinds()) {
        const auto n = std::count_if(findings_.cbegin(), findings_.cend(),
                                     [k](const BookCheck::Finding &f) { return f.kind == k; });
        if (n > 0)
            parts << BookCheck::kindName(k) + u' ' + QString::number(n);
    }
    QString text = BookCheck::countText(findings_.size());
    if (!parts.isEmpty())
        text += u"："_s + parts.join(u"，"_s);
    // When the check failed and found nothing, only the sentence is shown; otherwise the count of
    // what was found comes after it.
    if (failed_)
        return u"帐套检查没有完成，请检查数据库连接后重新检查。"_s +
               (findings_.isEmpty() ? QString() : u"已找到的："_s + text);
    return text;
}

const BookCheck::Finding &TfrmBookCheck::findingAt(int sourceRow) const {
    static const BookCheck::Finding none;
    // An index outside findings_ gives a default Finding. It is kept in a static, so the reference
    // returned stays valid.
    const int at = grid->model()->value(sourceRow, IndexCol).toInt();
    return at >= 0 && at < findings_.size() ? findings_.at(at) : none;
}

bool TfrmBookCheck::exportExcel(QString *writtenTo) {
    return grid->exportToExcel(windowTitle(), writtenTo);
}

void TfrmBookCheck::printList(bool preview) {
    // The summary stands above the rows: a printed check says what it found at a glance.
    grid->print(windowTitle(), preview, lblSummary->text());
}
