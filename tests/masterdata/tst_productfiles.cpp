// Workbook reading, the product import and the Rk.txt exports, on real files.
#include "testbook.h"

#include "damagedworkbooks.h"

#include "gbk.h"
#include "masterdata/productimport.h"
#include "masterdata/producttextexport.h"
#include "masterdata/sheetreader.h"
#include "messageservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

namespace {

QString fixture(const QString &name) {
    return testsupport::sourceDir() + QStringLiteral("/tests/masterdata/fixtures/") + name;
}

QStringList productRows() {
    QStringList rows;
    dmPublic->ExecCom1(
        QStringLiteral("SELECT ProductNO, ProductName, typeNO, ColorText, dNumber, specs, ply, chishu, "
                       "sellPrice, CUnit, indate FROM tabProduct ORDER BY ID"),
        1);
    QSqlQuery &q = dmPublic->qryCom1();
    while (q.next()) {
        QStringList f;
        for (int i = 0; i < 10; ++i)
            f << q.value(i).toString();
        f[8] = QString::number(q.value(8).toDouble());
        f << TdmPublic::dateText(q.value(10));
        rows << f.join(u'|');
    }
    return rows;
}

} // namespace

class TstProductFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateHasHeaderRow();
    void readsWorkbook_data();
    void readsWorkbook();
    void refusesBrokenWorkbook_data();
    void refusesBrokenWorkbook();
    void refusesDamagedWorkbook_data();
    void refusesDamagedWorkbook();
    void barcodeOf_data();
    void barcodeOf();
    void importsWorkbook_data();
    void importsWorkbook();
    void brokenWorkbookKeepsRows();
    void damagedSheetKeepsRowsBefore();
    void terminalLineByteForByte();
    void textLineByteForByte();
    void unwritableFileKeepsOldOne();
};

void TstProductFiles::templateHasHeaderRow() {
    const QString path = testsupport::sourceDir() + QStringLiteral("/stockdesk/files/DB/商品资料模板.xls");
    QString why;
    auto sheet = SheetReader::forFile(path, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(path, 10), qPrintable(sheet->error()));
    QStringList header;
    for (int c = 0; c < 10; ++c)
        header << sheet->cell(0, c);
    QCOMPARE(header, (QStringList{u"条码"_qs, u"产品名称"_qs, u"样号"_qs, u"地色"_qs, u"道数"_qs, u"规格"_qs,
                                  u"厚度"_qs, u"尺数"_qs, u"价格"_qs, u"生产厂家"_qs}));
    QCOMPARE(sheet->rowCount(), 1);
}

void TstProductFiles::readsWorkbook_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << QStringLiteral("products.xls");
    QTest::newRow("xlsx") << QStringLiteral("products.xlsx");
}

void TstProductFiles::readsWorkbook() {
    QFETCH(QString, file);
    QString why;
    auto sheet = SheetReader::forFile(fixture(file), &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(fixture(file), 10), qPrintable(sheet->error()));
    QCOMPARE(sheet->cell(0, 0), QStringLiteral("条码"));
    QCOMPARE(sheet->cell(0, 9), QStringLiteral("生产厂家"));
    QCOMPARE(sheet->cell(1, 0), QStringLiteral("12345")); // a number cell reads without ".0"
    QCOMPARE(sheet->cell(1, 1), QStringLiteral("红色线轴"));
    QCOMPARE(sheet->cell(1, 8), QStringLiteral("12.5"));
    QCOMPARE(sheet->cell(1, 9), QStringLiteral("上海纺织厂"));
    QCOMPARE(sheet->cell(2, 0), QStringLiteral("AB12345678901234"));
    QCOMPARE(sheet->cell(2, 7), QString());
    QCOMPARE(sheet->cell(2, 8), QString());
    QCOMPARE(sheet->cell(5, 1), QString());
    QCOMPARE(sheet->cell(6, 1), QStringLiteral("空行之后"));
    QCOMPARE(sheet->cell(99, 1), QString());
}

void TstProductFiles::refusesBrokenWorkbook_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("keep"); // bytes of the fixture kept; 0: not a workbook at all
    QTest::newRow("xls truncated") << QStringLiteral("products.xls") << 3000;
    QTest::newRow("xlsx truncated") << QStringLiteral("products.xlsx") << 3000;
    QTest::newRow("text file") << QStringLiteral("products.xls") << 0;
}

void TstProductFiles::refusesBrokenWorkbook() {
    QFETCH(QString, file);
    QFETCH(int, keep);
    testsupport::ScratchHome home;
    QFile in(fixture(file));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = keep ? in.readAll().left(keep) : QByteArray("条码,产品名称\r\n1,2\r\n");
    home.writeFile(QStringLiteral("broken.") + file.section(u'.', -1), bytes);
    const QString path = home.file(QStringLiteral("broken.") + file.section(u'.', -1));
    QString why;
    auto sheet = SheetReader::forFile(path, &why);
    if (sheet)
        QVERIFY(!sheet->read(path, 10));
    else
        QVERIFY(!why.isEmpty());
}

void TstProductFiles::refusesDamagedWorkbook_data() {
    damagedworkbooks::addRows();
}

// The reader's side of these files is in tst_workbookfiles; here the import of each reports the
// failure and keeps no more than the whole rows before the damage.
void TstProductFiles::refusesDamagedWorkbook() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(int, imported);
    QVERIFY(!bytes.isEmpty());
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    const QString name = QStringLiteral("damaged.") + suffix;
    book.home().writeFile(name, bytes);
    RecordingMessageService messages;
    int refreshed = 0;
    const auto result = ProductImport::importFile(book.home().file(name), nullptr, [&] { ++refreshed; });
    QVERIFY(!result.readOk);
    QCOMPARE(result.inserted, imported);
    QCOMPARE(productRows().size(), imported);
    QCOMPARE(refreshed, imported > 0 ? 1 : 0);
    QCOMPARE(messages.lastText(), ProductImport::failureText());
}

void TstProductFiles::barcodeOf_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("barcode");
    QTest::newRow("five digits") << "12345"
                                 << "00000000012345";
    QTest::newRow("sixteen") << "AB12345678901234"
                             << "AB123456789012";
    QTest::newRow("blanks") << "  777 "
                            << "00000000000777";
    QTest::newRow("exact") << "12345678901234"
                           << "12345678901234";
}

void TstProductFiles::barcodeOf() {
    QFETCH(QString, cell);
    QFETCH(QString, barcode);
    QCOMPARE(ProductImport::barcodeOf(cell), barcode);
}

void TstProductFiles::importsWorkbook_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("file");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + QStringLiteral(" xls"))) << e << QStringLiteral("products.xls");
        QTest::newRow(qPrintable(e + QStringLiteral(" xlsx"))) << e << QStringLiteral("products.xlsx");
    }
}

void TstProductFiles::importsWorkbook() {
    QFETCH(QString, engine);
    QFETCH(QString, file);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    int refreshed = 0;
    const auto result = ProductImport::importFile(fixture(file), nullptr, [&] { ++refreshed; });
    QVERIFY(result.readOk);
    QCOMPARE(result.inserted, 3);
    QCOMPARE(result.refused, 1);
    QCOMPARE(refreshed, 1);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList expected = {
        u"00000000012345|红色线轴|Y01|红|8|10mm|0.5|100|12.5|上海纺织厂|"_qs + today,
        u"AB123456789012|蓝色线轴|Y02|蓝|6|8mm|0.3|0|0|北京厂|"_qs + today,
        u"00000000000777|绿色线轴|Y04|绿|10|12mm|0.8|200|99.99|天津厂|"_qs + today,
    };
    QCOMPARE(productRows(), expected);

    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[0].title, QStringLiteral("警告"));
    QCOMPARE(messages.shown[0].text, QStringLiteral("产品条码00000000012345已经存在未能导入"));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Question);
    QCOMPARE(messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(messages.shown[1].text, QStringLiteral("商品资料成功导入！"));
    QCOMPARE(messages.shown[1].icon, QMessageBox::Information);

    // A second import of the same workbook refuses every row and inserts nothing.
    messages.clear();
    const auto again = ProductImport::importFile(fixture(file), nullptr, {});
    QCOMPARE(again.inserted, 0);
    QCOMPARE(again.refused, 4);
    QCOMPARE(productRows().size(), 3);
}

void TstProductFiles::brokenWorkbookKeepsRows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    QVERIFY(ProductImport::importFile(fixture(QStringLiteral("products.xls")), nullptr, {}).readOk);
    QCOMPARE(productRows().size(), 3);

    QFile in(fixture(QStringLiteral("products.xlsx")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    book.home().writeFile(QStringLiteral("cut.xlsx"), in.readAll().left(4000));
    messages.clear();
    int refreshed = 0;
    const auto r = ProductImport::importFile(book.home().file(QStringLiteral("cut.xlsx")), nullptr,
                                             [&] { ++refreshed; });
    QVERIFY(!r.readOk);
    QCOMPARE(refreshed, 0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装...")});
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    QCOMPARE(productRows().size(), 3);
}

// A copy of the .xlsx fixture whose sheet XML breaks inside row 4.
static bool writeDamagedCopy(const QString &target) {
    QList<QPair<QString, QByteArray>> entries =
        damagedworkbooks::unzipAll(fixture(QStringLiteral("products.xlsx")));
    bool cut = false;
    for (auto &[name, data] : entries) {
        if (name == u"xl/worksheets/sheet1.xml") {
            const qsizetype at = data.indexOf("<row r=\"4\"");
            if (at < 0)
                return false;
            data = data.left(at + 40) + "<<broken";
            cut = true;
        }
    }
    return cut && damagedworkbooks::zipAll(target, entries);
}

void TstProductFiles::damagedSheetKeepsRowsBefore() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    const QString path = book.home().file(QStringLiteral("damaged.xlsx"));
    QVERIFY(writeDamagedCopy(path));
    int refreshed = 0;
    const auto r = ProductImport::importFile(path, nullptr, [&] { ++refreshed; });
    QVERIFY(!r.readOk);
    QCOMPARE(r.inserted, 2);
    QCOMPARE(refreshed, 1);
    QCOMPARE(messages.lastText(), QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."));
    QCOMPARE(productRows().size(), 2);
}

void TstProductFiles::terminalLineByteForByte() {
    ProductTextExport::Row row{u"12"_qs,
                               u"00000000012345"_qs,
                               u"A红色线轴超长的产品名称"_qs,
                               u"Y01"_qs,
                               u"大红色"_qs,
                               u"8"_qs,
                               u"规格甲"_qs,
                               u"0.5"_qs,
                               u"100"_qs,
                               u"12.5"_qs,
                               u"上海纺织厂有限公司"_qs};
    const QByteArray line = ProductTextExport::terminalLine(row);
    // The name's tenth character would straddle byte 20: it is left out and a blank fills up.
    // "规格甲" is 6 bytes exactly; the maker is cut after 5 characters.
    const QByteArray expected =
        kit::Gbk::encode(u"12   ,0000000001234,A红色线轴超长的产品 ,8       ,规格甲,"
                         u"100                 ,0.5             ,Y01       ,上海纺织厂,"
                         u"                ,大红色          "_qs);
    QCOMPARE(line.size(), 150);
    QCOMPARE(line, expected);
    QVERIFY(kit::Gbk::decode(line).indexOf(QChar(0xFFFD)) < 0);
}

void TstProductFiles::textLineByteForByte() {
    testsupport::ScratchHome home;
    ProductTextExport::Row row{u"3"_qs,     u"00000000012345"_qs, u"红色线轴"_qs, u"Y01"_qs, u"红"_qs,
                               u"8"_qs,     u"10mm"_qs,           u"0.5"_qs,      u"100"_qs, u"12.5"_qs,
                               u"上海厂"_qs};
    QString error;
    QVERIFY2(ProductTextExport::write(ProductTextExport::filePath(), {row, row}, false, &error),
             qPrintable(error));
    const QByteArray one =
        kit::Gbk::encode(u"3,00000000012345,红色线轴,0.5,8,Y01,红,10mm,12.5,,上海厂,\r\n"_qs);
    QCOMPARE(home.readFile(QStringLiteral("Rk.txt")), one + one);

    QVERIFY(ProductTextExport::write(ProductTextExport::filePath(), {row}, true, &error));
    const QByteArray written = home.readFile(QStringLiteral("Rk.txt"));
    QCOMPARE(written.size(), 152);
    QVERIFY(written.endsWith("\r\n"));
}

void TstProductFiles::unwritableFileKeepsOldOne() {
    // A folder in the file's place cannot be replaced by a file, whoever runs the test.
    testsupport::ScratchHome home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Rk.txt")));
    QString error;
    QVERIFY(
        !ProductTextExport::write(ProductTextExport::filePath(), {ProductTextExport::Row{}}, true, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(home.file(QStringLiteral("Rk.txt"))).isDir());
}

QTEST_MAIN(TstProductFiles)
#include "tst_productfiles.moc"
