// The explained stocktake window on both engines: kinds grouped, filtered and counted, and the
// two documents it makes from the explanations, reviewed and saved in their own windows, checked
// in the tables.
#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "listgrid.h"
#include "messageservice.h"
#include "sheetreader.h"
#include "stocktakefixture.h"
#include "testbook.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmmain.h"
#include "tfrmshwerrmsg.h"
#include "tfrmstocktake.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace capturefixture;
using namespace stocktakefixture;

namespace {

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Barcode -> warehouse ID of every stock row.
QMap<QString, QString> stock(TdmPublic *dm) {
    QMap<QString, QString> out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT BarRecNo, PlaceID FROM tabStorage"_s);
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toString());
    return out;
}

// Reads the barcode column of each row in the model's shownRows, which are the source rows left
// after the kind filter, in shown order; the tests compare this list to check filtering.
QStringList shownBarcodes(const TfrmStocktake *w) {
    QStringList out;
    for (int r : w->grid->model()->shownRows())
        out << w->grid->model()->value(r, TfrmStocktake::BarcodeCol).toString();
    return out;
}

// Replaces the view's selection with whole rows whose barcode is in the list. Barcodes with no row
// are skipped. Source rows are mapped to view indexes through indexOfSourceRow, so grouping and
// filtering cannot select the wrong row.
void select(TfrmStocktake *w, const QStringList &barcodes) {
    const ListGridModel *m = w->grid->model();
    QItemSelectionModel *sel = w->grid->view()->selectionModel();
    sel->clearSelection();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (barcodes.contains(m->value(r, TfrmStocktake::BarcodeCol).toString()))
            sel->select(m->indexOfSourceRow(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// The _data slots supply the engine column, so the two engine-parameterised tests run once per
// engine; stockOutNeedsACustomer and exportAndPrint use the default TestBook.
class TestStocktake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void kindsCountedGroupedAndFiltered_data() { addEngineRows(); }
    void kindsCountedGroupedAndFiltered();
    void resolvingDocumentsSaved_data() { addEngineRows(); }
    void resolvingDocumentsSaved();
    void stockOutNeedsACustomer();
    void exportAndPrint();
};

// Clears the command factories before registering, so openCommand and the document windows use
// only the windows registered here and none left over from an earlier run.
void TestStocktake::initTestCase() {
    CommandTable::clearFactories();
    registerCaptureWindows();
    registerDocumentWindows();
}

// Clears again so no registered factory outlives this test class.
void TestStocktake::cleanupTestCase() {
    CommandTable::clearFactories();
}

void TestStocktake::kindsCountedGroupedAndFiltered() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // addPlace returns the new warehouse's ID as text, and toInt() turns it into the PlaceID for
    // stock rows. Warehouse 1 is the book's first warehouse and the one being counted.
    const QString other = addPlace(dm, u"二号仓库"_s);
    const QString client = addCustomer(dm, u"华东纺织"_s);
    // Registers six products; F-UNKNOWN is never registered.
    for (const QString &b : {u"F-OTHER"_s, u"F-ISSUED"_s, u"F-NEW"_s, u"M-1"_s, u"M-2"_s, u"OK-1"_s})
        QVERIFY(addProduct(dm, b));
    // hold marks the barcodes found by the count. F-OTHER is stocked elsewhere, F-ISSUED left on a
    // stock-out, F-NEW is registered but never stocked, F-UNKNOWN is unregistered, and OK-1
    // agrees.
    for (const QString &b : {u"F-OTHER"_s, u"F-ISSUED"_s, u"F-NEW"_s, u"F-UNKNOWN"_s, u"OK-1"_s})
        QVERIFY(hold(dm, b));
    QVERIFY(addStock(dm, u"F-OTHER"_s, other.toInt()));
    QVERIFY(addStockDocument(dm, true, u"CK-2026-00001"_s, u"2026-02-01"_s, client, u"F-ISSUED"_s));
    // M-1 and M-2 are stocked in warehouse 1 but not held, so they are missing. OK-1 is both held
    // and stocked there, so it gives no difference.
    for (const QString &b : {u"M-1"_s, u"M-2"_s, u"OK-1"_s})
        QVERIFY(addStock(dm, b, 1));

    TfrmMain frm(dm);
    auto *w = qobject_cast<TfrmStocktake *>(frm.openCommand(u"Stocktake"_s));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"盘点差异说明"_s);
    QCOMPARE(w->placeId(), u"1"_s); // the first warehouse, explained at once
    // Six differences: four held items that warehouse 1 does not stock, plus two missing. OK-1 is
    // not among them.
    QCOMPARE(w->differences().size(), 6);
    // The label gives the found total (4) and the missing total (2), then a count for each kind
    // that occurs.
    QCOMPARE(w->lblCounts->text(), u"多出 4，缺失 2：在其他仓库 1，已发出 1，从未入库 1，未登记 1，缺失 2"_s);
    // Grouped by kind; each row says why.
    const ListGridModel *m = w->grid->model();
    QCOMPARE(m->groupColumn(), int(TfrmStocktake::KindCol));
    // Five groups for six rows, because the two missing items share one kind.
    QCOMPARE(m->groupCount(), 5);
    QMap<QString, QStringList> rows;
    // Keyed by column 0, the barcode. Each entry holds the displayed kind, explanation, document
    // kind, number and date texts.
    for (int r = 0; r < m->sourceRowCount(); ++r)
        rows.insert(m->value(r, 0).toString(),
                    {m->displayText(r, TfrmStocktake::KindCol),
                     m->displayText(r, TfrmStocktake::ExplanationCol),
                     m->displayText(r, TfrmStocktake::DocumentCol),
                     m->displayText(r, TfrmStocktake::NumberCol), m->displayText(r, TfrmStocktake::DateCol)});
    // Only the issued row carries a document. The other-warehouse row names the warehouse and
    // leaves the document, number and date columns empty.
    QCOMPARE(rows.value(u"F-OTHER"_s),
             (QStringList{u"在其他仓库"_s, u"在仓库“二号仓库”中"_s, QString(), QString(), QString()}));
    QCOMPARE(rows.value(u"F-ISSUED"_s),
             (QStringList{u"已发出"_s, u"已由出库单 CK-2026-00001 发给客户“华东纺织”"_s, u"出库单"_s,
                          u"CK-2026-00001"_s, u"2026-02-01"_s}));
    // mid(0, 2) compares only the kind and the explanation, which read the same for these kinds.
    QCOMPARE(rows.value(u"F-NEW"_s).mid(0, 2), (QStringList{u"从未入库"_s, u"从未入库"_s}));
    QCOMPARE(rows.value(u"F-UNKNOWN"_s).mid(0, 2), (QStringList{u"未登记"_s, u"未登记"_s}));
    QCOMPARE(rows.value(u"M-1"_s).mid(0, 2), (QStringList{u"缺失"_s, u"缺失（没有单据）"_s}));
    QVERIFY(!rows.contains(u"OK-1"_s));

    // One kind at a time, and all again.
    w->comboKind->setCurrentText(u"缺失"_s);
    // Choosing a kind in the combo shows only the rows of that kind, in barcode order.
    QCOMPARE(shownBarcodes(w), (QStringList{u"M-1"_s, u"M-2"_s}));
    w->comboKind->setCurrentText(u"未登记"_s);
    QCOMPARE(shownBarcodes(w), QStringList{u"F-UNKNOWN"_s});
    // Index 0 is the entry that shows every kind again, so all six rows return.
    w->comboKind->setCurrentIndex(0);
    QCOMPARE(shownBarcodes(w).size(), 6);

    // The other warehouse: F-OTHER agrees there; everything else held is found, nothing missing.
    w->comboPlace->setCurrentIndex(int(w->placeIds.indexOf(other)));
    QCOMPARE(w->placeId(), other);
    QCOMPARE(w->lblCounts->text(), u"多出 4，缺失 0：在其他仓库 1，已发出 1，从未入库 1，未登记 1"_s);
    QCOMPARE(w->foundBarcodes(), (QStringList{u"F-ISSUED"_s, u"F-NEW"_s, u"F-UNKNOWN"_s, u"OK-1"_s}));
    // No message box was raised while explaining or while switching warehouse.
    QVERIFY(msgs.shown.isEmpty());
}

void TestStocktake::resolvingDocumentsSaved() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // Formatted like TdmPublic::dateText, so it can be compared with the saved stock-out's
    // CurDate.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString other = addPlace(dm, u"二号仓库"_s);
    const QString client = addCustomer(dm, u"华东纺织"_s);
    const QString second = addCustomer(dm, u"华北纺织"_s);
    QVERIFY(run(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
    // Found: F1 never received, F2 issued earlier (both a stock-in takes), F3 in the other
    // warehouse and F4 not registered (it takes neither). Missing: M1..M3 in this warehouse.
    const QStringList registered{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s,
                                 u"6902000001"_s, u"6902000002"_s, u"6902000003"_s};
    for (const QString &b : registered)
        QVERIFY(addProduct(dm, b));
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s, u"6901000003"_s, u"6909999999"_s})
        QVERIFY(hold(dm, b));
    // 6901000002 already left on an earlier stock-out to the first customer.
    QVERIFY(addStockDocument(dm, true, u"CK-2025-00009"_s, u"2025-12-01"_s, client, u"6901000002"_s));
    QVERIFY(addStock(dm, u"6901000003"_s, other.toInt()));
    // Each of the three missing items is stocked in warehouse 1 and has its own stock-in document,
    // so each has a known last document.
    for (const QString &b : {u"6902000001"_s, u"6902000002"_s, u"6902000003"_s}) {
        QVERIFY(addStock(dm, b, 1));
        QVERIFY(addStockDocument(dm, false, u"RK-"_s + b, u"2026-01-05"_s, u"1"_s, b));
    }

    TfrmMain frm(dm);
    frm.show();
    auto *w = qobject_cast<TfrmStocktake *>(frm.openCommand(u"Stocktake"_s));
    QVERIFY(w);
    // Seven differences: four found and three missing.
    QCOMPARE(w->differences().size(), 7);
    bool refusalsShown = false;
    // Records whether the TfrmShwErrMsg refusal dialog opens; returning 0 closes it. Neither
    // hand-over below may show it.
    msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &) {
        refusalsShown = true;
        return 0;
    });

    // 1. 生成入库单 with nothing selected: the found items the stock-in takes, into this warehouse.
    msgs.answers.enqueue(QMessageBox::Yes);
    w->toolButton(u"tbDuctIn"_s)->click();
    // The question counts the 2 barcodes a stock-in can take and the 2 it cannot (other warehouse,
    // unregistered). It names the warehouse chosen in the combo.
    QCOMPARE(msgs.texts(),
             QStringList{u"是否将 2 个条码生成《商品入库单》，入库到“"_s + w->comboPlace->currentText() +
                         u"”？\n另有 2 个条码在其他仓库的库存中或未登记，入库单不能接收。"_s});
    auto *in = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(in);
    QVERIFY(!refusalsShown);
    QStringList lines;
    for (const RepairRecordsub &l : in->lines())
        lines << l.BarCode;
    QCOMPARE(lines, (QStringList{u"6901000001"_s, u"6901000002"_s}));
    // The stock-in targets warehouse 1, the counted one; the place combo's index is mapped through
    // placeIds.
    QCOMPARE(in->placeIds().value(in->placeBox()->currentIndex()), u"1"_s);
    msgs.clear();
    QVERIFY(in->saveBill());
    QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
    QMap<QString, QString> s = stock(dm);
    QCOMPARE(s.value(u"6901000001"_s), u"1"_s);
    QCOMPARE(s.value(u"6901000002"_s), u"1"_s);
    QCOMPARE(s.value(u"6901000003"_s), other); // not moved by a stock-in
    // The unregistered barcode never reaches stock.
    QVERIFY(!s.contains(u"6909999999"_s));

    // 2. Back in the stocktake window, it explains again: the received items agree now.
    QVERIFY(w->awaitingDocuments());
    frm.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    QVERIFY(!w->awaitingDocuments());
    // 生成出库单 for two of the three missing items, selected, to the chosen customer.
    QCOMPARE(w->foundBarcodes(), (QStringList{u"6901000003"_s, u"6909999999"_s}));
    QCOMPARE(w->missingBarcodes(), (QStringList{u"6902000001"_s, u"6902000002"_s, u"6902000003"_s}));
    // 6909999999 is a found item, so the stock-out takes only the two selected missing barcodes.
    select(w, {u"6902000001"_s, u"6902000003"_s, u"6909999999"_s});
    // clientIds lines up with the combo entries, so its index selects the matching customer.
    w->comboClient->setCurrentIndex(int(w->clientIds.indexOf(client)));
    QCOMPARE(w->comboClient->currentText(), u"华东纺织"_s);
    msgs.clear();
    msgs.answers.enqueue(QMessageBox::Yes);
    w->toolButton(u"tbDuctOut"_s)->click();
    QCOMPARE(msgs.texts(), QStringList{u"是否将 2 个缺失的条码生成《商品出库单》，从“"_s +
                                       w->comboPlace->currentText() + u"”发给客户“华东纺织”？"_s});
    auto *out = qobject_cast<TfrmDuctInBack *>(frm.GetFrmDuctInBack());
    QVERIFY(out);
    QVERIFY(!refusalsShown);
    lines.clear();
    for (const RepairRecordsub &l : out->lines())
        lines << l.BarCode;
    QCOMPARE(lines, (QStringList{u"6902000001"_s, u"6902000003"_s}));
    QCOMPARE(out->clientBox()->currentText(), u"华东纺织"_s);
    QCOMPARE(out->placeIds().value(out->placeBox()->currentIndex()), u"1"_s);
    // The number the stock-out window assigned; it is used below to find the saved header in
    // tabDuctIn.
    const QString outNo = out->numberBox()->text();
    msgs.clear();
    QVERIFY(out->saveBill());
    QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
    s = stock(dm);
    // The stock-out removes both issued barcodes from stock, and the unselected missing one stays.
    QVERIFY(!s.contains(u"6902000001"_s) && !s.contains(u"6902000003"_s));
    QCOMPARE(s.value(u"6902000002"_s), u"1"_s);
    QSqlQuery q(dm->database());
    QVERIFY(q.prepare(u"SELECT Flag, SupplyID, PlaceID, CurDate FROM tabDuctIn WHERE InComeNo = ?"_s));
    q.addBindValue(outNo);
    QVERIFY(q.exec() && q.next());
    // Flag 1 marks the header as a stock-out, the side counted at the end. SupplyID holds the
    // customer and PlaceID the source warehouse.
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), client);
    QCOMPARE(q.value(2).toString(), u"1"_s);
    QCOMPARE(TdmPublic::dateText(q.value(3)), today);

    // 3. Counted again: what the documents resolved now agrees, or is explained by them; the
    //    barcodes counted stay held.
    w->recompute();
    QStringList why;
    for (const StocktakeStore::Difference &d : w->differences())
        why << d.barcode + u' ' + StocktakeStore::explanation(d);
    QCOMPARE(why, (QStringList{u"6901000003 在仓库“二号仓库”中"_s, u"6909999999 未登记"_s,
                               u"6902000002 缺失（最后单据：入库单 RK-6902000002，2026-01-05）"_s}));
    // tabGetTxt still holds the four counted barcodes: saving documents leaves the scanned list
    // alone.
    QCOMPARE(column(dm, u"SELECT COUNT(*) FROM tabGetTxt"_s), QStringList{u"4"_s});

    // 4. The stock-out window shows the saved document: the next hand-over, to another customer,
    //    starts a new one for that customer and leaves the saved one as it was.
    QVERIFY(!out->isNewBill());
    QCOMPARE(out->numberBox()->text(), outNo);
    w->comboClient->setCurrentIndex(int(w->clientIds.indexOf(second)));
    msgs.clear();
    msgs.answers.enqueue(QMessageBox::Yes);
    // Only 6902000002 is still missing. Because the customer differs, the window starts a new bill
    // for it instead of editing the saved one.
    w->toolButton(u"tbDuctOut"_s)->click();
    // One confirmation only, answered by the queued Yes.
    QCOMPARE(msgs.texts().size(), 1);
    QVERIFY(out->isNewBill());
    QCOMPARE(out->clientBox()->currentText(), u"华北纺织"_s);
    lines.clear();
    for (const RepairRecordsub &l : out->lines())
        lines << l.BarCode;
    QCOMPARE(lines, QStringList{u"6902000002"_s});
    // Nothing more written: the saved document's two lines and the earlier stock-out's one.
    QCOMPARE(column(dm, u"SELECT COUNT(*) FROM TabStoreDuct WHERE StoreFlag = 1"_s), QStringList{u"3"_s});
    QCOMPARE(column(dm, u"SELECT COUNT(*) FROM tabDuctIn WHERE Flag = 1"_s), QStringList{u"2"_s});
}

void TestStocktake::stockOutNeedsACustomer() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // M-1 is stocked but not held, so it is missing. F-1 is held, unregistered and not stocked, so
    // it is unregistered.
    QVERIFY(addStock(dm, u"M-1"_s, 1));
    QVERIFY(hold(dm, u"F-1"_s));
    TfrmMain frm(dm);
    auto *w = qobject_cast<TfrmStocktake *>(frm.openCommand(u"Stocktake"_s));
    QVERIFY(w);
    QCOMPARE(w->comboClient->currentIndex(), -1); // nobody is chosen for the user
    // Without a customer the stock-out is refused before anything else, and no stock-out window is
    // created.
    w->toolButton(u"tbDuctOut"_s)->click();
    QCOMPARE(msgs.texts(), QStringList{u"请先选择出库客户!"_s});
    QVERIFY(!frm.GetFrmDuctInBack());
    // Only found items selected: nothing for a stock-out; only an unregistered one: nothing for a
    // stock-in either.
    msgs.clear();
    select(w, {u"F-1"_s});
    // With only F-1 selected, the stock-out finds no missing barcode and the stock-in finds only
    // an unregistered one. Each press gives its own message, in click order.
    w->toolButton(u"tbDuctOut"_s)->click();
    w->toolButton(u"tbDuctIn"_s)->click();
    QCOMPARE(msgs.texts(),
             (QStringList{u"没有缺失的条码。"_s, u"所选条码在其他仓库的库存中或未登记，入库单不能接收。"_s}));
    QVERIFY(!frm.GetFrmDuctIn());
}

void TestStocktake::exportAndPrint() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    QVERIFY(addStock(dm, u"M-1"_s, 1));
    QVERIFY(hold(dm, u"F-1"_s));
    TfrmMain frm(dm);
    auto *w = qobject_cast<TfrmStocktake *>(frm.openCommand(u"Stocktake"_s));
    QVERIFY(w);
    // The queued path answers the file dialog the export asks for, so the workbook is written
    // under the book's home.
    const QString path = book.home().file(u"stocktake.xlsx"_s);
    msgs.fileAnswers.enqueue(path);
    QString written;
    QVERIFY(w->exportExcel(&written));
    QCOMPARE(written, path);
    // The workbook holds the rows as shown: each barcode with its kind and explanation.
    QString error;
    std::unique_ptr<SheetReader> sheet = SheetReader::forFile(path, &error);
    QVERIFY2(sheet, qPrintable(error));
    // Reads eight columns of each row into one flat list, then searches it for the header and cell
    // texts wherever they fall.
    QVERIFY2(sheet->read(path, 8), qPrintable(sheet->error()));
    QStringList cells;
    for (int r = 0; r < sheet->rowCount(); ++r)
        for (int c = 0; c < 8; ++c)
            cells << sheet->cell(r, c);
    for (const QString &text :
         {u"条形码"_s, u"差异说明"_s, u"M-1"_s, u"缺失（没有单据）"_s, u"F-1"_s, u"未登记"_s})
        QVERIFY2(cells.contains(text), qPrintable(text));
    // The message service records the dialog run, so the preview is checked by name without being
    // shown.
    w->toolButton(u"tbPreview"_s)->click();
    QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
}

QTEST_MAIN(TestStocktake)
#include "tst_stocktake.moc"
