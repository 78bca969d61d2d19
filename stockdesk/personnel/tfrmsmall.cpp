/*
 * A pick list worked from the keyboard: the entries are copied, shown in a two-column table and
 * searched as the user types. The typed text lives in search_ and is shown as the caption.
 * typeText and backspace change it and call findSearch, which moves the current cell to the first
 * entry whose search column matches. setSearchColumn sorts the copy by the chosen column and
 * rebuilds the table, so row r always shows entries_[r]. choose reads the current row into chosen_
 * before accepting.
 */
#include "tfrmsmall.h"

#include "gbk.h"
#include "kitpinyin.h"
#include "kittext.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TfrmSmall::TfrmSmall(const QList<FindRec> &entries, const QString &typed, QWidget *parent)
    : QDialog(parent), entries_(entries), search_(typed) {
    setObjectName(u"frmSmall"_s);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(u"gridSmall"_s);
    grid_->setColumnCount(2);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setColumnWidth(0, 80);
    grid_->setColumnWidth(1, 60);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The current row on yellow, the others on white.
    grid_->setStyleSheet(u"QTableWidget { background: white; } QTableWidget::item:selected "
                         "{ background: yellow; color: black; }"_s);
    // A right click on a heading makes that column the search column; a click outside both
    // headings gives -1, which setSearchColumn ignores.
    connect(grid_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { setSearchColumn(grid_->horizontalHeader()->logicalIndexAt(at)); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    // Moving through the list shows the code of the entry as the caption; a search keeps its text.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!searching_ && row >= 0 && row < grid_->rowCount())
            setWindowTitle(grid_->item(row, 0)->text());
    });
    grid_->installEventFilter(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid_);
    resize(200, 300);
    fillRows();
    markHeader();
    setWindowTitle(search_);
    findSearch();
}

void TfrmSmall::fillRows() {
    grid_->setRowCount(int(entries_.size()));
    for (int r = 0; r < entries_.size(); ++r) {
        grid_->setItem(r, 0, new QTableWidgetItem(entries_[r].code));
        grid_->setItem(r, 1, new QTableWidgetItem(entries_[r].name));
    }
}

void TfrmSmall::markHeader() {
    const QString captions[] = {u"编号"_s, u"名称"_s};
    for (int c = 0; c < 2; ++c) {
        // The search column's heading gets " ▼" and green text; both heading items are made anew
        // on each call.
        auto *h = new QTableWidgetItem(c == column_ ? captions[c] + u" ▼"_s : captions[c]);
        if (c == column_)
            h->setForeground(QColor(0, 128, 0));
        grid_->setHorizontalHeaderItem(c, h);
    }
}

int TfrmSmall::currentRow() const {
    return grid_->currentRow();
}

void TfrmSmall::setSearchColumn(int column) {
    if (column < 0 || column > 1)
        return;
    column_ = column;
    // Changing the column starts an empty search, since the old text was typed for the other
    // column.
    search_.clear();
    setWindowTitle(search_);
    // Sorted by plain string comparison of code or name; stable_sort keeps the earlier order among
    // equal keys.
    std::stable_sort(entries_.begin(), entries_.end(), [column](const FindRec &a, const FindRec &b) {
        return column == 0 ? a.code < b.code : a.name < b.name;
    });
    fillRows();
    markHeader();
}

void TfrmSmall::findSearch() {
    if (search_.isEmpty())
        return;
    // For the name column both sides are compared as upper-case GBK bytes, the typed text directly
    // and the name after GetChinaPY: typed "zs" becomes "ZS" and matches a name whose converted
    // text begins with "ZS". The code column compares the strings themselves, ignoring case.
    const QByteArray typed = sharedkit::upperAscii(kit::Gbk::encode(search_));
    for (int r = 0; r < entries_.size(); ++r) {
        const bool hit =
            column_ == 0 ? entries_[r].code.startsWith(search_, Qt::CaseInsensitive)
                         : sharedkit::upperAscii(sharedkit::GetChinaPY(kit::Gbk::encode(entries_[r].name)))
                               .startsWith(typed);
        // With no match the current row stays where it was.
        if (hit) {
            searching_ = true;
            grid_->setCurrentCell(r, column_);
            searching_ = false;
            grid_->scrollToItem(grid_->item(r, 0));
            return;
        }
    }
}

void TfrmSmall::typeText(const QString &text) {
    search_ += text;
    setWindowTitle(search_);
    findSearch();
}

void TfrmSmall::backspace() {
    // Backspace on an empty search leaves it empty, and findSearch then does nothing.
    search_.chop(1);
    setWindowTitle(search_);
    findSearch();
}

void TfrmSmall::choose() {
    if (entries_.isEmpty()) {
        reject();
        return;
    }
    // With no current row the first row is chosen.
    const int row = grid_->currentRow() >= 0 ? grid_->currentRow() : 0;
    chosen_ = {grid_->item(row, 0)->text(), grid_->item(row, 1)->text()};
    accept();
}

bool TfrmSmall::eventFilter(QObject *watched, QEvent *event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Home:
            reject();
            return true;
        case Qt::Key_Backspace:
            backspace();
            return true;
        default:
            // Only ASCII letters and digits extend the search; other characters go to the table as
            // usual. Home cancels just like Esc.
            if (t.size() == 1 && t[0].isLetterOrNumber() && t[0].unicode() < 128) {
                typeText(t);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
