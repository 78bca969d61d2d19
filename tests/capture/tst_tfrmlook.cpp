// Customer product browsing on both engines, with the main window: scanned barcodes arrive from
// the link program, are listed once with their reservation mark, become a customer order (which
// reserves them) and a stock-out; the list lives as long as the window; paging through pictures.
#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "gbk.h"
#include "listgrid.h"
#include "messageservice.h"
#include "productpicturepanel.h"
#include "testbook.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmlook.h"
#include "tfrmmain.h"
#include "tfrmorder.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace capturefixture;

namespace {

// Builds the scan file the link program hands over. It has a header row, then one CRLF-terminated
// line per barcode with customer code C01, a running serial number from 1 and the barcode in the
// third field. The whole text is GBK-encoded. Duplicates and unknown barcodes are written as
// given, so the import has to deal with them.
QByteArray scanFile(const QStringList &barcodes) {
    QString text = u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s;
    int n = 0;
    for (const QString &b : barcodes)
        text += u"C01,%1,%2,涤纶,,,,,,,,\r\n"_s.arg(++n).arg(b);
    return kit::Gbk::encode(text);
}

// scanlink as the terminal leaves it: BARCODE.txt appears in the program folder at once.
void installLinkProgram(testsupport::ScratchHome &home) {
    // The script changes into its own folder so the relative names resolve there. It copies the
    // payload under a temporary name and then renames it, so BARCODE.txt only ever appears
    // complete.
    home.writeFile(u"scanlink"_s, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\ncp payload.bin BARCODE.tmp\n"
                                  "mv BARCODE.tmp BARCODE.txt\n");
    // Owner read, write and execute bits are set so the import button can launch the script.
    QFile::setPermissions(home.file(u"scanlink"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Puts the payload where the script will copy it from, presses import, and polls for up to 60 ×
// 100 ms = 6 s until a message appears. It succeeds only if exactly one new message appeared and
// that message is the import-success text.
bool terminalImport(testsupport::ScratchHome &home, TfrmLook *w, RecordingMessageService &msgs,
                    const QByteArray &payload) {
    home.writeFile(u"payload.bin"_s, payload);
    // Messages already recorded are counted first, so earlier dialogs neither end the wait nor
    // count as the result.
    const int before = int(msgs.shown.size());
    w->toolButton(u"tbImport"_s)->click();
    for (int i = 0; i < 60 && msgs.shown.size() == before; ++i)
        QTest::qWait(100);
    return msgs.shown.size() == before + 1 && msgs.shown.last().text == u"数据导入成功!"_s;
}

// Reads the barcode column of the rows the grid shows, in display order, so the result reflects
// both filtering and ordering.
QStringList listed(TfrmLook *w) {
    QStringList out;
    for (int r : w->grid->model()->shownRows())
        out << w->grid->model()->value(r, TfrmLook::cBarcode).toString();
    return out;
}

// The 已订 cell of each listed barcode: "1", "0" or "" (not in stock, no box).
QHash<QString, QString> reserved(TfrmLook *w) {
    QHash<QString, QString> out;
    const ListGridModel *m = w->grid->model();
    // Walks source rows, not shown rows, keyed by the column-0 value. Any row whose check box
    // disagrees with its text is reported as "?". For example, text "1" with an unchecked box
    // gives "?", and text "" with any box present also gives "?".
    for (int r = 0; r < m->sourceRowCount(); ++r) {
        const QVariant box = m->data(m->indexOfSourceRow(r, TfrmLook::cReserved), Qt::CheckStateRole);
        const QString text = m->value(r, TfrmLook::cReserved).toString();
        // The box agrees with the value: ticked, empty, or none at all.
        if (text.isEmpty() ? box.isValid() : box.toInt() != (text == u"1"_s ? Qt::Checked : Qt::Unchecked))
            out.insert(m->value(r, 0).toString(), u"?"_s);
        else
            out.insert(m->value(r, 0).toString(), text);
    }
    return out;
}

// Clears the selection first and then selects whole rows whose column-0 value is in the list.
// Barcodes that are not present are ignored, so a stale list just selects less.
void select(ListGrid *grid, const QStringList &barcodes) {
    QItemSelectionModel *sel = grid->view()->selectionModel();
    sel->clearSelection();
    const ListGridModel *m = grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (barcodes.contains(m->value(r, 0).toString()))
            sel->select(m->indexOfSourceRow(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Asks each engine whether the per-connection temporary list table exists. On PostgreSQL,
// to_regclass in pg_temp yields null when it is absent; on SQLite, sqlite_temp_master is searched
// by name. A failed query counts as absent.
bool tempListExists(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    const QString sql = dm->isPostgres()
                            ? u"SELECT to_regclass('pg_temp.mytable') IS NOT NULL"_s
                            : u"SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'MyTable'"_s;
    return q.exec(sql) && q.next() && q.value(0).toBool();
}

// Returns the storage row's isState for the barcode, or "-" when there is no storage row or the
// query fails. The tests use "-" for "not in stock".
QString mark(TdmPublic *dm, const QString &barcode) {
    QSqlQuery q(dm->database());
    q.prepare(u"SELECT isState FROM tabStorage WHERE BarRecNo = ?"_s);
    q.addBindValue(barcode);
    return q.exec() && q.next() ? q.value(0).toString() : u"-"_s;
}

// Closes the MDI frame around the window and waits until the frame object is actually deleted.
// QPointer turns null on deletion and QTRY_VERIFY keeps polling until it does.
void closeWindow(QWidget *w) {
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(frame);
    QPointer<QMdiSubWindow> gone(frame);
    frame->close();
    QTRY_VERIFY(gone.isNull());
}

} // namespace

class TstTfrmLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Factories are cleared and re-registered so that openCommand("Look"), "DuctIn" and the
    // document windows resolve, with no registrations left over from elsewhere.
    void initTestCase() {
        CommandTable::clearFactories();
        registerCaptureWindows();
        registerDocumentWindows();
    }
    void cleanupTestCase() { CommandTable::clearFactories(); }

    // One data row per database engine; the two engine-driven tests share it.
    void browseOrderAndStockOut_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void browseOrderAndStockOut() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        dm->CurrentAcct = u"admin"_s;
        QVERIFY(
            run(dm, u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('8', '东方商场', 0)"_s));
        QVERIFY(run(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s));
        QVERIFY(run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00002', '二号仓库')"_s));
        // The second warehouse's generated ID, kept as a string. It feeds addStock here and later
        // picks the warehouse combo entry through placeIds.
        const QString place2 = column(dm, u"SELECT ID FROM tabPlace WHERE PlaceName = '二号仓库'"_s).value(0);
        // B01..B19 registered; B01..B12 in 主仓库, B13..B15 in 二号仓库, B16..B19 not in stock.
        QStringList items;
        // Barcodes are zero-padded to two digits (B01…B19), so list order and string order agree.
        // Place 1 takes the first twelve and place2 takes B13–B15.
        for (int i = 1; i <= 19; ++i) {
            items << u"B%1"_s.arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(addProduct(dm, items.last()));
            if (i <= 15)
                QVERIFY(addStock(dm, items.last(), i <= 12 ? 1 : place2.toInt()));
        }
        installLinkProgram(book.home());
        TfrmMain frm(dm);
        frm.show();
        auto *look = qobject_cast<TfrmLook *>(frm.openCommand(u"Look"_s));
        QVERIFY(look);
        QCOMPARE(look->windowTitle(), u"客户浏览信息"_s);
        QVERIFY(look->grid->model()->sourceRowCount() == 0);
        // The temporary list table exists as soon as the window opens, before any import.
        QVERIFY(tempListExists(dm));

        // 20 barcodes scanned (one not registered, one twice): 19 listed once, in scan order.
        QStringList scanned = items;
        // X-UNKNOWN is inserted at position 7 and B03 appended again, giving 21 lines. The
        // expected list equals items, so the unknown line is dropped and the repeat keeps B03 at
        // its first position.
        scanned.insert(7, u"X-UNKNOWN"_s);
        scanned << u"B03"_s;
        QVERIFY(terminalImport(book.home(), look, msgs, scanFile(scanned)));
        // The import consumes BARCODE.txt, so a second press cannot re-read the same file.
        QVERIFY(!QFile::exists(book.home().file(u"BARCODE.txt"_s)));
        QCOMPARE(listed(look), items);
        // The footer counts the distinct listed rows: 19, not the 21 scanned lines.
        QCOMPARE(look->grid->model()->footerText(0), u"记录为: 19"_s);
        QCOMPARE(look->grid->model()->value(0, TfrmLook::cClient).toString(), u"1普通客户"_s);

        // Rows but none selected: the order window opens and takes nothing.
        msgs.clear();
        // The Yes is queued in case a confirmation is asked. With nothing selected, the order must
        // still end up with no lines.
        msgs.answers.enqueue(QMessageBox::Yes);
        look->toolButton(u"tbOrder"_s)->click();
        auto *order = qobject_cast<TfrmOrder *>(frm.GetFrmOrder());
        QVERIFY(order);
        QVERIFY(order->orderLines().isEmpty());

        // Five selected become the order of the second customer.
        const QStringList five = items.mid(0, 5);
        // Index 1 of the customer combo is the customer inserted above, as the order's client box
        // confirms below.
        look->CobClient->setCurrentIndex(1);
        select(look->grid, five);
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        look->toolButton(u"tbOrder"_s)->click();
        // Exactly one dialog is expected: the confirmation, with no error alongside it.
        QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《客户订单》？"_s});
        QCOMPARE(order->clientBox()->currentText(), u"东方商场"_s);
        QStringList ordered;
        for (const OrderRec &l : order->orderLines())
            ordered << l.BarCode;
        QCOMPARE(ordered, five);
        // Saving must write exactly one order header for that customer, numbered with the CK-
        // prefix, plus the five lines in selection order.
        QVERIFY(order->saveBill());
        QSqlQuery q(dm->database());
        QVERIFY(q.exec(u"SELECT ID, ClientName, OrderNo FROM tabOrder"_s));
        QVERIFY(q.next());
        const QString orderId = q.value(0).toString();
        QCOMPARE(q.value(1).toString(), u"东方商场"_s);
        QVERIFY(q.value(2).toString().startsWith(u"CK-"_s));
        QVERIFY(!q.next());
        QCOMPARE(column(dm, u"SELECT BarCode FROM tabOrderSub WHERE Pid = "_s + orderId + u" ORDER BY ID"_s),
                 five);
        // Expected storage marks: ordered items "1", other stocked items (index below 15) "0",
        // unstocked "-". For example, B03 gives "1", B10 gives "0" and B17 gives "-".
        for (const QString &b : items)
            QCOMPARE(mark(dm, b), five.contains(b) ? u"1"_s : items.indexOf(b) < 15 ? u"0"_s : u"-"_s);

        // The list shows the marks: ticked for the ordered, empty boxes for the other items in
        // stock, no box for those not in stock.
        look->toolButton(u"tbRefresh"_s)->click();
        QHash<QString, QString> marks = reserved(look);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(marks.value(items[i]), i < 5 ? u"1"_s : i < 15 ? u"0"_s : QString());
        QCOMPARE(look->grid->model()->value(0, TfrmLook::cClient).toString(), u"东方商场"_s);

        // Deleting the order clears the marks.
        msgs.answers.enqueue(QMessageBox::Yes);
        // deleteBill asks for confirmation, which the queued Yes answers.
        order->deleteBill();
        QCOMPARE(count(dm, u"tabOrder"_s), 0);
        // A refresh is needed again, or the ticks from the deleted order would remain on screen.
        look->RefreshList();
        marks = reserved(look);
        for (int i = 0; i < 15; ++i)
            QCOMPARE(marks.value(items[i]), u"0"_s);

        // Three selected go to a stock-out from the chosen warehouse.
        const QStringList three = items.mid(12, 3);
        // The combo entries follow placeIds one-for-one, so the position of place2's ID there is
        // its combo index.
        look->comboPlace->setCurrentIndex(int(look->placeIds.indexOf(place2)));
        select(look->grid, three);
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        look->toolButton(u"tbDuctOut"_s)->click();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《商品出库单》？"_s});
        auto *out = qobject_cast<TfrmDuctInBack *>(frm.GetFrmDuctInBack());
        QVERIFY(out);
        QCOMPARE(out->placeBox()->currentText(), u"二号仓库"_s);
        QStringList outLines;
        for (const RepairRecordsub &l : out->lines())
            outLines << l.BarCode;
        QCOMPARE(outLines, three);
        QVERIFY(out->saveBill());
        // After the stock-out these storage rows are gone, so mark reports "-".
        for (const QString &b : three)
            QCOMPARE(mark(dm, b), u"-"_s);
        // The stock-out leaves the browsing list itself untouched; only reserve marks change after
        // a refresh.
        QCOMPARE(listed(look), items); // the list keeps its barcodes
        look->RefreshList();
        marks = reserved(look);
        for (const QString &b : three)
            QCOMPARE(marks.value(b), QString());
    }

    // Reuses the engine rows of the first test.
    void listLivesAsLongAsTheWindow_data() { browseOrderAndStockOut_data(); }
    void listLivesAsLongAsTheWindow() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        QVERIFY(addProduct(dm, u"B01"_s));
        QVERIFY(addProduct(dm, u"B02"_s));
        TfrmMain frm(dm);
        auto *look = qobject_cast<TfrmLook *>(frm.openCommand(u"Look"_s));
        QVERIFY(look);
        // Leading and trailing whitespace is stripped. Each call returns true, including the
        // lower-case repeat and the blank, yet the list ends with only B01 and B02.
        QVERIFY(look->AddBarcode(u"  B01\t"_s));
        QVERIFY(look->AddBarcode(u"b01"_s)); // kept once, letter case aside
        QVERIFY(look->AddBarcode(u"B02"_s));
        QVERIFY(look->AddBarcode(u"  "_s));
        look->RefreshList();
        QCOMPARE(listed(look), QStringList({u"B01"_s, u"B02"_s}));
        // Delete asks; No keeps the rows, Yes removes the selected ones only.
        select(look->grid, {u"B01"_s});
        msgs.answers.enqueue(QMessageBox::No);
        // Answered No, so both rows must survive.
        look->deleteSelected();
        QCOMPARE(listed(look).size(), 2);
        msgs.answers.enqueue(QMessageBox::Yes);
        look->deleteSelected();
        QCOMPARE(msgs.lastText(), u"是否真要删除所选条码记录？"_s);
        QCOMPARE(listed(look), QStringList{u"B02"_s});
        // Deleting list rows removes them from the temporary list only; tabProduct keeps both
        // products.
        QCOMPARE(count(dm, u"tabProduct"_s), 2); // the products stay
        closeWindow(look);
        // Closing the window drops its temporary table, and reopening starts with a fresh, empty
        // one.
        QVERIFY(!tempListExists(dm));
        look = qobject_cast<TfrmLook *>(frm.openCommand(u"Look"_s));
        QVERIFY(look);
        QCOMPARE(look->grid->model()->sourceRowCount(), 0);
        QVERIFY(tempListExists(dm));
        // Only the two delete confirmations were shown during the whole test.
        QVERIFY(msgs.texts().size() == 2);
    }

    // Runs on the default engine only. Three products are created, and only B02 gets a stored
    // picture: a 40×30 red PNG.
    void pagingThroughPictures() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        for (const QString &b : {u"B01"_s, u"B02"_s, u"B03"_s})
            QVERIFY(addProduct(dm, b, u"线"_s + b));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        // The PNG bytes are bound as a query parameter rather than placed in the SQL text.
        QVERIFY(run(dm, u"UPDATE tabProduct SET PImageExt = '.png', PImage = ? WHERE ProductNO = 'B02'"_s,
                    {png}));
        // The window is built directly from the book's context, without a main window, and starts
        // with the picture pane hidden.
        TfrmLook look(book.context());
        QVERIFY(look.picturePane->isHidden());
        // Empty list: the pressed button goes grey.
        look.btnPrior->click();
        QVERIFY(!look.btnPrior->isEnabled());
        for (const QString &b : {u"B01"_s, u"B02"_s, u"B03"_s})
            QVERIFY(look.AddBarcode(b));
        look.RefreshList();
        look.toolButton(u"tbPicture"_s)->click();
        QVERIFY(!look.picturePane->isHidden());
        // Setting the current row fills the number and name fields and loads that row's picture.
        look.grid->setCurrentSourceRow(0);
        QCOMPARE(look.edtNo->text(), u"B01"_s);
        QVERIFY(look.picturePanel->original().isNull()); // no picture stored
        look.btnPrior->click();                          // at the first row
        QVERIFY(!look.btnPrior->isEnabled());
        QCOMPARE(look.grid->currentSourceRow(), 0);
        look.btnNext->click();
        QVERIFY(look.btnPrior->isEnabled());
        QCOMPARE(look.grid->currentSourceRow(), 1);
        // The title is built from the product name. The stored image is kept at its original 40×30
        // size.
        QCOMPARE(look.picturePanel->windowTitle(), u"线B02(白)的图片"_s);
        QCOMPARE(look.picturePanel->original().size(), QSize(40, 30));
        QCOMPARE(look.edtName->text(), u"线B02"_s);
        look.btnNext->click();
        // Next at the last row stays on row 2 and disables itself. Prior then re-enables it.
        look.btnNext->click(); // past the last row
        QCOMPARE(look.grid->currentSourceRow(), 2);
        QVERIFY(!look.btnNext->isEnabled());
        look.btnPrior->click();
        QVERIFY(look.btnNext->isEnabled());
        QCOMPARE(look.grid->currentSourceRow(), 1);
        // Picture 2 of the same row: none stored.
        look.switchPicture();
        QCOMPARE(look.picturePanel->windowTitle(), u"线B02(白)的色线"_s);
        QVERIFY(look.picturePanel->original().isNull());
        // The information strip hides and shows, its hint saying what the next press does.
        look.tbInfo->click();
        QVERIFY(look.infoStrip->isHidden());
        QCOMPARE(look.tbInfo->toolTip(), u"显示简介条"_s);
        look.tbInfo->click();
        QCOMPARE(look.tbInfo->toolTip(), u"隐藏简介条"_s);
        // No message boxes appear anywhere in the paging and toggling.
        QVERIFY(msgs.shown.isEmpty());
    }

    // The stock-in's browse button hands its selected lines to the browsing list.
    void stockInBrowsesSelectedLines() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        for (const QString &b : {u"B01"_s, u"B02"_s, u"B03"_s})
            QVERIFY(addProduct(dm, b));
        TfrmMain frm(dm);
        // The stock-in window is opened through the main window, so the browsing window it hands
        // over to is the one the main window later returns.
        auto *in = qobject_cast<TfrmDuctIn *>(frm.openCommand(u"DuctIn"_s));
        QVERIFY(in);
        HandOver h;
        deliverBarcodes(*in, {u"B01"_s, u"B02"_s, u"B03"_s}, h);
        select(in->tlSaleItem(), {u"B01"_s, u"B03"_s});
        // Only the two selected lines, B01 and B03, reach the browsing list, in grid order.
        in->button(u"ToolButton5"_s)->click();
        auto *look = qobject_cast<TfrmLook *>(frm.GetFrmLook());
        QVERIFY(look);
        QCOMPARE(listed(look), QStringList({u"B01"_s, u"B03"_s}));
        QVERIFY(msgs.shown.isEmpty());
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstTfrmLook)
#include "tst_tfrmlook.moc"
