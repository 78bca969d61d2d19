// stockdesk-admin as a process, as a script or a timer runs it: no display, no terminal, the
// books of Config.ini of its program folder, server passwords from the file store.
#include "gbk.h"
#include "passwordstore.h"
#include "recbook.h"
#include "sheetreader.h"
#include "testbook.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program in its own session (no controlling terminal, so it can ask nothing).
Outcome admin(const QString &home, const QString &configHome, const QStringList &args) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"STOCKDESK_HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    for (const QString &name :
         {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        env.remove(name);
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([] { ::setsid(); });
    program.start(testsupport::binDir() + u"/stockdesk-admin"_s, args);
    Outcome o;
    if (!program.waitForStarted(10000) || !program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        o.err = u"did not run to its end"_s;
        return o;
    }
    o.out = QString::fromUtf8(program.readAllStandardOutput());
    o.err = QString::fromUtf8(program.readAllStandardError());
    if (program.exitStatus() == QProcess::NormalExit)
        o.exitCode = program.exitCode();
    return o;
}

// Config.ini naming the test's book under `code`; a server book's password goes to the file
// store under the configuration folder, as the book dialog keeps it.
bool configure(TestBook &book, const QString &code, const QString &configHome) {
    RecBook b;
    b.BookNo = code;
    b.Company = u"测试公司"_s;
    b.StartDate = u"2026-01-01"_s;
    b.SvrName = u"."_s;
    b.SvrDB = book.dbName();
    if (book.isPostgres()) {
        b.SvrName = testsupport::pgServer();
        b.SvrUser = testsupport::pgUser();
        PasswordStore store(PasswordStore::Backend::File, configHome + u"Invenza/bookpasswords"_s);
        if (!store.write(code, testsupport::pgPassword().isEmpty() ? u"unused"_s : testsupport::pgPassword()))
            return false;
    }
    book.home().writeFile(u"Config.ini"_s, kit::Gbk::encode(QString(b.toLine() + u"\r\n"_s)));
    return true;
}

// The products of the book, read on a connection of its own (a restore on a server ends the
// test's own session).
QStringList products(const TestBook &book) {
    TdmPublic dm;
    if (!dm.ConnectDB(book.connString()))
        return {u"<cannot connect: "_s + dm.lastError() + u'>'};
    QSqlQuery q = dm.storeQuery();
    QString error;
    QStringList names;
    if (!dm.run(q, u"SELECT ProductNO FROM tabProduct ORDER BY ProductNO"_s, {}, &error))
        return {u"<"_s + error + u'>'};
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool addProduct(const TestBook &book, const QString &code) {
    QSqlQuery q = book.dm()->storeQuery();
    QString error;
    return book.dm()->run(q, u"INSERT INTO tabProduct (ProductNO, ProductName) VALUES (?, ?)"_s,
                          {code, u"线轴"_s}, &error);
}

// The user's configuration folder of the process (a ScratchHome would move the program folder).
class ConfigHome {
public:
    QString path() const { return dir_.path() + u'/'; }

private:
    QTemporaryDir dir_;
};

} // namespace

class TestStockdeskAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupAndRestore_data() { addEngines(); }
    void backupAndRestore();
    void foreignBackupRefused_data() { addEngines(); }
    void foreignBackupRefused();
    void checkImportExport_data() { addEngines(); }
    void checkImportExport();
    void usageAndBooks();

private:
    static void addEngines() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
};

// A nightly backup and a restore from it: the book is as it was at the backup. Without --yes a
// restore asks, and with no terminal to ask on it leaves the book alone.
void TestStockdeskAdmin::backupAndRestore() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    ConfigHome config;
    QVERIFY(configure(book, u"b1"_s, config.path()));
    QVERIFY(addProduct(book, u"P-BEFORE"_s));

    Outcome o = admin(book.home().path(), config.path(), {u"backup"_s, u"b1"_s});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    const QString file = o.out.trimmed();
    QVERIFY2(
        file.endsWith(u"/HistoryDB/bakb1-"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".BAK"_s),
        qPrintable(file));
    QVERIFY(QFileInfo(file).size() > 0);
    // Today's file is there: replacing it needs --yes.
    o = admin(book.home().path(), config.path(), {u"backup"_s, u"b1"_s});
    QCOMPARE(o.exitCode, 4);
    QVERIFY2(o.err.contains(u"已存在"_s), qPrintable(o.err));
    o = admin(book.home().path(), config.path(), {u"backup"_s, u"b1"_s, u"--yes"_s});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));

    QVERIFY(addProduct(book, u"P-AFTER"_s));
    // An embedded book is restored only while no other program holds it open.
    book.dm()->CloseDB();
    o = admin(book.home().path(), config.path(), {u"restore"_s, u"b1"_s, file});
    QCOMPARE(o.exitCode, 4);
    QCOMPARE(products(book), (QStringList{u"P-AFTER"_s, u"P-BEFORE"_s}));

    o = admin(book.home().path(), config.path(), {u"restore"_s, u"b1"_s, file, u"--yes"_s});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QCOMPARE(products(book), QStringList{u"P-BEFORE"_s});
}

// A backup of another book is refused with exit code 3, and the book is untouched.
void TestStockdeskAdmin::foreignBackupRefused() {
    QFETCH(QString, engine);
    ConfigHome config;
    TestBook other(engine);
    QVERIFY2(other.ok(), qPrintable(other.error()));
    QVERIFY(configure(other, u"b2"_s, config.path()));
    QVERIFY(addProduct(other, u"P-OTHER"_s));
    Outcome o = admin(other.home().path(), config.path(), {u"backup"_s, u"b2"_s});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    const QString foreign = o.out.trimmed();

    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QVERIFY(configure(book, u"b1"_s, config.path()));
    QVERIFY(addProduct(book, u"P-MINE"_s));
    o = admin(book.home().path(), config.path(), {u"restore"_s, u"b1"_s, foreign, u"--yes"_s});
    QVERIFY2(o.exitCode == 3, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    QVERIFY2(!o.err.trimmed().isEmpty(), "the refusal is said");
    QCOMPARE(products(book), QStringList{u"P-MINE"_s});

    // Not a backup at all.
    book.home().writeFile(u"junk.BAK"_s, "not a backup");
    o = admin(book.home().path(), config.path(),
              {u"restore"_s, u"b1"_s, book.home().file(u"junk.BAK"_s), u"--yes"_s});
    QVERIFY2(o.exitCode == 3, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    QCOMPARE(products(book), QStringList{u"P-MINE"_s});
}

// The book check, a product import from the shipped fixture and the stock exported to a
// workbook that reads back.
void TestStockdeskAdmin::checkImportExport() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    ConfigHome config;
    QVERIFY(configure(book, u"b1"_s, config.path()));

    Outcome o = admin(book.home().path(), config.path(), {u"check"_s, u"b1"_s});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QVERIFY(o.out.contains(u"帐套检查没有发现问题"_s));

    const QString workbook = testsupport::sourceDir() + u"/tests/masterdata/fixtures/products.xlsx"_s;
    // The fixture repeats one barcode: that row is refused, the others are imported.
    o = admin(book.home().path(), config.path(), {u"import-products"_s, u"b1"_s, workbook});
    QVERIFY2(o.exitCode == 1, qPrintable(o.out + o.err));
    QVERIFY2(o.out.contains(u"导入 3 行，已登记而拒收 1 行"_s), qPrintable(o.out));
    const int imported = int(products(book).size());
    QCOMPARE(imported, 3);
    // The same file again: every row is registered already.
    o = admin(book.home().path(), config.path(), {u"import-products"_s, u"b1"_s, workbook});
    QVERIFY2(o.exitCode == 1, qPrintable(o.out + o.err));
    QCOMPARE(products(book).size(), imported);

    QSqlQuery q = book.dm()->storeQuery();
    QString error;
    QVERIFY2(book.dm()->run(q,
                            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, isState) "
                            "SELECT ProductNO, 1, ID, 1, 0 FROM tabProduct"_s,
                            {}, &error),
             qPrintable(error));
    const QString xlsx = book.home().file(u"stock.xlsx"_s);
    o = admin(book.home().path(), config.path(), {u"export-stock"_s, u"b1"_s, xlsx});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QString why;
    auto sheet = SheetReader::forFile(xlsx, &why);
    QVERIFY2(sheet, qPrintable(why));
    QVERIFY2(sheet->read(xlsx, 12), qPrintable(sheet->error()));
    QCOMPARE(sheet->rowCount(), imported + 1); // the header row and one row an item
    QCOMPARE(sheet->cell(0, 1), u"条形码"_s);
    QVERIFY(!QFileInfo::exists(xlsx + u".part"_s));
}

void TestStockdeskAdmin::usageAndBooks() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    ConfigHome config;
    QVERIFY(configure(book, u"b1"_s, config.path()));
    Outcome o = admin(book.home().path(), config.path(), {});
    QCOMPARE(o.exitCode, 64);
    QVERIFY(o.err.contains(u"用法"_s));
    o = admin(book.home().path(), config.path(), {u"restore"_s, u"b1"_s});
    QCOMPARE(o.exitCode, 64);
    o = admin(book.home().path(), config.path(), {u"--version"_s});
    QCOMPARE(o.exitCode, 0);
    QVERIFY(o.out.startsWith(u"stockdesk-admin "_s));
    o = admin(book.home().path(), config.path(), {u"books"_s});
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.startsWith(u"b1\t测试公司\t"_s), qPrintable(o.out));
    o = admin(book.home().path(), config.path(), {u"check"_s, u"b9"_s});
    QCOMPARE(o.exitCode, 2);
    QVERIFY(o.err.contains(u"没有代号为 b9 的帐套"_s));
}

QTEST_GUILESS_MAIN(TestStockdeskAdmin)
#include "tst_stockdeskadmin.moc"
