// Keyboard-wedge scanning into the documents: the scan field typed into as a scanner types
// (offscreen key events), refusals beside the field without a box, the burst routed from the
// grid, the incremental lines against a full redraw, and the scanner settings dialog.
#include "capturewindows.h"
#include "commandids.h"
#include "commandtable.h"
#include "docfixture.h"
#include "documentwindows.h"
#include "listgrid.h"
#include "messageservice.h"
#include "scanfield.h"
#include "testbook.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmmain.h"
#include "tfrmorder.h"
#include "tfrmscansetup.h"
#include "tfrmshwerrmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

// Types the text into the widget as a scanner does, keys back to back, then Enter.
void scanInto(QWidget *w, const QString &text) {
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Enter);
}

// What the grid shows, cell by cell.
std::vector<QVariantList> gridRows(const ListGrid *grid) {
    std::vector<QVariantList> rows;
    const ListGridModel *m = grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < m->columnCountAll(); ++c)
            row << m->value(r, c);
        rows.push_back(row);
    }
    return rows;
}

QList<GridColumn> columnsOf(const ListGridModel *m) {
    QList<GridColumn> cols;
    for (int c = 0; c < m->columnCountAll(); ++c)
        cols << m->column(c);
    return cols;
}

QString code(int i) {
    return u"B%1"_s.arg(i, 4, 10, QChar(u'0'));
}

// Registered products, in one transaction; `inStock` of them (the last ones) in 主仓库.
bool addProducts(int count, int inStock) {
    QSqlDatabase db = dmPublic->database();
    db.transaction();
    for (int i = 1; i <= count; ++i) {
        // chishu differs from item to item so that the sums are checked.
        if (!run(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, typeNO, "
                 "chishu, isOut) VALUES (?, ?, '个', '50x30', '白', '2', 'YH-1', ?, 0)"_s,
                 {code(i), u"线轴%1"_s.arg(i % 7), 100 + i % 13}))
            return db.rollback(), false;
        if (i > count - inStock && !run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) "
                                        "SELECT ProductNO, 1, ID, 100 FROM tabProduct WHERE ProductNO = ?"_s,
                                        {code(i)}))
            return db.rollback(), false;
    }
    return db.commit();
}

ScanSettings quiet() {
    ScanSettings s;
    s.beep = false;
    return s;
}

} // namespace

class TstScanning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 1,000 barcodes typed with Enter into a stock-in: 3 refused (two in stock already, one not
    // registered), 2 scanned twice. 995 lines, 5 refusal lines, no box; the grid and the quantity
    // table as a full redraw would show them; then saved.
    void thousandScansIntoStockIn_data() { addEngineRows(); }
    void thousandScansIntoStockIn() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProducts(997, 2));
        TfrmDuctIn w(ctx());
        ScanField *scan = w.scanField();
        QVERIFY(scan);
        scan->setSettings(quiet());
        QLineEdit *edit = scan->edit();
        QSignalSpy spy(scan, &ScanField::scanned);

        QStringList typed;
        for (int i = 1; i <= 995; ++i) {
            // Some scanners send blanks around the barcode.
            typed << (i % 100 == 7 ? u"  "_s + code(i) + u" "_s : code(i));
            if (i == 300)
                typed << code(10); // scanned twice
            if (i == 600)
                typed << code(996) << u"X404"_s; // in stock already; not registered
            if (i == 900)
                typed << code(500) << code(997);
        }
        QCOMPARE(typed.size(), 1000);
        for (const QString &t : std::as_const(typed))
            scanInto(edit, t);
        QTest::keyClick(edit, Qt::Key_Enter); // an empty Enter does nothing

        QCOMPARE(w.lines().size(), 995);
        QCOMPARE(spy.size(), 1000);
        QCOMPARE(scan->takenCount(), 995);
        QCOMPARE(scan->refusalCount(), 5);
        const QStringList refusals = scan->refusalLines();
        QCOMPARE(refusals.size(), 5);
        const QStringList expected = {code(10), code(996), u"X404"_s, code(500), code(997)};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(refusals[i].startsWith(expected[i] + u"："_s), qPrintable(refusals[i]));
        QVERIFY(refusals[0].contains(u"重复扫描"_s));
        QVERIFY(refusals[1].contains(u"库存中已有相同的条码"_s));
        QVERIFY(refusals[2].contains(u"商品资料表中没有条码"_s));
        QVERIFY(refusals[3].contains(u"重复扫描"_s));
        QVERIFY(scan->isFlashing());
        QVERIFY(edit->text().isEmpty());
        // Nothing modal: no box, no refusal dialog.
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'|')));
        QVERIFY(msgs.dialogsRun.isEmpty());

        // Appended line by line, the grids hold what a redraw from the document would.
        QCOMPARE(gridRows(w.tlSaleItem()), w.model().lineRows());
        QCOMPARE(w.tlSaleItem()->model()->footerText(0), u"合计: 995 项"_s);
        StockBillModel full = w.model();
        full.rebuildQuantities();
        QCOMPARE(w.quantityTable().size(), 995); // one product an item
        QCOMPARE(gridRows(w.tlNumItem()), full.quantityRows());

        QVERIFY(w.saveBill());
        QCOMPARE(msgs.lastText(), u"数据保存完毕!"_s);
        QCOMPARE(count(u"tabDuctIn"_s), 1);
        QCOMPARE(count(u"TabStoreDuct"_s), 995);
        QCOMPARE(count(u"tabStorage"_s), 997);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = ?"_s, {code(7)}), 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"BarCode = ?"_s, {code(10)}), 1);
    }

    // The footers follow the appended lines: the count and the quantity sum as a redraw shows
    // them.
    void footersFollowScans_data() { addEngineRows(); }
    void footersFollowScans() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(12, 0));
        TfrmDuctIn w(ctx());
        w.scanField()->setSettings(quiet());
        const int last = int(w.model().fields().size()) - 1;
        for (int i = 1; i <= 12; ++i) {
            scanInto(w.scanField()->edit(), code(i));
            ListGridModel *m = w.tlSaleItem()->model();
            const QString shownSum = m->footerText(last);
            const QString shownCount = m->footerText(0);
            const QString quantitySum = w.tlNumItem()->model()->footerText(4);
            // The same rows loaded at once.
            ListGridModel fresh;
            fresh.setRows(m->fields(), columnsOf(m), w.model().lineRows());
            QCOMPARE(shownCount, fresh.footerText(0));
            QCOMPARE(shownSum, fresh.footerText(last));
            ListGridModel freshQ;
            const ListGridModel *q = w.tlNumItem()->model();
            freshQ.setRows(q->fields(), columnsOf(q), gridRows(w.tlNumItem()));
            QCOMPARE(quantitySum, freshQ.footerText(4));
        }
        QCOMPARE(w.tlSaleItem()->model()->footerText(0), u"合计: 12 项"_s);
        QCOMPARE(w.tlNumItem()->model()->sourceRowCount(), 12);
        // A deleted line and a scan after it: the quantity table is built anew and still right.
        w.tlSaleItem()->setCurrentSourceRow(0);
        w.deleteLine();
        QVERIFY(run(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, typeNO, "
                    "chishu, isOut) VALUES ('B0099', '线轴1', '个', '50x30', '白', '2', 'YH-1', 5, 0)"_s));
        scanInto(w.scanField()->edit(), u"B0099"_s);
        StockBillModel full = w.model();
        full.rebuildQuantities();
        QCOMPARE(gridRows(w.tlNumItem()), full.quantityRows());
        QCOMPARE(gridRows(w.tlSaleItem()), w.model().lineRows());
        QVERIFY(msgs.shown.isEmpty());
    }

    // A refusal flashes the field for a moment and is kept; 清除 forgets the refusals; a refused
    // scan and a taken one say so through the signal.
    void refusalSignals() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(2, 0));
        TfrmDuctIn w(ctx());
        ScanField *scan = w.scanField();
        ScanSettings s = quiet();
        s.flash = true;
        scan->setSettings(s);
        QCOMPARE(scan->scan(u"   "_s), ScanField::Outcome::Ignored);
        QCOMPARE(scan->scan(code(1)), ScanField::Outcome::Taken);
        QVERIFY(!scan->isFlashing());
        QCOMPARE(scan->scan(u" "_s + code(1)), ScanField::Outcome::Duplicate);
        QVERIFY(scan->isFlashing());
        QVERIFY(!scan->edit()->styleSheet().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!scan->isFlashing(), ScanField::kFlashMs + 1000);
        QVERIFY(scan->edit()->styleSheet().isEmpty());
        QCOMPARE(scan->scan(u"NOPE"_s), ScanField::Outcome::Refused);
        auto *label = scan->findChild<QLabel *>(u"lblScanRefusal"_s);
        QVERIFY(label);
        QVERIFY2(label->text().contains(u"拒收 2 个"_s) && label->text().contains(u"NOPE"_s),
                 qPrintable(label->text()));
        QVERIFY(label->toolTip().indexOf(u"NOPE"_s) < label->toolTip().indexOf(code(1)));
        // Without the flash setting the field stays as it is.
        s.flash = false;
        scan->setSettings(s);
        QTRY_VERIFY_WITH_TIMEOUT(!scan->isFlashing(), ScanField::kFlashMs + 1000);
        QCOMPARE(scan->scan(u"NOPE2"_s), ScanField::Outcome::Refused);
        QVERIFY(!scan->isFlashing());
        // Only the last refusals are kept, with the count of all.
        for (int i = 0; i < ScanField::kKeptRefusals + 5; ++i)
            scan->scan(u"N%1"_s.arg(i));
        QCOMPARE(scan->refusalLines().size(), ScanField::kKeptRefusals);
        QCOMPARE(scan->refusalCount(), ScanField::kKeptRefusals + 8);
        QVERIFY(scan->refusalLines().constLast().startsWith(u"N%1："_s.arg(ScanField::kKeptRefusals + 4)));
        auto *clear = scan->findChild<QToolButton *>(u"btnClearRefusals"_s);
        QVERIFY(clear);
        clear->click();
        QCOMPARE(scan->refusalCount(), 0);
        QVERIFY(label->text().isEmpty());
        QCOMPARE(w.lines().size(), 1);
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(msgs.dialogsRun.isEmpty());
    }

    // A scan whose lookup fails is refused and signalled, not counted as taken; once the book
    // answers again the same barcode is taken.
    void failedLookupIsRefused_data() { addEngineRows(); }
    void failedLookupIsRefused() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(2, 0));
        TfrmDuctIn w(ctx());
        ScanField *scan = w.scanField();
        scan->setSettings(quiet());
        QCOMPARE(scan->scan(code(1)), ScanField::Outcome::Taken);
        QVERIFY(run(u"ALTER TABLE tabProduct RENAME TO tabProductAway"_s));
        const ScanField::Outcome outcome = scan->scan(code(2));
        QVERIFY(run(u"ALTER TABLE tabProductAway RENAME TO tabProduct"_s));
        QCOMPARE(outcome, ScanField::Outcome::Refused);
        QCOMPARE(scan->refusalCount(), 1);
        QVERIFY2(scan->refusalLines().constLast().contains(u"读取数据库失败"_s),
                 qPrintable(scan->refusalLines().join(u'\n')));
        QCOMPARE(w.lines().size(), 1);
        QCOMPARE(scan->scan(code(2)), ScanField::Outcome::Taken);
        QCOMPARE(w.lines().size(), 2);
        QVERIFY(msgs.dialogsRun.isEmpty());
    }

    // The bulk hand-over still ends with the refusal box: only a scan goes without it.
    void bulkHandOverKeepsItsBox() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(1, 0));
        QStringList shownRefusals;
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &) {
            shownRefusals << u"box"_s;
            return 0;
        });
        TfrmDuctIn w(ctx());
        HandOver h;
        deliverBarcodes(w, {code(1), u"ZZ"_s, code(1)}, h);
        QCOMPARE(w.lines().size(), 1);
        QCOMPARE(h.refusals().size(), 1);
        QCOMPARE(h.duplicates(), QStringList{code(1)});
        QCOMPARE(msgs.dialogsRun, QStringList{u"TfrmShwErrMsg"_s});
    }

    // The focus is on the scan field when the window opens.
    void focusOnOpen() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TfrmDuctIn w(ctx());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.scanField()->edit()));
    }

    // Opened from the main window's menu, each window that takes barcodes starts with the focus
    // on its scan field; the scanner settings are a command of their own.
    void openedFromTheMenu_data() {
        QTest::addColumn<QString>("command");
        for (const QString &c : {CommandId::DuctIn, CommandId::DuctInBack, CommandId::Order,
                                 CommandId::LeadOut, CommandId::SendOut, CommandId::Copy})
            QTest::newRow(qPrintable(c)) << c;
    }
    void openedFromTheMenu() {
        QFETCH(QString, command);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        registerDocumentWindows();
        registerCaptureWindows();
        QVERIFY(CommandTable::dialog(CommandId::ScanSetup));
        TfrmMain frm(book.dm());
        frm.show();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QWidget *w = frm.openCommand(command);
        QVERIFY(w);
        auto *scan = w->findChild<ScanField *>();
        QVERIFY(scan);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(scan->edit()));
    }

    // A burst of keys ending in Enter while the focus is in the line grid is a scan; keys typed
    // slower, or too few, reach the grid's keyboard search as typed.
    void burstIntoGrid_data() { addEngineRows(); }
    void burstIntoGrid() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(4, 0));
        QVERIFY(run(
            u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, isOut) VALUES ('C1', 'c', '个', 0)"_s));
        TfrmDuctIn w(ctx());
        ScanField *scan = w.scanField();
        ScanSettings s = quiet();
        s.burstMs = 120; // wide, so that a busy machine does not split a burst
        scan->setSettings(s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        scanInto(scan->edit(), code(1));
        scanInto(scan->edit(), u"C1"_s);
        QTreeView *view = w.tlSaleItem()->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());

        // A scanner's burst in the grid: a line, and the focus back on the scan field.
        scanInto(view, code(2));
        QCOMPARE(w.lines().size(), 3);
        QCOMPARE(w.lines().constLast().BarCode, code(2));
        QTRY_VERIFY(scan->edit()->hasFocus());
        QVERIFY(scan->edit()->text().isEmpty());

        // Refused and duplicate scans in the grid are signalled as in the field.
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        scanInto(view, code(2));
        QCOMPARE(scan->refusalCount(), 1);
        QCOMPARE(w.lines().size(), 3);

        // Typed by hand, a key at a time: the grid's search finds the row, nothing is handed over.
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->setCurrentIndex(w.tlSaleItem()->model()->indexOfSourceRow(0));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        for (const QChar c : u"C1"_s) {
            QTest::keyClicks(view, QString(c));
            QTest::qWait(s.burstMs + 60);
        }
        QCOMPARE(w.tlSaleItem()->currentSourceRow(), 1); // the row of C1
        QTest::keyClick(view, Qt::Key_Enter);
        QCOMPARE(w.lines().size(), 3);
        QVERIFY(view->hasFocus());

        // Too short to be a barcode: the keys go on to the grid as typed.
        view->setCurrentIndex(w.tlSaleItem()->model()->indexOfSourceRow(0));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        scanInto(view, u"C1"_s);
        QCOMPARE(w.lines().size(), 3);
        QCOMPARE(w.tlSaleItem()->currentSourceRow(), 1);

        // A pause inside the burst: the keys before it were typing, and the one after it is too
        // few for a barcode.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(view, u"B000"_s);
        QTest::qWait(s.burstMs + 60);
        scanInto(view, u"3"_s);
        QCOMPARE(w.lines().size(), 3);
        QCOMPARE(scan->refusalCount(), 1);
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(msgs.dialogsRun.isEmpty());
    }

    // The other widgets without typed text are watched too: a burst in the stock-out's warehouse
    // box is a scan. Keys typed by hand into the order's grid still open its 备注 editor and go
    // on into it.
    void burstFromOtherWidgets_data() { addEngineRows(); }
    void burstFromOtherWidgets() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addProducts(2, 2));
        ScanSettings s = quiet();
        s.burstMs = 120; // wide, so that a busy machine does not split a burst
        {
            TfrmDuctInBack out(ctx());
            out.scanField()->setSettings(s);
            out.show();
            QVERIFY(QTest::qWaitForWindowExposed(&out));
            QVERIFY(!out.placeBox()->isEditable());
            out.placeBox()->setFocus();
            QTRY_VERIFY(out.placeBox()->hasFocus());
            scanInto(out.placeBox(), code(1));
            QCOMPARE(out.lines().size(), 1);
            QCOMPARE(out.placeBox()->currentIndex(), 0);
        }
        TfrmOrder order(ctx());
        order.scanField()->setSettings(s);
        order.show();
        QVERIFY(QTest::qWaitForWindowExposed(&order));
        scanInto(order.scanField()->edit(), code(2));
        QCOMPARE(order.orderLines().size(), 1);
        QTreeView *view = order.tlSaleItem()->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->setCurrentIndex(order.tlSaleItem()->model()->indexOfSourceRow(0, TfrmOrder::kRemarkColumn));
        for (const QChar c : u"ab"_s) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            QTest::qWait(s.burstMs + 80);
        }
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget())); // the editor has the keys
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QTRY_COMPARE(order.tlSaleItem()->model()->value(0, TfrmOrder::kRemarkColumn).toString(), u"ab"_s);
        QCOMPARE(order.orderLines().size(), 1);
        QVERIFY(msgs.shown.isEmpty());
    }

    // The stock-out and the customer order take scans the same way, with their own checks.
    void otherDocuments_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":stock-out"_s)) << e << 1;
            QTest::newRow(qPrintable(e + u":order"_s)) << e << 2;
        }
    }
    void otherDocuments() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        // B0001..B0003 in stock; X9 not registered.
        QVERIFY(addProducts(3, 0));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(run(
                u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                "ContractNo) SELECT ProductNO, 1, ID, 100, 1, ?, '' FROM tabProduct WHERE ProductNO = ?"_s,
                {QDate::currentDate().toString(u"yyyy-MM-dd"_s), code(i)}));
        std::unique_ptr<TfrmStockBill> w;
        if (kind == 1)
            w = std::make_unique<TfrmDuctInBack>(ctx());
        else
            w = std::make_unique<TfrmOrder>(ctx());
        ScanField *scan = w->scanField();
        scan->setSettings(quiet());
        for (const QString &b : {code(1), code(2), u"X9"_s, code(2), code(3)})
            scanInto(scan->edit(), b);
        QCOMPARE(scan->takenCount(), 3);
        QCOMPARE(scan->refusalCount(), 2);
        QVERIFY(scan->refusalLines().at(0).startsWith(u"X9："_s));
        QVERIFY(scan->refusalLines().at(1).contains(u"重复扫描"_s));
        QVERIFY(msgs.dialogsRun.isEmpty());
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(w->tlSaleItem()->model()->sourceRowCount(), 3);
        QCOMPARE(w->tlSaleItem()->model()->value(2, 0).toString(), code(3));
        QVERIFY(w->saveBill());
        if (kind == 1) {
            QCOMPARE(w->lines().size(), 3);
            QCOMPARE(count(u"tabStorage"_s), 0);
            QCOMPARE(count(u"TabStoreDuct"_s, u"StoreFlag = 1"_s), 3);
        } else {
            auto *order = static_cast<TfrmOrder *>(w.get());
            QCOMPARE(order->orderLines().size(), 3);
            QCOMPARE(count(u"tabOrder"_s), 1);
            QCOMPARE(count(u"tabOrderSub"_s), 3);
        }
    }

    // The settings dialog: what it saves is read back and followed by every scan field at once;
    // the test field tells a scanner from typing; an unwritable file is said.
    void setupDialog() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QFile::remove(ScanSettings::filePath());
        {
            TfrmScanSetup dlg;
            dlg.beepBox()->setChecked(false);
            dlg.flashBox()->setChecked(true);
            dlg.burstBox()->setValue(25);
            QVERIFY(dlg.saveChosen());
        }
        QVERIFY(QFile::exists(ScanSettings::filePath()));
        const ScanSettings read = ScanSettings::load();
        QCOMPARE(read.beep, false);
        QCOMPARE(read.flash, true);
        QCOMPARE(read.burstMs, 25);
        QCOMPARE(ScanSettings::current().burstMs, 25);
        ScanField field;
        QCOMPARE(field.settings().burstMs, 25);
        {
            TfrmScanSetup dlg;
            QCOMPARE(dlg.burstBox()->value(), 25);
            QVERIFY(!dlg.beepBox()->isChecked());
            // Keys typed back to back: a scanner.
            QTest::keyClicks(dlg.testField(), u"6901234"_s);
            QTest::keyClick(dlg.testField(), Qt::Key_Enter);
            QVERIFY2(dlg.testLog()->toPlainText().contains(u"6901234"_s),
                     qPrintable(dlg.testLog()->toPlainText()));
            QVERIFY(dlg.testLog()->toPlainText().contains(u"扫描枪"_s));
            QVERIFY(dlg.testField()->text().isEmpty());
            // Slower than the threshold: typing.
            for (const QChar c : u"123"_s) {
                QTest::keyClicks(dlg.testField(), QString(c));
                QTest::qWait(40);
            }
            QTest::keyClick(dlg.testField(), Qt::Key_Enter);
            QVERIFY(dlg.testLog()->toPlainText().split(u'\n').constLast().contains(u"手工输入"_s));
        }
        QCOMPARE(TfrmScanSetup::describe(u"A\tB"_s, {3, 4}, 40),
                 u"“A[09]B”  3 个字符，按键间隔平均 3 毫秒、最长 4 毫秒：扫描枪"_s);
        // Out of range in the file: held to the limits.
        {
            QSettings ini(ScanSettings::filePath(), QSettings::IniFormat);
            ini.setValue(u"Scanner/BurstMs"_s, 100000);
        }
        QCOMPARE(ScanSettings::load().burstMs, ScanSettings::kMaxBurstMs);
        // A file that cannot be written.
        QFile::remove(ScanSettings::filePath());
        QVERIFY(QDir().mkpath(ScanSettings::filePath())); // a folder where the file would be
        {
            TfrmScanSetup dlg;
            dlg.burstBox()->setValue(30);
            QVERIFY(!dlg.saveChosen());
            QCOMPARE(msgs.shown.size(), 1);
            QVERIFY(msgs.lastText().contains(u"扫描枪设置不能写入"_s));
        }
        QCOMPARE(ScanSettings::current().burstMs, 25);
        QDir(ScanSettings::filePath()).removeRecursively();
        ScanSettings().save();
    }
};

QTEST_MAIN(TstScanning)
#include "tst_scanning.moc"
