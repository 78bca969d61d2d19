// The stock document without its window: the lines and their barcodes, the quantity table, the
// change test against the snapshot and what the template is answered with.
#include "stockbillmodel.h"
#include "stockbillstore.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Registers the line record with the meta-type system so that QList<RepairRecordsub> can serve as
// a column type in the data-driven quantity test below.
Q_DECLARE_METATYPE(RepairRecordsub)

namespace {

// A line of `product` (its ID and number) with a quantity in ten-thousandths.
RepairRecordsub line(const QString &barcode, const QString &product, qint64 quantity, int state = 1) {
    // Every descriptive field is derived from `product`, so lines of one product agree on number,
    // name and type while their barcodes differ; tests tell quantity rows apart by the "NO-"
    // number and line rows by the barcode.
    RepairRecordsub l;
    l.BarCode = barcode;
    l.productId = product;
    l.ProductNo = u"NO-"_s + product;
    l.ProductName = u"线轴"_s + product;
    l.Specs = u"50x30"_s;
    l.CUnit = u"个"_s;
    l.Ply = u"2"_s;
    l.ColorText = u"白"_s;
    l.TypeNO = u"YH-"_s + product;
    l.quantity = quantity;
    l.state = state;
    return l;
}

// Each field holds a distinct value, so the change test can alter one field at a time and the
// print test can tell the template variables apart.
BillHeader header() {
    BillHeader h;
    h.number = u"RK-2026-00001"_s;
    h.date = QDate(2026, 3, 9);
    h.contractNo = u"0"_s;
    h.testNo = u"0"_s;
    h.giveMan = u"张三"_s;
    h.getMan = u"admin"_s;
    h.remark = u"备注"_s;
    h.supplyId = u"1"_s;
    h.placeId = u"1"_s;
    h.clientName = u"1普通供应商"_s;
    return h;
}

} // namespace

class TstStockBillModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A barcode is in a document once; the set follows removals and loads.
    void duplicatesDropped() {
        StockBillModel m;
        QVERIFY(m.add(line(u"A1"_s, u"1"_s, 10000)));
        QVERIFY(m.add(line(u"A2"_s, u"1"_s, 20000)));
        // A third add with barcode A1 is refused even though its product and its huge quantity
        // differ, and the line already present is kept untouched.
        QVERIFY(!m.add(line(u"A1"_s, u"2"_s, 99990000)));
        QCOMPARE(m.lineCount(), 2);
        QCOMPARE(m.lines().at(0).quantity, qint64(10000)); // the first offer stays
        QVERIFY(m.contains(u"A1"_s));
        // The lower-case a1 is not found, so no case folding happens on lookup.
        QVERIFY(!m.contains(u"a1"_s)); // barcodes compare exactly

        // Removing the first line frees its barcode, so the same line is accepted again; it is
        // appended at the end, not put back at position 0.
        m.removeAt(0);
        QVERIFY(!m.contains(u"A1"_s));
        QVERIFY(m.add(line(u"A1"_s, u"1"_s, 10000)));
        QCOMPARE(m.lines().last().BarCode, u"A1"_s);
        // An index past the end is ignored rather than asserted on, and the count stays at two.
        m.removeAt(7); // no such line: nothing happens
        QCOMPARE(m.lineCount(), 2);

        // setLines replaces the whole list and rebuilds the barcode set from it: A2 from before is
        // gone, and the loaded S2 blocks a new S2 with another product.
        m.setLines({line(u"S1"_s, u"1"_s, 10000, 0), line(u"S2"_s, u"1"_s, 10000, 0)});
        QVERIFY(!m.contains(u"A2"_s));
        QVERIFY(!m.add(line(u"S2"_s, u"3"_s, 1)));
        QVERIFY(m.add(line(u"N1"_s, u"3"_s, 1)));
        // Only N1 is reported as new; the loaded S1 and S2 (state 0) are not counted, although
        // they are in the document.
        QCOMPARE(m.newBarcodes(), QStringList{u"N1"_s});

        // clear empties the lines and the barcode set together, so S1 is accepted again
        // afterwards.
        m.clear();
        QVERIFY(m.isEmpty());
        QVERIFY(m.add(line(u"S1"_s, u"1"_s, 1)));
    }

    // One record a product in the order of its first line, quantities summed; the footer total
    // counts what reads as a non-negative number.
    void quantityTableSums_data() {
        // The expected product numbers in table order, their quantity texts, and the two footer
        // totals, all as quantityText output.
        QTest::addColumn<QList<RepairRecordsub>>("lines");
        QTest::addColumn<QStringList>("products");
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("lineTotal");
        QTest::newRow("empty") << QList<RepairRecordsub>{} << QStringList{} << QStringList{} << "0"
                               << "0";
        // Worked example: 1000000 + 1250000 = 2250000 ten-thousandths, one record for product 1
        // reading "225".
        QTest::newRow("one product") << QList<RepairRecordsub>{line(u"A"_s, u"1"_s, 1000000),
                                                               line(u"B"_s, u"1"_s, 1250000)}
                                     << QStringList{u"NO-1"_s} << QStringList{u"225"_s} << "225"
                                     << "225";
        // Product 2's lines at positions 0 and 2 merge into the first record, 5000 + 1 = 5001 →
        // "0.5001"; product 1 gives 10000 → "1", product 3 gives 70000 → "7"; the total 85001
        // reads "8.5001".
        QTest::newRow("interleaved products")
            << QList<RepairRecordsub>{line(u"A"_s, u"2"_s, 5000), line(u"B"_s, u"1"_s, 10000),
                                      line(u"C"_s, u"2"_s, 1), line(u"D"_s, u"3"_s, 70000)}
            << QStringList{u"NO-2"_s, u"NO-1"_s, u"NO-3"_s} << QStringList{u"0.5001"_s, u"1"_s, u"7"_s}
            << "8.5001"
            << "8.5001";
        // Product 1 sums -30000 + 10000 = -20000 → "-2" and is left out of quantityTotal, which
        // keeps 2; lineTotal skips only the negative line, 20000 + 10000 = 30000 → "3", where a
        // plain sum of the lines would give 0.
        QTest::newRow("negative product left out of the total")
            << QList<RepairRecordsub>{line(u"A"_s, u"1"_s, -30000), line(u"B"_s, u"2"_s, 20000),
                                      line(u"C"_s, u"1"_s, 10000)}
            << QStringList{u"NO-1"_s, u"NO-2"_s} << QStringList{u"-2"_s, u"2"_s} << "2"
            << "3";
    }
    void quantityTableSums() {
        QFETCH(QList<RepairRecordsub>, lines);
        QFETCH(QStringList, products);
        QFETCH(QStringList, quantities);
        QFETCH(QString, total);
        QFETCH(QString, lineTotal);
        StockBillModel m;
        for (const RepairRecordsub &l : lines)
            QVERIFY(m.add(l));
        // Adding lines leaves the table empty; rebuildQuantities must run before quantityRows or
        // the totals reflect the lines.
        QVERIFY(m.quantities().isEmpty()); // built on demand only
        m.rebuildQuantities();
        QStringList gotProducts, gotQuantities;
        for (const QVariantList &row : m.quantityRows()) {
            // Every row has one cell per quantityFields entry; column 0 holds the product number
            // and column 4 the quantity text.
            QCOMPARE(row.size(), StockBillModel::quantityFields().size());
            gotProducts << row.at(0).toString();
            gotQuantities << row.at(4).toString();
        }
        QCOMPARE(gotProducts, products);
        QCOMPARE(gotQuantities, quantities);
        // Both totals come back as raw ten-thousandths and are compared through the store's
        // quantityText.
        QCOMPARE(StockBillStore::quantityText(m.quantityTotal()), total);
        QCOMPARE(StockBillStore::quantityText(m.lineTotal()), lineTotal);

        // Caught up a line at a time (as single scans do), the table is the one built at once;
        // each step names the one row it touched.
        StockBillModel stepped;
        for (const RepairRecordsub &l : lines) {
            const int before = int(stepped.quantities().size());
            QVERIFY(stepped.add(l));
            QList<int> changed;
            // After each single add, catchUpQuantities returns true and names exactly one row:
            // either an existing product's row (index below `before`) or the newly appended one
            // (index equal to `before`), and that row carries the added line's product.
            QVERIFY(stepped.catchUpQuantities(&changed));
            QCOMPARE(changed.size(), 1);
            QVERIFY(changed.first() <= before);
            QCOMPARE(stepped.quantities().at(changed.first()).productId, l.productId);
        }
        // Stepping one line at a time and one full rebuild give identical rows, including the
        // order by a product's first line.
        QCOMPARE(stepped.quantityRows(), m.quantityRows());
        // After a removal the table is built anew, without the removed line.
        if (!lines.isEmpty()) {
            // After a removal plus an add, catchUpQuantities returns false instead of stepping one
            // row, and the table must match a copy rebuilt from scratch, so the removed line's
            // quantity cannot linger.
            stepped.removeAt(0);
            QVERIFY(stepped.add(line(u"Z"_s, u"9"_s, 10000)));
            QList<int> changed;
            QVERIFY(!stepped.catchUpQuantities(&changed));
            // The copy carries the lines, so it can be rebuilt independently and serve as the
            // reference.
            StockBillModel again = stepped;
            again.rebuildQuantities();
            QCOMPARE(stepped.quantityRows(), again.quantityRows());
            QCOMPARE(stepped.quantityTotal(), again.quantityTotal());
        }

        // Removing a line leaves the table as built until it is built again.
        if (!lines.isEmpty()) {
            // On the original model, removeAt leaves the table already built alone: it still has
            // one record per expected product.
            m.removeAt(0);
            QCOMPARE(m.quantities().size(), products.size());
            // After the rebuild, the record quantities sum to every line but the first; in the
            // interleaved case that is 10000 + 1 + 70000 = 80001.
            m.rebuildQuantities();
            qint64 sum = 0;
            for (const RepairRecordsub &r : m.quantities())
                sum += r.quantity;
            qint64 expected = 0;
            for (int i = 1; i < lines.size(); ++i)
                expected += lines.at(i).quantity;
            QCOMPARE(sum, expected);
        }
    }

    void lineRowsFollowTheFields() {
        StockBillModel m;
        QVERIFY(m.add(line(u"A"_s, u"1"_s, 125000)));
        // lineRows gives one QVariantList per line; cells are found by name through lineFields, so
        // the test does not rely on column positions.
        const std::vector<QVariantList> rows = m.lineRows();
        QCOMPARE(rows.size(), size_t(1));
        const QVariantList &r = rows.front();
        QCOMPARE(r.size(), StockBillModel::lineFields().size());
        auto cell = [&](const char *field) {
            return r.at(StockBillModel::lineFields().indexOf(QLatin1String(field))).toString();
        };
        QCOMPARE(cell("BarCode"), u"A"_s);
        QCOMPARE(cell("ProductNo"), u"NO-1"_s);
        QCOMPARE(cell("TypeNO"), u"YH-1"_s);
        // pNumber is the quantity as text: 125000 ten-thousandths → "12.5".
        QCOMPARE(cell("pNumber"), u"12.5"_s);
    }

    // The change test against the snapshot: lines always, the header for a saved document only.
    void changeTracking_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("changed");
        // Client and warehouse changes map to false, so they do not count even for a saved
        // document.
        const QList<std::pair<const char *, bool>> whenSaved = {
            {"nothing", false},      {"number", true},     {"date", true},       {"contract", true},
            {"inspection", true},    {"person", true},     {"maker", true},      {"remark", true},
            {"client", false},       {"warehouse", false}, {"line added", true}, {"line removed", true},
            {"line replaced", true}, {"quantity", true},
        };
        for (const auto &[change, savedChanged] : whenSaved) {
            // For a new document only line edits count: names starting with "line" and "quantity"
            // expect a change, every header edit expects none.
            const bool lineChange = QByteArray(change).startsWith("line") || QByteArray(change) == "quantity";
            QTest::newRow(qPrintable(u"saved: "_s + QLatin1String(change)))
                << QString::fromLatin1(change) << true << savedChanged;
            QTest::newRow(qPrintable(u"new: "_s + QLatin1String(change)))
                << QString::fromLatin1(change) << false << lineChange;
        }
    }
    void changeTracking() {
        QFETCH(QString, change);
        QFETCH(bool, saved);
        QFETCH(bool, changed);
        StockBillModel m;
        // Lines get state 0 for a saved document and the helper's 1 for a new one, as loading and
        // hand-over give them in the store tests.
        QVERIFY(m.add(line(u"A"_s, u"1"_s, 10000, saved ? 0 : 1)));
        QVERIFY(m.add(line(u"B"_s, u"2"_s, 20000, saved ? 0 : 1)));
        BillHeader h = header();
        // The snapshot is taken right after building, so isChanged must be false before any edit.
        m.takeSnapshot(h);
        QVERIFY(!m.isChanged(h, saved));

        if (change == u"number")
            h.number += u'X';
        else if (change == u"date")
            h.date = h.date.addDays(1);
        else if (change == u"contract")
            h.contractNo = u"HT-1"_s;
        else if (change == u"inspection")
            h.testNo = u"BY-1"_s;
        else if (change == u"person")
            h.giveMan = u"李四"_s;
        else if (change == u"maker")
            h.getMan = u"other"_s;
        else if (change == u"remark")
            h.remark.clear();
        else if (change == u"client") {
            // Both the supplier ID and the shown name change, and even a saved document still
            // reports no change.
            h.supplyId = u"2"_s;
            h.clientName = u"1普通客户"_s;
        } else if (change == u"warehouse")
            h.placeId = u"9"_s;
        else if (change == u"line added")
            QVERIFY(m.add(line(u"C"_s, u"1"_s, 10000)));
        else if (change == u"line removed")
            m.removeAt(1);
        else if (change == u"line replaced") {
            // The count stays at two but one barcode differs, so comparing counts alone would miss
            // this edit.
            m.removeAt(1);
            QVERIFY(m.add(line(u"C"_s, u"2"_s, 20000)));
        } else if (change == u"quantity") {
            // Barcodes stay the same; only the first line's quantity moves by one ten-thousandth,
            // the smallest step, and it goes back through setLines.
            QList<RepairRecordsub> lines = m.lines();
            lines[0].quantity += 1;
            m.setLines(lines);
        }
        QCOMPARE(m.isChanged(h, saved), changed);

        // A new snapshot makes the current state the unchanged one.
        m.takeSnapshot(h);
        // Once re-snapshotted, the edited header and lines are the new baseline.
        QVERIFY(!m.isChanged(h, saved));
    }

    // The header variables from the header, TolNum from the quantity table, as many rows as the
    // quantity table, each from the line at that position of the shown order.
    void printDataFieldsAndRows_data() {
        // An empty order means line order; otherwise each entry is the index of the line shown at
        // that row.
        QTest::addColumn<std::vector<int>>("order");
        QTest::addColumn<QStringList>("rowBarcodes");
        QTest::newRow("line order") << std::vector<int>{} << QStringList{u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("shown order") << std::vector<int>{2, 0, 1} << QStringList{u"C"_s, u"A"_s, u"B"_s};
        QTest::newRow("filtered") << std::vector<int>{1} << QStringList{u"B"_s, QString(), QString()};
    }
    void printDataFieldsAndRows() {
        QFETCH(std::vector<int>, order);
        QFETCH(QStringList, rowBarcodes);
        StockBillModel m;
        // Quantities 100, 7.5 and 30, with A and B sharing product 1, so the quantity table has
        // two records.
        QVERIFY(m.add(line(u"A"_s, u"1"_s, 1000000)));
        QVERIFY(m.add(line(u"B"_s, u"1"_s, 75000)));
        QVERIFY(m.add(line(u"C"_s, u"2"_s, 300000)));
        // TolNum and the row count come from the quantity table, so it must be rebuilt before
        // printData.
        m.rebuildQuantities();
        BillHeader h = header();
        h.contractNo = u"HT-7"_s;
        h.testNo = u"BY-7"_s;
        const BillPrintData d = m.printData(h, order);
        // TolNum is 1000000 + 75000 + 300000 = 1375000 ten-thousandths → "137.5"; the date
        // variable is year-month-day with dashes.
        const QList<std::pair<QString, QString>> headerValues = {
            {u"LibInNo"_s, u"RK-2026-00001"_s}, {u"libindate"_s, u"2026-03-09"_s},
            {u"LibOut"_s, u"1普通供应商"_s},    {u"Contract"_s, u"HT-7"_s},
            {u"TestNo"_s, u"BY-7"_s},           {u"remark"_s, u"备注"_s},
            {u"GetMan"_s, u"admin"_s},          {u"GiveMan"_s, u"张三"_s},
            {u"TolNum"_s, u"137.5"_s},
        };
        for (const auto &[name, value] : headerValues)
            QCOMPARE(d.value(name), value);
        // The row count follows the quantity table (products 1 and 2), not the three lines.
        QCOMPARE(d.rowCount(), 2); // two products
        // Each row variable is read from the line at order[row]; the loop also reads row 2, beyond
        // rowCount.
        for (int row = 0; row < rowBarcodes.size(); ++row)
            QCOMPARE(d.value(u"ProductNo"_s, row), rowBarcodes.at(row)); // the barcode, column 0
        // c is the row that shows C, or -1 for the filtered order, where the detail checks are
        // skipped.
        const int c = int(rowBarcodes.indexOf(u"C"_s));
        if (c >= 0) {
            QCOMPARE(d.value(u"ProductName"_s, c), u"线轴2"_s);
            QCOMPARE(d.value(u"Specs"_s, c), u"50x30"_s);
            QCOMPARE(d.value(u"cunit"_s, c), u"个"_s);
            QCOMPARE(d.value(u"color"_s, c), u"白"_s);
            QCOMPARE(d.value(u"typeNO"_s, c), u"YH-2"_s);
            QCOMPARE(d.value(u"pNumber"_s, c), u"30"_s);
        }
        // A row variable asked for without a row index gives empty text.
        QCOMPARE(d.value(u"ProductNo"_s), QString()); // a row variable outside the band
    }
};

// Runs every private slot in order; each _data slot feeds the slot of the same name.
QTEST_MAIN(TstStockBillModel)
#include "tst_stockbillmodel.moc"
