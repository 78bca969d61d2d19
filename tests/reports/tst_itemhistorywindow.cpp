// The item history window as a clerk uses it (offscreen, scripted answers), on both engines: a
// barcode typed or scanned with Enter, the events and the card with the picture, an unknown
// barcode told without a box, each listed document opened in its own window of a real main
// window (button, double click, Enter), the row menu of other lists (单品追溯) opening the one
// history window on their barcode, and the list exported and printed.
#include "commandids.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "historyfixture.h"
#include "listgrid.h"
#include "messageservice.h"
#include "printpreview.h"
#include "productpicturepanel.h"
#include "reportwindows.h"
#include "testbook.h"
#include "tfrmitemhistory.h"
#include "tfrmmain.h"
#include "tfrmstockbill.h"
#include "tfrmstorage.h"
#include "xlsxreader.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace historyfixture;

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

int rowOf(const ListGrid *grid, const QString &field, const QString &text) {
    const ListGridModel *m = grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (m->value(r, field).toString().trimmed() == text)
            return r;
    return -1;
}

QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

QAction *menuAction(QMenu &menu, const QString &text) {
    for (QAction *a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class TestItemHistoryWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        registerDocumentWindows();
        registerReportWindows();
    }
    void cleanupTestCase() { ListGrid::setBarcodeAction({}, {}); }

    // Focus in the barcode field on open; a scanned barcode with Enter shows the events oldest
    // first, the card, the picture and the state; the next scan replaces the field.
    void scanShowsTheWholeLife_data() { addEngineRows(); }
    void scanShowsTheWholeLife() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmItemHistory w(book.context());
        w.resize(1366, 700);
        w.show();
        QCOMPARE(w.focusWidget(), w.barcodeBox());
        QCOMPARE(w.windowTitle(), u"单品追溯"_s);

        QTest::keyClicks(w.barcodeBox(), u"HT0001"_s);
        QTest::keyClick(w.barcodeBox(), Qt::Key_Return);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(w.windowTitle(), u"单品追溯 - HT0001"_s);
        const ListGrid *g = w.grid();
        const int event = int(TfrmItemHistory::eventFields().indexOf(u"Event"_s));
        const int number = int(TfrmItemHistory::eventFields().indexOf(u"Number"_s));
        const int date = int(TfrmItemHistory::eventFields().indexOf(u"EventDate"_s));
        const int party = int(TfrmItemHistory::eventFields().indexOf(u"Party"_s));
        QCOMPARE(shownColumn(g, event),
                 (QStringList{u"条码登记"_s, u"条码生成"_s, u"商品入库"_s, u"客户订单"_s, u"商品出库"_s,
                              u"生产退料"_s, u"生产领料"_s, u"商品入库"_s, u"客户订单"_s}));
        QCOMPARE(shownColumn(g, number), (QStringList{QString(), QString(), u"RK-1"_s, u"DD-1"_s, u"CK-1"_s,
                                                      u"TL-1"_s, u"LL-1"_s, u"RK-2"_s, u"DD-2"_s}));
        QCOMPARE(shownColumn(g, date).mid(2),
                 (QStringList{u"2026-02-01"_s, u"2026-02-01"_s, u"2026-02-10"_s, u"2026-02-15"_s,
                              u"2026-02-20"_s, u"2026-03-01"_s, u"2026-03-02"_s}));
        QCOMPARE(shownColumn(g, party).at(4), u"1普通客户"_s);
        QCOMPARE(g->model()->footerText(event), u"记录为: 9"_s);
        // What left stock reads red.
        QCOMPARE(g->model()->rowColor(4), QColor(Qt::red));
        QCOMPARE(g->model()->rowColor(2), QColor());
        // The newest event is current.
        QCOMPARE(g->currentSourceRow(), 8);

        QCOMPARE(w.cardText(u"条码"_s), u"HT0001"_s);
        QCOMPARE(w.cardText(u"品名"_s), u"涤纶丝"_s);
        QCOMPARE(w.cardText(u"规格"_s), u"150D"_s);
        QCOMPARE(w.cardText(u"登记日期"_s), u"2026-01-05"_s);
        QCOMPARE(w.picturePanel()->original().size(), QSize(40, 30));
        QCOMPARE(w.picturePanel()->windowTitle(), u"涤纶丝(12)的图片"_s);
        QVERIFY2(w.stateLine()->text().startsWith(u"当前状态：在库：仓库“主仓库”"_s),
                 qPrintable(w.stateLine()->text()));
        QVERIFY(w.stateLine()->text().contains(u"DD-2（钱九贸易）"_s));

        // The field keeps the barcode selected: the next scan replaces it.
        QCOMPARE(w.barcodeBox()->selectedText(), u"HT0001"_s);
        QTest::keyClicks(w.barcodeBox(), u"HT0004"_s);
        QTest::keyClick(w.barcodeBox(), Qt::Key_Enter);
        QCOMPARE(w.history().barcode, u"HT0004"_s);
        QCOMPARE(shownColumn(g, event), QStringList{u"条码登记"_s});
        QCOMPARE(w.stateLine()->text(), u"当前状态：从未入库"_s);
        QVERIFY(w.picturePanel()->original().isNull());

        // A scan while the list has the focus lands in the field: its first character starts a
        // new barcode there, the rest and the Enter follow the focus.
        w.grid()->view()->setFocus();
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.grid()->view()));
        QTest::keyClick(w.grid()->view(), 'H');
        QCOMPARE(w.focusWidget(), w.barcodeBox());
        QCOMPARE(w.barcodeBox()->text(), u"H"_s);
        QTest::keyClicks(w.focusWidget(), u"T0002"_s);
        QTest::keyClick(w.focusWidget(), Qt::Key_Return);
        QCOMPARE(w.history().barcode, u"HT0002"_s);
        QCOMPARE(w.history().events.size(), 3);
        QVERIFY(msgs.shown.isEmpty());
    }

    // An unknown barcode (and one with quotes) is told on the state line, in red, with no box:
    // a scanner goes on with the next one.
    void unknownAndQuotedBarcodes_data() { addEngineRows(); }
    void unknownAndQuotedBarcodes() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmItemHistory w(book.context());
        w.showBarcode(u"NOPE-9"_s);
        QCOMPARE(w.grid()->model()->sourceRowCount(), 0);
        QCOMPARE(w.stateLine()->text(), u"当前状态：条码NOPE-9未登记：条码登记表中没有这个条码。"_s);
        QCOMPARE(w.stateLine()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(w.cardText(u"条码"_s), u"NOPE-9"_s);
        QCOMPARE(w.cardText(u"品名"_s), QString());
        QVERIFY(!w.openCurrentDocument());
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));

        w.showBarcode(quoted());
        QCOMPARE(w.history().events.size(), 2);
        QCOMPARE(w.cardText(u"条码"_s), quoted());
        QVERIFY(w.stateLine()->text().contains(u"在库：仓库“主仓库”"_s));
        QVERIFY(w.stateLine()->palette().color(QPalette::WindowText) != QColor(Qt::red));
        QVERIFY(msgs.shown.isEmpty());
    }

    // Every listed document opens in its own window of the main window, by the button, a double
    // click or Enter on the list; the window is the one of its command, reused.
    void openListedDocuments_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("how");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u"-stock-in"_s))
                << e << u"RK-2"_s << CommandId::DuctIn << u"button"_s;
            QTest::newRow(qPrintable(e + u"-stock-out"_s))
                << e << u"CK-1"_s << CommandId::DuctInBack << u"double click"_s;
            QTest::newRow(qPrintable(e + u"-requisition"_s))
                << e << u"LL-1"_s << CommandId::LeadOut << u"enter"_s;
            QTest::newRow(qPrintable(e + u"-return"_s))
                << e << u"TL-1"_s << CommandId::SendOut << u"button"_s;
            QTest::newRow(qPrintable(e + u"-order"_s)) << e << u"DD-1"_s << CommandId::Order << u"enter"_s;
        }
    }
    void openListedDocuments() {
        QFETCH(QString, engine);
        QFETCH(QString, number);
        QFETCH(QString, command);
        QFETCH(QString, how);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmMain frm(book.dm());
        frm.resize(1366, 768);
        auto *w = qobject_cast<TfrmItemHistory *>(frm.openCommand(CommandId::ItemHistory));
        QVERIFY(w);
        QCOMPARE(frm.openCommand(CommandId::ItemHistory), w); // one window
        w->showBarcode(u"HT0001"_s);
        const int row = rowOf(w->grid(), u"Number"_s, number);
        QVERIFY(row >= 0);
        w->grid()->setCurrentSourceRow(row);
        if (how == u"button"_s)
            w->toolButton(u"tbOpen"_s)->click();
        else if (how == u"double click"_s)
            Q_EMIT w->grid()->rowActivated(row);
        else
            QTest::keyClick(w->grid()->view(), Qt::Key_Return);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        auto *doc = qobject_cast<TfrmStockBill *>(frm.openedWindow(command));
        QVERIFY(doc);
        QCOMPARE(doc->numberBox()->text(), number);
        QVERIFY(!doc->isNewBill());
        QCOMPARE(doc->currentId(), w->history().events.at(row).documentId);
        bool holdsItem = false;
        for (int r = 0; r < doc->tlSaleItem()->model()->sourceRowCount(); ++r)
            holdsItem = holdsItem || doc->tlSaleItem()->barcodeAt(r) == u"HT0001"_s;
        QVERIFY2(holdsItem, qPrintable(number));

        // The registration has no document: told, nothing opens.
        w->grid()->setCurrentSourceRow(0);
        QVERIFY(!w->openCurrentDocument());
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.lastText(), u"所选的一行没有单据可以打开。"_s);
    }

    // 单品追溯 on the row menu of a stock-in's lines and of the stock report opens the one history
    // window on that row's barcode, open or not; a list without a barcode column has no row menu.
    void rowMenuOpensTheHistory_data() { addEngineRows(); }
    void rowMenuOpensTheHistory() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const Fixture f = seed(book.dm());
        QVERIFY(f.ok);
        RecordingMessageService msgs;
        TfrmMain frm(book.dm());
        frm.resize(1366, 768);
        auto *doc = qobject_cast<TfrmStockBill *>(frm.openCommand(CommandId::DuctIn));
        QVERIFY(doc);
        QVERIFY(doc->openDocument(f.ids.value(u"RK-1"_s)));
        ListGrid *lines = doc->tlSaleItem();
        const int row = rowOf(lines, u"BarCode"_s, u"HT0002"_s);
        QVERIFY(row >= 0);
        QVERIFY(!frm.openedWindow(CommandId::ItemHistory));
        // An account without the item history's permission gets no way into it from a row.
        frm.ApplyPermissions(u"303"_s, u"clerk"_s);
        {
            QMenu menu;
            lines->fillRowMenu(&menu, row);
            QVERIFY(!menuAction(menu, u"单品追溯"_s));
        }
        frm.ApplyPermissions(u"303,401,410"_s, u"admin"_s);
        {
            QMenu menu;
            QVERIFY(lines->fillRowMenu(&menu, row));
            QAction *history = menuAction(menu, u"单品追溯"_s);
            QVERIFY(history);
            // The grid's own column chooser stays on the menu.
            QVERIFY(menu.actions().last()->menu() == lines->columnChooser());
            history->trigger();
        }
        auto *w = qobject_cast<TfrmItemHistory *>(frm.openedWindow(CommandId::ItemHistory));
        QVERIFY(w);
        QCOMPARE(w->history().barcode, u"HT0002"_s);
        QCOMPARE(w->barcodeBox()->text(), u"HT0002"_s);
        QCOMPARE(w->history().events.size(), 3);

        // From the stock report (its barcode column is 条形码): the same window, the new barcode.
        auto *report = qobject_cast<TfrmStorage *>(frm.openCommand(CommandId::StorageDetail));
        QVERIFY(report);
        const int stocked = rowOf(report->grid(), u"条形码"_s, u"HT0001"_s);
        QVERIFY(stocked >= 0);
        {
            QMenu menu;
            QVERIFY(report->grid()->fillRowMenu(&menu, stocked));
            menuAction(menu, u"单品追溯"_s)->trigger();
        }
        QCOMPARE(qobject_cast<TfrmItemHistory *>(frm.openedWindow(CommandId::ItemHistory)), w);
        QCOMPARE(w->history().barcode, u"HT0001"_s);
        QCOMPARE(w->history().events.size(), 9);

        // The history's own list has no barcode column: no row menu.
        QMenu none;
        QVERIFY(!w->grid()->fillRowMenu(&none, 0));
        QVERIFY(none.actions().isEmpty());
        // A document window without a main window could open nothing: no row menu either.
        std::unique_ptr<QWidget> alone(
            CommandTable::childWindow(u"TfrmDuctIn"_s)->create(book.context(), -1));
        auto *loose = qobject_cast<TfrmStockBill *>(alone.get());
        QVERIFY(loose);
        QVERIFY(loose->openDocument(f.ids.value(u"RK-1"_s)));
        QVERIFY(loose->tlSaleItem()->model()->sourceRowCount() > 0);
        QVERIFY(!loose->tlSaleItem()->fillRowMenu(&none, 0));
        QVERIFY(none.actions().isEmpty());
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // The list as shown goes to a workbook and to paper (read back from the preview's PDF).
    void exportAndPrint_data() { addEngineRows(); }
    void exportAndPrint() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(seed(book.dm()).ok);
        RecordingMessageService msgs;
        TfrmItemHistory w(book.context());
        w.showBarcode(u"HT0001"_s);

        const QString path = book.home().file(u"history.xlsx"_s);
        msgs.fileAnswers.enqueue(path);
        QString written;
        QVERIFY(w.exportExcel(&written));
        QCOMPARE(written, path);
        XlsxReader reader;
        QVERIFY2(reader.read(path, 20), qPrintable(reader.error()));
        QCOMPARE(reader.rowCount(), 10);
        QCOMPARE(reader.cell(0, 0), u"事件"_s);
        QCOMPARE(reader.cell(3, 0), u"商品入库"_s);
        QCOMPARE(reader.cell(3, 2), u"RK-1"_s);
        QCOMPARE(reader.cell(5, 4), u"1普通客户"_s);

        const QString pdf = book.home().file(u"history.pdf"_s);
        msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
            QString error;
            if (!d.savePdf(pdf, &error))
                qWarning() << error;
            return 0;
        });
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(u"单品追溯 - HT0001"_s), qPrintable(text));
        for (const QString &n : {u"RK-1"_s, u"CK-1"_s, u"TL-1"_s, u"LL-1"_s, u"DD-2"_s, u"GC-7 / 甲班"_s})
            QVERIFY2(text.contains(n), qPrintable(n + u" in\n"_s + text));
    }
};

QTEST_MAIN(TestItemHistoryWindow)
#include "tst_itemhistorywindow.moc"
