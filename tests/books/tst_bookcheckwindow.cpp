// The book check window (系统 ▸ 帐套检查...): it checks when it opens and on F5, lists the
// findings grouped by kind with a summary line, exports and prints them, says when the check did
// not finish, and is reached only by an account holding the administrator's code.
#include "bookcheckfixture.h"
#include "commandids.h"
#include "commandtable.h"
#include "listgrid.h"
#include "messageservice.h"
#include "printpreview.h"
#include "sheetreader.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmbookcheck.h"
#include "tfrmmain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kNoPower = u"您没有被授权使用该功能！"_s;

// Three findings of two kinds: A1 in the wrong warehouse, Z9 in stock without a document, DD-1
// twice.
const QStringList kBroken = {
    u"UPDATE tabStorage SET PlaceID = 2 WHERE BarRecNo = 'A1'"_s,
    bookcheckfixture::stockRow(u"Z9"_s),
    u"DROP INDEX ux_tabOrder_OrderNo"_s,
    u"INSERT INTO tabOrder (ID, OrderNo, OrderDate) VALUES (2, 'DD-1', '2026-01-10')"_s,
};
const QString kA1 = u"条码 A1 在仓库“二号仓库”的库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s;
const QString kZ9 = u"条码 Z9 在仓库“主仓库”的库存中，但没有任何单据将其入库"_s;
const QString kDD = u"单号 DD-1 被 2 张订单共用"_s;

bool brokenBook(TestBook &book, QString *error) {
    return bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), error) &&
           bookcheckfixture::run(book.dm(), kBroken, error);
}

// The rows as shown: each group's caption value, then its rows' barcode, document and text.
QStringList shownRows(const TfrmBookCheck &w) {
    const ListGridModel *m = w.grid->model();
    QStringList out;
    for (int r : m->shownRows())
        out << m->value(r, TfrmBookCheck::KindCol).toString() + u'|' +
                   m->value(r, TfrmBookCheck::BarcodeCol).toString() + u'|' +
                   m->value(r, TfrmBookCheck::DocumentCol).toString() + u'|' +
                   m->value(r, TfrmBookCheck::TextCol).toString();
    return out;
}

QString pdfText(const QString &pdf) {
    const QString tool = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {u"-layout"_s, pdf, u"-"_s});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestBookCheckWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsFindingsAndChecksAgainOnF5_data();
    void listsFindingsAndChecksAgainOnF5();
    void exportsAndPrintsTheList();
    void unfinishedCheckSaysSo();
    void administratorsCodeOpensIt_data();
    void administratorsCodeOpensIt();
};

void TestBookCheckWindow::listsFindingsAndChecksAgainOnF5_data() {
    bookcheckfixture::addEngineRows();
}

void TestBookCheckWindow::listsFindingsAndChecksAgainOnF5() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(brokenBook(book, &error), qPrintable(error));
    RecordingMessageService msgs;

    TfrmBookCheck w(book.context());
    w.show();
    QCOMPARE(w.objectName(), u"TfrmBookCheck"_s);
    QCOMPARE(w.windowTitle(), u"帐套检查"_s);
    QCOMPARE(w.lblSummary->text(), u"共 3 项问题：库存与单据不符 2，单号重复 1"_s);
    QCOMPARE(w.grid->model()->groupColumn(), int(TfrmBookCheck::KindCol));
    QCOMPARE(w.grid->model()->groupCount(), 2);
    QCOMPARE(shownRows(w),
             (QStringList{u"1 库存与单据不符|A1|入库单 RK-1|"_s + kA1, u"1 库存与单据不符|Z9||"_s + kZ9,
                          u"5 单号重复||订单 DD-1|"_s + kDD}));
    // The barcode column is an item's: its rows offer the item history.
    const int a1 = w.grid->model()->shownRows().front();
    QCOMPARE(w.grid->barcodeAt(a1), u"A1"_s);
    QCOMPARE(w.findingAt(a1).text, kA1);

    // Put right meanwhile, then F5 wherever the focus is: the list follows the book.
    QVERIFY2(bookcheckfixture::run(book.dm(),
                                   {u"UPDATE tabStorage SET PlaceID = 1 WHERE BarRecNo = 'A1'"_s,
                                    u"DELETE FROM tabStorage WHERE BarRecNo = 'Z9'"_s},
                                   &error),
             qPrintable(error));
    w.grid->view()->setFocus();
    QTest::keyClick(w.grid->view(), Qt::Key_F5);
    QCOMPARE(w.lblSummary->text(), u"共 1 项问题：单号重复 1"_s);
    QVERIFY2(
        bookcheckfixture::run(book.dm(), {u"UPDATE tabOrder SET OrderNo = 'DD-2' WHERE ID = 2"_s}, &error),
        qPrintable(error));
    w.toolButton(u"tbRefresh"_s)->click();
    QCOMPARE(w.lblSummary->text(), u"帐套检查没有发现问题。"_s);
    QCOMPARE(w.grid->model()->sourceRowCount(), 0);
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
}

void TestBookCheckWindow::exportsAndPrintsTheList() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(brokenBook(book, &error), qPrintable(error));
    RecordingMessageService msgs;
    TfrmBookCheck w(book.context());

    const QString path = book.home().file(u"check.xlsx"_s);
    msgs.fileAnswers.enqueue(path);
    QString written;
    QVERIFY(w.exportExcel(&written));
    QCOMPARE(written, path);
    std::unique_ptr<SheetReader> sheet = SheetReader::forFile(path, &error);
    QVERIFY2(sheet, qPrintable(error));
    QVERIFY2(sheet->read(path, 4), qPrintable(sheet->error()));
    QStringList cells;
    for (int r = 0; r < sheet->rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            cells << sheet->cell(r, c);
    for (const QString &text : {u"问题说明"_s, u"A1"_s, kA1, kZ9, u"订单 DD-1"_s, kDD})
        QVERIFY2(cells.contains(text), qPrintable(text));

    // The preview (Alt+P) shows the summary above the rows; its PDF needs no printer.
    const QString pdf = book.home().file(u"check.pdf"_s);
    msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
        QString why;
        if (!d.savePdf(pdf, &why))
            qWarning("%s", qPrintable(why));
        return 0;
    });
    QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        QSKIP("pdftotext is not installed");
    QString flat = text;
    flat.remove(QRegularExpression(u"\\s"_s));
    for (const QString &want :
         {u"帐套检查"_s, u"共3项问题：库存与单据不符2，单号重复1"_s, u"Z9"_s, u"DD-1"_s})
        QVERIFY2(flat.contains(want), qPrintable(want + u" in "_s + text));
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
}

// A statement that fails shows the store's error box; the list keeps what was found before and the
// summary says the check stopped.
void TestBookCheckWindow::unfinishedCheckSaysSo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(brokenBook(book, &error), qPrintable(error));
    QVERIFY2(bookcheckfixture::run(book.dm(), {u"DROP TABLE TabIntro"_s}, &error), qPrintable(error));
    RecordingMessageService msgs;
    TfrmBookCheck w(book.context());
    QVERIFY(w.failed());
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY2(msgs.lastText().contains(u"TabIntro"_s, Qt::CaseInsensitive), qPrintable(msgs.lastText()));
    QCOMPARE(
        w.lblSummary->text(),
        u"帐套检查没有完成，请检查数据库连接后重新检查。已找到的：共 3 项问题：库存与单据不符 2，单号重复 1"_s);
    QCOMPARE(w.grid->model()->sourceRowCount(), 3);
}

void TestBookCheckWindow::administratorsCodeOpensIt_data() {
    QTest::addColumn<QString>("qx");
    QTest::addColumn<bool>("opens");
    QTest::newRow("administrator's code") << u"103,"_s << true;
    QTest::newRow("seeded administrator") << u"110,101,102,103,104,309,310,311,410,411"_s << true;
    QTest::newRow("clerk") << u"303,304,401,"_s << false;
}

// Through the main window's command, as the menu runs it: the account's codes decide.
void TestBookCheckWindow::administratorsCodeOpensIt() {
    QFETCH(QString, qx);
    QFETCH(bool, opens);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    CommandTable::clearFactories();
    registerShellWindows();
    TfrmMain frm(book.dm());
    frm.ApplyPermissions(qx, u"admin"_s);

    QMenu *system = frm.menuBar()->actions().at(0)->menu();
    QAction *entry = nullptr;
    for (QAction *a : system->actions())
        if (a->text() == u"帐套检查..."_s)
            entry = a;
    QVERIFY(entry);
    QCOMPARE(entry->objectName(), CommandId::BookCheck);
    QCOMPARE(entry->property("sdCode").toString(), u"103"_s);
    QCOMPARE(frm.mayUse(CommandId::BookCheck), opens);

    entry->trigger();
    auto *w = qobject_cast<TfrmBookCheck *>(frm.openedWindow(CommandId::BookCheck));
    // Another command's dialog in its place would show here.
    QVERIFY2((w != nullptr) == opens, qPrintable(u"dialogs run: "_s + msgs.dialogsRun.join(u", "_s)));
    if (opens) {
        QCOMPARE(w->lblSummary->text(), u"帐套检查没有发现问题。"_s);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    } else {
        QCOMPARE(msgs.texts(), QStringList{kNoPower});
    }
    CommandTable::clearFactories();
}

QTEST_MAIN(TestBookCheckWindow)
#include "tst_bookcheckwindow.moc"
