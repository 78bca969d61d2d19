// The production requisition and return windows as a user drives them (offscreen, scripted
// answers): hand-over, the warehouse lock, save checks in their order, save and reload, the
// change test, deletes and their refusals, and the prints read back from PDF.
#include "billprinter.h"
#include "docfixture.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmleadout.h"
#include "tfrmsendout.h"
#include "tfrmshwerrmsg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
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

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

// Left-pads text with '0' up to width; longer text is not cut. For example, zeros("12", 4) gives
// "0012" and zeros("12.5", 8) gives "000012.5".
QString zeros(const QString &text, int width) {
    return QStringLiteral("%1").arg(text, width, QLatin1Char('0'));
}

// A composite barcode: supplier account 12, contract, product code, quantity, spare field.
QString composite(const QString &code, const QString &qty, const QString &contract = u"HT000001"_s) {
    // Builds 4 + 8 + 8 + 8 + 4 = 32 characters; composite("P1", "3") gives "0012" + "HT000001" +
    // "000000P1" + "00000003" + "0000".
    return zeros(u"12"_s, 4) + zeros(contract, 8) + zeros(code, 8) + zeros(qty, 8) + u"0000"_s;
}

// Items in stock in warehouse `placeId`, each its own product, whose product code
// (tabProduct.BarCode) is `code` + its position; the supplier with account code 12 exists.
bool stockItems(const QStringList &barcodes, int placeId = 1, const QString &code = u"P"_s) {
    // The supplier is inserted only when no client has account 12 yet, so repeated calls in one
    // test share a single supplier row.
    if (count(u"tabClient"_s, u"AccountNo = '12'"_s) == 0 &&
        !run(
            u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', '供应商甲', 1, '12')"_s))
        return false;
    const QString supplier = scalar(u"SELECT ID FROM tabClient WHERE AccountNo = '12'"_s).toString();
    for (int i = 0; i < barcodes.size(); ++i) {
        // The i-th item is added with 10 + i, which the stock insert reads back through chishu as
        // SNumber (11 for the second item); its product code is code + (i + 1), such as P1 and P2.
        // The first failure returns false and leaves earlier items in place.
        if (!addProduct(barcodes[i], 10 + i) ||
            !run(u"UPDATE tabProduct SET BarCode = ? WHERE ProductNO = ?"_s,
                 {QString(code + QString::number(i + 1)), barcodes[i]}) ||
            !run(
                u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                u"ContractNo) "
                u"SELECT ProductNO, ?, ID, chishu, ?, '2026-02-03', 'HT-OLD' FROM tabProduct WHERE ProductNO = ?"_s,
                {placeId, supplier.toInt(), barcodes[i]}))
            return false;
    }
    return true;
}

// Fills every header text field the save checks; later assertions read 李四 and 王五 back from a
// reloaded bill.
void fillHeader(TfrmProductionBill &w) {
    w.contractBox()->setText(u"PRJ-7"_s);
    w.wrkNoBox()->setText(u"绕线"_s);
    w.wrkGrpBox()->setText(u"王五"_s);
    w.getManBox()->setText(u"李四"_s);
    w.giveManBox()->setText(u"admin"_s);
    w.remarkBox()->setText(u"加急"_s);
}

// Runs pdftotext in layout mode with output to stdout. If it has not finished within 30 s, the
// result is empty, so every later contains check fails.
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"pdftotext"_s), {u"-layout"_s, pdf, u"-"_s});
    if (!p.waitForFinished(30000))
        return {};
    // Radical forms such as U+2F0A for 入 read as the common characters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstProductionWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears hand-over state before each test function, so none inherits it from the one before.
    void init() { clearHandOver(); }

    void windowsShowTheirCards() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TfrmLeadOut lead(ctx());
        TfrmSendOut send(ctx());
        QCOMPARE(lead.windowTitle(), u"生产领料单"_s);
        QCOMPARE(send.windowTitle(), u"生产退料单"_s);
        QCOMPARE(lead.button(u"tbOk"_s)->toolTip(), u"确认生产领料单(Ctrl+S)"_s);
        QCOMPARE(lead.button(u"tbRetry"_s)->toolTip(), u"生产领料单重置(Ctrl+Z)"_s);
        QCOMPARE(send.button(u"tbCancle"_s)->toolTip(), u"删除生产退料单"_s);
        QVERIFY(!lead.button(u"ToolButton4"_s));
        QVERIFY(lead.findChild<QLineEdit *>(u"edtGiveMan"_s));
        QVERIFY(lead.findChild<QLineEdit *>(u"edtWrkNo"_s));
        QCOMPARE(lead.numberBox()->text(), QString()); // typed by the user
        auto *tabs = lead.findChild<QTabWidget *>(u"PageControl1"_s);
        QVERIFY(tabs->isTabVisible(1));
        QCOMPARE(tabs->tabText(1), u"数量表 "_s);
        QCOMPARE(lead.tlSaleItem()->model()->columnCount(), 7);
        QCOMPARE(lead.statusText(), u"状态: 新建记录单"_s);
        // Each card is laid out before its scroll area takes it: shown, it is whole, no scrolling.
        for (TfrmProductionBill *w :
             {static_cast<TfrmProductionBill *>(&lead), static_cast<TfrmProductionBill *>(&send)}) {
            auto *card = w->findChild<QScrollArea *>(u"cardScroll"_s);
            QVERIFY(card && card->widget());
            // A fixed window size gives the card a known height to compare against its content.
            w->resize(1366, 700);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            // The viewport must be at least as tall as the card's size hint, and the vertical
            // scroll bar's maximum of 0 confirms there is nothing to scroll.
            QVERIFY2(card->height() >= card->widget()->sizeHint().height(),
                     qPrintable(u"%1 < %2"_s.arg(card->height()).arg(card->widget()->sizeHint().height())));
            QCOMPARE(card->verticalScrollBar()->maximum(), 0);
            w->hide();
        }
        QVERIFY(msgs.shown.isEmpty());
    }

    // The save's checks in each kind's order: every field from the row's on is broken, and the
    // row's own message is the one shown, with the focus in its field.
    void saveRefusalsInOrder_data() {
        // kind 0 is the requisition and 1 the return; step indexes the kind's check order below,
        // with -1 meaning a bill without lines; an empty focus is not checked.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString taken = u"已有相同的单号存在,请输入新的单号!"_s;
        auto row = [](const char *name, int kind, int step, const QString &message, const char *focus) {
            QTest::newRow(name) << kind << step << message << QString::fromLatin1(focus);
        };
        row("requisition: no lines", 0, -1, u"单据无明细不需要保存!"_s, "");
        row("requisition: no number", 0, 0, u"单号不能为空!"_s, "BillEdtNo");
        row("requisition: return's number", 0, 1, taken, "BillEdtNo");
        row("requisition: no project", 0, 2, u"工程编号不能为空！"_s, "edtContractNo");
        row("requisition: no requisitioner", 0, 3, u"领料人不能为空"_s, "edtGetMan");
        // The hand-over has locked the requisition's warehouse box: it cannot take the focus.
        row("requisition: no warehouse", 0, 4, u"仓库不能为空!"_s, "");
        row("return: no lines", 1, -1, u"单据无明细不需要保存!"_s, "");
        row("return: no number", 1, 0, u"单号不能为空!"_s, "BillEdtNo");
        row("return: no project", 1, 1, u"工程编号不能为空！"_s, "edtContractNo");
        row("return: no keeper", 1, 2, u"退料班组不能为空！"_s, "edtWrkGrp");
        row("return: no maker", 1, 3, u"收料人不能为空！"_s, "edtGiveMan");
        row("return: no returner", 1, 4, u"退料人不能为空！"_s, "edtGetMan");
        row("return: requisition's number", 1, 5, taken, "BillEdtNo");
        row("return: no warehouse", 1, 6, u"仓库不能为空!"_s, "comboPlace");
    }
    // Builds one window of the kind with a single line (unless step is -1), makes every header
    // valid, then breaks the checks from step on and expects exactly that step's warning.
    void saveRefusalsInOrder() {
        QFETCH(int, kind);
        QFETCH(int, step);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(stockItems({u"S1"_s}));
        // A number the other kind has taken.
        QVERIFY(run(
            u"INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, WholeNo) VALUES (?, 1, 'TAKEN-1', "
            u"'2026-01-01', 99)"_s,
            {1 - kind}));
        std::unique_ptr<TfrmProductionBill> w;
        if (kind == 0)
            w = std::make_unique<TfrmLeadOut>(ctx());
        else
            w = std::make_unique<TfrmSendOut>(ctx());
        w->show();
        // With step 0 or more the bill gets one line: the requisition takes S1 from warehouse 1;
        // for the return, all stock is deleted before it accepts a composite whose product code P1
        // is S1's.
        if (step >= 0) {
            if (kind == 0) {
                accept(*w, u"S1"_s, u"1"_s);
            } else {
                QVERIFY(run(u"DELETE FROM tabStorage"_s));
                accept(*w, composite(u"P1"_s, u"3"_s));
            }
            endHandOver(*w);
            QCOMPARE(w->lines().size(), 1);
        }
        w->numberBox()->setText(u"NEW-1"_s);
        fillHeader(*w);
        // The checks of the kind, in order; from the row's step on each is broken.
        using Break = std::function<void()>;
        // A number of only spaces is expected to count as empty.
        const Break noNumber = [&] { w->numberBox()->setText(u"  "_s); };
        const Break takenNumber = [&] { w->numberBox()->setText(u"taken-1"_s); };
        const Break noProject = [&] { w->contractBox()->clear(); };
        const Break noKeeper = [&] { w->wrkGrpBox()->clear(); };
        const Break noMaker = [&] { w->giveManBox()->clear(); };
        const Break noPerson = [&] { w->getManBox()->clear(); };
        const Break noPlace = [&] { w->placeBox()->setCurrentIndex(-1); };
        // These lists follow the data rows' order, such as requisition step 3 being the
        // requisitioner and return step 5 the taken number.
        const QList<Break> order =
            kind == 0 ? QList<Break>{noNumber, takenNumber, noProject, noPerson, noPlace}
                      : QList<Break>{noNumber, noProject, noKeeper, noMaker, noPerson, takenNumber, noPlace};
        const int takenAt = kind == 0 ? 1 : 5;
        // Every check from step to the end is broken, so the earlier checks pass and the first
        // failure is the step's own. For kind 1 step 2, keeper, maker, returner, number and
        // warehouse are broken. At step 0 the taken-number break is skipped, since it would
        // overwrite the blank number.
        for (int i = qMax(step, 0); i < order.size() && step >= 0; ++i)
            if (!(step == 0 && i == takenAt)) // the number box holds one of the two
                order[i]();
        // The header count before the refused save must be unchanged after it, and the bill must
        // still be new.
        const int headers = count(u"tabDuctOut"_s);
        msgs.clear();
        QVERIFY(!w->saveBill());
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(msgs.shown.first().title, u"系统提示"_s);
        if (!focus.isEmpty())
            QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
        QCOMPARE(count(u"tabDuctOut"_s), headers);
        QVERIFY(w->isNewBill());
    }

    // The requisition window from hand-over to delete, on both engines.
    void requisitionWindowRoad_data() { addEngineRows(); }
    void requisitionWindowRoad() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString place2 = addPlace(u"二号仓库"_s);
        QVERIFY(stockItems({u"L1"_s, u"L2"_s, u"L3"_s}));
        // ELSEWHERE is stocked only in the second warehouse, with product code Q1.
        QVERIFY(stockItems({u"ELSEWHERE"_s}, place2.toInt(), u"Q"_s));
        // Counts warehouse-1 rows with contract HT-OLD (the three L items) to compare after the
        // delete puts them back.
        const QStringList before = {
            scalar(u"SELECT COUNT(*) FROM tabStorage WHERE PlaceID = 1 AND ContractNo = 'HT-OLD'"_s)
                .toString()};
        TfrmLeadOut w(ctx());
        QString errorText;
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
            errorText = d.moError()->toPlainText();
            return 0;
        });
        // A hand-over for warehouse 1, which the refusal text names 主仓库.
        HandOver handOver(u"1"_s);
        w.BeginHandOver(handOver);
        // " L2 " is expected to be trimmed and the second L1 to add no line; ELSEWHERE is refused,
        // leaving three lines.
        w.AcceptBarcodes({u"L1"_s, u" L2 "_s, u"L1"_s, u"ELSEWHERE"_s, u"L3"_s}, handOver);
        w.EndHandOver(handOver);
        QCOMPARE(w.lines().size(), 3);
        QCOMPARE(handOver.refusals(), QStringList{u"仓库[主仓库]中没有条码为：ELSEWHERE的商品"_s});
        QVERIFY(errorText.contains(u"0、仓库[主仓库]中没有条码为：ELSEWHERE的商品"_s));
        // The warehouse stays as the hand-over chose it.
        QVERIFY(!w.placeBox()->isEnabled());
        QCOMPARE(w.tlSaleItem()->model()->value(0, u"SupplierName"_s).toString(), u"供应商甲"_s);
        QCOMPARE(w.tlNumItem()->model()->rowCount(), 3);
        // The second line carries L2's stock quantity, 11, held as 110000.
        QCOMPARE(w.lines()[1].quantity, qint64(110000));
        QCOMPARE(w.statusText(), u"查阅历史"_s);
        QVERIFY(w.isChanged());

        w.numberBox()->setText(u"LL-7"_s);
        fillHeader(w);
        msgs.clear();
        QVERIFY(w.saveBill());
        QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
        QVERIFY(!w.isNewBill());
        QVERIFY(w.numberBox()->isReadOnly());
        QVERIFY(!w.isChanged());
        // Saving removes all three items from warehouse-1 stock and writes three detail rows with
        // negative pNumber.
        QCOMPARE(count(u"tabStorage"_s, u"PlaceID = 1"_s), 0);
        QCOMPARE(count(u"tabDuctOutSub"_s, u"pNumber < 0"_s), 3);
        // The change test reads every header field.
        w.wrkNoBox()->setText(u"包装"_s);
        QVERIFY(w.isChanged());
        w.resetBill();
        QCOMPARE(w.wrkNoBox()->text(), u"绕线"_s);
        QVERIFY(!w.isChanged());

        // A window opened afresh: 向前 brings the newest saved one; OpenBill by number too.
        w.NewBill();
        QVERIFY(!w.placeBox()->isEnabled());
        {
            // A fresh window's priorBill is expected to load LL-7, the newest saved requisition,
            // with header and lines as saved, including the stock's HT-OLD contract.
            TfrmLeadOut other(ctx());
            other.priorBill();
            QCOMPARE(other.numberBox()->text(), u"LL-7"_s);
            QCOMPARE(other.getManBox()->text(), u"李四"_s);
            QCOMPARE(other.wrkGrpBox()->text(), u"王五"_s);
            QCOMPARE(other.lines().size(), 3);
            QCOMPARE(other.lines()[0].contract, u"HT-OLD"_s);
            QVERIFY(!other.button(u"tbPrior"_s)->isEnabled() || other.button(u"tbNext"_s)->isEnabled());
        }
        QVERIFY(w.openBillByNumber(u"LL-7"_s));
        QVERIFY(!w.openBillByNumber(u"NONE"_s));

        // One item back in stock: the delete is refused and changes nothing.
        QVERIFY(run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate) "
                    u"VALUES ('L2', 1, 2, 1, 1, '2026-03-01')"_s));
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        w.deleteBill();
        QCOMPARE(msgs.texts(),
                 (QStringList{u"是否确认删除单号为: LL-7 的记录?"_s, u"条码L2已经重新入库,不能删除!"_s}));
        QCOMPARE(count(u"tabDuctOutSub"_s), 3);
        // Once L2 leaves stock again, the delete goes through: the header is gone, the window
        // holds a new bill, and the three HT-OLD stock rows are back.
        QVERIFY(run(u"DELETE FROM tabStorage WHERE BarRecNo = 'L2'"_s));
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        w.deleteBill();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认删除单号为: LL-7 的记录?"_s});
        QVERIFY(w.isNewBill());
        QCOMPARE(count(u"tabDuctOut"_s), 0);
        QCOMPARE(count(u"tabStorage"_s, u"PlaceID = 1 AND ContractNo = 'HT-OLD'"_s), before.first().toInt());
    }

    // The return window: composite barcodes, the refusals of its hand-over, save and delete.
    void returnWindowRoad_data() { addEngineRows(); }
    void returnWindowRoad() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(stockItems({u"STOCKED"_s}));
        TfrmSendOut w(ctx());
        QString errorText;
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
            errorText = d.moError()->toPlainText();
            return 0;
        });
        // Quantity 12.5 in the composite is expected to become 125000 on the line.
        const QString good = composite(u"P1"_s, u"12.5"_s);
        HandOver handOver;
        w.BeginHandOver(handOver);
        // Offers good with a suffix (taken, stored without the suffix), STOCKED (refused, already
        // in stock), a composite for P9 (refused, no such product code) and good again (no second
        // line); the error list numbers the P9 refusal 1.
        w.AcceptBarcodes({good + u",tail"_s, u"STOCKED"_s, composite(u"P9"_s, u"1"_s), good}, handOver);
        w.EndHandOver(handOver);
        // The whole text and the text before the comma are different barcodes of one item: the
        // second offer adds no second line.
        QCOMPARE(w.lines().size(), 1);
        QCOMPARE(w.lines()[0].BarCode, good);
        QCOMPARE(w.lines()[0].quantity, qint64(125000));
        QCOMPARE(handOver.refusals(), (QStringList{u"库存中已有相同的条码STOCKED,该条码不能导入!"_s,
                                                   u"商品资料表中没有条码为：P9的商品,该条码不能导入!"_s}));
        QVERIFY(errorText.contains(u"1、商品资料表中没有条码为：P9的商品"_s));
        QVERIFY(w.placeBox()->isEnabled()); // never locked
        w.numberBox()->setText(u"TL-7"_s);
        fillHeader(w);
        msgs.clear();
        QVERIFY(w.saveBill());
        QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
        // The save puts the item in stock with the composite's contract and quantity 12.5 and
        // writes one detail row of 12.5.
        QCOMPARE(
            count(u"tabStorage"_s, u"BarRecNo = ? AND ContractNo = 'HT000001' AND SNumber = 12.5"_s, {good}),
            1);
        QCOMPARE(count(u"tabDuctOutSub"_s, u"BarCode = ? AND pNumber = 12.5"_s, {good}), 1);
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        // The delete, answered Yes, removes the item from stock and removes the header.
        w.deleteBill();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认删除单号为: TL-7 的记录?"_s});
        QCOMPARE(count(u"tabStorage"_s, u"BarRecNo = ?"_s, {good}), 0);
        QCOMPARE(count(u"tabDuctOut"_s), 0);
    }

    // Both documents printed to PDF and read back: number, project, every barcode, totals; the
    // return's quantities negative.
    void printsToPdf_data() { addEngineRows(); }
    void printsToPdf() {
        QFETCH(QString, engine);
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // The two templates are copied into DB under the book's home before either window prints.
        QDir().mkpath(book.home().path() + u"DB"_s);
        for (const QString &t : {u"生产领料单.frf"_s, u"生产退料单.frf"_s})
            QVERIFY(QFile::copy(testsupport::binDir() + u"/DB/"_s + t, book.home().path() + u"DB/"_s + t));
        QStringList items;
        // Forty items, PRT0001 to PRT0040, are enough to need more than one page.
        for (int i = 1; i <= 40; ++i) // more than one page
            items << u"PRT%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(stockItems(items));

        TfrmLeadOut lead(ctx());
        HandOver h1(u"1"_s);
        deliverBarcodes(lead, items, h1);
        QCOMPARE(lead.lines().size(), 40);
        lead.numberBox()->setText(u"LL-PDF-1"_s);
        fillHeader(lead);
        QVERIFY(lead.saveBill());
        const QString leadPdf = book.home().path() + u"lead.pdf"_s;
        QString error;
        QVERIFY2(BillPrinter::printPdf(lead.templatePath(), lead.printData(), leadPdf, &error),
                 qPrintable(error));
        QString text = pdfText(leadPdf);
        QVERIFY2(text.contains(u"LL-PDF-1"_s), qPrintable(text.left(400)));
        QVERIFY(text.contains(u"PRJ-7"_s));
        QVERIFY(text.contains(u"zur"_s));
        // Spaces are removed first, because layout mode may space out the title's characters.
        QVERIFY2(QString(text).remove(u' ').contains(u"生产领料单"_s), qPrintable(text.left(200)));
        for (const QString &b : items)
            QVERIFY2(text.contains(b), qPrintable(b));
        // 10 + 11 + … + 49 = 59 × 40 / 2 = 1180.
        const int total = (10 + 49) * 40 / 2; // chishu 10 .. 49
        QVERIFY(text.contains(QString::number(total)));

        // The return of the same items, read from composite barcodes whose product codes are
        // theirs.
        TfrmSendOut send(ctx());
        QStringList composites;
        // Composite i carries product code Pi, quantity i and contract HTi padded to 00000HTi. The
        // requisition's save has already taken the forty items out of stock, so none should be
        // refused as already stocked.
        for (int i = 1; i <= 40; ++i)
            composites << composite(u"P%1"_s.arg(i), QString::number(i), u"HT%1"_s.arg(i));
        HandOver h2;
        deliverBarcodes(send, composites, h2);
        QCOMPARE(h2.refusals(), QStringList());
        send.numberBox()->setText(u"TL-PDF-1"_s);
        fillHeader(send);
        QVERIFY(send.saveBill());
        const QString sendPdf = book.home().path() + u"send.pdf"_s;
        QVERIFY2(BillPrinter::printPdf(send.templatePath(), send.printData(), sendPdf, &error),
                 qPrintable(error));
        text = pdfText(sendPdf);
        QVERIFY2(text.contains(u"TL-PDF-1"_s), qPrintable(text.left(400)));
        QVERIFY(text.contains(u"PRJ-7"_s));
        for (const QString &b : items) // the products' numbers are the items' barcodes
            QVERIFY2(text.contains(b), qPrintable(b));
        // The return's totals print negated: 40 lines and 1 + 2 + … + 40 = 820.
        QVERIFY(text.contains(u"-40"_s));
        QVERIFY2(text.contains(u"-820"_s), qPrintable(text.right(400))); // 1 + ... + 40, negated
        // The first value of pNumber in the print data is -1, the first line's quantity negated.
        QCOMPARE(send.printData().value(u"pNumber"_s, 0), u"-1"_s);
    }

    // No template is copied into this book, so printBill is expected to show only the
    // missing-template message.
    void printWithoutTemplate() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TfrmSendOut w(ctx());
        w.printBill();
        QCOMPARE(msgs.texts(), QStringList{u"报表模板文件不存在!"_s});
    }
};

QTEST_MAIN(TstProductionWindows)
#include "tst_productionwindows.moc"
