/*
 * Tests for the book list: one text line of key=value pairs read into a RecBook and written back,
 * the file's bytes split into lines, and BookConfig loading, appending and removing books in a
 * Config.ini inside a scratch home. Passwords live in a file-backed PasswordStore, and each
 * BookConfig is built from store(), so later checks can read what an earlier call wrote. Most
 * tests write the file's bytes first and compare them afterwards. A refused or failed operation
 * must leave the file byte for byte as it was, and a new password must reach the store, never the
 * file.
 */
#include "bookconfig.h"
#include "connectionstring.h"
#include "gbk.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using kit::Gbk;

namespace {

// Builds a RecBook with a fixed start date and the server defaulting to "."; an empty db falls
// back to the book code, so book("k1", "x") has SvrDB "k1".
RecBook book(const QString &no, const QString &company, const QString &server = QStringLiteral("."),
             const QString &db = QString(), const QString &user = QString()) {
    RecBook b;
    b.BookNo = no;
    b.Company = company;
    b.StartDate = QStringLiteral("2026-01-01");
    b.SvrName = server;
    b.SvrDB = db.isEmpty() ? no : db;
    b.SvrUser = user;
    return b;
}

} // namespace

class TestBookConfig : public QObject {
    Q_OBJECT

    QTemporaryDir storeDir_;
    // Each call makes a new PasswordStore on the same file path, so a store made after a
    // BookConfig call sees its writes, as at the read of "pg" after appendBook.
    PasswordStore store() const {
        return PasswordStore(PasswordStore::Backend::File,
                             storeDir_.filePath(QStringLiteral("bookpasswords")));
    }

private Q_SLOTS:
    // Qt Test runs this after each test function; removing the password file keeps one test's
    // stored passwords out of the next, while storeDir_ lives as long as the test object.
    void cleanup() { QFile::remove(storeDir_.filePath(QStringLiteral("bookpasswords"))); }

    void fromLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>(
            "expected"); // BookNo Company StartDate SvrName SvrDB SvrUser SvrPass fSvrDB
        // The expected fields shared by the first three rows, where svrPass and fsvrDB are empty
        // or absent.
        const QStringList dscs{"dscs", "df", "2006-05-30", ".", "dddddddd", "sa", "", ""};
        QTest::newRow("as written") << "BookNo=dscs,Company=df,StartDate=2006-05-30,svrName=.,svrDB=dddddddd,"
                                       "svrUser=sa,svrPass=,fsvrDB="
                                    << dscs;
        // Keys match whatever their letter case, and the field order does not matter.
        QTest::newRow("other order and case")
            << "SVRDB=dddddddd,svruser=sa,company=df,SvrName=.,BOOKNO=dscs,startdate=2006-05-30" << dscs;
        // Blanks and tabs around a field are dropped, so this reads the same as the first row.
        QTest::newRow("blanks around fields")
            << "  BookNo=dscs , Company=df,\tStartDate=2006-05-30,svrName=.,svrDB=dddddddd,svrUser=sa  "
            << dscs;
        // An unquoted value stops at a blank, so "df inc" gives "df"; StartDate is absent and
        // reads as empty.
        QTest::newRow("blank cuts unquoted value")
            << "BookNo=a,Company=df inc,svrName=." << QStringList{"a", "df", "", ".", "", "", "", ""};
        // Quoting the whole pair keeps the blank inside the value.
        QTest::newRow("quoted pair keeps blank")
            << "BookNo=a,\"Company=df inc\",svrName=." << QStringList{"a", "df inc", "", ".", "", "", "", ""};
        // Inside quotes a comma does not split and a doubled quote gives one quote: "a,""b"" c"
        // becomes a,"b" c.
        QTest::newRow("quoted comma and quote")
            << "\"Company=a,\"\"b\"\" c\",BookNo=x" << QStringList{"x", "a,\"b\" c", "", "", "", "", "", ""};
        // The literal is split in two because C and the letters after it would otherwise be read
        // as part of the \x01 hex escape; the control character separates fields just as a comma
        // does.
        QTest::newRow("control character ends field") << "BookNo=x\x01"
                                                         "Company=y"
                                                      << QStringList{"x", "y", "", "", "", "", "", ""};
        QTest::newRow("empty line") << "" << QStringList{"", "", "", "", "", "", "", ""};
        QTest::newRow("missing keys") << "BookNo=x" << QStringList{"x", "", "", "", "", "", "", ""};
        // When a key appears twice, the first value is kept and the second is dropped.
        QTest::newRow("first of two wins")
            << "BookNo=a,bookno=b" << QStringList{"a", "", "", "", "", "", "", ""};
        // Only the first "=" separates key from value, so the value keeps "a=b".
        QTest::newRow("equals in value") << "svrPass=a=b" << QStringList{"", "", "", "", "", "", "a=b", ""};
        // fsvrName is not one of the eight compared fields, so this row checks svrPass and fsvrDB
        // only.
        QTest::newRow("old password and financial db")
            << "BookNo=k,svrPass=old,fsvrDB=UFData_001_2006,fsvrName=fs"
            << QStringList{"k", "", "", "", "", "", "old", "UFData_001_2006"};
        // A quote left open runs to the end of the line and swallows the later pairs.
        QTest::newRow("unclosed quote takes the rest")
            << "BookNo=x,\"Company=y,svrName=." << QStringList{"x", "y,svrName=.", "", "", "", "", "", ""};
        // Pieces with no key, no value or no "=" give no field at all.
        QTest::newRow("no key no value") << ",,=,==,garbage" << QStringList{"", "", "", "", "", "", "", ""};
    }
    // Comparing all eight fields as one list makes a failing row print every field together.
    void fromLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        const RecBook b = RecBook::fromLine(line);
        QCOMPARE((QStringList{b.BookNo, b.Company, b.StartDate, b.SvrName, b.SvrDB, b.SvrUser, b.SvrPass,
                              b.fSvrDB}),
                 expected);
    }

    // Company names that need quoting or more than ASCII when written.
    void toLineReadsBack_data() {
        QTest::addColumn<QString>("company");
        QTest::newRow("plain") << "df";
        QTest::newRow("chinese") << "北岭毛纺集团";
        QTest::newRow("blank") << "北岭 毛纺";
        QTest::newRow("comma quote tab") << "a,\"b\"\tc";
        QTest::newRow("empty") << "";
    }
    // Writing with toLine and reading back with fromLine must give an equal RecBook, including a
    // server with a port and a financial database.
    void toLineReadsBack() {
        QFETCH(QString, company);
        RecBook b = book(QStringLiteral("k1"), company, QStringLiteral("db.host:5433"),
                         QStringLiteral("stock"), QStringLiteral("sa"));
        b.fSvrDB = QStringLiteral("UFData_001_2006");
        QCOMPARE(RecBook::fromLine(b.toLine()), b);
    }

    // toLine writes the keys in a fixed order and spelling, lower-case "svr" included, and still
    // writes svrPass and fsvrDB when they are empty.
    void toLineOrder() {
        RecBook b = book(QStringLiteral("dscs"), QStringLiteral("df"), QStringLiteral("."),
                         QStringLiteral("dddddddd"), QStringLiteral("sa"));
        b.StartDate = QStringLiteral("2006-05-30");
        QCOMPARE(b.toLine(),
                 QStringLiteral("BookNo=dscs,Company=df,StartDate=2006-05-30,svrName=.,svrDB=dddddddd,"
                                "svrUser=sa,svrPass=,fsvrDB="));
    }

    // CRLF, a lone LF and a lone CR each end one line, while "\n\r" counts as two breaks and so
    // yields an empty line; a final break adds no empty line, and an empty file gives no lines at
    // all.
    void splitLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("lf no final") << QByteArray("a\nb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("lone cr") << QByteArray("a\r\rb") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("lf cr is two") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("one break") << QByteArray("\r\n") << QList<QByteArray>{""};
    }
    void splitLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(BookConfig::splitLines(bytes), lines);
    }

    // The Config.ini shipped with the program is written under a name in different letter case,
    // and is still found and read.
    void readsShippedConfig() {
        testsupport::ScratchHome home;
        QFile shipped(testsupport::sourceDir() + QStringLiteral("/stockdesk/files/Config.ini"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        home.writeFile(QStringLiteral("config.INI"), shipped.readAll()); // any letter case
        BookConfig cfg(store());
        QCOMPARE(cfg.load(), BookConfig::Status::Ok);
        QCOMPARE(cfg.books().size(), 1);
        const RecBook &demo = cfg.books().first();
        QCOMPARE(demo.BookNo, QStringLiteral("demo"));
        QCOMPARE(demo.Company, QStringLiteral("演示公司"));
        QCOMPARE(demo.SvrDB, QStringLiteral("demo"));
        const ConnectionString cs = ConnectionString::parse(cfg.connectionString(demo));
        QVERIFY(cs.isEmbedded());
        QCOMPARE(cs.database, QStringLiteral("demo"));
    }

    // Appending must leave the existing line's GBK bytes untouched, write the new line in GBK,
    // quote a company containing a blank, and end with CRLF; a fresh load then returns both books
    // in file order.
    void gbkRoundTrip() {
        testsupport::ScratchHome home;
        const QByteArray first = Gbk::encode(u"svrDB=old,COMPANY=旧公司,bookno=old,SvrName=.");
        home.writeFile(QStringLiteral("Config.ini"), first + "\r\n");
        BookConfig cfg(store());
        RecBook b = book(QStringLiteral("bl"), QStringLiteral("北岭毛纺 集团"),
                         QStringLiteral("10.0.0.5:5433"), QStringLiteral("bl2026"), QStringLiteral("sa"));
        QVERIFY2(cfg.appendBook(b, QString()), qPrintable(cfg.errorString()));

        const QByteArray bytes = home.readFile(QStringLiteral("Config.ini"));
        QVERIFY(bytes.startsWith(QByteArray(first + "\r\n"))); // the other line as it was
        QVERIFY(bytes.contains(Gbk::encode(u"\"Company=北岭毛纺 集团\"")));
        QVERIFY(bytes.endsWith("\r\n"));

        BookConfig again(store());
        QCOMPARE(again.load(), BookConfig::Status::Ok);
        QCOMPARE(again.books().size(), 2);
        QCOMPARE(again.books().at(0).Company, QStringLiteral("旧公司"));
        QCOMPARE(again.books().at(0).BookNo, QStringLiteral("old"));
        QCOMPARE(again.books().at(1), b);
    }

    // The fixed seed makes the 50 rounds repeat from run to run. Five lines give five books:
    // garbage, good, the unclosed quote, garbage after an LF-only break, and good again. The
    // unclosed quote swallows the rest of its line into BookNo, giving "broken,Company=x".
    void brokenFilesGiveWhatTheyCan() {
        testsupport::ScratchHome home;
        QRandomGenerator rng(20260101);
        for (int round = 0; round < 50; ++round) {
            // bounded(1, 400) excludes 400, so each garbage line is 1 to 399 bytes long.
            QByteArray garbage(int(rng.bounded(1, 400)), Qt::Uninitialized);
            for (char &c : garbage)
                c = char(rng.bounded(256));
            // Removing CR and LF keeps each garbage block on a single line, so the line count
            // stays fixed.
            garbage.replace('\r', 'x').replace('\n', 'y');
            const QByteArray good = Gbk::encode(u"BookNo=ok,Company=好公司,svrName=.,svrDB=ok");
            home.writeFile(QStringLiteral("Config.ini"), garbage + "\r\n" + good +
                                                             "\r\n\"BookNo=broken,Company=x\r\n" + garbage +
                                                             "\n" + good);
            BookConfig cfg(store());
            QCOMPARE(cfg.load(), BookConfig::Status::Ok);
            QCOMPARE(cfg.books().size(), 5);
            QCOMPARE(cfg.books().at(1).BookNo, QStringLiteral("ok"));
            QCOMPARE(cfg.books().at(1).Company, QStringLiteral("好公司"));
            QCOMPARE(cfg.books().at(2).BookNo, QStringLiteral("broken,Company=x"));
            QCOMPARE(cfg.books().at(4).SvrDB, QStringLiteral("ok"));
        }
    }

    // The file is made read-only for its owner beforehand; the append still succeeds, and
    // afterwards the owner can write the file.
    void readOnlyFileGetsNewLine() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=a,svrName=.,svrDB=a\r\n");
        const QString path = home.file(QStringLiteral("Config.ini"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        BookConfig cfg(store());
        QVERIFY2(cfg.appendBook(book(QStringLiteral("b"), QStringLiteral("乙")), QString()),
                 qPrintable(cfg.errorString()));
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
        QCOMPARE(cfg.books().size(), 2);
        QCOMPARE(cfg.books().at(1).BookNo, QStringLiteral("b"));
    }

    // The password passed as the separate argument goes to the store. svrPass stays empty in the
    // file and in memory even though b.SvrPass was filled, and connectionString takes the password
    // from the store.
    void newPasswordGoesToTheStore() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "");
        BookConfig cfg(store());
        const QString secret = QStringLiteral("S3cret;pw 口令");
        RecBook b = book(QStringLiteral("pg"), QStringLiteral("丙"), QStringLiteral("127.0.0.1:5432"),
                         QStringLiteral("stock"), QStringLiteral("clerk"));
        b.SvrPass = secret; // even a caller that fills it in does not get it written
        QVERIFY2(cfg.appendBook(b, secret), qPrintable(cfg.errorString()));

        const QByteArray bytes = home.readFile(QStringLiteral("Config.ini"));
        QVERIFY(bytes.contains("svrPass=,"));
        QVERIFY(!bytes.contains("S3cret"));
        QCOMPARE(cfg.books().at(0).SvrPass, QString());
        QCOMPARE(store().read(QStringLiteral("pg")), std::optional<QString>(secret));

        const ConnectionString cs = ConnectionString::parse(cfg.connectionString(cfg.books().at(0)));
        QCOMPARE(cs.password, secret);
        QCOMPARE(cs.user, QStringLiteral("clerk"));
        QCOMPARE(cs.database, QStringLiteral("stock"));
        QCOMPARE(cs.server, QStringLiteral("127.0.0.1:5432"));
        QCOMPARE(cfg.connectionString(cfg.books().at(0)),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=clerk;"
                                "Initial Catalog=stock;Data Source=127.0.0.1:5432")
                     .arg(secret));
    }

    // A password still written in an old line wins over the stored one: the store holds "stored",
    // yet the connection uses "oldpw".
    void oldLineWithPasswordKeepsWorking() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"),
                       "BookNo=old,svrName=srv,svrDB=d,svrUser=sa,svrPass=oldpw,fsvrDB=\r\n");
        PasswordStore s = store();
        QVERIFY(s.write(QStringLiteral("old"), QStringLiteral("stored")));
        BookConfig cfg(s);
        cfg.load();
        QCOMPARE(ConnectionString::parse(cfg.connectionString(cfg.books().at(0))).password,
                 QStringLiteral("oldpw"));
    }

    // Quoting lets ";" and key-like text into a value: book x puts it in the password, book y in
    // the user, while book z's "u;sa" has no blank and no "=" after the ";".
    void connectionKeysInOldLine() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"),
                       "BookNo=x,svrName=real.host,svrDB=d,\"svrPass=p;Data Source=evil.host\"\r\n"
                       "BookNo=y,svrName=real.host,svrDB=d,\"svrUser=u;User ID=other\"\r\n"
                       "BookNo=z,svrName=real.host,svrDB=d,svrUser=u;sa\r\n");
        BookConfig cfg(store());
        cfg.load();
        QCOMPARE(cfg.books().at(0).SvrPass, QStringLiteral("p;Data Source=evil.host"));
        // A password is read back whole and never names the server.
        const ConnectionString x = ConnectionString::parse(cfg.connectionString(cfg.books().at(0)));
        QCOMPARE(x.password, QStringLiteral("p;Data Source=evil.host"));
        QCOMPARE(x.server, QStringLiteral("real.host"));
        // Any other part that would not read back as written gives no connection.
        QCOMPARE(cfg.connectionString(cfg.books().at(1)), QString());
        // A ";" alone is no key and connects as given.
        QCOMPARE(ConnectionString::parse(cfg.connectionString(cfg.books().at(2))).user,
                 QStringLiteral("u;sa"));
    }

    // The garbage line and the empty line each count as a book. The list runs garbage, x, empty,
    // z, and then the appended y, giving 5. Removing index 1 drops only x's line and keeps every
    // other byte, so y moves to index 3.
    void removeBook() {
        testsupport::ScratchHome home;
        const QByteArray garbage("\xff\xfe\x01 BookNo=\x81");
        home.writeFile(QStringLiteral("Config.ini"),
                       garbage + "\r\nBookNo=x,svrName=h,svrDB=x\r\n\r\nBookNo=z\r\n");
        BookConfig cfg(store());
        QVERIFY(cfg.appendBook(book(QStringLiteral("y"), QStringLiteral("丁"), QStringLiteral("h")),
                               QStringLiteral("pwy")));
        QCOMPARE(cfg.books().size(), 5);

        QVERIFY(cfg.removeBook(1));
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")),
                 garbage + "\r\n\r\nBookNo=z\r\n" + Gbk::encode(cfg.books().at(3).toLine()) + "\r\n");
        QCOMPARE(cfg.books().size(), 4);

        QVERIFY(cfg.removeBook(3)); // the book with the stored password
        QVERIFY(!store().read(QStringLiteral("y")));
        QCOMPARE(cfg.books().size(), 3);

        // With 3 books left, index 3 and -1 are out of range; both fail, set an error and leave
        // the file unchanged.
        const QByteArray before = home.readFile(QStringLiteral("Config.ini"));
        QVERIFY(!cfg.removeBook(3));
        QVERIFY(!cfg.removeBook(-1));
        QVERIFY(!cfg.errorString().isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), before);

        for (int i = 0; i < 3; ++i)
            QVERIFY(cfg.removeBook(0));
        QCOMPARE(cfg.books().size(), 0);
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), QByteArray());
    }

    // Given the expected code, removeBook checks the line against the file as it is now, not as it
    // was listed, and refuses when the codes differ.
    void removeChecksTheListedBook() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=a\r\nBookNo=b\r\n");
        BookConfig cfg(store());
        cfg.load();
        // Someone else rewrote the file after it was listed: line 0 is no longer book "a".
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=b\r\n");
        QVERIFY(!cfg.removeBook(0, QStringLiteral("a")));
        QVERIFY(!cfg.errorString().isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), QByteArray("BookNo=b\r\n"));
        QVERIFY(cfg.removeBook(0, QStringLiteral("b")));
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), QByteArray());
    }

    // Two lines share the code "twin"; removing one keeps the stored password, because the other
    // line still uses that code.
    void removeKeepsPasswordOfSameCodeElsewhere() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=twin,svrName=a\r\nBookNo=twin,svrName=b\r\n");
        PasswordStore s = store();
        QVERIFY(s.write(QStringLiteral("twin"), QStringLiteral("pw")));
        BookConfig cfg(s);
        QVERIFY(cfg.removeBook(0));
        QCOMPARE(s.read(QStringLiteral("twin")), std::optional<QString>(QStringLiteral("pw")));
    }

    // Rows, in order: a code of blanks only, a code already listed, a company with a line break
    // that would start a new line, and a company GBK cannot encode.
    void appendRefused_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty code") << "  "
                                    << "甲"
                                    << "pw";
        QTest::newRow("code listed") << "a"
                                     << "甲"
                                     << "pw";
        QTest::newRow("line break") << "n"
                                    << "甲\r\nBookNo=evil"
                                    << "pw";
        QTest::newRow("not in gbk") << "e"
                                    << "公司😀"
                                    << "pw";
    }
    // Each refusal must leave the file bytes and the store as they were.
    void appendRefused() {
        QFETCH(QString, code);
        QFETCH(QString, company);
        QFETCH(QString, password);
        testsupport::ScratchHome home;
        const QByteArray before("BookNo=a,svrName=.\r\n");
        home.writeFile(QStringLiteral("Config.ini"), before);
        BookConfig cfg(store());
        QVERIFY(!cfg.appendBook(book(code, company, QStringLiteral("h")), password));
        QVERIFY(!cfg.errorString().isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), before);
        QVERIFY(!store().read(code));
    }

    // The existing file is 169 bytes (17 + 150 + 2), so with a second line it cannot fit under a
    // 200-byte limit, while the small password file can.
    void fullDiskLeavesFileWhole() {
        testsupport::ScratchHome home;
        const QByteArray before = "BookNo=a,Company=" + QByteArray(150, 'x') + "\r\n";
        home.writeFile(QStringLiteral("Config.ini"), before);
        BookConfig cfg(store());

        // No file may grow past 200 bytes: the store's small file fits, the new Config.ini does not.
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // SIGXFSZ is ignored so that going over the limit makes the write fail with an error
        // instead of killing the process.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 200;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool ok = cfg.appendBook(book(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("h")),
                                       QStringLiteral("pw"));
        // The limit and the handler are restored before any check, so a failing QVERIFY cannot
        // return with them still in place.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QVERIFY(cfg.errorString().contains(QStringLiteral("Config.ini")));
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), before);
        QVERIFY(!store().read(QStringLiteral("b"))); // the password went back out as well
        // No temporary or partial file is left next to Config.ini.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("Config.ini")});
    }

    // A missing file loads as Missing with no books, and an append then creates it. A directory in
    // its place loads as Failed, clears the list, names the file in the error, and makes the next
    // append fail while the directory stays.
    void missingAndUnreadableFile() {
        testsupport::ScratchHome home;
        BookConfig cfg(store());
        QCOMPARE(cfg.load(), BookConfig::Status::Missing);
        QVERIFY(cfg.books().isEmpty());
        QVERIFY(cfg.appendBook(book(QStringLiteral("n"), QStringLiteral("新")), QString()));
        QCOMPARE(cfg.books().size(), 1);

        QVERIFY(QFile::remove(home.file(QStringLiteral("Config.ini"))));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Config.ini")));
        QCOMPARE(cfg.load(), BookConfig::Status::Failed);
        QVERIFY(cfg.books().isEmpty());
        QVERIFY(cfg.errorString().contains(QStringLiteral("Config.ini")));
        QVERIFY(!cfg.appendBook(book(QStringLiteral("m"), QStringLiteral("新")), QString()));
        QVERIFY(QFileInfo(home.file(QStringLiteral("Config.ini"))).isDir());
    }
};

// Runs the tests with a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestBookConfig)
#include "tst_bookconfig.moc"
