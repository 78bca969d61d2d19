// Permissions on every way into a window, on both engines: each path by which one working window
// opens another (a hand-over, a journal's 定位, the item history's 打开单据, the row menu) walked by
// an account that holds the code of the window it starts from. Without the target's code the
// target stays closed, the account is told as the menu tells it and nothing of the book changes;
// with it the same path opens the target, so the refusal is the check's and not the path's.
#include "commandids.h"
#include "commandtable.h"
#include "historyfixture.h"
#include "listgrid.h"
#include "messageservice.h"
#include "shellservices.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrm_product.h"
#include "tfrmcopy.h"
#include "tfrmdbtab.h"
#include "tfrmitemhistory.h"
#include "tfrmlook.h"
#include "tfrmmain.h"
#include "tfrmshwerrmsg.h"
#include "tfrmstockbill.h"
#include "tfrmstocktake.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace historyfixture;

namespace {

// Returns the first source row whose field, after trimming, equals text, or -1 when none does.
int rowOf(const ListGrid *grid, const QString &field, const QString &text) {
    const ListGridModel *m = grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (m->value(r, field).toString().trimmed() == text)
            return r;
    return -1;
}

// Matches the exact entry text. nullptr means the menu offers no such entry, which is how a row
// menu refuses.
QAction *menuAction(QMenu &menu, const QString &text) {
    for (QAction *a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Counted before and after each path, so a refused path must leave tabGetTxt at the same row
// count.
int held(TdmPublic *dm) {
    return scalar(dm, u"SELECT COUNT(*) FROM tabGetTxt"_s).toInt();
}

// Empty when the command is not in CommandTable. An empty code is then left out of the account's
// list.
QString codeOf(const QString &command) {
    const ShellCommand *c = CommandTable::find(command);
    return c ? c->code : QString();
}

} // namespace

class TestWindowAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        CommandTable::clearFactories();
        registerShellWindows();
    }
    void cleanupTestCase() { ListGrid::setBarcodeAction({}, {}); }

    void everyPathChecksTheTarget_data();
    void everyPathChecksTheTarget();

    // The menu and the toolbar refuse through the same check, and an account's codes hold from
    // its login on; before any login (the login dialog is modal) nothing is refused.
    void menuToolbarAndWindowsShareOneCheck_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void menuToolbarAndWindowsShareOneCheck();
};

// Crosses every engine with 21 paths and both grant states. With two engines that is 2 × 21 × 2 =
// 84 rows. told stays true except on the row-menu path, which refuses by leaving its entry out.
void TestWindowAccess::everyPathChecksTheTarget_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("told"); // refused with the box (a row menu offers no entry instead)
    struct Path {
        QString source, path, target;
        bool told = true;
    };
    const QList<Path> paths = {
        {CommandId::Copy, u"生成入库单"_s, CommandId::DuctIn},
        {CommandId::Copy, u"生成出库单"_s, CommandId::DuctInBack},
        {CommandId::Copy, u"生产领料"_s, CommandId::LeadOut},
        {CommandId::Copy, u"生产退料"_s, CommandId::SendOut},
        {CommandId::Copy, u"盘点"_s, CommandId::Stocktake},
        {CommandId::Look, u"生成订单"_s, CommandId::Order},
        {CommandId::Look, u"生成出库单"_s, CommandId::DuctInBack},
        {CommandId::Stocktake, u"生成入库单"_s, CommandId::DuctIn},
        {CommandId::Stocktake, u"生成出库单"_s, CommandId::DuctInBack},
        {CommandId::Product, u"生成入库单"_s, CommandId::DuctIn},
        {CommandId::JournalIn, u"定位"_s, CommandId::DuctIn},
        {CommandId::JournalOut, u"定位"_s, CommandId::DuctInBack},
        {CommandId::JournalLeadOut, u"定位"_s, CommandId::LeadOut},
        {CommandId::JournalSendOut, u"定位"_s, CommandId::SendOut},
        {CommandId::ItemHistory, u"RK-1"_s, CommandId::DuctIn},
        {CommandId::ItemHistory, u"CK-1"_s, CommandId::DuctInBack},
        {CommandId::ItemHistory, u"LL-1"_s, CommandId::LeadOut},
        {CommandId::ItemHistory, u"TL-1"_s, CommandId::SendOut},
        {CommandId::ItemHistory, u"DD-1"_s, CommandId::Order},
        {CommandId::DuctIn, u"浏览"_s, CommandId::Look},
        {CommandId::DuctIn, u"单品追溯"_s, CommandId::ItemHistory, false},
    };
    for (const QString &e : testsupport::engines())
        for (const Path &p : paths)
            for (bool granted : {false, true})
                QTest::newRow(qPrintable(u"%1 %2 %3 → %4 %5"_s.arg(e, p.source, p.path, p.target,
                                                                   granted ? u"granted"_s : u"refused"_s)))
                    << e << p.source << p.path << p.target << granted << p.told;
}

// Seeds the history fixture and holds two barcodes. It grants the source's code, and the target's
// code only on granted rows, opens the source and drives one path. It then checks whether the
// target opened, how many refusal boxes were shown, and that the holding list is unchanged.
void TestWindowAccess::everyPathChecksTheTarget() {
    QFETCH(QString, engine);
    QFETCH(QString, source);
    QFETCH(QString, path);
    QFETCH(QString, target);
    QFETCH(bool, granted);
    QFETCH(bool, told);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    const Fixture f = seed(dm);
    QVERIFY(f.ok);
    // Held: HT0004 (registered, never received) and HT0001 (in stock in 主仓库).
    for (const QString &b : {u"HT0004"_s, u"HT0001"_s})
        QVERIFY(run(dm, u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, '2026-03-05')"_s, {b}));

    RecordingMessageService msgs;
    // Error-message dialogs are answered with 0 so that none blocks the test.
    msgs.onDialog<TfrmShwErrMsg>([](TfrmShwErrMsg &) { return 0; });
    TfrmMain frm(dm);
    frm.resize(1366, 768);
    QStringList codes;
    if (!codeOf(source).isEmpty())
        codes << codeOf(source);
    if (granted)
        codes << codeOf(target);
    // Codes are joined with a trailing comma, so codes A and B become "A,B," and a refused row
    // gets just "A,".
    frm.ApplyPermissions(codes.join(u',') + u',', u"clerk"_s);
    QCOMPARE(frm.mayUse(target), granted);

    QWidget *from = frm.openCommand(source);
    QVERIFY2(from, qPrintable(msgs.texts().join(u'\n')));
    // The target is not open yet, so if it is open afterwards, the path opened it.
    QVERIFY(!frm.openedWindow(target));
    const int heldBefore = held(dm);

    if (source == CommandId::Copy) {
        auto *w = qobject_cast<TfrmCopy *>(from);
        QVERIFY(w);
        // Marks every row. The two held barcodes must give exactly two marked barcodes.
        for (int r = 0; r < w->grid->model()->sourceRowCount(); ++r)
            w->toggleMark(r);
        QCOMPARE(w->markedBarcodes().size(), 2);
        // A Yes is queued for any confirmation the path asks, so a refusal cannot come from a
        // declined question.
        msgs.answers.enqueue(QMessageBox::Yes);
        if (path == u"生成入库单"_s)
            w->handOverTo(TfrmCopy::Document::StockIn);
        else if (path == u"生成出库单"_s)
            w->handOverTo(TfrmCopy::Document::StockOut);
        else if (path == u"生产领料"_s)
            w->handOverTo(TfrmCopy::Document::Requisition);
        else if (path == u"生产退料"_s)
            w->handOverTo(TfrmCopy::Document::Return);
        else
            w->stockCheck();
    } else if (source == CommandId::Look) {
        auto *w = qobject_cast<TfrmLook *>(from);
        QVERIFY(w);
        // Adding HT0001 and selecting everything leaves exactly one selected barcode to hand over.
        QVERIFY(w->AddBarcode(u"HT0001"_s));
        w->RefreshList();
        w->grid->view()->selectAll();
        QCOMPARE(w->selectedBarcodes(), QStringList{u"HT0001"_s});
        msgs.answers.enqueue(QMessageBox::Yes);
        if (path == u"生成订单"_s)
            w->makeOrder();
        else
            w->makeStockOut();
    } else if (source == CommandId::Stocktake) {
        auto *w = qobject_cast<TfrmStocktake *>(from);
        QVERIFY(w);
        msgs.answers.enqueue(QMessageBox::Yes);
        if (path == u"生成入库单"_s) {
            w->makeStockIn();
        } else {
            // Stock-out needs a client, so the first one listed is chosen.
            QVERIFY(w->comboClient->count() > 0);
            w->comboClient->setCurrentIndex(0);
            w->makeStockOut();
        }
    } else if (source == CommandId::Product) {
        auto *w = qobject_cast<TFrm_Product *>(from);
        QVERIFY(w);
        // Registered in January: the list shows the year.
        w->fromBox()->setDate(QDate(2026, 1, 1));
        w->toBox()->setDate(QDate(2026, 12, 31));
        w->RefreshList();
        int row = -1;
        for (int r = 0; r < w->grid()->model()->sourceRowCount(); ++r)
            if (w->grid()->model()->displayText(r, 1) == u"HT0004"_s)
                row = r;
        QVERIFY(row >= 0);
        // The row showing HT0004 in column 1 is made current before the hand-over.
        w->grid()->setCurrentSourceRow(row);
        QVERIFY(!w->grid()->selectedSourceRows().isEmpty());
        msgs.answers.enqueue(QMessageBox::Yes);
        w->handOver();
    } else if (path == u"定位"_s) {
        auto *w = qobject_cast<TfrmDBTab *>(from);
        QVERIFY(w);
        // Each journal locates the fixture document of its own kind.
        const QString number = source == CommandId::JournalIn        ? u"RK-1"_s
                               : source == CommandId::JournalOut     ? u"CK-1"_s
                               : source == CommandId::JournalLeadOut ? u"LL-1"_s
                                                                     : u"TL-1"_s;
        w->fromBox()->setDate(QDate(2026, 1, 1));
        w->toBox()->setDate(QDate(2026, 12, 31));
        // setUp must load the journal for the year before locateId can find the fixture's id.
        QVERIFY(w->setUp());
        QVERIFY2(w->locateId(f.ids.value(number)), qPrintable(number));
        w->locate();
    } else if (source == CommandId::ItemHistory) {
        auto *w = qobject_cast<TfrmItemHistory *>(from);
        QVERIFY(w);
        w->showBarcode(u"HT0001"_s);
        // The path's value is a document number here, looked up among HT0001's history rows.
        const int row = rowOf(w->grid(), u"Number"_s, path);
        QVERIFY(row >= 0);
        w->grid()->setCurrentSourceRow(row);
        w->openCurrentDocument();
    } else if (source == CommandId::DuctIn) {
        auto *w = qobject_cast<TfrmStockBill *>(from);
        QVERIFY(w);
        QVERIFY(w->openDocument(f.ids.value(u"RK-1"_s)));
        // The lines of document RK-1 must include HT0002, whose row the row menu is built for.
        ListGrid *lines = w->tlSaleItem();
        const int row = rowOf(lines, u"BarCode"_s, u"HT0002"_s);
        QVERIFY(row >= 0);
        // 浏览 is reached through ToolButton5 with every line selected. The other DuctIn path goes
        // through the row menu of HT0002's line.
        if (path == u"浏览"_s) {
            lines->view()->selectAll();
            QVERIFY(w->button(u"ToolButton5"_s));
            w->button(u"ToolButton5"_s)->click();
        } else {
            QMenu menu;
            lines->fillRowMenu(&menu, row);
            QAction *entry = menuAction(menu, path);
            // The entry is offered exactly when the account may follow it.
            QCOMPARE(entry != nullptr, granted);
            if (entry)
                entry->trigger();
        }
    } else {
        QFAIL("no such path");
    }

    // filter keeps every shown text that contains the refusal wording.
    const QStringList refusals = msgs.texts().filter(ShellServices::noPermissionText());
    if (granted) {
        QVERIFY2(frm.openedWindow(target), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY2(refusals.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    } else {
        QVERIFY2(!frm.openedWindow(target), "opened for an account without the target's code");
        // A path that tells must show exactly one refusal box. The row-menu path shows none,
        // because its entry is simply missing.
        QCOMPARE(refusals.size(), told ? 1 : 0);
        if (told) {
            // Every refusal box uses the Warning icon.
            for (const auto &shown : std::as_const(msgs.shown))
                if (shown.text == ShellServices::noPermissionText())
                    QCOMPARE(shown.icon, QMessageBox::Warning);
        }
        // Nothing left the holding list for a document that was never opened.
        QCOMPARE(held(dm), heldBefore);
    }
}

// Checks that the menu, the toolbar, the shell's calls and a window's call all refuse an ungranted
// command with the same words. Before ApplyPermissions nothing is refused, and a later login with
// more codes opens what was refused.
void TestWindowAccess::menuToolbarAndWindowsShareOneCheck() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.resize(1366, 768);
    ShellServices &shell = frm;

    // Before the login: open.
    QVERIFY(shell.openWindow(CommandId::DuctInBack));
    frm.WindowCommand(3);
    // Flushes deferred deletes so windows scheduled for deletion are gone before the later
    // subWindowList checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // From here the account holds only the codes in this list.
    frm.ApplyPermissions(u"303,"_s, u"clerk"_s);
    // The menu, the toolbar, the shell's own call and a window's call: one refusal each, the
    // same words, and no window.
    frm.triggerCommand(CommandId::DuctInBack);
    frm.toolAction(u"商品出库"_s)->trigger();
    QVERIFY(!frm.openCommand(CommandId::DuctInBack));
    // Three calls, three boxes with the same refusal text, in that order.
    QCOMPARE(msgs.texts(), QStringList(3, ShellServices::noPermissionText()));
    QString why;
    // With a reason pointer the refusal comes back through why, so no fourth box is shown.
    QVERIFY(!shell.openWindowAs<QWidget>(CommandId::DuctInBack, &why));
    QCOMPARE(why, ShellServices::noPermissionText());
    QCOMPARE(msgs.shown.size(), 3); // told through `why`, not a box
    QVERIFY(frm.mdiArea()->subWindowList().isEmpty());

    // What the account holds opens every way.
    msgs.clear();
    QVERIFY(shell.openWindow(CommandId::DuctIn));
    frm.toolAction(u"商品入库"_s)->trigger();
    // The two opening calls leave a single subwindow and show no message.
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QVERIFY(msgs.shown.isEmpty());

    // A later login with more codes opens what was refused.
    frm.ApplyPermissions(u"303,304,"_s, u"boss"_s);
    QVERIFY(shell.openWindowAs<QWidget>(CommandId::DuctInBack, &why));
    QVERIFY(msgs.shown.isEmpty());
}

QTEST_MAIN(TestWindowAccess)
#include "tst_windowaccess.moc"
