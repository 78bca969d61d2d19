#include "tfrmstockbill.h"

#include "billcard.h"
#include "billprinter.h"
#include "commandids.h"
#include "counters.h"
#include "deskkit.h"
#include "dmpublic.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "programfolder.h"
#include "scanfield.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmshwerrmsg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmStockBill::TfrmStockBill(const Settings &settings, const WindowContext &context, QWidget *parent)
    : MdiWindow(context, parent), settings_(settings), store_(*context.dm, settings.kind) {
    setWindowTitle(settings_.caption);
    model_.setLayout(settings_.productionLines ? StockBillModel::Layout::Production
                                               : StockBillModel::Layout::Stock);
    buildUi();
}

TfrmStockBill::~TfrmStockBill() = default;

QList<GridColumn> TfrmStockBill::lineGridColumns() const {
    const QStringList &captions = settings_.lineCaptions;
    const int last = int(captions.size()) - 1; // the quantity
    QList<GridColumn> cols;
    for (int i = 0; i <= last; ++i) {
        GridColumn c = GridColumn::plain(captions.value(i), settings_.lineWidths.value(i, 90));
        if (i == 0) {
            c.footer = GridColumn::Footer::Count;
            c.footerFormat = QStringLiteral("合计: # 项");
        }
        if (i == settings_.hiddenLineColumn)
            c.hidden = true;
        if (i == last) {
            c.displayFormat = QStringLiteral(",0.00;-,0.00");
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
            c.footer = GridColumn::Footer::Sum;
            c.footerFormat = QStringLiteral("0.00");
        }
        cols << c;
    }
    return cols;
}

QList<GridColumn> TfrmStockBill::quantityGridColumns() const {
    QList<GridColumn> cols;
    GridColumn no = GridColumn::plain(QStringLiteral("商品编号"), 130);
    no.footer = GridColumn::Footer::Count;
    no.footerFormat = QStringLiteral("合计: # 项");
    cols << no << GridColumn::plain(QStringLiteral("商品名称"), 120)
         << GridColumn::plain(QStringLiteral("规格型号"), 110)
         << GridColumn::plain(QStringLiteral("单位"), 60);
    GridColumn q = GridColumn::plain(settings_.quantityCaption, 100);
    q.displayFormat = QStringLiteral(",0.00;-,0.00");
    q.alignment = Qt::AlignRight | Qt::AlignVCenter;
    q.footer = GridColumn::Footer::Sum;
    q.footerFormat = QStringLiteral("0.00");
    cols << q;
    return cols;
}

void TfrmStockBill::buildUi() {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    QList<ToolCommand> commands = {
        {QStringLiteral("tbOk"), settings_.saveTip, QStyle::SP_DialogSaveButton,
         QKeySequence(QStringLiteral("Ctrl+S")), [this] { saveBill(); }},
        {QStringLiteral("tbRetry"), settings_.resetTip, QStyle::SP_BrowserReload,
         QKeySequence(QStringLiteral("Ctrl+Z")), [this] { resetBill(); }},
        {QStringLiteral("tbCancle"), settings_.deleteTip, QStyle::SP_TrashIcon, {}, [this] { deleteBill(); }},
        {QStringLiteral("tbPrior"), QStringLiteral("向前(F3)"), QStyle::SP_ArrowBack,
         QKeySequence(Qt::Key_F3), [this] { priorBill(); }, true},
        {QStringLiteral("tbNext"), QStringLiteral("向后(F4)"), QStyle::SP_ArrowForward,
         QKeySequence(Qt::Key_F4), [this] { nextBill(); }},
        {QStringLiteral("tbPreview"), QStringLiteral("打印(Ctrl+P)"), QStyle::SP_FileDialogContentsView,
         QKeySequence(QStringLiteral("Ctrl+P")), [this] { printBill(); }, true},
    };
    if (settings_.deleteLineButton)
        commands.append({QStringLiteral("ToolButton4"),
                         settings_.deleteLineTip,
                         QStyle::SP_DialogDiscardButton,
                         {},
                         [this] { deleteLine(); }});
    if (settings_.browseButton)
        commands.append(
            {QStringLiteral("ToolButton5"), QString(), QStyle::SP_FileDialogDetailedView, {}, [this] {
                 browseSelected();
             }});
    QToolBar *bar = buildToolBar(commands);
    tbPrior_ = toolButton(QStringLiteral("tbPrior"));
    tbNext_ = toolButton(QStringLiteral("tbNext"));
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    pnlHint_ = new QLabel(bar);
    pnlHint_->setObjectName(QStringLiteral("pnlHint"));
    pnlHint_->setStyleSheet(QStringLiteral("color: blue;"));
    bar->addWidget(pnlHint_);
    lay->addWidget(bar);

    // The header card. Tiled windows get little height: the card scrolls rather than squeezing
    // its fields away.
    auto *cardScroll = new QScrollArea(this);
    cardScroll_ = cardScroll;
    cardScroll->setObjectName(u"cardScroll"_s);
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setWidgetResizable(true);
    auto *cardHolder = new QWidget(cardScroll);
    cardHolder_ = cardHolder;
    card_ = new BillCard(cardHolder);
    auto *cardLay = new QVBoxLayout(card_);
    cardLay->setContentsMargins(14, 10, 14, 12);
    auto *title = new QLabel(settings_.title, card_);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = title->font();
    if (!settings_.titleFamily.isEmpty())
        tf.setFamilies({settings_.titleFamily, tf.family()});
    tf.setPixelSize(settings_.titlePixelSize);
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: teal;"));
    cardLay->addWidget(title);
    auto separator = [&] {
        auto *line = new QFrame(card_);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        cardLay->addWidget(line);
    };
    separator();

    cardFields_ = new QGridLayout;
    cardFields_->setHorizontalSpacing(6);
    ClientName_ = new QComboBox(card_);
    ClientName_->setObjectName(QStringLiteral("ClientName"));
    ClientName_->setEditable(true);
    ClientName_->setInsertPolicy(QComboBox::NoInsert);
    BillEdtNo_ = new QLineEdit(card_);
    BillEdtNo_->setObjectName(QStringLiteral("BillEdtNo"));
    dateNo_ = new QDateEdit(card_);
    dateNo_->setObjectName(QStringLiteral("dateNo"));
    dateNo_->setCalendarPopup(true);
    dateNo_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    comboPlace_ = new QComboBox(card_);
    comboPlace_->setObjectName(QStringLiteral("comboPlace"));
    edtGiveIt_ = new QComboBox(card_);
    edtGiveIt_->setObjectName(QStringLiteral("edtGiveIt"));
    edtGiveIt_->setEditable(true);
    edtGiveIt_->setInsertPolicy(QComboBox::NoInsert);
    edtGetIt_ = new QLineEdit(card_);
    edtGetIt_->setObjectName(QStringLiteral("edtGetIt"));
    edtRemark_ = new QLineEdit(card_);
    edtRemark_->setObjectName(QStringLiteral("edtRemark"));
    edtContractNo_ = new QLineEdit(QStringLiteral("0"), card_);
    edtContractNo_->setObjectName(QStringLiteral("edtContractNo"));
    edtContractNo_->hide();
    edtTestNo_ = new QLineEdit(QStringLiteral("0"), card_);
    edtTestNo_->setObjectName(QStringLiteral("edtTestNo"));
    edtTestNo_->hide();

    cardLay->addLayout(cardFields_);
    separator();

    auto *cardRow = new QHBoxLayout(cardHolder);
    cardRow->setContentsMargins(4, 0, 4, 0);
    cardRow->addWidget(card_);
    cardRow->addStretch(1);
    // The holder goes into the scroll area once its fields are laid out (initWindow): the area
    // takes its height from the holder as it is then.
    cardScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    lay->addWidget(cardScroll);

    // A scanner types into this field; each Enter hands one barcode over to this document.
    scan_ = new ScanField(this);
    scan_->setReceiver(this);
    lay->addWidget(scan_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    tlSaleItem_ = new ListGrid(tabs_);
    tlSaleItem_->setObjectName(QStringLiteral("tlSaleItem"));
    tlSaleItem_->setGroupPanelVisible(false);
    tlSaleItem_->setMultiSelect(settings_.multiSelect);
    tlNumItem_ = new ListGrid(tabs_);
    tlNumItem_->setObjectName(QStringLiteral("tlNumItem"));
    tlNumItem_->setGroupPanelVisible(false);
    tabs_->addTab(tlSaleItem_, QStringLiteral("条码表 "));
    tabs_->addTab(tlNumItem_, QStringLiteral("数量表 "));
    // Stock-in and stock-out keep the quantity table out of sight.
    tabs_->setTabVisible(1, settings_.quantityTab);
    lay->addWidget(tabs_, 1);
    tlSaleItem_->setRows(model_.fields(), lineGridColumns(), {});
    tlNumItem_->setRows(StockBillModel::quantityFields(), quantityGridColumns(), {});

    // Enter in the client box, or in the person box, looks the client box's text up.
    connect(ClientName_->lineEdit(), &QLineEdit::returnPressed, this, [this] { clientLookup(); });
    connect(edtGiveIt_->lineEdit(), &QLineEdit::returnPressed, this, [this] { clientLookup(); });
}

QWidget *TfrmStockBill::cardWidget() const {
    return card_;
}

QLabel *TfrmStockBill::addCardLabel(QGridLayout *fields, const QString &text, int row, int col) {
    auto *label = new QLabel(text, card_);
    fields->addWidget(label, row, col, Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void TfrmStockBill::layoutCard(QGridLayout *fields) {
    addCardLabel(fields, settings_.clientLabel, 0, 0);
    fields->addWidget(ClientName_, 0, 1);
    addCardLabel(fields, settings_.numberLabel, 0, 2);
    fields->addWidget(BillEdtNo_, 0, 3);
    addCardLabel(fields, settings_.dateLabel, 1, 0);
    fields->addWidget(dateNo_, 1, 1);
    QLabel *placeLabel = addCardLabel(fields, QStringLiteral("仓库名称："), 1, 2);
    fields->addWidget(comboPlace_, 1, 3);
    QLabel *personLabel = addCardLabel(fields, settings_.personLabel, 2, 0);
    fields->addWidget(edtGiveIt_, 2, 1);
    placeLabel->setVisible(settings_.placeBox);
    comboPlace_->setVisible(settings_.placeBox);
    personLabel->setVisible(settings_.personBox);
    edtGiveIt_->setVisible(settings_.personBox);
    addCardLabel(fields, QStringLiteral("制 单 人："), 2, 2);
    fields->addWidget(edtGetIt_, 2, 3);
    addCardLabel(fields, QStringLiteral("备    注："), 3, 0);
    fields->addWidget(edtRemark_, 3, 1, 1, 3);
}

QString TfrmStockBill::firstBillId() {
    QString id;
    if (!store_.nextId(&id))
        showStoreError(this, store_.error());
    return id;
}

void TfrmStockBill::initWindow() {
    layoutCard(cardFields_);
    cardScroll_->setWidget(cardHolder_);
    currentId_ = QStringLiteral("0");
    loadLists();
    currentId_ = firstBillId();
    NewBill();
    tabs_->setCurrentIndex(0);
    // A scan while the focus is in a grid (or another widget without text) goes to the scan
    // field, not to the grid's search.
    scan_->watchWindow(this);
    // A warehouse, client or person added elsewhere meanwhile is offered as soon as the clerk
    // comes back to this window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *from, QWidget *to) {
        if (to && isAncestorOf(to) && !(from && (from == this || isAncestorOf(from))))
            refreshLists();
    });
}

void TfrmStockBill::refreshLists() {
    const PickLists lists(dm());
    QList<PickLists::Entry> clients, places, people;
    // Quietly: a list that cannot be read now keeps what it shows (the start told already).
    const bool clientsRead = !settings_.clientLists || lists.clients(settings_.clientKind, &clients, nullptr);
    const bool placesRead = lists.places(&places, nullptr);
    const bool peopleRead = !settings_.clientLists || lists.people(&people, nullptr);
    auto ids = [](const QList<PickLists::Entry> &entries) {
        QStringList out;
        for (const PickLists::Entry &e : entries)
            out << e.id;
        return out;
    };
    auto names = [](const QList<PickLists::Entry> &entries) {
        QStringList out;
        for (const PickLists::Entry &e : entries)
            out << e.name;
        return out;
    };
    auto itemsOf = [](const QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    // Each box keeps what it shows: the chosen entry by its ID, a typed text as typed.
    if (settings_.clientLists && clientsRead &&
        (ids(clients) != clientIds_ || names(clients) != itemsOf(ClientName_))) {
        const QString shown = ClientName_->currentText();
        const QString id = clientIds_.value(ClientName_->currentIndex());
        const QSignalBlocker block(ClientName_);
        ClientName_->clear();
        clientIds_ = ids(clients);
        ClientName_->addItems(names(clients));
        ClientName_->setCurrentIndex(int(clientIds_.indexOf(id)));
        ClientName_->setEditText(shown);
    }
    if (placesRead && ids(places) != placeIds_) {
        const QString id = placeIds_.value(comboPlace_->currentIndex());
        const QSignalBlocker block(comboPlace_);
        comboPlace_->clear();
        placeIds_ = ids(places);
        comboPlace_->addItems(names(places));
        comboPlace_->setCurrentIndex(int(placeIds_.indexOf(id)));
    }
    if (settings_.clientLists && peopleRead && names(people) != itemsOf(edtGiveIt_)) {
        const QString shown = edtGiveIt_->currentText();
        const QSignalBlocker block(edtGiveIt_);
        edtGiveIt_->clear();
        edtGiveIt_->addItems(names(people));
        edtGiveIt_->setCurrentIndex(int(names(people).indexOf(shown)));
        edtGiveIt_->setEditText(shown);
    }
}

void TfrmStockBill::loadLists() {
    clientIds_.clear();
    placeIds_.clear();
    ClientName_->clear();
    comboPlace_->clear();
    edtGiveIt_->clear();
    const PickLists lists(dm());
    QList<PickLists::Entry> clients, places, people;
    QString error;
    // A list that cannot be read stays empty; the user is told once for each.
    if (settings_.clientLists && !lists.clients(settings_.clientKind, &clients, &error))
        showStoreError(this, error);
    if (!lists.places(&places, &error))
        showStoreError(this, error);
    if (settings_.clientLists && !lists.people(&people, &error))
        showStoreError(this, error);
    for (const PickLists::Entry &e : std::as_const(clients)) {
        clientIds_ << e.id;
        ClientName_->addItem(e.name);
    }
    for (const PickLists::Entry &e : std::as_const(places)) {
        placeIds_ << e.id;
        comboPlace_->addItem(e.name);
    }
    // The person box holds names: the document stores the name, not the person's ID.
    for (const PickLists::Entry &e : std::as_const(people))
        edtGiveIt_->addItem(e.name);
    ClientName_->setCurrentIndex(ClientName_->count() > 0 ? 0 : -1);
    comboPlace_->setCurrentIndex(comboPlace_->count() > 0 ? 0 : -1);
    edtGiveIt_->setCurrentIndex(edtGiveIt_->count() > 0 ? 0 : -1);
}

QString TfrmStockBill::currentAcct() const {
    if (shell())
        return shell()->currentAccount();
    return dm().CurrentAcct;
}

QString TfrmStockBill::cleanBarcode(const QString &text) {
    // One trimming for every barcode the program takes in: the holding area's.
    return HoldingArea::cleanBarcode(text);
}

void TfrmStockBill::setStatus(const QString &text) {
    pnlHint_->setText(text);
}

void TfrmStockBill::setBrowseEnabled(bool prior, bool next) {
    tbPrior_->setEnabled(prior);
    tbNext_->setEnabled(next);
}

QString TfrmStockBill::statusText() const {
    return pnlHint_->text();
}

void TfrmStockBill::NewBill() {
    newBill_ = true;
    BillEdtNo_->setReadOnly(false);
    dateNo_->setDate(QDate::currentDate());
    clearHeader();
    model_.clear();
    tlSaleItem_->setRows(model_.fields(), lineGridColumns(), {});
    tlNumItem_->setRows(StockBillModel::quantityFields(), quantityGridColumns(), {});
    setStatus(QStringLiteral("状态: 新建记录单"));
    // The scan count is the new document's.
    scan_->restartCount();
    takeSnapshot();
}

void TfrmStockBill::clearHeader() {
    BillEdtNo_->setText(Counters::MakeBillNo(settings_.kind == StockBillStore::StockIn ? Counters::StockIn
                                                                                       : Counters::StockOut,
                                             dateNo_->date(), &dm()));
    chosenClientId_.clear();
    if (ClientName_->count() > 0) {
        ClientName_->setCurrentIndex(0);
        ClientName_->setEditText(ClientName_->itemText(0));
    }
    if (edtGiveIt_->count() > 0) {
        edtGiveIt_->setCurrentIndex(0);
        edtGiveIt_->setEditText(edtGiveIt_->itemText(0));
    }
    edtGetIt_->setText(currentAcct());
    edtRemark_->clear();
}

void TfrmStockBill::BeginHandOver(HandOver &handOver) {
    // A hand-over naming a client starts a new document for it (a saved one is not re-addressed).
    const int client = int(clientIds_.indexOf(handOver.clientId()));
    if (!handOver.clientId().isEmpty() && client >= 0) {
        if (!startNewForBarcodes({}, handOver))
            return;
        ClientName_->setCurrentIndex(client);
        ClientName_->setEditText(ClientName_->itemText(client));
    }
    if (!handOver.placeId().isEmpty()) {
        const int at = int(placeIds_.indexOf(handOver.placeId()));
        if (at >= 0)
            comboPlace_->setCurrentIndex(at);
    }
}

void TfrmStockBill::offerBarcodes(const QStringList &barcodes, HandOver &handOver, const Check &check) {
    if (barcodes.isEmpty())
        return;
    if (!startNewForBarcodes(barcodes, handOver))
        return;
    QStringList codes;
    codes.reserve(barcodes.size());
    QStringList asked;
    QHash<QString, int> at;
    for (const QString &b : barcodes) {
        const QString code = cleanBarcode(b);
        codes << code;
        if (code.isEmpty() || model_.contains(code) || at.contains(code))
            continue;
        at.insert(code, int(asked.size()));
        asked << code;
    }
    const QList<StockBillStore::Check> checks = check(asked);
    model_.reserve(model_.lines().size() + asked.size());
    for (const QString &code : std::as_const(codes)) {
        if (code.isEmpty())
            continue;
        if (model_.contains(code)) {
            handOver.noteDuplicate(code);
            continue;
        }
        const StockBillStore::Check &c = checks.at(at.value(code));
        switch (c.verdict) {
        case StockBillStore::Verdict::Accepted: {
            RepairRecordsub line = c.line;
            line.state = 1;
            line.ID = u"-1"_s;
            model_.add(std::move(line));
            break;
        }
        case StockBillStore::Verdict::Refused:
            handOver.refuse(c.refusal);
            break;
        case StockBillStore::Verdict::Dropped:
            // The lookup failed: the barcode is not taken, and the clerk must hear of it rather
            // than find it missing later.
            handOver.refuse(c.refusal.isEmpty()
                                ? u"条码"_s + code + u"没有检查：读取数据库失败，该条码没有导入，请重试!"_s
                                : c.refusal);
            break;
        }
    }
}

bool TfrmStockBill::startNewForBarcodes(const QStringList &barcodes, HandOver &handOver) {
    if (newBill_)
        return true;
    if (!keepLoaded_ && isChanged()) {
        // The loaded document was changed: its changes are not dropped without a word.
        const auto answer = MessageService::instance().show(
            this, MessageService::defaultTitle(),
            u"单据 %1 "
            u"发生变化，是否保存？\n是：保存后开始新单据；否：放弃修改，开始新单据；取消：保留这张单据，"
            u"条码不加入。"_s.arg(BillEdtNo_->text()),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Yes);
        keepLoaded_ = answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !saveBill());
    }
    if (!keepLoaded_) {
        NewBill();
        return true;
    }
    QStringList codes;
    for (const QString &b : barcodes)
        if (const QString code = cleanBarcode(b); !code.isEmpty() && !codes.contains(code))
            codes << code;
    if (codes.isEmpty())
        return false;
    if (handOver.isSingleScan()) {
        // The scanned item is still in the clerk's hand: the scan field lists it.
        handOver.refuse(
            u"条码%1没有加入：单据 %2 的修改没有保存"_s.arg(codes.constFirst(), BillEdtNo_->text()));
        return false;
    }
    // Handed over from a list: the barcodes go back to the import table rather than nowhere.
    HoldingArea holding(dm());
    const bool back = holding.addBarcodes(codes);
    for (const QString &code : std::as_const(codes))
        handOver.refuse(
            back ? u"条码%1没有加入：单据 %2 的修改没有保存，条码已放回导入表"_s.arg(code, BillEdtNo_->text())
                 : u"条码%1没有加入：单据 %2 的修改没有保存，也没有放回导入表：%3"_s.arg(
                       code, BillEdtNo_->text(), holding.error()));
    return false;
}

void TfrmStockBill::EndHandOver(HandOver &handOver) {
    keepLoaded_ = false;
    // The scan field signals a scan's refusal itself, without a box.
    if (handOver.isSingleScan()) {
        showNewLines();
        return;
    }
    redrawLines();
    rebuildQuantities();
    if (!handOver.refusals().isEmpty()) {
        TfrmShwErrMsg dlg(handOver.refusals(), this);
        MessageService::instance().exec(dlg);
    }
}

void TfrmStockBill::redrawLines() {
    tlSaleItem_->setRows(model_.fields(), lineGridColumns(), model_.lineRows());
    setStatus(QStringLiteral("查阅历史"));
}

void TfrmStockBill::showNewLines() {
    ListGridModel *shown = tlSaleItem_->model();
    const int from = shown->sourceRowCount();
    if (from > model_.lineCount() || shown->fields() != model_.fields()) {
        redrawLines();
        rebuildQuantities();
        return;
    }
    std::vector<QVariantList> rows;
    rows.reserve(size_t(model_.lineCount() - from));
    for (int i = from; i < model_.lineCount(); ++i)
        rows.push_back(model_.cells(model_.lines().at(i)));
    tlSaleItem_->appendRows(std::move(rows));
    QList<int> changed;
    if (!model_.catchUpQuantities(&changed)) {
        tlNumItem_->setRows(StockBillModel::quantityFields(), quantityGridColumns(), model_.quantityRows());
    } else {
        ListGridModel *quantities = tlNumItem_->model();
        const int quantityColumn = int(StockBillModel::quantityFields().size()) - 1;
        std::vector<QVariantList> added;
        for (int r : std::as_const(changed)) {
            const RepairRecordsub &q = model_.quantities().at(r);
            if (r < quantities->sourceRowCount())
                quantities->setValue(r, quantityColumn, StockBillStore::quantityText(q.quantity));
            else
                added.push_back(StockBillModel::quantityRow(q));
        }
        tlNumItem_->appendRows(std::move(added));
    }
    setStatus(QStringLiteral("查阅历史"));
}

void TfrmStockBill::rebuildQuantities() {
    model_.rebuildQuantities();
    tlNumItem_->setRows(StockBillModel::quantityFields(), quantityGridColumns(), model_.quantityRows());
}

void TfrmStockBill::takeSnapshot() {
    model_.takeSnapshot(currentHeader());
}

bool TfrmStockBill::isChanged() const {
    return model_.isChanged(currentHeader(), !newBill_);
}

bool TfrmStockBill::AskSave() {
    if (!isChanged())
        return true;
    const auto answer = MessageService::instance().show(
        this, MessageService::defaultTitle(), QStringLiteral("单据发生变化，是否保存？"),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        saveBill();
        return true;
    }
    resetBill();
    return false;
}

bool TfrmStockBill::loadBill(StockBillStore::Seek seek, const QString &id) {
    QString docId;
    QList<RepairRecordsub> lines;
    const bool found = readBill(seek, id, &docId, &lines);
    if (found) {
        newBill_ = false;
        BillEdtNo_->setReadOnly(true);
        tbPrior_->setEnabled(true);
        tbNext_->setEnabled(true);
        currentId_ = docId;
        model_.setLines(lines);
        redrawLines();
        rebuildQuantities();
    }
    takeSnapshot();
    return found;
}

bool TfrmStockBill::readBill(StockBillStore::Seek seek, const QString &id, QString *docId,
                             QList<RepairRecordsub> *lines) {
    BillHeader h;
    const bool found = store_.loadHeader(seek, id, &h);
    if (found) {
        *docId = h.id;
        ClientName_->setCurrentIndex(int(clientIds_.indexOf(h.supplyId)));
        ClientName_->setEditText(h.clientName);
        chosenClientId_ = h.supplyId;
        comboPlace_->setCurrentIndex(int(placeIds_.indexOf(h.placeId)));
        BillEdtNo_->setText(h.number);
        dateNo_->setDate(h.date);
        edtContractNo_->setText(h.contractNo);
        edtTestNo_->setText(h.testNo);
        edtGiveIt_->setEditText(h.giveMan);
        edtGetIt_->setText(h.getMan);
        edtRemark_->setText(h.remark);
        if (!store_.loadLines(h.id, lines))
            showStoreError(this, store_.error());
    }
    return found;
}

bool TfrmStockBill::OpenBill(const QString &id) {
    return loadBill(StockBillStore::Seek::ById, id);
}

bool TfrmStockBill::openDocument(const QString &id) {
    if (isChanged()) {
        const auto answer = MessageService::instance().show(
            this, MessageService::defaultTitle(), QStringLiteral("单据发生变化，是否保存？"),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes) {
            if (!saveBill())
                return false;
        } else {
            resetBill();
        }
    }
    if (OpenBill(id))
        return true;
    MessageService::info(this, QStringLiteral("没有找到这张单据，它可能已被删除。"));
    return false;
}

void TfrmStockBill::moveTo(StockBillStore::Seek seek) {
    if (!AskSave())
        return;
    const bool found = loadBill(seek, currentId_);
    if (found)
        return;
    // The end of the direction tried: that button goes grey, the other stays usable.
    (seek == StockBillStore::Seek::Prior ? tbPrior_ : tbNext_)->setEnabled(false);
    (seek == StockBillStore::Seek::Prior ? tbNext_ : tbPrior_)->setEnabled(true);
}

void TfrmStockBill::priorBill() {
    moveTo(StockBillStore::Seek::Prior);
}

void TfrmStockBill::nextBill() {
    moveTo(StockBillStore::Seek::Next);
}

BillHeader TfrmStockBill::currentHeader() const {
    BillHeader h;
    h.id = currentId_;
    h.number = BillEdtNo_->text().trimmed();
    h.date = dateNo_->date();
    h.placeId = placeIds_.value(comboPlace_->currentIndex());
    h.supplyId = chosenClientId_;
    h.contractNo = edtContractNo_->text();
    h.testNo = edtTestNo_->text();
    h.giveMan = edtGiveIt_->currentText();
    h.getMan = edtGetIt_->text();
    h.remark = edtRemark_->text();
    h.clientName = ClientName_->currentText();
    return h;
}

bool TfrmStockBill::saveBill() {
    if (model_.isEmpty()) {
        MessageService::warn(this, QStringLiteral("单据无明细不需要保存!"));
        return false;
    }
    auto refuse = [this](const QString &text, QWidget *field) {
        MessageService::warn(this, text);
        field->setFocus();
        return false;
    };
    if (BillEdtNo_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("单号不能为空!"), BillEdtNo_);
    if (ClientName_->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("供应商名称不能为空!"), ClientName_);
    if (comboPlace_->currentIndex() < 0)
        return refuse(QStringLiteral("仓库名称不能为空!"), comboPlace_);
    if (edtGiveIt_->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("交库人不能为空！"), edtGiveIt_);

    // The chosen entry's client; a typed name must be one of the list's.
    const QString typed = ClientName_->currentText();
    int idx = ClientName_->currentIndex();
    if (idx < 0 || ClientName_->itemText(idx) != typed)
        idx = ClientName_->findText(typed, Qt::MatchExactly);
    if (idx < 0 || clientIds_.value(idx).isEmpty())
        return refuse(settings_.kind == StockBillStore::StockIn ? u"供应商不在列表中,请从列表中选择!"_s
                                                                : u"客户不在列表中,请从列表中选择!"_s,
                      ClientName_);
    const QString clientId = clientIds_.value(idx);

    BillHeader h = currentHeader();
    h.supplyId = clientId;
    if (!store_.save(&h, newBill_, model_.lines())) {
        // Another workstation got there first: say what it took and keep the document open.
        const StockBillStore::SaveRefusal &why = store_.refusal();
        if (why.reason == StockBillStore::SaveRefusal::NumberTaken) {
            const QString text = StockBillStore::refusalText(why, h.number);
            BillEdtNo_->setText(why.proposedNumber);
            return refuse(text, BillEdtNo_);
        }
        if (why.reason == StockBillStore::SaveRefusal::Gone) {
            MessageService::warn(this, StockBillStore::refusalText(why, h.number));
            keepAsNew();
            return false;
        }
        if (why.reason != StockBillStore::SaveRefusal::None)
            return refuse(StockBillStore::refusalText(why, h.number), tlSaleItem_);
        showStoreError(this, store_.error());
        MessageService::warn(this, QStringLiteral("数据保存失败,单据没有保存!"));
        return false;
    }
    chosenClientId_ = clientId;
    currentId_ = h.id;
    loadBill(StockBillStore::Seek::ById, currentId_);
    MessageService::info(this, QStringLiteral("数据保存完毕!"));
    return true;
}

void TfrmStockBill::giveBackToImport() {
    const QStringList handed = model_.newBarcodes();
    // The import window takes them back and shows them; without a main window, or for an account
    // that may not open the import window, they go straight back into the holding table.
    BarcodeReceiver *copy = shell() && shell()->mayUse(CommandId::Copy)
                                ? shell()->openWindowAs<BarcodeReceiver>(CommandId::Copy)
                                : nullptr;
    HandOver handOver;
    if (copy)
        deliverBarcodes(*copy, handed, handOver);
    else
        for (const QString &b : std::as_const(handed))
            if (!HoldingArea(dm()).addBarcode(b))
                handOver.refuse(b);
    if (!handOver.refusals().isEmpty())
        MessageService::warn(this, handOver.refusals().join(u'\n'));
    NewBill();
}

void TfrmStockBill::keepAsNew() {
    // Nothing the user scanned or typed is lost: every line becomes unsaved and the card stays,
    // so the document can be saved again as a new one (its number is free again).
    QList<RepairRecordsub> kept = model_.lines();
    for (RepairRecordsub &l : kept)
        l.state = 1;
    newBill_ = true;
    BillEdtNo_->setReadOnly(false);
    model_.setLines(kept);
    redrawLines();
    setStatus(QStringLiteral("状态: 新建记录单"));
}

void TfrmStockBill::resetBill() {
    if (!newBill_) {
        loadBill(StockBillStore::Seek::ById, currentId_);
        return;
    }
    if (!model_.isEmpty()) {
        giveBackToImport();
        return;
    }
    const QString kept = BillEdtNo_->text();
    NewBill();
    BillEdtNo_->setText(kept);
    takeSnapshot();
}

void TfrmStockBill::deleteBill() {
    if (newBill_) {
        NewBill();
        return;
    }
    const QString number = BillEdtNo_->text();
    if (!MessageService::ask(this,
                             QStringLiteral("是否确认删除单号为: ") + number + QStringLiteral(" 的记录?")))
        return;
    QString refusal;
    if (deleteDone(store_.deleteBill(currentHeader(), &refusal), refusal))
        NewBill();
}

bool TfrmStockBill::deleteDone(StockBillStore::Outcome outcome, const QString &refusal) {
    switch (outcome) {
    case StockBillStore::Outcome::Done:
        return true;
    case StockBillStore::Outcome::Refused:
        if (settings_.kind == StockBillStore::StockIn)
            MessageService::instance().show(this, MessageService::defaultTitle(), refusal,
                                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::Yes);
        else
            MessageService::warn(this, refusal);
        return false;
    case StockBillStore::Outcome::Failed:
        showStoreError(this, store_.error());
        MessageService::warn(this, QStringLiteral("删除失败,单据没有改变!"));
        return false;
    }
    return false;
}

void TfrmStockBill::deleteLine() {
    if (model_.isEmpty())
        return;
    int row = tlSaleItem_->currentSourceRow();
    if (row < 0 || row >= model_.lineCount())
        row = 0;
    const RepairRecordsub line = model_.lines().at(row);
    if (line.state == 0) {
        QString refusal;
        if (!deleteDone(store_.deleteLine(currentHeader(), line, &refusal), refusal))
            return;
    }
    model_.removeAt(row);
    redrawLines();
}

void TfrmStockBill::clientLookup() {
    QStringList entries;
    for (int i = 0; i < ClientName_->count(); ++i)
        entries << ClientName_->itemText(i);
    const QString typed = ClientName_->currentText();
    int idx = deskkit::FindClntByPY(entries, typed, false);
    if (idx < 0)
        idx = deskkit::FindClntByPY(entries, typed, true);
    if (idx < 0)
        return;
    ClientName_->setCurrentIndex(idx);
    ClientName_->setEditText(entries.at(idx));
    edtRemark_->setFocus();
}

QString TfrmStockBill::templatePath() const {
    return kit::ProgramFolder::filePath(settings_.templateName);
}

BillPrintData TfrmStockBill::printData() const {
    // The rows follow the line grid as shown (sorted by the user, perhaps).
    return model_.printData(currentHeader(), tlSaleItem_->model()->shownRows());
}

void TfrmStockBill::printBill() {
    // The preview needs no printer (it saves PDF too); its print button checks for one.
    const QString path = templatePath();
    if (!QFile::exists(path)) {
        MessageService::warn(this, QStringLiteral("报表模板文件不存在!"));
        return;
    }
    BillPrinter::preview(path, printData(), this);
}

// Closing asks as moving to another document does: 否 and 取消 reset the document and keep the
// window open, so that closing again closes it without a question.
bool TfrmStockBill::maybeSave(Closing why) {
    if (!isChanged())
        return true;
    const auto answer = MessageService::instance().show(
        this, MessageService::defaultTitle(), QStringLiteral("单据发生变化，是否保存？"),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return saveBill();
    if (answer == QMessageBox::Cancel && why == Closing::Program)
        return false;
    resetBill();
    return why == Closing::Program;
}

void TfrmStockBill::showEvent(QShowEvent *event) {
    MdiWindow::showEvent(event);
    // The first time the window shows, the scanner can start at once.
    if (!scanFocused_) {
        scanFocused_ = true;
        scan_->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmStockBill::windowClosing() {
    model_.clear();
}
