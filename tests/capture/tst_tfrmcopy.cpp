/*
 * Drives the barcode-import MDI window end to end against a scratch book. Each test builds a
 * TestBook with its own database and home folder, and a RecordingMessageService that records
 * message boxes, file dialogs and dialog runs and answers them from queues. It then opens the
 * window through the main window's Copy command and checks the tabGetTxt table, the grid's rows
 * and the recorded messages. Outside programs are shell scripts written into the scratch home, so
 * the terminal, loader and failure paths run without hardware. When built with libxcb, a private X
 * server, whose connection acts as window manager, records activation requests.
 */
#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "gbk.h"
#include "listgrid.h"
#include "messageservice.h"
#include "programwindow.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmmain.h"
#include "tfrmstocktake.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinterInfo>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#ifdef SD_TEST_HAVE_XCB
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

using namespace Qt::StringLiterals;

using namespace capturefixture;

namespace {

// Text of the message the window shows once barcodes reach the import table. Tests wait for it to
// know an import has finished, and check that it is absent after failures.
const QString kImported = u"数据导入成功!"_s;

// BARCODE.txt as the link program writes it.
QByteArray scanFile(const QStringList &lines) {
    // Header line first, ended by CRLF like every data line. The tests' data rows put the barcode
    // in the third of the twelve comma-separated fields.
    QString text = u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s;
    // Each line gets CRLF appended, so an empty QString becomes a blank line and a whitespace-only
    // string stays as it is. Tests use both to check that such lines are skipped.
    for (const QString &l : lines)
        text += l + u"\r\n"_s;
    // Encoded with kit::Gbk, so the Chinese fields reach the file as GBK bytes rather than UTF-8.
    return kit::Gbk::encode(text);
}

// A stand-in for an outside program of the program folder: a script that runs `body` there.
void installProgram(testsupport::ScratchHome &home, const QString &name, const QByteArray &body) {
    // The shebang and the cd make the script run in its own folder whatever the caller's working
    // directory. Relative names such as payload.bin and BARCODE.txt therefore resolve inside the
    // scratch home.
    home.writeFile(name, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body);
    // Owner read, write and execute only. Without the execute bit the window could not start the
    // script as a program.
    QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The window as the main window's command opens it.
TfrmCopy *openCopy(TfrmMain &frm) {
    // qobject_cast yields null if the command opened something other than a TfrmCopy. QVERIFY(w)
    // catches that where a test checks it.
    return qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
}

// Barcodes currently in tabGetTxt. The query sorts them, so comparisons with literal lists don't
// depend on insertion order.
QStringList held(TdmPublic *dm) {
    return column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s);
}

// Reads column 0 of every source row of the grid model, whatever sort or filter the view applies.
// The result is sorted so it lines up with held().
QStringList listed(const TfrmCopy *w) {
    QStringList out;
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r)
        out << m->value(r, 0).toString();
    out.sort();
    return out;
}

// Counts marked source rows through the window's own isMarked, the same test the assertions use
// elsewhere.
int markedCount(const TfrmCopy *w) {
    int n = 0;
    for (int r = 0; r < w->grid->model()->sourceRowCount(); ++r)
        n += w->isMarked(r) ? 1 : 0;
    return n;
}

#ifdef SD_TEST_HAVE_XCB
// A private X server for one test, and a connection that plays its window manager: it holds the
// client list and receives the requests sent to managers.
class XManager {
public:
    // Undoes start in reverse order: drop the X connection, stop Xvfb with up to 3000 ms to exit,
    // then restore DISPLAY, or unset it if it was unset before. Later code in the process then
    // sees the old display again.
    ~XManager() {
        if (c_)
            xcb_disconnect(c_);
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(3000);
        }
        if (hadDisplay_)
            qputenv("DISPLAY", oldDisplay_);
        else
            qunsetenv("DISPLAY");
    }

    // False with the reason when there is no X server to start.
    bool start(QString *why) {
        // findExecutable searches PATH. An empty result means Xvfb is absent, and the caller skips
        // the test.
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty()) {
            *why = u"Xvfb is not installed"_s;
            return false;
        }
        // Remember DISPLAY before overwriting it. A separate flag is kept because an unset
        // variable and an empty one must be restored differently.
        hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
        oldDisplay_ = qgetenv("DISPLAY");
        // -displayfd 1 makes Xvfb pick a free display number and write it to its standard output.
        // TCP listening is off, and one 640x480 24-bit screen is enough.
        server_.start(
            xvfb, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"640x480x24"_s});
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        // Reads until a newline ends the number, giving up after 10000 ms or when the server
        // exits. Each wait lasts at most 200 ms, so both limits are rechecked often.
        while (!number.endsWith('\n') && clock.elapsed() < 10000 && server_.state() != QProcess::NotRunning) {
            server_.waitForReadyRead(200);
            number += server_.readAllStandardOutput();
        }
        // No terminated line means no number was announced, whether from timeout or early exit.
        if (!number.endsWith('\n')) {
            *why = u"Xvfb did not start"_s;
            return false;
        }
        // For example, output "5\n" becomes display ":5". It is exported so that child processes
        // started later, such as the link script, inherit it.
        const QByteArray display = ':' + number.trimmed();
        qputenv("DISPLAY", display);
        int screen = 0;
        // xcb_connect fills screen with the default screen number, which is not used further.
        c_ = xcb_connect(display.constData(), &screen);
        // xcb_connect returns a connection object even when it fails, so the error flag must be
        // checked, and the destructor still disconnects it.
        if (xcb_connection_has_error(c_)) {
            *why = u"cannot connect to Xvfb"_s;
            return false;
        }
        // Root window of the first screen. The client list property lives here, and manager
        // requests are sent to it.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Only one client may select substructure redirect on the root. Holding it makes this
        // connection the window manager and brings it the client messages sent to the root.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *e =
            xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
        // A non-null reply means the selection was refused. xcb allocates the error with malloc,
        // so it is released with free.
        if (e) {
            std::free(e);
            *why = u"another window manager runs"_s;
            return false;
        }
        return true;
    }

    // Interns the named atom, creating it if missing because only_if_exists is 0. Returns 0 when
    // no reply arrives; the reply is freed either way, since free accepts null.
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    // A managed top-level window that says it belongs to process `pid`.
    xcb_window_t addClient(quint32 pid) {
        // Creates a 100x100 child of root that is never mapped; only its properties and its place
        // in the client list matter here.
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // _NET_WM_PID as a 32-bit CARDINAL lets a reader tie the window to the process that owns
        // it.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        // The whole list is rewritten in REPLACE mode on each call, so the property holds every
        // window added so far, in order. After the two calls in the test it is {other, link}.
        clients_.push_back(w);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            uint32_t(clients_.size()), clients_.data());
        // Flush so the requests reach the server before the test starts waiting on the observer.
        xcb_flush(c_);
        return w;
    }

    // The windows the manager was asked to activate, with the source the request gave.
    QList<QPair<quint32, quint32>> activationRequests() {
        // Drains every pending event without blocking, keeping only client messages whose type is
        // _NET_ACTIVE_WINDOW.
        const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
        while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
            // The top bit of response_type marks events sent by another client with SendEvent,
            // which is how activation requests arrive, so it is masked off before comparing.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                // data32[0] is the request's source indication. Under the EWMH convention, 1 means
                // an application and 2 means a pager.
                if (m->type == active)
                    requests_.append({m->window, m->data.data32[0]});
            }
            // Every event is allocated by xcb and freed here, whether kept or not.
            std::free(e);
        }
        // Requests accumulate across calls, so later calls report earlier requests too. A size of
        // 1 after a longer wait therefore means no repeat was sent.
        return requests_;
    }

private:
    // The Xvfb process. If it is still running at destruction, the destructor terminates it.
    QProcess server_;
    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = 0;
    // Windows added by addClient, in order. Its contiguous data backs _NET_CLIENT_LIST.
    std::vector<xcb_window_t> clients_;
    // Activation requests seen so far, as (window, source) pairs.
    QList<QPair<quint32, quint32>> requests_;
    QByteArray oldDisplay_;
    bool hadDisplay_ = false;
};
#endif

} // namespace

// Each test slot builds its own TestBook, RecordingMessageService and TfrmMain; only the command
// factories are set up once for all of them.
class TestTfrmCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void windowAsOpened();
    void terminalImportReadsTheLinkFile();
    void terminalImportWaitsForAFinishedFile();
    void terminalImportWithoutLinkProgramDoesNothing();
    void terminalImportBringsScanlinkForward();
    void failedImportKeepsTheFile();
    void loaderImport_data();
    void loaderImport();
    void textFileImport_data();
    void textFileImport();
    void marksAndSelectAll();
    void markByClickAndSpace_data();
    void markByClickAndSpace();
    void keysWorkFromTheList_data();
    void keysWorkFromTheList();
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
    void pictures();
    void closingLeavesTheWindowList();
};

void TestTfrmCopy::initTestCase() {
    // Clearing first makes the registered set exactly the capture windows'. openCopy and
    // stocktakeOf depend on these registrations.
    CommandTable::clearFactories();
    registerCaptureWindows();
}

void TestTfrmCopy::cleanupTestCase() {
    // Leaves the command table empty again after the last test.
    CommandTable::clearFactories();
}

// Checks the window's fixed layout. There is one instance per main window, the toolbar hints come
// in order, and the warehouse combo and grid columns are as set up. Nothing polls or shows a
// message at start.
void TestTfrmCopy::windowAsOpened() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // A second warehouse beside the book's own, so the combo is expected to hold two entries with
    // the first one current.
    QVERIFY(run(book.dm(), u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号仓库')"_s));
    TfrmMain frm(book.dm());
    frm.show();
    TfrmCopy *w = openCopy(frm);
    QVERIFY(w);
    QCOMPARE(frm.GetFrmCopy(), w);
    QCOMPARE(openCopy(frm), w); // brought forward, not a second one
    // Exactly one MDI subwindow confirms that the second open reused the window.
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->windowTitle(), u"导入条形码"_s);
    // Either state is accepted, so the check holds whether or not the MDI area maximizes the
    // subwindow.
    QVERIFY(frm.mdiArea()->subWindowList().first()->isMaximized() ||
            frm.mdiArea()->subWindowList().first()->isVisible());

    QStringList hints;
    // Separators become "|" so their positions are compared too. Widget actions have empty
    // tooltips and are removed next.
    for (QAction *a : w->toolBar->actions())
        hints << (a->isSeparator() ? u"|"_s : a->toolTip());
    hints.removeAll(QString()); // the label and the warehouse box
    QCOMPARE(hints,
             (QStringList{u"重新计算(F5)"_s, u"从文本文件导入进来"_s, u"保存到Excel(Alt+S)"_s,
                          u"打印预览(Alt+P)"_s, u"打印(Ctrl+P)"_s, u"|"_s, u"导入条码..."_s, u"全选"_s,
                          u"删除条码"_s, u"|"_s, u"生成入库单"_s, u"生成出库单..."_s, u"生成领料单..."_s,
                          u"生成退料单..."_s, u"|"_s, u"盘点"_s, u"|"_s, u"DT900导入"_s}));
    QCOMPARE(w->tbSelect->text(), u"设置选择标志"_s);
    QCOMPARE(w->tbDuctIn->text(), u"生成入库单..."_s);
    QCOMPARE(w->lblPlace->text(), u"选择仓库："_s);
    QVERIFY(!w->comboPlace->isEditable());
    QCOMPARE(w->comboPlace->count(), 2);
    QCOMPARE(w->comboPlace->currentText(), u"主仓库"_s);
    // placeIds runs parallel to the combo's items, one id per entry. The stock check later uses
    // placeIds.value(currentIndex).
    QCOMPARE(w->placeIds.size(), 2);

    const ListGridModel *m = w->grid->model();
    const QStringList captions{u"条形码"_s, u"商品编号"_s, u"商品名称"_s, u"规格型号"_s, u"厚度"_s,
                               u"地色"_s,   u"道数"_s,     u"样号"_s,     u"选择"_s};
    // Column widths in pixels, compared one to one with the captions above.
    const QList<int> widths{200, 110, 180, 80, 50, 110, 80, 60, 60};
    QCOMPARE(m->columnCountAll(), 9);
    for (int c = 0; c < 9; ++c) {
        QCOMPARE(m->column(c).caption, captions[c]);
        QCOMPARE(m->column(c).width, widths[c]);
        QCOMPARE(m->column(c).background, QColor(255, 255, 236));
    }
    // The mark column is drawn as a check box, which clicks and the space key toggle in
    // markByClickAndSpace.
    QVERIFY(m->column(TfrmCopy::kMarkColumn).checkBox);
    QCOMPARE(m->footerText(0), u"记录为: 0"_s);
    QVERIFY(!w->grab().isNull()); // paints the list with its footer
    QCOMPARE(w->grid->view()->toolTip(), u"双击一行编辑"_s);
    // No polling yet; only the terminal import starts it.
    QVERIFY(!w->polling());
    QVERIFY(msgs.shown.isEmpty());
}

// Runs the full terminal import. The script writes BARCODE.txt 0.3 s after starting; the window
// polls for it, imports it, deletes it and stops polling.
void TestTfrmCopy::terminalImportReadsTheLinkFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s, u"6901000003"_s})
        QVERIFY(addProduct(dm, b));
    QVERIFY(hold(dm, u"6901000003"_s)); // held before: not added again
    // Covers a full row, a padded barcode, blank and whitespace-only lines, a duplicate, the
    // already-held barcode, an unregistered one, and a row too short to have a barcode field.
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
    // Triggering starts the program and the polling at once. The import happens later from the
    // event loop, so the test waits for the message.
    w->tbImport->trigger();
    QVERIFY(w->polling());
    // QTRY spins the event loop for up to 5000 ms, which covers the 0.3 s delay plus the polling.
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    // Duplicates and the held barcode appear once, the padded one is trimmed, "C01,006" adds
    // nothing, and an unknown barcode is still held.
    QCOMPARE(held(dm), (QStringList{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s, u"UNREGISTERED"_s}));
    // The file is removed after a successful import, so a later poll cannot import it twice.
    QVERIFY(!QFile::exists(book.home().file(u"BARCODE.txt"_s)));
    QVERIFY(!w->polling());
    // The barcode no product has is listed too, marked as such.
    QCOMPARE(listed(w), (QStringList{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s, u"UNREGISTERED"_s}));
    QCOMPARE(markedCount(w), 0);
    const ListGridModel *m = w->grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r) {
        if (m->value(r, 0).toString() == u"UNREGISTERED"_s) {
            QVERIFY(!w->isRegistered(r));
            // unregisteredText() fills the name column of such a row, and its product-number
            // column stays empty.
            QCOMPARE(m->displayText(r, TfrmCopy::kNameColumn), TfrmCopy::unregisteredText());
            QCOMPARE(m->displayText(r, 1), QString());
        } else {
            QVERIFY(w->isRegistered(r));
            QCOMPARE(m->value(r, 1), m->value(r, 0)); // 条形码 and 商品编号 alike
        }
    }
    // The footer counts all four listed rows.
    QCOMPARE(m->footerText(0), u"记录为: 4"_s);
}

// A file whose last line lacks its CRLF is treated as still being written. The window keeps
// polling without importing until the complete file appears.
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
    // Waits two poll periods plus the settle time, so the window has seen the partial file more
    // than once before the checks.
    QTest::qWait(2 * TfrmCopy::kPollMs + TfrmCopy::kSettleMs);
    QVERIFY(w->polling());
    QVERIFY(held(dm).isEmpty());
    QVERIFY(msgs.shown.isEmpty());
    // Overwriting BARCODE.txt with the whole content lets a later poll import it.
    book.home().writeFile(u"BARCODE.txt"_s, whole);
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    QCOMPARE(held(dm), (QStringList{u"6901000001"_s, u"6901000002"_s}));
}

// With no scanlink script in the folder, the import does nothing: no polling, no message, and an
// existing BARCODE.txt is left in place unread.
void TestTfrmCopy::terminalImportWithoutLinkProgramDoesNothing() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    book.home().writeFile(u"BARCODE.txt"_s, scanFile({u"C01,001,6901000001,,,,,,,,,"_s}));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QVERIFY(!w->polling());
    // A short wait gives any queued event the chance to show a message before the test checks that
    // none was shown.
    QTest::qWait(50);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(held(book.dm()).isEmpty());
    QVERIFY(QFile::exists(book.home().file(u"BARCODE.txt"_s)));
}

// Needs libxcb. It checks that the window asks the manager to activate the link program's
// top-level window once that window appears, picked out by its pid.
void TestTfrmCopy::terminalImportBringsScanlinkForward() {
#ifndef SD_TEST_HAVE_XCB
    QSKIP("built without libxcb");
#else
    XManager manager;
    QString why;
    // Skips rather than fails when Xvfb is missing, cannot start, or another manager already holds
    // the root.
    if (!manager.start(&why))
        QSKIP(qPrintable(why));
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // The link program: says who it is and stays a while, as its dialog would.
    installProgram(book.home(), u"scanlink"_s, "echo $$ > scanlink.pid\nexec sleep 30\n");
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    // linkWindow watches from the moment the program is started.
    QVERIFY(w->linkWindow->watching());
    // The pid file has content only once the script has run, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!book.home().readFile(u"scanlink.pid"_s).trimmed().isEmpty(), 5000);
    const quint32 pid = book.home().readFile(u"scanlink.pid"_s).trimmed().toUInt();
    QVERIFY(pid > 0);
    QTest::qWait(3 * ProgramWindow::kLookMs); // its window is not there at once
    // No client windows exist yet, so nothing can have been activated.
    QVERIFY(manager.activationRequests().isEmpty());
    // A decoy with pid+1 is added first and the real window second, so the window must be chosen
    // by _NET_WM_PID and not by position in the list.
    const xcb_window_t other = manager.addClient(pid + 1);
    const xcb_window_t link = manager.addClient(pid);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.activationRequests().isEmpty(), 3000);
    // Its window, asked for as a pager asks (source 2), once; nothing for the other window.
    QTest::qWait(3 * ProgramWindow::kLookMs);
    const auto requests = manager.activationRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].first, quint32(link));
    QCOMPARE(requests[0].second, 2u);
    // The two ids differ, so matching the request's window to link rules out the decoy.
    QVERIFY(quint32(other) != quint32(link));
    // Watching ends after the single activation, while the file polling goes on.
    QVERIFY(!w->linkWindow->watching());
    QVERIFY(w->polling()); // and the window waits for BARCODE.txt as before
    QVERIFY(msgs.shown.isEmpty());
    ::kill(pid_t(pid), SIGTERM);
#endif
}

// A store failure stops the import. The error is shown with its title and the engine's text, then
// a message naming the file, and BARCODE.txt stays byte for byte as it was.
void TestTfrmCopy::failedImportKeepsTheFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // Makes the store refuse inserts of this barcode; the shown error text is expected to contain
    // "refused".
    QVERIFY(failInsertsOf(dm, u"6901000002"_s));
    const QByteArray bytes = scanFile({u"C01,001,6901000001,,,,,,,,,"_s, u"C01,002,6901000002,,,,,,,,,"_s});
    book.home().writeFile(u"payload.bin"_s, bytes);
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.txt\n");
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    // Waits for two messages: the error, then what became of the file.
    QTRY_COMPARE_WITH_TIMEOUT(msgs.shown.size(), 2, 5000);
    // The window shows the store's failure with the engine's reason, then what became of the file.
    QCOMPARE(msgs.shown[0].title, u"Sql语句执行错误"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Critical);
    QVERIFY2(msgs.shown[0].text.contains(u"refused"_s), qPrintable(msgs.shown[0].text));
    QVERIFY(msgs.shown[1].text.contains(u"BARCODE.txt"_s));
    QVERIFY(!msgs.texts().contains(kImported));
    // Nothing is held, not even 6901000001, which came before the refused row.
    QVERIFY(held(dm).isEmpty());
    // The file is kept unchanged, so a later import can try it again.
    QCOMPARE(book.home().readFile(u"BARCODE.txt"_s), bytes);
}

// installed says whether a load script exists and script is its body. expected lists the barcodes
// to be held, and waits says whether trigger() should block for at least kLoaderWaitMs.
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
    // A loader that writes nothing. The window still waits, then imports nothing and shows no
    // success message.
    QTest::newRow("leaves nothing") << true << QByteArray("true\n") << QStringList{} << true;
    // Without a loader, trigger() returns at once.
    QTest::newRow("not installed") << false << QByteArray() << QStringList{} << false;
}

// The loader import completes inside trigger(), so its timing and its results are checked as soon
// as trigger() returns.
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
    // Only an installed loader makes trigger() last at least kLoaderWaitMs.
    QCOMPARE(clock.elapsed() >= TfrmCopy::kLoaderWaitMs, waits);
    QCOMPARE(held(book.dm()), expected);
    // The success message appears only when something was imported.
    QCOMPARE(msgs.texts().contains(kImported), !expected.isEmpty());
    // temp.TXT is gone afterwards in every row, whether or not it was written.
    QVERIFY(!QFile::exists(book.home().file(u"temp.TXT"_s)));
}

void TestTfrmCopy::textFileImport_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("icon");
    // Mixes CRLF, LF and lone CR line ends with a blank line, padding and a GBK barcode. Whole
    // trimmed lines are taken with inner spaces kept, and duplicates are dropped: four barcodes.
    const QByteArray plain =
        kit::Gbk::encode(u" 6901 000001 \r\n\r\n6901000002\nA,B,C\r6901000002\r\n条码甲"_s);
    QTest::newRow("plain list: whole lines")
        << plain << false << QStringList{u"6901 000001"_s, u"6901000002"_s, u"A,B,C"_s, u"条码甲"_s}
        << u"从文件 list.txt 导入了 4 个条码。"_s << int(QMessageBox::Information);
    // The terminal's own file picked by hand: its barcode column, not its lines.
    QTest::newRow("link layout") << scanFile(
                                        {u"C01,001,6901000001,涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲"_s,
                                         u"C01,002,6901000002,,,,,,,,,"_s, u"C01,003,6901000001,,,,,,,,,"_s,
                                         u"C01,004,HELD,,,,,,,,,"_s})
                                 << false << QStringList{u"6901000001"_s, u"6901000002"_s, u"HELD"_s}
                                 << u"从文件 list.txt 导入了 2 个条码，另有 1 个条码已在导入表中。"_s
                                 << int(QMessageBox::Information);
    // A link-layout file whose only row is too short holds no barcode. A warning follows, and HELD
    // stays the only held barcode.
    QTest::newRow("nothing in it") << scanFile({u"C01,001"_s}) << false << QStringList{u"HELD"_s}
                                   << u"文件 list.txt 中没有条码。"_s << int(QMessageBox::Warning);
    // Cancelling the file dialog imports nothing and says nothing. HELD is not held in this row,
    // so the table stays empty.
    QTest::newRow("cancelled") << plain << true << QStringList{} << QString() << 0;
}

void TestTfrmCopy::textFileImport() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cancel);
    QFETCH(QStringList, expected);
    QFETCH(QString, said);
    QFETCH(int, icon);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // HELD is held before every row except the cancelled one. In the link-layout file it appears
    // too, and the message counts it apart: 2 new, 1 already held, the repeated 6901000001 counted
    // once.
    if (!cancel)
        QVERIFY(hold(book.dm(), u"HELD"_s));
    book.home().writeFile(u"list.txt"_s, bytes);
    // The queued answer is what the file dialog returns; an empty answer cancels it.
    msgs.fileAnswers.enqueue(cancel ? QString() : book.home().file(u"list.txt"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbTextFile->trigger();
    // Adds HELD where a row's expected list lacks it, then sorts to match held() and listed().
    QStringList want = expected;
    if (!cancel && !want.contains(u"HELD"_s))
        want << u"HELD"_s;
    want.sort();
    QCOMPARE(held(book.dm()), want);
    QCOMPARE(listed(w), want); // everything held is in the list
    // Exactly one file dialog in every row, cancelled or not.
    QCOMPARE(msgs.fileDialogs.size(), 1);
    // Either exactly the row's message or none at all.
    QCOMPARE(msgs.texts(), said.isEmpty() ? QStringList{} : QStringList{said});
    if (!said.isEmpty()) {
        QCOMPARE(int(msgs.shown[0].icon), icon);
        QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
    }
}

// Select-all marks every row or clears them all. Its tooltip tells which the next press does,
// depending on whether every row is marked.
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
        // AddBarcode only stores the barcode; the next line shows the grid is not refilled by it.
        QVERIFY(w->AddBarcode(b));
    }
    QCOMPARE(w->grid->model()->sourceRowCount(), 0); // AddBarcode does not refill
    // An explicit refill is needed before the rows appear.
    w->RefreshList();
    QCOMPARE(w->grid->model()->sourceRowCount(), 3);

    // toggleMark flips one row, and the model reports the change through CheckStateRole.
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
    // A refill clears the marks: the next press marks all again at once.
    w->tbRefresh->trigger();
    QCOMPARE(markedCount(w), 0);
    QCOMPARE(w->tbSelect->toolTip(), u"全选"_s);
    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 3);
    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 0);
    QCOMPARE(w->tbSelect->toolTip(), u"全选"_s);
    // Rows marked one by one until all are: the next press clears them.
    for (int r = 0; r < 3; ++r)
        w->toggleMark(r);
    // The tooltip follows the marks even when they are set row by row, so the next press clears
    // them.
    QCOMPARE(w->tbSelect->toolTip(), u"全消"_s);
    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 0);
    // Some marked: the press marks the rest.
    w->toggleMark(2);
    QCOMPARE(w->tbSelect->toolTip(), u"全选"_s);
    w->tbSelect->trigger();
    QCOMPARE(markedCount(w), 3);
    QVERIFY(msgs.shown.isEmpty());
}

// how names the gesture and the column it aims at. rows are the source rows acted on, and marked
// the rows expected to be marked afterwards. Space toggles every selected row, so pressing it
// twice cancels out.
void TestTfrmCopy::markByClickAndSpace_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("marked");
    QTest::newRow("click on the check box") << u"click mark"_s << QList<int>{1} << QList<int>{1};
    QTest::newRow("click elsewhere in the row") << u"click name"_s << QList<int>{1} << QList<int>{};
    QTest::newRow("double click elsewhere") << u"double name"_s << QList<int>{2} << QList<int>{2};
    QTest::newRow("double click on the box") << u"double mark"_s << QList<int>{0} << QList<int>{0};
    QTest::newRow("space on the current row") << u"space"_s << QList<int>{2} << QList<int>{2};
    QTest::newRow("space on selected rows") << u"space"_s << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("space twice") << u"space space"_s << QList<int>{1} << QList<int>{};
}

void TestTfrmCopy::markByClickAndSpace() {
    QFETCH(QString, how);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, marked);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    for (const QString &b : {u"A1"_s, u"A2"_s, u"A3"_s}) {
        QVERIFY(addProduct(book.dm(), b));
        QVERIFY(hold(book.dm(), b));
    }
    // A fourth, unregistered row, so the list holds rows of both kinds.
    QVERIFY(hold(book.dm(), u"UNREGISTERED"_s));
    TfrmMain frm(book.dm());
    frm.show();
    TfrmCopy *w = openCopy(frm);
    // An active window is needed for synthesized mouse and key events to reach the view.
    QApplication::setActiveWindow(&frm);
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    QTreeView *view = w->grid->view();
    const ListGridModel *m = w->grid->model();
    // Maps a source row and column to the centre of its cell. The cell is scrolled into view
    // first, so the point lies inside the viewport.
    const auto cell = [&](int row, int column) {
        const QModelIndex i = m->indexOfSourceRow(row, column);
        view->scrollTo(i);
        return view->visualRect(i).center();
    };
    // Gestures ending in "name" aim at the name column; all others aim at the mark column.
    const int column = how.endsWith(u"name"_s) ? TfrmCopy::kNameColumn : TfrmCopy::kMarkColumn;
    if (how.startsWith(u"click"_s)) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(rows[0], column));
    } else if (how.startsWith(u"double"_s)) {
        // A double click as the window system delivers it: press, release, double click, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(rows[0], column));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell(rows[0], column));
    } else {
        view->setFocus();
        // The current index goes on the first listed row, then each listed row is added to the
        // selection as a whole row.
        view->setCurrentIndex(m->indexOfSourceRow(rows[0], 0));
        for (int r : rows)
            view->selectionModel()->select(m->indexOfSourceRow(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Space is pressed once for each "space" in how, so "space space" presses it twice.
        for (int i = 0; i < how.count(u"space"_s); ++i)
            QTest::keyClick(view, Qt::Key_Space);
    }
    // Collected in ascending source-row order, the order the expected lists use.
    QList<int> got;
    for (int r = 0; r < m->sourceRowCount(); ++r)
        if (w->isMarked(r))
            got << r;
    QCOMPARE(got, marked);
    QVERIFY(msgs.shown.isEmpty());
}

// Each shortcut shown in the toolbar hints, pressed while the list has focus, with the effect by
// which the test recognises it.
void TestTfrmCopy::keysWorkFromTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    QTest::newRow("F5 refills") << int(Qt::Key_F5) << int(Qt::NoModifier) << u"refill"_s;
    QTest::newRow("Alt+S saves to Excel") << int(Qt::Key_S) << int(Qt::AltModifier) << u"excel"_s;
    QTest::newRow("Alt+P previews") << int(Qt::Key_P) << int(Qt::AltModifier) << u"preview"_s;
    QTest::newRow("Ctrl+P prints") << int(Qt::Key_P) << int(Qt::ControlModifier) << u"print"_s;
}

void TestTfrmCopy::keysWorkFromTheList() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    if (effect == u"print"_s && !QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed here; nothing is printed on it from a test");
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(addProduct(book.dm(), u"A1"_s));
    QVERIFY(hold(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    frm.show();
    TfrmCopy *w = openCopy(frm);
    QApplication::setActiveWindow(&frm);
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    // Keys go to the view itself, so the shortcuts must work with focus inside the list.
    w->grid->view()->setFocus();
    QVERIFY(w->grid->view()->hasFocus());
    QVERIFY(hold(book.dm(), u"A2"_s)); // held meanwhile: only a refill shows it
    QTest::keyClick(w->grid->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (effect == u"refill"_s) {
        QCOMPARE(listed(w), (QStringList{u"A1"_s, u"A2"_s}));
        QVERIFY(msgs.shown.isEmpty());
    } else if (effect == u"excel"_s) {
        // The Excel command's save dialog is recorded by its title.
        QCOMPARE(msgs.fileDialogs, QStringList{u"保存到Excel"_s});
    } else if (effect == u"preview"_s) {
        // The preview needs no printer: it opens.
        QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
    } else {
        // No printer here: the print check says so, which shows the command ran.
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, u"错误"_s);
    }
    // Every command other than refill leaves the list as it was, so A2 stays unlisted.
    if (effect != u"refill"_s)
        QCOMPARE(listed(w), QStringList{u"A1"_s});
}

// markSome marks every row except A2. answer is the queued reply to the confirmation, or -1 when
// no question is expected.
void TestTfrmCopy::deleteMarked_data() {
    QTest::addColumn<bool>("markSome");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    // The unregistered barcode is listed, so it can be marked and deleted like any other.
    QTest::newRow("yes") << true << int(QMessageBox::Yes) << QStringList{u"A2"_s};
    QTest::newRow("no") << true << int(QMessageBox::No)
                        << QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"UNREGISTERED"_s};
    QTest::newRow("nothing marked") << false << -1
                                    << QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"UNREGISTERED"_s};
}

void TestTfrmCopy::deleteMarked() {
    QFETCH(bool, markSome);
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
    // Four rows, the unregistered one included.
    QCOMPARE(m->sourceRowCount(), 4);
    if (markSome)
        for (int r = 0; r < m->sourceRowCount(); ++r)
            if (m->value(r, 0).toString() != u"A2"_s)
                w->toggleMark(r);
    // An answer is queued only when a question is expected.
    if (answer >= 0)
        msgs.answers.enqueue(QMessageBox::StandardButton(answer));
    w->tbDelete->trigger();
    // One message in every row: the question, or the hint when nothing is marked.
    QCOMPARE(msgs.shown.size(), 1);
    if (markSome) {
        QCOMPARE(msgs.shown[0].text, u"是否真要删除所选条码记录？"_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Question);
        QCOMPARE(msgs.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    } else {
        // Says what is missing instead of asking about nothing.
        QCOMPARE(msgs.shown[0].text, u"请先确认所选的行记录! "_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
    }
    QCOMPARE(held(dm), remaining);
    QCOMPARE(listed(w), remaining);
    // Declining keeps the three marks; deleting, or having nothing marked, leaves none.
    QCOMPARE(markedCount(w), answer == QMessageBox::No ? 3 : 0);
}

// One row for each hand-over command.
void TestTfrmCopy::handOverNeedsMarkedRows_data() {
    QTest::addColumn<bool>("stockOut");
    QTest::newRow("stock-in") << false;
    QTest::newRow("stock-out") << true;
}

// Without marked rows, neither hand-over opens a document window or changes the held barcodes; the
// same hint as for delete is shown.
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

// With every warehouse deleted, the combo is empty and stock-out is refused with a warning,
// leaving the mark and the held barcode as they were.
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
    // Marks the only row, so the refusal comes from the missing warehouse and not from missing
    // marks.
    w->tbSelect->trigger();
    w->tbDuctOut->trigger();
    QCOMPARE(msgs.texts(), QStringList{u"仓库名称不能为空!"_s});
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(held(book.dm()), QStringList{u"A1"_s});
    QCOMPARE(markedCount(w), 1);
}

// With an empty list, export opens no dialog. With a row, the chosen path gets a non-empty file,
// and the message names it with native separators.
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
    // A path under xls/ with today's date in yyyyMMdd form and .xlsx; the queued answer only needs
    // a writable path.
    const QString target =
        book.home().file(u"xls/导入条形码"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".xlsx"_s);
    msgs.fileAnswers.enqueue(target);
    w->tbExcel->trigger();
    QCOMPARE(msgs.fileDialogs.size(), 1);
    // A non-zero size shows the workbook was written to exactly that path.
    QVERIFY(QFileInfo(target).size() > 0);
    QCOMPARE(msgs.texts(), QStringList{u"已导出到 "_s + QDir::toNativeSeparators(target)}); // says where
}

void TestTfrmCopy::onlyPaperNeedsAPrinter_data() {
    QTest::addColumn<bool>("preview");
    QTest::newRow("preview") << true;
    QTest::newRow("print") << false;
}

// Preview runs its dialog without any printer. Print, with no printer installed, shows one error
// message instead.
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

// The explained stocktake the check opens, for the warehouse chosen here.
TfrmStocktake *stocktakeOf(TfrmMain &frm) {
    // Null when no Stocktake window is open, or when the window opened is of another type.
    return qobject_cast<TfrmStocktake *>(frm.openedWindow(u"Stocktake"_s));
}

// One line per difference: the barcode, a space, then its explanation, in the order differences()
// gives.
QStringList explained(const TfrmStocktake *w) {
    QStringList out;
    for (const StocktakeStore::Difference &d : w->differences())
        out << d.barcode + u' ' + StocktakeStore::explanation(d);
    return out;
}

// Held barcodes and stock agree exactly. The check window opens with no rows and the all-agree
// summary, and no message is shown.
void TestTfrmCopy::stockCheckWhenAllAgree() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(hold(book.dm(), u"A1"_s));
    QVERIFY(addStock(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbCheck->trigger();
    TfrmStocktake *check = stocktakeOf(frm);
    QVERIFY(check);
    QCOMPARE(check->lblCounts->text(), u"库存的条码与采集器中的条码完全相同！"_s);
    QCOMPARE(check->grid->model()->sourceRowCount(), 0);
    QVERIFY(msgs.shown.isEmpty());
}

void TestTfrmCopy::stockCheckShowsBothSides() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // B2 and UNREGISTERED are held but have no stock. A1 is held and stocked, while S9 and S3 are
    // only in stock.
    for (const QString &b : {u"B2"_s, u"A1"_s, u"UNREGISTERED"_s})
        QVERIFY(hold(dm, b));
    QVERIFY(addProduct(dm, u"A1"_s));
    for (const QString &b : {u"A1"_s, u"S9"_s, u"S3"_s})
        QVERIFY(addStock(dm, b, 1));
    QVERIFY(run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('00001', '二号仓库')"_s));
    QVERIFY(addStock(dm, u"T1"_s, 2)); // another warehouse: not counted in this one
    TfrmMain frm(dm);
    TfrmCopy *w = openCopy(frm);
    QCOMPARE(listed(w), (QStringList{u"A1"_s, u"B2"_s, u"UNREGISTERED"_s})); // every held barcode ...
    // The first warehouse is current, and its id is expected to reach the check.
    QCOMPARE(w->comboPlace->currentIndex(), 0);
    w->tbCheck->trigger();
    TfrmStocktake *check = stocktakeOf(frm);
    QVERIFY(check);
    QCOMPARE(check->placeId(), w->placeIds.value(0));
    // ... is in the check: the held ones not in this warehouse's stock, then its stock not held.
    QCOMPARE(explained(check), (QStringList{u"B2 未登记"_s, u"UNREGISTERED 未登记"_s,
                                            u"S3 缺失（没有单据）"_s, u"S9 缺失（没有单据）"_s}));
    // Both sides are sorted by barcode: found lists the held barcodes not in stock, missing the
    // stock not held.
    QCOMPARE(check->foundBarcodes(), (QStringList{u"B2"_s, u"UNREGISTERED"_s}));
    QCOMPARE(check->missingBarcodes(), (QStringList{u"S3"_s, u"S9"_s}));
    // Each side saved as the old lists were: one barcode a line.
    msgs.fileAnswers.enqueue(book.home().file(u"found"_s));
    check->toolButton(u"tbSaveFound"_s)->click();
    msgs.fileAnswers.enqueue(book.home().file(u"missing.txt"_s));
    check->toolButton(u"tbSaveMissing"_s)->click();
    // One barcode per CRLF-terminated line.
    QCOMPARE(book.home().readFile(u"found.txt"_s), QByteArray("B2\r\nUNREGISTERED\r\n"));
    QCOMPARE(book.home().readFile(u"missing.txt"_s), QByteArray("S3\r\nS9\r\n"));
    QVERIFY(msgs.shown.isEmpty());

    // The other warehouse chosen here: A1 is found in the first, T1 is missing.
    w->comboPlace->setCurrentIndex(1);
    w->tbCheck->trigger();
    QCOMPARE(stocktakeOf(frm), check); // the open window, explaining again
    QCOMPARE(check->placeId(), w->placeIds.value(1));
    QCOMPARE(explained(check),
             (QStringList{u"A1 在仓库“"_s + w->comboPlace->itemText(0) + u"”中"_s, u"B2 未登记"_s,
                          u"UNREGISTERED 未登记"_s, u"T1 缺失（没有单据）"_s}));
}

// Dropping tabStorage after the window opens makes the stock look-up fail during the check. The
// error is shown, and the check window stays empty instead of listing differences from the held
// side alone.
void TestTfrmCopy::stockCheckShowsAFailedLookUp() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    QVERIFY(hold(book.dm(), u"A1"_s));
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    QVERIFY(run(book.dm(), u"DROP TABLE tabStorage"_s));
    w->tbCheck->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, u"Sql语句执行错误"_s);
    QVERIFY2(msgs.shown[0].text.contains(u"tabstorage"_s, Qt::CaseInsensitive),
             qPrintable(msgs.shown[0].text));
    TfrmStocktake *check = stocktakeOf(frm);
    QVERIFY(check);
    QCOMPARE(check->grid->model()->sourceRowCount(), 0); // no explanation from half the facts
    QVERIFY(check->lblCounts->text() != u"库存的条码与采集器中的条码完全相同！"_s);
}

// Layout check at 1366x768 with long product names, two unregistered holds (one a whole link line)
// and two marks, then the stock check window over it. Asserts nothing is clipped and, when
// SD_CAPTURE_PICTURES names a folder, saves both grabs there.
void TestTfrmCopy::pictures() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    const QStringList items{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s, u"6901000004"_s};
    for (const QString &b : items) {
        QVERIFY(addProduct(dm, b, u"涤纶低弹丝线轴 12 号"_s));
        QVERIFY(hold(dm, b));
    }
    // The whole link line held as one barcode gives a very long barcode text.
    for (const QString &b : {u"6909999001"_s, u"C01,001,6901000009,涤纶,0.3,12,YH-1"_s})
        QVERIFY(hold(dm, b));
    // Stock covers two held products plus one barcode not held, so differences appear on both
    // sides.
    for (const QString &b : {u"6901000001"_s, u"6901000002"_s, u"6905550001"_s})
        QVERIFY(addStock(dm, b));
    TfrmMain frm(dm);
    frm.resize(1366, 768);
    frm.show();
    TfrmCopy *w = openCopy(frm);
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    // Marks source rows 1 and 4, so the picture shows checked boxes.
    w->toggleMark(1);
    w->toggleMark(4);
    const ListGridModel *m = w->grid->model();
    // Four products plus the two unregistered holds.
    QCOMPARE(m->sourceRowCount(), 6);
    // Source rows 4 and 5 are expected to be the two unregistered holds.
    QVERIFY(!w->isRegistered(4) && !w->isRegistered(5));
    const QImage window = frm.grab().toImage();
    // The grab is in device pixels, so the expected size scales by the ratio; at ratio 2 the image
    // is 2732x1536.
    QCOMPARE(window.size(), QSize(1366, 768) * window.devicePixelRatio());

    // The stock check's window over it: its summary, its toolbar and every column fit.
    w->tbCheck->trigger();
    TfrmStocktake *st = stocktakeOf(frm);
    QVERIFY(st);
    QTRY_VERIFY(st->isVisible());
    // Five differences: four held barcodes without stock (6901000003, 6901000004 and the two
    // unregistered), plus 6905550001, which is in stock but not held.
    QCOMPARE(st->differences().size(), 5);
    QStringList labels;
    // Records by object name each part whose preferred width exceeds its actual width, so a
    // failure names what is cut.
    for (QWidget *part : {static_cast<QWidget *>(st->lblCounts), static_cast<QWidget *>(st->toolBar)})
        if (part->sizeHint().width() > part->width())
            labels << part->objectName();
    const QImage check = frm.grab().toImage();
    QVERIFY2(labels.isEmpty(), qPrintable(labels.join(u", "_s)));
    {
        const ListGridModel *sm = st->grid->model();
        const QTreeView *view = st->grid->view();
        const QFontMetrics cellFont(view->font());
        const QFontMetrics headFont(view->header()->font());
        // Padding allowed per text: the style's focus-frame margin on both sides plus 4 px. With a
        // 1 px margin, a text needs its advance plus 6 px of column.
        const int margin = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 4;
        // Hidden columns are skipped, and column 0 has only its caption measured, not its cells.
        for (int c = 0; c < sm->columnCount(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const int width = view->columnWidth(c);
            QVERIFY2(headFont.horizontalAdvance(sm->column(c).caption) + margin <= width,
                     qPrintable(sm->column(c).caption));
            for (int r = 0; c > 0 && r < sm->sourceRowCount(); ++r)
                QVERIFY2(cellFont.horizontalAdvance(sm->displayText(r, c)) + margin <= width,
                         qPrintable(sm->displayText(r, c)));
        }
    }
    // Pictures to look at, when asked for a folder to put them in.
    const QString folder = qEnvironmentVariable("SD_CAPTURE_PICTURES");
    if (!folder.isEmpty()) {
        QVERIFY(window.save(folder + u"/tfrmcopy.png"_s));
        QVERIFY(check.save(folder + u"/tfrmstocktake.png"_s));
    }
    // Nothing cut off: every caption, and every text of the rows but the barcodes themselves
    // (a whole line once held as one is as long as it is), fits its column.
    const QTreeView *view = w->grid->view();
    const QFontMetrics cellFont(view->font());
    const QFontMetrics headFont(view->header()->font());
    const int margin = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 4;
    // The same fit check for the import list, where the barcode column again has only its caption
    // measured.
    for (int c = 0; c < m->columnCount(); ++c) {
        const int width = view->columnWidth(c);
        QVERIFY2(headFont.horizontalAdvance(m->column(c).caption) + margin <= width,
                 qPrintable(m->column(c).caption));
        for (int r = 0; c > 0 && r < m->sourceRowCount(); ++r)
            QVERIFY2(cellFont.horizontalAdvance(m->displayText(r, c)) + margin <= width,
                     qPrintable(m->displayText(r, c)));
    }
}

// Closing the MDI subwindows while polling destroys the window and removes it from the window list
// and from GetFrmCopy. A window opened afterwards does not poll.
void TestTfrmCopy::closingLeavesTheWindowList() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // A script that exits at once without writing BARCODE.txt, so the polling keeps going.
    installProgram(book.home(), u"scanlink"_s, "true\n");
    TfrmMain frm(book.dm());
    TfrmCopy *w = openCopy(frm);
    w->tbImport->trigger();
    QVERIFY(w->polling());
    QCOMPARE(frm.windowList().size(), 1);
    // QPointer turns null once the window is destroyed. QTRY keeps the event loop running, so a
    // deferred deletion still counts.
    QPointer<TfrmCopy> guard(w);
    frm.mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(frm.windowList().isEmpty());
    QVERIFY(!frm.GetFrmCopy());
    // Held barcodes outlive the window.
    QVERIFY(hold(book.dm(), u"KEEP"_s));
    // Opening again must give a window that is not polling.
    TfrmCopy *again = openCopy(frm);
    QVERIFY(again);
    QVERIFY(!again->polling());
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestTfrmCopy)
#include "tst_tfrmcopy.moc"
