// The product registry window, the product editor and the pictures, on a real book.
#include "testbook.h"

#include "documentwindows.h"
#include "tfrmductin.h"
#include "gbk.h"
#include "listgrid.h"
#include "masterdatawindows.h"
#include "productpicture.h"
#include "productpicturepanel.h"
#include "producttextexport.h"
#include "tfrm_product.h"
#include "tfrmprdtedt.h"
#include "tfrmprdttypeedit.h"
#include "messageservice.h"
#include "commandtable.h"
#include "tfrmmain.h"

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

namespace {

int addProduct(const QString &no, const QString &name, const QDate &day = QDate::currentDate()) {
    dmPublic->ExecCom1(
        QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, ply, dNumber, indate, chishu) "
                       "VALUES (?, ?, '0.5', '8', ?, 100)"),
        0, {no, name, day});
    dmPublic->ExecCom1(QStringLiteral("SELECT ID FROM tabProduct WHERE ProductNO = ?"), 1, {no});
    return dmPublic->qryCom1().next() ? dmPublic->qryCom1().value(0).toInt() : 0;
}

QStringList listed(TFrm_Product &w) {
    QStringList out;
    const ListGridModel *m = w.grid()->model();
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->value(s, 1).toString();
    out.sort();
    return out;
}

int count(const QString &where, const QVariantList &params = {}) {
    dmPublic->ExecCom1(QStringLiteral("SELECT COUNT(*) FROM tabProduct WHERE ") + where, 1, params);
    return dmPublic->qryCom1().next() ? dmPublic->qryCom1().value(0).toInt() : -1;
}

QByteArray blob(int id, const QString &column) {
    dmPublic->ExecCom1(QStringLiteral("SELECT %1 FROM tabProduct WHERE ID = ?").arg(column), 1, {id});
    return dmPublic->qryCom1().next() ? dmPublic->qryCom1().value(0).toByteArray() : QByteArray();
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
    void locatesAndSteps();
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
    addProduct(u"A001"_s, u"今天登记"_s);
    addProduct(u"B001"_s, u"上月登记"_s, QDate::currentDate().addMonths(-1).addDays(-1));
    const int stocked = addProduct(u"C001"_s, u"在库的"_s);
    QVERIFY(dmPublic->ExecCom1(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID) VALUES (?, 1, ?)"_s,
                               0, {u"C001"_s, stocked}));

    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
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
    addProduct(u"A1"_s, u"一"_s);
    addProduct(u"A2"_s, u"二"_s);
    addProduct(u"A3"_s, u"三"_s);
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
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
    QCOMPARE(count(u"1=1"_s), 1);
}

void TstProductRegistry::locatesAndSteps() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << addProduct(QStringLiteral("S%1").arg(i), QStringLiteral("品%1").arg(i));
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    w.LocateProduct(QString::number(ids[1]));
    QCOMPARE(w.currentId(), QString::number(ids[1]));
    w.LocateProduct(u"99999"_s);
    QCOMPARE(w.currentId(), QString::number(ids[1]));

    TFrmPrdtEdt editor(&w);
    w.setEditor(&editor);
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

void TstProductRegistry::exportsTerminalText() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    const int id = addProduct(u"00000000012345"_s, u"A红色线轴超长的产品名称"_s);
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    QVERIFY(w.exportText(true));
    const QByteArray bytes = book.home().readFile(u"Rk.txt"_s);
    const QByteArray expected =
        kit::Gbk::encode(QStringLiteral("%1").arg(id).leftJustified(5) +
                         u",0000000001234,A红色线轴超长的产品 ,8       ,      ,"
                         u"100                 ,0.5             ,          ,          ,"
                         u"                ,                \r\n"_s);
    QCOMPARE(bytes, expected);
    QCOMPARE(bytes.size(), 152);

    QVERIFY(w.exportText(false));
    QCOMPARE(book.home().readFile(u"Rk.txt"_s),
             kit::Gbk::encode(QString::number(id) +
                              u",00000000012345,A红色线轴超长的产品名称,0.5,8,,,,,,,\r\n"_s));
}

void TstProductRegistry::unwritableExportSaysSo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    addProduct(u"X1"_s, u"甲"_s);
    QVERIFY(QDir(book.home().path()).mkdir(u"Rk.txt"_s));
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    QVERIFY(!w.exportText(true));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(u"Rk.txt"_s));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
}

void TstProductRegistry::missingTemplateSaysSo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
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
    QVERIFY(QDir(book.home().path()).mkpath(u"Images"_s));
    QVERIFY(QDir(book.home().path()).mkpath(u"pics"_s));
    const QString jpg = writeImage(book.home().file(u"pics/photo.jpg"_s), "JPG", {100, 80});
    const QString png = writeImage(book.home().file(u"pics/thread.png"_s), "PNG");

    // libjpeg decodes what Qt wrote.
    const QImage decoded = ProductPicture::decodeJpeg(book.home().readFile(u"pics/photo.jpg"_s));
    QCOMPARE(decoded.size(), QSize(100, 80));
    QVERIFY(qBlue(decoded.pixel(10, 10)) > 200 && qRed(decoded.pixel(90, 10)) > 200);

    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    {
        TFrmPrdtEdt editor(&w);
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
    QCOMPARE(blob(id, u"PImage"_s), book.home().readFile(u"pics/photo.jpg"_s));
    QCOMPARE(blob(id, u"PImage2"_s), book.home().readFile(u"pics/thread.png"_s));

    // Read back into the editor: written to Images/Temp.jpg and Images/Temp1.png and shown.
    TFrmPrdtEdt editor(&w);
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
    const QString png = writeImage(book.home().file(u"thread.png"_s), "PNG");
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    TFrmPrdtEdt editor(&w);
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
    QCOMPARE(blob(id, u"PImage"_s), book.home().readFile(u"thread.png"_s));
    dmPublic->ExecCom1(u"SELECT PImageExt FROM tabProduct WHERE ID = ?"_s, 1, {id});
    QVERIFY(dmPublic->qryCom1().next());
    QCOMPARE(dmPublic->qryCom1().value(0).toString(), png);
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
    addProduct(u"D1"_s, u"同名"_s);
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    TFrmPrdtEdt editor(&w);
    editor.edtNo->setText(u" D1 "_s);
    editor.edtName->setText(u"同名"_s);
    editor.save();
    QCOMPARE(messages.lastText(), QStringLiteral("存在项同型号，编号已经存在，请重新输入!"));
    QCOMPARE(messages.shown.last().icon, QMessageBox::Information);
    editor.edtName->setText(u"别名"_s);
    editor.save();
    QCOMPARE(messages.lastText(), QStringLiteral("有相同的产品编号存在，请重新输入"));
    QCOMPARE(messages.shown.last().title, QStringLiteral("警告"));
    QCOMPARE(count(u"ProductNO = 'D1'"_s), 1);
}

void TstProductRegistry::editorChangesBarcode() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    addProduct(u"E1"_s, u"甲"_s);
    const int id = addProduct(u"E2"_s, u"乙"_s);
    addProduct(u"E3"_s, u"乙"_s);
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    TFrmPrdtEdt editor(&w);
    QVERIFY(editor.loadProduct(id));
    editor.edtNo->setText(u"E3"_s); // exists under the same name
    editor.save();
    QCOMPARE(messages.lastText(), QStringLiteral("条码已经存在，请重新输入!"));
    editor.edtNo->setText(u"E1"_s); // exists under another name: accepted
    messages.answers.enqueue(QMessageBox::Ok);
    editor.save();
    QCOMPARE(messages.shown.last().text, QStringLiteral("是否要覆盖该记录?"));
    QCOMPARE(count(u"ID = ? AND ProductNO = 'E1'"_s, {id}), 1);
    QVERIFY(!editor.addMode());
    QCOMPARE(editor.lastSavedId(), id);
    QCOMPARE(w.currentId(), QString::number(id));
    dmPublic->ExecCom1(u"SELECT OperType, WinFlag, Remark FROM TabOperRecord ORDER BY ID DESC LIMIT 1"_s, 1);
    QVERIFY(dmPublic->qryCom1().next());
    QCOMPARE(dmPublic->qryCom1().value(0).toString(), QStringLiteral("修改"));
    QCOMPARE(dmPublic->qryCom1().value(1).toString(), QStringLiteral("商品信息--修改"));
    QCOMPARE(dmPublic->qryCom1().value(2).toString(), QStringLiteral("修改产品编号为E1名称为乙"));
}

void TstProductRegistry::editorClearsAfterAdd() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    TFrmPrdtEdt editor(&w);
    editor.edtNo->setText(u"N1"_s);
    editor.edtName->setText(u"新品"_s);
    editor.edtPly->setText(u"1.5"_s);
    editor.edtPrice->setText(u"12.34"_s);
    editor.save();
    QCOMPARE(messages.shown.last().text, QStringLiteral("是否要新加该记录?"));
    QCOMPARE(count(u"ProductNO = 'N1' AND ply = '1.5'"_s), 1);
    QVERIFY(editor.addMode());
    QCOMPARE(editor.windowTitle(), QStringLiteral("商品信息--添加"));
    QCOMPARE(editor.edtNo->text(), QString());
    QCOMPARE(editor.edtPly->text(), QStringLiteral("0"));
    QCOMPARE(editor.edtDNumber->text(), QStringLiteral("0"));
    QCOMPARE(listed(w), QStringList{u"N1"_s});
    QCOMPARE(w.currentId(), QString::number(editor.lastSavedId()));
    dmPublic->ExecCom1(u"SELECT OperType, Remark FROM TabOperRecord ORDER BY ID DESC LIMIT 1"_s, 1);
    QVERIFY(dmPublic->qryCom1().next());
    QCOMPARE(dmPublic->qryCom1().value(0).toString(), QStringLiteral("增加"));
    QCOMPARE(dmPublic->qryCom1().value(1).toString(), QStringLiteral("增加名称为新品的产品"));
}

void TstProductRegistry::editorStoresOnlyPicture2() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    const QString gif = writeImage(book.home().file(u"thread.GIF"_s), "GIF");
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    TFrmPrdtEdt editor(&w);
    editor.edtNo->setText(u"G1"_s);
    editor.edtName->setText(u"色线"_s);
    editor.choosePicture(2, gif);
    QVERIFY(editor.image2->pixmap().isNull()); // ".GIF" is remembered, not shown
    editor.save();
    const int id = editor.lastSavedId();
    QVERIFY(id > 0);
    QVERIFY(blob(id, u"PImage"_s).isEmpty());
    QCOMPARE(blob(id, u"PImage2"_s), book.home().readFile(u"thread.GIF"_s));
}

void TstProductRegistry::editorCancelStillRefreshes() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
    QVERIFY(listed(w).isEmpty());
    addProduct(u"BEHIND"_s, u"别处登记"_s);
    TFrmPrdtEdt editor(&w);
    editor.edtNo->setText(u"C1"_s);
    editor.edtName->setText(u"取消的"_s);
    messages.answers.enqueue(QMessageBox::Cancel);
    editor.save();
    QCOMPARE(count(u"ProductNO = 'C1'"_s), 0);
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
    TFrmPrdtEdt editor(nullptr);
    editor.edtNo->setText(no);
    editor.edtName->setText(name);
    editor.edtPly->setText(ply);
    editor.edtDNumber->setText(dnumber);
    editor.save();
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.shown[0].title, QStringLiteral("系统提示"));
    QCOMPARE(count(u"1=1"_s), 0);
}

void TstProductRegistry::categories() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    TFrm_Product w(WindowContext{dmPublic, nullptr, nullptr});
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

void TstProductRegistry::handsOverToStockIn() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    CommandTable::clearFactories();
    registerMasterdataWindows();
    registerDocumentWindows();
    addProduct(u"H1"_s, u"交接一"_s);
    addProduct(u"H2"_s, u"交接二"_s);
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
    QCOMPARE(count(u"1=1"_s), 2); // the products stay registered
    CommandTable::clearFactories();
}

QTEST_MAIN(TstProductRegistry)
#include "tst_productregistry.moc"

using namespace Qt::StringLiterals;
