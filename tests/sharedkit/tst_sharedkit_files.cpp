/*
 * Qt Test cases for the sharedkit functions that handle files, folders, INI settings, printers,
 * SQL and drawing, called through their C++ signatures. The helpers writeAll and readAll set up
 * files and read them back; readAll returns "<missing>" in place of failing, so a missing file
 * shows up in the comparison. Most slots work in a QTemporaryDir, while the program-folder slots
 * use a ScratchHome. One slot changes the process's file-size limit and SIGXFSZ handler for a
 * single call and restores both. Checks that depend on the machine, such as printers, /dev/full
 * and enforced permissions, skip or branch.
 */
#include "gbk.h"
#include "kitdraw.h"
#include "kitfiles.h"
#include "kitsystem.h"
#include "messageservice.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using kit::Gbk;
using namespace sharedkit;

namespace {

// The text "<missing>" equals no content written in these tests.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first. QVERIFY in this void helper returns only from the helper, so the
// calling slot goes on after a failure here, which is still recorded.
void writeAll(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestSharedKitFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exePathIsProgramFolder() {
        testsupport::ScratchHome home;
        QCOMPARE(GetExePath(), home.path());
        // Callers append names straight to the path, so it ends with '/'.
        QVERIFY(GetExePath().endsWith(u'/'));
    }

    void localPathTakesBackslashes() {
        // localPath takes GBK bytes with backslashes and gives a QString with '/'.
        QCOMPARE(localPath(Gbk::encode(u"DB\\出库单.frf")), QStringLiteral("DB/出库单.frf"));
    }

    void computerName() {
        // At most 15 bytes, and a prefix of the host name, so a longer host name may come back
        // cut.
        const QByteArray name = myGetComputerName();
        QVERIFY(name.size() <= 15);
        QVERIFY(QSysInfo::machineHostName().startsWith(Gbk::decode(name)));
    }

    void fileSizeAndExistence() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("数据.txt"));
        writeAll(file, QByteArray(1234, 'x'));
        // A missing path and a folder both give -1. Only a file has a size.
        QCOMPARE(myGetFileSize(file), 1234);
        QCOMPARE(myGetFileSize(dir.filePath("missing.txt")), -1);
        QCOMPARE(myGetFileSize(dir.path()), -1); // a folder is no file
        // MakeMyDir reports errno-style codes. It gives 0 when the path exists, as file or folder,
        // and ENOENT when it does not, without creating anything. It gives ENOTDIR when a file
        // stands in the middle of the path.
        QCOMPARE(MakeMyDir(file), 0);
        QCOMPARE(MakeMyDir(dir.path()), 0);
        QCOMPARE(MakeMyDir(dir.filePath("missing")), ENOENT);
        QCOMPARE(MakeMyDir(dir.filePath("missing/deeper")), ENOENT);
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
        QCOMPARE(MakeMyDir(file + "/below"), ENOTDIR);
    }

    void blankFileAndTextFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("BARCODE.txt");
        // Each call appends one line ending in CR LF. Empty text still adds an empty line.
        QVERIFY(WriteTextFile(file, Gbk::encode(u"编号,名称,条码")));
        QVERIFY(WriteTextFile(file, "1,A,6900001"));
        QVERIFY(WriteTextFile(file, ""));
        QCOMPARE(readAll(file), Gbk::encode(u"编号,名称,条码") + "\r\n1,A,6900001\r\n\r\n");
        QVERIFY(CrtBlankFile(file));
        QCOMPARE(readAll(file), QByteArray());
        QVERIFY(CrtBlankFile(dir.filePath("new.txt")));
        QVERIFY(QFileInfo::exists(dir.filePath("new.txt")));
        // Neither call creates missing folders.
        QVERIFY(!CrtBlankFile(dir.filePath("no/such/folder.txt")));
        QVERIFY(!WriteTextFile(dir.filePath("no/such/folder.txt"), "x"));
    }

    void textFileOnFullDisk() {
        // /dev/full takes no bytes, so WriteTextFile must see the failed write and return false.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        QVERIFY(!WriteTextFile(QStringLiteral("/dev/full"), "6900001"));
    }

    void textFileKeepsFormerContentsWhenWriteFails() {
        // A file-size limit makes the write fail half way, as a full disk would.
        QTemporaryDir dir;
        const QString file = dir.filePath("BARCODE.txt");
        writeAll(file, QByteArray(100, 'a'));
        // The old limit and SIGXFSZ handler are kept so they can be restored right after the one
        // call.
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it
        // turns the overrun into a failed write.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // 100 bytes are already there, and the 50 'b' bytes with CR LF cannot fit under 110,
        // however they are written.
        small.rlim_cur = 110;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = WriteTextFile(file, QByteArray(50, 'b'));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        // The file still holds exactly the 100 'a' bytes, with no partial line.
        QCOMPARE(readAll(file), QByteArray(100, 'a'));
    }

    void textFileReadOnly() {
        QTemporaryDir dir;
        const QString file = dir.filePath("ro.txt");
        writeAll(file, "keep\r\n");
        // Some rights still see the file as writable. Then the failure cannot be produced, and the
        // slot skips.
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        if (QFileInfo(file).isWritable())
            QSKIP("running with rights that ignore file permissions");
        QVERIFY(!WriteTextFile(file, "more"));
        // CrtBlankFile also leaves the read-only file as it was.
        QVERIFY(!CrtBlankFile(file));
        QCOMPARE(readAll(file), QByteArray("keep\r\n"));
    }

    void deleteDir() {
        QTemporaryDir dir;
        const QString root = dir.filePath("tree");
        writeAll(root + "/a.txt", "a");
        writeAll(root + "/.hidden", "h");
        writeAll(root + "/sub/b.txt", "b");
        writeAll(root + "/sub/deeper/c.txt", "c");
        // A read-only file, and a folder without write rights, must not stop the tree from being
        // removed.
        QFile::setPermissions(root + "/sub/b.txt", QFileDevice::ReadOwner);
        QFile::setPermissions(root + "/sub/deeper", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // A link out of the tree is removed, what it points at is kept.
        writeAll(dir.filePath("outside/keep.txt"), "k");
        QVERIFY(QFile::link(dir.filePath("outside"), root + "/link"));
        // The folder is passed with a trailing '/', as callers pass folders.
        DoDeleteDir(root + "/");
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(readAll(dir.filePath("outside/keep.txt")), QByteArray("k"));
        DoDeleteDir(root + "/"); // a missing folder is no error
        DoDeleteDir(QString());  // nor an empty name
        // The temporary folder itself survives the empty name.
        QVERIFY(QFileInfo::exists(dir.path()));
    }

    void copyDir() {
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        writeAll(src + "/a.txt", "new a");
        writeAll(src + "/sub/b.txt", "b");
        writeAll(src + "/sub/deeper/c.txt", "c");
        // The source file and the existing target file are both read-only. The copy still replaces
        // the target and leaves it writable by the owner.
        QFile::setPermissions(src + "/a.txt", QFileDevice::ReadOwner);
        const QString dst = dir.filePath("x/y/dst");
        writeAll(dst + "/a.txt", "old a");
        QFile::setPermissions(dst + "/a.txt", QFileDevice::ReadOwner);
        // A file found only in the target is kept, so the copy merges into the target.
        writeAll(dst + "/other.txt", "other");
        DoCopyDir(src + "/", dst + "/");
        QCOMPARE(readAll(dst + "/a.txt"), QByteArray("new a"));
        QVERIFY(QFileInfo(dst + "/a.txt").permissions() & QFileDevice::WriteOwner);
        QCOMPARE(readAll(dst + "/sub/b.txt"), QByteArray("b"));
        QCOMPARE(readAll(dst + "/sub/deeper/c.txt"), QByteArray("c"));
        QCOMPARE(readAll(dst + "/other.txt"), QByteArray("other"));
        QCOMPARE(readAll(src + "/a.txt"), QByteArray("new a"));
    }

    void copyDirIntoItself_data() {
        QTest::addColumn<QString>("source"); // relative to the scratch folder, which is current
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("inside");
        QTest::newRow("child") << u"src/"_qs << u"src/backup/"_qs << true;
        QTest::newRow("grandchild") << u"src/"_qs << u"src/sub/deeper/copy/"_qs << true;
        QTest::newRow("itself") << u"src/"_qs << u"src/"_qs << true;
        // srclink points at src, so this target resolves to src itself.
        QTest::newRow("itself through a link") << u"src/"_qs << u"srclink/"_qs << true;
        QTest::newRow("through a link to the source") << u"src/"_qs << u"srclink/backup/"_qs << true;
        // src/loop points back to src, so src/loop/backup lies inside the source.
        QTest::newRow("through a link inside the source") << u"src/"_qs << u"src/loop/backup/"_qs << true;
        QTest::newRow("source through a link") << u"srclink/"_qs << u"src/sub/backup/"_qs << true;
        // With . and .. resolved, the source is src and the target is src/x.
        QTest::newRow("dot and dot-dot") << u"./src/sub/../"_qs << u"other/../src/./x/"_qs << true;
        // '@' is replaced by the canonical scratch path, which makes this target absolute.
        QTest::newRow("absolute target") << u"src/"_qs << u"@/src/abs/"_qs << true;
        // src2 shares the text prefix src but is a sibling, so the check must compare whole path
        // parts.
        QTest::newRow("sibling, same prefix") << u"src/"_qs << u"src2/"_qs << false;
        // src/out points at elsewhere, outside the source, so copying through it is allowed.
        QTest::newRow("out of a link inside the source") << u"src/"_qs << u"src/out/copy/"_qs << false;
    }

    void copyDirIntoItself() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, inside);
        QTemporaryDir dir;
        // canonicalFilePath resolves links in the temporary folder's own path, so that the '@'
        // targets and the resolved source paths agree.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString src = root + "/src";
        writeAll(src + "/a.txt", "a");
        writeAll(src + "/sub/b.txt", "b");
        writeAll(root + "/elsewhere/keep.txt", "k");
        QVERIFY(QDir().mkpath(root + "/other"));
        QVERIFY(QFile::link(src, root + "/srclink"));
        QVERIFY(QFile::link(src, src + "/loop"));
        QVERIFY(QFile::link(root + "/elsewhere", src + "/out"));
        // Lists every entry, hidden ones included, as sorted full paths. Comparing the list before
        // and after shows whether anything was made.
        auto tree = [&] {
            QStringList names;
            QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                names << it.next();
            names.sort();
            return names;
        };
        const QStringList before = tree();

        const QString previous = QDir::currentPath();
        // Relative rows resolve against the current folder. The current folder is set to the
        // scratch root for the one call and restored after it.
        QVERIFY(QDir::setCurrent(root));
        // replace changes the fetched strings in place; only the '@' row is affected.
        DoCopyDir(source.replace(u'@', root), target.replace(u'@', root));
        QVERIFY(QDir::setCurrent(previous));

        if (inside) {
            // Refused whole: not even the target folder is made.
            QCOMPARE(tree(), before);
        } else {
            // filePath joins a relative target to root.
            const QString copy = QDir(root).filePath(target);
            QCOMPARE(readAll(copy + "a.txt"), QByteArray("a"));
            QCOMPARE(readAll(copy + "sub/b.txt"), QByteArray("b"));
            // Links inside the source are not copied, neither the one back to src nor the one out
            // to elsewhere.
            QVERIFY(!QFileInfo::exists(copy + "loop"));
            QVERIFY(!QFileInfo::exists(copy + "out"));
        }
    }

    void iniRoundTrip() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("link.ini");
        // A read that fails must leave value as it was.
        QByteArray value = "untouched";
        QVERIFY(!ReadINIFile(ini, "Port", &value)); // no file
        QCOMPARE(value, QByteArray("untouched"));
        QVERIFY(WriteINIFile(ini, "Port", "COM1"));
        QVERIFY(WriteINIFile(ini, Gbk::encode(u"仓库"), Gbk::encode(u"北京")));
        QVERIFY(WriteINIFile(ini, "port", "COM2")); // same key, other case
        // Writing "port" replaced the value but kept the first spelling, "Port". Keys live under
        // [Local], and every line ends in CR LF.
        QCOMPARE(readAll(ini), "[Local]\r\nPort=COM2\r\n" + Gbk::encode(u"仓库=北京") + "\r\n");
        // Reads match keys without regard to case.
        QVERIFY(ReadINIFile(ini, "PORT", &value));
        QCOMPARE(value, QByteArray("COM2"));
        QVERIFY(ReadINIFile(ini, Gbk::encode(u"仓库"), &value));
        QCOMPARE(value, Gbk::encode(u"北京"));
        QVERIFY(!ReadINIFile(ini, "Missing", &value));
    }

    void iniKeepsOtherSections() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("mixed.ini");
        writeAll(ini, "; comment\n[Other]\nPort=9\n\n[local]\nSpeed = 9600 \nName=\"a b\"\n\n[Last]\nX=1\n");
        QByteArray value;
        // The section [local] matches without regard to case, and blanks around the value are
        // trimmed.
        QVERIFY(ReadINIFile(ini, "Speed", &value));
        QCOMPARE(value, QByteArray("9600"));
        // Double quotes around a value are dropped.
        QVERIFY(ReadINIFile(ini, "Name", &value));
        QCOMPARE(value, QByteArray("a b"));
        QVERIFY(!ReadINIFile(ini, "X", &value)); // another section
        // The new key goes at the end of its section, before that section's blank line. Comments
        // and other sections are kept, and all line ends become CR LF.
        QVERIFY(WriteINIFile(ini, "Port", "COM3"));
        QCOMPARE(readAll(ini), QByteArray("; comment\r\n[Other]\r\nPort=9\r\n\r\n[local]\r\nSpeed = 9600 \r\n"
                                          "Name=\"a b\"\r\nPort=COM3\r\n\r\n[Last]\r\nX=1\r\n"));
        QVERIFY(ReadINIFile(ini, "Port", &value));
        QCOMPARE(value, QByteArray("COM3"));
    }

    void iniErrorValue() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("e.ini");
        // A stored value of "Error" makes ReadINIFile return false while still passing the value
        // out. readIniValue returns it, and gives nullopt only for a missing key.
        QVERIFY(WriteINIFile(ini, "Key", "Error"));
        QByteArray value;
        QVERIFY(!ReadINIFile(ini, "Key", &value));
        QCOMPARE(value, QByteArray("Error"));
        QCOMPARE(readIniValue(ini, "Key"), std::optional<QByteArray>("Error"));
        QCOMPARE(readIniValue(ini, "Other"), std::nullopt);
    }

    // Each row is refused because it could break the file's line structure: a line break in the
    // key or value, '=' in the key, a key written like a section, or a blank key.
    void iniRefusesLineBreaks_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("value newline") << QByteArray("Key") << QByteArray("a\r\n[Other]");
        QTest::newRow("key newline") << QByteArray("K\ney") << QByteArray("v");
        QTest::newRow("key equals") << QByteArray("a=b") << QByteArray("v");
        QTest::newRow("key section") << QByteArray("[x]") << QByteArray("v");
        QTest::newRow("empty key") << QByteArray(" ") << QByteArray("v");
    }
    void iniRefusesLineBreaks() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString ini = dir.filePath("safe.ini");
        QVERIFY(WriteINIFile(ini, "Keep", "1"));
        // A refused write leaves the file byte for byte as before.
        QVERIFY(!WriteINIFile(ini, key, value));
        QCOMPARE(readAll(ini), QByteArray("[Local]\r\nKeep=1\r\n"));
    }

    void iniRelativeNameInProgramFolder() {
        testsupport::ScratchHome home;
        // A bare name is placed in the ScratchHome folder. The read through "SCAN.INI" shows the
        // name matches without regard to case.
        QVERIFY(WriteINIFile(QStringLiteral("scan.ini"), "Port", "COM4"));
        QCOMPARE(home.readFile("scan.ini"), QByteArray("[Local]\r\nPort=COM4\r\n"));
        QByteArray value;
        QVERIFY(ReadINIFile(QStringLiteral("SCAN.INI"), "Port", &value));
        QCOMPARE(value, QByteArray("COM4"));
    }

    void printerMessages() {
        // A non-empty list gives no message. An empty list and nullopt each give their own
        // message.
        QCOMPARE(printerProblem(QStringList{"lp0"}), QString());
        QCOMPARE(printerProblem(QStringList{}),
                 QStringLiteral("没有设置缺省的打印机，请安装打印机驱动程序!"));
        QCOMPARE(printerProblem(std::nullopt), QStringLiteral("打印机设置错误!"));
    }

    void printerExist() {
        RecordingMessageService messages;
        // With no printers installed, exactly one critical box appears, titled 错误, with the
        // empty-list message.
        const bool installed = !QPrinterInfo::availablePrinterNames().isEmpty();
        QCOMPARE(PrinterExist(), installed);
        if (installed) {
            QVERIFY(messages.shown.isEmpty());
        } else {
            QCOMPARE(messages.shown.size(), 1);
            QCOMPARE(messages.shown[0].title, QStringLiteral("错误"));
            QCOMPARE(messages.shown[0].text, QStringLiteral("没有设置缺省的打印机，请安装打印机驱动程序!"));
            QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
        }
    }

    void runSql() {
        {
            // The enclosing block ends db and q before removeDatabase("kit").
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kit"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(RunSql(&q, "create table tabPlace (ID integer primary key, PlaceName text)", true));
            QVERIFY(RunSql(&q, "insert into tabPlace (PlaceName) values ('一号库')", true));
            QVERIFY(
                RunSql(&q, "insert into tabPlace (PlaceName) values (?)", true, {QStringLiteral("二号库")}));
            // Ordering by ID makes the first row the literal insert.
            QVERIFY(RunSql(&q, "select PlaceName from tabPlace order by ID", false));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("一号库"));
            // A new statement closes the open result set first.
            QVERIFY(RunSql(&q, "select count(*) from tabPlace where PlaceName = ?", false,
                           {QStringLiteral("二号库")}));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            // A missing table, text that is no statement, and a null query pointer all return
            // false.
            QVERIFY(!RunSql(&q, "select * from tabMissing", false));
            QVERIFY(!RunSql(&q, "this is no statement", true));
            // Opening a statement that gives no result set is a failure.
            QVERIFY(!RunSql(&q, "delete from tabPlace where ID = 99", false));
            QVERIFY(!RunSql(nullptr, "select 1", false));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("kit"));
    }

    void colours() {
        // The low byte is read as red and the third byte as blue: 0x00A6CAF0 gives red F0, green
        // CA and blue A6.
        QCOMPARE(colorFromBgr(0x00A6CAF0), QColor(0xF0, 0xCA, 0xA6));
        QCOMPARE(colorFromBgr(0x000000FF), QColor(Qt::red));
    }

    void drawText() {
        QImage image(60, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const QFont before = p.font();
        // Black is the text colour and blue the fill. Without bold, the painter's font keeps its
        // former boldness.
        MyDrawText(&p, QRect(10, 2, 40, 16), QStringLiteral("北京"), Qt::black, QColor(0, 0, 255), false);
        QCOMPARE(p.font().bold(), before.bold());
        // With bold, the painter still holds a bold font after the call.
        MyDrawText(&p, QRect(10, 2, 40, 16), QStringLiteral("北京"), Qt::black, QColor(0, 0, 255), true);
        QVERIFY(p.font().bold());
        p.end();
        // Filled inside, untouched outside.
        QCOMPARE(image.pixelColor(10, 2), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(49, 17), QColor(0, 0, 255));
        // The rectangle at 10,2 with size 40x16 covers x 10..49 and y 2..17. One step outside on
        // any side stays white.
        QCOMPARE(image.pixelColor(9, 2), QColor(Qt::white));
        QCOMPARE(image.pixelColor(50, 17), QColor(Qt::white));
        QCOMPARE(image.pixelColor(10, 18), QColor(Qt::white));
        // Text pixels lie inside, never in the two columns kept free on the left.
        int dark = 0;
        for (int y = 2; y < 18; ++y) {
            QCOMPARE(image.pixelColor(10, y), QColor(0, 0, 255));
            QCOMPARE(image.pixelColor(11, y), QColor(0, 0, 255));
            for (int x = 12; x < 48; ++x)
                dark += qGray(image.pixel(x, y)) < 40;
        }
        QVERIFY(dark > 10);
    }

    void exDrawTextEdges() {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const QColor fill(255, 255, 0);
        // With empty text, the rectangle is still filled, and its bottom row and right column are
        // drawn in the palette's Button colour.
        ExDrawText(&p, QRect(5, 5, 20, 10), QString(), Qt::black, fill, false, DtCenter);
        p.end();
        const QColor face = QGuiApplication::palette().color(QPalette::Button);
        for (int x = 5; x < 25; ++x)
            QCOMPARE(image.pixelColor(x, 14), face); // bottom row
        for (int y = 5; y < 15; ++y)
            QCOMPARE(image.pixelColor(24, y), face); // right column
        QCOMPARE(image.pixelColor(5, 5), fill);
        QCOMPARE(image.pixelColor(23, 13), fill);
        // Nothing above the rectangle is touched.
        QCOMPARE(image.pixelColor(24, 4), QColor(Qt::white));
    }

    void exDrawTextAlignment_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("side"); // -1 left half, 0 both, 1 right half
        QTest::newRow("left") << 0 << -1;
        QTest::newRow("centre") << int(DtCenter) << 0;
        QTest::newRow("right") << int(DtRight) << 1;
    }
    void exDrawTextAlignment() {
        QFETCH(int, flags);
        QFETCH(int, side);
        QImage image(200, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // A white fill matches the background, so only the dark text is counted.
        ExDrawText(&p, QRect(0, 0, 200, 20), QStringLiteral("MM"), Qt::black, Qt::white, false, flags);
        p.end();
        int left = 0, right = 0;
        // The last row and column hold the edge lines in the Button colour. They are left out so
        // that they are not taken for text.
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 199; ++x)
                (x < 100 ? left : right) += qGray(image.pixel(x, y)) < 80;
        // Some text must be found before the two halves are judged.
        QVERIFY(left + right > 0);
        if (side < 0)
            QCOMPARE(right, 0);
        else if (side > 0)
            QCOMPARE(left, 0);
        else
            QVERIFY(left > 0 && right > 0);
    }

    // A width of 1 or a height of 0 makes CopyPicture return false and leave the source
    // unconverted.
    void copyPictureConvertsSource_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("acts");
        QTest::newRow("normal") << 40 << 30 << true;
        QTest::newRow("width 1") << 1 << 30 << false;
        QTest::newRow("height 0") << 40 << 0 << false;
    }
    void copyPictureConvertsSource() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, acts);
        QImage source(8, 6, QImage::Format_ARGB32);
        source.fill(QColor(10, 20, 30));
        QImage target(3, 3, QImage::Format_RGB32);
        target.fill(Qt::white);
        // The call returns true only when it acts. Only then is the source converted to RGB888,
        // and in both cases its pixels keep their colour.
        QCOMPARE(CopyPicture(width, height, &source, &target), acts);
        QCOMPARE(source.format(), acts ? QImage::Format_RGB888 : QImage::Format_ARGB32);
        QCOMPARE(source.depth(), acts ? 24 : 32);
        QCOMPARE(source.pixelColor(7, 5), QColor(10, 20, 30));
        QCOMPARE(target.size(), QSize(3, 3));
        QImage empty;
        // A null image and a null source pointer both return false.
        QVERIFY(!CopyPicture(40, 30, &empty, &target));
        QVERIFY(!CopyPicture(40, 30, nullptr, &target));
    }
};

QTEST_MAIN(TestSharedKitFiles)
#include "tst_sharedkit_files.moc"
