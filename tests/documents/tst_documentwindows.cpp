// The stock-in and stock-out windows as a user drives them (offscreen, scripted answers).
#include "billprinter.h"
#include "docfixture.h"
#include "documentwindows.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmmain.h"
#include "tfrmshwerrmsg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

// Kind 0 builds the stock-in window and any other value the stock-out window; the caller owns it
// and drives it through the shared TfrmStockBill interface, with the default context from ctx().
std::unique_ptr<TfrmStockBill> makeWindow(int kind) {
    if (kind == 0)
        return std::make_unique<TfrmDuctIn>(ctx());
    return std::make_unique<TfrmDuctInBack>(ctx());
}

// Sends a barcode to the accept overload that matches the concrete window: the stock-in only needs
// the barcode, while the stock-out also takes the place id it draws stock from. The default "1" is
// the place that receive() and the inserted stock rows use.
void offer(TfrmStockBill *w, const QString &barcode, const QString &placeId = QStringLiteral("1")) {
    if (auto *in = qobject_cast<TfrmDuctIn *>(w))
        accept(*in, barcode);
    else
        accept(*static_cast<TfrmDuctInBack *>(w), barcode, placeId);
}

// Rebuilt from the clock on each call, so expected numbers such as RK-<year>-00001 match what the
// window proposes today.
QString year() {
    return QString::number(QDate::currentDate().year());
}

// Received into 主仓库 through a saved stock-in.
void receive(const QStringList &barcodes) {
    // Creates stock for the stock-out cases. Each barcode is accepted, the hand-over is ended so
    // the lines are drawn, and the document is saved; the window is destroyed when this returns.
    TfrmDuctIn in(ctx());
    for (const QString &b : barcodes)
        accept(in, b);
    endHandOver(in);
    in.saveBill();
}

} // namespace

class TstDocumentWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function. The hand-over list is shared and no window clears it, so
    // refusals from an earlier test would otherwise carry over.
    void init() { clearHandOver(); }

    // One row per window kind with its caption, number prefix, default client, delete-line
    // tooltip, and whether the browse button (ToolButton5) exists; the stock-out has no
    // delete-line tip and no browse button.
    void newWindow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("deleteLineTip");
        QTest::addColumn<bool>("browse");
        QTest::newRow("stock-in") << 0 << "商品入库单"
                                  << "RK-"
                                  << "1普通供应商"
                                  << "删除明细" << true;
        QTest::newRow("stock-out") << 1 << "商品出库单"
                                   << "CK-"
                                   << "1普通客户"
                                   << "" << false;
    }
    void newWindow() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, prefix);
        QFETCH(QString, client);
        QFETCH(QString, deleteLineTip);
        QFETCH(bool, browse);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        // Set before the window is built, because the maker box is expected to show this account.
        book.dm()->CurrentAcct = u"admin"_s;
        auto w = makeWindow(kind);
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY(w->isNewBill());
        QCOMPARE(w->numberBox()->text(), prefix + year() + u"-00001"_s);
        QVERIFY(!w->numberBox()->isReadOnly());
        QCOMPARE(w->dateBox()->date(), QDate::currentDate());
        QCOMPARE(w->clientBox()->currentText(), client);
        QCOMPARE(w->placeBox()->currentText(), u"主仓库"_s);
        QCOMPARE(w->makerBox()->text(), u"admin"_s);
        QCOMPARE(w->contractBox()->text(), u"0"_s);
        QCOMPARE(w->statusText(), u"状态: 新建记录单"_s);
        QCOMPARE(w->currentId(), u"1"_s);
        // Paired by index with names below. Both window kinds are checked against these stock-in
        // texts, so the stock-out shares the same toolbar tooltips.
        const QStringList tips = {u"确认物料入库单(Ctrl+S)"_s,
                                  u"重置物料入库单(Ctrl+Z)"_s,
                                  u"删除物料入库单"_s,
                                  u"向前(F3)"_s,
                                  u"向后(F4)"_s,
                                  u"打印(Ctrl+P)"_s};
        const QStringList names = {u"tbOk"_s,    u"tbRetry"_s, u"tbCancle"_s,
                                   u"tbPrior"_s, u"tbNext"_s,  u"tbPreview"_s};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(w->button(names[i])->toolTip(), tips[i]);
        QCOMPARE(w->button(u"ToolButton4"_s)->toolTip(), deleteLineTip);
        // button() returns nullptr for a name the window lacks; comparing against browse checks
        // presence as well as absence.
        QCOMPARE(w->button(u"ToolButton5"_s) != nullptr, browse);
        auto *tabs = w->findChild<QTabWidget *>();
        QCOMPARE(tabs->tabText(0), u"条码表 "_s);
        QVERIFY(!tabs->isTabVisible(1));
        QCOMPARE(w->tlSaleItem()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"条形码"_s);
        QVERIFY(msgs.shown.isEmpty());
    }

    void handOverAndErrorList_data() { addEngineRows(); }
    // Of the six inputs, " P1 " and "\tP2\r" are trimmed, the second P1 is a duplicate, and the
    // empty code is skipped without a word. NOPE is not registered and P9 is already in stock
    // through receive(). The result is two lines (P1, P2) and two refusals, in scan order.
    void handOverAndErrorList() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"P1"_s, 100));
        QVERIFY(addProduct(u"P2"_s, 120));
        QVERIFY(addProduct(u"P9"_s, 50));
        receive({u"P9"_s});
        // Drops the save confirmation that receive() showed, so the final check that no box
        // appeared covers only this hand-over.
        msgs.clear();
        TfrmDuctIn w(ctx());
        // The refusals list outlives receive()'s window, so it is emptied again before this
        // hand-over is counted.
        clearHandOver();
        for (const QString &b : {u" P1 "_s, u"P1"_s, u""_s, u"\tP2\r"_s, u"NOPE"_s, u"P9"_s})
            accept(w, b);
        QCOMPARE(w.lines().size(), 2);
        // Lines are collected during the hand-over, but the grid stays empty until endHandOver
        // redraws it once.
        QCOMPARE(w.tlSaleItem()->model()->sourceRowCount(), 0); // nothing redrawn before the end
        QString shownText;
        // The error list goes through a TfrmShwErrMsg dialog, not a message box. The handler
        // records its text and returns 0 as the dialog's result.
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &dlgRef) {
            TfrmShwErrMsg *dlg = &dlgRef;
            shownText = dlg->moError()->toPlainText();
            return 0;
        });
        endHandOver(w);
        QCOMPARE(shownText, u"---------------------  系 统 提 示  ---------------------\n\n"
                            "0、商品资料表中没有条码为：NOPE的商品,该条码不能导入!\n"
                            "1、库存中已有相同的条码P9,该条码不能导入!\n\n"
                            "---------------------------------------------------------"_s);
        QCOMPARE(handOver().refusals().size(), 2); // the window does not clear the list
        const ListGridModel *m = w.tlSaleItem()->model();
        QCOMPARE(m->sourceRowCount(), 2);
        QCOMPARE(m->value(1, u"BarCode"_s).toString(), u"P2"_s);
        QCOMPARE(m->value(1, u"pNumber"_s).toString(), u"120"_s);
        // Column 8 shows the number with two decimals, and its footer sums 100 + 120 = 220.00;
        // footer 0 counts the lines.
        QCOMPARE(m->displayText(1, 8), u"120.00"_s);
        QCOMPARE(m->footerText(0), u"合计: 2 项"_s);
        QCOMPARE(m->footerText(8), u"220.00"_s);
        QCOMPARE(w.quantityTable().size(), 2);
        // After the hand-over the status reads 查阅历史, yet the document counts as changed and has
        // not been saved.
        QCOMPARE(w.statusText(), u"查阅历史"_s);
        QVERIFY(w.isChanged());
        QVERIFY(msgs.shown.isEmpty());
    }

    // For each kind, seven ways to break the document, with the expected warning and the
    // objectName that should hold the focus afterwards; an empty focus means it is not compared.
    // The "no client" text names the supplier for both kinds.
    void saveRefusals_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        for (int kind : {0, 1}) {
            const QString k = kind ? u"out:"_s : u"in:"_s;
            QTest::newRow(qPrintable(k + u"no lines"_s)) << kind << "lines"
                                                         << "单据无明细不需要保存!"
                                                         << "";
            QTest::newRow(qPrintable(k + u"no number"_s)) << kind << "number"
                                                          << "单号不能为空!"
                                                          << "BillEdtNo";
            // The existing header is inserted as TAKEN-1 under the other kind's flag and the clerk
            // types taken-1. The refusal shows that numbers are unique across both kinds,
            // regardless of letter case, and it proposes this kind's first free number.
            QTest::newRow(qPrintable(k + u"number of the other kind"_s))
                << kind << "duplicate"
                << u"单号taken-1已被其他单据使用,新的单号为%1,请再保存!"_s.arg((kind ? u"CK-"_s : u"RK-"_s) +
                                                                               year() + u"-00001"_s)
                << "BillEdtNo";
            QTest::newRow(qPrintable(k + u"client not in the list"_s))
                << kind << "unknown client"
                << (kind ? u"客户不在列表中,请从列表中选择!"_s : u"供应商不在列表中,请从列表中选择!"_s)
                << "ClientName";
            QTest::newRow(qPrintable(k + u"no client"_s)) << kind << "client"
                                                          << "供应商名称不能为空!"
                                                          << "ClientName";
            QTest::newRow(qPrintable(k + u"no warehouse"_s)) << kind << "place"
                                                             << "仓库名称不能为空!"
                                                             << "comboPlace";
            QTest::newRow(qPrintable(k + u"no person"_s)) << kind << "person"
                                                          << "交库人不能为空！"
                                                          << "edtGiveIt";
        }
    }
    // A stock-out needs S1 in stock first. The clashing header is counted before the window opens,
    // so a refused save must leave the header count where it was.
    void saveRefusals() {
        QFETCH(int, kind);
        QFETCH(QString, breakIt);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"S1"_s));
        if (kind == 1)
            receive({u"S1"_s});
        // Flag 1 - kind gives the row the opposite kind to the window under test.
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    "VALUES (?, 1, 1, 'TAKEN-1', '2026-01-01', 99)"_s,
                    {1 - kind}));
        const int headers = count(u"tabDuctIn"_s);
        auto w = makeWindow(kind);
        w->show();
        // The "lines" row leaves the window without lines; every other row starts from one
        // accepted line.
        if (breakIt != QLatin1String("lines")) {
            offer(w.get(), u"S1"_s);
            endHandOver(*w);
        }
        if (breakIt == QLatin1String("number"))
            w->numberBox()->setText(u"  "_s);
        if (breakIt == QLatin1String("duplicate"))
            w->numberBox()->setText(u"taken-1"_s);
        if (breakIt == QLatin1String("client"))
            w->clientBox()->setEditText(QString());
        if (breakIt == QLatin1String("unknown client"))
            w->clientBox()->setEditText(u"没有的客户"_s);
        if (breakIt == QLatin1String("place"))
            w->placeBox()->setCurrentIndex(-1);
        if (breakIt == QLatin1String("person"))
            w->personBox()->setEditText(QString());
        msgs.clear();
        // Each refusal shows exactly one warning titled 系统提示, writes no header, and leaves the
        // window showing a new document.
        QVERIFY(!w->saveBill());
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(msgs.shown.first().title, u"系统提示"_s);
        if (!focus.isEmpty())
            QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
        QCOMPARE(count(u"tabDuctIn"_s), headers);
        QVERIFY(w->isNewBill());
    }

    // Numbers RK-/CK- with the year; each kind counts on its own, raised by the save.
    void numbering() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"N1"_s));
        TfrmDuctIn in(ctx());
        accept(in, u"N1"_s);
        endHandOver(in);
        QVERIFY(in.saveBill());
        QCOMPARE(msgs.lastText(), u"数据保存完毕!"_s);
        QCOMPARE(msgs.shown.last().icon, QMessageBox::Information);
        QVERIFY(!in.isNewBill());
        QVERIFY(in.numberBox()->isReadOnly());
        QVERIFY(!in.isChanged()); // a save ends in a reload
        // After a save the stock-in counter has moved to 00002. The stock-out window below still
        // starts at 00001, because each kind counts on its own.
        in.NewBill();
        QCOMPARE(in.numberBox()->text(), u"RK-"_s + year() + u"-00002"_s);
        TfrmDuctInBack out(ctx());
        QCOMPARE(out.numberBox()->text(), u"CK-"_s + year() + u"-00001"_s);
    }

    // Two workstations on one book, in a fixed order: hand-over A, hand-over B, save A, save B.
    // B's save is refused with what A took named, and B's document stays open as it was.
    void secondWorkstationSaveRefused_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("clash");
        // Rows cover every engine, both kinds, and two clashes: the same item in both documents,
        // or the same proposed number.
        for (const QString &e : testsupport::engines())
            for (int kind : {0, 1})
                for (const char *clash : {"items", "number"})
                    QTest::newRow(qPrintable(e + (kind ? u":out:"_s : u":in:"_s) + QLatin1String(clash)))
                        << e << kind << QString::fromLatin1(clash);
    }
    void secondWorkstationSaveRefused() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, clash);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // A second connection to the same book plays the other workstation.
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        QVERIFY(addMan());
        for (const QString &b : {u"Y1"_s, u"Y2"_s, u"Y3"_s}) {
            QVERIFY(addProduct(b));
            // For the stock-out, Y1–Y3 are put straight into stock at place 1, since the window
            // can only send out stock that exists.
            if (kind == 1)
                QVERIFY(run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) "
                            "SELECT ProductNO, 1, ID, 100 FROM tabProduct WHERE ProductNO = ?"_s,
                            {b}));
        }
        // Unlike makeWindow, this takes a context, so b can run on the second connection with the
        // other two context members left null.
        auto window = [kind](const WindowContext &c) -> std::unique_ptr<TfrmStockBill> {
            if (kind == 0)
                return std::make_unique<TfrmDuctIn>(c);
            return std::make_unique<TfrmDuctInBack>(c);
        };
        auto a = window(ctx());
        auto b = window({&other, nullptr, nullptr});
        a->show();
        b->show();
        const bool items = clash == QLatin1String("items");
        for (const QString &code : {u"Y1"_s, u"Y2"_s})
            offer(a.get(), code);
        endHandOver(*a);
        // In the item clash B also takes Y2, which A has already taken. In the number clash B
        // takes only Y3 but was given the same number, because both windows proposed it before A
        // saved.
        for (const QString &code : items ? QStringList{u"Y3"_s, u"Y2"_s} : QStringList{u"Y3"_s})
            offer(b.get(), code);
        endHandOver(*b);
        QCOMPARE(b->numberBox()->text(), a->numberBox()->text());
        // In the item clash B gets its own number, so only the item clash can refuse its save.
        if (items)
            b->numberBox()->setText(u"B-1"_s);
        QVERIFY(a->saveBill());
        // Counted after A's save; B's refusal must leave all three tables as they are.
        const QList<int> rows = {count(u"tabDuctIn"_s), count(u"TabStoreDuct"_s), count(u"tabStorage"_s)};
        const int lines = b->lines().size();
        msgs.clear();
        QVERIFY(!b->saveBill());
        const QString number = (kind ? u"CK-"_s : u"RK-"_s) + year();
        // A number clash proposes the next number, for example RK-<year>-00001 becomes
        // RK-<year>-00002. An item clash on a stock-in reports the item as already in stock, and
        // on a stock-out as taken out by another document.
        const QString expected =
            !items ? u"单号%1-00001已被其他单据使用,新的单号为%1-00002,请再保存!"_s.arg(number)
            : kind ? u"条码Y2已被其他单据出库,单据没有保存!"_s
                   : u"库存中已有相同的条码Y2,单据没有保存!"_s;
        QCOMPARE(msgs.texts(), QStringList{expected});
        QCOMPARE(msgs.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(rows, (QList<int>{count(u"tabDuctIn"_s), count(u"TabStoreDuct"_s), count(u"tabStorage"_s)}));
        QVERIFY(b->isNewBill());
        QCOMPARE(b->lines().size(), lines);
        // The focus goes to whatever must change: the grid for an item clash, the number box for a
        // number clash.
        QCOMPARE(b->focusWidget() ? b->focusWidget()->objectName() : QString(),
                 items ? u"tlSaleItem"_s : u"BillEdtNo"_s);
        if (!items) {
            // The number proposed is free: the second save goes through under it.
            QCOMPARE(b->numberBox()->text(), number + u"-00002"_s);
            QVERIFY(b->saveBill());
            QCOMPARE(count(u"tabDuctIn"_s, u"InComeNo = ?"_s, {QString(number + u"-00002"_s)}), 1);
        }
    }

    // Another workstation deleted the shown document: the save writes nothing, says so, and the
    // window keeps every line as a new document that saves again.
    void documentDeletedElsewhereKeepsLines_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        for (const QString &e : testsupport::engines())
            for (int kind : {0, 1})
                QTest::newRow(qPrintable(e + (kind ? u":out"_s : u":in"_s))) << e << kind;
    }
    // w saves Y1 and Y2. The other connection then loads that header by id and deletes it through
    // StockBillStore, so the window still shows a document that no longer exists.
    void documentDeletedElsewhereKeepsLines() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic other;
        QVERIFY(other.ConnectDB(book.connString()));
        QVERIFY(addMan());
        for (const QString &b : {u"Y1"_s, u"Y2"_s, u"Y3"_s}) {
            QVERIFY(addProduct(b));
            if (kind == 1)
                QVERIFY(run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) "
                            "SELECT ProductNO, 1, ID, 100 FROM tabProduct WHERE ProductNO = ?"_s,
                            {b}));
        }
        std::unique_ptr<TfrmStockBill> w;
        if (kind == 0)
            w = std::make_unique<TfrmDuctIn>(ctx());
        else
            w = std::make_unique<TfrmDuctInBack>(ctx());
        for (const QString &code : {u"Y1"_s, u"Y2"_s})
            offer(w.get(), code);
        endHandOver(*w);
        QVERIFY(w->saveBill());
        const QString number = w->numberBox()->text();
        StockBillStore elsewhere(other, kind ? StockBillStore::StockOut : StockBillStore::StockIn);
        BillHeader saved;
        QVERIFY(elsewhere.loadHeader(StockBillStore::Seek::ById, w->currentId(), &saved));
        QString why;
        QCOMPARE(elsewhere.deleteBill(saved, &why), StockBillStore::Outcome::Done);
        // The clerk corrects the remark of the shown document and saves.
        w->remarkBox()->setText(u"改过"_s);
        msgs.clear();
        QVERIFY(!w->saveBill());
        QCOMPARE(msgs.texts(), QStringList{u"单据已被其他用户删除，没有保存！"_s});
        // The refused save writes nothing: no header and no lines, on either kind.
        QCOMPARE(count(u"tabDuctIn"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s), 0);
        QVERIFY(w->isNewBill());
        QCOMPARE(w->lines().size(), 2);
        // Every kept line is back in state 1, the same state freshly accepted lines have, so the
        // next save writes them again.
        for (const RepairRecordsub &l : w->lines())
            QCOMPARE(l.state, 1);
        QVERIFY(w->saveBill());
        QCOMPARE(count(u"tabDuctIn"_s, u"InComeNo = ? AND Remark = '改过'"_s, {number}), 1);
        QCOMPARE(count(u"TabStoreDuct"_s), 2);
        // A stock-in writes both items into stock again. A stock-out removes them again from the
        // three stocked items, which leaves only Y3.
        QCOMPARE(count(u"tabStorage"_s), kind ? 1 : 2);
    }

    // A whole hand-over checked in batches gives the lines and refusals, in the same order and
    // with the same texts, that single scans give.
    void batchHandOverMatchesSingleScans_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("barcodes");
        // The list mixes repeats (R1, R2, ZZZ), a blank, a null string, a padded R5, GHOST (in
        // stock but with no product row), and r6 next to R6, so batch handling must match single
        // scans on case and order too.
        const QStringList mixed = {u"R1"_s, u"R2"_s,    u"ZZZ"_s,  u"R3"_s,      u"R4"_s,
                                   u"R1"_s, u" "_s,     QString(), u"\tR5 \n"_s, u"ZZZ"_s,
                                   u"R2"_s, u"GHOST"_s, u"r6"_s,   u"R6"_s,      u"R5"_s};
        // Past one batch: registered, unregistered and in stock items spread over 2,500.
        QStringList large;
        // i % 7 == 3 gives unregistered codes, for example i = 3 gives NOPE3. The rest wrap at
        // 2200, so i = 4 and i = 2204 both give L4, a duplicate within the list.
        for (int i = 0; i < 2500; ++i)
            large << (i % 7 == 3 ? u"NOPE%1"_s.arg(i) : u"L%1"_s.arg(i % 2200));
        for (const QString &e : testsupport::engines())
            for (int kind : {0, 1}) {
                const QString k = e + (kind ? u":out:"_s : u":in:"_s);
                QTest::newRow(qPrintable(k + u"mixed"_s)) << e << kind << mixed;
                QTest::newRow(qPrintable(k + u"blanks only"_s)) << e << kind << QStringList{u""_s, u" \t"_s};
                QTest::newRow(qPrintable(k + u"one"_s)) << e << kind << QStringList{u"R2"_s};
                QTest::newRow(qPrintable(k + u"more than one batch"_s)) << e << kind << large;
            }
    }
    // Fixture: R4 is marked out, R2 and R5 are in stock at place 1, R3 is in stock at the other
    // place, and GHOST is a stock row whose ProductID 99 has no product.
    void batchHandOverMatchesSingleScans() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QStringList, barcodes);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString other = addPlace(u"二号库"_s);
        for (const QString &b : {u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s, u"R5"_s, u"R6"_s})
            QVERIFY(addProduct(b));
        QVERIFY(run(u"UPDATE tabProduct SET isOut = 1 WHERE ProductNO = 'R4'"_s));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('R2', 1, 2, 100)"_s));
        QVERIFY(
            run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('R3', ?, 3, 100)"_s,
                {other.toInt()}));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('GHOST', 1, 99, 1)"_s));
        QVERIFY(run(
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) VALUES ('R5', 1, 5, 100)"_s));
        // The large fixture: every third L item registered and in stock, every other one registered.
        QVERIFY(run(
            u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, chishu, isOut) "
            "SELECT 'L' || CAST(n AS VARCHAR(10)), '线轴', '个', 100, 0 FROM (WITH RECURSIVE c(n) AS "
            "(SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 2199) SELECT n FROM c) t WHERE n % 2 = 0"_s));
        QVERIFY(
            run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber) "
                "SELECT ProductNO, 1, ID, 100 FROM tabProduct WHERE ProductNO LIKE 'L%' AND ID % 3 = 0"_s));

        const auto window = [kind]() -> std::unique_ptr<TfrmStockBill> { return makeWindow(kind); };
        auto batch = window();
        auto single = window();
        // Two separate hand-overs, both opened with BeginHandOver. One receives the whole list
        // through AcceptBarcodes, the other one code at a time through AcceptBarcode, so any
        // difference comes only from the batch path.
        HandOver batchHandOver(u"1"_s);
        batch->BeginHandOver(batchHandOver);
        batch->AcceptBarcodes(barcodes, batchHandOver);
        HandOver singleHandOver(u"1"_s);
        single->BeginHandOver(singleHandOver);
        for (const QString &b : std::as_const(barcodes))
            single->AcceptBarcode(b, singleHandOver);

        // Turns each model row into texts so the grids can be compared cell by cell, without
        // caring about the variant types.
        const auto cells = [](const TfrmStockBill &w) {
            QList<QStringList> rows;
            for (const QVariantList &row : w.model().lineRows()) {
                QStringList texts;
                for (const QVariant &v : row)
                    texts << v.toString();
                rows << texts;
            }
            return rows;
        };
        QCOMPARE(cells(*batch), cells(*single));
        QCOMPARE(batchHandOver.refusals(), singleHandOver.refusals());
        // The product and place ids are compared as well, since they are kept on the lines, not in
        // the cells shown.
        for (int i = 0; i < batch->lines().size(); ++i) {
            QCOMPARE(batch->lines()[i].productId, single->lines()[i].productId);
            QCOMPARE(batch->lines()[i].placeId, single->lines()[i].placeId);
            QCOMPARE(batch->lines()[i].state, 1);
        }
        // For the longer lists, both outcomes must occur. This keeps two empty results from
        // passing the comparison above.
        if (barcodes.size() > 2) {
            QVERIFY(!batch->lines().isEmpty());
            QVERIFY(!batchHandOver.refusals().isEmpty());
        }
        // Refusals are only collected during a hand-over; neither path shows a box.
        QVERIFY(msgs.shown.isEmpty());
    }

    // Tiled windows are short: the header card scrolls instead of squeezing its fields, and its
    // fields can be reached.
    void shortWindowScrollsTheHeaderCard_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("in") << 0;
        QTest::newRow("out") << 1;
    }
    void shortWindowScrollsTheHeaderCard() {
        QFETCH(int, kind);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        auto w = makeWindow(kind);
        // A roomy size first, to record the remark box's natural height and to see that the card
        // needs no scrolling.
        w->resize(640, 480);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const int fieldHeight = w->remarkBox()->height();
        auto *scroll = w->findChild<QScrollArea *>(u"cardScroll"_s);
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0); // room enough: the whole card shows
        // At a height of 170 the card no longer fits. processEvents lets the layout run before the
        // scroll range is read.
        w->resize(640, 170);
        QApplication::processEvents();
        QVERIFY(scroll->isAncestorOf(w->clientBox()));
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QCOMPARE(w->remarkBox()->height(), fieldHeight); // not squeezed
        // Scrolling to the last field must bring it into view, while the grid below keeps some
        // height.
        scroll->ensureWidgetVisible(w->remarkBox());
        QApplication::processEvents();
        QVERIFY(!w->remarkBox()->visibleRegion().isEmpty());
        QVERIFY(w->tlSaleItem()->height() > 0);
    }

    void priorAndNextStates() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        // Three stock-ins, RK-X-1 to RK-X-3, plus one stock-out header that navigation in the
        // stock-in window has to skip.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                        "VALUES (0, 1, 1, ?, '2026-01-0%1', ?)"_s.arg(i),
                        {u"RK-X-%1"_s.arg(i), i}));
        QVERIFY(run(u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                    "VALUES (1, 2, 1, 'CK-X-1', '2026-01-09', 9)"_s));
        TfrmDuctIn w(ctx());
        QToolButton *prior = w.button(u"tbPrior"_s);
        QToolButton *next = w.button(u"tbNext"_s);
        // From a new document, prior goes to the newest stock-in. Arriving at either end leaves
        // both buttons enabled; only one more press, which stays put, disables that direction.
        const QList<std::pair<QToolButton *, QString>> steps = {
            {prior, u"RK-X-3"_s}, {prior, u"RK-X-2"_s}, {prior, u"RK-X-1"_s}, {prior, u"RK-X-1"_s},
            {next, u"RK-X-2"_s},  {next, u"RK-X-3"_s},  {next, u"RK-X-3"_s}};
        const QList<std::pair<bool, bool>> enabled = {{true, true}, {true, true}, {true, true}, {false, true},
                                                      {true, true}, {true, true}, {true, false}};
        for (int i = 0; i < steps.size(); ++i) {
            steps[i].first->click();
            QCOMPARE(w.numberBox()->text(), steps[i].second);
            QCOMPARE(prior->isEnabled(), enabled[i].first);
            QCOMPARE(next->isEnabled(), enabled[i].second);
            QVERIFY(!w.isNewBill());
        }
        // The date box follows the shown header, here RK-X-3's date, after the final presses.
        QCOMPARE(w.dateBox()->date(), QDate(2026, 1, 3));
        QVERIFY(msgs.shown.isEmpty());
    }

    // The columns are the scripted answer, whether the number is cleared first, the expected
    // header count (receive() already wrote one), whether the window moved to a saved document,
    // and how many times Q2 appears in tabGetTxt.
    void askSaveAnswers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("breakNumber");
        QTest::addColumn<int>("savedHeaders");
        QTest::addColumn<bool>("movedOn");
        QTest::addColumn<int>("heldBack");
        QTest::newRow("yes saves and moves on") << int(QMessageBox::Yes) << false << 2 << true << 0;
        // A refused save still lets the navigation go on, so the document's lines are dropped
        // without being written.
        QTest::newRow("yes with a refused save still moves on")
            << int(QMessageBox::Yes) << true << 1 << true << 0;
        // No and Cancel both reset the document: Q2 goes back to tabGetTxt and the window stays on
        // an empty new document.
        QTest::newRow("no resets and stays") << int(QMessageBox::No) << false << 1 << false << 1;
        QTest::newRow("cancel resets and stays") << int(QMessageBox::Cancel) << false << 1 << false << 1;
    }
    void askSaveAnswers() {
        QFETCH(int, answer);
        QFETCH(bool, breakNumber);
        QFETCH(int, savedHeaders);
        QFETCH(bool, movedOn);
        QFETCH(int, heldBack);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"Q1"_s));
        QVERIFY(addProduct(u"Q2"_s));
        receive({u"Q1"_s});
        TfrmDuctIn w(ctx());
        accept(w, u"Q2"_s);
        endHandOver(w);
        if (breakNumber)
            w.numberBox()->clear();
        msgs.clear();
        // The reply is queued before the call; the question box takes it instead of waiting for a
        // user.
        msgs.answers.enqueue(QMessageBox::StandardButton(answer));
        w.priorBill();
        QCOMPARE(msgs.shown.first().text, u"单据发生变化，是否保存？"_s);
        QCOMPARE(msgs.shown.first().icon, QMessageBox::Question);
        QCOMPARE(msgs.shown.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(count(u"tabDuctIn"_s), savedHeaders);
        QCOMPARE(!w.isNewBill(), movedOn);
        QCOMPARE(count(u"tabGetTxt"_s, u"BarRecNo = 'Q2'"_s), heldBack);
        if (!movedOn) {
            QVERIFY(w.lines().isEmpty());
            QVERIFY(!w.isChanged());
        }
    }

    void resetGivesBarcodesBack() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"R1"_s));
        QVERIFY(addProduct(u"R2"_s));
        TfrmDuctIn w(ctx());
        accept(w, u"R1"_s);
        accept(w, u"R2"_s);
        endHandOver(w);
        // Resetting unsaved lines hands their barcodes back to tabGetTxt, and the grid and status
        // return to a new document.
        w.button(u"tbRetry"_s)->click();
        QCOMPARE(count(u"tabGetTxt"_s, u"BarRecNo IN ('R1', 'R2')"_s), 2);
        QVERIFY(w.lines().isEmpty());
        QCOMPARE(w.tlSaleItem()->model()->sourceRowCount(), 0);
        QCOMPARE(w.statusText(), u"状态: 新建记录单"_s);
        // An empty new document keeps a typed number.
        w.numberBox()->setText(u"RK-MINE"_s);
        // Resetting an empty new document keeps a number the clerk has typed, and it does not
        // count as a change.
        w.resetBill();
        QCOMPARE(w.numberBox()->text(), u"RK-MINE"_s);
        QVERIFY(!w.isChanged());
        // A saved document is loaded again.
        accept(w, u"R1"_s);
        endHandOver(w);
        QVERIFY(w.saveBill());
        w.remarkBox()->setText(u"改过"_s);
        QVERIFY(w.isChanged());
        // On a saved document, reset loads it again from the tables, so the typed remark
        // disappears.
        w.resetBill();
        QCOMPARE(w.remarkBox()->text(), QString());
        QVERIFY(!w.isChanged());
    }

    void deleteDocument() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"V1"_s));
        QVERIFY(addProduct(u"V2"_s));
        TfrmDuctIn w(ctx());
        // A new document: a fresh one, no question.
        accept(w, u"V1"_s);
        endHandOver(w);
        // A new document is dropped without a question, and its lines go with it.
        w.deleteBill();
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(w.lines().isEmpty());
        accept(w, u"V1"_s);
        accept(w, u"V2"_s);
        endHandOver(w);
        QVERIFY(w.saveBill());
        const QString number = w.numberBox()->text();
        // One item leaves stock: the delete refuses and changes nothing.
        {
            TfrmDuctInBack out(ctx());
            accept(out, u"V2"_s, u"1"_s);
            endHandOver(out);
            QVERIFY(out.saveBill());
        }
        msgs.clear();
        // Answering No to the confirmation leaves the stock-in header in place.
        msgs.answers.enqueue(QMessageBox::No);
        w.deleteBill();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认删除单号为: "_s + number + u" 的记录?"_s});
        QCOMPARE(count(u"tabDuctIn"_s, u"Flag = 0"_s), 1);
        msgs.clear();
        // With the default yes, the delete is refused because V2 has left stock. The refusal comes
        // as a Yes/No question, and the header and V1's stock row stay.
        w.deleteBill(); // default answer: yes
        QVERIFY(msgs.texts().last().startsWith(u"已经出库不能删除\n"_s));
        QCOMPARE(msgs.shown.last().icon, QMessageBox::Question);
        QCOMPARE(msgs.shown.last().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(count(u"tabDuctIn"_s, u"Flag = 0"_s), 1);
        QCOMPARE(count(u"tabStorage"_s), 1);
        QVERIFY(!w.isNewBill());
    }

    void deleteSavedLineAtOnce() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"L1"_s));
        QVERIFY(addProduct(u"L2"_s));
        TfrmDuctIn w(ctx());
        accept(w, u"L1"_s);
        accept(w, u"L2"_s);
        endHandOver(w);
        QVERIFY(w.saveBill());
        msgs.clear();
        // With no line focused the button deletes the first line of a saved document at once, with
        // no question. L1 leaves tabStorage and TabStoreDuct immediately, while the header remains
        // and the window is marked as changed.
        w.button(u"ToolButton4"_s)->click(); // no focused line: the first
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(w.lines().size(), 1);
        QCOMPARE(w.lines().first().BarCode, u"L2"_s);
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'L1'"_s), 0);
        QCOMPARE(count(u"TabStoreDuct"_s, u"BarCode = 'L1'"_s), 0);
        QVERIFY(w.isChanged());
        // Closing now asks; 否 resets and keeps the window, closing again asks nothing.
        w.show();
        msgs.answers.enqueue(QMessageBox::No);
        // The answer No resets the document, but close() still returns false, so the window stays
        // open; the second close finds nothing changed and asks nothing.
        QVERIFY(!w.close());
        QCOMPARE(msgs.texts(), QStringList{u"单据发生变化，是否保存？"_s});
        QVERIFY(!w.isChanged());
        QVERIFY(w.close());
        QCOMPARE(msgs.shown.size(), 1);
    }

    // A hand-over into a window showing a saved document starts a new one.
    void handOverStartsNewDocument() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"W1"_s));
        QVERIFY(addProduct(u"W2"_s));
        TfrmDuctIn w(ctx());
        accept(w, u"W1"_s);
        endHandOver(w);
        QVERIFY(w.saveBill());
        const QString saved = w.currentId();
        // Accepting into a window that shows a saved document starts a new one holding only W2,
        // while the saved document keeps its single line under its id.
        accept(w, u"W2"_s);
        QVERIFY(w.isNewBill());
        QCOMPARE(w.lines().size(), 1);
        QCOMPARE(count(u"TabStoreDuct"_s, u"PID = ?"_s, {saved.toInt()}), 1);
        QVERIFY(w.OpenBill(saved));
        QCOMPARE(w.lines().first().BarCode, u"W1"_s);
        // An id with no header makes OpenBill return false.
        QVERIFY(!w.OpenBill(u"999"_s));
    }

    // The stock-out's refusal names the warehouse shown in the window.
    void stockOutRefusalNamesShownWarehouse() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"K1"_s));
        const QString other = addPlace(u"二号库"_s);
        receive({u"K1"_s});
        TfrmDuctInBack w(ctx());
        // Index 1 is the warehouse just added. Offering from that place refuses K1, because
        // receive() put it into place 1, and the refusal names 二号库.
        w.placeBox()->setCurrentIndex(1);
        accept(w, u"K1"_s, other);
        QCOMPARE(handOver().refusals(), QStringList{u"二号库库存中没有相同的条码K1,该条码不能导入!"_s});
        w.placeBox()->setCurrentIndex(0);
        accept(w, u"K1"_s, u"1"_s);
        QCOMPARE(w.lines().size(), 1);
    }

    void stockOutWindowRoundTrip_data() { addEngineRows(); }
    void stockOutWindowRoundTrip() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"O1"_s, 30));
        QVERIFY(addProduct(u"O2"_s, 40));
        receive({u"O1"_s, u"O2"_s});
        TfrmDuctInBack w(ctx());
        accept(w, u"O1"_s, u"1"_s);
        endHandOver(w);
        // A saved stock-out removes the item's stock row and marks the product as out; the grid
        // shows the number stored with the product (30).
        QVERIFY(w.saveBill());
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'O1'"_s), 0);
        QCOMPARE(count(u"tabProduct"_s, u"ProductNO = 'O1' AND isOut = 1"_s), 1);
        QCOMPARE(w.tlSaleItem()->model()->value(0, u"pNumber"_s).toString(), u"30"_s);
        msgs.clear();
        w.deleteBill();
        // The first nine characters are the start of the delete question, whatever the number is.
        QCOMPARE(msgs.texts().first().left(9), u"是否确认删除单号为"_s);
        QVERIFY(w.isNewBill());
        // After the delete, O1 is back in stock with SupplyID 2, no product is marked out, and the
        // stock-out header is gone.
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = 'O1' AND SupplyID = 2"_s), 1);
        QCOMPARE(count(u"tabProduct"_s, u"isOut = 1"_s), 0);
        QCOMPARE(count(u"tabDuctIn"_s, u"Flag = 1"_s), 0);
    }

    // A statement that fails in a save or a delete: the engine's text in the statement error box,
    // then the window's own message; the document and the tables stay as they were.
    void failingStatementShowsBox_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        for (const QString &e : testsupport::engines())
            for (int kind : {0, 1}) {
                const QString k = kind ? u"out"_s : u"in"_s;
                QTest::newRow(qPrintable(e + u':' + k + u":save"_s)) << e << kind << "save"
                                                                     << "数据保存失败,单据没有保存!";
                QTest::newRow(qPrintable(e + u':' + k + u":delete"_s)) << e << kind << "delete"
                                                                       << "删除失败,单据没有改变!";
            }
    }
    // On a save the failure hits the insert of Z2, the second line, after the first line's
    // statements have run. On a delete the document is saved first and the header delete fails.
    // The counts are taken after the failure is set up, so any partial write would show.
    void failingStatementShowsBox() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, step);
        QFETCH(QString, message);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"Z1"_s));
        QVERIFY(addProduct(u"Z2"_s));
        if (kind == 1)
            receive({u"Z1"_s, u"Z2"_s});
        auto w = makeWindow(kind);
        offer(w.get(), u"Z1"_s);
        offer(w.get(), u"Z2"_s);
        endHandOver(*w);
        if (step == QLatin1String("save")) {
            QVERIFY(injectFailure(u"TabStoreDuct"_s, u"INSERT"_s, u"BarCode"_s, u"Z2"_s));
        } else {
            QVERIFY(w->saveBill());
            QVERIFY(injectFailure(u"tabDuctIn"_s, u"DELETE"_s));
        }
        const int headers = count(u"tabDuctIn"_s);
        const int stock = count(u"tabStorage"_s);
        const int lines = count(u"TabStoreDuct"_s);
        msgs.clear();
        if (step == QLatin1String("save"))
            QVERIFY(!w->saveBill());
        else
            w->deleteBill();                                     // the question's default answer: yes
        // A delete asks its question first, so the statement error box is the second box shown
        // there.
        const int first = step == QLatin1String("save") ? 0 : 1; // after the question
        QCOMPARE(msgs.shown.size(), first + 2);
        QCOMPARE(msgs.shown.at(first).title, u"Sql语句执行错误"_s);
        QCOMPARE(msgs.shown.at(first).icon, QMessageBox::Critical);
        QVERIFY2(msgs.shown.at(first).text.contains(u"injected failure"_s),
                 qPrintable(msgs.shown.at(first).text));
        QCOMPARE(msgs.shown.at(first + 1).text, message);
        QCOMPARE(msgs.shown.at(first + 1).icon, QMessageBox::Warning);
        QCOMPARE(count(u"tabDuctIn"_s), headers);
        QCOMPARE(count(u"tabStorage"_s), stock);
        QCOMPARE(count(u"TabStoreDuct"_s), lines);
        // A failed save leaves a new, still changed document; a failed delete keeps the saved
        // document shown. Both keep their two lines.
        QCOMPARE(w->isNewBill(), step == QLatin1String("save"));
        QCOMPARE(w->lines().size(), 2);
        QVERIFY(step == QLatin1String("delete") || w->isChanged());
    }

    // A saved document's save reaches its header only.
    void savedDocumentSaveUpdatesHeaderOnly() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"U1"_s));
        const QString other = addPlace(u"二号库"_s);
        TfrmDuctIn w(ctx());
        accept(w, u"U1"_s);
        endHandOver(w);
        QVERIFY(w.saveBill());
        // The tabAuthor sum is read after the first save; a header-only save must not move it.
        const int counter = scalar(u"SELECT SUM(AuthorNum) FROM tabAuthor"_s).toInt();
        w.placeBox()->setCurrentIndex(1);
        w.remarkBox()->setText(u"换库"_s);
        QVERIFY(w.isChanged());
        QVERIFY(w.saveBill());
        // The header takes the new place and remark, while the line and stock rows keep place 1,
        // and no second header appears.
        QCOMPARE(scalar(u"SELECT PlaceID FROM tabDuctIn"_s).toString(), other);
        QCOMPARE(scalar(u"SELECT Remark FROM tabDuctIn"_s).toString(), u"换库"_s);
        QCOMPARE(scalar(u"SELECT PlaceID FROM TabStoreDuct"_s).toInt(), 1);
        QCOMPARE(scalar(u"SELECT PlaceID FROM tabStorage"_s).toInt(), 1);
        QCOMPARE(count(u"tabDuctIn"_s), 1);
        QCOMPARE(scalar(u"SELECT SUM(AuthorNum) FROM tabAuthor"_s).toInt(), counter);
        QVERIFY(!w.isChanged());
    }

    // Deleting a stock-out whose item was received again would put it in stock twice.
    void stockOutDeleteRefusedWhenBackInStock() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(addProduct(u"Y1"_s));
        receive({u"Y1"_s});
        TfrmDuctInBack out(ctx());
        accept(out, u"Y1"_s, u"1"_s);
        endHandOver(out);
        QVERIFY(out.saveBill());
        // Y1 is received again after going out, so deleting the stock-out would bring back a stock
        // row that already exists.
        receive({u"Y1"_s});
        QCOMPARE(count(u"tabStorage"_s), 1);
        msgs.clear();
        out.deleteBill();
        QVERIFY(msgs.texts().last().startsWith(u"条码Y1已经重新入库,不能删除!\n"_s));
        QCOMPARE(msgs.shown.last().icon, QMessageBox::Warning);
        // Deleting the line is refused as well, and shows the third box since the clear. Stock,
        // header and line stay.
        out.deleteLine();
        QCOMPARE(msgs.shown.size(), 3);
        QCOMPARE(count(u"tabStorage"_s), 1);
        QCOMPARE(count(u"tabDuctIn"_s, u"Flag = 1"_s), 1);
        QCOMPARE(out.lines().size(), 1);
    }

    void clientLookup() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('9', '华丰纺织', 1)"_s));
        TfrmDuctIn w(ctx());
        w.show();
        // The default client plus 华丰纺织.
        QCOMPARE(w.clientBox()->count(), 2);
        // Return after a fragment picks the item that contains it and moves the focus on to the
        // remark box.
        w.clientBox()->setEditText(u"丰纺"_s);
        QTest::keyClick(w.clientBox()->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.clientBox()->currentIndex(), 1);
        QCOMPARE(w.clientBox()->currentText(), u"华丰纺织"_s);
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.remarkBox()));
        w.clientBox()->setEditText(u"没有这个"_s);
        // Text that matches no item stays as typed.
        QTest::keyClick(w.clientBox()->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.clientBox()->currentText(), u"没有这个"_s);
    }

    void printSavedStockInToPdf() {
        const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        // The template is copied into the book's DB folder, where the printer reads it.
        QDir().mkpath(book.home().path() + u"DB"_s);
        QVERIFY(QFile::copy(testsupport::binDir() + u"/DB/采购入库单.frf"_s,
                            book.home().path() + u"DB/采购入库单.frf"_s));
        QStringList barcodes;
        // 45 codes, PR0001 to PR0045, padded to four digits, priced 11 to 55.
        for (int i = 1; i <= 45; ++i) { // more than one page
            barcodes << u"PR%1"_s.arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(addProduct(barcodes.last(), 10 + i));
        }
        TfrmDuctIn w(ctx());
        for (const QString &b : barcodes)
            accept(w, b);
        endHandOver(w);
        QVERIFY(w.saveBill());
        const QString pdf = book.home().path() + u"bill.pdf"_s;
        QString error;
        QVERIFY2(BillPrinter::printPdf(w.templatePath(), w.printData(), pdf, &error), qPrintable(error));
        QProcess p;
        // -layout keeps the columns apart, and "-" sends the text to standard output.
        p.start(pdftotext, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(p.waitForFinished(30000));
        // Radical forms such as U+2F0A for 入 read as the common characters.
        QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QVERIFY2(text.contains(w.numberBox()->text()), qPrintable(text.left(400)));
        QVERIFY(text.contains(u"1普通供应商"_s));
        for (const QString &b : barcodes)
            QVERIFY2(text.contains(b), qPrintable(b));
        // The sum of 11..55 over 45 items: (11 + 55) * 45 / 2 = 1485.
        const int total = (11 + 55) * 45 / 2;
        QVERIFY(text.contains(QString::number(total)));
    }

    void printRefusals() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        TfrmDuctInBack w(ctx());
        // No template is copied into this book, so printing stops at the template check.
        w.printBill();
        // The preview needs no printer: the missing template is what speaks.
        QCOMPARE(msgs.texts(), QStringList{u"报表模板文件不存在!"_s});
    }

    // The window's keys reach their commands with the focus in the line grid, inside the main
    // window; Ctrl+Z is also a main-window command, and the document's key wins while it has the
    // focus.
    void keysReachCommandsFromTheGrid_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("Ctrl+S") << "Ctrl+S"
                                << "tbOk";
        QTest::newRow("Ctrl+Z") << "Ctrl+Z"
                                << "tbRetry";
        QTest::newRow("F3") << "F3"
                            << "tbPrior";
        QTest::newRow("F4") << "F4"
                            << "tbNext";
        QTest::newRow("Ctrl+P") << "Ctrl+P"
                                << "tbPreview";
    }
    void keysReachCommandsFromTheGrid() {
        QFETCH(QString, key);
        QFETCH(QString, button);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        // Registered before the main window is built, so openCommand can find "DuctIn".
        registerDocumentWindows();
        TfrmMain frm(book.dm());
        frm.show();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        auto *in = qobject_cast<TfrmDuctIn *>(frm.openCommand(u"DuctIn"_s));
        QVERIFY(in);
        QToolButton *target = in->button(button);
        QVERIFY(target);
        // A freshly opened window may disable some buttons, and a disabled button would swallow
        // the key unseen.
        target->setEnabled(true); // a disabled button ignores its key
        QSignalSpy clicked(target, &QToolButton::clicked);
        in->tlSaleItem()->setFocus();
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The focus may sit on a child of the grid, such as its view, so a descendant counts too.
        QVERIFY(in->tlSaleItem() == focus || in->tlSaleItem()->isAncestorOf(focus));
        const int windows = int(frm.mdiArea()->subWindowList().size());
        // Only the first key combination of the sequence is sent, for example Ctrl with S.
        const QKeyCombination combo = QKeySequence(key)[0];
        QTest::keyClick(focus, combo.key(), combo.keyboardModifiers());
        QCOMPARE(clicked.size(), 1);
        // Ctrl+Z is also a main-window command. An unchanged subwindow count shows that only the
        // document's button took the key.
        QCOMPARE(frm.mdiArea()->subWindowList().size(), windows); // no main-window command ran
        // Resetting an empty document says nothing.
        if (key == QLatin1String("Ctrl+Z"))
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    void mainWindowOpensEachWindowOnce() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        registerDocumentWindows();
        TfrmMain frm(book.dm());
        QWidget *in = frm.openCommand(u"DuctIn"_s);
        QVERIFY(qobject_cast<TfrmDuctIn *>(in));
        // A second open returns the same window, which is also what GetFrmDuctIn reports.
        QCOMPARE(frm.openCommand(u"DuctIn"_s), in);
        QCOMPARE(frm.GetFrmDuctIn(), in);
        auto *frame = qobject_cast<QMdiSubWindow *>(in->parentWidget());
        QVERIFY(frame);
        // Maximizing may take effect only after events run, so the check retries.
        QTRY_VERIFY(frame->isMaximized());
        QWidget *out = frm.openCommand(u"DuctInBack"_s);
        QVERIFY(qobject_cast<TfrmDuctInBack *>(out));
        QCOMPARE(frm.GetFrmDuctInBack(), out);
    }
};

QTEST_MAIN(TstDocumentWindows)
#include "tst_documentwindows.moc"
