/*
 * Tests the list grid widget against an in-memory SQLite table of four items, covering number
 * formats, footers, filtering, sorting, grouping, appended rows, Excel export, PDF printing and
 * the row and column menus. initTestCase must run first: it opens the named connection and fills
 * the table that fill() reads, and every grid built from fill() starts from those four rows.
 * Export and print tests work inside a ScratchHome folder, and a RecordingMessageService replays
 * queued answers for file and question dialogs. The printed PDFs are read back with pdftotext and,
 * in one test, rendered to a picture whose ink is measured.
 */
#include "gridformat.h"
#include "listgrid.h"
#include "messageservice.h"
#include "pageink.h"
#include "printpreview.h"
#include "testsupport.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <unzip.h>

namespace {

// Builds the column set that fill() loads, in the same order as its SELECT. Column 0 is a hidden
// key. The counted barcode column is the one whose footer reads "记录为: N". The quantity column
// shows thousands separators with a separate negative section, and its footer is the sum of the
// shown rows in the "0.00" pattern.
QList<GridColumn> specs() {
    GridColumn id = GridColumn::hiddenColumn();
    GridColumn code = GridColumn::counted(QStringLiteral("条码"), 120);
    GridColumn name = GridColumn::plain(QStringLiteral("产品名称"), 100);
    GridColumn qty = GridColumn::plain(QStringLiteral("数量"), 80);
    // The part before ';' formats positive values and the part after formats negatives, so -1234.5
    // shows as "-1,234.50".
    qty.displayFormat = QStringLiteral(",0.00;-,0.00");
    qty.footer = GridColumn::Footer::Sum;
    qty.footerFormat = QStringLiteral("0.00");
    return {id, code, name, qty};
}

// Reads one entry of a zip archive into memory with minizip, or returns an empty array if the
// archive or entry is missing or the read comes up short. The exported sheet XML is then searched
// as raw bytes.
QByteArray zipEntry(const QString &zip, const QString &entry) {
    unzFile z = unzOpen64(QFile::encodeName(zip).constData());
    if (!z)
        return {};
    QByteArray data;
    unz_file_info64 info{};
    // The third argument of 1 asks minizip for a case-sensitive name match. The file info must be
    // read before opening the entry so the buffer can be sized.
    if (unzLocateFile(z, entry.toUtf8().constData(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzOpenCurrentFile(z) == UNZ_OK) {
        // The buffer is sized from the size in the entry's header. A read that returns any other
        // count empties the result, so callers never see a half-filled buffer.
        data.resize(qsizetype(info.uncompressed_size));
        if (unzReadCurrentFile(z, data.data(), unsigned(data.size())) != data.size())
            data.clear();
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return data;
}

// Extracts a PDF's text with pdftotext, keeping the page layout and writing to standard output
// ("-"). It waits up to 20 seconds for the process to finish.
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(20000);
    // NFKC normalisation folds compatibility forms (such as full-width characters) into their
    // plain forms, so searched strings match however the PDF encoded them.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The columns of the product list as that window gives them: a barcode column 80 pixels wide.
void fillProductList(ListGrid &grid) {
    // The rows test whole printing of a 17-digit barcode, a barcode with letters and dashes,
    // Chinese text mixed with Latin letters that descend below the line, and a unit containing a
    // slash in a narrow 30-pixel column.
    std::vector<QVariantList> rows;
    rows.push_back(
        {1, QStringLiteral("6901000000001"), QStringLiteral("羊毛线 Wool"), QStringLiteral("公斤/卷")});
    rows.push_back({2, QStringLiteral("69010000000021234"), QStringLiteral("棉线"), QStringLiteral("只")});
    rows.push_back(
        {3, QStringLiteral("AB-20261216-07"), QStringLiteral("涤纶丝gjpqy"), QStringLiteral("千克")});
    grid.setRows(
        {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("unit")},
        {GridColumn::hiddenColumn(), GridColumn::counted(QStringLiteral("条码"), 80),
         GridColumn::plain(QStringLiteral("产品名称"), 120), GridColumn::plain(QStringLiteral("单位"), 30)},
        std::move(rows));
}

} // namespace

class TestListGrid : public QObject {
    Q_OBJECT
private:
    // The connection named "grid", opened once in initTestCase. Its in-memory database lasts only
    // while this connection stays open.
    QSqlDatabase db_;

    void fill(ListGrid &grid) {
        QSqlQuery q(db_);
        // The selected fields line up one to one with specs(), so field i is shown by column i.
        QVERIFY(q.exec(QStringLiteral("SELECT id, code, name, qty FROM items ORDER BY id")));
        grid.load(q, specs());
    }

private Q_SLOTS:
    // Creates the items table in memory. Quantities are bound as text into a NUMERIC column, and
    // the fourth row's quantity is null, so footers and sorting must cope with a missing number.
    void initTestCase() {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid"));
        db_.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db_.open());
        QSqlQuery q(db_);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE items (id INTEGER, code TEXT, name TEXT, qty NUMERIC)")));
        const QList<QVariantList> rows{{1, "6901000000001", QStringLiteral("羊毛线"), "1234.5"},
                                       {2, "6901000000002", QStringLiteral("羊毛线"), "0.25"},
                                       {3, "6901000000003", QStringLiteral("棉线"), "-10"},
                                       {4, "6901000000004", QStringLiteral("棉线"), QVariant()}};
        for (const QVariantList &r : rows) {
            // The statement is prepared again for each row and the values are bound by position,
            // in the order of the table's columns.
            q.prepare(QStringLiteral("INSERT INTO items VALUES (?, ?, ?, ?)"));
            for (int i = 0; i < r.size(); ++i)
                q.bindValue(i, r[i]);
            QVERIFY(q.exec());
        }
    }

    // Each row pairs a value and a pattern with the exact text GridFormat::format must return. The
    // patterns cover thousands separators, a separate negative section, plain decimals, literal
    // text kept around the digits, and rounding to zero.
    void formats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thousands") << 1234567.5 << ",0.00;-,0.00"
                                   << "1,234,567.50";
        QTest::newRow("negative section") << -1234.5 << ",0.00;-,0.00"
                                          << "-1,234.50";
        QTest::newRow("plain") << 1234.5 << "0.00"
                               << "1234.50";
        QTest::newRow("plain negative") << -0.5 << "0.00"
                                        << "-0.50";
        // -0.001 rounds to zero at two places, and the result must be "0.00" with no minus sign.
        QTest::newRow("no negative zero") << -0.001 << "0.00"
                                          << "0.00";
        // Characters other than digit placeholders pass through unchanged: "合计: 0" with 3 gives
        // "合计: 3".
        QTest::newRow("literal") << 3.0 << "合计: 0"
                                 << "合计: 3";
    }
    void formats() {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(GridFormat::format(value, pattern), expected);
    }

    // toTenThousandths turns a value into an integer count of 1/10000 units and reports whether it
    // could. For example, "1.23455" is 12345.5 ten-thousandths and rounds up to 12346, 7 becomes
    // 70000, and 0.1 becomes 1000.
    void exactNumbers_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected");
        // A decimal string with four places close to the top of qint64 must convert exactly,
        // giving 9223372036854775, with no precision lost through a double.
        QTest::newRow("decimal text")
            << QVariant(QStringLiteral("922337203685.4775")) << true << Q_INT64_C(9223372036854775);
        QTest::newRow("rounds fifth") << QVariant(QStringLiteral("1.23455")) << true << Q_INT64_C(12346);
        QTest::newRow("negative") << QVariant(QStringLiteral("-0.0001")) << true << Q_INT64_C(-1);
        QTest::newRow("integer") << QVariant(7) << true << Q_INT64_C(70000);
        QTest::newRow("double") << QVariant(0.1) << true << Q_INT64_C(1000);
        // Text that is not a number and a null QVariant both report failure. The expected 0 is
        // never compared for them.
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << false << Q_INT64_C(0);
        QTest::newRow("null") << QVariant() << false << Q_INT64_C(0);
    }
    void exactNumbers() {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(qint64, expected);
        qint64 v = 0;
        QCOMPARE(GridFormat::toTenThousandths(value, &v), ok);
        if (ok)
            QCOMPARE(v, expected);
    }

    // A count footer shows the count as typed, or in the column's count pattern.
    void countFooterPattern_data() {
        // With an empty pattern the count appears as plain digits; with ",0;-,0" 1234 gains a
        // separator, while 7 and 0 need none. The row with 0 rows checks that an empty list still
        // shows a count.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("footer");
        QTest::newRow("digits") << QString() << 1234 << QStringLiteral("记录为: 1234");
        QTest::newRow("thousands") << QStringLiteral(",0;-,0") << 1234 << QStringLiteral("记录为: 1,234");
        QTest::newRow("small") << QStringLiteral(",0;-,0") << 7 << QStringLiteral("记录为: 7");
        QTest::newRow("none") << QStringLiteral(",0;-,0") << 0 << QStringLiteral("记录为: 0");
    }
    void countFooterPattern() {
        QFETCH(QString, pattern);
        QFETCH(int, rows);
        QFETCH(QString, footer);
        GridColumn counted = GridColumn::counted(QStringLiteral("单号"), 80);
        counted.countFormat = pattern;
        std::vector<QVariantList> data;
        // Each row holds just its index as text, so the footer counts rows, not values.
        for (int i = 0; i < rows; ++i)
            data.push_back({QString::number(i)});
        ListGrid grid;
        grid.setRows({QStringLiteral("No")}, {counted}, std::move(data));
        QCOMPARE(grid.model()->footerText(0), footer);
    }

    // Checks a grid loaded through fill(). Column 0 is hidden, column 1 keeps its 120-pixel width,
    // and only columns 1 to 3 are shown. The count footer reads 4, and the quantity sum is 1234.5
    // + 0.25 - 10 = 1224.75, the null quantity adding nothing.
    void columnsFootersAndSelection() {
        ListGrid grid;
        fill(grid);
        ListGridModel *m = grid.model();
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("条码"));
        QVERIFY(grid.view()->isColumnHidden(0));
        QCOMPARE(grid.view()->columnWidth(1), 120);
        QCOMPARE(grid.shownColumns(), (QList<int>{1, 2, 3}));
        QCOMPARE(m->footerText(1), QStringLiteral("记录为: 4"));
        QCOMPARE(m->footerText(3), QStringLiteral("1224.75"));
        QCOMPARE(m->data(m->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("1,234.50"));
        // The hidden key column is not offered by the column chooser.
        QCOMPARE(grid.columnChooser()->actions().size(), 3);

        // Filter, then sort descending by quantity: footers follow what is shown.
        m->setFilter(2, QStringLiteral("羊毛"));
        // Only the two 羊毛线 rows pass the filter, so the sum becomes 1234.5 + 0.25 = 1234.75.
        QCOMPARE(m->footerText(1), QStringLiteral("记录为: 2"));
        QCOMPARE(m->footerText(3), QStringLiteral("1234.75"));
        m->clearFilters();
        // In ascending order the null quantity of source row 3 comes first, then -10 (row 2), 0.25
        // (row 1) and 1234.5 (row 0).
        m->sortBy(3, Qt::AscendingOrder);
        QCOMPARE(m->shownRows(), (std::vector<int>{3, 2, 1, 0}));

        // Selection comes back in shown order.
        grid.view()->selectionModel()->select(m->indexOfSourceRow(0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid.view()->selectionModel()->select(m->indexOfSourceRow(2),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // With shown order 3, 2, 1, 0, source row 2 comes before source row 0.
        QCOMPARE(grid.selectedSourceRows(), (QList<int>{2, 0}));
    }

    // Cells by field name: where a column stands is the grid's business, not the caller's.
    // An empty number is blank whichever engine handed it over: PostgreSQL's driver types its
    // nulls, SQLite's does not. A zero still reads 0.
    void emptyNumbersShowBlank() {
        ListGrid grid;
        std::vector<QVariantList> rows;
        // The first row holds a typed null double, a typed null int and an untyped null QVariant.
        // The second row holds a real zero, an integer zero and the string "0".
        rows.push_back(
            {QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<int>()), QVariant()});
        rows.push_back({QVariant(0.0), QVariant(0), QVariant(QStringLiteral("0"))});
        grid.setRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     {GridColumn::plain(QStringLiteral("A"), 50), GridColumn::plain(QStringLiteral("B"), 50),
                      GridColumn::plain(QStringLiteral("C"), 50)},
                     rows);
        // displayText takes source row and column numbers, and each column must give a blank for
        // the first row and "0" for the second.
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(grid.model()->displayText(0, c), QString());
            QCOMPARE(grid.model()->displayText(1, c), QStringLiteral("0"));
        }
    }

    // Rows here are source rows, and field names match whatever their letter case. An unknown
    // field, a row past the last one, and a negative row all give an invalid QVariant.
    void valueByField_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("as loaded") << 1 << "code" << QVariant(QStringLiteral("6901000000002"));
        QTest::newRow("any letter case") << 2 << "NAME" << QVariant(QStringLiteral("棉线"));
        QTest::newRow("unknown field") << 0 << "price" << QVariant();
        QTest::newRow("row past the end") << 4 << "code" << QVariant();
        QTest::newRow("negative row") << -1 << "code" << QVariant();
    }
    void valueByField() {
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        ListGrid grid;
        fill(grid);
        ListGridModel *m = grid.model();
        // Sorting changes what is shown, not what a source row holds.
        m->sortBy(3, Qt::AscendingOrder);
        // value() is looked up by source row, so row 1 still gives "6901000000002" after the sort
        // moves it.
        const QVariant v = m->value(row, field);
        // Only validity and text are compared, because SQLite may hand back a type other than the
        // expected QString.
        QCOMPARE(v.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(v.toString(), expected.toString());
    }

    // Rows appended one at a time show as the same rows loaded at once would: at the end of a
    // plain list, where a filter, sort or grouping puts them otherwise; the footers follow, a
    // changed cell included.
    void appendedRowsShowAsLoaded_data() {
        // Each view name selects how both grids are arranged: no arrangement, a name filter, a
        // descending quantity sort, or grouping by name.
        QTest::addColumn<QString>("view");
        QTest::newRow("plain") << "plain";
        QTest::newRow("filtered") << "filter";
        QTest::newRow("sorted") << "sort";
        QTest::newRow("grouped") << "group";
    }
    void appendedRowsShowAsLoaded() {
        QFETCH(QString, view);
        // "appended" is arranged first and then receives new rows one at a time. "loaded" gets
        // every row in one setRows call and is arranged afterwards. Both must end up showing the
        // same thing.
        ListGrid appended, loaded;
        fill(appended);
        fill(loaded);
        auto arrange = [&view](ListGridModel *m) {
            if (view == QLatin1String("filter"))
                m->setFilter(2, QStringLiteral("羊毛"));
            else if (view == QLatin1String("sort"))
                m->sortBy(3, Qt::DescendingOrder);
            else if (view == QLatin1String("group"))
                m->setGroupColumn(2);
        };
        arrange(appended.model());
        const QStringList fields = loaded.model()->fields();
        std::vector<QVariantList> all;
        // Copies the four loaded source rows, field by field, as the start of the full row list
        // given to "loaded".
        for (int r = 0; r < loaded.model()->sourceRowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < fields.size(); ++c)
                row << loaded.model()->value(r, c);
            all.push_back(row);
        }
        // The footers are asked before the rows come, so that a kept sum must grow with them.
        QVERIFY(!appended.model()->footerText(3).isEmpty());
        // The third new row's quantity is "x", which is not a number. It must affect the sum the
        // same way in both grids.
        const QList<QVariantList> more{{5, "6901000000005", QStringLiteral("羊毛线"), "10.5"},
                                       {6, "6901000000006", QStringLiteral("棉线"), "2"},
                                       {7, "6901000000007", QStringLiteral("羊毛线"), QStringLiteral("x")}};
        for (const QVariantList &row : more) {
            appended.appendRows({row});
            all.push_back(row);
        }
        // setRows here reuses the fields read from the model and the columns from specs(), so both
        // grids share one column layout.
        loaded.setRows(fields, specs(), all);
        arrange(loaded.model());
        const ListGridModel *a = appended.model();
        const ListGridModel *l = loaded.model();
        // Four loaded rows plus three appended ones give seven source rows, whatever the filter
        // shows.
        QCOMPARE(a->sourceRowCount(), 7);
        QCOMPARE(a->shownRows(), l->shownRows());
        QCOMPARE(a->rowCount(), l->rowCount());
        // Every footer is compared, the count and the sum included, under the filter, sort or
        // grouping chosen.
        for (int c = 0; c < fields.size(); ++c)
            QCOMPARE(a->footerText(c), l->footerText(c));
        // Source row 4 is the first appended row, with quantity 10.5. Changing it to 100 must move
        // the kept sum exactly as it moves the freshly loaded one, and must leave the count alone.
        appended.model()->setValue(4, 3, QStringLiteral("100"));
        loaded.model()->setValue(4, 3, QStringLiteral("100"));
        QCOMPARE(a->footerText(3), l->footerText(3));
        QCOMPARE(a->footerText(1), l->footerText(1));
    }

    // Grouping by name gives two top-level rows, one for each distinct name. Group 0 is 棉线 with
    // two records, and group 1 holds the 羊毛线 rows, so its first child is source row 0.
    void grouping() {
        ListGrid grid;
        fill(grid);
        ListGridModel *m = grid.model();
        m->setGroupColumn(2);
        QCOMPARE(m->rowCount(), 2);
        // The group text names the column heading and value, followed by the group's count in the
        // counted column's footer wording.
        QCOMPARE(m->groupText(0), QStringLiteral("产品名称: 棉线    记录为: 2; "));
        QCOMPARE(m->rowCount(m->index(1, 0)), 2);
        const QModelIndex child = m->index(0, 1, m->index(1, 0));
        QCOMPARE(m->data(child, Qt::DisplayRole).toString(), QStringLiteral("6901000000001"));
        // A group row belongs to no source row, so its index maps to -1.
        QCOMPARE(m->sourceRow(m->index(0, 0)), -1);
        // The footer still counts all four records while the rows are grouped.
        QCOMPARE(m->footerText(1), QStringLiteral("记录为: 4"));
        m->setGroupColumn(-1);
        QCOMPARE(m->rowCount(), 4);
    }

    // Exports the filtered grid through the save dialog, whose answer is queued. The file name
    // carries the current date, and the path is given so its existence can be checked afterwards.
    void exportAsShown() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        ListGrid grid;
        fill(grid);
        grid.model()->setFilter(2, QStringLiteral("棉"));
        const QString target =
            home.file(QStringLiteral("xls/商品资料") +
                      QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx"));
        msgs.fileAnswers.enqueue(target);
        QVERIFY(grid.exportToExcel(QStringLiteral("商品资料")));
        // It says where the file went, and the file is the user's to share (not private to the program).
        QCOMPARE(msgs.lastText(), QStringLiteral("已导出到 ") + QDir::toNativeSeparators(target));
        // The group-read bit is checked so the file can be read by others, not just by the owner.
        QVERIFY(QFileInfo(target).permissions().testFlag(QFileDevice::ReadGroup));
        const QByteArray sheet = zipEntry(target, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains(QStringLiteral("条码").toUtf8()));
        QVERIFY(sheet.contains("6901000000003"));
        QVERIFY(!sheet.contains("6901000000001")); // filtered away
        // The quantity -10 appears inside a <v> element, the sheet XML's cell value, rather than
        // as text.
        QVERIFY(sheet.contains("<v>-10</v>"));

        // Existing file: "No" keeps it as it was; "Yes" replaces it.
        QFile::resize(target, 10);
        msgs.fileAnswers.enqueue(target);
        // The queued No answers the overwrite question. Export then returns false, the 10-byte
        // file stays, and the last message says the file already exists.
        msgs.answers.enqueue(QMessageBox::No);
        QVERIFY(!grid.exportToExcel(QStringLiteral("商品资料")));
        QCOMPARE(QFileInfo(target).size(), 10);
        QVERIFY(msgs.lastText().contains(QStringLiteral("已存在")));
        msgs.fileAnswers.enqueue(target);
        msgs.answers.enqueue(QMessageBox::Yes);
        QVERIFY(grid.exportToExcel(QStringLiteral("商品资料")));
        QVERIFY(QFileInfo(target).size() > 1000);
    }

    // Covers two failures. An empty grid returns false before any file dialog opens. A target
    // inside a folder that does not exist gives exactly one Critical message, and no file appears.
    void exportFailures() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        ListGrid grid;
        // An empty list exports nothing and asks nothing.
        QVERIFY(!grid.exportToExcel(QStringLiteral("空")));
        QVERIFY(msgs.fileDialogs.isEmpty());
        fill(grid);
        msgs.fileAnswers.enqueue(home.file(QStringLiteral("no/such/folder/x.xlsx")));
        QVERIFY(!grid.exportToExcel(QStringLiteral("x")));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Critical);
        QVERIFY(!QFile::exists(home.file(QStringLiteral("no/such/folder/x.xlsx"))));
    }

    // Renders the full grid straight to a PDF printer with no dialog. The extracted text must hold
    // the title, the row with the null quantity, and the count footer.
    void printsAsShown() {
        testsupport::ScratchHome home;
        ListGrid grid;
        fill(grid);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = home.file(QStringLiteral("list.pdf"));
        printer.setOutputFileName(pdf);
        ListGrid::render(*grid.model(), grid.shownColumns(), QStringLiteral("商品资料"), printer);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("商品资料")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("6901000000004")));
        QVERIFY(text.contains(QStringLiteral("记录为: 4")));
    }

    // Read back as text and as a picture: whole barcodes and units, the title inside the page, and
    // every row's ink clear of the lines above and below it.
    void printedListReads() {
        // This test renders the page to an image, so it is skipped when pdftoppm cannot be found
        // on the path.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed");
        testsupport::ScratchHome home;
        ListGrid grid;
        fillProductList(grid);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = home.file(QStringLiteral("list.pdf"));
        printer.setOutputFileName(pdf);
        ListGrid::render(*grid.model(), grid.shownColumns(), QStringLiteral("商品资料表"), printer);
        const QString text = pdfText(pdf);
        // Each barcode and unit must come back whole, because pdftotext gives only what is
        // actually printed, not what was clipped away.
        for (const QString &s : {QStringLiteral("商品资料表"), QStringLiteral("6901000000001"),
                                 QStringLiteral("69010000000021234"), QStringLiteral("AB-20261216-07"),
                                 QStringLiteral("公斤/卷"), QStringLiteral("涤纶丝gjpqy")})
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" in\n") + text));

        const int dpi = 150;
        const QImage page = pageink::renderPage(pdf, 1, dpi);
        QVERIFY(!page.isNull());
        // Finds the horizontal rules on the page image, passing a third of the dpi as the last
        // argument.
        const QList<pageink::Rule> rules = pageink::rules(page, page.rect(), dpi / 3);
        QCOMPARE(rules.size(), 6); // above the headings, between 3 rows and the footer, below it
        // The title's ink is measured in the band above the first rule. It must stay off the
        // page's left and right edges.
        const QRect title = pageink::inkBox(page, QRect(0, 0, page.width(), rules.first().top));
        QVERIFY(!title.isEmpty());
        QVERIFY2(title.left() > 0 && title.right() < page.width() - 1, "the title runs off the page");
        // A 9-point body at 150 dpi is 9 × 150 / 72 = 18.75 pixels, so each row's ink must reach
        // at least 14.06 pixels.
        const double em = 9.0 * dpi / 72.0; // the body's size in pixels
        for (int i = 0; i + 1 < rules.size(); ++i) {
            // Measures the text ink between each pair of neighbouring rules across the full page
            // width.
            const QRect ink = pageink::textInk(page, 0, page.width() - 1, rules[i], rules[i + 1]);
            QVERIFY2(!ink.isEmpty(), qPrintable(QString::number(i)));
            // A clipped row runs into its lines; a whole one keeps clear of both.
            QVERIFY2(ink.top() > rules[i].bottom + 1 && ink.bottom() < rules[i + 1].top - 1,
                     qPrintable(QStringLiteral("row %1: ink %2..%3 between lines at %4 and %5")
                                    .arg(i)
                                    .arg(ink.top())
                                    .arg(ink.bottom())
                                    .arg(rules[i].bottom)
                                    .arg(rules[i + 1].top)));
            // Chinese glyphs fill most of the em; a row cut short does not.
            QVERIFY2(ink.height() >= 0.75 * em,
                     qPrintable(QStringLiteral("row %1: ink %2 px").arg(i).arg(ink.height())));
        }
    }

    // A list wider than the page wraps its Chinese text, never a barcode.
    void printedWideListKeepsBarcodes() {
        testsupport::ScratchHome home;
        std::vector<QVariantList> rows;
        QStringList fields;
        QList<GridColumn> columns;
        // Column widths run from 80 to 180 pixels, 1430 pixels in all. That is more than the page
        // holds, so the layout must shrink or wrap.
        for (int c = 0; c < 11; ++c) {
            fields << QString::number(c);
            columns << GridColumn::plain(QStringLiteral("列%1").arg(c), 80 + 10 * c);
        }
        QStringList barcodes;
        for (int r = 0; r < 5; ++r) {
            // The row number is zero-padded to six digits after an 11-digit prefix, so each
            // barcode is 17 digits, for example "69010000000000002" for row 2.
            barcodes << QStringLiteral("69010000000%1").arg(r, 6, 10, QLatin1Char('0'));
            QVariantList row{barcodes.last()};
            for (int c = 1; c < 11; ++c)
                row << QStringLiteral("羊毛线混纺 %1 号").arg(r * c);
            rows.push_back(row);
        }
        ListGrid grid;
        grid.setRows(fields, columns, std::move(rows));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = home.file(QStringLiteral("wide.pdf"));
        printer.setOutputFileName(pdf);
        ListGrid::render(*grid.model(), grid.shownColumns(), QStringLiteral("商品资料表"), printer);
        const QString text = pdfText(pdf);
        for (const QString &b : barcodes)
            QVERIFY2(text.contains(b), qPrintable(b + QStringLiteral(" in\n") + text));
    }

    // The preview and its PDF need no printer; only paper does.
    void previewWithoutPrinter() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        ListGrid grid;
        fillProductList(grid);
        const QString pdf = home.file(QStringLiteral("preview.pdf"));
        int pages = 0;
        // The hook stands in for running the preview dialog. It records the page count, queues the
        // PDF path for the save dialog, asks the preview to save, and returns 0 as the dialog's
        // result.
        msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
            pages = d.pageCount();
            msgs.fileAnswers.enqueue(pdf);
            d.savePdfAsked();
            return 0;
        });
        grid.print(QStringLiteral("商品资料表"), true);
        // The preview is the only dialog run, it lays out three rows on one page, and no message
        // is shown along the way.
        QCOMPARE(msgs.dialogsRun, QStringList{QStringLiteral("PrintPreview")});
        QCOMPARE(pages, 1);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("69010000000021234")));
        // Printing straight to paper is only checked on a machine with no printers. There, it must
        // end with the message about the missing default printer.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            grid.print(QStringLiteral("商品资料表"), false);
            QCOMPARE(msgs.lastText(), QStringLiteral("没有设置缺省的打印机，请安装打印机驱动程序!"));
        }
    }

    void groupRowsShowTheirValue() {
        ListGrid grid;
        fill(grid);
        // The grid is shown so the view lays out the rows and can be painted.
        grid.show();
        grid.model()->setGroupColumn(2);
        QTreeView *v = grid.view();
        QVERIFY(v->isColumnHidden(0));
        // The first shown column carries the group's text across the row.
        const QModelIndex shown = grid.model()->index(0, 1);
        // The group row spans its first column, so its text runs across the whole row rather than
        // being cut to one column's width.
        QVERIFY(v->isFirstColumnSpanned(0, {}));
        const QString text = shown.data().toString();
        QVERIFY2(text.contains(QStringLiteral("棉线")) && text.contains(QStringLiteral("记录为: 2; ")),
                 qPrintable(text));
        QVERIFY(v->visualRect(shown).width() > 0);
        // What the row shows: its text painted where the row is (the arrow beside it).
        grid.resize(500, 250);
        QTest::qWait(20);
        const QImage picture = v->viewport()->grab().toImage();
        const QRect row = v->visualRect(shown).intersected(picture.rect());
        int ink = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
        // The expand arrow sits in column 1 because column 0 is hidden.
        QCOMPARE(v->treePosition(), 1);
    }

    void groupRowsOpenAndClose_data() {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("click") << false;
        QTest::newRow("arrow keys") << true;
    }
    void groupRowsOpenAndClose() {
        QFETCH(bool, byKeys);
        ListGrid grid;
        fill(grid);
        grid.resize(600, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.model()->setGroupColumn(2);
        QTreeView *v = grid.view();
        // Group 1 and a cell in its heading row. Groups start out expanded.
        const QModelIndex group = grid.model()->index(1, 0);
        const QModelIndex cell = grid.model()->index(1, 2);
        QVERIFY(v->isExpanded(group));
        v->setFocus();
        v->setCurrentIndex(cell);
        // With keys, Left collapses the group and Right expands it again. With the mouse, the key
        // is ignored and each click on the heading cell toggles the group, so two clicks close and
        // then reopen it.
        auto act = [&](Qt::Key key) {
            if (byKeys)
                QTest::keyClick(v, key);
            else
                QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
        };
        act(Qt::Key_Left);
        QVERIFY(!v->isExpanded(group));
        act(Qt::Key_Right);
        QVERIFY(v->isExpanded(group));
    }

    void filterShowsInHeading() {
        ListGrid grid;
        fill(grid);
        ListGridModel *m = grid.model();
        m->setFilter(2, QStringLiteral("棉"));
        const QString heading = m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY2(heading.contains(QStringLiteral("产品名称")) && heading.contains(QStringLiteral("棉")),
                 qPrintable(heading));
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("条码"));
        m->clearFilters();
        QCOMPARE(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("产品名称"));
    }

    // The chooser opens as a popup menu, and its click does not return until the menu closes. A
    // single-shot timer therefore records the active popup and its action names, then closes it.
    void columnChooserOpensOnClick() {
        ListGrid grid;
        fill(grid);
        QToolButton button;
        grid.attachColumnChooser(&button);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Two rounds check that the menu opens on the very first click as well as on later ones.
        for (int round = 0; round < 2; ++round) { // the first click as well as later ones
            QWidget *popup = nullptr;
            QStringList names;
            QTimer::singleShot(100, [&] {
                popup = QApplication::activePopupWidget();
                if (auto *menu = qobject_cast<QMenu *>(popup))
                    for (QAction *a : menu->actions())
                        names << a->text();
                if (popup)
                    popup->close();
            });
            QTest::mouseClick(&button, Qt::LeftButton);
            QTRY_VERIFY(popup != nullptr);
            QCOMPARE(popup, static_cast<QWidget *>(grid.columnChooser()));
            // The hidden key column is left out, so only the three shown headings are offered, in
            // column order.
            QCOMPARE(names, (QStringList{QStringLiteral("条码"), QStringLiteral("产品名称"),
                                         QStringLiteral("数量")}));
        }
    }

    // The row menu's barcode action finds the barcode by the field name of a column, case-blind,
    // the first name of barcodeFields() present winning; without such a column or action, or on an
    // empty cell, there is no row menu.
    void barcodeColumnByFieldName_data() {
        // Each row gives two field names for a two-column grid whose first row holds " B-1 " and
        // "P-1". The expected barcode shows which column was chosen and that surrounding spaces
        // are trimmed.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("barcode");
        QTest::newRow("document line")
            << QStringList{QStringLiteral("BarCode"), QStringLiteral("ProductNo")} << QStringLiteral("B-1");
        QTest::newRow("letter case") << QStringList{QStringLiteral("x"), QStringLiteral("pbarcode")}
                                     << QStringLiteral("P-1");
        QTest::newRow("holding area")
            << QStringList{QStringLiteral("BarRecNo"), QStringLiteral("ProductNO")} << QStringLiteral("B-1");
        QTest::newRow("report caption")
            << QStringList{QStringLiteral("仓库名称"), QStringLiteral("条形码")} << QStringLiteral("P-1");
        QTest::newRow("registry number")
            << QStringList{QStringLiteral("ProductNO"), QStringLiteral("name")} << QStringLiteral("B-1");
        // BarCode wins even though it comes second, because it ranks before ProductNO in
        // barcodeFields(), whatever the column order.
        QTest::newRow("barcode before product number")
            << QStringList{QStringLiteral("ProductNO"), QStringLiteral("BarCode")} << QStringLiteral("P-1");
        QTest::newRow("none") << QStringList{QStringLiteral("code"), QStringLiteral("name")} << QString();
    }
    void barcodeColumnByFieldName() {
        QFETCH(QStringList, fields);
        QFETCH(QString, barcode);
        ListGrid grid;
        std::vector<QVariantList> rows;
        rows.push_back({QStringLiteral(" B-1 "), QStringLiteral("P-1")});
        rows.push_back({QString(), QString()});
        // The column list is empty, so only field names decide where the barcode is. The second
        // row's cells are empty, and row 7 does not exist; both give an empty barcode.
        grid.setRows(fields, {}, std::move(rows));
        QCOMPARE(grid.barcodeAt(0), barcode);
        QCOMPARE(grid.barcodeAt(1), QString());
        QCOMPARE(grid.barcodeAt(7), QString());

        QStringList asked;
        // The barcode action is static, shared by every grid. The callback receives the grid the
        // menu came from and the barcode found.
        ListGrid::setBarcodeAction(QStringLiteral("单品追溯"),
                                   [&asked, &grid](ListGrid *from, const QString &b) {
                                       QCOMPARE(from, &grid);
                                       asked << b;
                                   });
        QMenu menu;
        QCOMPARE(grid.fillRowMenu(&menu, 0), !barcode.isEmpty());
        if (!barcode.isEmpty()) {
            QCOMPARE(menu.actions().first()->text(), QStringLiteral("单品追溯"));
            menu.actions().first()->trigger();
            QCOMPARE(asked, QStringList{barcode});
        } else {
            QVERIFY(menu.actions().isEmpty());
        }
        QMenu empty;
        QVERIFY(!grid.fillRowMenu(&empty, 1));
        QVERIFY(empty.actions().isEmpty());
        // A list whose barcodes are not items' (staff badges) offers nothing.
        grid.setItemBarcodes(false);
        QCOMPARE(grid.barcodeAt(0), QString());
        QVERIFY(!grid.fillRowMenu(&empty, 0));
        QVERIFY(empty.actions().isEmpty());
        grid.setItemBarcodes(true);
        // An action that cannot work from this grid is not offered.
        ListGrid::setBarcodeAction(
            QStringLiteral("单品追溯"), [&asked](ListGrid *, const QString &b) { asked << b; },
            [&grid](const ListGrid *from) { return from != &grid; });
        QVERIFY(!grid.fillRowMenu(&empty, 0));
        QVERIFY(empty.actions().isEmpty());
        // Clearing the shared action afterwards keeps it from reaching later tests.
        ListGrid::setBarcodeAction({}, {});
        QVERIFY(!grid.fillRowMenu(&empty, 0));
    }

    // A right click on a row makes it current and shows the row menu: the barcode action, then
    // the column chooser.
    void rightClickShowsTheRowMenu() {
        ListGrid grid;
        grid.resize(500, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QStringList asked;
        ListGrid::setBarcodeAction(QStringLiteral("单品追溯"),
                                   [&asked](ListGrid *, const QString &b) { asked << b; });
        // Column 1 is named BarCode, so it is the barcode column. The rows are built by a lambda
        // called inline and passed by value.
        grid.setRows(
            {QStringLiteral("id"), QStringLiteral("BarCode"), QStringLiteral("name"), QStringLiteral("qty")},
            specs(), [&] {
                std::vector<QVariantList> rows;
                for (int i = 1; i <= 3; ++i)
                    rows.push_back({i, QStringLiteral("690100000000%1").arg(i), QStringLiteral("线"), i});
                return rows;
            }());
        // The rectangle of source row 1's barcode cell, which receives the context menu event.
        const QRect second = grid.view()->visualRect(grid.model()->indexOfSourceRow(1, 1));
        QVERIFY(second.isValid());
        QStringList names;
        QWidget *popup = nullptr;
        // The menu runs its own event loop, so the timer reads the menu's entries while it is
        // open. A submenu is recorded by its title and a separator as empty text. The timer then
        // triggers the barcode action and closes the menu.
        QTimer::singleShot(100, [&] {
            popup = QApplication::activePopupWidget();
            if (auto *menu = qobject_cast<QMenu *>(popup)) {
                for (QAction *a : menu->actions())
                    names << (a->menu() ? a->menu()->title() : a->text());
                menu->actions().first()->trigger();
                menu->close();
            }
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, second.center(),
                                grid.view()->viewport()->mapToGlobal(second.center()));
        QApplication::sendEvent(grid.view()->viewport(), &click);
        QTRY_VERIFY(popup != nullptr);
        // The right click made source row 1 current, and the action received that row's barcode,
        // "6901000000002".
        QCOMPARE(grid.currentSourceRow(), 1);
        QCOMPARE(names, (QStringList{QStringLiteral("单品追溯"), QString(), QStringLiteral("显示列")}));
        QCOMPARE(asked, QStringList{QStringLiteral("6901000000002")});
        // The shared barcode action is cleared so no later test inherits it.
        ListGrid::setBarcodeAction({}, {});
    }
};

// QTEST_MAIN creates the application object needed by the widgets, grabs and popups, then runs
// every private slot in order, initTestCase first.
QTEST_MAIN(TestListGrid)
#include "tst_listgrid.moc"
