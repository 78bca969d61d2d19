// The stock overview window as a manager uses it (offscreen, scripted answers), on both engines:
// the charts and tables of a book with a known stock, bad bucket edges told and kept, a bar
// opening the stock list of its warehouse or category and a point the movement report of its day
// or month in a real main window (and nothing for an account without those commands), a bucket's
// items with the item history from them, F5 and the command again reading the book anew, and the
// charts to PNG, PDF and the print preview, the tables to a workbook.
#include "commandids.h"
#include "listgrid.h"
#include "messageservice.h"
#include "overviewfixture.h"
#include "printpreview.h"
#include "reportwindows.h"
#include "stockreports.h"
#include "testbook.h"
#include "tfrmitemhistory.h"
#include "tfrmmain.h"
#include "tfrmstockoverview.h"
#include "tfrmstorage.h"
#include "xlsxreader.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QProcess>
#include <QSqlQuery>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace overviewfixture;

namespace {

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

QStringList shownColumn(const ListGrid *grid, int column) {
    QStringList out;
    for (int r : grid->model()->shownRows())
        out << grid->model()->displayText(r, column);
    return out;
}

QString processText(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

template <class S> S *seriesOf(QChart *chart) {
    for (QAbstractSeries *s : chart->series())
        if (auto *typed = qobject_cast<S *>(s))
            return typed;
    return nullptr;
}

QStringList categories(QChart *chart, Qt::Orientation orientation) {
    for (QAbstractAxis *a : chart->axes(orientation))
        if (auto *c = qobject_cast<QBarCategoryAxis *>(a))
            return c->categories();
    return {};
}

QList<double> values(const QBarSet *set) {
    QList<double> out;
    for (int i = 0; i < set->count(); ++i)
        out << set->at(i);
    return out;
}

// The window on the fixture's June, ages to its fixed day.
void showJune(TfrmStockOverview &w) {
    w.setToday(today());
    w.fromBox()->setDate(QDate(2026, 6, 1));
    w.toBox()->setDate(QDate(2026, 6, 30));
    QVERIFY(w.refresh());
}

} // namespace

class TestStockOverviewWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerReportWindows(); }
    void cleanupTestCase() { ListGrid::setBarcodeAction({}, {}); }

    // The figures on every page: bars and their tables, the lines with a point a day of the range
    // (days that did not move at 0), the ages stacked by warehouse with their table, the slowest
    // movers longest first, the totals on the panel.
    void figuresOnEveryPage_data() { addEngineRows(); }
    void figuresOnEveryPage() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY2(seed(book.dm()).ok, "fixture");
        RecordingMessageService msgs;
        TfrmStockOverview w(book.context());
        w.resize(1366, 700);
        showJune(w);
        QCOMPARE(w.windowTitle(), u"库存概览"_s);
        QCOMPARE(w.pages()->count(), 4);

        QChart *place = w.chart(TfrmStockOverview::PlaceChart);
        QCOMPARE(categories(place, Qt::Horizontal), (QStringList{u"主仓库"_s, u"二号仓库"_s}));
        QCOMPARE(values(seriesOf<QBarSeries>(place)->barSets().first()), (QList<double>{6, 4}));
        QCOMPARE(seriesOf<QLineSeries>(place)->at(0).y(), 335.5);
        QCOMPARE(shownColumn(w.placeTable(), 2), (QStringList{u"主仓库"_s, u"二号仓库"_s}));
        QCOMPARE(shownColumn(w.placeTable(), 4), (QStringList{u"335.50"_s, u"480.00"_s}));
        QCOMPARE(w.placeTable()->model()->footerText(4), u"815.50"_s);
        QCOMPARE(categories(w.chart(TfrmStockOverview::CategoryChart), Qt::Horizontal),
                 (QStringList{u"棉线"_s, u"涤纶"_s, u"（未分类）"_s}));

        const QList<QAbstractSeries *> lines = w.chart(TfrmStockOverview::MovementChart)->series();
        QCOMPARE(lines.size(), 4);
        auto *in = qobject_cast<QLineSeries *>(lines.at(0));
        QCOMPARE(in->name(), u"商品入库"_s);
        QCOMPARE(in->count(), 30);
        QCOMPARE(in->at(0).y(), 2.0);
        QCOMPARE(in->at(1).y(), 0.0);
        QCOMPARE(in->at(29).y(), 1.0);
        QCOMPARE(qobject_cast<QLineSeries *>(lines.at(2))->at(4).y(), 1.0); // the requisition of 06-05
        QCOMPARE(shownColumn(w.movementTable(), 0).size(), 5);

        QChart *ageing = w.chart(TfrmStockOverview::AgeingChart);
        QCOMPARE(categories(ageing, Qt::Horizontal),
                 (QStringList{u"0–30天"_s, u"31–90天"_s, u"91–180天"_s, u"181–365天"_s, u"365天以上"_s,
                              u"无入库日期"_s}));
        const auto sets = seriesOf<QStackedBarSeries>(ageing)->barSets();
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0)->label(), u"主仓库"_s);
        QCOMPARE(values(sets.at(1)), (QList<double>{2, 0, 1, 1, 0, 0}));
        const ListGrid *table = w.ageingTable();
        QCOMPARE(shownColumn(table, 2), (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(table->model()->footerText(7), u"10"_s); // 合计 with the undated item

        QCOMPARE(categories(w.chart(TfrmStockOverview::SlowChart), Qt::Vertical).last(), u"涤纶丝 300D"_s);
        QCOMPARE(shownColumn(w.slowTable(), 6).first(), u"366.0"_s);
        QVERIFY2(w.findChild<QLabel *>(u"lblTotals"_s)->text().contains(u"在库 10 件"_s),
                 qPrintable(w.findChild<QLabel *>(u"lblTotals"_s)->text()));
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));

        // Per month: one point a month of the range.
        w.fromBox()->setDate(QDate(2026, 5, 1));
        w.periodBox()->setCurrentIndex(1);
        auto *months = qobject_cast<QLineSeries *>(w.chart(TfrmStockOverview::MovementChart)->series().at(0));
        QCOMPARE(months->count(), 2);
        QCOMPARE(months->at(0).y(), 2.0);
        QCOMPARE(months->at(1).y(), 3.0);
    }

    // Bucket edges that are no edges are told, and the typed text and the figures shown stay;
    // edges of one's own regroup the ages.
    void badEdgesAreTold_data() { addEngineRows(); }
    void badEdgesAreTold() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmStockOverview w(book.context());
        showJune(w);
        w.edgesBox()->setText(u"90,30"_s);
        QVERIFY(!w.refresh());
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.texts().first().contains(u"从小到大"_s), qPrintable(msgs.texts().first()));
        QCOMPARE(w.edgesBox()->text(), u"90,30"_s);
        QCOMPARE(w.overview().byPlace.size(), 2);
        QCOMPARE(w.overview().edges, StockOverview::defaultEdges());

        w.edgesBox()->setText(u"31,365"_s);
        QTest::keyClick(w.edgesBox(), Qt::Key_Return);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(categories(w.chart(TfrmStockOverview::AgeingChart), Qt::Horizontal),
                 (QStringList{u"0–31天"_s, u"32–365天"_s, u"365天以上"_s, u"无入库日期"_s}));
        QCOMPARE(shownColumn(w.ageingTable(), 2), (QStringList{u"2"_s, u"2"_s}));
    }

    // In a main window: a warehouse bar opens 库存明细表 with that warehouse's items, a category bar
    // that category's; the menu command shows the whole stock again. A point opens the movement
    // report of its day, per month of its month. An account without those commands is told so and
    // gets no window.
    void barsAndPointsOpenReports_data() { addEngineRows(); }
    void barsAndPointsOpenReports() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmMain frm(book.dm());
        frm.resize(1366, 768);
        frm.ApplyPermissions(u"401,406,410,411"_s, u"admin"_s);
        auto *w = qobject_cast<TfrmStockOverview *>(frm.openCommand(CommandId::StockOverview));
        QVERIFY(w);
        showJune(*w);

        Q_EMIT seriesOf<QBarSeries>(w->chart(TfrmStockOverview::PlaceChart))->barSets().first()->clicked(1);
        auto *stock = qobject_cast<TfrmStorage *>(frm.openedWindow(CommandId::StorageDetail));
        QVERIFY(stock);
        QCOMPARE(stock->windowTitle(), u"库存明细表 - 二号仓库"_s);
        QCOMPARE(shownColumn(stock->grid(), 1),
                 (QStringList{u"OV-A3"_s, u"OV-B1"_s, u"OV-B2"_s, u"OV-R1"_s}));
        Q_EMIT seriesOf<QBarSeries>(w->chart(TfrmStockOverview::CategoryChart))
            ->barSets()
            .first()
            ->clicked(2);
        QCOMPARE(qobject_cast<TfrmStorage *>(frm.openedWindow(CommandId::StorageDetail)), stock);
        QCOMPARE(stock->windowTitle(), u"库存明细表 - （未分类）"_s);
        QCOMPARE(shownColumn(stock->grid(), 1), (QStringList{u"OV-C1"_s, u"OV-R1"_s}));
        QCOMPARE(frm.openCommand(CommandId::StorageDetail), stock);
        QCOMPARE(stock->windowTitle(), u"库存明细表"_s);
        QCOMPARE(stock->grid()->model()->sourceRowCount(), 10);

        auto *out = qobject_cast<QLineSeries *>(w->chart(TfrmStockOverview::MovementChart)->series().at(1));
        Q_EMIT out->clicked(
            QPointF(double(QDate(2026, 6, 15).startOfDay().toMSecsSinceEpoch()) + 3600000.0, 1));
        auto *moves = qobject_cast<TfrmStorage *>(frm.openedWindow(CommandId::Movement));
        QVERIFY(moves);
        QCOMPARE(moves->shownFrom(), QDate(2026, 6, 15));
        QCOMPARE(moves->shownTo(), QDate(2026, 6, 15));
        QVERIFY(shownColumn(moves->grid(), 0).contains(u"OV-X1"_s));
        QVERIFY(!shownColumn(moves->grid(), 0).contains(u"OV-A3"_s)); // of 06-30
        // Per month a point is its month.
        w->periodBox()->setCurrentIndex(1);
        w->openMovementsOf(QDate(2026, 6, 1));
        QCOMPARE(moves->shownFrom(), QDate(2026, 6, 1));
        QCOMPARE(moves->shownTo(), QDate(2026, 6, 30));
        // The report's own rows of the month, whatever kinds of document it lists.
        QSqlQuery june;
        StockReports reports(*book.dm());
        QVERIFY(reports.open(StockReports::Movements, QDate(2026, 6, 1), QDate(2026, 6, 30), &june));
        int juneRows = 0;
        while (june.next())
            ++juneRows;
        QVERIFY(juneRows >= 4);
        QCOMPARE(moves->grid()->model()->sourceRowCount(), juneRows);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));

        // Without 库存明细表 and 出入库明细帐: told, nothing opens.
        stock->close();
        moves->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frm.ApplyPermissions(u"411"_s, u"clerk"_s);
        w->openPlaceStock(0);
        w->openMovementsOf(QDate(2026, 6, 15));
        QVERIFY(!frm.openedWindow(CommandId::StorageDetail));
        QVERIFY(!frm.openedWindow(CommandId::Movement));
        QCOMPARE(msgs.texts(), (QStringList{u"您没有被授权使用该功能！"_s, u"您没有被授权使用该功能！"_s}));
    }

    // A bucket clicked in the chart (or double clicked in the table) lists its items with their
    // last document; a double click on an item, or 单品追溯 of its row menu, opens its history.
    void bucketItemsOpenTheHistory_data() { addEngineRows(); }
    void bucketItemsOpenTheHistory() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmMain frm(book.dm());
        frm.resize(1366, 768);
        frm.ApplyPermissions(u"410,411"_s, u"admin"_s);
        auto *w = qobject_cast<TfrmStockOverview *>(frm.openCommand(CommandId::StockOverview));
        QVERIFY(w);
        showJune(*w);
        // 二号仓库, 0–30天.
        Q_EMIT seriesOf<QStackedBarSeries>(w->chart(TfrmStockOverview::AgeingChart))
            ->barSets()
            .at(1)
            ->clicked(0);
        const ListGrid *list = w->bucketItemsTable();
        QCOMPARE(shownColumn(list, 0), (QStringList{u"OV-R1"_s, u"OV-A3"_s}));
        QCOMPARE(shownColumn(list, 6), (QStringList{u"生产退料"_s, u"商品入库"_s}));
        QCOMPARE(shownColumn(list, 7), (QStringList{u"TL-1"_s, u"RK-2"_s}));
        QVERIFY2(w->bucketCaption()->text().contains(u"二号仓库，库龄 0–30天：2 件"_s),
                 qPrintable(w->bucketCaption()->text()));
        QCOMPARE(w->pages()->currentIndex(), int(TfrmStockOverview::Ageing));
        // The undated item from the last bucket column.
        Q_EMIT seriesOf<QStackedBarSeries>(w->chart(TfrmStockOverview::AgeingChart))
            ->barSets()
            .at(0)
            ->clicked(5);
        QCOMPARE(shownColumn(list, 0), QStringList{u"OV-C1"_s});

        // A double click in the table: the cell's warehouse and bucket.
        ListGrid *table = w->ageingTable();
        table->view()->setCurrentIndex(table->model()->indexOfSourceRow(0, 3));
        Q_EMIT table->rowActivated(0);
        QCOMPARE(shownColumn(list, 0), QStringList{u"OV-A2"_s});

        Q_EMIT w->bucketItemsTable()->rowActivated(0);
        auto *history = qobject_cast<TfrmItemHistory *>(frm.openedWindow(CommandId::ItemHistory));
        QVERIFY(history);
        QCOMPARE(history->history().barcode, u"OV-A2"_s);
        QMenu menu;
        QVERIFY(w->bucketItemsTable()->fillRowMenu(&menu, 0));
        bool offered = false;
        for (QAction *a : menu.actions())
            offered = offered || a->text() == u"单品追溯"_s;
        QVERIFY(offered);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // F5 and the command again read the book anew.
    void refreshReadsTheBookAgain_data() { addEngineRows(); }
    void refreshReadsTheBookAgain() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY(f.ok);
        RecordingMessageService msgs;
        TfrmMain frm(book.dm());
        frm.resize(1366, 768);
        frm.ApplyPermissions(u"411"_s, u"admin"_s);
        auto *w = qobject_cast<TfrmStockOverview *>(frm.openCommand(CommandId::StockOverview));
        QVERIFY(w);
        showJune(*w);
        QCOMPARE(w->overview().totalItems(), 10);
        QVERIFY(run(book.dm(), u"DELETE FROM tabStorage WHERE BarRecNo = 'OV-A1'"_s));
        QTest::keyClick(w, Qt::Key_F5);
        QCOMPARE(w->overview().totalItems(), 9);
        QVERIFY(run(book.dm(), u"DELETE FROM tabStorage WHERE BarRecNo = 'OV-A2'"_s));
        QCOMPARE(frm.openCommand(CommandId::StockOverview), w);
        QCOMPARE(w->overview().totalItems(), 8);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // Charts to PNG (the page in front) and PDF (every chart, read back), to the print preview
    // (a page a chart); the tables to one workbook, a sheet each.
    void exportAndPrint_data() { addEngineRows(); }
    void exportAndPrint() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmStockOverview w(book.context());
        w.resize(1366, 700);
        w.show();
        showJune(w);
        w.showBucket(0, QString());

        const QString png = book.home().file(u"overview.png"_s);
        msgs.fileAnswers.enqueue(png);
        QString written;
        QVERIFY(w.exportCharts(&written));
        QCOMPARE(written, png);
        QImage image(png);
        QCOMPARE(image.size(), QSize(1200, 700)); // 库龄分析 is in front: one chart

        const QString pdf = book.home().file(u"overview.pdf"_s);
        msgs.fileAnswers.enqueue(pdf);
        QVERIFY(w.exportCharts(&written));
        const QString text = processText(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        for (const QString &t : {u"库存概览 — 各仓库库存"_s, u"库存概览 — 各类别库存"_s,
                                 u"出入库件数（按日）"_s, u"库龄分布（件数）"_s, u"呆滞商品"_s, u"二号仓库"_s,
                                 u"181–365天"_s, u"涤纶丝 300D"_s, u"时间从 2026-06-01 到 2026-06-30"_s})
            QVERIFY2(text.contains(t.normalized(QString::NormalizationForm_KC)),
                     qPrintable(t + u" in\n"_s + text));
        QCOMPARE(text.count(QChar(u'\f')), 5);

        int pages = 0;
        msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
            pages = d.pageCount();
            return 0;
        });
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
        QCOMPARE(pages, 5);

        const QString xlsx = book.home().file(u"overview.xlsx"_s);
        msgs.fileAnswers.enqueue(xlsx);
        QVERIFY(w.exportTables(&written));
        XlsxReader reader;
        QVERIFY2(reader.read(xlsx, 10), qPrintable(reader.error()));
        QCOMPARE(reader.cell(0, 0), u"仓库"_s);
        QCOMPARE(reader.cell(1, 0), u"主仓库"_s);
        QCOMPARE(reader.cell(2, 2), u"480"_s);
        const QString book1 = processText(u"unzip"_s, {u"-p"_s, xlsx, u"xl/workbook.xml"_s});
        for (const QString &sheet :
             {u"各仓库库存"_s, u"各类别库存"_s, u"出入库趋势"_s, u"库龄分布"_s, u"库龄商品"_s, u"呆滞商品"_s})
            QVERIFY2(book1.contains(sheet), qPrintable(sheet + u" in "_s + book1));
        QCOMPARE(msgs.texts().size(), 3); // the three 已导出到 notes
    }
};

QTEST_MAIN(TestStockOverviewWindow)
#include "tst_stockoverviewwindow.moc"
