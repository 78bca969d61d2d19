// The barcode batch window as a user drives it (offscreen, scripted answers), on both engines:
// labels go to PDF files that poppler and zbarimg read back.
#include "commandtable.h"
#include "labelfixture.h"
#include "labeltarget.h"
#include "labelwindows.h"
#include "mdichild.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcrtcode.h"
#include "tfrmlabelpreview.h"
#include "tfrmlabelprinter.h"
#include "tfrmmain.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace labelfixture;

namespace {

// What a user types on the input page, printed and recorded as given.
const QString kTyped = u"HT2024-AB12345/XYZ9a"_s; // 20 characters

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// The same seven-digit, wrap-around numbering as the store's serial blocks, used to predict the
// window's lines and the recorded barcodes.
QStringList serials(int from, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << u"%1"_s.arg((from + i) % 10000000, 7, 10, QLatin1Char('0'));
    return out;
}

// A fresh book with the shipped layouts in its program folder and labels going to PDF files of
// its Labels/ folder.
struct Bench {
    // ok is false when the book or the copy of QvTecLib.ini and QvTecLib2.ini failed. With
    // choosePdf, a PDF target in Labels/ is remembered, so printing asks no question; without it,
    // no printer is chosen.
    explicit Bench(const QString &engine, bool choosePdf = true) : book(engine) {
        ok = book.ok() && copyShippedLayouts(book.home());
        if (choosePdf)
            LabelTarget::remember({QString(), folder()});
    }
    QString folder() { return book.home().file(u"Labels"_s); }
    QStringList pdfs() {
        // Sorted by time and reversed, so the oldest comes first: at(0) is the first job's file
        // and later jobs follow.
        QStringList files = QDir(folder()).entryList({u"*.pdf"_s}, QDir::Files, QDir::Time | QDir::Reversed);
        for (QString &f : files)
            f = folder() + u'/' + f;
        return files;
    }
    TestBook book;
    RecordingMessageService msgs;
    bool ok = false;
};

// tbOk on the create page makes spedtNum new serials and appends them to the list.
void make(TfrmCrtCode &w, int count) {
    w.PageControl1->setCurrentWidget(w.tsCreate);
    w.spedtNum->setValue(count);
    w.toolButton(u"tbOk"_s)->click();
}

// The typed code and the count in cxcomBarnum are set on the input page before tbCrtCode prints.
void typeAndPrint(TfrmCrtCode &w, const QString &code, int count) {
    w.PageControl1->setCurrentWidget(w.tsInput);
    w.edtName->setText(code);
    w.cxcomBarnum->setValue(count);
    w.toolButton(u"tbCrtCode"_s)->click();
}

// tbCrtCode on the create page prints the made lines.
void printMade(TfrmCrtCode &w) {
    w.PageControl1->setCurrentWidget(w.tsCreate);
    w.toolButton(u"tbCrtCode"_s)->click();
}

// The barcodes of every label of a PDF file, page by page: {top, bottom}, each read alone from
// its half of the page rasterised at 203 dpi ("" for a half without a barcode). The shipped
// layouts put field 1 in the top half and field 2 in the bottom half.
QList<QStringList> labelsIn(const QString &pdf, const QString &folder) {
    // Each page is cut in two halves, and each half is saved and read by zbarimg alone, so the
    // pair tells which barcode sat in which half. section(':', 1) strips the "CODE-128:" prefix;
    // several symbols in one half are joined with '+'.
    QList<QStringList> out;
    const QStringList pages = rasterise(pdf, folder, 203);
    for (int i = 0; i < pages.size(); ++i) {
        const QImage page(pages[i]);
        QStringList pair;
        for (int half = 0; half < 2; ++half) {
            const QImage halfImage = page.copy(0, half * page.height() / 2, page.width(), page.height() / 2);
            const QStringList found = decode(halfImage, folder + u"/half-%1-%2.png"_s.arg(i).arg(half));
            pair << (found.isEmpty() ? QString() : found.join(u'+').section(u':', 1));
        }
        out << pair;
    }
    return out;
}

// Words in page order with all whitespace collapsed, so pdftotext's layout of the page does not
// matter.
QStringList wordsOf(const QString &pageText) {
    return pageText.simplified().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestCrtCodeWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase() { CommandTable::clearFactories(); }

    void openedFromTheMainWindow();
    void makeAppendsSerials_data();
    void makeAppendsSerials();
    void removeSelectedLines();
    void threeMadeHoldTheThird_data() { addEngineRows(); }
    void threeMadeHoldTheThird();
    void typedBarcode_data();
    void typedBarcode();
    void refusedInsertStopsTheBatch_data();
    void refusedInsertStopsTheBatch();
    void tooFewLinesPrintNothing();
    void layoutProblemsPrintNothing_data();
    void layoutProblemsPrintNothing();
    void printerChosenOnceAndRemembered();
    void heldBarcodeOnClose_data();
    void heldBarcodeOnClose();
    void quittingAsksForTheHeldBarcode_data();
    void quittingAsksForTheHeldBarcode();
    void previewShowsTheLabel_data();
    void previewShowsTheLabel();
    void thousandMadeInOneJob_data() { addEngineRows(); }
    void thousandMadeInOneJob();

private:
    QTemporaryDir config_;
    QTemporaryDir scratch_;
};

// scratch_ receives the images read back; config_ stands in for the configuration folder.
void TestCrtCodeWindow::initTestCase() {
    QVERIFY(config_.isValid() && scratch_.isValid());
    // To look at the labels and previews read back: SD_KEEP_LABEL_IMAGES=1 keeps them and says where.
    if (qEnvironmentVariableIsSet("SD_KEEP_LABEL_IMAGES")) {
        scratch_.setAutoRemove(false);
        qInfo("label images in %s", qPrintable(scratch_.path()));
    }
    // The remembered printer goes to this scratch configuration folder, never to the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // The factories are cleared first, so only the label windows' registrations are present;
    // cleanupTestCase clears them again.
    CommandTable::clearFactories();
    registerLabelWindows();
    // The tools are required: a missing one fails here, not later in every test.
    for (const char *t : {"zbarimg", "pdftotext", "pdftoppm", "pdfinfo"})
        QVERIFY2(!tool(QLatin1String(t)).isEmpty(), t);
}

// Each test starts with no remembered label target; Bench remembers one again unless told not to.
void TestCrtCodeWindow::init() {
    LabelTarget::forget();
}

void TestCrtCodeWindow::openedFromTheMainWindow() {
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmMain frm(b.book.dm());
    frm.show();
    QAction *button = frm.toolAction(u"条码打印"_s);
    QVERIFY(button);
    button->trigger();
    // The toolbar action opens CrtCode, and opening it again returns the same window.
    auto *w = qobject_cast<TfrmCrtCode *>(frm.openedWindow(u"CrtCode"_s));
    QVERIFY(w);
    QCOMPARE(frm.openCommand(u"CrtCode"_s), w); // brought forward, not a second one
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->windowTitle(), u"生成条码（批次）"_s);

    // Tooltips note "|" for each separator, to check where it sits; the texts skip separators.
    auto *bar = w->findChild<QToolBar *>(u"ToolBar1"_s);
    QStringList tips, texts;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            tips << u"|"_s;
            continue;
        }
        auto *tb = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        tips << tb->toolTip();
        texts << tb->text();
    }
    QCOMPARE(tips, (QStringList{u"确定"_s, u"删除"_s, u"预览"_s, u"生成条码..."_s, u"|"_s, u"关闭"_s}));
    QCOMPARE(texts, (QStringList{u"确定"_s, u"删除"_s, u"预览"_s, u"生成条码..."_s, u"关闭"_s}));
    QCOMPARE(w->PageControl1->tabText(0), u" 生成打印 "_s);
    QCOMPARE(w->PageControl1->tabText(1), u" 输入打印 "_s);
    QCOMPARE(w->PageControl2->tabText(0), u"条码（批次）列表 "_s);
    QCOMPARE(w->spedtNum->value(), 1);
    QCOMPARE(w->cxDateEdit1->date(), QDate::currentDate());
    QCOMPARE(w->cxcomBarnum->value(), 0);
    QVERIFY(w->edtName->text().isEmpty());
    QVERIFY(w->heldBarcode().isEmpty());
    QCOMPARE(w->lstBoxCard->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(w->lblPrinter->text(), u"标签打印机：PDF 文件 → %1"_s.arg(QDir::toNativeSeparators(b.folder())));

    // 确定 and 删除 only on the page of made barcodes.
    auto visible = [&](const QString &name) {
        // Finds an action by the object name of its tool button; no match gives false.
        for (QAction *a : bar->actions())
            if (bar->widgetForAction(a) && bar->widgetForAction(a)->objectName() == name)
                return a->isVisible();
        return false;
    };
    QVERIFY(visible(u"tbOk"_s) && visible(u"tbDel"_s));
    w->PageControl1->setCurrentWidget(w->tsInput);
    QVERIFY(!visible(u"tbOk"_s) && !visible(u"tbDel"_s));
    QVERIFY(visible(u"tbPreview"_s) && visible(u"tbCrtCode"_s) && visible(u"tbClose"_s));
    w->PageControl1->setCurrentWidget(w->tsCreate);
    QVERIFY(visible(u"tbOk"_s) && visible(u"tbDel"_s));

    // Three columns, each line with the window's icon, filled top to bottom.
    make(*w, 12);
    QCoreApplication::processEvents();
    QCOMPARE(w->lstBoxCard->count(), 12);
    QVERIFY(!w->lstBoxCard->item(0)->icon().isNull());
    // Twelve lines in three columns: each grid cell is a third of the viewport wide, and item 1
    // sits below item 0 at the same left edge, so columns fill top to bottom.
    const int third = w->lstBoxCard->viewport()->width() / 3;
    QCOMPARE(w->lstBoxCard->gridSize().width(), third);
    const QRect first = w->lstBoxCard->visualItemRect(w->lstBoxCard->item(0));
    const QRect second = w->lstBoxCard->visualItemRect(w->lstBoxCard->item(1));
    QCOMPARE(second.left(), first.left());
    QVERIFY(second.top() > first.top());
    QCOMPARE(w->lblCount->text(), u"条码数：12"_s);

    // What a user sees on a 1366 x 768 screen: everything fits, the picture lands in the build
    // folder beside the main window's.
    frm.resize(1366, 768);
    QCoreApplication::processEvents();
    // The window's minimum size must fit the MDI area's viewport at 1366 x 768.
    const QSize room = frm.mdiArea()->viewport()->size();
    QVERIFY2(w->minimumSizeHint().width() <= room.width() && w->minimumSizeHint().height() <= room.height(),
             qPrintable(u"%1x%2"_s.arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height())));
    const QImage shot = frm.grab().toImage();
    QCOMPARE(shot.size(), QSize(1366, 768));
    // The picture is written only when testsupport knows a build folder.
    if (!testsupport::binDir().isEmpty())
        QVERIFY(shot.save(testsupport::binDir() + u"/../stockdesk-labels.png"_s));

    // Closing with no barcode held asks nothing.
    w->toolButton(u"tbClose"_s)->click();
    QTRY_VERIFY(frm.mdiArea()->subWindowList().isEmpty());
    QVERIFY(b.msgs.shown.isEmpty());
}

// start is the counter before making. "counter wraps" from 9999997 gives 9999998, 9999999,
// 0000000, then 0000001 and 0000002 on the second click, so the lines from index 2 on are
// 0000000–0000002.
void TestCrtCodeWindow::makeAppendsSerials_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("start");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" new book"_s)) << e << 0;
        QTest::newRow(qPrintable(e + u" counter wraps"_s)) << e << 9999997;
    }
}

void TestCrtCodeWindow::makeAppendsSerials() {
    QFETCH(QString, engine);
    QFETCH(int, start);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    QVERIFY(exec(b.book.dm(), u"UPDATE tabAuthor SET AuthorNum = %1 WHERE ID = 5"_s.arg(start)));
    TfrmCrtCode w(b.book.context());
    make(w, 3);
    QCOMPARE(w.lines(), serials(start + 1, 3));
    make(w, 2); // a second click adds behind the first batch
    QCOMPARE(w.lines(), serials(start + 1, 5));
    if (start > 0)
        QCOMPARE(w.lines().mid(2), (QStringList{u"0000000"_s, u"0000001"_s, u"0000002"_s}));
    // Making only takes numbers; nothing reaches tabCrtCode until printing.
    QVERIFY(recorded(b.book.dm()).isEmpty()); // made, not yet printed
    QVERIFY(b.msgs.shown.isEmpty());
}

// Rows 1, 3 and 4 of 0000001–0000006 hold 0000002, 0000004 and 0000005. Deleting them leaves
// 0000001, 0000003 and 0000006. The counter still stands at 6, so the next make gives 0000007.
void TestCrtCodeWindow::removeSelectedLines() {
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    make(w, 6);
    for (int i : {1, 3, 4})
        w.lstBoxCard->item(i)->setSelected(true);
    w.toolButton(u"tbDel"_s)->click();
    QCOMPARE(w.lines(), (QStringList{u"0000001"_s, u"0000003"_s, u"0000006"_s}));
    QCOMPARE(w.lblCount->text(), u"条码数：3"_s);
    make(w, 1); // numbers taken stay used up
    QCOMPARE(w.lines().last(), u"0000007"_s);
}

// Two barcodes go on each label. Of three made, 0000001 and 0000002 print on one label and 0000003
// is held for the next. All three are recorded, the list empties, and spedtNum returns to 1.
void TestCrtCodeWindow::threeMadeHoldTheThird() {
    QFETCH(QString, engine);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    make(w, 3);
    w.spedtNum->setValue(7);
    printMade(w);
    QVERIFY2(b.msgs.shown.isEmpty(), qPrintable(b.msgs.texts().join(u'\n')));
    QCOMPARE(recorded(b.book.dm()), serials(1, 3));
    QCOMPARE(w.heldBarcode(), u"0000003"_s);
    QCOMPARE(w.lblHeld->text(), u"待打印：0000003"_s);
    QVERIFY(w.lines().isEmpty());
    QCOMPARE(w.spedtNum->value(), 1);
    QCOMPARE(w.lastJobLabels(), 1);
    QCOMPARE(b.pdfs().size(), 1);
    QCOMPARE(w.lastJobFile(), b.pdfs().at(0));
    QCOMPARE(labelsIn(b.pdfs().at(0), scratch_.filePath(engine + u"-3a"_s)),
             (QList<QStringList>{{u"0000001"_s, u"0000002"_s}}));
    // The PDF's text layer gives the same two numbers as the barcodes read from its image.
    QCOMPARE(wordsOf(pdfPages(b.pdfs().at(0)).value(0)), (QStringList{u"0000001"_s, u"0000002"_s}));

    // The held barcode is the left one of the next label.
    make(w, 2);
    // The next print pairs the held 0000003 with 0000004 and holds 0000005.
    printMade(w);
    QCOMPARE(recorded(b.book.dm()), serials(1, 5));
    QCOMPARE(w.heldBarcode(), u"0000005"_s);
    QCOMPARE(b.pdfs().size(), 2);
    QCOMPARE(labelsIn(b.pdfs().at(1), scratch_.filePath(engine + u"-3b"_s)),
             (QList<QStringList>{{u"0000003"_s, u"0000004"_s}}));
}

// count is the number of typed barcodes, two per label. 4 fill two labels; 3 fill one and hold the
// third. Behind 0000003, held from three made before, 2 give one label of 0000003 and kTyped and
// hold the other kTyped. Counts under 2 are refused.
void TestCrtCodeWindow::typedBarcode_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("madeBefore"); // made and printed first, leaving the last one held
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QStringList>>("labels");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("message");
    const QStringList twice{kTyped, kTyped};
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(what)));
        };
        row("x4") << e << 0 << 4 << QList<QStringList>{twice, twice} << QString() << QString();
        row("x3") << e << 0 << 3 << QList<QStringList>{twice} << kTyped << QString();
        row("x2 behind a held barcode")
            << e << 3 << 2 << QList<QStringList>{{u"0000003"_s, kTyped}} << kTyped << QString();
        row("x1 refused") << e << 0 << 1 << QList<QStringList>{} << QString() << u"生成数量不能小于2"_s;
        row("x0 refused") << e << 0 << 0 << QList<QStringList>{} << QString() << u"生成数量不能小于2"_s;
    }
}

void TestCrtCodeWindow::typedBarcode() {
    QFETCH(QString, engine);
    QFETCH(int, madeBefore);
    QFETCH(int, count);
    QFETCH(QList<QStringList>, labels);
    QFETCH(QString, held);
    QFETCH(QString, message);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    QStringList before;
    // The barcodes made and printed first are expected in tabCrtCode, and their PDF is removed, so
    // pdfs() then holds only the typed job's file.
    if (madeBefore > 0) {
        make(w, madeBefore);
        printMade(w);
        before = serials(1, madeBefore);
        QCOMPARE(b.pdfs().size(), 1);
        QFile::remove(b.pdfs().at(0));
    }
    typeAndPrint(w, kTyped, count);
    // A refused count shows one critical message with Ok and Cancel. It prints and records nothing
    // and leaves cxcomBarnum as typed.
    if (!message.isEmpty()) {
        QCOMPARE(b.msgs.shown.size(), 1);
        QCOMPARE(b.msgs.shown[0].title, u"错误！"_s);
        QCOMPARE(b.msgs.shown[0].text, message);
        QCOMPARE(b.msgs.shown[0].icon, QMessageBox::Critical);
        QCOMPARE(b.msgs.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(b.pdfs().isEmpty());
        QCOMPARE(recorded(b.book.dm()), before);
        QCOMPARE(w.cxcomBarnum->value(), count);
        return;
    }
    QVERIFY2(b.msgs.shown.isEmpty(), qPrintable(b.msgs.texts().join(u'\n')));
    // After a print, cxcomBarnum returns to 0.
    QCOMPARE(recorded(b.book.dm()), before + QStringList{kTyped}); // once, however many labels
    QCOMPARE(w.cxcomBarnum->value(), 0);
    QCOMPARE(w.heldBarcode(), held);
    QCOMPARE(b.pdfs().size(), 1);
    QCOMPARE(labelsIn(b.pdfs().at(0), scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()))),
             labels);
}

// refused names the barcode among 0000001–0000006 whose insert the trigger rejects. labels is what
// reached the PDF, and rows is what tabCrtCode kept.
void TestCrtCodeWindow::refusedInsertStopsTheBatch_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QList<QStringList>>("labels");
    QTest::addColumn<QStringList>("rows");
    const QStringList one{u"0000001"_s, u"0000002"_s}, two{u"0000003"_s, u"0000004"_s};
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(what)));
        };
        // Its label was already sent when the insert failed.
        row("second of a label") << e << u"0000004"_s << QList<QStringList>{one, two} << serials(1, 3);
        // It waited for a partner: neither printed nor held.
        row("first of a label") << e << u"0000003"_s << QList<QStringList>{one} << serials(1, 2);
        row("first of all") << e << u"0000001"_s << QList<QStringList>{} << QStringList{};
    }
}

void TestCrtCodeWindow::refusedInsertStopsTheBatch() {
    QFETCH(QString, engine);
    QFETCH(QString, refused);
    QFETCH(QList<QStringList>, labels);
    QFETCH(QStringList, rows);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    // The trigger is in place before the window opens.
    QVERIFY(refuseInsertOf(b.book.dm(), refused, b.book.isPostgres()));
    TfrmCrtCode w(b.book.context());
    make(w, 6);
    printMade(w);
    // Two messages follow: the SQL error carrying the trigger's text, then the critical one that
    // stops printing. Nothing stays held.
    QCOMPARE(b.msgs.shown.size(), 2);
    QCOMPARE(b.msgs.shown[0].title, u"Sql语句执行错误"_s);
    QVERIFY2(b.msgs.shown[0].text.contains(u"refused "_s + refused), qPrintable(b.msgs.shown[0].text));
    QCOMPARE(b.msgs.shown[1].title, u"错误！"_s);
    QCOMPARE(b.msgs.shown[1].text, refused + u"不能写入数据库！打印停止"_s);
    QCOMPARE(b.msgs.shown[1].icon, QMessageBox::Critical);
    QCOMPARE(b.msgs.shown[1].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(recorded(b.book.dm()), rows);
    QVERIFY(w.heldBarcode().isEmpty());
    QCOMPARE(w.lines(), serials(1, 6)); // kept for another try
    // When the very first insert is refused, no label went out, so no file exists.
    if (labels.isEmpty()) {
        QVERIFY(b.pdfs().isEmpty());
        return;
    }
    QCOMPARE(b.pdfs().size(), 1);
    QCOMPARE(labelsIn(b.pdfs().at(0), scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()))),
             labels);
}

// Printing an empty list, then a list of one, gives the same refusal twice. The one line stays,
// and nothing is printed or recorded.
void TestCrtCodeWindow::tooFewLinesPrintNothing() {
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    printMade(w);
    make(w, 1);
    printMade(w);
    QCOMPARE(b.msgs.texts(), (QStringList{u"生成数量不能小于2"_s, u"生成数量不能小于2"_s}));
    QCOMPARE(b.msgs.shown[1].title, u"错误！"_s);
    QCOMPARE(w.lines(), serials(1, 1));
    QVERIFY(b.pdfs().isEmpty());
    QVERIFY(recorded(b.book.dm()).isEmpty());
}

void TestCrtCodeWindow::layoutProblemsPrintNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("made, missing") << u"QvTecLib.ini"_s << QByteArray() << false << u"找不到标签格式文件"_s;
    QTest::newRow("made, broken") << u"QvTecLib.ini"_s << QByteArray("[Label]\nWidth = 60\nHeight = 4O\n")
                                  << false << u"标签格式文件 QvTecLib.ini 第 3 行：“4O”不是数字"_s;
    QTest::newRow("typed, missing") << u"QvTecLib2.ini"_s << QByteArray() << true << u"找不到标签格式文件"_s;
    QTest::newRow("typed, broken") << u"QvTecLib2.ini"_s
                                   << QByteArray("[Label]\nWidth=60\nHeight=40\n[Field9]\n") << true
                                   << u"标签格式文件 QvTecLib2.ini 第 4 行：字段只有"_s;
}

void TestCrtCodeWindow::layoutProblemsPrintNothing() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, typed);
    QFETCH(QString, message);
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    // The shipped copy is removed first, so an empty content leaves the file missing.
    QVERIFY(QFile::remove(b.book.home().file(file)));
    if (!content.isEmpty())
        b.book.home().writeFile(file, content);
    TfrmCrtCode w(b.book.context());
    // Three lines are made in every row; typed rows print from the input page with count 2.
    make(w, 3);
    if (typed)
        typeAndPrint(w, kTyped, 2);
    else
        printMade(w);
    // One warning names the file and the problem and ends with the note that no label was printed.
    QCOMPARE(b.msgs.shown.size(), 1);
    QVERIFY2(b.msgs.lastText().contains(message) && b.msgs.lastText().contains(file),
             qPrintable(b.msgs.lastText()));
    QVERIFY(b.msgs.lastText().endsWith(u"没有打印任何标签。"_s));
    QCOMPARE(b.msgs.shown[0].icon, QMessageBox::Warning);
    // Preview says the same and shows nothing.
    w.toolButton(u"tbPreview"_s)->click();
    // Preview gives a second message and opens no dialog. Nothing is printed, recorded or held,
    // the lines stay, and cxcomBarnum keeps 2 for typed rows and 0 otherwise.
    QCOMPARE(b.msgs.shown.size(), 2);
    QVERIFY(b.msgs.dialogsRun.isEmpty());
    QVERIFY(b.pdfs().isEmpty());
    QVERIFY(recorded(b.book.dm()).isEmpty());
    QCOMPARE(w.lines(), serials(1, 3));
    QVERIFY(w.heldBarcode().isEmpty());
    QCOMPARE(w.cxcomBarnum->value(), typed ? 2 : 0);
}

// Bench without choosePdf remembers no target, so the label reads that none is chosen.
void TestCrtCodeWindow::printerChosenOnceAndRemembered() {
    Bench b(u"sqlite"_s, false);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    QCOMPARE(w.lblPrinter->text(), u"标签打印机：未选择"_s);
    // Cancelled: nothing printed, nothing recorded, nothing remembered.
    make(w, 2);
    // With no handler for it, TfrmLabelPrinter still counts in dialogsRun.
    printMade(w);
    QCOMPARE(b.msgs.dialogsRun, QStringList{u"TfrmLabelPrinter"_s});
    QVERIFY(recorded(b.book.dm()).isEmpty());
    QCOMPARE(w.lines(), serials(1, 2));
    LabelTarget t;
    QVERIFY(!LabelTarget::remembered(&t));

    const QString folder = b.book.home().file(u"标签 PDF"_s);
    // The handler picks the PDF entry and a folder of its own; failing to pick it returns
    // Rejected. QCOMPARE returns from the function it sits in, so it runs in a lambda of its own
    // inside this int-returning handler.
    b.msgs.onDialog<TfrmLabelPrinter>([&](TfrmLabelPrinter &d) {
        // Without an installed printer PDF is the choice offered.
        if (d.lstPrinters->count() == 1)
            [&] { QCOMPARE(d.lstPrinters->currentItem()->text(), TfrmLabelPrinter::pdfEntry()); }();
        if (!d.choose(TfrmLabelPrinter::pdfEntry()))
            return int(QDialog::Rejected);
        d.edtPdfFolder->setText(folder);
        d.btnOk->click();
        return d.result();
    });
    printMade(w);
    QCOMPARE(b.msgs.dialogsRun.size(), 2);
    // The choice is remembered with its folder and shown in lblPrinter, and the two lines print
    // into one file there.
    QVERIFY(LabelTarget::remembered(&t));
    QVERIFY(t.isPdf());
    QCOMPARE(t.pdfFolder, folder);
    QCOMPARE(w.lblPrinter->text(), u"标签打印机：%1"_s.arg(t.describe()));
    QCOMPARE(recorded(b.book.dm()), serials(1, 2));
    QCOMPARE(QDir(folder).entryList({u"*.pdf"_s}, QDir::Files).size(), 1);

    make(w, 2);
    printMade(w); // remembered: no question
    QCOMPARE(b.msgs.dialogsRun.size(), 2);
    QCOMPARE(QDir(folder).entryList({u"*.pdf"_s}, QDir::Files).size(), 2);

    // Chosen anew from the status bar.
    b.msgs.onDialog<TfrmLabelPrinter>([&](TfrmLabelPrinter &d) {
        d.edtPdfFolder->setText(b.folder());
        d.btnOk->click();
        return d.result();
    });
    // btnPrinter runs the dialog outside any print. The new folder replaces the remembered one,
    // and no message is shown.
    w.btnPrinter->click();
    QVERIFY(LabelTarget::remembered(&t));
    QCOMPARE(t.pdfFolder, b.folder());
    QVERIFY(b.msgs.shown.isEmpty());
}

// closeAll rows remove the confirmation, so the question offers no Cancel. answer is what the
// scripted message service returns.
void TestCrtCodeWindow::heldBarcodeOnClose_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("closeAll"); // the main window's close-all: the window cannot stay
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("closed");
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(what)));
        };
        row("yes prints it alone") << e << false << int(QMessageBox::Yes) << true << true;
        row("no drops it") << e << false << int(QMessageBox::No) << false << true;
        row("cancel keeps the window") << e << false << int(QMessageBox::Cancel) << false << false;
        row("close all, yes") << e << true << int(QMessageBox::Yes) << true << true;
        row("close all, no") << e << true << int(QMessageBox::No) << false << true;
    }
}

void TestCrtCodeWindow::heldBarcodeOnClose() {
    QFETCH(QString, engine);
    QFETCH(bool, closeAll);
    QFETCH(int, answer);
    QFETCH(bool, printed);
    QFETCH(bool, closed);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    // The window is shown so that closing hides it; isVisible then tells whether it closed.
    auto w = std::make_unique<TfrmCrtCode>(b.book.context());
    w->show();
    make(*w, 3);
    printMade(*w);
    QCOMPARE(w->heldBarcode(), u"0000003"_s);
    QCOMPARE(b.pdfs().size(), 1);
    QVERIFY(b.msgs.shown.isEmpty());

    // The answer is queued before the click, so the question on close takes it.
    b.msgs.answers.enqueue(QMessageBox::StandardButton(answer));
    if (closeAll)
        MdiChild::removeConfirmation(w.get());
    w->toolButton(u"tbClose"_s)->click();
    QCOMPARE(b.msgs.shown.size(), 1);
    QCOMPARE(b.msgs.shown[0].title, u"系统提示"_s);
    QCOMPARE(b.msgs.shown[0].text, u"条码 0000003 已经记录，还没有打印。\n要把它单独打印在一张标签上吗？"_s);
    QCOMPARE(b.msgs.shown[0].icon, QMessageBox::Question);
    // Cancel is offered only when the window may stay open.
    QCOMPARE(b.msgs.shown[0].buttons, closeAll ? QMessageBox::Yes | QMessageBox::No
                                               : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Closed means hidden with the held barcode cleared, whether it was printed or dropped.
    QCOMPARE(!w->isVisible(), closed);
    QCOMPARE(w->heldBarcode().isEmpty(), closed);
    QCOMPARE(recorded(b.book.dm()), serials(1, 3)); // recorded when it was made into a label
    // Yes adds a second file with 0000003 alone on its label.
    QCOMPARE(b.pdfs().size(), printed ? 2 : 1);
    if (printed) {
        // Alone: the second barcode of the label stays empty.
        QCOMPARE(labelsIn(b.pdfs().at(1), scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()))),
                 (QList<QStringList>{{u"0000003"_s, QString()}}));
        QCOMPARE(wordsOf(pdfPages(b.pdfs().at(1)).value(0)), QStringList{u"0000003"_s});
    }
}

// Closing the main window asks about its child's held barcode. Yes prints one more file and quits,
// No quits without it, and Cancel refuses the close and keeps the barcode.
void TestCrtCodeWindow::quittingAsksForTheHeldBarcode_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<int>("pdfs");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true << 2;
    QTest::newRow("no") << int(QMessageBox::No) << true << 1;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << 1;
}

void TestCrtCodeWindow::quittingAsksForTheHeldBarcode() {
    QFETCH(int, answer);
    QFETCH(bool, quits);
    QFETCH(int, pdfs);
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmMain frm(b.book.dm());
    frm.show();
    auto *w = qobject_cast<TfrmCrtCode *>(frm.openCommand(u"CrtCode"_s));
    QVERIFY(w);
    make(*w, 3);
    printMade(*w);
    QCOMPARE(w->heldBarcode(), u"0000003"_s);
    b.msgs.answers.enqueue(QMessageBox::StandardButton(answer));
    QCOMPARE(frm.close(), quits);
    QCOMPARE(b.msgs.texts(),
             QStringList{u"条码 0000003 已经记录，还没有打印。\n要把它单独打印在一张标签上吗？"_s});
    QCOMPARE(b.pdfs().size(), pdfs);
    if (!quits)
        QCOMPARE(w->heldBarcode(), u"0000003"_s);
}

// fields is what the preview dialog is given. One made line gives 0000001 with an empty partner,
// twice over; typed gives kTyped four times.
void TestCrtCodeWindow::previewShowsTheLabel_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("made");
    QTest::addColumn<QStringList>("fields"); // empty: refused with the message
    QTest::addColumn<QString>("message");
    QTest::newRow("made, empty list") << false << 0 << QStringList{} << u"没有生成条码,无法预览"_s;
    QTest::newRow("made, one line") << false << 1
                                    << QStringList{u"0000001"_s, QString(), u"0000001"_s, QString()}
                                    << QString();
    QTest::newRow("made, three lines")
        << false << 3 << QStringList{u"0000001"_s, u"0000002"_s, u"0000001"_s, u"0000002"_s} << QString();
    QTest::newRow("typed, empty box") << true << 0 << QStringList{} << u"没有输入条码,无法预览"_s;
    QTest::newRow("typed") << true << 0 << QStringList{kTyped, kTyped, kTyped, kTyped} << QString();
}

void TestCrtCodeWindow::previewShowsTheLabel() {
    QFETCH(bool, typed);
    QFETCH(int, made);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    Bench b(u"sqlite"_s);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    if (made > 0)
        make(w, made);
    if (typed) {
        w.PageControl1->setCurrentWidget(w.tsInput);
        // Typed rows use the first expected field as the typed text; for "typed, empty box",
        // value(0) gives an empty string.
        w.edtName->setText(fields.value(0));
    }
    QStringList shownFields, decoded;
    int dpi = 0;
    // The handler shows the preview at zoom 2, grabs it, reads its barcodes with zbarimg, then
    // closes it.
    b.msgs.onDialog<TfrmLabelPreview>([&](TfrmLabelPreview &d) {
        shownFields = d.fields();
        dpi = d.resolution();
        d.resize(1000, 760);
        d.show();
        d.preview->updatePreview();
        d.preview->setZoomFactor(2.0);
        QCoreApplication::processEvents();
        decoded =
            decode(d.preview->grab().toImage(),
                   scratch_.filePath(u"preview-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()))
                                         .replace(u' ', u'-')
                                         .replace(u',', u'-')));
        d.btnClose->click();
        return d.result();
    });
    w.toolButton(u"tbPreview"_s)->click();
    if (!message.isEmpty()) {
        QCOMPARE(b.msgs.texts(), QStringList{message});
        QVERIFY(b.msgs.dialogsRun.isEmpty());
    } else {
        QVERIFY(b.msgs.shown.isEmpty());
        QCOMPARE(b.msgs.dialogsRun, QStringList{u"TfrmLabelPreview"_s});
        QCOMPARE(shownFields, fields);
        // The preview renders at 300 dpi or more.
        QVERIFY(dpi >= 300);
        // The expected barcodes are the first field, plus the second when it is non-empty and
        // different. Three lines thus give 0000001 and 0000002, and the typed row gives kTyped
        // once.
        QStringList barcodes{fields[0]};
        if (!fields[1].isEmpty() && fields[1] != fields[0])
            barcodes << fields[1];
        // Both sides are sorted, since the order zbarimg reports across the grab is not checked.
        QCOMPARE(sorted(decoded), sorted(code128(barcodes)));
    }
    // Preview neither holds back nor records anything.
    QVERIFY(w.heldBarcode().isEmpty());
    QVERIFY(recorded(b.book.dm()).isEmpty());
    QVERIFY(b.pdfs().isEmpty());
    QCOMPARE(w.lines().size(), made);
}

// 1000 made fill 500 labels exactly, so nothing is held. One job writes one PDF of 500 pages,
// whose words in page order are the 1000 serials.
void TestCrtCodeWindow::thousandMadeInOneJob() {
    QFETCH(QString, engine);
    Bench b(engine);
    QVERIFY2(b.ok, qPrintable(b.book.error()));
    TfrmCrtCode w(b.book.context());
    make(w, 1000);
    QCOMPARE(w.lstBoxCard->count(), 1000);
    printMade(w);
    QVERIFY2(b.msgs.shown.isEmpty(), qPrintable(b.msgs.texts().join(u'\n')));
    const QStringList codes = serials(1, 1000);
    QCOMPARE(recorded(b.book.dm()), codes);
    QVERIFY(w.heldBarcode().isEmpty());
    QCOMPARE(w.lastJobLabels(), 500);
    QCOMPARE(b.pdfs().size(), 1); // one job
    const QString pdf = b.pdfs().at(0);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 500);
    QStringList words;
    for (const QString &p : pages)
        words += wordsOf(p);
    QCOMPARE(words, codes);

    // Every page rasterised, each half read alone, all in one run of zbarimg.
    const QString folder = scratch_.filePath(u"thousand-"_s + engine);
    const QStringList images = rasterise(pdf, folder, 203);
    QCOMPARE(images.size(), 500);
    QStringList halves;
    // The halves are listed page by page, top before bottom, and their names carry the page number
    // padded to three digits.
    for (int i = 0; i < images.size(); ++i) {
        const QImage page(images[i]);
        for (int half = 0; half < 2; ++half) {
            const QString f = folder + u"/half-%1-%2.png"_s.arg(i, 3, 10, QLatin1Char('0')).arg(half);
            QVERIFY(page.copy(0, half * page.height() / 2, page.width(), page.height() / 2).save(f));
            halves << f;
        }
    }
    // A single zbarimg run over 1000 images. Its symbols come back in the order of the list, which
    // matches the serials in order.
    QCOMPARE(decode(halves), code128(codes));
}

QTEST_MAIN(TestCrtCodeWindow)
#include "tst_crtcodewindow.moc"
