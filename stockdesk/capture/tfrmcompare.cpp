/*
 * A dialog with two lists side by side for a barcode reconciliation: by their titles, the left
 * holds barcodes the collector has and the database lacks, the right the reverse. fill replaces
 * both lists, giving each list's delegate a row height worked out from its texts before adding
 * them. BarcodeRowDelegate draws each row as a small bar icon beside the text. Each half's save
 * button writes that list's texts, in order, to a text file the user picks through
 * BarcodeFile::writeLines.
 */
#include "tfrmcompare.h"

#include "barcodefile.h"
#include "messageservice.h"
#include "programfolder.h"
#include "screenplace.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Rows 18 pixels high: the icon 2 pixels from the left, the text 18 pixels after it and 4
// pixels below the row's top. A list holding text that a taller fallback font draws (a whole
// line held as a barcode, with Chinese in it) gets taller rows, so that its text is not cut.
class BarcodeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kRowHeight = 18;
    // Set per list by fill; with uniform item sizes the view takes one item's size for every row,
    // so all rows must share this height.
    int rowHeight = kRowHeight; // one height for all rows: the list has uniform item sizes

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width comes from the base delegate; only the height is forced.
        s.setHeight(rowHeight);
        return s;
    }

    // The row height the texts need in this font.
    static int rowHeightFor(const QStringList &texts, const QFont &font) {
        const int fontHeight = QFontMetrics(font).height();
        int extra = 0;
        for (const QString &t : texts) {
            // Only text beyond ASCII can fall back to another font.
            if (std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 0x80; }))
                continue;
            QTextLayout layout(t, font);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            // For example, a font 16 pixels high and a Chinese line laid out 19 pixels high give 3
            // extra pixels, so rows of 21.
            extra = qMax(extra, qCeil(line.height()) - fontHeight);
        }
        // A list with no text beyond ASCII keeps rows of 18.
        return kRowHeight + extra;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        // Built once, on the first paint, and shared by every list.
        static const QPixmap icon = TfrmCompare::barcodeIcon();
        // Centres the icon vertically: a 12-pixel icon in an 18-pixel row starts 3 pixels down.
        const int iconTop = option.rect.top() + (option.rect.height() - icon.height()) / 2;
        painter->drawPixmap(option.rect.left() + 2, iconTop, icon);
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        // With the 14-pixel icon the text starts 34 pixels in, and its width shrinks by the same
        // 34 so that it ends at the row's right edge.
        const QRect textRect(option.rect.left() + 2 + icon.width() + 18, option.rect.top() + 4,
                             option.rect.width() - icon.width() - 20, option.rect.height() - 4);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// The texts of all rows, top to bottom.
QStringList items(const QListWidget *list) {
    QStringList out;
    out.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

TfrmCompare::TfrmCompare(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TfrmCompare"));
    setWindowTitle(QStringLiteral("条码对帐情况表"));
    resize(548, 427);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(
        half(QStringLiteral("采集器中有的，数据库中没有！"), &lblLeft, &btnSaveLeft, &lstLeft));
    splitter->addWidget(
        half(QStringLiteral("数据库中有的，采集器中没有！"), &lblRight, &btnSaveRight, &lstRight));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    connect(btnSaveLeft, &QToolButton::clicked, this, [this] { saveList(true); });
    connect(btnSaveRight, &QToolButton::clicked, this, [this] { saveList(false); });
}

// Builds one half: a filled title bar with a label and a save button above a list. The new widgets
// are handed back through the pointers, and the returned panel belongs to whoever adds it, here
// the splitter.
QWidget *TfrmCompare::half(const QString &title, QLabel **label, QToolButton **save, QListWidget **list) {
    auto *panel = new QWidget;
    auto *bar = new QWidget(panel);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0, 78, 152));
    pal.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(pal);
    *label = new QLabel(title, bar);
    *save = new QToolButton(bar);
    (*save)->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    (*save)->setToolTip(QStringLiteral("保存到文本文件中"));
    (*save)->setAutoRaise(true);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 2, 2);
    barLayout->addWidget(*label, 1);
    barLayout->addWidget(*save);
    *list = new QListWidget(panel);
    (*list)->setItemDelegate(new BarcodeRowDelegate(*list));
    (*list)->setUniformItemSizes(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(*list, 1);
    return panel;
}

void TfrmCompare::fill(const QStringList &heldOnly, const QStringList &stockOnly) {
    // The row height is set before the items are added, so the new rows are laid out at that
    // height.
    for (const auto &[list, texts] : {std::pair{lstLeft, &heldOnly}, std::pair{lstRight, &stockOnly}}) {
        list->clear();
        static_cast<BarcodeRowDelegate *>(list->itemDelegate())->rowHeight =
            BarcodeRowDelegate::rowHeightFor(*texts, list->font());
        list->addItems(*texts);
    }
}

void TfrmCompare::showEvent(QShowEvent *event) {
    kit::centreOnScreen(this);
    QDialog::showEvent(event);
}

QStringList TfrmCompare::leftItems() const {
    return items(lstLeft);
}
QStringList TfrmCompare::rightItems() const {
    return items(lstRight);
}

bool TfrmCompare::saveList(bool left) {
    QString path = MessageService::instance().saveFileName(this, QStringLiteral("保存到文本文件中"),
                                                           kit::ProgramFolder::path(),
                                                           QStringLiteral("文本文件 (*.txt)"));
    // A cancelled dialog returns false without a message.
    if (path.isEmpty())
        return false;
    // For example, "diff" becomes "diff.txt", while a name that already has any suffix, such as
    // "diff.csv", is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    if (!BarcodeFile::writeLines(path, left ? leftItems() : rightItems(), &error)) {
        MessageService::warn(this, error);
        return false;
    }
    return true;
}

// A small picture of bars, as the list rows show beside each barcode.
QPixmap TfrmCompare::barcodeIcon() {
    // A transparent 14 by 12 pixmap, so that only the bars are drawn over the row.
    QPixmap pm(14, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Widths alternate bar and gap, starting with a bar; the break stops once the pixmap's
    // 14-pixel width is used.
    static const int widths[] = {1, 2, 1, 1, 3, 1, 2, 1};
    int x = 0;
    bool bar = true;
    for (int w : widths) {
        if (bar)
            p.fillRect(x, 0, w, 12, Qt::black);
        x += w;
        bar = !bar;
        if (x >= 14)
            break;
    }
    return pm;
}
