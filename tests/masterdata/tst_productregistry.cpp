// The product registry window, the product editor and the pictures, on a real book.
#include "testbook.h"

#include "commandtable.h"
#include "documentwindows.h"
#include "gbk.h"
#include "listgrid.h"
#include "masterdatawindows.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "producttextexport.h"
#include "tfrm_product.h"
#include "tfrmductin.h"
#include "tfrmmain.h"
#include "tfrmprdtedt.h"
#include "tfrmprdttypeedit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace masterfixture;

namespace {

QStringList listed(TFrm_Product &w) {
    QStringList out;
    const ListGridModel *m = w.grid()->model();
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->value(s, 1).toString();
    out.sort();
    return out;
}

QString writeImage(const QString &path, const char *format, QSize size = {50, 40}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int x = 0; x < size.width() / 2; ++x)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, qRgb(0, 0, 255));
    image.save(path, format);
    return path;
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
    void handsOverToStockIn();
};

void TstProductRegistry::listsByDateAndStock_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TstProductRegistry::listsByDateAndStock() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    NoGlobalModule noGlobal;
    addProduct(dm, u"A001"_s, u"今天登记"_s);
    addProduct(dm, u"B001"_s, u"上月登记"_s, QDate::currentDate().addMonths(-1).addDays(-1));
    const int stocked = addProduct(dm, u"C001"_s, u"在库的"_s);
    QVERIFY(run(dm, u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID) VALUES (?, 1, ?)"_s,
                {u"C001"_s, stocked}));

    TFrm_Product w(book.context());
    QCOMPARE(w.windowTitle(), QStringLiteral("条码登记表"));
    QCOMPARE(w.stockBox()->currentText(), QStringLiteral("全部"));
    QCOMPARE(w.fromBox()->date().day(), 1);
    QCOMPARE(listed(w), (QStringList{u"A001"_s, u"C001"_s}));
    QCOMPARE(w.grid()->model()->footerText(1), QStringLiteral("记录为: 2"));

    w.stockBox()->setCurrentText(u"在库"_s);
    QCOMPARE(listed(w), QStringList{u"C001"_s});
    w.stockBox()->setCurrentText(u"未在库"_s);
    QCOMPARE(listed(w), QStringList{u"A001"_s});
    w.stockBox()->setCurrentText(u"全部"_s);

    // A date box alone does not re-read; 刷新 does.
    w.fromBox()->setDate(QDate::currentDate().addMonths(-2));
    QCOMPARE(listed(w).size(), 2);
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
    for (int s = 0; s < 2; ++s)
        sel->select(m->indexOfSourceRow(s), QItemSelectionModel::Select | QItemSelectionModel::Rows);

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
    QVERIFY(refuseProducts(dm, u"DELETE"_s, u"ProductNO"_s, u"A2"_s));
    TFrm_Product w(book.context());
    w.grid()->view()->selectAll();
    QCOMPARE(w.grid()->selectedSourceRows().size(), 3);
    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteProducts();
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].title, u"Sql语句执行错误"_s);
    QCOMPARE(messages.shown[1].icon, QMessageBox::Critical);
    QVERIFY2(messages.shown[1].text.contains(u"refused"_s), qPrintable(messages.shown[1].text));
    // The rows deleted before the failing one came back with it.
    QCOMPARE(count(dm, u"1=1"_s), 3);
    QCOMPARE(listed(w), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));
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
    w.LocateProduct(QString::number(ids[1]));
    QCOMPARE(w.currentId(), QString::number(ids[1]));
    w.LocateProduct(u"99999"_s);
    QCOMPARE(w.currentId(), QString::number(ids[1]));

    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    w.StepProduct(1);
    QCOMPARE(w.currentId(), QString::number(ids[2]));
    QCOMPARE(editor.edtNo->text(), QStringLiteral("S2"));
    QVERIFY(!editor.addMode());
    QCOMPARE(editor.windowTitle(), QStringLiteral("商品信息--修改"));
    w.StepProduct(1); // at the last row: stays
    QCOMPARE(w.currentId(), QString::number(ids[2]));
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
    QAbstractItemView::SelectionMode during = QAbstractItemView::ExtendedSelection;
    messages.onDialog<TFrmPrdtEdt>([&](TFrmPrdtEdt &d) {
        during = w.grid()->view()->selectionMode();
        d.edtNo->setText(u"R1"_s);
        d.edtName->setText(u"经由登记表"_s);
        d.btnOk->click(); // "是否要新加该记录?" takes its default, OK
        return int(QDialog::Rejected);
    });
    w.newProduct();
    QCOMPARE(messages.dialogsRun, QStringList{u"TFrmPrdtEdt"_s});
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
    QString path = file.isEmpty() ? QString() : fixture(file);
    if (path.isEmpty()) {
        book.home().writeFile(u"list.xls"_s, "条码,产品名称\r\n1,2\r\n");
        path = book.home().file(u"list.xls"_s);
    }
    TFrm_Product w(book.context());
    messages.fileAnswers.enqueue(path);
    w.importProducts();
    QCOMPARE(messages.fileDialogs, QStringList{u"选择要导入的数据"_s});
    QCOMPARE(messages.shown.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const QString title = shown[i].section(u'|', 0, 0);
        const QString text = shown[i].section(u'|', 1);
        QCOMPARE(messages.shown[i].title, title);
        if (title == u"Sql语句执行错误") {
            QVERIFY2(messages.shown[i].text.contains(text), qPrintable(messages.shown[i].text));
            QCOMPARE(messages.shown[i].icon, QMessageBox::Critical);
        } else {
            QCOMPARE(messages.shown[i].text, text);
        }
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
    const QByteArray expected =
        kit::Gbk::encode(QString(QStringLiteral("%1").arg(id).leftJustified(5) +
                                 u",0000000001234,A红色线轴超长的产品 ,8       ,      ,"
                                 u"100                 ,0.5             ,          ,          ,"
                                 u"                ,                \r\n"_s));
    QCOMPARE(bytes, expected);
    QCOMPARE(bytes.size(), 152);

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
        editor.choosePicture(1, jpg);
        editor.choosePicture(2, png);
        QVERIFY(!editor.image1->pixmap().isNull());
        editor.save();
        QVERIFY(editor.lastSavedId() > 0);
    }
    const int id = w.currentId().toInt();
    QVERIFY(id > 0);
    QCOMPARE(blob(dm, id, u"PImage"_s), book.home().readFile(u"pics/photo.jpg"_s));
    QCOMPARE(blob(dm, id, u"PImage2"_s), book.home().readFile(u"pics/thread.png"_s));

    // Read back into the editor: written to Images/Temp.jpg and Images/Temp1.png and shown.
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    QVERIFY(editor.loadProduct(id));
    QVERIFY(QFileInfo::exists(book.home().file(u"Images/Temp.jpg"_s)));
    QVERIFY(QFileInfo::exists(book.home().file(u"Images/Temp1.png"_s)));
    QCOMPARE(editor.image1->pixmap().size(), QSize(100, 80));
    QCOMPARE(editor.image2->pixmap().size(), QSize(50, 40));

    // The registry's panel shows picture 1, then picture 2.
    w.togglePictures();
    QVERIFY(w.picturePanel()->isVisible());
    QCOMPARE(w.picturePanel()->shown().size(), QSize(100, 80));
    QCOMPARE(w.picturePanel()->windowTitle(), QStringLiteral("有图的(8)的图片"));
    QCOMPARE(w.picturePanel()->zoom(), 50);
    w.picturePanel()->zoomIn();
    QCOMPARE(w.picturePanel()->shown().size(), QSize(60, 48));
    w.switchPicture();
    QCOMPARE(w.picturePanel()->windowTitle(), QStringLiteral("有图的(8)的色线"));
    QCOMPARE(w.picturePanel()->shown().size(), QSize(50, 40));
    QVERIFY(messages.shown.size() >= 1); // the "是否要新加该记录?" question only
    for (const auto &s : messages.shown)
        QVERIFY2(s.icon == QMessageBox::Question, qPrintable(s.text));
}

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
    messages.clear();

    // Without Images/ the picture cannot be shown: said once, and a save keeps what is stored.
    QVERIFY(editor.loadProduct(id));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(u"Images"_s));
    QVERIFY(editor.image1->pixmap().isNull());
    messages.answers.enqueue(QMessageBox::Ok);
    editor.save();
    QCOMPARE(blob(dm, id, u"PImage"_s), book.home().readFile(u"thread.png"_s));
    QCOMPARE(value(dm, u"SELECT PImageExt FROM tabProduct WHERE ID = ?"_s, {id}).toString(), png);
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
    panel.rotateLeft();
    panel.flipHorizontal();
    QCOMPARE(panel.shown().pixel(99, 0), qRgb(255, 0, 0));
    panel.flipVertical();
    QCOMPARE(panel.shown().pixel(99, 49), qRgb(255, 0, 0));
    // The next zoom starts from the unscaled copy again.
    panel.zoomIn();
    QCOMPARE(panel.shown().size(), QSize(60, 30));
    QVERIFY(qRed(panel.shown().pixel(0, 0)) > qGreen(panel.shown().pixel(0, 0)));
    for (int i = 0; i < 6; ++i)
        panel.zoomOut();
    QCOMPARE(panel.zoom(), 0);
    QCOMPARE(panel.shown().size(), QSize(10, 5)); // 0 % would be under 2 pixels: unchanged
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
    editor.edtNo->setText(u" D1 "_s);
    editor.edtName->setText(u"同名"_s);
    editor.save();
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
    QVERIFY(editor.addMode());
    QCOMPARE(editor.windowTitle(), QStringLiteral("商品信息--添加"));
    QCOMPARE(editor.edtNo->text(), QString());
    QCOMPARE(editor.edtPly->text(), QStringLiteral("0"));
    QCOMPARE(editor.edtDNumber->text(), QStringLiteral("0"));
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
    addProduct(dm, u"BEHIND"_s, u"别处登记"_s);
    TFrmPrdtEdt editor(*dm, &w);
    w.connectEditor(editor);
    editor.edtNo->setText(u"C1"_s);
    editor.edtName->setText(u"取消的"_s);
    messages.answers.enqueue(QMessageBox::Cancel);
    editor.save();
    QCOMPARE(count(dm, u"ProductNO = 'C1'"_s), 0);
    QCOMPARE(listed(w), QStringList{u"BEHIND"_s});
    QCOMPARE(editor.edtNo->text(), QStringLiteral("C1")); // not cleared on cancel
}

void TstProductRegistry::editorValidationOrder_data() {
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ply");
    QTest::addColumn<QString>("dnumber");
    QTest::addColumn<QString>("message");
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
    TFrmPrdtEdt editor(*dm);
    editor.edtNo->setText(no);
    editor.edtName->setText(name);
    editor.edtPly->setText(ply);
    editor.edtDNumber->setText(dnumber);
    editor.save();
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.shown[0].title, QStringLiteral("系统提示"));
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
    const int root = w.categories().categories().first().id;

    ProductCategories cats = w.categories();
    TFrmPrdtTypeEdit add(&cats, root, false);
    QCOMPARE(add.windowTitle(), QStringLiteral("商品类别--新增"));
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

void TstProductRegistry::handsOverToStockIn() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TdmPublic *dm = book.dm();
    CommandTable::clearFactories();
    registerMasterdataWindows();
    registerDocumentWindows();
    addProduct(dm, u"H1"_s, u"交接一"_s);
    addProduct(dm, u"H2"_s, u"交接二"_s);
    TfrmMain frm(book.dm());
    auto *w = qobject_cast<TFrm_Product *>(frm.openCommand(u"Product"_s));
    QVERIFY(w);
    QCOMPARE(frm.GetFrmProduct(), w);
    QCOMPARE(frm.openCommand(u"Product"_s), w); // one registry only
    auto *sel = w->grid()->view()->selectionModel();
    for (int s = 0; s < 2; ++s)
        sel->select(w->grid()->model()->indexOfSourceRow(s),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    messages.answers.enqueue(QMessageBox::No);
    w->handOver();
    QVERIFY(!frm.GetFrmDuctIn());
    messages.answers.enqueue(QMessageBox::Yes);
    w->handOver();
    QVERIFY(messages.texts().contains(u"是否确认所选条码记录导入到《商品入库单》？"_s));
    auto *doc = qobject_cast<TfrmDuctIn *>(frm.GetFrmDuctIn());
    QVERIFY(doc);
    QStringList barcodes;
    for (const auto &line : doc->lines())
        barcodes << line.BarCode;
    barcodes.sort();
    QCOMPARE(barcodes, (QStringList{u"H1"_s, u"H2"_s}));
    QCOMPARE(count(dm, u"1=1"_s), 2); // the products stay registered
    CommandTable::clearFactories();
}

QTEST_MAIN(TstProductRegistry)
#include "tst_productregistry.moc"
