// Workbook reading, the product import and the Rk.txt exports, on real files.
#include "testbook.h"

#include "damagedworkbooks.h"

#include "gbk.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "productimport.h"
#include "producttextexport.h"
#include "sheetreader.h"
#include "xlsxbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

using masterfixture::fixture;

namespace {

using Kind = ProductImport::Notice::Kind;

// Reads every product back in ID order as one '|'-joined string: the first ten columns as text,
// then the registration date. Tests can then compare whole rows the same way on either engine.
QStringList productRows(TdmPublic *dm) {
    QStringList rows;
    QSqlQuery q(dm->database());
    q.exec(QStringLiteral("SELECT ProductNO, ProductName, typeNO, ColorText, dNumber, specs, ply, chishu, "
                          "sellPrice, CUnit, indate FROM tabProduct ORDER BY ID"));
    while (q.next()) {
        QStringList f;
        // Columns 0 to 9 are read as text here; column 10 (indate) is left to dateText below.
        for (int i = 0; i < 10; ++i)
            f << q.value(i).toString();
        // The price is rendered again through a double, so a stored 12.50 or 12.5000 reads "12.5"
        // and a zero price reads "0", as the expected rows of importsWorkbook spell it.
        f[8] = QString::number(q.value(8).toDouble());
        // The date goes last, as the eleventh field, which is why the expected rows end in "|"
        // plus today's date.
        f << TdmPublic::dateText(q.value(10));
        rows << f.join(u'|');
    }
    return rows;
}

// Keeps only the texts of notices of one kind, in the order the import reported them.
QStringList notices(const ProductImport::Result &r, Kind kind) {
    QStringList out;
    for (const ProductImport::Notice &n : r.notices)
        if (n.kind == kind)
            out << n.text;
    return out;
}

// A workbook of `rows` products under the header: barcode i and name "线轴i" in row i, with the
// cells of `changed` (row -> {barcode, name}) instead.
bool writeProducts(const QString &path, int rows, const QHash<int, QStringList> &changed = {}) {
    // The sheet gets a header in row 0, and products start in row 1. Columns 6, 7 and 8 sit under
    // the template's 厚度, 尺数 and 价格 headers, as templateHasHeaderRow lists them.
    XlsxBook xb(path);
    if (!xb.addSheet(u"Sheet1"_s))
        return false;
    xb.writeText(0, 0, u"条码"_s);
    xb.writeText(0, 1, u"产品名称"_s);
    for (int r = 1; r <= rows; ++r) {
        // Rows missing from `changed` get the defaults. For example, row 20 of a plain call gives
        // barcode "20" and name "线轴20", while an entry {20, {"20", "坏行"}} replaces both cells of
        // that row.
        const QStringList cells = changed.value(r, {QString::number(r), QStringLiteral("线轴%1").arg(r)});
        xb.writeText(r, 0, cells[0]);
        xb.writeText(r, 1, cells[1]);
        // The thickness is written as text and the count and price as numbers, so each import
        // reads both kinds of cell.
        xb.writeText(r, 6, u"0.5"_s);
        xb.writeNumber(r, 7, 100);
        xb.writeNumber(r, 8, 12.5);
    }
    // The result of close is what reports whether the workbook reached the disk. A false from
    // addSheet above returns before anything is written.
    return xb.close();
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
    void rowNoticesInOrder_data();
    void rowNoticesInOrder();
    void brokenWorkbookKeepsRows();
    void damagedSheetKeepsRowsBefore();
    void terminalLineByteForByte();
    void textLineByteForByte();
    void unwritableFileKeepsOldOne();
    void importRunsAFewStatementsABatch_data();
    void importRunsAFewStatementsABatch();
    void importRefusesAsRowByRow_data();
    void importRefusesAsRowByRow();
};

// The template shipped in the source tree must hold exactly the ten-column header and nothing
// under it.
void TstProductFiles::templateHasHeaderRow() {
    const QString path = testsupport::sourceDir() + QStringLiteral("/stockdesk/files/DB/商品资料模板.xls");
    QString why;
    // forFile either returns a reader or returns null and puts the reason in `why`. The QVERIFY2
    // prints that reason when no reader fits.
    auto sheet = SheetReader::forFile(path, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(path, 10), qPrintable(sheet->error()));
    QStringList header;
    for (int c = 0; c < 10; ++c)
        header << sheet->cell(0, c);
    QCOMPARE(header, (QStringList{u"条码"_s, u"产品名称"_s, u"样号"_s, u"地色"_s, u"道数"_s, u"规格"_s,
                                  u"厚度"_s, u"尺数"_s, u"价格"_s, u"生产厂家"_s}));
    // A row count of 1 means the header row only: the template carries no sample products.
    QCOMPARE(sheet->rowCount(), 1);
}

void TstProductFiles::readsWorkbook_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << QStringLiteral("products.xls");
    QTest::newRow("xlsx") << QStringLiteral("products.xlsx");
}

// Both fixtures hold the same cells, so one list of expectations checks the .xls and .xlsx readers
// alike.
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
    // A 16-character code is read whole. Cutting it to 14 happens later in
    // ProductImport::barcodeOf, as the "sixteen" row of barcodeOf_data shows.
    QCOMPARE(sheet->cell(2, 0), QStringLiteral("AB12345678901234"));
    QCOMPARE(sheet->cell(2, 7), QString());
    QCOMPARE(sheet->cell(2, 8), QString());
    // Row 5 is empty, yet reading goes on past it: row 6 still holds its text.
    QCOMPARE(sheet->cell(5, 1), QString());
    QCOMPARE(sheet->cell(6, 1), QStringLiteral("空行之后"));
    // A row far beyond the sheet's end reads as an empty string rather than failing.
    QCOMPARE(sheet->cell(99, 1), QString());
}

void TstProductFiles::refusesBrokenWorkbook_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("keep"); // bytes of the fixture kept; 0: not a workbook at all
    QTest::newRow("xls truncated") << QStringLiteral("products.xls") << 3000;
    QTest::newRow("xlsx truncated") << QStringLiteral("products.xlsx") << 3000;
    QTest::newRow("text file") << QStringLiteral("products.xls") << 0;
}

// A broken file counts as refused in either of two ways: forFile gives no reader and says why, or
// the reader it gives fails to read the file.
void TstProductFiles::refusesBrokenWorkbook() {
    QFETCH(QString, file);
    QFETCH(int, keep);
    testsupport::ScratchHome home;
    QFile in(fixture(file));
    QVERIFY(in.open(QIODevice::ReadOnly));
    // With keep 0, a comma-separated text file is written in place of the workbook bytes, still
    // under the fixture's suffix.
    const QByteArray bytes = keep ? in.readAll().left(keep) : QByteArray("条码,产品名称\r\n1,2\r\n");
    // The scratch file keeps the fixture's suffix, .xls or .xlsx, taken from after its last dot.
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
    // The rows and their bytes, suffix and imported columns come from damagedworkbooks, which
    // tst_workbookfiles shares.
    damagedworkbooks::addRows();
}

// The reader's side of these files is in tst_workbookfiles; here the import of each reports the
// failure and keeps no more than the whole rows before the damage.
void TstProductFiles::refusesDamagedWorkbook() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(int, imported);
    // An empty byte array would mean the damaged fixture itself was not built, not that the import
    // refused it.
    QVERIFY(!bytes.isEmpty());
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    const QString name = QStringLiteral("damaged.") + suffix;
    book.home().writeFile(name, bytes);
    RecordingMessageService messages;
    const auto result = ProductImport(*book.dm()).importFile(book.home().file(name));
    // The read failed, yet the rows before the damage stay in. changed() is true exactly when any
    // got in, so the registry knows to read its list again.
    QVERIFY(!result.readOk);
    QCOMPARE(result.inserted, imported);
    QCOMPARE(productRows(book.dm()).size(), imported);
    QCOMPARE(result.changed(), imported > 0);
    QCOMPARE(result.summary(), ProductImport::failureText());
    QVERIFY(messages.shown.isEmpty()); // the store says nothing; the registry shows the summary
}

// Barcodes are trimmed, then padded with leading zeros or cut to 14 characters. For example,
// "12345" gains nine zeros, "  777 " becomes "777" plus eleven zeros, and "AB12345678901234" keeps
// its first 14 characters.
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

// The fixture holds four product rows. One of them repeats barcode 12345 and is refused, which
// gives three inserted, one refused and none failed.
void TstProductFiles::importsWorkbook() {
    QFETCH(QString, engine);
    QFETCH(QString, file);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    ProductImport import(*book.dm());
    const auto result = import.importFile(fixture(file));
    QVERIFY(result.readOk);
    QCOMPARE(result.inserted, 3);
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.failed, 0);
    QVERIFY(result.changed());
    QCOMPARE(result.summary(), QStringLiteral("商品资料成功导入！"));

    // Each imported product is registered on the day of the import, so the expected rows end in
    // today's date.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The AB row stores 0 for count and price because its cells 7 and 8 are empty, as
    // readsWorkbook checks. productRows renders both as "0".
    const QStringList expected = {
        u"00000000012345|红色线轴|Y01|红|8|10mm|0.5|100|12.5|上海纺织厂|"_s + today,
        u"AB123456789012|蓝色线轴|Y02|蓝|6|8mm|0.3|0|0|北京厂|"_s + today,
        u"00000000000777|绿色线轴|Y04|绿|10|12mm|0.8|200|99.99|天津厂|"_s + today,
    };
    QCOMPARE(productRows(book.dm()), expected);

    // The store shows nothing; the texts come back for the window.
    QVERIFY(messages.shown.isEmpty());
    // The refusal of the repeated 12345 row is the only notice: inserted rows add none.
    QCOMPARE(result.notices.size(), 1);
    QCOMPARE(result.notices[0].kind, Kind::Refused);
    QCOMPARE(result.notices[0].text, QStringLiteral("产品条码00000000012345已经存在未能导入"));

    // A second import of the same workbook refuses every row and inserts nothing.
    const auto again = import.importFile(fixture(file));
    QCOMPARE(again.inserted, 0);
    // All four rows are refused now, including the one refused the first time, and each refusal
    // has its notice.
    QCOMPARE(again.refused, 4);
    QCOMPARE(notices(again, Kind::Refused).size(), 4);
    QCOMPARE(productRows(book.dm()).size(), 3);
    QVERIFY(messages.shown.isEmpty());
}

void TstProductFiles::rowNoticesInOrder_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Every kind of row message, in the order of the rows: the window shows them in this order.
void TstProductFiles::rowNoticesInOrder() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // Pre-registering "00000000000001" makes the sheet's row "1", once padded, a taken barcode.
    QVERIFY(masterfixture::addProduct(dm, u"00000000000001"_s, u"已登记"_s) > 0);
    // refuseProducts makes inserts whose ProductName is 坏行 fail in the store, which gives the
    // StoreError of row 3.
    QVERIFY(masterfixture::refuseProducts(dm, u"INSERT"_s, u"ProductName"_s, u"坏行"_s));
    const QString path = book.home().file(u"rows.xlsx"_s);
    {
        XlsxBook xb(path);
        QVERIFY(xb.addSheet(u"Sheet1"_s));
        xb.writeText(0, 0, u"条码"_s);
        xb.writeText(0, 1, u"产品名称"_s);
        // Each entry is barcode, name, count (column 7) and price (column 8), all written as text.
        // "十" and "1.2.3" are not numbers.
        const QList<QStringList> rows = {
            {u"1"_s, u"已登记的"_s, u"100"_s, u"1.5"_s}, {u"2"_s, u"尺数不对"_s, u"十"_s, u"1"_s},
            {u"3"_s, u"坏行"_s, u"1"_s, u"1"_s},         {u"4"_s, u"好的"_s, u"20"_s, u"2.25"_s},
            {u"5"_s, u"价格不对"_s, u"1"_s, u"1.2.3"_s},
        };
        for (int r = 0; r < rows.size(); ++r) {
            xb.writeText(r + 1, 0, rows[r][0]);
            xb.writeText(r + 1, 1, rows[r][1]);
            xb.writeText(r + 1, 7, rows[r][2]);
            xb.writeText(r + 1, 8, rows[r][3]);
        }
        QVERIFY2(xb.close(), qPrintable(xb.error()));
    }
    const auto result = ProductImport(*dm).importFile(path);
    QVERIFY(result.readOk);
    QCOMPARE(result.inserted, 1);
    // Refused covers only the taken barcode. The two unreadable rows and the store error count as
    // failed: 1 + 1 + 3 = 5 rows.
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.failed, 3);
    QCOMPARE(result.notices.size(), 4);
    QCOMPARE(result.notices[0].kind, Kind::Refused);
    QCOMPARE(result.notices[0].text, u"产品条码00000000000001已经存在未能导入"_s);
    QCOMPARE(result.notices[1].kind, Kind::Unreadable);
    // The message counts sheet rows from 1 with the header as row 1. Data entry 1 is written at
    // sheet row 2 and reported as 第3行... no: its 第3行 is sheet row index 2 counted from 1 with the
    // header as row 1... it is reported as 第3行.
    QCOMPARE(result.notices[1].text, u"第3行的尺数或价格不是数字，产品条码00000000000002未能导入"_s);
    QCOMPARE(result.notices[2].kind, Kind::StoreError);
    QVERIFY2(result.notices[2].text.contains(u"refused"_s), qPrintable(result.notices[2].text));
    QCOMPARE(result.notices[3].kind, Kind::Unreadable);
    QCOMPARE(result.notices[3].text, u"第6行的尺数或价格不是数字，产品条码00000000000005未能导入"_s);
    // Row 4's count 20 was read from a text cell and stored as a number.
    QCOMPARE(masterfixture::count(dm, u"ProductNO = '00000000000004' AND chishu = 20"_s), 1);
    // Two rows: the pre-registered product and row 4.
    QCOMPARE(masterfixture::count(dm, u"1=1"_s), 2);
    QVERIFY(messages.shown.isEmpty());
}

// A failed read after a good import must leave the earlier products alone and report no change, no
// notices and no message box.
void TstProductFiles::brokenWorkbookKeepsRows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    ProductImport import(*book.dm());
    QVERIFY(import.importFile(fixture(QStringLiteral("products.xls"))).readOk);
    QCOMPARE(productRows(book.dm()).size(), 3);

    QFile in(fixture(QStringLiteral("products.xlsx")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Only the first 4000 bytes of the .xlsx are kept, too few for a readable workbook.
    book.home().writeFile(QStringLiteral("cut.xlsx"), in.readAll().left(4000));
    const auto r = import.importFile(book.home().file(QStringLiteral("cut.xlsx")));
    QVERIFY(!r.readOk);
    QVERIFY(!r.changed());
    // A read that fails before any row gives this summary and nothing else.
    QCOMPARE(r.summary(), QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."));
    QVERIFY(r.notices.isEmpty());
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(productRows(book.dm()).size(), 3);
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
            // Rows 1 to 3 stay whole: the header and two products. That is why
            // damagedSheetKeepsRowsBefore expects 2 inserted.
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
    NoGlobalModule noGlobal;
    const QString path = book.home().file(QStringLiteral("damaged.xlsx"));
    QVERIFY(writeDamagedCopy(path));
    const auto r = ProductImport(*book.dm()).importFile(path);
    QVERIFY(!r.readOk);
    QCOMPARE(r.inserted, 2);
    // Two rows inserted means a failed read can still report a change.
    QVERIFY(r.changed()); // the rows before the damage are in: the list is read again
    QCOMPARE(r.summary(), QStringLiteral("数据导入失败！请检查数据格式或Excel是否安装..."));
    QCOMPARE(productRows(book.dm()).size(), 2);
    QVERIFY(messages.shown.isEmpty());
}

// The fields are written in a different order than the Row lists them, each padded or cut to a
// fixed number of GBK bytes. The widths are 5, 13, 20, 8, 6, 20, 16, 10, 10, 16 and 16, which sum
// to 140; with ten commas that makes 150.
void TstProductFiles::terminalLineByteForByte() {
    ProductTextExport::Row row{u"12"_s,
                               u"00000000012345"_s,
                               u"A红色线轴超长的产品名称"_s,
                               u"Y01"_s,
                               u"大红色"_s,
                               u"8"_s,
                               u"规格甲"_s,
                               u"0.5"_s,
                               u"100"_s,
                               u"12.5"_s,
                               u"上海纺织厂有限公司"_s};
    const QByteArray line = ProductTextExport::terminalLine(row);
    // The name's tenth character would straddle byte 20: it is left out and a blank fills up.
    // "规格甲" is 6 bytes exactly; the maker is cut after 5 characters. The barcode loses one
    // zero of its padding, never a digit of its own.
    const QByteArray expected =
        kit::Gbk::encode(u"12   ,0000000012345,A红色线轴超长的产品 ,8       ,规格甲,"
                         u"100                 ,0.5             ,Y01       ,上海纺织厂,"
                         u"                ,大红色          "_s);
    // One terminal line is exactly 150 bytes. write() adds the CR LF after it, as
    // textLineByteForByte shows with 152.
    QCOMPARE(line.size(), 150);
    QCOMPARE(line, expected);
    // Decoding back finds no U+FFFD, so no double-byte character was split at a field's edge.
    QVERIFY(kit::Gbk::decode(line).indexOf(QChar(0xFFFD)) < 0);
}

// The plain line lists id, barcode, name, thickness, dNumber, style, colour, specs and price, then
// an empty field and the maker. Every field ends in a comma and the line ends in CR LF.
void TstProductFiles::textLineByteForByte() {
    testsupport::ScratchHome home;
    ProductTextExport::Row row{u"3"_s,     u"00000000012345"_s, u"红色线轴"_s, u"Y01"_s, u"红"_s,
                               u"8"_s,     u"10mm"_s,           u"0.5"_s,      u"100"_s, u"12.5"_s,
                               u"上海厂"_s};
    QString error;
    // The third argument false selects the plain format. Two rows give two lines, written in one
    // go.
    QVERIFY2(ProductTextExport::write(ProductTextExport::filePath(), {row, row}, false, &error),
             qPrintable(error));
    const QByteArray one =
        kit::Gbk::encode(u"3,00000000012345,红色线轴,0.5,8,Y01,红,10mm,12.5,,上海厂,\r\n"_s);
    QCOMPARE(home.readFile(QStringLiteral("Rk.txt")), one + one);

    // The terminal format with one row replaces the two earlier lines: 150 bytes plus CR LF leaves
    // 152 in the file.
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
    // The folder is still in place afterwards: a failed write does not remove what was there.
    QVERIFY(QFileInfo(home.file(QStringLiteral("Rk.txt"))).isDir());
}

void TstProductFiles::importRunsAFewStatementsABatch_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// 1,200 rows go in with a few statements a batch of rows, not one or two a row.
void TstProductFiles::importRunsAFewStatementsABatch() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    const QString path = book.home().file(u"many.xlsx"_s);
    QVERIFY(writeProducts(path, 1200));
    // tracedStatements counts statements sent to the store. Taking it before and after isolates
    // those the import ran.
    const int before = masterfixture::tracedStatements();
    const auto result = ProductImport(*book.dm()).importFile(path);
    const int statements = masterfixture::tracedStatements() - before;
    QCOMPARE(result.inserted, 1200);
    QVERIFY(result.notices.isEmpty());
    // 1200 rows in at most 20 statements. One statement a row would need 1200, and two a row 2400.
    QVERIFY2(statements <= 20, qPrintable(QString::number(statements)));
    QCOMPARE(masterfixture::count(book.dm(), u"1=1"_s), 1200);
    // The last row checks that a four-digit barcode is padded to 14 and that its name stays paired
    // with it.
    QCOMPARE(masterfixture::count(book.dm(), u"ProductNO = '00000000001200' AND ProductName = '线轴1200'"_s),
             1);
}

void TstProductFiles::importRefusesAsRowByRow_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Refusals over batches come as row by row gave them: a registered barcode, a barcode an earlier
// row of the file took (also across batches), and a barcode whose earlier row failed to insert,
// which the later row then takes.
void TstProductFiles::importRefusesAsRowByRow() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // Pre-registering 00000000000005 makes sheet row 5 the first refusal, and notice 0.
    QVERIFY(masterfixture::addProduct(dm, u"00000000000005"_s, u"已登记"_s) > 0);
    // The insert of row 20's name 坏行 fails in the store. Its barcode 20 therefore stays free, and
    // row 30, with the same barcode, takes it.
    QVERIFY(masterfixture::refuseProducts(dm, u"INSERT"_s, u"ProductName"_s, u"坏行"_s));
    const QString path = book.home().file(u"dups.xlsx"_s);
    // Row 700 repeats row 10's barcode across batches, and row 720's AB7 is refused against row
    // 710's ab7. Notice 3 names it in capitals, so letter case does not keep the two apart.
    QVERIFY(writeProducts(path, 1200,
                          {{20, {u"20"_s, u"坏行"_s}},
                           {30, {u"20"_s, u"接替坏行"_s}},
                           {700, {u"10"_s, u"重复"_s}},
                           {710, {u"ab7"_s, u"小写"_s}},
                           {720, {u"AB7"_s, u"大写"_s}}}));
    const auto result = ProductImport(*dm).importFile(path);
    QVERIFY(result.readOk);
    // 1200 rows minus refused rows 5, 700 and 720 and failed row 20 leaves 1196.
    QCOMPARE(result.inserted, 1196);
    QCOMPARE(result.refused, 3);
    QCOMPARE(result.failed, 1);
    QCOMPARE(result.notices.size(), 4);
    // Notices follow sheet rows: 5, 20, 700, then 720.
    QCOMPARE(result.notices[0].kind, Kind::Refused);
    QCOMPARE(result.notices[0].text, u"产品条码00000000000005已经存在未能导入"_s);
    QCOMPARE(result.notices[1].kind, Kind::StoreError);
    QVERIFY2(result.notices[1].text.contains(u"refused"_s), qPrintable(result.notices[1].text));
    QCOMPARE(result.notices[2].kind, Kind::Refused);
    QCOMPARE(result.notices[2].text, u"产品条码00000000000010已经存在未能导入"_s);
    QCOMPARE(result.notices[3].kind, Kind::Refused);
    QCOMPARE(result.notices[3].text, u"产品条码00000000000AB7已经存在未能导入"_s);
    QCOMPARE(masterfixture::count(dm, u"ProductNO = '00000000000020' AND ProductName = '接替坏行'"_s), 1);
    QCOMPARE(masterfixture::count(dm, u"ProductNO = '00000000000010'"_s), 1);
    // The 1196 imported products plus the one pre-registered.
    QCOMPARE(masterfixture::count(dm, u"1=1"_s), 1197);
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(TstProductFiles)
#include "tst_productfiles.moc"
