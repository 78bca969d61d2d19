/*
 * Shows the life of one item barcode: a lookup fills history_ from the store, and showHistory
 * turns its events into grid rows, the state line and the product card with its picture. The rows
 * are built in the order of history_.events, so a row's source index is also its event index;
 * openCurrentDocument relies on that to find the event and to open its document through the shell
 * in the window of the matching command. The barcode field is kept ready for a scanner: showing
 * the window, bringing it forward or typing a key in the list all put the focus back there.
 */
#include "tfrmitemhistory.h"

#include "commandids.h"
#include "documentopener.h"
#include "listgrid.h"
#include "messageservice.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "shellservices.h"
#include "storeerror.h"
#include "waitcursor.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Where the grid keeps the kind and the document of a row.
constexpr int kKindColumn = 0;

QString quantityFormat() {
    return u",0.00;-,0.00"_s;
}

} // namespace

const QStringList &TfrmItemHistory::eventFields() {
    // The row layout of the grid: showHistory builds each row's values in this order, and
    // eventColumns gives one column for each field, the first two hidden.
    static const QStringList fields = {u"EventKind"_s, u"DocumentID"_s, u"Event"_s, u"EventDate"_s,
                                       u"Number"_s,    u"Place"_s,      u"Party"_s, u"Handler"_s,
                                       u"Maker"_s,     u"Quantity"_s,   u"Remark"_s};
    return fields;
}

QList<GridColumn> TfrmItemHistory::eventColumns() {
    GridColumn quantity = GridColumn::plain(u"数量"_s, 80);
    quantity.displayFormat = quantityFormat();
    quantity.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The two hidden columns hold the event kind, which the row colour reads, and the document ID.
    return {GridColumn::hiddenColumn(),
            GridColumn::hiddenColumn(),
            GridColumn::counted(u"事件"_s, 100),
            GridColumn::plain(u"日期"_s, 90),
            GridColumn::plain(u"单号"_s, 110),
            GridColumn::plain(u"仓库"_s, 90),
            GridColumn::plain(u"客户/供应商/工程"_s, 140),
            GridColumn::plain(u"交接人"_s, 70),
            GridColumn::plain(u"制单人"_s, 70),
            quantity,
            GridColumn::plain(u"备注"_s, 160)};
}

// Kinds that have a document map to the command whose window opens it; Registered and LabelMade
// give an empty string, which openCurrentDocument reports as a row with no document.
QString TfrmItemHistory::documentCommand(ItemEvent::Kind kind) {
    switch (kind) {
    case ItemEvent::StockIn:
        return CommandId::DuctIn;
    case ItemEvent::StockOut:
        return CommandId::DuctInBack;
    case ItemEvent::Requisition:
        return CommandId::LeadOut;
    case ItemEvent::Return:
        return CommandId::SendOut;
    case ItemEvent::Reserved:
        return CommandId::Order;
    case ItemEvent::Registered:
    case ItemEvent::LabelMade:
        break;
    }
    return {};
}

TfrmItemHistory::TfrmItemHistory(const WindowContext &context, QWidget *parent) : MdiWindow(context, parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    struct Tool {
        ToolCommand command;
        QString text;
    };
    const QList<Tool> tools = {
        {{u"tbLookUp"_s, u"查询(F5)"_s, QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5),
          [this] { lookUp(); }},
         u"查询"_s},
        {{u"tbOpen"_s, u"打开单据(Ctrl+O)：在单据窗口中打开所选行的单据（双击或回车同样）"_s,
          QStyle::SP_DirOpenIcon, QKeySequence(u"Ctrl+O"_s), [this] { openCurrentDocument(); }, true},
         u"打开单据"_s},
        {{u"tbColumns"_s, u"列可视选择"_s, QStyle::SP_FileDialogDetailedView, {}, {}, true}, u"显示列"_s},
        {{u"tbExcel"_s, u"保存到Excel(Alt+S)"_s, QStyle::SP_DialogSaveButton, QKeySequence(u"Alt+S"_s),
          [this] { exportExcel(); }},
         u"保存到Excel"_s},
        {{u"tbPreview"_s, u"打印预览(Alt+P)"_s, QStyle::SP_FileDialogContentsView, QKeySequence(u"Alt+P"_s),
          [this] { printList(true); }},
         u"打印预览"_s},
        {{u"tbPrint"_s, u"打印(Ctrl+P)"_s, QStyle::SP_CustomBase, QKeySequence(u"Ctrl+P"_s),
          [this] { printList(false); }},
         u"打印"_s},
    };
    QList<ToolCommand> commands;
    for (const Tool &t : tools)
        commands << t.command;
    // After buildToolBar has made the buttons, each is found by name to set its short text; the
    // one whose icon is SP_CustomBase (print) shows text only, the others text beside the icon.
    QToolBar *bar = buildToolBar(commands);
    for (const Tool &t : tools) {
        QToolButton *b = toolButton(t.command.name);
        b->setText(t.text);
        b->setToolButtonStyle(t.command.icon == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly
                                                                      : Qt::ToolButtonTextBesideIcon);
    }
    layout->addWidget(bar);

    // The barcode field: typed or scanned, Enter looks it up.
    auto *top = new QWidget(this);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(8, 6, 8, 6);
    auto *label = new QLabel(u"条码："_s, top);
    edtBarcode_ = new QLineEdit(top);
    edtBarcode_->setObjectName(u"edtBarcode"_s);
    edtBarcode_->setPlaceholderText(u"扫描或输入条码后回车"_s);
    edtBarcode_->setMinimumWidth(260);
    edtBarcode_->setClearButtonEnabled(true);
    // Only barcodes are typed here: the menu's keys (Ctrl+A, Ctrl+Z, ...) and the window's
    // (Alt+S, Alt+P) work from the field.
    MdiWindow::leaveCommandKeys(edtBarcode_);
    // Coming forward, the field selects its barcode (see eventFilter).
    edtBarcode_->installEventFilter(this);
    label->setBuddy(edtBarcode_);
    auto *find = new QPushButton(u"查询"_s, top);
    find->setObjectName(u"btnLookUp"_s);
    find->setAutoDefault(false);
    tl->addWidget(label);
    tl->addWidget(edtBarcode_);
    tl->addWidget(find);
    tl->addStretch(1);
    layout->addWidget(top);
    connect(edtBarcode_, &QLineEdit::returnPressed, this, [this] { lookUp(); });
    connect(find, &QPushButton::clicked, this, [this] { lookUp(); });

    split_ = new QSplitter(Qt::Horizontal, this);
    grid_ = new ListGrid(split_);
    grid_->setObjectName(u"gridEvents"_s);
    grid_->setMultiSelect(false);
    grid_->setGroupPanelVisible(false);
    // The columns tool has no action of its own; the grid attaches its column chooser to that
    // button.
    grid_->attachColumnChooser(toolButton(u"tbColumns"_s));
    grid_->setPrintOrientation(QPageLayout::Landscape);
    // The view is filtered so that Enter opens the row's document and typed characters go to the
    // barcode field (see eventFilter).
    grid_->view()->installEventFilter(this);
    connect(grid_, &ListGrid::rowActivated, this, [this](int) { openCurrentDocument(); });
    // What leaves stock reads red, as in the movement ledger.
    ListGridModel *model = grid_->model();
    // The kind comes from the hidden first column; an invalid colour leaves every other row in the
    // default colour.
    model->setRowColor([model](int row) {
        const int kind = model->value(row, kKindColumn).toInt();
        return kind == ItemEvent::StockOut || kind == ItemEvent::Requisition ? QColor(Qt::red) : QColor();
    });

    // The product card and its picture.
    auto *side = new QWidget(split_);
    auto *sl = new QVBoxLayout(side);
    sl->setContentsMargins(4, 0, 0, 0);
    auto *cardBox = new QGroupBox(u"商品资料"_s, side);
    cardBox->setObjectName(u"gbProduct"_s);
    auto *form = new QFormLayout(cardBox);
    // The order of these captions matches the values list in showCard, which fills the labels by
    // position; cardText finds a label by its caption.
    for (const QString &field : {u"条码"_s, u"品名"_s, u"规格"_s, u"单位"_s, u"地色"_s, u"厚度"_s, u"道数"_s,
                                 u"样号"_s, u"登记日期"_s}) {
        auto *value = new QLabel(cardBox);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(field + u'：', value);
        card_.append({field, value});
    }
    sl->addWidget(cardBox);
    panel_ = new ProductPicturePanel(side);
    panel_->setWindowTitle(ProductPicturePanel::emptyTitle());
    sl->addWidget(panel_, 1);
    split_->addWidget(grid_);
    split_->addWidget(side);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    // The grid takes any extra width, while the side panel keeps its size.
    split_->setSizes({880, 420});
    layout->addWidget(split_, 1);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(u"lblState"_s);
    lblState_->setWordWrap(true);
    lblState_->setMargin(6);
    lblState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblState_->font();
    bold.setBold(true);
    lblState_->setFont(bold);
    layout->addWidget(lblState_);

    // The columns exist before the first lookup, with no rows, and the card shows the still-empty
    // history.
    grid_->setRows(eventFields(), eventColumns(), {});
    showCard();
}

void TfrmItemHistory::showEvent(QShowEvent *event) {
    MdiWindow::showEvent(event);
    // A scanner types into the field at once.
    edtBarcode_->setFocus(Qt::OtherFocusReason);
    // With the text selected, a scan replaces the barcode shown.
    edtBarcode_->selectAll();
}

bool TfrmItemHistory::eventFilter(QObject *watched, QEvent *event) {
    // The field gets the focus back when the window comes forward (its command, the window menu,
    // another window closing): the barcode shown is selected, so that the next scan replaces it
    // instead of being added to it. A click into the field places the cursor as usual.
    if (watched == edtBarcode_ && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
        edtBarcode_->selectAll();
    if (watched == grid_->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openCurrentDocument();
            return true;
        }
        // A scan while the list has the focus starts a new barcode in the field: the scanner's
        // next characters and its Enter go there.
        const QString text = key->text();
        // Keys with Ctrl, Alt or Meta stay with the list and the window's shortcuts; only a single
        // printable, non-space character is taken as the start of a scan.
        const bool typed = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed && text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace()) {
            edtBarcode_->setText(text);
            edtBarcode_->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return MdiWindow::eventFilter(watched, event);
}

void TfrmItemHistory::showBarcode(const QString &barcode) {
    // The barcode is trimmed before it is shown and looked up.
    edtBarcode_->setText(barcode.trimmed());
    lookUp();
    // Brought forward from another list: the next scan goes here.
    edtBarcode_->setFocus(Qt::OtherFocusReason);
}

bool TfrmItemHistory::lookUp() {
    const QString barcode = edtBarcode_->text().trimmed();
    ItemHistoryStore store(dm());
    bool ok = false;
    {
        // The wait cursor lasts only for the store call, so it is gone before an error box opens.
        sharedkit::WaitCursor wait;
        ok = store.lookUp(barcode, &history_);
    }
    // On failure history_ becomes an empty history that keeps only the typed barcode, so the
    // window shows no events and the card shows just that barcode.
    if (!ok) {
        history_ = ItemHistory();
        history_.barcode = barcode;
    }
    // The window is updated before the error is shown, so the box stands over the emptied window;
    // lookUp returns the store's result.
    showHistory();
    // The next scan replaces the barcode.
    edtBarcode_->selectAll();
    if (!ok)
        showStoreError(this, store.error());
    return ok;
}

void TfrmItemHistory::showHistory() {
    std::vector<QVariantList> rows;
    rows.reserve(size_t(history_.events.size()));
    // Values follow the order of eventFields; kindText gives the shown event text for the kind.
    for (const ItemEvent &e : std::as_const(history_.events)) {
        QString remark = e.remark;
        // A LabelMade event without a remark gets a fixed text; every other remark is shown as
        // stored.
        if (e.kind == ItemEvent::LabelMade && remark.isEmpty())
            remark = u"已生成条码，可打印标签"_s;
        rows.push_back({int(e.kind), e.documentId, ItemHistoryStore::kindText(e.kind), e.date, e.number,
                        e.place, e.party, e.handler, e.maker, e.quantity, remark});
    }
    grid_->setRows(eventFields(), eventColumns(), std::move(rows));
    grid_->widenColumnsToText();
    // The last event becomes the current row; for an empty history no row is selected here.
    if (!history_.events.isEmpty())
        grid_->setCurrentSourceRow(int(history_.events.size()) - 1);
    // The caption adds the barcode, e.g. caption() + " - ABC123", and printList prints under that
    // caption.
    setWindowTitle(history_.barcode.isEmpty() ? caption() : QString(caption() + u" - "_s + history_.barcode));

    const QString state = ItemHistoryStore::stateText(history_);
    // An empty state text clears the line instead of showing the prefix alone.
    lblState_->setText(state.isEmpty() ? QString() : QString(u"当前状态："_s + state));
    // An unknown barcode reads red; no box stops the next scan.
    QPalette pal = lblState_->palette();
    // Red applies only when a barcode was looked up and no registered product was found; otherwise
    // the line takes the window's own text colour.
    pal.setColor(QPalette::WindowText, !history_.barcode.isEmpty() && !history_.registered
                                           ? QColor(Qt::red)
                                           : palette().color(QPalette::WindowText));
    lblState_->setPalette(pal);
    showCard();
}

void TfrmItemHistory::showCard() {
    const ItemProduct &p = history_.product;
    const bool known = history_.registered;
    // For an unknown product only the barcode is given; values.value(i) returns an empty string
    // past its end, so every other label is cleared.
    const QStringList values = known ? QStringList{p.barcode, p.name,    p.specs,  p.unit,        p.color,
                                                   p.ply,     p.dNumber, p.typeNo, p.registeredOn}
                                     : QStringList{history_.barcode};
    for (qsizetype i = 0; i < card_.size(); ++i)
        card_[i].second->setText(values.value(i));
    if (!known) {
        panel_->setWindowTitle(ProductPicturePanel::emptyTitle());
        panel_->clearPicture();
        return;
    }
    panel_->setWindowTitle(p.name + u'(' + p.dNumber + u')' + u"的图片"_s);
    // Only non-empty picture data is decoded; data that decodes to a null image clears the panel,
    // as for a product without a picture.
    const QImage image = p.picture.isEmpty() ? QImage() : ProductPicture::decode(p.picture);
    if (image.isNull())
        panel_->clearPicture();
    else
        panel_->setPicture(image);
}

QString TfrmItemHistory::cardText(const QString &field) const {
    // Compares with the caption exactly, without the colon the form adds; an unknown caption gives
    // an empty string.
    for (const auto &[name, label] : card_)
        if (name == field)
            return label->text();
    return {};
}

bool TfrmItemHistory::openCurrentDocument() {
    // The source row, not the shown one, so sorting the grid does not break its match with
    // history_.events.
    const int row = grid_->currentSourceRow();
    if (row < 0 || row >= history_.events.size())
        return false;
    const ItemEvent &e = history_.events.at(row);
    const QString command = documentCommand(e.kind);
    // A command for the kind and a document on the event are both needed; otherwise the user is
    // told and nothing opens.
    if (command.isEmpty() || !ItemHistoryStore::hasDocument(e)) {
        MessageService::info(this, u"所选的一行没有单据可以打开。"_s);
        return false;
    }
    if (!shell())
        return false;
    QString why;
    // On failure the shell may give a reason; an empty reason shows no message.
    DocumentOpener *window = shell()->openWindowAs<DocumentOpener>(command, &why);
    if (!window) {
        if (!why.isEmpty())
            MessageService::warn(this, why);
        return false;
    }
    // The result is whether that window could open the document.
    return window->openDocument(e.documentId);
}

bool TfrmItemHistory::exportExcel(QString *writtenTo) {
    QString path;
    // The file is named by the window's own caption: a barcode may hold what no file name can.
    if (!grid_->exportToExcel(caption(), &path))
        return false;
    // writtenTo is optional and is set only after a successful export.
    if (writtenTo)
        *writtenTo = path;
    MessageService::info(this, u"已导出到 %1"_s.arg(QDir::toNativeSeparators(path)));
    return true;
}

void TfrmItemHistory::printList(bool preview) {
    // Prints under the window title, which carries the barcode, while the export file takes only
    // the plain caption.
    grid_->print(windowTitle(), preview);
}
