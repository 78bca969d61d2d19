// The product registry window, the product editor and the pictures, on a real book.
#include "testbook.h"

#include "clientstore.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "gbk.h"
#include "listgrid.h"
#include "masterdatawindows.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "money.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "productstore.h"
#include "producttextexport.h"
#include "tfrm_product.h"
#include "tfrmductin.h"
#include "tfrmmain.h"
#include "tfrmprdtedt.h"
#include "tfrmprdttypeedit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace masterfixture;

namespace {

// Collects column 1 (the product number) of each row the grid shows. Only entries of 0 and above
// are read as source rows. Sorting makes the result independent of the grid's order.
QStringList listed(TFrm_Product &w) {
    QStringList out;
    const ListGridModel *m = w.grid()->model();
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->value(s, 1).toString();
    out.sort();
    return out;
}

// Paints the left half blue and the rest red, so a decoded copy can be checked by colour at both
// ends. For 100 × 80, pixel (10, 10) is blue and (90, 10) is red.
QString writeImage(const QString &path, const char *format, QSize size = {50, 40}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int x = 0; x < size.width() / 2; ++x)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, qRgb(0, 0, 255));
    image.save(path, format);
    // Returning the path lets a caller write the image and keep its path in one expression.
    return path;
}

// Another workstation's insert landing right after this workstation inserts a row whose
// `column` holds `text`, before it reads anything back: a trigger runs `insert` (which may name
// the new row as NEW) right after that row's insert.
bool interleave(TdmPublic *dm, const QString &table, const QString &column, const QString &text,
                const QString &insert) {
    // On PostgreSQL the trigger needs a function. RETURN NULL is ignored for an AFTER trigger.
    if (dm->isPostgres()) {
        return run(dm,
                   QStringLiteral("CREATE FUNCTION interleave() RETURNS trigger AS $$ BEGIN "
                                  "IF NEW.%1 = '%2' THEN %3; END IF; RETURN NULL; END $$ LANGUAGE plpgsql")
                       .arg(column, text, insert)) &&
               run(dm, QStringLiteral("CREATE TRIGGER interleave AFTER INSERT ON %1 FOR EACH ROW "
                                      "EXECUTE FUNCTION interleave()")
                           .arg(table));
    }
    // SQLite takes the condition as the trigger's WHEN clause. `text` sits between single quotes
    // as it stands, so it must not hold a quote itself.
    return run(dm, QStringLiteral("CREATE TRIGGER interleave AFTER INSERT ON %1 WHEN NEW.%2 = '%3' "
                                  "BEGIN %4; END")
                       .arg(table, column, text, insert));
}

} // namespace

class TstProductRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsByDateAndStock_data();
    void listsByDateAndStock();
    void deletesSelectedRows();
    void deleteIsAllOrNothing_data();
    void deleteIsAllOrNothing();
    void deleteRefusedWhileHeld_data();
    void deleteRefusedWhileHeld();
    void locatesAndSteps();
    void editorRunsFromTheRegistry();
    void importShowsItsMessages_data();
    void importShowsItsMessages();
    void exportsTerminalText();
    void unwritableExportSaysSo();
    void missingTemplateSaysSo();
    void picturesStoredReadAndShown_data();
    void picturesStoredReadAndShown();
    void missingImagesFolder();
    void pictureTools();
    void editorDuplicates();
    void editorChangesBarcode();
    void editorClearsAfterAdd();
    void editorStoresOnlyPicture2();
    void editorCancelStillRefreshes();
    void editorValidationOrder_data();
    void editorValidationOrder();
    void categories();
    void categoryDialogsFromTheRegistry();
    void categoryAddsFromTwoWorkstations_data();
    void categoryAddsFromTwoWorkstations();
    void productAddFromTwoWorkstations_data();
    void productAddFromTwoWorkstations();
    void handsOverToStockIn();
    void editorReadsCurrencyInput_data();
    void editorReadsCurrencyInput();
    void editorKeepsPicturesWhileThePanelShowsTheOther_data();
    void editorKeepsPicturesWhileThePanelShowsTheOther();
    void terminalExportKeepsEveryBarcode();
    void terminalExportRefusesBarcodeThatDoesNotFit();
    void importThatCannotCommitSaysSo_data();
    void importThatCannotCommitSaysSo();
    void deleteWritesOperationLog_data();
    void deleteWritesOperationLog();
    void shortcutsFromTheList_data();
    void shortcutsFromTheList();
    void filtersAndToolsReachableAt1366();
    void picturePanelBesideTheList();
    void exportsSayWhereAndAreReadable_data();
    void exportsSayWhereAndAreReadable();
};

void TstProductRegistry::listsByDateAndStock_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Three products: one today, one out of the default date range, and one with a stock row.
void TstProductRegistry::listsByDateAndStock() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"A001"_s, u"今天登记"_s);
    // The from box starts on day 1 of the month. A date one month and one day back always falls
    // before that day: for example, 31 March gives 28 February, then 27 February.
    addProduct(dm, u"B001"_s, u"上月登记"_s, QDate::currentDate().addMonths(-1).addDays(-1));
    const int stocked = addProduct(dm, u"C001"_s, u"在库的"_s);
    // One tabStorage row with C001's barcode and ID is what puts C001 in stock.
    QVERIFY(run(dm, u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID) VALUES (?, 1, ?)"_s,
                {u"C001"_s, stocked}));

    TFrm_Product w(book.context());
    QCOMPARE(w.windowTitle(), QStringLiteral("条码登记表"));
    QCOMPARE(w.stockBox()->currentText(), QStringLiteral("全部"));
    QCOMPARE(w.fromBox()->date().day(), 1);
    QCOMPARE(listed(w), (QStringList{u"A001"_s, u"C001"_s}));
    // Column 1's footer counts the rows the list shows.
    QCOMPARE(w.grid()->model()->footerText(1), QStringLiteral("记录为: 2"));

    w.stockBox()->setCurrentText(u"在库"_s);
    QCOMPARE(listed(w), QStringList{u"C001"_s});
    w.stockBox()->setCurrentText(u"未在库"_s);
    QCOMPARE(listed(w), QStringList{u"A001"_s});
    w.stockBox()->setCurrentText(u"全部"_s);

    // A date box alone does not re-read; 刷新 does.
    w.fromBox()->setDate(QDate::currentDate().addMonths(-2));
    QCOMPARE(listed(w).size(), 2);
    // reloadCategories is the call that reads the list again, and it takes the widened from date.
    w.reloadCategories();
    QCOMPARE(listed(w), (QStringList{u"A001"_s, u"B001"_s, u"C001"_s}));
    QVERIFY(messages.shown.isEmpty());
}

void TstProductRegistry::deletesSelectedRows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"A1"_s, u"一"_s);
    addProduct(dm, u"A2"_s, u"二"_s);
    addProduct(dm, u"A3"_s, u"三"_s);
    TFrm_Product w(book.context());
    QCOMPARE(listed(w).size(), 3);
    auto *sel = w.grid()->view()->selectionModel();
    const ListGridModel *m = w.grid()->model();
    // The first two source rows are selected; the third stays unselected.
    for (int s = 0; s < 2; ++s)
        sel->select(m->indexOfSourceRow(s), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The first answer declines the confirmation, so nothing is deleted.
    messages.answers.enqueue(QMessageBox::No);
    w.deleteProducts();
    QCOMPARE(listed(w).size(), 3);
    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteProducts();
    QCOMPARE(messages.shown.last().text, QStringLiteral("你将要删除选中的商品，确认删除吗？"));
    QCOMPARE(messages.shown.last().icon, QMessageBox::Question);
    QCOMPARE(listed(w).size(), 1);
    QCOMPARE(count(dm, u"1=1"_s), 1);
}

void TstProductRegistry::deleteIsAllOrNothing_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TstProductRegistry::deleteIsAllOrNothing() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    for (const QString &no : {u"A1"_s, u"A2"_s, u"A3"_s})
        QVERIFY(addProduct(dm, no, u"品"_s) > 0);
    // Deleting A2 fails in the store, after A1 may already have gone.
    QVERIFY(refuseProducts(dm, u"DELETE"_s, u"ProductNO"_s, u"A2"_s));
    TFrm_Product w(book.context());
    w.grid()->view()->selectAll();
    QCOMPARE(w.grid()->selectedSourceRows().size(), 3);
    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteProducts();
    // Box 0 is the confirmation. Box 1 is the store's error, shown by the registry.
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].title, u"Sql语句执行错误"_s);
    QCOMPARE(messages.shown[1].icon, QMessageBox::Critical);
    QVERIFY2(messages.shown[1].text.contains(u"refused"_s), qPrintable(messages.shown[1].text));
    // The rows deleted before the failing one came back with it, and no log row stayed behind.
    QCOMPARE(count(dm, u"1=1"_s), 3);
    QCOMPARE(listed(w), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));
    QVERIFY(operLog(dm, u"删除"_s).isEmpty());
}

void TstProductRegistry::deleteRefusedWhileHeld_data() {
    QTest::addColumn<QString>("engine");
    // What holds A2, written as plain rows, and the words the refusal names it by.
    QTest::addColumn<QStringList>("holder");
    QTest::addColumn<QString>("named");
    const QStringList stock = {u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                               u"CurDate, ContractNo, isState) "
                               u"VALUES ('A2', 1, 0, 1, 1, '2026-01-05', '', 0)"_s};
    const QStringList stockIn = {
        u"INSERT INTO tabDuctIn (ID, Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
        u"VALUES (900, 0, 1, 1, 'RK-2026-00900', '2026-01-05', 900)"_s,
        u"INSERT INTO TabStoreDuct (PID, BarCode, pNumber) VALUES (900, 'A2', 1)"_s};
    const QStringList requisition = {
        u"INSERT INTO tabDuctOut (ID, Flag, PlaceID, OutComeNo, CurDate, WholeNo) "
        u"VALUES (900, 0, 1, 'LL-900', '2026-01-05', 900)"_s,
        u"INSERT INTO tabDuctOutSub (PID, BarCode, pNumber) VALUES (900, 'A2', -1)"_s};
    const QStringList order = {
        u"INSERT INTO tabOrder (ID, OrderNo, OrderDate, ClientName) VALUES (900, 'DD-900', '2026-01-05', '客户')"_s,
        u"INSERT INTO tabOrderSub (Pid, BarCode) VALUES (900, 'a2')"_s};
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u":in stock"_s)) << e << stock << u"在仓库“主仓库”的库存中"_s;
        QTest::newRow(qPrintable(e + u":on a stock-in"_s)) << e << stockIn << u"RK-2026-00900"_s;
        QTest::newRow(qPrintable(e + u":on a requisition"_s)) << e << requisition << u"LL-900"_s;
        QTest::newRow(qPrintable(e + u":on an order (other letter case)"_s)) << e << order << u"DD-900"_s;
    }
}

// A product in stock or on a document stays: the delete of the selection is refused whole with
// what holds it, and nothing is logged.
void TstProductRegistry::deleteRefusedWhileHeld() {
    // The refusal names the held barcode and its holder. Not even the unheld A1 and A3 go.
    QFETCH(QString, engine);
    QFETCH(QStringList, holder);
    QFETCH(QString, named);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    for (const QString &no : {u"A1"_s, u"A2"_s, u"A3"_s})
        QVERIFY(addProduct(dm, no, u"品"_s) > 0);
    for (const QString &sql : holder)
        QVERIFY2(run(dm, sql), qPrintable(sql));
    TFrm_Product w(book.context());
    w.grid()->view()->selectAll();
    QCOMPARE(w.grid()->selectedSourceRows().size(), 3);
    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteProducts();
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].icon, QMessageBox::Warning);
    const QString text = messages.shown[1].text;
    QVERIFY2(text.contains(u"A2"_s) && text.contains(named) && text.contains(u"不能删除"_s),
             qPrintable(text));
    QCOMPARE(count(dm, u"1=1"_s), 3);
    QVERIFY(operLog(dm, u"删除"_s).isEmpty());

    // Without the holder the same selection goes.
    w.grid()->view()->selectAll();
    // A1 and A3 are removed through ProductStore by their IDs. The held A2 is not among them, so
    // nothing is refused and one product remains.
    ProductStore store(*dm);
    QList<int> others;
    for (const QString &no : {u"A1"_s, u"A3"_s})
        others << value(dm, u"SELECT ID FROM tabProduct WHERE ProductNO = ?"_s, {no}).toInt();
    QVERIFY2(store.remove(others, u"商品资料"_s), qPrintable(store.error()));
    QVERIFY(!store.refused());
    QCOMPARE(count(dm, u"1=1"_s), 1);
}

void TstProductRegistry::locatesAndSteps() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << addProduct(dm, QStringLiteral("S%1").arg(i), QStringLiteral("品%1").arg(i));
    TFrm_Product w(book.context());
    // LocateProduct takes the ID as text. An ID that no row has leaves the current row where it
    // was.
    w.LocateProduct(QString::number(ids[1]));
    QCOMPARE(w.currentId(), QString::number(ids[1]));
    w.LocateProduct(u"99999"_s);
    QCOMPARE(w.currentId(), QString::number(ids[1]));

    TFrmPrdtEdt editor(*dm, &w);
    // connectEditor ties the editor to the registry: StepProduct and the editor's 上一条 button move
    // the list and load the row into the editor.
    w.connectEditor(editor);
    w.StepProduct(1);
    QCOMPARE(w.currentId(), QString::number(ids[2]));
    QCOMPARE(editor.edtNo->text(), QStringLiteral("S2"));
    QVERIFY(!editor.addMode());
    QCOMPARE(editor.windowTitle(), QStringLiteral("商品信息--修改"));
    w.StepProduct(1); // at the last row: stays
    QCOMPARE(w.currentId(), QString::number(ids[2]));
    // Three steps back from ID row 2 give row 1, row 0, then stay at row 0.
    editor.btnPrior->click();
    editor.btnPrior->click();
    editor.btnPrior->click();
    QCOMPARE(w.currentId(), QString::number(ids[0]));
    QCOMPARE(editor.edtNo->text(), QStringLiteral("S0"));
}

// 新增 and 修改 open the editor as a dialog of the registry; its saves come back into the list.
void TstProductRegistry::editorRunsFromTheRegistry() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"R0"_s, u"先有的"_s);
    TFrm_Product w(book.context());
    // Starting from Extended lets the check below prove that the mode changed while the dialog was
    // open.
    QAbstractItemView::SelectionMode during = QAbstractItemView::ExtendedSelection;
    // onDialog runs this handler in place of the dialog's own loop. It returns Rejected after
    // saving, so the list picks up a save even from a dialog that was not accepted.
    messages.onDialog<TFrmPrdtEdt>([&](TFrmPrdtEdt &d) {
        during = w.grid()->view()->selectionMode();
        d.edtNo->setText(u"R1"_s);
        d.edtName->setText(u"经由登记表"_s);
        d.btnOk->click(); // "是否要新加该记录?" takes its default, OK
        return int(QDialog::Rejected);
    });
    w.newProduct();
    QCOMPARE(messages.dialogsRun, QStringList{u"TFrmPrdtEdt"_s});
    // While the editor is open the list selects a single row, and it gets back its extended
    // selection afterwards.
    QCOMPARE(during, QAbstractItemView::SingleSelection);
    QCOMPARE(w.grid()->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
    const int id = value(dm, u"SELECT ID FROM tabProduct WHERE ProductNO = 'R1'"_s).toInt();
    QVERIFY(id > 0);
    QCOMPARE(listed(w), (QStringList{u"R0"_s, u"R1"_s}));
    QCOMPARE(w.currentId(), QString::number(id));

    QString loaded;
    messages.onDialog<TFrmPrdtEdt>([&](TFrmPrdtEdt &d) {
        loaded = d.edtNo->text() + (d.addMode() ? u" add"_s : u" modify"_s);
        d.edtName->setText(u"改过的"_s);
        // The Ok answers the overwrite question the editor asks before it modifies a row.
        messages.answers.enqueue(QMessageBox::Ok);
        d.btnOk->click();
        return int(QDialog::Rejected);
    });
    w.modifyProduct();
    QCOMPARE(loaded, u"R1 modify"_s);
    QCOMPARE(count(dm, u"ID = ? AND ProductName = '改过的'"_s, {id}), 1);
    QCOMPARE(w.currentId(), QString::number(id));
    QCOMPARE(messages.dialogsRun.size(), 2);
}

void TstProductRegistry::importShowsItsMessages_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("file");        // a fixture, or empty for a file that is no workbook
    QTest::addColumn<QString>("refusedName"); // inserts of this product name fail
    QTest::addColumn<QStringList>("shown");   // title|text of each box in order
    QTest::addColumn<QStringList>("expectedList");
    const QString refused = u"警告|产品条码00000000012345已经存在未能导入"_s;
    const QString done = u"系统提示|商品资料成功导入！"_s;
    const QString sqlError = u"Sql语句执行错误|refused"_s;
    const QStringList all{u"00000000000777"_s, u"00000000012345"_s, u"AB123456789012"_s};
    // In the failing-row case, 蓝色线轴's insert fails first, giving the SQL error box. The 12345
    // refusal and the closing message follow, and AB123456789012 (蓝色线轴's barcode) is missing from
    // the list.
    for (const QString &e : testsupport::engines()) {
        QTest::addRow("%s workbook", qPrintable(e))
            << e << u"products.xlsx"_s << QString() << QStringList{refused, done} << all;
        QTest::addRow("%s failing row", qPrintable(e))
            << e << u"products.xls"_s << u"蓝色线轴"_s << QStringList{sqlError, refused, done}
            << QStringList{u"00000000000777"_s, u"00000000012345"_s};
        QTest::addRow("%s no workbook", qPrintable(e))
            << e << QString() << QString()
            << QStringList{u"系统提示|数据导入失败！请检查数据格式或Excel是否安装..."_s} << QStringList{};
    }
}

void TstProductRegistry::importShowsItsMessages() {
    QFETCH(QString, engine);
    QFETCH(QString, file);
    QFETCH(QString, refusedName);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, expectedList);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    if (!refusedName.isEmpty())
        QVERIFY(refuseProducts(dm, u"INSERT"_s, u"ProductName"_s, refusedName));
    // An empty `file` means a comma-separated text saved under an .xls name.
    QString path = file.isEmpty() ? QString() : fixture(file);
    if (path.isEmpty()) {
        book.home().writeFile(u"list.xls"_s, "条码,产品名称\r\n1,2\r\n");
        path = book.home().file(u"list.xls"_s);
    }
    TFrm_Product w(book.context());
    // fileAnswers supplies the path the file dialog returns.
    messages.fileAnswers.enqueue(path);
    w.importProducts();
    QCOMPARE(messages.fileDialogs, QStringList{u"选择要导入的数据"_s});
    QCOMPARE(messages.shown.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const QString title = shown[i].section(u'|', 0, 0);
        const QString text = shown[i].section(u'|', 1);
        QCOMPARE(messages.shown[i].title, title);
        // Only the SQL error's text is checked for containment, since it holds the store's own
        // message after the word "refused".
        if (title == u"Sql语句执行错误") {
            QVERIFY2(messages.shown[i].text.contains(text), qPrintable(messages.shown[i].text));
            QCOMPARE(messages.shown[i].icon, QMessageBox::Critical);
        } else {
            QCOMPARE(messages.shown[i].text, text);
        }
        // Refusals come as questions with Ok and Cancel, and the closing summary as information.
        if (title == u"警告") {
            QCOMPARE(messages.shown[i].icon, QMessageBox::Question);
            QCOMPARE(messages.shown[i].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        } else if (title == u"系统提示") {
            QCOMPARE(messages.shown[i].icon, QMessageBox::Information);
        }
    }
    // The list was read again before the closing message.
    QCOMPARE(listed(w), expectedList);
}

void TstProductRegistry::exportsTerminalText() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    const int id = addProduct(dm, u"00000000012345"_s, u"A红色线轴超长的产品名称"_s);
    TFrm_Product w(book.context());
    QVERIFY(w.exportText(true));
    const QByteArray bytes = book.home().readFile(u"Rk.txt"_s);
    // The ID is left-justified to five places. The barcode loses one padding zero, and the name is
    // cut at 19 bytes plus a blank. 8, 100 and 0.5 are the values addProduct gives by default, as
    // this line shows.
    const QByteArray expected =
        kit::Gbk::encode(QString(QStringLiteral("%1").arg(id).leftJustified(5) +
                                 u",0000000012345,A红色线轴超长的产品 ,8       ,      ,"
                                 u"100                 ,0.5             ,          ,          ,"
                                 u"                ,                \r\n"_s));
    QCOMPARE(bytes, expected);
    // 150 bytes and CR LF.
    QCOMPARE(bytes.size(), 152);

    // The plain export replaces the terminal file with one plain line; the name appears there
    // uncut.
    QVERIFY(w.exportText(false));
    QCOMPARE(book.home().readFile(u"Rk.txt"_s),
             kit::Gbk::encode(QString(QString::number(id) +
                                      u",00000000012345,A红色线轴超长的产品名称,0.5,8,,,,,,,\r\n"_s)));
}

void TstProductRegistry::unwritableExportSaysSo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"X1"_s, u"甲"_s);
    // A folder named Rk.txt blocks the file for any user.
    QVERIFY(QDir(book.home().path()).mkdir(u"Rk.txt"_s));
    TFrm_Product w(book.context());
    QVERIFY(!w.exportText(true));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(u"Rk.txt"_s));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
}

void TstProductRegistry::missingTemplateSaysSo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TFrm_Product w(book.context());
    // The scratch home holds no template, so opening it must fail with the message below.
    QVERIFY(!QFileInfo::exists(TFrm_Product::templatePath()));
    w.openTemplate();
    QCOMPARE(messages.texts(), QStringList{u"格式文件打开失败！请检查格式文件是否存在或Excel是否安装..."_s});
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
}

void TstProductRegistry::picturesStoredReadAndShown_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TstProductRegistry::picturesStoredReadAndShown() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(QDir(book.home().path()).mkpath(u"Images"_s));
    QVERIFY(QDir(book.home().path()).mkpath(u"pics"_s));
    // The JPEG is 100 × 80 and the PNG keeps writeImage's default 50 × 40. The sizes then tell
    // which picture is shown.
    const QString jpg = writeImage(book.home().file(u"pics/photo.jpg"_s), "JPG", {100, 80});
    const QString png = writeImage(book.home().file(u"pics/thread.png"_s), "PNG");

    // libjpeg decodes what Qt wrote.
    const QImage decoded = ProductPicture::decodeJpeg(book.home().readFile(u"pics/photo.jpg"_s));
    QCOMPARE(decoded.size(), QSize(100, 80));
    QVERIFY(qBlue(decoded.pixel(10, 10)) > 200 && qRed(decoded.pixel(90, 10)) > 200);

    TFrm_Product w(book.context());
    {
        TFrmPrdtEdt editor(*dm, &w);
        w.connectEditor(editor);
        editor.edtNo->setText(u"P1"_s);
        editor.edtName->setText(u"有图的"_s);
        editor.edtDNumber->setText(u"8"_s);
        // choosePicture's first argument is the picture slot, 1 or 2.
        editor.choosePicture(1, jpg);
        editor.choosePicture(2, png);
        QVERIFY(!editor.image1->pixmap().isNull());
        editor.save();
        QVERIFY(editor.lastSavedId() > 0);
    }
    const int id = w.currentId().toInt();
    QVERIFY(id > 0);
    // The stored blobs equal the files byte for byte: the pictures are kept as they were chosen,
    // not re-encoded.
    QCOMPARE(blob(dm, id, u"PImage"_s), book.home().readFile(u"pics/photo.jpg"_s));
    QCOMPARE(blob(dm, id, u"PImage2"_s), book.home().readFile(u"pics/thread.png"_s));

    // Read back into the editor and shown from memory: nothing is written to Images/.
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    QVERIFY(editor.loadProduct(id));
    QCOMPARE(QDir(book.home().file(u"Images"_s)).entryList(QDir::Files), QStringList());
    QCOMPARE(editor.image1->pixmap().size(), QSize(100, 80));
    QCOMPARE(editor.image2->pixmap().size(), QSize(50, 40));

    // The registry's panel shows picture 1, then picture 2.
    w.togglePictures();
    QVERIFY(!w.picturePanel()->isHidden());
    QCOMPARE(w.picturePanel()->shown().size(), QSize(100, 80));
    QCOMPARE(w.picturePanel()->windowTitle(), QStringLiteral("有图的(8)的图片"));
    // At zoom 50 the picture shows at its own size. One zoomIn shows it at 60 %, so 100 × 80
    // becomes 60 × 48.
    QCOMPARE(w.picturePanel()->zoom(), 50);
    w.picturePanel()->zoomIn();
    QCOMPARE(w.picturePanel()->shown().size(), QSize(60, 48));
    w.switchPicture();
    // The title is the name, then dNumber 8 in brackets. Switching to picture 2 changes 图片 to 色线
    // and shows the 50 × 40 PNG.
    QCOMPARE(w.picturePanel()->windowTitle(), QStringLiteral("有图的(8)的色线"));
    QCOMPARE(w.picturePanel()->shown().size(), QSize(50, 40));
    QVERIFY(messages.shown.size() >= 1); // the "是否要新加该记录?" question only
    for (const auto &s : messages.shown)
        QVERIFY2(s.icon == QMessageBox::Question, qPrintable(s.text));
}

// A fresh install has no Images/: pictures show all the same, nothing is said, and a save keeps
// what is stored.
void TstProductRegistry::missingImagesFolder() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    const QString png = writeImage(book.home().file(u"thread.png"_s), "PNG");
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    editor.edtNo->setText(u"P2"_s);
    editor.edtName->setText(u"无文件夹"_s);
    editor.choosePicture(1, png);
    editor.save();
    const int id = editor.lastSavedId();
    QVERIFY(id > 0);
    // Clearing here limits the check below to loading and showing.
    messages.clear();

    QVERIFY(editor.loadProduct(id));
    QCOMPARE(editor.image1->pixmap().size(), QSize(50, 40));
    w.togglePictures();
    w.LocateProduct(QString::number(id));
    QCOMPARE(w.picturePanel()->shown().size(), QSize(50, 40));
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'\n')));
    // Ok answers the overwrite question of the second save.
    messages.answers.enqueue(QMessageBox::Ok);
    editor.save();
    QCOMPARE(blob(dm, id, u"PImage"_s), book.home().readFile(u"thread.png"_s));
    // PImageExt keeps the path the picture was chosen from.
    QCOMPARE(value(dm, u"SELECT PImageExt FROM tabProduct WHERE ID = ?"_s, {id}).toString(), png);
    // Neither loading nor saving creates Images/.
    QVERIFY(!QFileInfo::exists(book.home().file(u"Images"_s)));
}

void TstProductRegistry::pictureTools() {
    ProductPicturePanel panel;
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    panel.setPicture(image);
    QCOMPARE(panel.shown().size(), QSize(100, 50));
    panel.rotateRight();
    QCOMPARE(panel.shown().size(), QSize(50, 100));
    QCOMPARE(panel.shown().pixel(49, 0), qRgb(255, 0, 0)); // clockwise: top-left goes top-right
    // rotateLeft undoes the turn, and flipHorizontal moves the red pixel from (0, 0) to (99, 0).
    panel.rotateLeft();
    panel.flipHorizontal();
    QCOMPARE(panel.shown().pixel(99, 0), qRgb(255, 0, 0));
    panel.flipVertical();
    QCOMPARE(panel.shown().pixel(99, 49), qRgb(255, 0, 0));
    // The next zoom starts from the unscaled copy again.
    panel.zoomIn();
    QCOMPARE(panel.shown().size(), QSize(60, 30));
    // Red is back near the top-left after the zoom, so the flips are not carried into the zoomed
    // picture.
    QVERIFY(qRed(panel.shown().pixel(0, 0)) > qGreen(panel.shown().pixel(0, 0)));
    // Six steps down from 60 reach 0, so each zoom step moves 10 points.
    for (int i = 0; i < 6; ++i)
        panel.zoomOut();
    QCOMPARE(panel.zoom(), 0);
    // 10 × 5 is 10 % of 100 × 50, the last size that was not too small.
    QCOMPARE(panel.shown().size(), QSize(10, 5)); // 0 % would be under 2 pixels: unchanged
    // dragBy moves the picture's position by the given offset from where it stood.
    panel.dragBy({7, -3});
    QCOMPARE(panel.picturePosition(), QPoint(7, -3));
}

void TstProductRegistry::editorDuplicates() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"D1"_s, u"同名"_s);
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    // The blanks around " D1 " are dropped before the duplicate check, so the number matches D1.
    editor.edtNo->setText(u" D1 "_s);
    editor.edtName->setText(u"同名"_s);
    editor.save();
    // A taken number with the same name gives this message, and with another name the warning
    // below. Neither inserts a row.
    QCOMPARE(messages.lastText(), QStringLiteral("存在项同型号，编号已经存在，请重新输入!"));
    QCOMPARE(messages.shown.last().icon, QMessageBox::Information);
    editor.edtName->setText(u"别名"_s);
    editor.save();
    QCOMPARE(messages.lastText(), QStringLiteral("有相同的产品编号存在，请重新输入"));
    QCOMPARE(messages.shown.last().title, QStringLiteral("警告"));
    QCOMPARE(count(dm, u"ProductNO = 'D1'"_s), 1);
}

void TstProductRegistry::editorChangesBarcode() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"E1"_s, u"甲"_s);
    const int id = addProduct(dm, u"E2"_s, u"乙"_s);
    addProduct(dm, u"E3"_s, u"乙"_s);
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    QVERIFY(editor.loadProduct(id));
    editor.edtNo->setText(u"E3"_s); // exists under the same name
    editor.save();
    QCOMPARE(messages.lastText(), QStringLiteral("条码已经存在，请重新输入!"));
    editor.edtNo->setText(u"E1"_s); // exists under another name: accepted
    messages.answers.enqueue(QMessageBox::Ok);
    editor.save();
    QCOMPARE(messages.shown.last().text, QStringLiteral("是否要覆盖该记录?"));
    QCOMPARE(count(dm, u"ID = ? AND ProductNO = 'E1'"_s, {id}), 1);
    QVERIFY(!editor.addMode());
    QCOMPARE(editor.lastSavedId(), id);
    QCOMPARE(w.currentId(), QString::number(id));
    QSqlQuery log(dm->database());
    QVERIFY(log.exec(u"SELECT OperType, WinFlag, Remark FROM TabOperRecord ORDER BY ID DESC LIMIT 1"_s));
    QVERIFY(log.next());
    QCOMPARE(log.value(0).toString(), QStringLiteral("修改"));
    // The log row records the window title as WinFlag and the new number and name in Remark.
    QCOMPARE(log.value(1).toString(), QStringLiteral("商品信息--修改"));
    QCOMPARE(log.value(2).toString(), QStringLiteral("修改产品编号为E1名称为乙"));
}

void TstProductRegistry::editorClearsAfterAdd() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    editor.edtNo->setText(u"N1"_s);
    editor.edtName->setText(u"新品"_s);
    editor.edtPly->setText(u"1.5"_s);
    editor.edtPrice->setText(u"12.34"_s);
    editor.save();
    QCOMPARE(messages.shown.last().text, QStringLiteral("是否要新加该记录?"));
    QCOMPARE(count(dm, u"ProductNO = 'N1' AND ply = '1.5'"_s), 1);
    // After an add the editor stays in add mode, with empty fields, and resets thickness and
    // dNumber to "0".
    QVERIFY(editor.addMode());
    QCOMPARE(editor.windowTitle(), QStringLiteral("商品信息--添加"));
    QCOMPARE(editor.edtNo->text(), QString());
    QCOMPARE(editor.edtPly->text(), QStringLiteral("0"));
    QCOMPARE(editor.edtDNumber->text(), QStringLiteral("0"));
    // The registry read its list again and moved to the new row.
    QCOMPARE(listed(w), QStringList{u"N1"_s});
    QCOMPARE(w.currentId(), QString::number(editor.lastSavedId()));
    QSqlQuery log(dm->database());
    QVERIFY(log.exec(u"SELECT OperType, Remark FROM TabOperRecord ORDER BY ID DESC LIMIT 1"_s));
    QVERIFY(log.next());
    QCOMPARE(log.value(0).toString(), QStringLiteral("增加"));
    QCOMPARE(log.value(1).toString(), QStringLiteral("增加名称为新品的产品"));
}

void TstProductRegistry::editorStoresOnlyPicture2() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    const QString gif = writeImage(book.home().file(u"thread.GIF"_s), "GIF");
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    editor.edtNo->setText(u"G1"_s);
    editor.edtName->setText(u"色线"_s);
    editor.choosePicture(2, gif);
    // Picture 2 with an upper-case ".GIF" extension is not shown, yet its bytes are stored.
    QVERIFY(editor.image2->pixmap().isNull()); // ".GIF" is remembered, not shown
    editor.save();
    const int id = editor.lastSavedId();
    QVERIFY(id > 0);
    QVERIFY(blob(dm, id, u"PImage"_s).isEmpty());
    QCOMPARE(blob(dm, id, u"PImage2"_s), book.home().readFile(u"thread.GIF"_s));
}

void TstProductRegistry::editorCancelStillRefreshes() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    TFrm_Product w(book.context());
    QVERIFY(listed(w).isEmpty());
    // This product is added behind the open registry's back. It only appears if the list is read
    // again.
    addProduct(dm, u"BEHIND"_s, u"别处登记"_s);
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    editor.edtNo->setText(u"C1"_s);
    editor.edtName->setText(u"取消的"_s);
    messages.answers.enqueue(QMessageBox::Cancel);
    editor.save();
    QCOMPARE(count(dm, u"ProductNO = 'C1'"_s), 0);
    // Even a cancelled save reads the list again, which brings up the product added elsewhere.
    QCOMPARE(listed(w), QStringList{u"BEHIND"_s});
    QCOMPARE(editor.edtNo->text(), QStringLiteral("C1")); // not cleared on cancel
}

void TstProductRegistry::editorValidationOrder_data() {
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ply");
    QTest::addColumn<QString>("dnumber");
    QTest::addColumn<QString>("message");
    // Each row fills only the fields before the one it tests, so the message is the first check
    // that fails. A barcode of blanks counts as empty.
    QTest::newRow("barcode") << "  "
                             << ""
                             << ""
                             << ""
                             << "编号不能为空!";
    QTest::newRow("name") << "V1"
                          << " "
                          << ""
                          << ""
                          << "名称不能为空!";
    QTest::newRow("ply") << "V1"
                         << "名"
                         << ""
                         << ""
                         << "厚度不能为空!";
    QTest::newRow("dnumber") << "V1"
                             << "名"
                             << "1"
                             << ""
                             << "倒数不能为空!";
}

void TstProductRegistry::editorValidationOrder() {
    QFETCH(QString, no);
    QFETCH(QString, name);
    QFETCH(QString, ply);
    QFETCH(QString, dnumber);
    QFETCH(QString, message);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    // This editor has no registry; validation does not need one.
    TFrmPrdtEdt editor(*dm);
    editor.edtNo->setText(no);
    editor.edtName->setText(name);
    editor.edtPly->setText(ply);
    editor.edtDNumber->setText(dnumber);
    editor.save();
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.shown[0].title, QStringLiteral("系统提示"));
    // A failed check stores nothing.
    QCOMPARE(count(dm, u"1=1"_s), 0);
}

void TstProductRegistry::categories() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TFrm_Product w(book.context());
    QCOMPARE(w.categoryTree()->topLevelItemCount(), 1);
    QCOMPARE(w.categoryTree()->currentItem()->text(0), QStringLiteral("总分类"));
    // The first category listed is the root, 总分类.
    const int root = w.categories().categories().first().id;

    ProductCategories cats = w.categories();
    // The third argument false opens the dialog for a new category under `root`.
    TFrmPrdtTypeEdit add(&cats, root, false);
    QCOMPARE(add.windowTitle(), QStringLiteral("商品类别--新增"));
    // An empty name is refused with a message, and the dialog stays open.
    QVERIFY(!add.confirm());
    QCOMPARE(messages.lastText(), QStringLiteral("配件类别名称不能为空，请重新输入!"));
    add.edtName->setText(u"线轴"_s);
    QVERIFY(add.confirm());
    QCOMPARE(cats.categories().size(), 2);
    const auto added = cats.categories().last();
    QCOMPARE(added.parent, root);
    QCOMPARE(cats.treeOrder().size(), 2);

    TFrmPrdtTypeEdit rename(&cats, added.id, true);
    QCOMPARE(rename.windowTitle(), QStringLiteral("商品类型--修改"));
    QCOMPARE(rename.edtName->text(), QStringLiteral("线轴"));
    // When renaming, the parent cannot be changed.
    QVERIFY(!rename.comboParent->isEnabled());
    rename.edtName->setText(u"大线轴"_s);
    QVERIFY(rename.confirm());

    w.reloadCategories();
    QCOMPARE(w.categoryTree()->currentItem()->text(0), QStringLiteral("大线轴")); // position 1 is selected
}

// 新增/修改 of a category open their dialog from the registry and the tree follows it.
void TstProductRegistry::categoryDialogsFromTheRegistry() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TFrm_Product w(book.context());
    QTreeWidget *tree = w.categoryTree();
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("总分类"));

    messages.onDialog<TFrmPrdtTypeEdit>([](TFrmPrdtTypeEdit &d) {
        d.edtName->setText(u"线轴"_s);
        d.btnOk->click();
        // The handler returns whatever result the click left on the dialog.
        return d.result();
    });
    w.newCategory();
    QCOMPARE(messages.dialogsRun, QStringList{u"TFrmPrdtTypeEdit"_s});
    QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
    QTreeWidgetItem *added = tree->topLevelItem(0)->child(0);
    QCOMPARE(added->text(0), QStringLiteral("线轴"));

    // A dialog closed without 确定 changes nothing.
    tree->setCurrentItem(added);
    messages.onDialog<TFrmPrdtTypeEdit>([](TFrmPrdtTypeEdit &d) {
        d.edtName->setText(u"不要的"_s);
        return int(QDialog::Rejected);
    });
    w.modifyCategory();
    QCOMPARE(added->text(0), QStringLiteral("线轴"));

    messages.onDialog<TFrmPrdtTypeEdit>([](TFrmPrdtTypeEdit &d) {
        d.edtName->setText(u"大线轴"_s);
        d.btnOk->click();
        return d.result();
    });
    w.modifyCategory();
    QCOMPARE(added->text(0), QStringLiteral("大线轴"));
    w.reloadCategories();
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("大线轴"));
    QVERIFY(messages.shown.isEmpty());
}

void TstProductRegistry::categoryAddsFromTwoWorkstations_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("clients");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" product categories"_s)) << e << false;
        QTest::newRow(qPrintable(e + u" client categories"_s)) << e << true;
    }
}

// Two workstations on one book add a category each, the second one's insert landing between the
// first one's insert and what it reads next: each gets its own row back.
void TstProductRegistry::categoryAddsFromTwoWorkstations() {
    QFETCH(QString, engine);
    QFETCH(bool, clients);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    // A second connection to the same book stands for another workstation.
    TdmPublic other;
    QVERIFY(other.ConnectDB(book.connString()));
    // The table description, with its table and column names, comes from ProductCategories or
    // ClientCategories, so one test covers both.
    const CategoryList::Table t = clients ? ClientCategories(*dm).table() : ProductCategories(*dm).table();
    CategoryList here(*dm, t), there(other, t);
    QVERIFY(here.load());
    const int root = here.rootId();
    QVERIFY(root > 0);
    // Right after 甲 is inserted, the trigger inserts 乙 under the same parent. A read of the newest
    // row would then find 乙, not 甲.
    QVERIFY(interleave(
        dm, t.table, t.name, u"甲"_s,
        QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (NEW.%2, '乙')").arg(t.table, t.parent, t.name)));

    auto idOf = [&](const QString &name) {
        return value(dm, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.id, t.table, t.name), {name})
            .toInt();
    };
    CategoryList::Category mine, theirs;
    QVERIFY2(here.insert(root, u"甲"_s, &mine), qPrintable(here.error()));
    // The other connection's 丙 does not fire the trigger, which only matches 甲.
    QVERIFY2(there.insert(root, u"丙"_s, &theirs), qPrintable(there.error()));
    // Both rows and 乙 exist; each insert returned the ID of its own name.
    QVERIFY(idOf(u"乙"_s) > 0); // the row that came in between is there
    QCOMPARE(mine.id, idOf(u"甲"_s));
    QCOMPARE(mine.name, u"甲"_s);
    QCOMPARE(mine.parent, root);
    QCOMPARE(theirs.id, idOf(u"丙"_s));
    QCOMPARE(theirs.name, u"丙"_s);
    QCOMPARE(theirs.parent, root);
    other.CloseDB();
}

void TstProductRegistry::productAddFromTwoWorkstations_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Two workstations register a product under the same number at the same moment (the editor's
// check for a taken number ran on both before either saved): each gets the ID of its own row.
void TstProductRegistry::productAddFromTwoWorkstations() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    TdmPublic other;
    QVERIFY(other.ConnectDB(book.connString()));
    // The trigger's 乙 takes the same number as 甲. Three rows then share P-1, so an ID looked up by
    // number could be any of them.
    QVERIFY(interleave(dm, u"tabProduct"_s, u"ProductName"_s, u"甲"_s,
                       u"INSERT INTO tabProduct (ProductNO, ProductName) VALUES (NEW.ProductNO, '乙')"_s));
    ProductRecord r;
    r.productNo = u"P-1"_s;
    r.name = u"甲"_s;
    int mine = 0, theirs = 0;
    ProductStore here(*dm), there(other);
    QVERIFY2(here.insert(r, &mine), qPrintable(here.error()));
    r.name = u"丙"_s;
    QVERIFY2(there.insert(r, &theirs), qPrintable(there.error()));
    auto idOf = [&](const QString &name) {
        return value(dm, u"SELECT ID FROM tabProduct WHERE ProductName = ?"_s, {name}).toInt();
    };
    QVERIFY(idOf(u"乙"_s) > 0);
    QCOMPARE(mine, idOf(u"甲"_s));
    QCOMPARE(theirs, idOf(u"丙"_s));
    other.CloseDB();
}

void TstProductRegistry::handsOverToStockIn() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    // The command table is emptied, then given only the two window groups this test opens, and
    // emptied again at the end.
    CommandTable::clearFactories();
    registerMasterdataWindows();
    registerDocumentWindows();
    addProduct(dm, u"H1"_s, u"交接一"_s);
    addProduct(dm, u"H2"_s, u"交接二"_s);
    TfrmMain frm(book.dm());
    auto *w = qobject_cast<TFrm_Product *>(frm.openCommand(u"Product"_s));
    QVERIFY(w);
    QCOMPARE(frm.GetFrmProduct(), w);
    // A second openCommand returns the open registry rather than a new one.
    QCOMPARE(frm.openCommand(u"Product"_s), w); // one registry only
    auto *sel = w->grid()->view()->selectionModel();
    for (int s = 0; s < 2; ++s)
        sel->select(w->grid()->model()->indexOfSourceRow(s),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Declining the question opens no stock-in document.
    messages.answers.enqueue(QMessageBox::No);
    w->handOver();
    QVERIFY(!frm.GetFrmDuctIn());
    messages.answers.enqueue(QMessageBox::Yes);
    w->handOver();
    QVERIFY(messages.texts().contains(u"是否确认所选条码记录导入到《商品入库单》？"_s));
    auto *doc = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(doc);
    QStringList barcodes;
    // The stock-in document lists one line for each selected product.
    for (const auto &line : doc->lines())
        barcodes << line.BarCode;
    barcodes.sort();
    QCOMPARE(barcodes, (QStringList{u"H1"_s, u"H2"_s}));
    QCOMPARE(count(dm, u"1=1"_s), 2); // the products stay registered
    CommandTable::clearFactories();
}

void TstProductRegistry::editorReadsCurrencyInput_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("modify");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // the price afterwards; empty: refused
    for (const QString &e : testsupport::engines()) {
        // Thousands separators, the ￥ sign and blanks around the number are dropped. "12元" and
        // "十二" still have non-number characters and are refused.
        QTest::addRow("%s add thousands", qPrintable(e)) << e << false << u"1,234.50"_s << u"1234.5000"_s;
        QTest::addRow("%s add yuan sign", qPrintable(e)) << e << false << u"￥12"_s << u"12.0000"_s;
        QTest::addRow("%s add sign and thousands", qPrintable(e))
            << e << false << u"￥1,234.50"_s << u"1234.5000"_s;
        QTest::addRow("%s add blanks", qPrintable(e)) << e << false << u" 12.5 "_s << u"12.5000"_s;
        QTest::addRow("%s add yuan word", qPrintable(e)) << e << false << u"12元"_s << QString();
        QTest::addRow("%s add words", qPrintable(e)) << e << false << u"十二"_s << QString();
        QTest::addRow("%s modify thousands", qPrintable(e)) << e << true << u"1,234.50"_s << u"1234.5000"_s;
        QTest::addRow("%s modify yuan word", qPrintable(e)) << e << true << u"12元"_s << QString();
    }
}

// A price is read as DelFormat reads currency; what is still no number is refused, never stored as 0.
void TstProductRegistry::editorReadsCurrencyInput() {
    QFETCH(QString, engine);
    QFETCH(bool, modify);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    const int id = addProduct(dm, u"M1"_s, u"有价的"_s);
    // A known price of 99.9 shows that a refused modify keeps the old price: toText renders it
    // "99.9000".
    QVERIFY(run(dm, u"UPDATE tabProduct SET sellPrice = 99.9 WHERE ID = ?"_s, {id}));
    TFrm_Product w(book.context());
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    if (modify) {
        QVERIFY(editor.loadProduct(id));
    } else {
        editor.edtNo->setText(u"M2"_s);
        editor.edtName->setText(u"新价"_s);
    }
    editor.edtPrice->setText(typed);
    messages.answers.enqueue(QMessageBox::Ok);
    editor.save();
    const QString no = modify ? u"M1"_s : u"M2"_s;
    const QVariant price = value(dm, u"SELECT sellPrice FROM tabProduct WHERE ProductNO = ?"_s, {no});
    if (!stored.isEmpty()) {
        QVERIFY(price.isValid());
        QCOMPARE(Money::toText(Money::fromVariant(price)), stored);
        return;
    }
    QCOMPARE(messages.texts(), QStringList{u"销售价不是数字，请重新输入!"_s});
    QCOMPARE(messages.shown[0].title, u"系统提示"_s);
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    // After the refusal, focus is back in the price box and the typed text stays for correction.
    QCOMPARE(editor.focusWidget(), editor.edtPrice);
    QCOMPARE(editor.edtPrice->text(), typed);
    if (modify)
        QCOMPARE(Money::toText(Money::fromVariant(price)), u"99.9000"_s);
    else
        QVERIFY(!price.isValid());
    // A refused save writes no log row either.
    QVERIFY(operLog(dm, modify ? u"修改"_s : u"增加"_s).isEmpty());
}

void TstProductRegistry::editorKeepsPicturesWhileThePanelShowsTheOther_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// The registry's panel shows picture 2 while the editor saves the product twice: each picture
// stays what the editor shows.
void TstProductRegistry::editorKeepsPicturesWhileThePanelShowsTheOther() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(QDir(book.home().path()).mkpath(u"Images"_s));
    QVERIFY(QDir(book.home().path()).mkpath(u"pics"_s));
    const QString one = writeImage(book.home().file(u"pics/one.jpg"_s), "JPG", {100, 80});
    const QString two = writeImage(book.home().file(u"pics/two.jpg"_s), "JPG", {60, 30});
    TFrm_Product w(book.context());
    int id = 0;
    {
        TFrmPrdtEdt editor(*dm, &w);
        w.connectEditor(editor);
        editor.edtNo->setText(u"P5"_s);
        editor.edtName->setText(u"两张图"_s);
        editor.choosePicture(1, one);
        editor.choosePicture(2, two);
        editor.save();
        id = editor.lastSavedId();
    }
    QVERIFY(id > 0);
    QCOMPARE(w.currentId(), QString::number(id));
    w.togglePictures();
    w.switchPicture();
    // The panel shows picture 2 (60 × 30) before the editor opens.
    QCOMPARE(w.picturePanel()->shown().size(), QSize(60, 30));

    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    QVERIFY(editor.loadProduct(id));
    // Two saves of a loaded product must write back the pictures the editor holds, not the one the
    // panel shows.
    for (int i = 0; i < 2; ++i) {
        messages.answers.enqueue(QMessageBox::Ok);
        editor.save();
    }
    QCOMPARE(editor.image1->pixmap().size(), QSize(100, 80));
    QCOMPARE(editor.image2->pixmap().size(), QSize(60, 30));
    QCOMPARE(blob(dm, id, u"PImage"_s), book.home().readFile(u"pics/one.jpg"_s));
    QCOMPARE(blob(dm, id, u"PImage2"_s), book.home().readFile(u"pics/two.jpg"_s));
    QCOMPARE(w.picturePanel()->shown().size(), QSize(60, 30));
}

// Products imported with 13-digit barcodes (padded to 14) leave in the terminal file with their
// own barcode each, and a short one stays as it is.
void TstProductRegistry::terminalExportKeepsEveryBarcode() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QStringList expected;
    for (int i = 1; i <= 200; ++i) {
        // Each code is "69012340" plus a five-digit number, 13 characters. A leading '0' pads it
        // to 14 when stored.
        const QString code = QStringLiteral("69012340%1").arg(i, 5, 10, QLatin1Char('0'));
        expected << code;
        QVERIFY(addProduct(dm, u'0' + code, QStringLiteral("品%1").arg(i)) > 0);
    }
    QVERIFY(addProduct(dm, u"12345"_s, u"短码"_s) > 0);
    // The short code keeps its five characters and is padded with blanks to 13.
    expected << u"12345        "_s;
    TFrm_Product w(book.context());
    QVERIFY(w.exportText(true));
    QList<QByteArray> lines = book.home().readFile(u"Rk.txt"_s).split('\n');
    // Splitting on '\n' after the last CR LF leaves one empty piece at the end.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 201);
    QStringList written;
    for (const QByteArray &line : std::as_const(lines)) {
        QCOMPARE(line.size(), 151); // 150 bytes and the CR
        // Bytes 0 to 4 hold the ID and byte 5 a comma, so the barcode is bytes 6 to 18. For
        // example, "06901234000001" leaves as "6901234000001".
        written << QString::fromLatin1(line.mid(6, 13));
    }
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
}

void TstProductRegistry::terminalExportRefusesBarcodeThatDoesNotFit() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    QVERIFY(addProduct(dm, u"00000000000001"_s, u"合适的"_s) > 0);
    // A 14-character barcode with no leading zero to drop cannot fit 13 bytes.
    QVERIFY(addProduct(dm, u"AB123456789012"_s, u"过长的"_s) > 0);
    QVERIFY(addProduct(dm, u"CD123456789012"_s, u"也过长"_s) > 0);
    book.home().writeFile(u"Rk.txt"_s, "former\r\n");
    TFrm_Product w(book.context());
    QVERIFY(!w.exportText(true));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, QMessageBox::Warning);
    const QString text = messages.shown[0].text;
    // The warning names the first product that does not fit, not also the second.
    QVERIFY2(text.contains(u"过长的"_s) && text.contains(u"AB123456789012"_s), qPrintable(text));
    QVERIFY2(!text.contains(u"也过长"_s), qPrintable(text));
    // The refused export leaves the earlier Rk.txt as it was.
    QCOMPARE(book.home().readFile(u"Rk.txt"_s), QByteArray("former\r\n"));
    // The plain text export has no fixed width and keeps every barcode whole.
    QVERIFY(w.exportText(false));
    QVERIFY(book.home().readFile(u"Rk.txt"_s).contains("AB123456789012"));
}

void TstProductRegistry::importThatCannotCommitSaysSo_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// The import's transaction fails when it commits: every row is gone, and the user is told so.
void TstProductRegistry::importThatCannotCommitSaysSo() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    // failCommitOnProduct makes the transaction fail at commit once 蓝色线轴 is among its rows.
    QVERIFY(failCommitOnProduct(dm, u"蓝色线轴"_s));
    TFrm_Product w(book.context());
    messages.fileAnswers.enqueue(fixture(u"products.xlsx"_s));
    w.importProducts();
    QCOMPARE(count(dm, u"1=1"_s), 0);
    QVERIFY(listed(w).isEmpty());
    QVERIFY2(!messages.texts().contains(u"商品资料成功导入！"_s), qPrintable(messages.texts().join(u'\n')));
    QVERIFY(messages.shown.size() >= 2);
    QCOMPARE(messages.shown.last().text, u"商品资料导入失败，没有导入任何记录！"_s);
    QCOMPARE(messages.shown.last().icon, QMessageBox::Warning);
    // The store's SQL error comes just before the closing warning.
    const auto &reason = messages.shown[messages.shown.size() - 2];
    QCOMPARE(reason.title, u"Sql语句执行错误"_s);
    QCOMPARE(reason.icon, QMessageBox::Critical);
}

void TstProductRegistry::deleteWritesOperationLog_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TstProductRegistry::deleteWritesOperationLog() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"A1"_s, u"一"_s);
    addProduct(dm, u"A2"_s, u"二"_s);
    addProduct(dm, u"A3"_s, u"三"_s);
    TFrm_Product w(book.context());
    w.grid()->view()->selectAll();
    // Row 2 is taken back out of the full selection, so only A1 and A2 are deleted.
    w.grid()->view()->selectionModel()->select(w.grid()->model()->indexOfSourceRow(2),
                                               QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QCOMPARE(w.grid()->selectedSourceRows().size(), 2);
    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteProducts();
    QCOMPARE(listed(w), QStringList{u"A3"_s});
    // One log row per deleted product, with the registry's title and that product's number and
    // name.
    QCOMPARE(operLog(dm, u"删除"_s), (QStringList{u"条码登记表|删除产品编号为A1名称为一"_s,
                                                  u"条码登记表|删除产品编号为A2名称为二"_s}));
}

void TstProductRegistry::shortcutsFromTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("reached");
    QTest::newRow("Alt+A new product") << int(Qt::Key_A) << int(Qt::AltModifier) << u"TFrmPrdtEdt add"_s;
    QTest::newRow("Alt+E modify product")
        << int(Qt::Key_E) << int(Qt::AltModifier) << u"TFrmPrdtEdt modify K1"_s;
    QTest::newRow("Alt+D delete") << int(Qt::Key_D) << int(Qt::AltModifier)
                                  << u"你将要删除选中的商品，确认删除吗？"_s;
    QTest::newRow("Ctrl+P preview") << int(Qt::Key_P) << int(Qt::ControlModifier) << u"PrintPreview"_s;
    QTest::newRow("F5 stock-in") << int(Qt::Key_F5) << int(Qt::NoModifier)
                                 << u"是否确认所选条码记录导入到《商品入库单》？"_s;
    QTest::newRow("Ctrl+N new category")
        << int(Qt::Key_N) << int(Qt::ControlModifier) << u"TFrmPrdtTypeEdit 商品类别--新增"_s;
    QTest::newRow("Ctrl+R modify category")
        << int(Qt::Key_R) << int(Qt::ControlModifier) << u"TFrmPrdtTypeEdit 商品类型--修改"_s;
    // Ctrl+E is the main window's key, and it opens the stock-in document whose title is checked.
    QTest::newRow("Ctrl+E stays the main window's stock-in")
        << int(Qt::Key_E) << int(Qt::ControlModifier) << u"商品入库单"_s;
}

// Each key the registry advertises reaches its command with the focus in the list, inside the
// main window whose own keys are live too.
void TstProductRegistry::shortcutsFromTheList() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, reached);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    CommandTable::clearFactories();
    registerMasterdataWindows();
    registerDocumentWindows();
    addProduct(dm, u"K1"_s, u"键"_s);
    // This gives the tree a category under the root.
    const int root = value(dm, u"SELECT MIN(PrdtTypeId) FROM tabPrdtType"_s).toInt();
    QVERIFY(run(dm, u"INSERT INTO tabPrdtType (pPrdtType, prdtName) VALUES (?, ?)"_s, {root, u"线轴"_s}));
    TfrmMain frm(book.dm());
    frm.resize(1366, 768);
    frm.show();
    auto *w = qobject_cast<TFrm_Product *>(frm.openCommand(u"Product"_s));
    QVERIFY(w);
    QTreeView *list = w->grid()->view();
    // Row 0 is current, so the modify key has K1 to load.
    w->grid()->setCurrentSourceRow(0);
    QApplication::setActiveWindow(&frm);
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    // The key goes to the list, so each shortcut must work with the focus there.
    list->setFocus();
    QCOMPARE(QApplication::focusWidget(), list);

    QString seen;
    messages.onDialog<TFrmPrdtEdt>([&](TFrmPrdtEdt &d) {
        seen = u"TFrmPrdtEdt "_s + (d.addMode() ? u"add"_s : u"modify "_s + d.edtNo->text());
        return int(QDialog::Rejected);
    });
    messages.onDialog<TFrmPrdtTypeEdit>([&](TFrmPrdtTypeEdit &d) {
        seen = u"TFrmPrdtTypeEdit "_s + d.windowTitle();
        return int(QDialog::Rejected);
    });
    // This No declines whatever question comes, delete or hand-over, so the product count stays 1.
    messages.answers.enqueue(QMessageBox::No); // a question is declined
    const qsizetype dialogsBefore = messages.dialogsRun.size();
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Whatever the key reached is recorded in this order: a dialog handler's text, then an
    // unanswered dialog's class, then the first message, then the title of the stock-in window.
    if (seen.isEmpty() && messages.dialogsRun.size() > dialogsBefore)
        seen = messages.dialogsRun.last(); // a dialog nobody answered, such as the print preview
    if (seen.isEmpty() && !messages.shown.isEmpty())
        seen = messages.shown.first().text;
    if (seen.isEmpty() && frm.GetFrmDuctIn())
        seen = frm.GetFrmDuctIn()->windowTitle();
    QCOMPARE(seen, reached);
    QCOMPARE(count(dm, u"1=1"_s), 1);
    CommandTable::clearFactories();
}

// Opened by its command in a 1366 x 768 main window, the registry is maximised and shows every
// tool and its filters; nothing hides behind the toolbar's extension button.
void TstProductRegistry::filtersAndToolsReachableAt1366() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    CommandTable::clearFactories();
    registerMasterdataWindows();
    TfrmMain frm(book.dm());
    frm.resize(1366, 768);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto *w = qobject_cast<TFrm_Product *>(frm.openCommand(u"Product"_s));
    QVERIFY(w);
    // Opened from its command, the registry's subwindow is maximised.
    QVERIFY(frm.mdiArea()->activeSubWindow()->isMaximized());
    // processEvents lets the maximised layout settle before sizes are read.
    QApplication::processEvents();
    QVERIFY2(w->width() <= 1366, qPrintable(QString::number(w->width())));
    const QRect inside = w->rect();
    for (QWidget *filter : {static_cast<QWidget *>(w->fromBox()), static_cast<QWidget *>(w->toBox()),
                            static_cast<QWidget *>(w->stockBox())}) {
        QVERIFY(filter->isVisible());
        QVERIFY(inside.contains(QRect(filter->mapTo(w, QPoint(0, 0)), filter->size())));
    }
    // Three stock choices: 全部, 在库 and 未在库.
    QCOMPARE(w->stockBox()->count(), 3);
    int tools = 0;
    for (QToolButton *b : w->findChildren<QToolButton *>()) {
        // The extension button appears only when tools do not fit, so it must stay hidden.
        if (b->objectName() == u"qt_toolbar_ext_button") {
            QVERIFY2(!b->isVisible(), "tools hidden behind the extension button");
            continue;
        }
        // Only buttons on toolbars that are direct children of the registry count.
        if (!qobject_cast<QToolBar *>(b->parentWidget()) || b->parentWidget()->parentWidget() != w)
            continue; // the picture panel's own tools are not the registry's
        ++tools;
        QVERIFY2(b->isVisible(), qPrintable(b->text()));
        QVERIFY(inside.contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())));
    }
    QVERIFY(tools >= 13);
    CommandTable::clearFactories();
}

// The picture panel opens inside the registry, right of the list, away from the main menu, and
// its title says what it shows.
void TstProductRegistry::picturePanelBesideTheList() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    CommandTable::clearFactories();
    registerMasterdataWindows();
    TfrmMain frm(book.dm());
    frm.resize(1366, 768);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto *w = qobject_cast<TFrm_Product *>(frm.openCommand(u"Product"_s));
    QVERIFY(w);
    w->togglePictures();
    QApplication::processEvents();
    ProductPicturePanel *panel = w->picturePanel();
    QVERIFY(panel->isVisible());
    // Global rectangles let widgets under different parents be compared.
    auto global = [](QWidget *x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
    QVERIFY(!global(panel).intersects(global(frm.menuBar())));
    QVERIFY(!global(panel).intersects(global(w->grid())));
    QVERIFY(global(panel).left() > global(w->grid()).left());
    QVERIFY(global(w).contains(global(panel)));
    QVERIFY(panel->width() >= 300);
    QVERIFY(!panel->windowTitle().isEmpty());
    QVERIFY(panel->windowTitle() != QGuiApplication::applicationDisplayName());
    auto *caption = panel->findChild<QLabel *>(u"caption"_s);
    QVERIFY(caption && caption->isVisible());
    QCOMPARE(caption->text(), panel->windowTitle());

    const int id = addProduct(dm, u"T1"_s, u"题名"_s);
    w->RefreshList();
    w->LocateProduct(QString::number(id));
    // The title follows the located product: its name, then dNumber 8 in brackets.
    QCOMPARE(panel->windowTitle(), u"题名(8)的图片"_s);
    QCOMPARE(caption->text(), u"题名(8)的图片"_s);
    QVERIFY(messages.shown.isEmpty());
    CommandTable::clearFactories();
}

void TstProductRegistry::exportsSayWhereAndAreReadable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    // A new file's mode is 0666 with the umask's bits cleared. For example, 0666 with 027 cleared
    // gives 0640, and with 077 cleared gives 0600.
    QTest::newRow("text") << u"text"_s << 022 << 0644;
    QTest::newRow("terminal") << u"terminal"_s << 027 << 0640;
    QTest::newRow("excel") << u"excel"_s << 022 << 0644;
    QTest::newRow("excel private") << u"excel"_s << 077 << 0600;
}

// Each export tells where it wrote, and the file gets the permissions the user's umask gives.
void TstProductRegistry::exportsSayWhereAndAreReadable() {
    QFETCH(QString, kind);
    QFETCH(int, umask);
    QFETCH(int, mode);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"X1"_s, u"甲"_s);
    TFrm_Product w(book.context());
    QString path = ProductTextExport::filePath();
    // The umask is set only around the export and restored at once, so it does not affect the rest
    // of the run.
    const mode_t saved = ::umask(mode_t(umask));
    if (kind == u"excel") {
        path = book.home().file(u"out.xlsx"_s);
        messages.fileAnswers.enqueue(path);
        w.exportExcel();
    } else {
        w.exportText(kind == u"terminal");
    }
    ::umask(saved);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    // The message must name the path as the platform writes it.
    QVERIFY2(messages.shown[0].text.contains(QDir::toNativeSeparators(path)),
             qPrintable(messages.shown[0].text));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the nine permission bits are compared.
    QCOMPARE(int(st.st_mode & 0777), mode);
}

QTEST_MAIN(TstProductRegistry)
#include "tst_productregistry.moc"
