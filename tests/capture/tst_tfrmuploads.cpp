/*
 * Drives the upload archive through the main window. Barcodes are imported by three routes in the
 * copy window: a list picked by hand, the terminal's link program and the loader. The tests then
 * check that each delivered file was copied unchanged into Uploads/<yyyy-MM>/ with a tab-separated
 * GBK index line, and that the uploads window lists, re-imports and prunes those entries. The
 * outside programs are shell scripts in the scratch home, and the link program's profile lives in
 * a temporary XDG configuration folder. RecordingMessageService records every message and hands
 * out queued file picks and answers. Each test builds its own TestBook and window, so no database
 * state carries between tests.
 */
#include "capturefixture.h"
#include "capturewindows.h"
#include "commandtable.h"
#include "gbk.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmlook.h"
#include "tfrmmain.h"
#include "tfrmuploads.h"
#include "uploadarchive.h"
#include "uploadfixture.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace capturefixture;
using namespace uploadfixture;

namespace {

// The terminal and loader routes report success only through this message, so the tests wait for
// it or compare against it.
const QString kImported = u"数据导入成功!"_s;

// BARCODE.txt as the link program writes it.
QByteArray scanFile(const QStringList &lines) {
    // The header row names the columns, and every line ends in CR LF before GBK encoding. With
    // three data lines the file has four lines, which is the line count the terminal's index line
    // is expected to show.
    QString text = u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s;
    for (const QString &l : lines)
        text += l + u"\r\n"_s;
    return kit::Gbk::encode(text);
}

// A stand-in for an outside program of the program folder: a script that runs `body` there.
void installProgram(testsupport::ScratchHome &home, const QString &name, const QByteArray &body) {
    // The script changes into its own folder first, so the relative names in `body` (payload.bin,
    // BARCODE.txt) resolve in the scratch home whatever the caller's working directory is.
    home.writeFile(name, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body);
    // Owner execute permission is set so the window can start the script as a program.
    QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Sorted by BarRecNo so that comparisons do not depend on the order in which rows were inserted;
// in this order the digit barcodes come before 条码甲.
QStringList held(TdmPublic *dm) {
    return column(dm, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s);
}

QString thisMonth() {
    return QDate::currentDate().toString(u"yyyy-MM"_s);
}

// The scan files of the three ways in: a GBK list picked by hand, the terminal's file, the
// loader's temp.txt.
const QByteArray &listBytes() {
    // Four lines, one of them blank, so only three barcodes are imported and the index counts 3
    // lines. The static keeps one byte array, so the archived copy can be compared byte for byte.
    static const QByteArray b = kit::Gbk::encode(u"条码甲\r\n6901000001\r\n\r\n6901000002\r\n"_s);
    return b;
}
const QByteArray &terminalBytes() {
    // Barcodes 6901000002 to 6901000004. The first one is already in the hand-picked list, so this
    // import adds only two new rows to the holding table.
    static const QByteArray b =
        scanFile({u"C01,001,6901000002,涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲"_s,
                  u"C01,002,6901000003,,,,,,,,,"_s, u"C01,003,6901000004,,,,,,,,,"_s});
    return b;
}
const QByteArray &loaderBytes() {
    // Plain ASCII. The barcode is the third field, and 6901000004 repeats the terminal file, so
    // only 6901000005 is new.
    static const QByteArray b = QByteArray("1,2026-01-05,6901000004\r\n2,x,6901000005\r\n");
    return b;
}

// The link program's profile in a configuration folder of the test's own.
class LinkProfile {
public:
    // Points XDG_CONFIG_HOME at its own temporary folder and writes scanlink.ini there. As the
    // expected sources show, ComPort counts from zero (1 gives COM2), and Drive 0 gives DT900
    // while 1 gives DT300.
    LinkProfile(int comPort, int drive) {
        had_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        old_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
        writeBytes(dir_.path() + u"/scanlink.ini"_s,
                   QStringLiteral("[settings]\nComPort=%1\nDrive=%2\n").arg(comPort).arg(drive).toLatin1());
    }
    // had_ separates an unset variable from one set to an empty value, so the environment is left
    // exactly as it was found.
    ~LinkProfile() {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    // Declared first, so it is created before the constructor body uses its path and removed only
    // after the destructor has restored the variable.
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_ = false;
};

} // namespace

class TestTfrmUploads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Each import test runs once per database engine.
    void threeImportsAreArchivedAndReimported_data() { engineRows(); }
    void threeImportsAreArchivedAndReimported();
    void unwritableArchiveStopsTheImport_data();
    void unwritableArchiveStopsTheImport();
    void browsingImportIsArchivedToo();
    void windowAsOpened();
    void reimportNeedsARowAndItsFile();
    void pruneAsksFirst_data();
    void pruneAsksFirst();

private:
    // Adds the "engine" column and one row per name in testsupport::engines().
    static void engineRows();
};

void TestTfrmUploads::initTestCase() {
    // Clears the table first so it holds only the capture windows' factories; cleanupTestCase
    // clears it again.
    CommandTable::clearFactories();
    registerCaptureWindows();
}

void TestTfrmUploads::cleanupTestCase() {
    CommandTable::clearFactories();
}

void TestTfrmUploads::engineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TestTfrmUploads::threeImportsAreArchivedAndReimported() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    // This account is what the index is expected to record in its user field.
    dm->CurrentAcct = u"张三"_s;
    // ComPort 1 together with the COM2 line of ports.ini gives the source "DT900 COM2
    // (/dev/ttyUSB0)".
    LinkProfile profile(1, 0);
    book.home().writeFile(u"ports.ini"_s, "[ports]\nCOM2=/dev/ttyUSB0\n");
    // The script writes a temporary name and renames it, so BARCODE.txt appears complete in one
    // step.
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.tmp\nmv BARCODE.tmp BARCODE.txt\n");
    installProgram(book.home(), u"load"_s, "cp loader.bin temp.TXT\n");
    book.home().writeFile(u"扫描/list.txt"_s, listBytes());
    book.home().writeFile(u"payload.bin"_s, terminalBytes());
    book.home().writeFile(u"loader.bin"_s, loaderBytes());

    TfrmMain frm(dm);
    auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
    QVERIFY(copy);
    // 1. A text file picked by hand.
    msgs.fileAnswers.enqueue(book.home().file(u"扫描/list.txt"_s));
    // The queued answer stands in for the file dialog. The blank line is skipped, so 3 barcodes
    // are reported.
    copy->tbTextFile->trigger();
    QCOMPARE(msgs.lastText(), u"从文件 list.txt 导入了 3 个条码。"_s);
    // 2. The terminal.
    copy->tbImport->trigger();
    // The terminal import finishes asynchronously, so the test polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    QVERIFY(!QFile::exists(book.home().file(u"BARCODE.txt"_s)));
    // 3. The DT900 loader.
    msgs.clear();
    // The loader route is checked without waiting, and exactly one message is expected.
    copy->tbLoader->trigger();
    QCOMPARE(msgs.texts(), QStringList{kImported});
    const QStringList all{u"6901000001"_s, u"6901000002"_s, u"6901000003"_s,
                          u"6901000004"_s, u"6901000005"_s, u"条码甲"_s};
    // The list gives 3, the terminal adds 003 and 004, and the loader adds 005: six in all.
    QCOMPARE(held(dm), all);

    // Three archived files, each byte for byte as it came, and their index lines in GBK.
    const QString month = book.home().file(u"Uploads/"_s + thisMonth() + u'/');
    const QStringList files = archivedFiles(month);
    QCOMPARE(files.size(), 3);
    const QStringList lines = indexLines(month + u"index.txt"_s);
    QCOMPARE(lines.size(), 3);
    struct Expected {
        QString kind, source;
        int lines;
        QByteArray bytes;
    };
    // Index lines follow the order of writing: file, terminal, loader. Line counts are 3 (blank
    // skipped), 4 (header included) and 2.
    const QList<Expected> expected{
        {u"file"_s, QDir::toNativeSeparators(book.home().file(u"扫描/list.txt"_s)), 3, listBytes()},
        {u"terminal"_s, u"DT900 COM2 (/dev/ttyUSB0)"_s, 4, terminalBytes()},
        {u"loader"_s, u"DT900 load.exe"_s, 2, loaderBytes()},
    };
    for (int i = 0; i < 3; ++i) {
        // Fields: time, user, kind, source, line count, archived file name.
        const QStringList f = lines[i].split(u'\t');
        QCOMPARE(f.size(), 6);
        const QDateTime time = QDateTime::fromString(f[0], u"yyyy-MM-dd HH:mm:ss"_s);
        QVERIFY(time.isValid());
        // A two-minute window lets the stamp written during the import match the current clock.
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 120);
        QCOMPARE(f[1], u"张三"_s);
        QCOMPARE(f[2], expected[i].kind);
        QCOMPARE(f[3], expected[i].source);
        QCOMPARE(f[4].toInt(), expected[i].lines);
        QVERIFY(files.contains(f[5]));
        // Archived file names carry the kind name, so each file can be matched to its index line.
        QVERIFY(f[5].contains(expected[i].kind));
        QCOMPARE(readBytes(month + f[5]), expected[i].bytes);
    }

    // The window lists them, newest first; each re-import adds nothing that is held already.
    auto *w = qobject_cast<TfrmUploads *>(frm.openCommand(u"Uploads"_s));
    QVERIFY(w);
    QCOMPARE(w->entryCount(), 3);
    QCOMPARE(w->grid->model()->sourceRowCount(), 3);
    const QList<UploadArchive::Kind> newestFirst{UploadArchive::Kind::Loader, UploadArchive::Kind::Terminal,
                                                 UploadArchive::Kind::File};
    // The barcodes each archive holds, in newest-first order: loader 2, terminal 3 (header not
    // counted), list 3. Each is already held, so each re-import adds 0.
    const QList<int> barcodesIn{2, 3, 3};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(w->entry(r).kind, newestFirst[r]);
        w->grid->setCurrentSourceRow(r);
        msgs.clear();
        w->toolButton(u"tbReimport"_s)->click();
        QCOMPARE(msgs.texts(), QStringList{u"从档案 %1 重新导入了 0 个新条码，%2 个条码已在导入表中。"_s
                                               .arg(w->entry(r).fileName)
                                               .arg(barcodesIn[r])});
        QCOMPARE(held(dm), all);
    }
    // What was handed on meanwhile comes back; the rest stays once.
    QVERIFY(run(dm, u"DELETE FROM tabGetTxt WHERE BarRecNo IN ('6901000002', '6901000004')"_s));
    // The terminal row is found by kind rather than by assuming its position.
    int terminalRow = -1;
    for (int r = 0; r < w->entryCount(); ++r)
        if (w->entry(r).kind == UploadArchive::Kind::Terminal)
            terminalRow = r;
    QVERIFY(terminalRow >= 0);
    w->grid->setCurrentSourceRow(terminalRow);
    msgs.clear();
    w->toolButton(u"tbReimport"_s)->click();
    QCOMPARE(msgs.texts(), QStringList{u"从档案 %1 重新导入了 2 个新条码，1 个条码已在导入表中。"_s.arg(
                               w->entry(terminalRow).fileName)});
    QCOMPARE(held(dm), all);
    QCOMPARE(count(dm, u"tabGetTxt"_s), all.size());
    // A re-import reads the archive and writes nothing to it.
    QCOMPARE(archivedFiles(month).size(), 3);
    QCOMPARE(indexLines(month + u"index.txt"_s), lines);
}

void TestTfrmUploads::unwritableArchiveStopsTheImport_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("way");
    for (const QString &e : testsupport::engines())
        for (const QString &way : {u"file"_s, u"terminal"_s, u"loader"_s})
            QTest::newRow(qPrintable(e + u' ' + way)) << e << way;
}

// Locks the Uploads folder so archiving fails, then checks that no route imports anything.
void TestTfrmUploads::unwritableArchiveStopsTheImport() {
    QFETCH(QString, engine);
    QFETCH(QString, way);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    const QString uploads = book.home().file(u"Uploads"_s);
    QVERIFY(QDir().mkpath(uploads));
    // Created before locking, so the folder is unlocked again even if a check fails or the test is
    // skipped.
    Unlocker unlocker(uploads);
    if (!lock(uploads))
        QSKIP("cannot make a folder refuse writing here (chattr)");
    // This script writes BARCODE.txt directly, without the rename step.
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.txt\n");
    installProgram(book.home(), u"load"_s, "cp loader.bin temp.TXT\n");
    book.home().writeFile(u"list.txt"_s, listBytes());
    book.home().writeFile(u"payload.bin"_s, terminalBytes());
    book.home().writeFile(u"loader.bin"_s, loaderBytes());

    TfrmMain frm(dm);
    auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
    QVERIFY(copy);
    QString kept;
    if (way == u"file"_s) {
        msgs.fileAnswers.enqueue(book.home().file(u"list.txt"_s));
        copy->tbTextFile->trigger();
        kept = u"list.txt"_s;
    } else if (way == u"terminal"_s) {
        copy->tbImport->trigger();
        // Waits for the first message, then a further 50 ms so that any second message would
        // already be recorded before the count below.
        QTRY_VERIFY_WITH_TIMEOUT(!msgs.shown.isEmpty(), 5000);
        QTest::qWait(50);
        kept = u"BARCODE.txt"_s;
    } else {
        copy->tbLoader->trigger();
        kept = u"temp.TXT"_s;
    }
    // One clear message; nothing held, the delivered file where it was.
    QCOMPARE(msgs.shown.size(), 1);
    const QString said = msgs.shown[0].text;
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    QVERIFY2(said.startsWith(u"条码没有导入：上传档案无法保存这个文件。"_s), qPrintable(said));
    QVERIFY2(said.contains(u"Uploads"_s), qPrintable(said));
    // Only the terminal and loader routes are expected to name the delivered file they left in
    // place.
    if (way != u"file"_s)
        QVERIFY2(said.contains(u"文件 %1 已保留。"_s.arg(kept)), qPrintable(said));
    QVERIFY(!msgs.texts().contains(kImported));
    QVERIFY(held(dm).isEmpty());
    QCOMPARE(copy->grid->model()->sourceRowCount(), 0);
    QVERIFY(QFile::exists(book.home().file(kept)));
    // Not even a month folder was created.
    QCOMPARE(QDir(uploads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// The browsing window's terminal import is archived as well, though its barcodes are not put in
// the holding table.
void TestTfrmUploads::browsingImportIsArchivedToo() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    // Drive 1 gives DT300. No ports.ini is written, so COM1 maps to /dev/ttyS0.
    LinkProfile profile(0, 1);
    installProgram(book.home(), u"scanlink"_s, "cp payload.bin BARCODE.txt\n");
    book.home().writeFile(u"payload.bin"_s, terminalBytes());
    TfrmMain frm(book.dm());
    auto *look = qobject_cast<TfrmLook *>(frm.openCommand(u"Look"_s));
    QVERIFY(look);
    look->toolButton(u"tbImport"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(msgs.texts().contains(kImported), 5000);
    const QString month = book.home().file(u"Uploads/"_s + thisMonth() + u'/');
    const QStringList lines = indexLines(month + u"index.txt"_s);
    QCOMPARE(lines.size(), 1);
    const QStringList f = lines[0].split(u'\t');
    // value() returns an empty string for a short line, so a malformed index line fails the
    // comparison instead of indexing out of range.
    QCOMPARE(f.value(1), u"admin"_s);
    QCOMPARE(f.value(2), u"terminal"_s);
    QCOMPARE(f.value(3), u"DT300 COM1 (/dev/ttyS0)"_s);
    QCOMPARE(readBytes(month + f.value(5)), terminalBytes());
    QVERIFY(held(book.dm()).isEmpty()); // the browsing list is not the holding area
}

void TestTfrmUploads::windowAsOpened() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    frm.show();
    auto *w = qobject_cast<TfrmUploads *>(frm.openCommand(u"Uploads"_s));
    QVERIFY(w);
    // Opening the command a second time returns the same window rather than a new subwindow.
    QCOMPARE(qobject_cast<TfrmUploads *>(frm.openCommand(u"Uploads"_s)), w);
    QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->windowTitle(), u"上传档案"_s);
    QStringList texts;
    for (const QString &name : {u"tbRefresh"_s, u"tbReimport"_s, u"tbFolder"_s, u"tbPrune"_s})
        texts << w->toolButton(name)->text();
    QCOMPARE(texts, (QStringList{u"刷新"_s, u"重新导入"_s, u"打开文件夹"_s, u"清理"_s}));
    QCOMPARE(w->toolButton(u"tbRefresh"_s)->toolTip(), u"刷新(F5)"_s);
    QCOMPARE(w->toolButton(u"tbReimport"_s)->toolTip(), u"把所选档案的条码重新导入导入表(Ctrl+R)"_s);
    QCOMPARE(w->spinMonths->value(), 6);
    const ListGridModel *m = w->grid->model();
    QCOMPARE(m->columnCountAll(), 6);
    const QStringList captions{u"时间"_s, u"用户"_s, u"来源类型"_s, u"来源"_s, u"行数"_s, u"文件"_s};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(m->column(c).caption, captions[c]);
    QCOMPARE(m->footerText(0), u"记录为: 0"_s);
    QVERIFY(msgs.shown.isEmpty());

    // Archived meanwhile: F5 lists it.
    book.home().writeFile(u"in.txt"_s, "A\r\n");
    // Written straight through UploadArchive while the window is open, so it appears only after a
    // refresh.
    UploadArchive archive;
    QCOMPARE(archive.archive(book.home().file(u"in.txt"_s), UploadArchive::Kind::Loader, u"DT900 load.exe"_s,
                             u"李四"_s),
             UploadArchive::Outcome::Archived);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_F5);
    QCOMPARE(m->sourceRowCount(), 1);
    QCOMPARE(m->displayText(0, 1), u"李四"_s);
    // The grid shows a caption for the kind rather than the stored kind name.
    QCOMPARE(m->displayText(0, 2), u"DT900导入"_s);
    QCOMPARE(m->displayText(0, 3), u"DT900 load.exe"_s);
    QCOMPARE(m->displayText(0, 4), u"1"_s);
    QCOMPARE(m->displayText(0, 5), w->entry(0).fileName);
    QCOMPARE(w->entry(0).month, thisMonth());
    // Ctrl+R imports the chosen row again: the loader's layout has no barcode in "A".
    QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(msgs.texts(), QStringList{u"档案 %1 中没有条码。"_s.arg(w->entry(0).fileName)});
    QVERIFY(held(book.dm()).isEmpty());
    QVERIFY(!w->grab().isNull());
}

// Re-import refuses when no row is chosen, and also when the chosen row's file has been deleted
// since listing.
void TestTfrmUploads::reimportNeedsARowAndItsFile() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    TfrmMain frm(book.dm());
    auto *w = qobject_cast<TfrmUploads *>(frm.openCommand(u"Uploads"_s));
    QVERIFY(w);
    w->reimport();
    QCOMPARE(msgs.texts(), QStringList{u"请先选择要重新导入的档案。"_s});
    book.home().writeFile(u"in.txt"_s, "6901000009\r\n");
    UploadArchive archive;
    UploadArchive::Entry e;
    QCOMPARE(archive.archive(book.home().file(u"in.txt"_s), UploadArchive::Kind::File, u"in.txt"_s,
                             u"admin"_s, &e),
             UploadArchive::Outcome::Archived);
    // The list is refreshed so the new entry is row 0 before its file is removed.
    w->RefreshList();
    QVERIFY(QFile::remove(e.path));
    msgs.clear();
    w->grid->setCurrentSourceRow(0);
    w->reimport();
    QCOMPARE(msgs.texts(), QStringList{u"档案文件 %1 已不存在。"_s.arg(QDir::toNativeSeparators(e.path))});
    QVERIFY(held(book.dm()).isEmpty());
}

void TestTfrmUploads::pruneAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

// Archives at 0, 2, 7 and 7 months back through the time argument, keeps 3 months, and answers the
// confirmation with the row's value.
void TestTfrmUploads::pruneAsksFirst() {
    QFETCH(bool, yes);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService msgs;
    book.home().writeFile(u"in.txt"_s, "A\r\n");
    UploadArchive archive;
    const QDateTime now = QDateTime::currentDateTime();
    // This month, two months back, and two files seven months back.
    for (int back : {0, 2, 7, 7})
        QCOMPARE(archive.archive(book.home().file(u"in.txt"_s), UploadArchive::Kind::File, u"in.txt"_s,
                                 u"admin"_s, nullptr, now.addMonths(-back)),
                 UploadArchive::Outcome::Archived);
    TfrmMain frm(book.dm());
    auto *w = qobject_cast<TfrmUploads *>(frm.openCommand(u"Uploads"_s));
    QVERIFY(w);
    QCOMPARE(w->entryCount(), 4);
    w->spinMonths->setValue(3);
    msgs.answers.enqueue(yes ? QMessageBox::Yes : QMessageBox::No);
    w->toolButton(u"tbPrune"_s)->click();
    const QDate today = QDate::currentDate();
    // The question names the first kept month, the first of this month minus 3 months. On
    // 2026-12-16 that is 2026年9月, so only the two files from 7 months back go.
    const QString firstKept = QDate(today.year(), today.month(), 1).addMonths(-3).toString(u"yyyy年M月"_s);
    QCOMPARE(msgs.shown.first().text,
             u"是否删除 %1 以前（不含 %1）的全部上传档案文件？删除后不能恢复。"_s.arg(firstKept));
    const QString old = book.home().file(u"Uploads/"_s + now.addMonths(-7).toString(u"yyyy-MM"_s));
    // A declined prune removes nothing and shows no message after the question.
    if (!yes) {
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(w->entryCount(), 4);
        QCOMPARE(archivedFiles(old).size(), 2);
        return;
    }
    QCOMPARE(msgs.texts().last(), u"删除了 2 个上传档案文件。"_s);
    QCOMPARE(w->entryCount(), 2);
    // The emptied month folder is removed too.
    QVERIFY(!QFileInfo::exists(old));
    for (int r = 0; r < w->entryCount(); ++r)
        QVERIFY(w->entry(r).time.secsTo(now.addMonths(-3)) < 0);
}

QTEST_MAIN(TestTfrmUploads)
#include "tst_tfrmuploads.moc"
