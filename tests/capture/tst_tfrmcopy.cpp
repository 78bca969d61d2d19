#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "gbk.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcompare.h"
#include "tfrmcopy.h"
#include "tfrmmain.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinterInfo>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace capturefixture;

namespace {

const QString kImported = u"数据导入成功!"_s;

// BARCODE.txt as the link program writes it.
QByteArray scanFile(const QStringList &lines) {
    QString text = u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s;
    for (const QString &l : lines)
        text += l + u"\r\n"_s;
    return kit::Gbk::encode(text);
}

// A stand-in for an outside program of the program folder: a script that runs `body` there.
void installProgram(testsupport::ScratchHome &home, const QString &name, const QByteArray &body) {
    home.writeFile(name, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body);
    QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The window as the main window's command opens it.
TfrmCopy *openCopy(TfrmMain &frm) {
    return qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
}

QStringList held(TdmPublic *dm) {
    return column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s);
}

QStringList listed(const TfrmCopy *w) {
    QStringList out;
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        out << m->value(r, 0).toString();
    out.sort();
    return out;
}

int markedCount(const TfrmCopy *w) {
    int n = 0;
    for (int r = 0; r < w->grid->model()->sourceRowCount(); ++r)
        n += w->isMarked(r) ? 1 : 0;
    return n;
}

} // namespace

class TestTfrmCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void windowAsOpened();
    void terminalImportReadsTheLinkFile();
    void terminalImportWaitsForAFinishedFile();
    void terminalImportWithoutLinkProgramDoesNothing();
    void failedImportKeepsTheFile();
    void loaderImport_data();
    void loaderImport();
    void textFileImport_data();
    void textFileImport();
    void marksAndSelectAll();
    void deleteMarked_data();
    void deleteMarked();
    void handOverNeedsMarkedRows_data();
    void handOverNeedsMarkedRows();
    void stockOutHandOverNeedsAWarehouse();
    void excelExportOnlyWithRows();
    void onlyPaperNeedsAPrinter_data();
    void onlyPaperNeedsAPrinter();
    void stockCheckWhenAllAgree();
    void stockCheckShowsBothSides();
    void stockCheckShowsAFailedLookUp();
    void closingLeavesTheWindowList();
};

void TestTfrmCopy::initTestCase() {
    CommandTable::clearFactories();
    registerCaptureWindows();
}

void TestTfrmCopy::cleanupTestCase() {
    CommandTable::clearFactories();
}

void TestTfrmCopy::windowAsOpened() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(run(book.dm(), u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号仓库')"_s));
    TfrmMain frm(book.dm());
    frm.show();
    TfrmCopy *w = openCopy(frm);
    QVERIFY(w);
    QCOMPARE(frm.GetFrmCopy(), w);
    QCOMPARE(openCopy(frm), w); // brought forward, not a second one
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->windowTitle(), u"导入条形码"_s);
    QVERIFY(frm.mdiArea()->subWindowList().first()->isMaximized() ||
            frm.mdiArea()->subWindowList().first()->isVisible());

    QStringList hints;
    for (QAction *a : w->toolBar->actions())
        hints << (a->isSeparator() ? u"|"_s : a->toolTip());
    hints.removeAll(QString()); // the label and the warehouse box
    QCOMPARE(hints, (QStringList{u"重新计算(F5)"_s, u"从文本文件导入进来"_s, u"保存到Excel(Alt+S)"_s,
                                 u"打印预览(Alt+P)"_s, u"打印(Ctrl+P)"_s, u"|"_s, u"导入条码..."_s, u"全选"_s,
                                 u"删除条码"_s, u"|"_s, u"生成入库单"_s, u"生成出库单..."_s, u"|"_s,
                                 u"盘点"_s, u"|"_s, u"DT900导入"_s}));
    QCOMPARE(w->tbSelect->text(), u"设置选择标志"_s);
    QCOMPARE(w->tbDuctIn->text(), u"生成入库单..."_s);
    QCOMPARE(w->lblPlace->text(), u"选择仓库："_s);
    QVERIFY(!w->comboPlace->isEditable());
    QCOMPARE(w->comboPlace->count(), 2);
    QCOMPARE(w->comboPlace->currentText(), u"主仓库"_s);
    QCOMPARE(w->placeIds.size(), 2);

    const ListGridModel *m = w->grid->model();
    const QStringList captions{u"条形码"_s, u"商品编号"_s, u"商品名称"_s, u"规格型号"_s, u"厚度"_s,
                               u"地色"_s,   u"道数"_s,     u"样号"_s,     u"选择"_s};
    const QList<int> widths{200, 70, 90, 80, 50, 110, 80, 60, 60};
    QCOMPARE(m->columnCountAll(), 9);
    for (int c = 0; c < 9; ++c) {
        QCOMPARE(m->column(c).caption, captions[c]);
        QCOMPARE(m->column(c).width, widths[c]);
        QCOMPARE(m->column(c).background, QColor(255, 255, 236));
    }
    QVERIFY(m->column(TfrmCopy::kMarkColumn).checkBox);
    QCOMPARE(m->footerText(0), u"记录为: 0"_s);
    QVERIFY(!w->grab().isNull()); // paints the list with its footer
    QCOMPARE(w->grid->view()->toolTip(), u"双击一行编辑"_s);
    QVERIFY(!w->polling());
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::terminalImportReadsTheLinkFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s, u"6901000003"_s})
        QVERIFY(addProduct(dm, b));
    QVERIFY(hold(dm, u"6901000003"_s)); // held before: not added again
    book.home().writeFile(u"payload.bin"_s,
                          scanFile({u"C01,001,6901000001,涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲"_s,
                                    u"C01,002,  6901000002   ,涤纶,,,,,,,,"_s, QString(), u"   "_s,
                                    u"C01,003,6901000001,涤纶,,,,,,,,"_s, u"C01,004,6901000003,,,,,,,,,"_s,
                                    u"C01,005,UNREGISTERED,,,,,,,,,"_s, u"C01,006"_s}));
    // The link program writes the file a moment after it was started.
    installProgram(book.home(), u"scanlink"_s,
                   "sleep 0.3\ncp payload.bin BARCODE.tmp\nmv BARCODE.tmp BARCODE.txt\n");
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    QVERIFY(w);
    w->tbImport->trigger();
    QVERIFY(w->polling());
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(held(dm), (QStringList{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s, u"UNREGISTERED"_s}));
    QVERIFY(!QFile::exists(book.home().file(u"BARCODE.txt"_s)));
    QVERIFY(!w->polling());
    QCOMPARE(listed(w), (QStringList{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s}));
    QCOMPARE(markedCount(w), 0);
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        QCOMPARE(m->value(r, 1), m->value(r, 0)); // 条形码 and 商品编号 alike
    QCOMPARE(m->footerText(0), u"记录为: 3"_s);
}

void TestTfrmCopy::terminalImportWaitsForAFinishedFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    QByteArray whole = scanFile({u"C01,001,6901000001,,,,,,,,,"_s, u"C01,002,6901000002,,,,,,,,,"_s});
    // Still being written: the last line has no end yet.
    book.home().writeFile(u"payload.bin"_s, whole.left(whole.size() - 6));
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.txt\n");
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QTest::qWait(2 * TfrmCopy::kPollMs + TfrmCopy::kSettleMs);
    QVERIFY(w->polling());
    QVERIFY(held(dm).isEmpty());
    QVERIFY(msgs.shown.isEmpty());
    book.home().writeFile(u"BARCODE.txt"_s, whole);
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    QCOMPARE(held(dm), (QStringList{u"6901000001"_s, u"6901000002"_s}));
}

void TestTfrmCopy::terminalImportWithoutLinkProgramDoesNothing() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    book.home().writeFile(u"BARCODE.txt"_s, scanFile({u"C01,001,6901000001,,,,,,,,,"_s}));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QVERIFY(!w->polling());
    QTest::qWait(50);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(held(book.dm()).isEmpty());
    QVERIFY(QFile::exists(book.home().file(u"BARCODE.txt"_s)));
}

void TestTfrmCopy::failedImportKeepsTheFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    QVERIFY(failInsertsOf(dm, u"6901000002"_s));
    const QByteArray bytes = scanFile({u"C01,001,6901000001,,,,,,,,,"_s, u"C01,002,6901000002,,,,,,,,,"_s});
    book.home().writeFile(u"payload.bin"_s, bytes);
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.txt\n");
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(msgs.shown.size(), 2, 5000);
    // The window shows the store's failure with the engine's reason, then what became of the file.
    QCOMPARE(msgs.shown[0].title, u"Sql语句执行错误"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Critical);
    QVERIFY2(msgs.shown[0].text.contains(u"refused"_s), qPrintable(msgs.shown[0].text));
    QVERIFY(msgs.shown[1].text.contains(u"BARCODE.txt"_s));
    QVERIFY(!msgs.texts().contains(kImported));
    QVERIFY(held(dm).isEmpty());
    QCOMPARE(book.home().readFile(u"BARCODE.txt"_s), bytes);
}

void TestTfrmCopy::loaderImport_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("waits");
    QTest::newRow("leaves temp.txt")
        << true
        << QByteArray("printf '1,2024-01-05,6901000001\\r\\n2,x, 6901000002 \\r\\n\\r\\n"
                      "3,y\\r\\n' > temp.TXT\n")
        << QStringList{u"6901000001"_s, u"6901000002"_s} << true;
    QTest::newRow("leaves nothing") << true << QByteArray("true\n") << QStringList{} << true;
    QTest::newRow("not installed") << false << QByteArray() << QStringList{} << false;
}

void TestTfrmCopy::loaderImport() {
    QFETCH(bool, installed);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);
    QFETCH(bool, waits);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    if (installed)
        installProgram(book.home(), u"load"_s, script);
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    QElapsedTimer clock;
    clock.start();
    w->tbLoader->trigger();
    QCOMPARE(clock.elapsed() >= TfrmCopy::kLoaderWaitMs, waits);
    QCOMPARE(held(book.dm()), expected);
    QCOMPARE(msgs.texts().contains(kImported), !expected.isEmpty());
    QVERIFY(!QFile::exists(book.home().file(u"temp.TXT"_s)));
}

void TestTfrmCopy::textFileImport_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("whole lines") << u"list.txt"_s
                                 << QStringList{u"6901 000001"_s, u"6901000002"_s, u"A,B,C"_s, u"条码甲"_s};
    QTest::newRow("cancelled") << QString() << QStringList{};
}

void TestTfrmCopy::textFileImport() {
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    book.home().writeFile(u"list.txt"_s, kit::Gbk::encode(u" 6901 000001 \r\n\r\n6901000002\n"
                                                          u"A,B,C\r6901000002\r\n条码甲"_s));
    msgs.fileAnswers.enqueue(answer.isEmpty() ? QString() : book.home().file(answer));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbTextFile->trigger();
    QStringList got = held(book.dm());
    QStringList want = expected;
    want.sort();
    QCOMPARE(got, want);
    QCOMPARE(msgs.fileDialogs.size(), 1);
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::marksAndSelectAll() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    // Empty list: the hint stays.
    w->tbSelect->trigger();
    QCOMPARE(w->tbSelect->toolTip(), u"全选"_s);

    for (const QString &b : {u"A1"_s, u"A2"_s, u"A3"_s}) {
        QVERIFY(addProduct(dm, b));
        QVERIFY(w->AddBarcode(b));
    }
    QCOMPARE(w->grid->model()->sourceRowCount(), 0); // AddBarcode does not refill
    w->RefreshList();
    QCOMPARE(w->grid->model()->sourceRowCount(), 3);

    w->toggleMark(1);
    QVERIFY(w->isMarked(1));
    QCOMPARE(w->grid->model()->data(w->grid->model()->indexOfSourceRow(1, TfrmCopy::kMarkColumn),
                                    Qt::CheckStateRole),
             QVariant(Qt::Checked));
    w->toggleMark(1);
    QVERIFY(!w->isMarked(1));

    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 3);
    QCOMPARE(w->tbSelect->toolTip(), u"全消"_s);
    w->tbRefresh->trigger(); // a refill clears the marks, the hint stays
    QCOMPARE(markedCount(w), 0);
    QCOMPARE(w->tbSelect->toolTip(), u"全消"_s);
    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 0);
    QCOMPARE(w->tbSelect->toolTip(), u"全选"_s);
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::deleteMarked_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{u"A2"_s, u"UNREGISTERED"_s};
    QTest::newRow("no") << int(QMessageBox::No) << QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"UNREGISTERED"_s};
}

void TestTfrmCopy::deleteMarked() {
    QFETCH(int, answer);
    QFETCH(QStringList, remaining);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    for (const QString &b : {u"A1"_s, u"A2"_s, u"A3"_s}) {
        QVERIFY(addProduct(dm, b));
        QVERIFY(hold(dm, b));
    }
    QVERIFY(hold(dm, u"UNREGISTERED"_s));
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (m->value(r, 0).toString() != u"A2"_s)
            w->toggleMark(r);
    msgs.answers.enqueue(QMessageBox::StandardButton(answer));
    w->tbDelete->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, u"是否真要删除所选条码记录？"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Question);
    QCOMPARE(msgs.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(held(dm), remaining);
    QCOMPARE(markedCount(w), answer == QMessageBox::Yes ? 0 : 2);
}

void TestTfrmCopy::handOverNeedsMarkedRows_data() {
    QTest::addColumn<bool>("stockOut");
    QTest::newRow("stock-in") << false;
    QTest::newRow("stock-out") << true;
}

void TestTfrmCopy::handOverNeedsMarkedRows() {
    QFETCH(bool, stockOut);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(addProduct(book.dm(), u"A1"_s));
    QVERIFY(hold(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    (stockOut ? w->tbDuctOut : w->tbDuctIn)->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, u"请先确认所选的行记录! "_s);
    QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1); // no document window
    QCOMPARE(held(book.dm()), QStringList{u"A1"_s});
}

void TestTfrmCopy::stockOutHandOverNeedsAWarehouse() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(run(book.dm(), u"DELETE FROM tabPlace"_s));
    QVERIFY(addProduct(book.dm(), u"A1"_s));
    QVERIFY(hold(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    QCOMPARE(w->comboPlace->count(), 0);
    w->tbSelect->trigger();
    w->tbDuctOut->trigger();
    QCOMPARE(msgs.texts(), QStringList{u"仓库名称不能为空!"_s});
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(held(book.dm()), QStringList{u"A1"_s});
    QCOMPARE(markedCount(w), 1);
}

void TestTfrmCopy::excelExportOnlyWithRows() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbExcel->trigger(); // empty list: no dialog, no file
    QVERIFY(msgs.fileDialogs.isEmpty());
    QVERIFY(addProduct(book.dm(), u"6901000001"_s));
    QVERIFY(w->AddBarcode(u"6901000001"_s));
    w->RefreshList();
    const QString target =
        book.home().file(u"xls/导入条形码"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".xlsx"_s);
    msgs.fileAnswers.enqueue(target);
    w->tbExcel->trigger();
    QCOMPARE(msgs.fileDialogs.size(), 1);
    QVERIFY(QFileInfo(target).size() > 0);
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::onlyPaperNeedsAPrinter_data() {
    QTest::addColumn<bool>("preview");
    QTest::newRow("preview") << true;
    QTest::newRow("print") << false;
}

void TestTfrmCopy::onlyPaperNeedsAPrinter() {
    QFETCH(bool, preview);
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed here; nothing is printed on it from a test");
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(addProduct(book.dm(), u"6901000001"_s));
    QVERIFY(hold(book.dm(), u"6901000001"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    (preview ? w->tbPreview : w->tbPrint)->trigger();
    // The preview (and its PDF) is Qt's own output and shows without a printer.
    QCOMPARE(msgs.dialogsRun, preview ? QStringList{u"PrintPreview"_s} : QStringList());
    QCOMPARE(msgs.shown.size(), preview ? 0 : 1);
    if (!preview)
        QCOMPARE(msgs.shown[0].title, u"错误"_s);
}

void TestTfrmCopy::stockCheckWhenAllAgree() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(hold(book.dm(), u"A1"_s));
    QVERIFY(addStock(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    bool opened = false;
    msgs.onDialog<TfrmCompare>([&](TfrmCompare &) {
        opened = true;
        return 0;
    });
    w->tbCheck->trigger();
    QCOMPARE(msgs.texts(), QStringList{u"库存的条码与采集器中的条码完全相同！"_s});
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
    QVERIFY(!opened);
}

void TestTfrmCopy::stockCheckShowsBothSides() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    for (const QString &b : {u"B2"_s, u"A1"_s, u"UNREGISTERED"_s})
        QVERIFY(hold(dm, b));
    QVERIFY(addProduct(dm, u"A1"_s));
    for (const QString &b : {u"A1"_s, u"S9"_s, u"S3"_s})
        QVERIFY(addStock(dm, b, 1));
    QVERIFY(run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号仓库')"_s));
    QVERIFY(addStock(dm, u"T1"_s, 2)); // every warehouse counts
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    QCOMPARE(listed(w), QStringList{u"A1"_s}); // the unregistered barcode is not listed ...
    QStringList left, right, title;
    QString saved = book.home().file(u"left"_s);
    msgs.fileAnswers.enqueue(saved);
    msgs.onDialog<TfrmCompare>([&](TfrmCompare &dRef) {
        TfrmCompare *d = &dRef;
        title << d->windowTitle() << d->lblLeft->text() << d->lblRight->text() << d->btnSaveLeft->toolTip()
              << QString::number(d->width()) + u'x' + QString::number(d->height());
        left = d->leftItems();
        right = d->rightItems();
        d->btnSaveLeft->click();
        return 0;
    });
    w->tbCheck->trigger();
    QCOMPARE(title, (QStringList{u"条码对帐情况表"_s, u"采集器中有的，数据库中没有！"_s,
                                 u"数据库中有的，采集器中没有！"_s, u"保存到文本文件中"_s, u"548x427"_s}));
    QCOMPARE(left, (QStringList{u"B2"_s, u"UNREGISTERED"_s})); // ... but is in the check
    QCOMPARE(right, (QStringList{u"S3"_s, u"S9"_s, u"T1"_s}));
    QCOMPARE(book.home().readFile(u"left.txt"_s), QByteArray("B2\r\nUNREGISTERED\r\n"));
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::stockCheckShowsAFailedLookUp() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(hold(book.dm(), u"A1"_s));
    TfrmCopy w(book.context());
    QVERIFY(run(book.dm(), u"DROP TABLE tabStorage"_s));
    msgs.onDialog<TfrmCompare>([](TfrmCompare &) { return 0; });
    w.tbCheck->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, u"Sql语句执行错误"_s);
    QVERIFY2(msgs.shown[0].text.contains(u"tabstorage"_s, Qt::CaseInsensitive),
             qPrintable(msgs.shown[0].text));
    QVERIFY(msgs.dialogsRun.isEmpty()); // no comparison from half the facts
}

void TestTfrmCopy::closingLeavesTheWindowList() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    installProgram(book.home(), u"scanlink"_s, "true\n");
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QVERIFY(w->polling());
    QCOMPARE(frm.windowList().size(), 1);
    QPointer<TfrmCopy> guard(w);
    frm.mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(frm.windowList().isEmpty());
    QVERIFY(!frm.GetFrmCopy());
    // Held barcodes outlive the window.
    QVERIFY(hold(book.dm(), u"KEEP"_s));
    TfrmCopy *again = openCopy(frm);
    QVERIFY(again);
    QVERIFY(!again->polling());
}

QTEST_MAIN(TestTfrmCopy)
#include "tst_tfrmcopy.moc"
