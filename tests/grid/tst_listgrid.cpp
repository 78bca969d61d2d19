#include "gridformat.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testsupport.h"

#include <QDate>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <unzip.h>

namespace {

QList<GridColumn> specs() {
    GridColumn id = GridColumn::hiddenColumn();
    GridColumn code = GridColumn::counted(QStringLiteral("条码"), 120);
    GridColumn name = GridColumn::plain(QStringLiteral("产品名称"), 100);
    GridColumn qty = GridColumn::plain(QStringLiteral("数量"), 80);
    qty.displayFormat = QStringLiteral(",0.00;-,0.00");
    qty.footer = GridColumn::Footer::Sum;
    qty.footerFormat = QStringLiteral("0.00");
    return {id, code, name, qty};
}

QByteArray zipEntry(const QString &zip, const QString &entry) {
    unzFile z = unzOpen64(QFile::encodeName(zip).constData());
    if (!z)
        return {};
    QByteArray data;
    unz_file_info64 info{};
    if (unzLocateFile(z, entry.toUtf8().constData(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzOpenCurrentFile(z) == UNZ_OK) {
        data.resize(qsizetype(info.uncompressed_size));
        if (unzReadCurrentFile(z, data.data(), unsigned(data.size())) != data.size())
            data.clear();
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return data;
}

} // namespace

class TestListGrid : public QObject {
    Q_OBJECT
private:
    QSqlDatabase db_;

    void fill(ListGrid &grid) {
        QSqlQuery q(db_);
        QVERIFY(q.exec(QStringLiteral("SELECT id, code, name, qty FROM items ORDER BY id")));
        grid.load(q, specs());
    }

private Q_SLOTS:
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
            q.prepare(QStringLiteral("INSERT INTO items VALUES (?, ?, ?, ?)"));
            for (int i = 0; i < r.size(); ++i)
                q.bindValue(i, r[i]);
            QVERIFY(q.exec());
        }
    }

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
        QTest::newRow("no negative zero") << -0.001 << "0.00"
                                          << "0.00";
        QTest::newRow("literal") << 3.0 << "合计: 0"
                                 << "合计: 3";
    }
    void formats() {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(GridFormat::format(value, pattern), expected);
    }

    void exactNumbers_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("decimal text")
            << QVariant(QStringLiteral("922337203685.4775")) << true << Q_INT64_C(9223372036854775);
        QTest::newRow("rounds fifth") << QVariant(QStringLiteral("1.23455")) << true << Q_INT64_C(12346);
        QTest::newRow("negative") << QVariant(QStringLiteral("-0.0001")) << true << Q_INT64_C(-1);
        QTest::newRow("integer") << QVariant(7) << true << Q_INT64_C(70000);
        QTest::newRow("double") << QVariant(0.1) << true << Q_INT64_C(1000);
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
        QCOMPARE(m->footerText(1), QStringLiteral("记录为: 2"));
        QCOMPARE(m->footerText(3), QStringLiteral("1234.75"));
        m->clearFilters();
        m->sortBy(3, Qt::AscendingOrder);
        QCOMPARE(m->shownRows(), (std::vector<int>{3, 2, 1, 0}));

        // Selection comes back in shown order.
        grid.view()->selectionModel()->select(m->indexOfSourceRow(0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid.view()->selectionModel()->select(m->indexOfSourceRow(2),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(grid.selectedSourceRows(), (QList<int>{2, 0}));
    }

    // Cells by field name: where a column stands is the grid's business, not the caller's.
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
        const QVariant v = m->value(row, field);
        QCOMPARE(v.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(v.toString(), expected.toString());
    }

    void grouping() {
        ListGrid grid;
        fill(grid);
        ListGridModel *m = grid.model();
        m->setGroupColumn(2);
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->groupText(0), QStringLiteral("产品名称: 棉线    记录为: 2; "));
        QCOMPARE(m->rowCount(m->index(1, 0)), 2);
        const QModelIndex child = m->index(0, 1, m->index(1, 0));
        QCOMPARE(m->data(child, Qt::DisplayRole).toString(), QStringLiteral("6901000000001"));
        QCOMPARE(m->sourceRow(m->index(0, 0)), -1);
        QCOMPARE(m->footerText(1), QStringLiteral("记录为: 4"));
        m->setGroupColumn(-1);
        QCOMPARE(m->rowCount(), 4);
    }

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
        const QByteArray sheet = zipEntry(target, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains(QStringLiteral("条码").toUtf8()));
        QVERIFY(sheet.contains("6901000000003"));
        QVERIFY(!sheet.contains("6901000000001")); // filtered away
        QVERIFY(sheet.contains("<v>-10</v>"));

        // Existing file: "No" keeps it as it was; "Yes" replaces it.
        QFile::resize(target, 10);
        msgs.fileAnswers.enqueue(target);
        msgs.answers.enqueue(QMessageBox::No);
        QVERIFY(!grid.exportToExcel(QStringLiteral("商品资料")));
        QCOMPARE(QFileInfo(target).size(), 10);
        QVERIFY(msgs.lastText().contains(QStringLiteral("已存在")));
        msgs.fileAnswers.enqueue(target);
        msgs.answers.enqueue(QMessageBox::Yes);
        QVERIFY(grid.exportToExcel(QStringLiteral("商品资料")));
        QVERIFY(QFileInfo(target).size() > 1000);
    }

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
};

QTEST_MAIN(TestListGrid)
#include "tst_listgrid.moc"
