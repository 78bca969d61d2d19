/*
 * Customer order window built on the stock-bill window but keeping its own lines. lines_ holds the
 * OrderRec rows in order, and barcodes_ holds their case-folded barcodes for duplicate checks;
 * loading, redraw and NewBill rebuild the grid from lines_. orders_ reads, checks, saves and
 * deletes orders, and Counters forms new numbers. A hand-over runs BeginHandOver (customer chosen,
 * answer cleared), AcceptBarcodes for each batch (check, hold warning, append) and EndHandOver
 * (grid refresh, list of refusals). Only 备注 is edited in the grid, and linesAsShown copies it back
 * before saving.
 */
#include "tfrmorder.h"

#include "commandids.h"
#include "counters.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "scanfield.h"
#include "shellservices.h"
#include "storeerror.h"
#include "tfrmshwerrmsg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QLineEdit>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

TfrmStockBill::Settings orderSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockOut;
    s.caption = u"客户订单"_s;
    s.title = u"订   单"_s;
    s.clientLabel = u"客   户："_s;
    s.numberLabel = u"订单单号："_s;
    s.dateLabel = u"日期："_s;
    s.personLabel = QString();
    s.clientKind = PickLists::ClientKind::Customer;
    s.templateName = u"DB/订单.frf"_s;
    s.multiSelect = true;
    s.browseButton = false;
    s.deleteLineButton = false;
    s.placeBox = false;
    s.personBox = false;
    s.titlePixelSize = 20;
    s.titleFamily = u"楷体_GB2312"_s;
    return s;
}

// The order's line grid: 商品单位 hidden, 备注 typed, the count under 条形码 and the sum of the
// sample numbers under 样号.
QList<GridColumn> orderColumns() {
    const QStringList captions = {u"条形码"_s,   u"商品名称"_s, u"商品单位"_s, u"商品规格"_s, u"商品道数"_s,
                                  u"商品厚度"_s, u"商品地色"_s, u"样号"_s,     u"尺数"_s,     u"备注"_s};
    // One width for each caption, in the same order.
    static const int widths[] = {130, 170, 60, 100, 70, 70, 80, 70, 70, 180};
    QList<GridColumn> cols;
    for (int i = 0; i < captions.size(); ++i)
        cols << GridColumn::plain(captions[i], widths[i]);
    // The first column's footer counts the rows, written as "合计: N 项".
    cols[0].footer = GridColumn::Footer::Count;
    cols[0].footerFormat = u"合计: # 项"_s;
    cols[2].hidden = true;
    // kTypeNoColumn and kRemarkColumn must index the 样号 and 备注 entries of captions.
    cols[TfrmOrder::kTypeNoColumn].footer = GridColumn::Footer::Sum;
    cols[TfrmOrder::kTypeNoColumn].footerFormat = u"0.00"_s;
    cols[TfrmOrder::kRemarkColumn].editable = true;
    return cols;
}

// The value order must match lineFields() and the captions position by position, or cells land
// under the wrong heading.
QVariantList lineRow(const OrderRec &l) {
    return {l.BarCode, l.ProductName, l.CUnit,  l.Specs,  l.dNumber,
            l.Ply,     l.ColorText,   l.TypeNO, l.chishu, l.Remark};
}

} // namespace

const QStringList &TfrmOrder::lineFields() {
    static const QStringList fields = {u"BarCode"_s, u"ProductName"_s, u"CUnit"_s,  u"Specs"_s,  u"dNumber"_s,
                                       u"Ply"_s,     u"ColorText"_s,   u"TypeNO"_s, u"chishu"_s, u"Remark"_s};
    return fields;
}

TfrmOrder::TfrmOrder(const WindowContext &context, QWidget *parent)
    : TfrmStockBill(orderSettings(), context, parent), orders_(*context.dm) {
    setObjectName(u"frmOrder"_s);
    // The order has only the line grid; 备注 is typed into with a double click or any key.
    tlSaleItem()->view()->setEditTriggers(QAbstractItemView::DoubleClicked |
                                          QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed);
    initWindow();
    QString id;
    // When no id can be had, the error is shown and the window still takes the empty id.
    if (!orders_.nextId(&id))
        showStoreError(this, orders_.error());
    setCurrentId(id);
}

void TfrmOrder::clearLines() {
    // lines_ and barcodes_ are always cleared together, so barcodes_ keeps mirroring the lines.
    lines_.clear();
    barcodes_.clear();
}

void TfrmOrder::redraw() {
    std::vector<QVariantList> rows;
    rows.reserve(size_t(lines_.size()));
    for (const OrderRec &l : std::as_const(lines_))
        rows.push_back(lineRow(l));
    tlSaleItem()->setRows(lineFields(), orderColumns(), std::move(rows));
    setStatus(u"查阅历史"_s);
}

void TfrmOrder::NewBill() {
    setNewBill(true);
    numberBox()->setReadOnly(false);
    dateBox()->setDate(QDate::currentDate());
    // The number is used up as soon as it is formed, saved or not.
    const QString number = Counters::MakeBillNo(Counters::Order, dateBox()->date(), &dm());
    // An empty number with no error text is still put into the box.
    if (number.isEmpty() && !dm().lastError().isEmpty())
        showStoreError(this, dm().lastError());
    numberBox()->setText(number);
    // A new order starts on the first listed customer, if there is any.
    if (clientBox()->count() > 0) {
        clientBox()->setCurrentIndex(0);
        clientBox()->setEditText(clientBox()->itemText(0));
    }
    makerBox()->setText(currentAcct());
    remarkBox()->clear();
    clearLines();
    // The grid is emptied but keeps the order's columns and footers.
    tlSaleItem()->setRows(lineFields(), orderColumns(), {});
    setStatus(u"状态: 新建记录单"_s);
    // The scan field may be absent; only when it exists does its count start again.
    if (scanField())
        scanField()->restartCount();
}

void TfrmOrder::BeginHandOver(HandOver &handOver) {
    // An empty or unknown client id leaves the customer box as it is.
    reserveHeld_.reset();
    if (handOver.clientId().isEmpty())
        return;
    const int at = int(clientIds().indexOf(handOver.clientId()));
    if (at >= 0) {
        clientBox()->setCurrentIndex(at);
        clientBox()->setEditText(clientBox()->itemText(at));
    }
}

void TfrmOrder::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmOrder::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    if (barcodes.isEmpty())
        return;
    // Barcodes go only into a new order: startNewForBarcodes turns a loaded order into a new one,
    // and false stops the hand-over.
    if (!isNewBill()) {
        // The chosen customer stays: a hand-over picks it before it offers the barcodes. A loaded
        // order that was changed is asked about first.
        const QString client = clientBox()->currentText();
        const int index = clientBox()->currentIndex();
        if (!startNewForBarcodes(barcodes, handOver))
            return;
        clientBox()->setCurrentIndex(index);
        clientBox()->setEditText(client);
    }
    QStringList codes, asked;
    QHash<QString, int> at;
    // First pass: codes keeps every cleaned barcode in order, while asked gets each non-empty code
    // once, only if it is not already in the order. at maps its folded key to its place in asked.
    // Example: ["A1", "a1", "B2"] with B2 already listed gives asked ["A1"] and at {a1: 0}; the
    // second pass then adds A1, and notes a1 and B2 as duplicates.
    for (const QString &b : barcodes) {
        const QString code = cleanBarcode(b);
        codes << code;
        const QString key = code.toCaseFolded();
        if (code.isEmpty() || barcodes_.contains(key) || at.contains(key))
            continue;
        at.insert(key, int(asked.size()));
        asked << code;
    }
    // One store check for the whole batch; its results are paired with asked by position.
    QList<OrderStore::Check> checks = orders_.check(asked);
    warnHeld(asked, &checks, handOver);
    for (const QString &code : std::as_const(codes)) {
        const QString key = code.toCaseFolded();
        if (code.isEmpty())
            continue;
        if (barcodes_.contains(key)) {
            handOver.noteDuplicate(code);
            continue;
        }
        // Every non-empty key not yet in barcodes_ was put into at by the first pass, and
        // barcodes_ only grows here, so this lookup always finds a check.
        const OrderStore::Check &c = checks.at(at.value(key));
        switch (c.verdict) {
        case OrderStore::Verdict::Accepted:
            lines_.append(c.line);
            barcodes_.insert(key);
            break;
        case OrderStore::Verdict::Refused:
            handOver.refuse(c.refusal);
            break;
        // A dropped barcode adds no line and reports nothing.
        case OrderStore::Verdict::Dropped:
            break;
        }
    }
}

void TfrmOrder::warnHeld(const QStringList &codes, QList<OrderStore::Check> *checks, HandOver &handOver) {
    QStringList accepted;
    for (int i = 0; i < checks->size() && i < codes.size(); ++i)
        if (checks->at(i).verdict == OrderStore::Verdict::Accepted)
            accepted << codes.at(i);
    if (accepted.isEmpty())
        return;
    QHash<QString, OrderStore::Holder> held;
    if (!orders_.holders(accepted, &held)) {
        handOver.warn(u"预订情况没有检查：读取数据库失败"_s);
        return;
    }
    // Every barcode of a hand-over comes into a new order: any holder is another order.
    QList<int> reserved;
    // texts holds one message per entry of reserved, in the same order.
    QStringList texts;
    for (int i = 0; i < checks->size() && i < codes.size(); ++i) {
        if (checks->at(i).verdict != OrderStore::Verdict::Accepted)
            continue;
        const auto it = held.constFind(codes.at(i).toCaseFolded());
        if (it == held.constEnd())
            continue;
        reserved << i;
        texts << OrderStore::heldText(codes.at(i), *it);
    }
    if (reserved.isEmpty())
        return;
    // A single scan takes held items and only warns.
    if (handOver.isSingleScan()) {
        for (const QString &t : std::as_const(texts))
            handOver.warn(t);
        return;
    }
    // A list hand-over asks once, with 否 as the default, and keeps the answer for its later
    // batches.
    if (!reserveHeld_)
        reserveHeld_ = MessageService::ask(this, texts.join(u'\n') + u"，仍要预订吗？"_s,
                                           MessageService::defaultTitle(), QMessageBox::No);
    if (*reserveHeld_)
        return;
    // On 否 every held item of the batch is turned into a refusal that says it was not added.
    for (qsizetype k = 0; k < reserved.size(); ++k) {
        OrderStore::Check &c = (*checks)[reserved.at(k)];
        c.verdict = OrderStore::Verdict::Refused;
        c.refusal = texts.at(k) + u"，没有加入订单"_s;
    }
}

void TfrmOrder::EndHandOver(HandOver &handOver) {
    forgetLoadedAnswer();
    // A single scan appends its line; the scan field signals a refusal itself, without a box.
    if (handOver.isSingleScan()) {
        // The grid already shows the rows before `from`, so a scan only appends the lines added
        // after them. A grid with more rows than lines_ is rebuilt in full.
        const int from = tlSaleItem()->model()->sourceRowCount();
        if (from > lines_.size()) {
            redraw();
            return;
        }
        std::vector<QVariantList> rows;
        for (qsizetype i = from; i < lines_.size(); ++i)
            rows.push_back(lineRow(lines_.at(i)));
        tlSaleItem()->appendRows(std::move(rows));
        setStatus(u"查阅历史"_s);
        return;
    }
    // A list hand-over rebuilds the whole grid, then shows its refusals together in one dialog.
    redraw();
    if (!handOver.refusals().isEmpty()) {
        TfrmShwErrMsg dlg(handOver.refusals(), this);
        MessageService::instance().exec(dlg);
    }
}

bool TfrmOrder::loadBill(StockBillStore::Seek seek, const QString &id) {
    // Any seek other than Prior or Next loads by id.
    const OrderStore::Seek how = seek == StockBillStore::Seek::Prior  ? OrderStore::Seek::Prior
                                 : seek == StockBillStore::Seek::Next ? OrderStore::Seek::Next
                                                                      : OrderStore::Seek::ById;
    OrderHeader h;
    // A false with no error text, such as no prior order, shows nothing and leaves the window
    // unchanged.
    if (!orders_.loadHeader(how, id, &h)) {
        if (!orders_.error().isEmpty())
            showStoreError(this, orders_.error());
        return false;
    }
    setNewBill(false);
    numberBox()->setReadOnly(true);
    setBrowseEnabled(true, true);
    setCurrentId(h.id);
    numberBox()->setText(h.number);
    dateBox()->setDate(h.date);
    makerBox()->setText(h.man);
    // The stored name is shown as typed text even when it is not one of the listed customers.
    clientBox()->setCurrentIndex(-1); // the stored name, no entry chosen
    clientBox()->setEditText(h.clientName);
    remarkBox()->setText(h.remark);
    QList<OrderRec> lines;
    if (!orders_.loadLines(h.id, &lines))
        showStoreError(this, orders_.error());
    // The loaded lines replace the previous ones, with barcodes_ rebuilt to match.
    clearLines();
    for (const OrderRec &l : std::as_const(lines)) {
        lines_.append(l);
        barcodes_.insert(l.BarCode.toCaseFolded());
    }
    redraw();
    return true;
}

QList<OrderRec> TfrmOrder::linesAsShown() const {
    QList<OrderRec> out = lines_;
    const ListGridModel *m = tlSaleItem()->model();
    // Grid rows follow lines_ by index, since the grid is built from lines_ in order; only the
    // edited 备注 is read back.
    for (int i = 0; i < out.size() && i < m->sourceRowCount(); ++i)
        out[i].Remark = m->value(i, kRemarkColumn).toString();
    return out;
}

OrderHeader TfrmOrder::header() const {
    OrderHeader h;
    h.id = currentId();
    h.number = numberBox()->text().trimmed();
    h.date = dateBox()->date();
    h.man = makerBox()->text();
    h.clientName = clientBox()->currentText();
    h.remark = remarkBox()->text();
    // MatchFixedString compares the whole text without regard to case, so "abc" counts as the
    // listed "ABC".
    h.listedCustomer = clientBox()->findText(h.clientName, Qt::MatchFixedString) >= 0;
    return h;
}

bool TfrmOrder::saveBill() {
    if (lines_.isEmpty()) {
        MessageService::warn(this, u"单据无明细不需要保存!"_s);
        return false;
    }
    // Warns, puts focus on the field at fault and returns false, so each check can end with return
    // refuse(...).
    auto refuse = [this](const QString &text, QWidget *field) {
        MessageService::warn(this, text);
        field->setFocus();
        return false;
    };
    if (numberBox()->text().trimmed().isEmpty())
        return refuse(u"单号不能为空!"_s, numberBox());
    const QString taken = u"已有相同的单号存在,请输入新的单号!"_s;
    // Only a new order's number is checked here. A failing lookup shows its error and the number
    // is still refused.
    if (isNewBill() && orders_.numberTaken(numberBox()->text().trimmed())) {
        if (!orders_.error().isEmpty())
            showStoreError(this, orders_.error());
        return refuse(taken, numberBox());
    }
    if (clientBox()->currentText().trimmed().isEmpty())
        return refuse(u"客户名称不能为空!"_s, clientBox());
    OrderHeader h = header();
    // save may change h, such as giving a new order its id, which is used after the switch.
    switch (orders_.save(&h, isNewBill(), linesAsShown())) {
    case OrderStore::SaveResult::Saved:
        break;
    case OrderStore::SaveResult::NumberTaken: {
        // Another workstation saved an order under the number meanwhile: the order takes the
        // counter's next number, to be saved again.
        const QString proposed = Counters::MakeBillNo(Counters::Order, h.date, &dm());
        // When the counter forms no number, the plain duplicate message is shown.
        if (proposed.isEmpty())
            return refuse(taken, numberBox());
        numberBox()->setText(proposed);
        return refuse(u"单号"_s + h.number + u"已被其他单据使用,新的单号为"_s + proposed + u",请再保存!"_s,
                      numberBox());
    }
    case OrderStore::SaveResult::Refused:
        MessageService::warn(this, orders_.refusal());
        return false;
    case OrderStore::SaveResult::Gone:
        // Another workstation deleted the order: the lines stay, to be saved as a new order.
        MessageService::warn(this, OrderStore::goneText());
        setNewBill(true);
        numberBox()->setReadOnly(false);
        setStatus(u"状态: 新建记录单"_s);
        return false;
    case OrderStore::SaveResult::Failed:
        showStoreError(this, orders_.error());
        MessageService::warn(this, u"数据保存失败,单据没有保存!"_s);
        return false;
    }
    // Reloading by id shows the order as stored and leaves the window on a saved order.
    setCurrentId(h.id);
    loadBill(StockBillStore::Seek::ById, h.id);
    MessageService::info(this, u"数据保存完毕!"_s);
    return true;
}

void TfrmOrder::resetBill() {
    // Resetting a loaded order drops unsaved edits by reading it again.
    if (!isNewBill()) {
        loadBill(StockBillStore::Seek::ById, currentId());
        return;
    }
    if (!lines_.isEmpty()) {
        // Every line goes back into the import window's holding area; that window is not refilled.
        QStringList handed;
        for (const OrderRec &l : std::as_const(lines_))
            handed << l.BarCode;
        HoldingArea holding(dm());
        if (!holding.addBarcodes(handed))
            showStoreError(this, holding.error());
        NewBill();
        return;
    }
    // The new order takes its number first; the kept text then goes back into the box.
    const QString kept = numberBox()->text();
    // NewBill forms and uses up a fresh number; the box then gets back the text it had.
    NewBill();
    numberBox()->setText(kept);
}

void TfrmOrder::deleteBill() {
    // A new order has nothing stored, so deleting it only starts over.
    if (isNewBill()) {
        NewBill();
        return;
    }
    const QString number = numberBox()->text();
    if (!MessageService::ask(this, u"是否确认删除单号为: "_s + number + u" 的记录?"_s))
        return;
    // The window moves to a new order only once the delete is done; a refusal or failure leaves it
    // on the order.
    switch (orders_.deleteOrder(currentId())) {
    case OrderStore::Outcome::Done:
        NewBill();
        return;
    case OrderStore::Outcome::Refused:
        MessageService::warn(this, orders_.refusal());
        return;
    case OrderStore::Outcome::Failed:
        showStoreError(this, orders_.error());
        MessageService::warn(this, u"删除失败,单据没有改变!"_s);
        return;
    }
}

BillPrintData TfrmOrder::printData() const {
    BillPrintData d;
    const OrderHeader h = header();
    d.setValue(u"OrderNo"_s, h.number);
    d.setValue(u"LibInDate"_s, h.date.toString(u"yyyy-MM-dd"_s));
    d.setValue(u"LibOut"_s, h.clientName);
    d.setValue(u"remark"_s, h.remark);
    d.setValue(u"Man"_s, h.man);
    // The band variables these names define are filled row by row below from the grid's columns.
    d.setRowNames({u"ProductNo"_s, u"ProductName"_s, u"Specs"_s, u"dnumber"_s, u"Colortext"_s, u"typeno"_s,
                   u"Remark"_s});
    // The rows follow the line grid as shown.
    const ListGridModel *m = tlSaleItem()->model();
    // Rows follow the grid's shown order, with each cell as displayed; 备注 is read as its stored
    // value.
    const std::vector<int> &shown = m->shownRows();
    d.setRowCount(int(lines_.size()));
    for (int r : shown) {
        auto cell = [&](int column) { return m->displayText(r, column); };
        d.addRow({{u"ProductNo"_s, cell(0)},
                  {u"ProductName"_s, cell(1)},
                  {u"Specs"_s, cell(3)},
                  {u"dnumber"_s, cell(4)},
                  {u"Colortext"_s, cell(6)},
                  {u"typeno"_s, cell(7)},
                  {u"Remark"_s, m->value(r, kRemarkColumn).toString()}});
    }
    return d;
}

void TfrmOrder::windowClosing() {
    // The order's lines are dropped before the base class closes the window.
    clearLines();
    TfrmStockBill::windowClosing();
}
