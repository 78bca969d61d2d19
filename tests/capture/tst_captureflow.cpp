// The road of a batch of items through the windows: scanned barcodes arrive from the link
// program, are held, marked and handed to a stock-in (with refusals shown), saved into stock,
// checked against stock, partly issued with a stock-out, and come back when that is deleted.
#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "gbk.h"
#include "listgrid.h"
#include "messageservice.h"
#include "money.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmmain.h"
#include "tfrmshwerrmsg.h"
#include "tfrmstocktake.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace capturefixture;

namespace {

// The exact text terminalImport needs as the single new message after an import; any other text
// counts as a failed import.
const QString kYes = u"数据导入成功!"_s;

// Builds BARCODE.txt content as the link program writes it: the column-name line, then each given
// line, every line ended with CR LF, encoded as GBK. An empty QString in lines becomes a blank
// line.
QByteArray scanFile(const QStringList &lines) {
    QString text = u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s;
    for (const QString &l : lines)
        text += l + u"\r\n"_s;
    return kit::Gbk::encode(text);
}

// The script runs from its own folder, copies payload.bin to a temporary name and then renames it
// to BARCODE.txt, so the file appears in one step.
void installLinkProgram(testsupport::ScratchHome &home) {
    home.writeFile(u"scanlink"_s, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\ncp payload.bin BARCODE.tmp\n"
                                  "mv BARCODE.tmp BARCODE.txt\n");
    // Sets the owner execute bit so the script can be run.
    QFile::setPermissions(home.file(u"scanlink"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One terminal import through the window, as the user starts it.
bool terminalImport(testsupport::ScratchHome &home, TfrmCopy *w, RecordingMessageService &msgs,
                    const QByteArray &payload) {
    // The payload is what the script copies, so each import reads exactly these bytes.
    home.writeFile(u"payload.bin"_s, payload);
    // Messages already shown are counted first, so only the ones this import adds are judged.
    const int before = int(msgs.shown.size());
    w->tbImport->trigger();
    // Polls up to 60 times at 100 ms, about six seconds, running the event loop, because the
    // import's result message does not appear inside trigger().
    for (int i = 0; i < 60 && msgs.shown.size() == before; ++i)
        QTest::qWait(100);
    // Succeeds only with exactly one new message equal to kYes; a timeout or an extra message
    // fails the import.
    return msgs.shown.size() == before + 1 && msgs.shown.last().text == kYes;
}

// Sorted by barcode, which puts the held rows in the same order as the items list of the flow
// test.
QStringList held(TdmPublic *dm) {
    return column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s);
}

// Skips rows already marked, because toggling a marked row would clear it; column 0 of the grid
// model is read as the barcode.
void markRows(TfrmCopy *w, const QStringList &barcodes) {
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (barcodes.contains(m->value(r, 0).toString()) && !w->isMarked(r))
            w->toggleMark(r);
}

// One tabStorage row as text, except the quantity, which is kept in Money's scaled integer units.
struct StockRow {
    QString placeId, productId, supplyId, curDate, contract;
    qint64 qty = 0;
};

// Keyed by barcode, so a second row with the same barcode would replace the first; a failing query
// leaves the map empty.
QMap<QString, StockRow> stock(TdmPublic *dm) {
    QMap<QString, StockRow> out;
    QSqlQuery q(dm->database());
    q.exec(u"SELECT BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo FROM tabStorage"_s);
    while (q.next())
        out.insert(q.value(0).toString(),
                   {q.value(1).toString(), q.value(2).toString(), q.value(4).toString(),
                    TdmPublic::dateText(q.value(5)), q.value(6).toString(), Money::fromVariant(q.value(3))});
    return out;
}

// The tabProduct ID for a barcode as text; empty when no product has it or the query fails.
QString productId(TdmPublic *dm, const QString &barcode) {
    QSqlQuery q(dm->database());
    q.prepare(u"SELECT ID FROM tabProduct WHERE ProductNO = ?"_s);
    q.addBindValue(barcode);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// isOut as text, so checks compare it with "0" or "1"; empty when the product is missing.
QString isOut(TdmPublic *dm, const QString &barcode) {
    QSqlQuery q(dm->database());
    q.prepare(u"SELECT isOut FROM tabProduct WHERE ProductNO = ?"_s);
    q.addBindValue(barcode);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

} // namespace

// Drives the capture windows end to end through TfrmMain, once for every engine that
// testsupport::engines() returns.
class TestCaptureFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void scanToStockAndBack_data();
    void scanToStockAndBack();
    void failedTakeOutHandsNothingOver_data() { engineRows(); }
    void failedTakeOutHandsNothingOver();
    void barcodesGoneMeanwhileAreRefused_data() { engineRows(); }
    void barcodesGoneMeanwhileAreRefused();

private:
    static void engineRows();
};

// Starts from an empty command table and registers the capture and document windows, so
// openCommand can build Copy and the stock windows can be opened.
void TestCaptureFlow::initTestCase() {
    CommandTable::clearFactories();
    registerCaptureWindows();
    registerDocumentWindows();
}

// Clears the factories again so no registration outlives this test.
void TestCaptureFlow::cleanupTestCase() {
    CommandTable::clearFactories();
}

// One data row per engine, named after it; every data-driven slot here uses this.
void TestCaptureFlow::engineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TestCaptureFlow::scanToStockAndBack_data() {
    engineRows();
}

void TestCaptureFlow::scanToStockAndBack() {
    QFETCH(QString, engine);
    // Each data row gets a fresh book on its engine, and the test stops with the book's error if
    // it could not be set up.
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // Today's date as yyyy-MM-dd, the form dateText gives, because saved documents and stock rows
    // are expected to carry it.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    // The year is part of the expected document numbers.
    const QString year = QString::number(QDate::currentDate().year());

    // Registered items P1..P6 (P6 already in stock from earlier), a person, a second warehouse.
    const QStringList items{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s,
                            u"6901000004"_s, u"6901000005"_s, u"6901000006"_s};
    // chishu is 1000+i, so P1 to P4 are later expected with quantities 1000 to 1003.
    for (int i = 0; i < items.size(); ++i)
        QVERIFY(addProduct(dm, items[i], u"涤纶线"_s, QString::number(1000 + i)));
    // P6 is put in stock beforehand so the hand-over has to refuse it as already stocked.
    QVERIFY(run(
        dm, u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"VALUES ('6901000006', 1, 6, 1005, 1, '2026-01-05', '')"_s));
    QVERIFY(run(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
    QVERIFY(run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号仓库')"_s));
    installLinkProgram(book.home());

    // The stock windows opened by the hand-overs are fetched from this main window later through
    // GetFrmDuctIn and GetFrmDuctInBack.
    TfrmMain frm(dm);
    frm.show();
    // A null cast means the Copy command did not build a TfrmCopy.
    auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
    QVERIFY(copy);

    // 1. The scan list: header line, duplicates, blank lines, blanks around barcodes.
    QVERIFY(terminalImport(
        book.home(), copy, msgs,
        scanFile({u"C01,001,6901000001,涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲"_s,
                  u"C01,002,  6901000002  ,涤纶,,,,,,,,"_s, QString(), u"C01,003,6901000003,,,,,,,,,"_s,
                  u"C01,004,6901000001,,,,,,,,,"_s, u"  "_s, u"C01,005,6901000004 ,,,,,,,,,"_s,
                  u"C01,006,6901000005,,,,,,,,,"_s, u"C01,007,6901000006,,,,,,,,,"_s})));
    // The nine scan lines reduce to the six distinct items: the header is passed over, blanks are
    // trimmed, and the empty lines and the repeated P1 are dropped.
    QCOMPARE(held(dm), items);
    // The import removes BARCODE.txt, so a later import cannot read the same scans again.
    QVERIFY(!QFile::exists(book.home().file(u"BARCODE.txt"_s)));
    QCOMPARE(copy->grid->model()->sourceRowCount(), 6);

    // 2. Mark all; meanwhile another workstation removes P5 from the registry.
    copy->tbSelect->trigger();
    // Deleted after marking, so the window still lists P5 while the hand-over has to find it
    // unregistered.
    QVERIFY(run(dm, u"DELETE FROM tabProduct WHERE ProductNO = '6901000005'"_s));

    // 3. Hand-over to a stock-in: two numbered refusals in the error list.
    QString errorText;
    // The error list dialog is answered at once; its text is kept before the handler returns 0.
    msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &dRef) {
        TfrmShwErrMsg *d = &dRef;
        errorText = d->moError()->toPlainText();
        return 0;
    });
    msgs.clear();
    // One Yes is queued for the confirmation asked before the hand-over.
    msgs.answers.enqueue(QMessageBox::Yes);
    copy->tbDuctIn->trigger();
    // The confirmation is the only message box; refusals go to the error list dialog instead.
    QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《商品入库单》？"_s});
    auto *in = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(in);
    QStringList numbered;
    // Numbered lines are picked out by the separator that follows each number; any other text in
    // the dialog is ignored.
    for (const QString &l : errorText.split(u'\n'))
        if (l.contains(u"、"_s))
            numbered << l;
    QCOMPARE(numbered.size(), 2);
    // Numbering starts at 0; mid(2) drops the number and separator, and sorting makes the check
    // independent of the order of refusals.
    QVERIFY(numbered[0].startsWith(u"0、"_s) && numbered[1].startsWith(u"1、"_s));
    QStringList refusals{numbered[0].mid(2), numbered[1].mid(2)};
    refusals.sort();
    QCOMPARE(refusals, (QStringList{u"商品资料表中没有条码为：6901000005的商品,该条码不能导入!"_s,
                                    u"库存中已有相同的条码6901000006,该条码不能导入!"_s}));
    // Four lines: the six held items minus the unregistered P5 and the already stocked P6.
    QCOMPARE(in->lines().size(), 4);
    QVERIFY(held(dm).isEmpty()); // every offered barcode left the holding area
    QCOMPARE(copy->grid->model()->sourceRowCount(), 0);

    // 4. Save the stock-in.
    QCOMPARE(in->placeBox()->currentIndex(), 0);
    const QString inNo = in->numberBox()->text();
    // The first stock-in of the year is numbered RK-year-00001.
    QCOMPARE(inNo, u"RK-"_s + year + u"-00001"_s);
    msgs.clear();
    QVERIFY(in->saveBill());
    QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
    QSqlQuery q(dm->database());
    // Exactly one tabDuctIn header: Flag 0, supplier and warehouse 1, the shown number, today, and
    // the person added above as GiveMan.
    QVERIFY(q.exec(u"SELECT ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, GiveMan FROM tabDuctIn"_s));
    QVERIFY(q.next());
    const QString inId = q.value(0).toString();
    QCOMPARE(q.value(1).toInt(), 0);
    QCOMPARE(q.value(2).toString(), u"1"_s); // the first supplier
    QCOMPARE(q.value(3).toString(), u"1"_s);
    QCOMPARE(q.value(4).toString(), inNo);
    QCOMPARE(TdmPublic::dateText(q.value(5)), today);
    QCOMPARE(q.value(6).toString(), u"张三"_s);
    QVERIFY(!q.next());
    QVERIFY(q.exec(u"SELECT BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag, PID FROM TabStoreDuct "
                   u"ORDER BY BarCode"_s));
    QStringList lines;
    // Each line refers to its product's ID, warehouse 1, today, StoreFlag 0 and the header's ID;
    // the quantities are gathered as text.
    while (q.next()) {
        QCOMPARE(q.value(1).toString(), productId(dm, q.value(0).toString()));
        QCOMPARE(q.value(2).toString(), u"1"_s);
        QCOMPARE(TdmPublic::dateText(q.value(4)), today);
        QCOMPARE(q.value(5).toInt(), 0);
        QCOMPARE(q.value(6).toString(), inId);
        lines << q.value(0).toString() + u'=' + Money::toText(Money::fromVariant(q.value(3)));
    }
    // Each quantity equals that item's chishu, shown by Money::toText with four decimals.
    QCOMPARE(lines, (QStringList{u"6901000001=1000.0000"_s, u"6901000002=1001.0000"_s,
                                 u"6901000003=1002.0000"_s, u"6901000004=1003.0000"_s}));
    QMap<QString, StockRow> s = stock(dm);
    // Five stock rows: the four new ones plus P6 from before.
    QCOMPARE(s.size(), 5);
    for (const QString &b : items.mid(0, 4)) {
        QVERIFY2(s.contains(b), qPrintable(b));
        QCOMPARE(s[b].placeId, u"1"_s);
        QCOMPARE(s[b].productId, productId(dm, b));
        QCOMPARE(s[b].supplyId, u"1"_s);
        QCOMPARE(s[b].curDate, today);
        QCOMPARE(s[b].contract, QString());
    }
    // qty is in Money's scaled units, so 1000 is stored as 1000 * kScale.
    QCOMPARE(s[u"6901000001"_s].qty, 1000 * Money::kScale);

    // 5. Stock check: scan P1, P2 and an unknown barcode again.
    QVERIFY(terminalImport(book.home(), copy, msgs,
                           scanFile({u"C01,001,6901000001,,,,,,,,,"_s, u"C01,002,6901000002,,,,,,,,,"_s,
                                     u"C01,003,X-UNKNOWN,,,,,,,,,"_s})));
    // With P1, P2 and X-UNKNOWN now held, the check opens the Stocktake window.
    copy->tbCheck->trigger();
    auto *check = qobject_cast<TfrmStocktake *>(frm.openedWindow(u"Stocktake"_s));
    QVERIFY(check);
    // Found lists held barcodes that are not in stock; missing lists stock barcodes that were not
    // scanned.
    QCOMPARE(check->foundBarcodes(), QStringList{u"X-UNKNOWN"_s});
    QCOMPARE(check->missingBarcodes(), (QStringList{u"6901000003"_s, u"6901000004"_s, u"6901000006"_s}));
    QStringList why;
    for (const StocktakeStore::Difference &d : check->differences())
        why << StocktakeStore::explanation(d);
    // Explanations follow the differences: the unknown barcode is unregistered, P3 and P4 name the
    // stock-in, and P6 has no document because it was put into stock by plain SQL.
    QCOMPARE(why, (QStringList{u"未登记"_s, u"缺失（最后单据：入库单 "_s + inNo + u"，"_s + today + u"）"_s,
                               u"缺失（最后单据：入库单 "_s + inNo + u"，"_s + today + u"）"_s,
                               u"缺失（没有单据）"_s}));

    // 6. Stock-out of P1 and P2 from the main warehouse.
    QCOMPARE(copy->grid->model()->sourceRowCount(), 3); // X-UNKNOWN listed too, as unregistered
    markRows(copy, {u"6901000001"_s, u"6901000002"_s});
    msgs.clear();
    msgs.answers.enqueue(QMessageBox::Yes);
    bool errorsShown = false;
    msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &) {
        errorsShown = true;
        return 0;
    });
    copy->tbDuctOut->trigger();
    auto *out = qobject_cast<TfrmDuctInBack *>(frm.GetFrmDuctInBack());
    QVERIFY(out);
    // A short wait lets a late error dialog appear before the check that none did.
    QTest::qWait(20);
    QVERIFY(!errorsShown);
    QCOMPARE(out->lines().size(), 2);
    // Only the handed-over P1 and P2 leave the holding area; the unmarked X-UNKNOWN stays held.
    QCOMPARE(held(dm), QStringList{u"X-UNKNOWN"_s});
    const QString outNo = out->numberBox()->text();
    // The first stock-out of the year is numbered CK-year-00001.
    QCOMPARE(outNo, u"CK-"_s + year + u"-00001"_s);
    msgs.clear();
    QVERIFY(out->saveBill());
    QCOMPARE(msgs.texts(), QStringList{u"数据保存完毕!"_s});
    s = stock(dm);
    QVERIFY(!s.contains(u"6901000001"_s) && !s.contains(u"6901000002"_s));
    // Stock keeps P3, P4 and P6.
    QCOMPARE(s.size(), 3);
    // Issued items get isOut 1 while an item still in stock keeps 0.
    QCOMPARE(isOut(dm, u"6901000001"_s), u"1"_s);
    QCOMPARE(isOut(dm, u"6901000002"_s), u"1"_s);
    QCOMPARE(isOut(dm, u"6901000003"_s), u"0"_s);
    QVERIFY(q.exec(u"SELECT SUM(pNumber), COUNT(*) FROM TabStoreDuct WHERE StoreFlag = 1"_s) && q.next());
    // Stock-out lines carry negated quantities: -(1000 + 1001) = -2001.
    QCOMPARE(Money::fromVariant(q.value(0)), -2001 * Money::kScale);
    QCOMPARE(q.value(1).toInt(), 2);
    // The customer chosen in the stock-out window must later appear as the supply ID of the
    // returned stock.
    const QString customer = out->chosenClientId();
    QVERIFY(!customer.isEmpty());

    // 7. Delete the stock-out: the items come back into the warehouse they were issued from
    //    (whatever the window shows now), under the customer.
    const QString issuedFrom = out->placeIds().value(out->placeBox()->currentIndex());
    // Switches between the first and second entries, which relies on the second warehouse added at
    // the start.
    out->placeBox()->setCurrentIndex(out->placeBox()->currentIndex() == 0 ? 1 : 0);
    msgs.clear();
    msgs.answers.enqueue(QMessageBox::Yes);
    out->deleteBill();
    // The delete confirmation names the stock-out number.
    QCOMPARE(msgs.texts().value(0), u"是否确认删除单号为: "_s + outNo + u" 的记录?"_s);
    s = stock(dm);
    QCOMPARE(s.size(), 5);
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s}) {
        QVERIFY2(s.contains(b), qPrintable(b));
        QCOMPARE(s[b].placeId, issuedFrom);
        QCOMPARE(s[b].supplyId, customer);
        QCOMPARE(s[b].curDate, today);
        QCOMPARE(isOut(dm, b), u"0"_s);
    }
    // P2 comes back with its original quantity of 1001.
    QCOMPARE(s[u"6901000002"_s].qty, 1001 * Money::kScale);
    QVERIFY(q.exec(u"SELECT COUNT(*) FROM TabStoreDuct WHERE StoreFlag = 1"_s) && q.next());
    // No stock-out lines are left, and the stock-in header is untouched.
    QCOMPARE(q.value(0).toInt(), 0);
    QVERIFY(q.exec(u"SELECT COUNT(*) FROM tabDuctIn"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// A delete trigger on P2 makes its removal from the holding area fail, so the hand-over must leave
// everything as it was.
void TestCaptureFlow::failedTakeOutHandsNothingOver() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    const QStringList items{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s};
    for (const QString &b : items) {
        QVERIFY(addProduct(dm, b));
        QVERIFY(hold(dm, b));
    }
    QVERIFY(failDeletesOf(dm, u"6901000002"_s));
    TfrmMain frm(dm);
    frm.show();
    auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
    QVERIFY(copy);
    copy->tbSelect->trigger();
    QStringList errorLists;
    msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
        errorLists << d.moError()->toPlainText();
        return 0;
    });
    msgs.answers.enqueue(QMessageBox::Yes);
    copy->tbDuctIn->trigger();
    // The barcodes could not leave the holding area: the hand-over fails as a whole.
    QCOMPARE(msgs.shown.size(), 3);
    QCOMPARE(msgs.shown[1].title, u"Sql语句执行错误"_s);
    QVERIFY2(msgs.shown[1].text.contains(u"kept"_s), qPrintable(msgs.shown[1].text));
    QCOMPARE(msgs.shown[2].text, u"所选条码没有转入单据，请检查数据库连接后重试。"_s);
    auto *in = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(in);
    QVERIFY(in->lines().isEmpty());
    // No error list appears, because no barcode got as far as being judged.
    QVERIFY(errorLists.isEmpty());
    QCOMPARE(held(dm), items);
    QCOMPARE(copy->grid->model()->sourceRowCount(), 3); // still listed and marked, to try again
    QVERIFY(copy->isMarked(0) && copy->isMarked(1) && copy->isMarked(2));

    // Once the removal works, the same press hands every barcode over and none stays held.
    QVERIFY(run(dm, u"DROP TRIGGER capture_keep"_s + (dm->isPostgres() ? u" ON tabGetTxt"_s : QString())));
    msgs.clear();
    msgs.answers.enqueue(QMessageBox::Yes);
    copy->tbDuctIn->trigger();
    QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《商品入库单》？"_s});
    // All three marked barcodes now reach the stock-in.
    QCOMPARE(in->lines().size(), 3);
    QVERIFY(held(dm).isEmpty());
    QCOMPARE(copy->grid->model()->sourceRowCount(), 0);
}

// A barcode that leaves tabGetTxt after marking is refused in the error list, while the others are
// still handed over.
void TestCaptureFlow::barcodesGoneMeanwhileAreRefused() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s, u"6901000003"_s}) {
        QVERIFY(addProduct(dm, b));
        QVERIFY(hold(dm, b));
    }
    TfrmMain frm(dm);
    frm.show();
    auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
    QVERIFY(copy);
    copy->tbSelect->trigger();
    // Another workstation hands one of them over meanwhile: it left the holding area there.
    QVERIFY(run(dm, u"DELETE FROM tabGetTxt WHERE BarRecNo = '6901000002'"_s));
    QString errorText;
    msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
        errorText = d.moError()->toPlainText();
        return 0;
    });
    msgs.answers.enqueue(QMessageBox::Yes);
    copy->tbDuctIn->trigger();
    auto *in = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(in);
    // Two of the three go into the stock-in; the one already gone is not added.
    QCOMPARE(in->lines().size(), 2);
    QVERIFY2(errorText.contains(u"条码6901000002已不在导入表中"_s), qPrintable(errorText));
    // The holding area ends up empty: the gone barcode was removed elsewhere and the other two
    // were handed over.
    QVERIFY(held(dm).isEmpty());
}

QTEST_MAIN(TestCaptureFlow)
#include "tst_captureflow.moc"
