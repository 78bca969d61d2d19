// The workbook readers and writer on their own: the real fixtures read, every damaged workbook
// refused within bounded memory, and an exported workbook read back in the same process.
#include "damagedworkbooks.h"
#include "sheetreader.h"
#include "testsupport.h"
#include "xlsxbook.h"

#include <QTest>

#include <sys/resource.h>

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TstWorkbookFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsRealWorkbook_data();
    void readsRealWorkbook();
    void refusesDamagedWorkbook_data();
    void refusesDamagedWorkbook();
    void exportedWorkbookReadsBack();
};

void TstWorkbookFiles::readsRealWorkbook_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastName"); // column B of the last row
    QTest::newRow("xls") << damagedworkbooks::fixture(u"products.xls"_qs) << 7 << u"空行之后"_qs;
    QTest::newRow("xlsx") << damagedworkbooks::fixture(u"products.xlsx"_qs) << 7 << u"空行之后"_qs;
    QTest::newRow("import template") << testsupport::sourceDir() + u"/stockdesk/files/DB/商品资料模板.xls"_qs
                                     << 1 << u"产品名称"_qs;
}

void TstWorkbookFiles::readsRealWorkbook() {
    QFETCH(QString, path);
    QFETCH(int, rows);
    QFETCH(QString, lastName);
    QString why;
    auto sheet = SheetReader::forFile(path, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(path, 10), qPrintable(sheet->error()));
    QCOMPARE(sheet->rowCount(), rows);
    QCOMPARE(sheet->cell(0, 0), QStringLiteral("条码"));
    QCOMPARE(sheet->cell(rows - 1, 1), lastName);
}

void TstWorkbookFiles::refusesDamagedWorkbook_data() {
    damagedworkbooks::addRows();
}

void TstWorkbookFiles::refusesDamagedWorkbook() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QString, error);
    QFETCH(int, imported);
    QVERIFY(!bytes.isEmpty());
    testsupport::ScratchHome home;
    const QString name = QStringLiteral("damaged.") + suffix;
    home.writeFile(name, bytes);
    const QString path = home.file(name);

    const long rssBefore = peakRssKb();
    QString why;
    auto sheet = SheetReader::forFile(path, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY(!sheet->read(path, 10));
    QVERIFY2(sheet->error().contains(error), qPrintable(sheet->error()));
    // Only whole rows before the damage are left, and reading took no more than a few MB.
    QVERIFY(sheet->rowCount() <= imported + 1);
    const long grownKb = peakRssKb() - rssBefore;
    QVERIFY2(grownKb < 64 * 1024, qPrintable(QString::number(grownKb)));
}

// The export writes with libxlsxwriter and the import reads with minizip in one process: both
// must reach the same minizip.
void TstWorkbookFiles::exportedWorkbookReadsBack() {
    testsupport::ScratchHome home;
    const QString path = home.file(QStringLiteral("export.xlsx"));
    {
        XlsxBook book(path);
        QVERIFY2(book.isOpen(), qPrintable(book.error()));
        QVERIFY(book.addSheet(QStringLiteral("商品")));
        book.writeText(0, 0, QStringLiteral("条码"), true);
        book.writeText(0, 1, QStringLiteral("产品名称"), true);
        book.writeText(1, 0, QStringLiteral("00000000012345"));
        book.writeText(1, 1, QStringLiteral("红色线轴"));
        book.writeNumber(1, 8, 12.5);
        QVERIFY2(book.close(), qPrintable(book.error()));
    }
    QString why;
    auto sheet = SheetReader::forFile(path, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(path, 10), qPrintable(sheet->error()));
    QCOMPARE(sheet->rowCount(), 2);
    QCOMPARE(sheet->cell(0, 1), QStringLiteral("产品名称"));
    QCOMPARE(sheet->cell(1, 0), QStringLiteral("00000000012345"));
    QCOMPARE(sheet->cell(1, 1), QStringLiteral("红色线轴"));
    QCOMPARE(sheet->cell(1, 8), QStringLiteral("12.5"));
}

QTEST_GUILESS_MAIN(TstWorkbookFiles)
#include "tst_workbookfiles.moc"
