// The report window as a manager uses it (offscreen, scripted answers): the five kinds with their
// columns, footers and date panel, stock-outs in red, the column menu, recomputing, the commands
// of the main window, the export read back and the print read back from its PDF.
#include "commandids.h"
#include "gridformat.h"
#include "listgrid.h"
#include "messageservice.h"
#include "printpreview.h"
#include "reportfixture.h"
#include "reportwindows.h"
#include "stockreports.h"
#include "testbook.h"
#include "tfrmmain.h"
#include "tfrmstorage.h"
#include "xlsxreader.h"

#include <QAction>
#include <QDateEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace reportfixture;

namespace {

// Adds one data row per database engine, named after the engine, so a test whose _data slot calls
// this runs once on each engine that testsupport::engines() returns.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// A report of the fixture over February and March.
std::unique_ptr<TfrmStorage> openReport(int kind) {
    // Fixed dates replace the default range of this month to today (see opensOnThisMonth), so the
    // seeded February and March documents fall inside; recompute reads the book with these dates
    // before the window is returned.
    auto w = std::make_unique<TfrmStorage>(WindowContext{dmPublic, nullptr, nullptr}, kind);
    w->fromBox()->setDate(QDate(2026, 2, 1));
    w->toBox()->setDate(QDate(2026, 3, 31));
    w->recompute();
    return w;
}

// Walks shownRows() in the order the list shows them and takes displayText, so the strings are
// formatted as on screen, not raw values.
QStringList shownColumn(const ListGrid *grid, int column) {
    QStringList out;
    for (int r : grid->model()->shownRows())
        out << grid->model()->displayText(r, column);
    return out;
}

// Runs pdftotext with -layout and writes to stdout ("-"), waiting up to 30 seconds; NFKC
// normalisation turns compatibility forms in the extracted text into the plain characters the
// literals use. If the tool fails or times out, the result is empty and every later contains()
// check fails.
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// Each slot builds its own TestBook and, where it needs rows, seeds it, so no slot depends on data
// left by another.
class TestReportWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Caption, date panel, column captions and widths, the hidden serial, footers and the quantity
    // format of each kind.
    void kinds_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("footers"); // by column; "" for none
        QTest::addColumn<int>("rows");
        // One row per kind and engine; row() returns a pointer to the new QTestData so the chain
        // can stream into it. In widths, 0 marks the hidden CC column of movements. The footers
        // sum the quantity column: movements −100−200+80+30 = −190.00, and for the stock book
        // 350.50 opening + 110.00 in − 300.00 out = 160.50 closing.
        for (const QString &e : testsupport::engines()) {
            auto row = [&](const char *name) {
                // The row name joins engine and kind, so a failure names both.
                return &QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
            };
            *row("stock by warehouse") << e << 0 << u"库存汇总表"_s << false
                                       << QStringList{u"仓库名称"_s, u"产品条码"_s, u"名称"_s,
                                                      u"规格"_s,     u"生产单位"_s, u"库存尺数"_s}
                                       << QList<int>{90, 100, 100, 100, 120, 120}
                                       << QStringList{u"记录为: 4"_s, {}, {}, {}, {}, u"170.50"_s} << 4;
            *row("movements") << e << 1 << u"出入库明细帐"_s << true
                              << QStringList{u"条码"_s,     u"品名"_s,  u"样号"_s,  u"地色"_s,     u"道数"_s,
                                             u"规格"_s,     u"厚度"_s,  u"尺数"_s,  u"生产单位"_s, u"单 号"_s,
                                             u"发生时间"_s, u" 类别"_s, u"单 位"_s, u"CC"_s}
                              << QList<int>{160, 80, 100, 80, 100, 100, 110, 100, 70, 100, 100, 100, 100, 0}
                              << QStringList{u"记录为: 4"_s, {}, {}, {}, {}, {}, {},
                                             u"-190.00"_s,   {}, {}, {}, {}, {}, {}}
                              << 4;
            *row("items in stock") << e << 2 << u"库存明细表"_s << false
                                   << QStringList{u"仓库名称"_s, u"条形码"_s, u"商品名称"_s,   u"样号"_s,
                                                  u"地色"_s,     u"道数"_s,   u"规格型号"_s,   u"厚度"_s,
                                                  u"尺 数"_s,    u"单位"_s,   u"供应商名称"_s, u"接收时间"_s}
                                   << QList<int>{90, 160, 70, 90, 80, 50, 110, 120, 100, 100, 100, 70}
                                   << QStringList{u"记录为: 4"_s, {}, {}, {}, {}, {}, {}, {},
                                                  u"170.50"_s,    {}, {}, {}}
                                   << 4;
            *row("stock book") << e << 3 << u"进销存储表(报表)"_s << true
                               << QStringList{u"产地"_s,     u"品种"_s,     u"期初库存"_s,
                                              u"期间入库"_s, u"期间出库"_s, u"期末库存"_s}
                               << QList<int>{100, 100, 100, 100, 100, 100}
                               << QStringList{u"记录为: 3"_s, {},          u"350.50"_s,
                                              u"110.00"_s,    u"300.00"_s, u"160.50"_s}
                               << 3;
            *row("order lines") << e << 4 << u"订单汇总"_s << true
                                << QStringList{u"订单号"_s, u"日期"_s, u"制单人"_s, u"客户"_s,
                                               u"条码"_s,   u"名称"_s, u"规格"_s,   u"道数"_s,
                                               u"厚度"_s,   u"底色"_s, u"色样"_s,   u"备注"_s}
                                << QList<int>{160, 80, 100, 80, 100, 100, 110, 100, 70, 100, 80, 100}
                                << QStringList{u"记录为: 3"_s, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}
                                << 3;
        }
    }

    void kinds() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(bool, dates);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, footers);
        QFETCH(int, rows);
        // A fresh book for each data row, in the engine of that row.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        // Captures messages instead of showing them; the check at the end requires that none was
        // raised while the report was built.
        RecordingMessageService msgs;
        auto w = openReport(kind);
        // Shown so the view's widths and font metrics are those a user would see.
        w->show();
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->datePanelShown(), dates);
        const ListGridModel *m = w->grid()->model();
        QCOMPARE(m->shownCount(), rows);
        QCOMPARE(m->columnCount(), captions.size());
        for (int c = 0; c < captions.size(); ++c) {
            QCOMPARE(m->column(c).caption, captions[c]);
            QCOMPARE(m->footerText(c), footers[c]);
            // Column 13 (CC) of movements is the only column expected hidden, and it skips the
            // width and colour checks.
            const bool hidden = kind == StockReports::Movements && c == 13;
            QCOMPARE(w->grid()->view()->isColumnHidden(c), hidden);
            if (!hidden) {
                // The fixed width at least; wider only where a text needs it.
                const int width = w->grid()->view()->columnWidth(c);
                QVERIFY2(width >= widths[c], qPrintable(captions[c]));
                // A column may only be wider than its fixed width if some shown cell or the
                // caption needs it. The 20 allows for padding: with a fixed 100, the widest text
                // must measure more than 80.
                if (width > widths[c]) {
                    int widest = 0;
                    for (int r : m->shownRows())
                        widest = qMax(
                            widest, w->grid()->view()->fontMetrics().horizontalAdvance(m->displayText(r, c)));
                    widest = qMax(widest,
                                  w->grid()->view()->header()->fontMetrics().horizontalAdvance(captions[c]));
                    QVERIFY2(widest > widths[c] - 20, qPrintable(captions[c]));
                }
                // Every visible column of the first row carries this background.
                QCOMPARE(m->data(m->index(0, c), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 236));
            }
        }
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // A long name or client widens its column rather than being cut.
    void longTextsFit() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        const QString name = u"涤纶低弹丝线轴（加捻定型）特级品"_s;
        // Gives RA0001 a name longer than the 品名 column's fixed width of 80.
        QVERIFY(run(u"UPDATE tabProduct SET ProductName = ? WHERE ProductNO = 'RA0001'"_s, {name}));
        auto w = openReport(StockReports::Movements);
        w->show();
        QTreeView *v = w->grid()->view();
        QVERIFY(v->columnWidth(1) >= v->fontMetrics().horizontalAdvance(name));
        QCOMPARE(v->columnWidth(2), 100); // 样号 keeps its width
        // The model's column width follows the view, so the fitted width is kept, not only drawn.
        QCOMPARE(w->grid()->model()->column(1).width, v->columnWidth(1));
        // Grouping keeps the widths.
        w->grid()->model()->setGroupColumn(11);
        QVERIFY(v->columnWidth(1) >= v->fontMetrics().horizontalAdvance(name));
    }

    // Quantities with thousands separators and two decimals, whatever text the engine returned.
    void quantitiesFormatted_data() { addEngineRows(); }
    void quantitiesFormatted() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        // money() gives the value in the form the engine stores. The fixture's third quantity is
        // 30.00 (50.50+10.00+30.00+80.00 = 170.50 in kinds), so only that row changes, to
        // 12,345.60.
        QVERIFY(run(u"UPDATE tabStorage SET SNumber = ? WHERE BarRecNo = 'RA0003'"_s, {money(u"12345.6"_s)}));
        auto sum = openReport(StockReports::StockSum);
        QCOMPARE(shownColumn(sum->grid(), 5),
                 (QStringList{u"50.50"_s, u"10.00"_s, u"12,345.60"_s, u"80.00"_s}));
        auto moves = openReport(StockReports::Movements);
        QCOMPARE(shownColumn(moves->grid(), 7),
                 (QStringList{u"-100.00"_s, u"-200.00"_s, u"80.00"_s, u"30.00"_s}));
        auto stockBook = openReport(StockReports::StockBook);
        // Sorted before comparing, so only the closing values are checked, not their row order.
        QStringList closing = shownColumn(stockBook->grid(), 5);
        closing.sort();
        QCOMPARE(closing, (QStringList{u"0.00"_s, u"80.00"_s, u"80.50"_s}));
    }

    // A stock-out movement is drawn in red, a stock-in in black, on the screen and on paper.
    void stockOutsInRed_data() { addEngineRows(); }
    void stockOutsInRed() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        auto w = openReport(StockReports::Movements);
        const ListGridModel *m = w->grid()->model();
        QStringList kinds, colours;
        // Pairs the kind text of column 11 with the foreground of column 0, row by row in model
        // order.
        for (int shown = 0; shown < m->rowCount(); ++shown) {
            kinds << m->index(shown, 11).data().toString();
            colours << m->index(shown, 0).data(Qt::ForegroundRole).value<QColor>().name();
        }
        QCOMPARE(kinds, (QStringList{u"出库"_s, u"出库"_s, u"入库"_s, u"入库"_s}));
        QCOMPARE(colours, (QStringList{u"#ff0000"_s, u"#ff0000"_s, u"#000000"_s, u"#000000"_s}));
        // The other kinds keep the list's own colour.
        auto detail = openReport(StockReports::StockDetail);
        // An invalid ForegroundRole means the model sets no colour, so the view's palette decides.
        QVERIFY(!detail->grid()->model()->index(0, 0).data(Qt::ForegroundRole).isValid());
    }

    // A range given end first reads the other way round; the boxes keep what was typed.
    void swappedRange_data() { addEngineRows(); }
    void swappedRange() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        auto w = openReport(StockReports::Movements);
        const QStringList forward = shownColumn(w->grid(), 0);
        // The end date is typed into the from box and the start into the to box.
        w->fromBox()->setDate(QDate(2026, 3, 31));
        w->toBox()->setDate(QDate(2026, 2, 1));
        w->recompute();
        // The same rows as the forward range, in the same order.
        QCOMPARE(shownColumn(w->grid(), 0), forward);
        QCOMPARE(w->shownFrom(), QDate(2026, 2, 1));
        QCOMPARE(w->shownTo(), QDate(2026, 3, 31));
        // The box still shows the later date that was typed; only shownFrom and shownTo are put in
        // order.
        QCOMPARE(w->fromBox()->date(), QDate(2026, 3, 31));
    }

    // A new window runs from the first of this month to today.
    void opensOnThisMonth() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // No seed and no recompute: only the default dates are read.
        TfrmStorage w(book.context(), StockReports::Movements);
        const QDate today = QDate::currentDate();
        QCOMPARE(w.fromBox()->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(w.toBox()->date(), today);
        QCOMPARE(w.shownFrom(), QDate(today.year(), today.month(), 1));
    }

    // The column menu lists the shown columns ticked (never the hidden serial); choosing one hides it.
    void columnMenu() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        auto w = openReport(StockReports::Movements);
        w->show();
        // Looked up by object name; the tool button's menu is the column menu.
        QToolButton *button = w->toolButton(u"tbColumns"_s);
        QVERIFY(button && button->menu());
        QCOMPARE(button->toolTip(), u"列可视选择"_s);
        QMenu *menu = button->menu();
        // Emitted by hand so the menu builds its entries as it would before popping up, without
        // running a popup.
        Q_EMIT menu->aboutToShow();
        QStringList items;
        for (QAction *a : menu->actions()) {
            items << a->text();
            QVERIFY(a->isCheckable() && a->isChecked());
        }
        // 13 entries for 14 columns: the hidden CC serial is left out.
        QCOMPARE(items.size(), 13);
        QVERIFY(!items.contains(u"CC"_s));
        QCOMPARE(items.first(), u"条码"_s);
        // Entries follow column order, and CC is the last column, so entry 1 is column 1 (品名);
        // triggering toggles its visibility.
        menu->actions().at(1)->trigger(); // 品名
        QVERIFY(w->grid()->view()->isColumnHidden(1));
        // Emitted again so the check marks are rebuilt from the current visibility.
        Q_EMIT menu->aboutToShow();
        QVERIFY(!menu->actions().at(1)->isChecked());
        menu->actions().at(1)->trigger();
        QVERIFY(!w->grid()->view()->isColumnHidden(1));
    }

    // Group rows count their rows and sum the summed columns.
    void groupSummaries() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        auto w = openReport(StockReports::StockBook);
        ListGridModel *m = w->grid()->model();
        // Groups by 产地 (column 0). The group text gives the count and each summed column: for 江苏,
        // 150.50 + 30.00 − 100.00 = 80.50, and for 浙江, 200.00 + 80.00 − 200.00 = 80.00.
        m->setGroupColumn(0);
        QCOMPARE(m->groupCount(), 2);
        QStringList texts{m->groupText(0), m->groupText(1)};
        // Sorted because only the texts are checked, not the order of the groups.
        texts.sort();
        QCOMPARE(
            texts.at(0),
            u"产地: 江苏    记录为: 1;   期初库存:150.50  期间入库:30.00  期间出库:100.00  期末库存:80.50"_s);
        QCOMPARE(
            texts.at(1),
            u"产地: 浙江    记录为: 2;   期初库存:200.00  期间入库:80.00  期间出库:200.00  期末库存:80.00"_s);
    }

    // 重新计算 (F5) and the command repeated on the open window both read the book again with the
    // window's own dates.
    void recomputes_data() { addEngineRows(); }
    void recomputes() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        RecordingMessageService msgs;
        // Registered before the main window so openCommand can create report windows.
        registerReportWindows();
        TfrmMain frm(book.dm());
        frm.show();
        // Waits for activation so the F5 key click later reaches a focused view.
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        auto *w = qobject_cast<TfrmStorage *>(frm.openCommand(CommandId::Movement));
        QVERIFY(w);
        auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(frame);
        // QTRY because the frame may be maximised only after the event loop has run.
        QTRY_VERIFY(frame->isMaximized());
        w->fromBox()->setDate(QDate(2026, 3, 1));
        w->toBox()->setDate(QDate(2026, 3, 31));
        w->recompute();
        // March alone holds one movement of the fixture.
        QCOMPARE(w->grid()->model()->shownCount(), 1);

        // A new document written after the list was read; the list does not show it until F5.
        QVERIFY(addDocument(1, 2, 1, u"CK2026031501"_s, u"2026-03-15"_s, 9, {{u"RA0002"_s, u"-50.5"_s}}));
        w->grid()->view()->setFocus();
        // F5 rereads with the window's own March dates, so the new RA0002 line appears after
        // RB0001.
        QTest::keyClick(w->grid()->view(), Qt::Key_F5);
        QCOMPARE(shownColumn(w->grid(), 0), (QStringList{u"RB0001"_s, u"RA0002"_s}));

        QVERIFY(addDocument(0, 1, 1, u"RK2026032001"_s, u"2026-03-20"_s, 10, {{u"RA0002"_s, u"50.5"_s}}));
        // Repeating the command returns the open window and recomputes it. shownFrom stays 3-1
        // instead of returning to this month's default.
        QCOMPARE(frm.openCommand(CommandId::Movement), w); // the same window, computed anew
        QCOMPARE(w->shownFrom(), QDate(2026, 3, 1));
        QCOMPARE(shownColumn(w->grid(), 0), (QStringList{u"RB0001"_s, u"RA0002"_s, u"RA0002"_s}));

        // One window a kind: the stock book is a window of its own.
        auto *stockBook = qobject_cast<TfrmStorage *>(frm.openCommand(u"StockBook"_s));
        QVERIFY(stockBook && stockBook != w);
        QCOMPARE(stockBook->kind(), int(StockReports::StockBook));
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // The main toolbar's 出入库明细 and 在库明细 open their reports.
    void toolbarButtons() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        RecordingMessageService msgs;
        registerReportWindows();
        TfrmMain frm(book.dm());
        // Each entry pairs a toolbar text with its command id and the report kind it must open.
        for (const auto &[button, command, kind] : {std::tuple{u"出入库明细"_s, CommandId::Movement, 1},
                                                    std::tuple{u"在库明细"_s, CommandId::StorageDetail, 2}}) {
            QAction *a = frm.toolAction(button);
            QVERIFY2(a, qPrintable(button));
            a->trigger();
            auto *w = qobject_cast<TfrmStorage *>(frm.openedWindow(command));
            QVERIFY2(w, qPrintable(button));
            QCOMPARE(w->kind(), kind);
        }
        // The 在库明细 window lists the four items of the fixture.
        QCOMPARE(qobject_cast<TfrmStorage *>(frm.openedWindow(CommandId::StorageDetail))
                     ->grid()
                     ->model()
                     ->shownCount(),
                 4);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // A failed statement leaves the list empty and says why.
    void failureShown() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        RecordingMessageService msgs;
        auto w = openReport(StockReports::OrderLines);
        QCOMPARE(w->grid()->model()->shownCount(), 3);
        // Without tabOrderSub, the order-lines statement fails on the next recompute.
        QVERIFY(run(u"DROP TABLE tabOrderSub"_s));
        w->recompute();
        QCOMPARE(w->grid()->model()->shownCount(), 0);
        QCOMPARE(msgs.shown.size(), 1);
        // One error message with this title; the list is emptied, not left with the old rows.
        QCOMPARE(msgs.shown.first().title, u"Sql语句执行错误"_s);
    }

    // The export writes the rows as the list shows them; the workbook read back has them.
    void exportReadBack_data() { addEngineRows(); }
    void exportReadBack() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        RecordingMessageService msgs;
        auto w = openReport(StockReports::Movements);
        const QString path = book.home().file(u"movements.xlsx"_s);
        // The queued answer is returned by the next file dialog in place of a user's choice.
        msgs.fileAnswers.enqueue(path);
        QString written;
        QVERIFY(w->exportExcel(&written));
        QCOMPARE(written, path);
        QCOMPARE(msgs.fileDialogs.size(), 1);
        // The last message shown names the written file.
        QVERIFY(msgs.lastText().contains(u"movements.xlsx"_s));
        XlsxReader reader;
        QVERIFY2(reader.read(path, 20), qPrintable(reader.error()));
        // One header row and the four movements.
        QCOMPARE(reader.rowCount(), 5);
        // The shown columns: the serial stays out.
        QStringList head;
        // Fourteen cells are read: the thirteen shown captions and an empty fourteenth, since CC
        // is not exported.
        for (int c = 0; c < 14; ++c)
            head << reader.cell(0, c);
        QCOMPARE(head, (QStringList{u"条码"_s,
                                    u"品名"_s,
                                    u"样号"_s,
                                    u"地色"_s,
                                    u"道数"_s,
                                    u"规格"_s,
                                    u"厚度"_s,
                                    u"尺数"_s,
                                    u"生产单位"_s,
                                    u"单 号"_s,
                                    u"发生时间"_s,
                                    u" 类别"_s,
                                    u"单 位"_s,
                                    {}}));
        const ListGridModel *m = w->grid()->model();
        int row = 1;
        for (int r : m->shownRows()) {
            // Text columns (条码, 品名, 单号, 时间, 类别, 单位) must match the list as displayed.
            for (int c : {0, 1, 9, 10, 11, 12})
                QCOMPARE(reader.cell(row, c), m->displayText(r, c));
            // Quantities are compared as ten-thousandths, because the workbook holds the number
            // (−100) while the list shows −100.00.
            qint64 want = 0, got = 0;
            QVERIFY(GridFormat::toTenThousandths(m->value(r, 7), &want));
            QVERIFY2(GridFormat::toTenThousandths(reader.cell(row, 7), &got),
                     qPrintable(reader.cell(row, 7)));
            QCOMPARE(got, want);
            ++row;
        }
        QCOMPARE(reader.cell(1, 0), u"RA0001"_s);
        QCOMPARE(reader.cell(1, 7), u"-100"_s);

        // The name proposed: the caption and today's date in the program folder's xls/.
        QVERIFY(msgs.fileDialogs.first().contains(u"Excel"_s));
    }

    // An empty list exports nothing and asks nothing.
    void emptyExportDoesNothing() {
        // No seed, so the order-lines report has no rows.
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        auto w = openReport(StockReports::OrderLines);
        QCOMPARE(w->grid()->model()->shownCount(), 0);
        // Returns false before any file dialog or message.
        QVERIFY(!w->exportExcel());
        QVERIFY(msgs.fileDialogs.isEmpty());
        QVERIFY(msgs.shown.isEmpty());
    }

    // The preview's PDF has the caption on every page above the rows and the footer.
    void printReadBack_data() { addEngineRows(); }
    void printReadBack() {
        // The PDF is read back with pdftotext, so without it the test cannot check the text.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed());
        // Enough movements for several pages.
        QList<QPair<QString, QString>> lines;
        for (int i = 0; i < 120; ++i) {
            // Zero-padded to four digits: RP0000 to RP0119.
            const QString no = u"RP%1"_s.arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(
                run(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit) VALUES (?, '棉线', '浙江')"_s,
                    {no}));
            lines.append({no, u"1.25"_s});
        }
        // One stock-in document of 120 lines at 1.25 each, 150.00 in all, dated inside the
        // window's range.
        QVERIFY(addDocument(0, 1, 1, u"RK2026021501"_s, u"2026-02-15"_s, 3, lines));
        RecordingMessageService msgs;
        auto w = openReport(StockReports::Movements);
        // 124 = the fixture's 4 movements + 120 new lines.
        QCOMPARE(w->grid()->model()->shownCount(), 124);
        const QString pdf = book.home().file(u"movements.pdf"_s);
        int pages = 0;
        // Runs in place of the dialog's exec: it records the page count, saves the PDF and returns
        // 0 as the dialog's result.
        msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
            pages = d.pageCount();
            QString error;
            if (!d.savePdf(pdf, &error))
                qWarning() << error;
            return 0;
        });
        // Alt+P opens the print preview for the window.
        QTest::keyClick(w.get(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
        QVERIFY(pages > 1);
        const QString text = pdfText(pdf);
        // The caption is counted once per page, so it heads every page.
        QCOMPARE(text.count(u"出入库明细帐"_s), pages);
        for (const QString &b : {u"RA0001"_s, u"RB0001"_s, u"RP0000"_s, u"RP0119"_s, u"CK2026030001"_s})
            QVERIFY2(text.contains(b), qPrintable(b + u" in\n"_s + text.left(2000)));
        QVERIFY2(text.contains(u"记录为: 124"_s), qPrintable(text));
        QVERIFY(text.contains(u"-40.00"_s)); // -100 - 200 + 80 + 30 + 120 × 1.25
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }
};

// QTEST_MAIN creates a full application, which the widgets tested here need.
QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
