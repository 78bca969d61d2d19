/*
 * Sets up the stock-bill window as a stock-out from one warehouse to a customer. Each batch is
 * checked against stock in the chosen warehouse. warnReserved then looks at the accepted items
 * that an order for another customer holds: a single scan takes them with warnings, and a list
 * hand-over asks once and refuses them all on 否. issueReserved_ keeps that answer from
 * BeginHandOver to the end of the hand-over.
 */
#include "tfrmductinback.h"

#include "messageservice.h"
#include "orderstore.h"

#include <QComboBox>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

TfrmStockBill::Settings stockOutSettings() {
    TfrmStockBill::Settings s;
    s.kind = StockBillStore::StockOut;
    s.caption = QStringLiteral("商品出库单");
    s.title = QStringLiteral("商 品 出 库 单");
    s.clientLabel = QStringLiteral("客   户：");
    s.numberLabel = QStringLiteral("出库单号：");
    s.dateLabel = QStringLiteral("出库日期：");
    s.personLabel = QStringLiteral("接 收 人：");
    s.clientKind = PickLists::ClientKind::Customer;
    s.templateName = QStringLiteral("DB/出库单.frf");
    s.lineCaptions = {QStringLiteral("条形码"),   QStringLiteral("商品编号"), QStringLiteral("商品名称"),
                      QStringLiteral("商品规格"), QStringLiteral("单   位"),  QStringLiteral("商品厚度"),
                      QStringLiteral("商品地色"), QStringLiteral("样 号"),    QStringLiteral("尺寸")};
    s.multiSelect = false;
    s.browseButton = false;
    return s;
}

} // namespace

TfrmDuctInBack::TfrmDuctInBack(const WindowContext &context, QWidget *parent)
    : TfrmStockBill(stockOutSettings(), context, parent) {
    setObjectName(QStringLiteral("frmDuctInBack"));
    initWindow();
}

void TfrmDuctInBack::AcceptBarcode(const QString &barcode, HandOver &handOver) {
    AcceptBarcodes(QStringList{barcode}, handOver);
}

void TfrmDuctInBack::AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) {
    // The refusal names the warehouse this window shows.
    const QString placeId =
        handOver.placeId().isEmpty() ? placeIds().value(placeBox()->currentIndex()) : handOver.placeId();
    const QString placeName = placeBox()->currentText();
    // handOver is captured by reference; the lambda only runs inside offerBarcodes, while handOver
    // still exists.
    offerBarcodes(barcodes, handOver, [this, placeId, placeName, &handOver](const QStringList &codes) {
        QList<StockBillStore::Check> checks = store().checkStockOut(codes, placeId, placeName);
        warnReserved(codes, &checks, handOver);
        return checks;
    });
}

void TfrmDuctInBack::BeginHandOver(HandOver &handOver) {
    // Cleared before each hand-over, so every hand-over asks its own question.
    issueReserved_.reset();
    TfrmStockBill::BeginHandOver(handOver);
}

void TfrmDuctInBack::warnReserved(const QStringList &codes, QList<StockBillStore::Check> *checks,
                                  HandOver &handOver) {
    // checks and codes are paired by position; both loops stop at the shorter list.
    QStringList accepted;
    for (int i = 0; i < checks->size() && i < codes.size(); ++i)
        if (checks->at(i).verdict == StockBillStore::Verdict::Accepted)
            accepted << codes.at(i);
    if (accepted.isEmpty())
        return;
    OrderStore orders(dm());
    QHash<QString, OrderStore::Holder> held;
    // holders fills a map keyed by case-folded barcode; that is why the lookup below folds each
    // code.
    if (!orders.holders(accepted, &held)) {
        // Not knowing is no reason to stop a stock-out: say so where a refusal would show.
        handOver.warn(u"预订情况没有检查：读取数据库失败"_s);
        return;
    }
    // Compared trimmed and case-folded, so a holder named "ABC " matches a chosen customer "abc".
    const QString customer = clientBox()->currentText().trimmed().toCaseFolded();
    QList<int> reserved;
    QStringList texts;
    for (int i = 0; i < checks->size() && i < codes.size(); ++i) {
        if (checks->at(i).verdict != StockBillStore::Verdict::Accepted)
            continue;
        const auto it = held.constFind(codes.at(i).toCaseFolded());
        // An item no order holds, or one held for this window's customer, goes out without a word.
        if (it == held.constEnd() || it->client.trimmed().toCaseFolded() == customer)
            continue;
        reserved << i;
        texts << OrderStore::heldText(codes.at(i), *it);
    }
    if (reserved.isEmpty())
        return;
    if (handOver.isSingleScan()) {
        for (const QString &t : std::as_const(texts))
            handOver.warn(t);
        return;
    }
    // Only the first batch of a list hand-over asks; later batches reuse its answer.
    if (!issueReserved_)
        issueReserved_ = MessageService::ask(this, texts.join(u'\n') + u"，仍要出库吗？"_s,
                                             MessageService::defaultTitle(), QMessageBox::No);
    if (*issueReserved_)
        return;
    // reserved and texts were filled together, so entry k of each belongs to the same item.
    for (qsizetype k = 0; k < reserved.size(); ++k) {
        StockBillStore::Check &c = (*checks)[reserved.at(k)];
        c.verdict = StockBillStore::Verdict::Refused;
        c.refusal = texts.at(k) + u"，没有出库"_s;
    }
}
