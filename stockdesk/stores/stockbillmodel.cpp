/*
 * Keeps a stock document's lines together with the set of their barcodes, so that add() refuses a
 * barcode already present. It also keeps a per-product quantity table that grows with the lines.
 * Appended lines are folded into the table from quantitiesFrom_ on, while setLines() and
 * removeAt() mark the table stale so that the next catch-up rebuilds it. The change test compares
 * header and cell texts against a snapshot. The print data is answered either from the lines
 * (Stock) or from the quantity table (Production).
 */
#include "stockbillmodel.h"

#include "stockbillstore.h"

#include <QHash>

#include <algorithm>

// The order here must match the cells lineRow() returns, since the grid pairs them by position.
const QStringList &StockBillModel::lineFields() {
    static const QStringList fields = {
        QStringLiteral("BarCode"),   QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
        QStringLiteral("Specs"),     QStringLiteral("CUnit"),     QStringLiteral("Ply"),
        QStringLiteral("ColorText"), QStringLiteral("TypeNO"),    QStringLiteral("pNumber")};
    return fields;
}

const QStringList &StockBillModel::quantityFields() {
    static const QStringList fields = {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                                       QStringLiteral("Specs"), QStringLiteral("CUnit"),
                                       QStringLiteral("pNumber")};
    return fields;
}

const QStringList &StockBillModel::productionLineFields() {
    static const QStringList fields = {QStringLiteral("BarCode"),   QStringLiteral("SupplierName"),
                                       QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                                       QStringLiteral("Specs"),     QStringLiteral("CUnit"),
                                       QStringLiteral("pNumber")};
    return fields;
}

// Must agree with cells(): both switch on layout_, so a layout change alters the header names and
// the row contents together.
const QStringList &StockBillModel::fields() const {
    return layout_ == Layout::Production ? productionLineFields() : lineFields();
}

// Production rows follow productionLineFields(); the quantity is the only cell turned into text
// here.
QVariantList StockBillModel::cells(const RepairRecordsub &l) const {
    if (layout_ == Layout::Production)
        return {l.BarCode,
                l.supplierName,
                l.ProductNo,
                l.ProductName,
                l.Specs,
                l.CUnit,
                StockBillStore::quantityText(l.quantity)};
    return lineRow(l);
}

bool StockBillModel::add(const RepairRecordsub &line) {
    // Copies the line and hands it to the rvalue overload, so the duplicate check lives in one
    // place.
    return add(RepairRecordsub(line));
}

bool StockBillModel::add(RepairRecordsub &&line) {
    // The test is on the barcode string exactly as stored, letter case included.
    if (barcodes_.contains(line.BarCode))
        return false;
    barcodes_.insert(line.BarCode);
    // Appending leaves quantitiesStale_ alone: catchUpQuantities() folds appended lines in without
    // a rebuild.
    lines_.append(std::move(line));
    return true;
}

void StockBillModel::reserve(qsizetype count) {
    // Room grows by half again at least: a document taking one scan at a time must not copy all
    // of its lines for every scan.
    if (count <= lines_.capacity())
        return;
    // Example: capacity 100, count 101 gives max(101, 150) = 150; with capacity 0 the room is just
    // count.
    const qsizetype room = std::max(count, lines_.capacity() + lines_.capacity() / 2);
    lines_.reserve(room);
    barcodes_.reserve(room);
}

void StockBillModel::setLines(const QList<RepairRecordsub> &lines) {
    lines_ = lines;
    // The quantity table describes the old lines, so the next catch-up must rebuild rather than
    // append.
    quantitiesStale_ = true;
    barcodes_.clear();
    for (const RepairRecordsub &l : std::as_const(lines_))
        barcodes_.insert(l.BarCode);
}

void StockBillModel::removeAt(int row) {
    if (row < 0 || row >= lines_.size())
        return;
    // The barcode is read and dropped from the set while the row still exists.
    barcodes_.remove(lines_.at(row).BarCode);
    lines_.removeAt(row);
    // A removed line's quantity cannot be taken back out of the summed table, so it is marked for
    // a rebuild.
    quantitiesStale_ = true;
}

void StockBillModel::clear() {
    lines_.clear();
    barcodes_.clear();
    quantities_.clear();
    quantityAt_.clear();
    quantitiesFrom_ = 0;
    // An empty table matches the empty lines, so nothing is stale.
    quantitiesStale_ = false;
}

QStringList StockBillModel::newBarcodes() const {
    QStringList out;
    for (const RepairRecordsub &l : lines_)
        if (l.state == 1)
            out << l.BarCode;
    return out;
}

QVariantList StockBillModel::lineRow(const RepairRecordsub &l) {
    return {l.BarCode,   l.ProductNo, l.ProductName,
            l.Specs,     l.CUnit,     l.Ply,
            l.ColorText, l.TypeNO,    StockBillStore::quantityText(l.quantity)};
}

std::vector<QVariantList> StockBillModel::lineRows() const {
    std::vector<QVariantList> rows;
    rows.reserve(size_t(lines_.size()));
    for (const RepairRecordsub &l : lines_)
        rows.push_back(cells(l));
    return rows;
}

qint64 StockBillModel::lineTotal() const {
    qint64 sum = 0;
    for (const RepairRecordsub &l : lines_)
        sum += footerValue(l.quantity);
    return sum;
}

void StockBillModel::rebuildQuantities() {
    quantities_.clear();
    quantityAt_.clear();
    quantitiesFrom_ = 0;
    // Resetting quantitiesFrom_ to 0 makes addQuantities() walk every line; no changed set is
    // collected, since every row is new.
    quantitiesStale_ = false;
    addQuantities(nullptr);
}

bool StockBillModel::catchUpQuantities(QList<int> *changed) {
    changed->clear();
    // A table built from more lines than now exist cannot match them, so it is rebuilt too.
    if (quantitiesStale_ || quantitiesFrom_ > lines_.size()) {
        rebuildQuantities();
        return false;
    }
    QSet<int> rows;
    // Example: a table built from 3 lines with products A (row 0) and B (row 1), followed by
    // appended lines for B and C, yields changed {1, 2}: B's row summed and C as the new row 2.
    addQuantities(&rows);
    *changed = QList<int>(rows.cbegin(), rows.cend());
    // The QSet has no order, so the rows are sorted for the caller.
    std::sort(changed->begin(), changed->end());
    return true;
}

void StockBillModel::addQuantities(QSet<int> *changed) {
    for (qsizetype i = quantitiesFrom_; i < lines_.size(); ++i) {
        const RepairRecordsub &l = lines_.at(i);
        // The first line of a product fixes its number, name, specs and unit in the table; later
        // lines with the same productId only add their quantity.
        const auto it = quantityAt_.constFind(l.productId);
        if (it != quantityAt_.constEnd()) {
            quantities_[it.value()].quantity += l.quantity;
            if (changed)
                changed->insert(it.value());
            continue;
        }
        // The new row's index is the table size before the append.
        quantityAt_.insert(l.productId, int(quantities_.size()));
        if (changed)
            changed->insert(int(quantities_.size()));
        RepairRecordsub r;
        r.productId = l.productId;
        r.ProductNo = l.ProductNo;
        r.ProductName = l.ProductName;
        r.Specs = l.Specs;
        r.CUnit = l.CUnit;
        r.quantity = l.quantity;
        quantities_.append(r);
    }
    // Records how many lines the table now covers, so the next catch-up starts after them.
    quantitiesFrom_ = int(lines_.size());
}

QVariantList StockBillModel::quantityRow(const RepairRecordsub &r) {
    return {r.ProductNo, r.ProductName, r.Specs, r.CUnit, StockBillStore::quantityText(r.quantity)};
}

std::vector<QVariantList> StockBillModel::quantityRows() const {
    std::vector<QVariantList> rows;
    rows.reserve(size_t(quantities_.size()));
    for (const RepairRecordsub &r : quantities_)
        rows.push_back(quantityRow(r));
    return rows;
}

qint64 StockBillModel::quantityTotal() const {
    qint64 sum = 0;
    for (const RepairRecordsub &r : quantities_)
        sum += footerValue(r.quantity);
    return sum;
}

QStringList StockBillModel::headerTexts(const BillHeader &h) {
    return {h.number, h.contractNo, h.testNo, h.giveMan, h.getMan, h.remark, h.wrkNo, h.wrkGrp, h.placeName};
}

QList<QStringList> StockBillModel::cellTexts() const {
    QList<QStringList> texts;
    texts.reserve(lines_.size());
    for (const RepairRecordsub &l : lines_) {
        QStringList row;
        for (const QVariant &v : cells(l))
            row << v.toString();
        texts << row;
    }
    return texts;
}

void StockBillModel::takeSnapshot(const BillHeader &header) {
    snapshot_.header = headerTexts(header);
    snapshot_.date = header.date;
    snapshot_.rows = cellTexts();
}

bool StockBillModel::isChanged(const BillHeader &now, bool compareHeader) const {
    // Header fields are compared only when compareHeader is set; the date is compared as a QDate,
    // not as text.
    if (compareHeader && (headerTexts(now) != snapshot_.header || now.date != snapshot_.date))
        return true;
    // A differing count settles the answer before any cell text is built.
    if (lines_.size() != snapshot_.rows.size())
        return true;
    // Cells are compared by their toString() texts, so two values with the same text count as
    // unchanged.
    return cellTexts() != snapshot_.rows;
}

BillPrintData StockBillModel::printData(const BillHeader &h, const std::vector<int> &order) const {
    BillPrintData d;
    d.setValue(QStringLiteral("LibInNo"), h.number);
    d.setValue(QStringLiteral("LibInDate"), h.date.toString(QStringLiteral("yyyy-MM-dd")));
    d.setValue(QStringLiteral("LibOut"), h.clientName);
    d.setValue(QStringLiteral("Contract"), h.contractNo);
    d.setValue(QStringLiteral("TestNo"), h.testNo);
    d.setValue(QStringLiteral("remark"), h.remark);
    d.setValue(QStringLiteral("GetMan"), h.getMan);
    d.setValue(QStringLiteral("GiveMan"), h.giveMan);
    d.setValue(QStringLiteral("TolNum"), StockBillStore::quantityText(quantityTotal()));
    d.setRowNames({QStringLiteral("ProductNo"), QStringLiteral("ProductName"), QStringLiteral("Specs"),
                   QStringLiteral("Cunit"), QStringLiteral("color"), QStringLiteral("typeNO"),
                   QStringLiteral("pNumber")});
    // As many rows as the quantity table; each from the line shown at that position. The row
    // variable ProductNo is the line's barcode, the first column of the line grid.
    d.setRowCount(int(quantities_.size()));
    auto addLine = [&d](const RepairRecordsub &l) {
        d.addRow({{QStringLiteral("ProductNo"), l.BarCode},
                  {QStringLiteral("ProductName"), l.ProductName},
                  {QStringLiteral("Specs"), l.Specs},
                  {QStringLiteral("Cunit"), l.CUnit},
                  {QStringLiteral("color"), l.ColorText},
                  {QStringLiteral("typeNO"), l.TypeNO},
                  {QStringLiteral("pNumber"), StockBillStore::quantityText(l.quantity)}});
    };
    // With no order the lines print in their own order; otherwise entries outside 0..lineCount()-1
    // are skipped.
    if (order.empty()) {
        for (const RepairRecordsub &l : lines_)
            addLine(l);
    } else {
        for (int row : order)
            if (row >= 0 && row < lines_.size())
                addLine(lines_.at(row));
    }
    return d;
}

BillPrintData StockBillModel::productionPrintData(const BillHeader &h, bool negate) const {
    BillPrintData d;
    d.setValue(QStringLiteral("LibInNo"), h.number);
    d.setValue(QStringLiteral("LibInDate"), h.date.toString(QStringLiteral("yyyy-MM-dd")));
    d.setValue(QStringLiteral("LibOut"), QStringLiteral("zur")); // kept from the old program's template
    d.setValue(QStringLiteral("Contract"), h.contractNo);
    d.setValue(QStringLiteral("TestNo"), h.wrkNo);
    d.setValue(QStringLiteral("remark"), h.remark);
    d.setValue(QStringLiteral("GetMan"), h.getMan);
    d.setValue(QStringLiteral("GiveMan"), h.giveMan);
    d.setValue(QStringLiteral("WorkGroup"), h.wrkGrp);
    // The sign is applied after footerValue() has dropped negative quantities from the total, so a
    // return negates the sum of the non-negative rows.
    const qint64 sign = negate ? -1 : 1;
    d.setValue(QStringLiteral("TolNum"), StockBillStore::quantityText(sign * quantityTotal()));
    d.setRowNames({QStringLiteral("ProductNo"), QStringLiteral("ProductName"), QStringLiteral("Specs"),
                   QStringLiteral("Cunit"), QStringLiteral("pNumber")});
    d.setRowCount(int(quantities_.size()));
    // Each row comes from the quantity table, one per product, not from the individual lines.
    for (const RepairRecordsub &r : quantities_)
        d.addRow({{QStringLiteral("ProductNo"), r.ProductNo},
                  {QStringLiteral("ProductName"), r.ProductName},
                  {QStringLiteral("Specs"), r.Specs},
                  {QStringLiteral("Cunit"), r.CUnit},
                  {QStringLiteral("pNumber"), StockBillStore::quantityText(sign * r.quantity)}});
    return d;
}
