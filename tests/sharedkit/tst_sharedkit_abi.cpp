// Loads the built libsharedkit.so the way an outside program would and calls it through its C names.

#include "gbk.h"
#include "sharedkit.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>
#include <thread>

using kit::Gbk;

namespace {

// These are the C names the library must export, 44 in all. allExportsFound checks each one, and
// onlyTheExports compares this list with the library's defined dynamic symbols.
const char *const kExports[] = {
    "ReplaceStr",    "GetSameChar",   "RightSpace",      "LeftBlack",
    "LeftZero",      "DelSplithChar", "GetShortDirName", "DelFormat",
    "FormatMyStr",   "JionNOandName", "ReturnNo",        "returnName",
    "SpliteString",  "GetAllDirID",   "AnlyQx",          "NumToUpper",
    "SpecialColor",  "StrToEncrypt",  "IsInteger",       "Isnumeric",
    "CompareRgtInt", "myHexToDec",    "myHexToStr",      "myStrToHex",
    "EncodeInt",     "DisCodeInt",    "GetExePath",      "myGetComputerName",
    "myGetFileSize", "MakeMyDir",     "CrtBlankFile",    "WriteTextFile",
    "DoDeleteDir",   "DoCopyDir",     "WriteINIFile",    "ReadINIFile",
    "PrinterExist",  "RunSql",        "MyDrawText",      "ExDrawText",
    "CopyPicture",   "GetCharInd",    "GetChinaPY",      "FindClntByPY",
};

} // namespace

class TestSharedKitAbi : public QObject {
    Q_OBJECT
private:
    // The handle comes from dlopen in initTestCase and is closed in cleanupTestCase. Each CALL
    // looks its name up here.
    void *lib_ = nullptr;

    // Casts the dlsym result to a pointer to function type F. A name that is not found gives
    // nullptr.
    template <typename F> F *fn(const char *name) { return reinterpret_cast<F *>(dlsym(lib_, name)); }
// decltype(::name) takes the type from the header's declaration, so every call through the library
// is checked against that signature at compile time.
#define CALL(name) fn<decltype(::name)>(#name)

private Q_SLOTS:
    void initTestCase() {
        // QVERIFY2 prints the path it looked for when the library is not there.
        const QString path = testsupport::binDir() + QStringLiteral("/libsharedkit.so");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here and
        // not at a later call. RTLD_LOCAL keeps the library's symbols out of the global lookup.
        lib_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib_, dlerror());
    }

    void cleanupTestCase() {
        // lib_ stays null if loading failed, so only a real handle is closed.
        if (lib_)
            dlclose(lib_);
    }

    void allExportsFound() {
        // std::size gives the length of the array.
        QCOMPARE(std::size(kExports), size_t(44));
        for (const char *name : kExports)
            QVERIFY2(dlsym(lib_, name), name);
    }

    void onlyTheExports() {
        // Nothing of the unit leaks out under a C++ name.
        QVERIFY(!dlsym(lib_, "_ZN9sharedkit8LeftZeroE14QByteArrayViewiNS_3CutE"));
        QVERIFY(!dlsym(lib_, "_ZN3kit3Gbk6encodeE11QStringView"));
        // Without nm, only the two spot checks above run.
        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        if (nm.isEmpty())
            QSKIP("nm is not installed");
        QProcess p;
        // -D reads the dynamic symbol table, and --defined-only drops the names the library
        // imports, so only what it offers is listed.
        p.start(nm, {"-D", "--defined-only", testsupport::binDir() + QStringLiteral("/libsharedkit.so")});
        QVERIFY(p.waitForFinished(30000));
        QStringList names;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            // A defined symbol's line has three columns, address, type and name. Any other line is
            // skipped.
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() == 3)
                names << QString::fromLatin1(cols[2]);
        }
        QStringList expected;
        for (const char *name : kExports)
            expected << QString::fromLatin1(name);
        names.sort();
        expected.sort();
        // Both lists are sorted and must be equal, so an extra exported name fails just as a
        // missing one does.
        QCOMPARE(names, expected);
    }

    void textsInGbk() {
        // Strings cross the C interface as GBK bytes. Chinese input is encoded with Gbk::encode,
        // and results are compared as bytes.
        QCOMPARE(QByteArray(CALL(LeftZero)("123", 7)), QByteArray("0000123"));
        QCOMPARE(QByteArray(CALL(RightSpace)("AB", 4)), QByteArray("AB  "));
        // The name is put in square brackets after the number, and returnName takes it back out.
        const QByteArray joined = CALL(JionNOandName)("001", Gbk::encode(u"张三").constData());
        QCOMPARE(joined, "001[" + Gbk::encode(u"张三") + "]");
        QCOMPARE(QByteArray(CALL(returnName)(joined.constData())), Gbk::encode(u"张三"));
        // 0x101 has a low byte of 1, so the sign and the commas go, as with true.
        QCOMPARE(QByteArray(CALL(DelFormat)(Gbk::encode(u"￥1,234.50").constData(), 0x101)),
                 QByteArray("1234.50"));
        // Only the low byte of a flag counts.
        QCOMPARE(QByteArray(CALL(DelFormat)("1,2", 0x100)), QByteArray("1,2"));
        // 1234.5 is written out in capital numerals with yuan, jiao and fen units, with 零分 for the
        // zero fen.
        QCOMPARE(QByteArray(CALL(NumToUpper)(1234.5)), Gbk::encode(u"壹仟贰佰叁拾肆元伍角零分整"));
        QCOMPARE(QByteArray(CALL(GetChinaPY)(Gbk::encode(u"北京abc").constData())), QByteArray("BJABC"));
        QCOMPARE(CALL(GetCharInd)(Gbk::encode(u"座").constData()), 'Z');
        // A byte pair without an initial gives char 0.
        QCOMPARE(CALL(GetCharInd)("\xD7\xFA"), char(0));
        QCOMPARE(QByteArray(CALL(GetShortDirName)("C:\\data\\rk.txt")), QByteArray("rk.txt"));
        // A null argument gives an empty string.
        QCOMPARE(QByteArray(CALL(ReturnNo)(nullptr)), QByteArray());
        QCOMPARE(CALL(SpecialColor)(2), 0x00FFFBF0u);
        QCOMPARE(CALL(CompareRgtInt)("abc", 10), 10);
        // EncodeInt and DisCodeInt round-trip: 987654 comes back as its decimal text.
        QCOMPARE(QByteArray(CALL(DisCodeInt)(CALL(EncodeInt)(987654))), QByteArray("987654"));
        // Mode 1 scrambles and mode 0 restores the original text.
        const QByteArray scrambled = CALL(StrToEncrypt)("Secret42", 1);
        QCOMPARE(QByteArray(CALL(StrToEncrypt)(scrambled.constData(), 0)), QByteArray("Secret42"));
        // The ID's leading parts of 1 and 5 characters come back quoted and comma-separated,
        // without the whole nine-character ID.
        QCOMPARE(QByteArray(CALL(GetAllDirID)("100010002")), QByteArray("'1', '10001' "));
    }

    void resultBufferPerThread() {
        // mine is read only after another thread has called LeftZero, and still reads 007, so that
        // call did not overwrite this thread's result.
        const char *mine = CALL(LeftZero)("7", 3);
        QByteArray other;
        // The other thread's result is copied into a QByteArray inside that thread, before join.
        std::thread([&] { other = CALL(LeftZero)("8", 4); }).join();
        QCOMPARE(QByteArray(mine), QByteArray("007"));
        QCOMPARE(other, QByteArray("0008"));
    }

    void lists() {
        // The returned QStringList is on the heap, and the caller deletes it. The empty field
        // after the final comma is dropped.
        QStringList *parts = CALL(SpliteString)("a,b,c,", ",");
        QVERIFY(parts);
        QCOMPARE(*parts, (QStringList{"a", "b", "c"}));
        delete parts;
        parts = CALL(SpliteString)(Gbk::encode(u"北京,天津").constData(), ",");
        QCOMPARE(*parts, (QStringList{QStringLiteral("北京"), QString()}));
        delete parts;
        QStringList cities{QStringLiteral("北京天马"), QStringLiteral("天津"), QStringLiteral("天马")};
        // The list is passed by pointer and the flag as an int. The results match the deskkit
        // rows.
        QCOMPARE(CALL(FindClntByPY)(&cities, "tm", 1), 2);
        QStringList two{QStringLiteral("北京"), QStringLiteral("天津")};
        QCOMPARE(CALL(FindClntByPY)(&two, "j", 1), 0);
        // A null list gives -1.
        QCOMPARE(CALL(FindClntByPY)(nullptr, "j", 1), -1);
    }

    void filesAndIni() {
        testsupport::ScratchHome home;
        const char *exe = nullptr;
        // The result comes back through an out pointer, as GBK bytes.
        CALL(GetExePath)(&exe);
        QCOMPARE(QByteArray(exe), Gbk::encode(home.path()));
        const QByteArray file = Gbk::encode(home.file(QStringLiteral("条码.txt")));
        QVERIFY(CALL(WriteTextFile)(file.constData(), Gbk::encode(u"6900001,线轴").constData()));
        QCOMPARE(home.readFile(QStringLiteral("条码.txt")), Gbk::encode(u"6900001,线轴\r\n"));
        // 14 bytes: seven digits, a comma, two GBK characters of two bytes each, and CR LF.
        QCOMPARE(CALL(myGetFileSize)(file.constData()), 14);
        // MakeMyDir returns 0 for a path that exists, even when it is a file.
        QCOMPARE(CALL(MakeMyDir)(file.constData()), 0);
        QVERIFY(CALL(CrtBlankFile)(file.constData()));
        QCOMPARE(CALL(myGetFileSize)(file.constData()), 0);

        // A bare INI name resolves in the program folder. The read finds "port" although "Port"
        // was written.
        QVERIFY(CALL(WriteINIFile)("scan.ini", "Port", "COM2"));
        const char *value = "unset";
        QVERIFY(CALL(ReadINIFile)("scan.ini", "port", &value));
        QCOMPARE(QByteArray(value), QByteArray("COM2"));
        value = "unset";
        // A missing key returns false and leaves the value as it was.
        QVERIFY(!CALL(ReadINIFile)("scan.ini", "Speed", &value));
        QCOMPARE(QByteArray(value), QByteArray("unset"));

        // The paths use backslashes and end with one. The library maps them to '/'.
        const QByteArray src = Gbk::encode(home.file(QStringLiteral("src\\")));
        QDir().mkpath(home.file("src/sub"));
        home.writeFile("src/sub/a.txt", "a");
        // Subfolders are copied too, and DoDeleteDir removes the whole source tree.
        CALL(DoCopyDir)(src.constData(), Gbk::encode(home.file("dst\\")).constData());
        QCOMPARE(home.readFile("dst/sub/a.txt"), QByteArray("a"));
        CALL(DoDeleteDir)(src.constData());
        QVERIFY(!QFileInfo::exists(home.file("src")));
    }

    void runSqlAndPicture() {
        {
            // The enclosing block ends db and q before removeDatabase("abi") runs.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("abi"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(CALL(RunSql)(&q, "create table t (v text)", 1));
            // The SQL text arrives as GBK and is decoded, so the Chinese literal is stored as 线轴.
            QVERIFY(CALL(RunSql)(&q, Gbk::encode(u"insert into t values ('线轴')").constData(), 1));
            QVERIFY(CALL(RunSql)(&q, "select v from t", 0));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("线轴"));
            QVERIFY(!CALL(RunSql)(&q, "select broken from", 0));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("abi"));

        QImage source(5, 5, QImage::Format_ARGB32);
        source.fill(Qt::red);
        QImage target;
        // Through the pointer form, the source is again converted in place, which shows as a depth
        // of 24.
        CALL(CopyPicture)(10, 10, &source, &target);
        QCOMPARE(source.depth(), 24);

        QImage canvas(30, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            // The four integers give a rectangle covering the whole canvas. With empty text, fill
            // 0x00FF0000 still paints it blue, down to the bottom-right pixel.
            CALL(MyDrawText)(&p, 0, 0, 30, 10, "", 0, 0x00FF0000, 0);
        }
        QCOMPARE(canvas.pixelColor(29, 9), QColor(0, 0, 255));
    }
};

QTEST_MAIN(TestSharedKitAbi)
#include "tst_sharedkit_abi.moc"
