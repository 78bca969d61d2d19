// The customer order window as a salesperson drives it (offscreen, scripted answers): numbers of
// counter 7, hand-over, the save checks, saving and reloading, remarks typed into the grid,
// browsing, delete, and the printed order read back from its PDF.
#include "billprinter.h"
#include "commandtable.h"
#include "docfixture.h"
#include "documentwindows.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmmain.h"
#include "tfrmorder.h"
#include "tfrmshwerrmsg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace docfixture;

namespace {

// Order numbers and the counter row are both keyed by the current calendar year.
QString year() {
    return QString::number(QDate::currentDate().year());
}

// Builds the number the window should show; for example, n = 4 in 2026 gives "CK-2026-00004".
QString orderNo(int n) {
    return u"CK-"_s + year() + u'-' + QString::number(n).rightJustified(5, u'0');
}

// Reads counter 7's value for this year, which grows by one with each number the window takes.
int counter() {
    return scalar(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 7 AND YearNo = ?"_s, {year()}).toInt();
}

bool addCustomer(const QString &name) {
    return run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('8', ?, 0)"_s, {name});
}

// typeNo fills the typeNO column that the grid footer sums; with inStock false the item gets no
// stock row.
bool addItem(const QString &barcode, const QString &typeNo, bool inStock) {
    if (!run(
            u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, typeNO, "
            u"chishu) VALUES (?, '涤纶线', '个', '150D', '白', '0.3', '12', ?, 1200)"_s,
            {barcode, typeNo}))
        return false;
    // Short-circuits: without stock, the product insert alone counts as success.
    return !inStock ||
           run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
               u"ContractNo) VALUES (?, 1, 0, 1, 1, '2026-01-05', '')"_s,
               {barcode});
}

// Runs the three hand-over steps in the order the window expects, begin, accept, end, all with the
// same HandOver object.
void handOver(TfrmOrder &w, const QStringList &barcodes, const QString &clientId = QString()) {
    HandOver h(QString(), clientId);
    w.BeginHandOver(h);
    w.AcceptBarcodes(barcodes, h);
    w.EndHandOver(h);
}

QString footer(TfrmOrder &w, int column) {
    return w.tlSaleItem()->model()->footerText(column);
}

} // namespace

class TstOrderWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newWindow() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        book.dm()->CurrentAcct = u"admin"_s;
        TfrmOrder w(ctx());
        QCOMPARE(w.windowTitle(), u"客户订单"_s);
        QCOMPARE(w.findChild<QLabel *>(u"lblTitle"_s)->text(), u"订   单"_s);
        QVERIFY(w.isNewBill());
        // Opening the window has already taken number 1 of counter 7 for this year.
        QCOMPARE(w.numberBox()->text(), orderNo(1));
        QCOMPARE(w.dateBox()->date(), QDate::currentDate());
        QCOMPARE(w.clientBox()->currentText(), u"1普通客户"_s);
        QCOMPARE(w.makerBox()->text(), u"admin"_s);
        QVERIFY(w.remarkBox()->text().isEmpty());
        QCOMPARE(w.currentId(), u"1"_s);
        QCOMPARE(w.statusText(), u"状态: 新建记录单"_s);
        // No warehouse, no person, no delete-line or browse button, only the line grid.
        QVERIFY(w.placeBox()->isHidden());
        QVERIFY(w.personBox()->isHidden());
        // These buttons are not created at all, which is why button returns null rather than a
        // hidden widget.
        QVERIFY(!w.button(u"ToolButton4"_s));
        QVERIFY(!w.button(u"ToolButton5"_s));
        QVERIFY(!w.findChild<QTabWidget *>()->isTabVisible(1));
        // The card is laid out before its scroll area takes it: shown, it is whole, no scrolling.
        auto *card = w.findChild<QScrollArea *>(u"cardScroll"_s);
        QVERIFY(card && card->widget());
        // A fixed size makes the layout check below repeatable.
        w.resize(1366, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(card->height() >= card->widget()->sizeHint().height(),
                 qPrintable(u"%1 < %2"_s.arg(card->height()).arg(card->widget()->sizeHint().height())));
        // A maximum of 0 means the scroll bar has nothing to scroll.
        QCOMPARE(card->verticalScrollBar()->maximum(), 0);
        // Tooltips are matched to names by index, so the two lists must keep the same length and
        // order.
        const QStringList tips = {u"确认物料入库单(Ctrl+S)"_s,
                                  u"重置物料入库单(Ctrl+Z)"_s,
                                  u"删除物料入库单"_s,
                                  u"向前(F3)"_s,
                                  u"向后(F4)"_s,
                                  u"打印(Ctrl+P)"_s};
        const QStringList names = {u"tbOk"_s,    u"tbRetry"_s, u"tbCancle"_s,
                                   u"tbPrior"_s, u"tbNext"_s,  u"tbPreview"_s};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(w.button(names[i])->toolTip(), tips[i]);
        const ListGridModel *m = w.tlSaleItem()->model();
        QStringList captions;
        for (int c = 0; c < m->columnCountAll(); ++c)
            captions << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(captions,
                 QStringList({u"条形码"_s, u"商品名称"_s, u"商品单位"_s, u"商品规格"_s, u"商品道数"_s,
                              u"商品厚度"_s, u"商品地色"_s, u"样号"_s, u"尺数"_s, u"备注"_s}));
        // Column 2 is the unit column: it is in the model but hidden.
        QVERIFY(m->column(2).hidden);
        QVERIFY(msgs.shown.isEmpty());
    }

    // Every new order uses up a number of counter 7, saved or not.
    void everyNewOrderTakesANumber_data() { addEngineRows(); }
    void everyNewOrderTakesANumber() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addItem(u"P1"_s, u"1"_s, true));
        // Numbers of the stock-out are another sequence: the same text is no conflict.
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) VALUES (1, "
                    u"1, 1, ?, "
                    u"'2026-01-05', 1)"_s,
                    {orderNo(3)}));
        {
            TfrmOrder first(ctx()); // opening
            QCOMPARE(first.numberBox()->text(), orderNo(1));
        }
        TfrmOrder w(ctx()); // the next opening shows the following number
        // Only the second opening is compared with the counter: each opening took one number, so
        // the counter reads 2.
        QCOMPARE(w.numberBox()->text(), orderNo(2));
        QCOMPARE(counter(), 2);
        w.numberBox()->setText(u"手写-1"_s);
        // resetBill takes number 3 but puts the typed text back into the box, so the counter and
        // the box disagree on purpose.
        w.resetBill(); // empty: a new number is taken, the typed text comes back
        QCOMPARE(counter(), 3);
        QCOMPARE(w.numberBox()->text(), u"手写-1"_s);
        // deleteBill on an unsaved order asks nothing and takes number 4.
        w.deleteBill(); // new order: a fresh one at once, no question
        QCOMPARE(w.numberBox()->text(), orderNo(4));
        handOver(w, {u"P1"_s});
        QCOMPARE(counter(), 4); // a hand-over into a new order keeps its number
        w.numberBox()->setText(orderNo(3));
        // The save succeeds because the duplicate check looks at orders only, not at the stock-out
        // that already uses this text.
        QVERIFY(w.saveBill()); // CK-...-00003 is a stock-out's number only
        QCOMPARE(w.numberBox()->text(), orderNo(3));
        handOver(w, {u"P1"_s}); // into a saved order: a new order with a new number
        QVERIFY(w.isNewBill());
        // A hand-over into a saved order opens a new one with number 5, and only the one saved
        // order exists.
        QCOMPARE(w.numberBox()->text(), orderNo(5));
        QCOMPARE(counter(), 5);
        QCOMPARE(count(u"tabOrder"_s), 1);
    }

    void saveRefusals_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // focus names the widget expected to hold focus after the refusal; it stays empty for the
        // no-lines row.
        QTest::addColumn<QString>("focus");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u" no lines"_s))
                << e << u"noLines"_s << u"单据无明细不需要保存!"_s << QString();
            QTest::newRow(qPrintable(e + u" empty number"_s))
                << e << u"noNumber"_s << u"单号不能为空!"_s << u"BillEdtNo"_s;
            QTest::newRow(qPrintable(e + u" number taken"_s))
                << e << u"taken"_s << u"已有相同的单号存在,请输入新的单号!"_s << u"BillEdtNo"_s;
            QTest::newRow(qPrintable(e + u" no customer"_s))
                << e << u"noClient"_s << u"客户名称不能为空!"_s << u"ClientName"_s;
        }
    }
    void saveRefusals() {
        QFETCH(QString, engine);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addItem(u"P1"_s, u"1"_s, true));
        TfrmOrder w(ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Every fault but noLines needs a line, so the save gets past the line check to the fault
        // under test.
        if (fault != u"noLines"_s)
            handOver(w, {u"P1"_s});
        if (fault == u"noNumber"_s)
            w.numberBox()->setText(u"  "_s);
        if (fault == u"taken"_s)
            QVERIFY(run(u"INSERT INTO tabOrder (OrderNo, Man) VALUES (?, 'x')"_s, {w.numberBox()->text()}));
        if (fault == u"noClient"_s)
            w.clientBox()->setEditText(QString());
        const int orders = count(u"tabOrder"_s);
        QVERIFY(!w.saveBill());
        // Exactly one message, the one for this fault.
        QCOMPARE(msgs.texts(), QStringList{message});
        if (!focus.isEmpty())
            QCOMPARE(w.focusWidget() ? w.focusWidget()->objectName() : QString(), focus);
        QCOMPARE(count(u"tabOrder"_s), orders);
        // No lines and no marks were written, and the window is still a new order.
        QCOMPARE(count(u"tabOrderSub"_s), 0);
        QCOMPARE(count(u"tabStorage"_s, u"isState = 1"_s), 0);
        QVERIFY(w.isNewBill());
    }

    void handOverSaveAndReload_data() { addEngineRows(); }
    void handOverSaveAndReload() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        book.dm()->CurrentAcct = u"admin"_s;
        QVERIFY(addCustomer(u"东方商场"_s));
        const QString client = scalar(u"SELECT ID FROM tabClient WHERE ClientName = '东方商场'"_s).toString();
        QVERIFY(addItem(u"P1"_s, u"12"_s, true));
        QVERIFY(addItem(u"P2"_s, u"3.5"_s, false)); // not in stock: ordered all the same
        QVERIFY(addItem(u"P3"_s, u"YH-1"_s, true));
        QVERIFY(run(u"UPDATE tabStorage SET isState = 1 WHERE BarRecNo = 'P3'"_s)); // reserved already
        QStringList errorLines;
        // The handler records the error dialog's lines and returns 0 to close it.
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
            errorLines = d.moError()->toPlainText().split(u'\n');
            return 0;
        });
        TfrmOrder w(ctx());
        // Traced: " P1 " is trimmed, NONE is refused, the second P1 and the empty entry add
        // nothing, and P3, though already reserved, is taken, which leaves three lines with P1
        // first.
        handOver(w, {u" P1 "_s, u"P2"_s, u"NONE"_s, u"P1"_s, QString(), u"P3"_s}, client);
        QCOMPARE(w.clientBox()->currentText(), u"东方商场"_s);
        QCOMPARE(w.orderLines().size(), 3);
        QCOMPARE(w.orderLines()[0].BarCode, u"P1"_s);
        // Refusals reach the error dialog as numbered lines, the first numbered 0.
        QVERIFY(errorLines.contains(u"0、商品资料表中没有条码为：NONE的商品,该条码不能导入!"_s));
        QCOMPARE(w.statusText(), u"查阅历史"_s);
        QCOMPARE(footer(w, 0), u"合计: 3 项"_s);
        // The footer sums typeNO: 12 + 3.5 + 0 for the non-numeric "YH-1" gives 15.50, shown with
        // two decimals.
        QCOMPARE(footer(w, TfrmOrder::kTypeNoColumn), u"15.50"_s); // "YH-1" counts 0
        // The remark is typed into the grid.
        ListGridModel *m = w.tlSaleItem()->model();
        // Source row 1 is P2; only the remark column is editable, and the barcode column is not.
        const QModelIndex remark = m->indexOfSourceRow(1, TfrmOrder::kRemarkColumn);
        QVERIFY(m->flags(remark) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->indexOfSourceRow(1, 0)) & Qt::ItemIsEditable));
        QVERIFY(m->setData(remark, u"要红色"_s));
        w.remarkBox()->setText(u"月底交货"_s);
        msgs.clear();
        QVERIFY(w.saveBill());
        QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
        QVERIFY(!w.isNewBill());
        // Once saved, the number can no longer be typed over.
        QVERIFY(w.numberBox()->isReadOnly());
        QSqlQuery q(dm().database());
        QVERIFY(q.exec(u"SELECT ID, OrderNo, OrderDate, Man, ClientName, Remark FROM tabOrder"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), w.currentId());
        QCOMPARE(q.value(1).toString(), orderNo(1));
        QCOMPARE(TdmPublic::dateText(q.value(2)), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        QCOMPARE(q.value(3).toString(), u"admin"_s);
        QCOMPARE(q.value(4).toString(), u"东方商场"_s);
        QCOMPARE(q.value(5).toString(), u"月底交货"_s);
        QVERIFY(q.exec(u"SELECT BarCode, Remark, PID FROM tabOrderSub ORDER BY ID"_s));
        QStringList lines;
        while (q.next()) {
            QCOMPARE(q.value(2).toString(), w.currentId());
            lines << q.value(0).toString() + u'=' + q.value(1).toString();
        }
        QCOMPARE(lines, QStringList({u"P1="_s, u"P2=要红色"_s, u"P3="_s}));
        // Two marks: P1 marked by this save and P3 marked from the start; P2 has no stock row to
        // mark.
        QCOMPARE(count(u"tabStorage"_s, u"isState = 1"_s), 2);
        // Reloaded: the remark is in the grid, the customer's name in the box.
        QCOMPARE(m->value(1, TfrmOrder::kRemarkColumn).toString(), u"要红色"_s);
        QCOMPARE(w.clientBox()->currentText(), u"东方商场"_s);
        // Saved again with other remarks: every line rewritten.
        QVERIFY(m->setData(m->indexOfSourceRow(0, TfrmOrder::kRemarkColumn), u"加急"_s));
        // The resave rewrites the lines in place: still three lines and one order.
        QVERIFY(w.saveBill());
        QCOMPARE(count(u"tabOrderSub"_s, u"BarCode = 'P1' AND Remark = '加急'"_s), 1);
        QCOMPARE(count(u"tabOrderSub"_s), 3);
        QCOMPARE(count(u"tabOrder"_s), 1);
        // Closing never asks.
        msgs.clear();
        // Closing a saved order returns true without asking anything.
        QVERIFY(w.maybeSave(MdiWindow::Closing::Window));
        QVERIFY(msgs.shown.isEmpty());
    }

    void browseAndDelete_data() { addEngineRows(); }
    void browseAndDelete() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addItem(u"P1"_s, u"1"_s, true));
        QVERIFY(addItem(u"P2"_s, u"1"_s, true));
        QStringList numbers;
        for (const QString &b : {u"P1"_s, u"P2"_s}) {
            TfrmOrder w(ctx());
            handOver(w, {b});
            QVERIFY(w.saveBill());
            numbers << w.numberBox()->text();
        }
        msgs.clear();
        TfrmOrder w(ctx());
        // From a new order, the first priorBill goes to the newest saved order.
        w.priorBill(); // the newest order
        QCOMPARE(w.numberBox()->text(), numbers[1]);
        w.priorBill();
        QCOMPARE(w.numberBox()->text(), numbers[0]);
        QCOMPARE(w.orderLines()[0].BarCode, u"P1"_s);
        w.priorBill(); // before the oldest: stays, 向前 grey, 向后 usable
        QCOMPARE(w.numberBox()->text(), numbers[0]);
        QVERIFY(!w.button(u"tbPrior"_s)->isEnabled());
        QVERIFY(w.button(u"tbNext"_s)->isEnabled());
        w.nextBill();
        QCOMPARE(w.numberBox()->text(), numbers[1]);
        w.nextBill();
        QVERIFY(!w.button(u"tbNext"_s)->isEnabled());
        QVERIFY(w.button(u"tbPrior"_s)->isEnabled());
        QVERIFY(msgs.shown.isEmpty()); // no question on the way
        // Delete the oldest: asked, then gone with its lines and its mark.
        w.priorBill();
        QCOMPARE(w.numberBox()->text(), numbers[0]);
        // Answering No keeps the order; the second delete, answered Yes, removes it. Both times
        // the same question is asked.
        msgs.answers.enqueue(QMessageBox::No);
        w.deleteBill();
        QCOMPARE(count(u"tabOrder"_s), 2);
        msgs.answers.enqueue(QMessageBox::Yes);
        w.deleteBill();
        QCOMPARE(msgs.texts(), QStringList({u"是否确认删除单号为: "_s + numbers[0] + u" 的记录?"_s,
                                            u"是否确认删除单号为: "_s + numbers[0] + u" 的记录?"_s}));
        QCOMPARE(count(u"tabOrder"_s), 1);
        // The deleted order's line is gone, P1's mark is back to 0, and P2, still held by the
        // other order, stays marked.
        QCOMPARE(count(u"tabOrderSub"_s), 1);
        QCOMPARE(count(u"tabStorage"_s, u"isState = 1"_s), 1);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'P1' AND isState = 0"_s), 1);
        QVERIFY(w.isNewBill());
        // The two saved windows took numbers 1 and 2 and this window 3, so the fresh order after
        // the delete takes 4.
        QCOMPARE(w.numberBox()->text(), orderNo(4));
    }

    void resetGivesLinesBack() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addItem(u"P1"_s, u"1"_s, true));
        QVERIFY(addItem(u"P2"_s, u"1"_s, true));
        TfrmOrder w(ctx());
        handOver(w, {u"P1"_s, u"P2"_s});
        // The reset empties the grid, takes number 2, and writes each handed-over barcode back
        // into tabGetTxt, one row per item.
        w.resetBill();
        QVERIFY(w.orderLines().isEmpty());
        QCOMPARE(w.numberBox()->text(), orderNo(2));
        QCOMPARE(count(u"tabGetTxt"_s, u"BarRecNo IN ('P1', 'P2')"_s), 2);
        QVERIFY(msgs.shown.isEmpty());
    }

    void printSavedOrderToPdf() {
        const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
        // The PDF is read back through pdftotext, so the test is skipped where that tool is
        // missing.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addCustomer(u"东方商场"_s));
        // The template is copied into the book's DB folder; removing it at the end tests the
        // missing-template message.
        QDir().mkpath(book.home().path() + u"DB"_s);
        QVERIFY(
            QFile::copy(testsupport::binDir() + u"/DB/订单.frf"_s, book.home().path() + u"DB/订单.frf"_s));
        QStringList barcodes;
        // Forty items make more than one page; only the even ones get stock, and item i gets
        // typeNO i.
        for (int i = 1; i <= 40; ++i) { // more than one page
            // arg pads to four digits with zeros, so i = 7 gives "OR0007".
            barcodes << u"OR%1"_s.arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(addItem(barcodes.last(), QString::number(i), i % 2 == 0));
        }
        TfrmOrder w(ctx());
        handOver(w, barcodes);
        // Index 1 picks the added customer, whose name the PDF check below looks for.
        w.clientBox()->setCurrentIndex(1);
        w.remarkBox()->setText(u"整单备注"_s);
        ListGridModel *m = w.tlSaleItem()->model();
        QVERIFY(m->setData(m->indexOfSourceRow(0, TfrmOrder::kRemarkColumn), u"第一行备注"_s));
        QVERIFY(w.saveBill());
        const BillPrintData data = w.printData();
        QCOMPARE(data.rowCount(), 40);
        QCOMPARE(data.value(u"REMARK"_s), u"整单备注"_s);      // outside the rows: the order's
        QCOMPARE(data.value(u"remark"_s, 0), u"第一行备注"_s); // in a row: the row's
        // Row 39 is the fortieth item, so its typeNO is 40.
        QCOMPARE(data.value(u"typeno"_s, 39), u"40"_s);
        const QString pdf = book.home().path() + u"order.pdf"_s;
        QString error;
        QVERIFY2(BillPrinter::printPdf(w.templatePath(), data, pdf, &error), qPrintable(error));
        QProcess p;
        p.start(pdftotext, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(p.waitForFinished(30000));
        // NFKC normalization folds the compatibility forms pdftotext may emit, so plain contains
        // checks match the expected text.
        const QString text =
            QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QVERIFY2(text.contains(orderNo(1)), qPrintable(text.left(400)));
        QVERIFY(text.contains(u"东方商场"_s));
        QVERIFY(text.contains(u"整单备注"_s));
        QVERIFY(text.contains(u"第一行备注"_s));
        for (const QString &b : barcodes)
            QVERIFY2(text.contains(b), qPrintable(b));
        // The preview needs the template: without it the window says so.
        QVERIFY(QFile::remove(book.home().path() + u"DB/订单.frf"_s));
        msgs.clear();
        // Printing again after the template is removed shows a single message and nothing else.
        w.printBill();
        QCOMPARE(msgs.texts(), QStringList{u"报表模板文件不存在!"_s});
    }

    void mainWindowOpensTheOrderOnce() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // Factories are cleared before and after, so the registrations of this test do not reach
        // other tests.
        CommandTable::clearFactories();
        registerDocumentWindows();
        TfrmMain frm(book.dm());
        QWidget *order = frm.openCommand(u"Order"_s);
        QVERIFY(qobject_cast<TfrmOrder *>(order));
        // A second open returns the same window, and only one order number has been taken.
        QCOMPARE(frm.openCommand(u"Order"_s), order);
        QCOMPARE(counter(), 1);
        CommandTable::clearFactories();
    }
};

QTEST_MAIN(TstOrderWindow)
#include "tst_orderwindow.moc"
