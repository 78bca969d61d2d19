// "stockdesk --check-book <code>" as a process: it opens the book of that code from Config.ini of
// its program folder, prints each finding and the count, and tells by its exit code whether the
// book agrees (0), has findings (1) or could not be checked (2). No display is needed.
#include "bookcheckfixture.h"
#include "gbk.h"
#include "passwordstore.h"
#include "recbook.h"
#include "testbook.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    int exitCode = -1;
    QStringList out; // stdout lines
    QString err;
};

// The program with the scratch folder as its program folder, no display, no session bus (the book
// passwords then come from the file store under `configHome`).
Outcome checkBook(const QString &home, const QStringList &args, const QString &configHome = QString()) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"STOCKDESK_HOME"_s, home);
    for (const QString &name :
         {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        env.remove(name);
    if (!configHome.isEmpty())
        env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    program.setProcessEnvironment(env);
    program.start(testsupport::binDir() + u"/stockdesk"_s, args);
    Outcome o;
    if (!program.waitForStarted(10000))
        return o;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        o.err = u"did not end"_s;
        return o;
    }
    if (program.exitStatus() != QProcess::NormalExit) {
        o.err = u"crashed: "_s + QString::fromUtf8(program.readAllStandardError());
        return o;
    }
    o.exitCode = program.exitCode();
    o.out = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    o.err = QString::fromUtf8(program.readAllStandardError());
    return o;
}

// Config.ini of the program folder with the books' lines, GBK as the program writes it.
void writeConfig(testsupport::ScratchHome &home, const QList<RecBook> &books) {
    QStringList lines;
    for (const RecBook &b : books)
        lines << b.toLine();
    home.writeFile(u"Config.ini"_s, kit::Gbk::encode(QString(lines.join(u"\r\n"_s) + u"\r\n"_s)));
}

RecBook embeddedBook(const QString &code, const QString &database) {
    RecBook b;
    b.BookNo = code;
    b.Company = u"测试公司"_s;
    b.StartDate = u"2026-01-01"_s;
    b.SvrName = u"."_s;
    b.SvrDB = database;
    return b;
}

const QString kA1 = u"条码 A1 不在库存中，但最后的单据 入库单 RK-1 已将其存入仓库“主仓库”"_s;
const QString kA4 = u"条码 A4 已被订单 DD-1 订下，但它在仓库“主仓库”的库存中没有标记为已订"_s;

} // namespace

class TestCheckBookCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksTheBookOfTheCode_data();
    void checksTheBookOfTheCode();
    void bookThatCannotBeChecked_data();
    void bookThatCannotBeChecked();
};

void TestCheckBookCommand::checksTheBookOfTheCode_data() {
    bookcheckfixture::addEngineRows();
}

void TestCheckBookCommand::checksTheBookOfTheCode() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QString error;
    QVERIFY2(bookcheckfixture::run(book.dm(), bookcheckfixture::consistentBook(), &error), qPrintable(error));

    // The book is the second line; the first names another book.
    RecBook other = embeddedBook(u"demo"_s, u"demo"_s);
    RecBook mine = embeddedBook(u"b2"_s, book.dbName());
    testsupport::ScratchHome config; // the user's configuration folder of the process
    if (book.isPostgres()) {
        // A server book as the book dialog writes it: the line without its password, the password in
        // the protected store under the book's code (the file store: the process has no session bus).
        mine.SvrName = testsupport::pgServer();
        mine.SvrUser = testsupport::pgUser();
        PasswordStore store(PasswordStore::Backend::File, config.path() + u"Invenza/bookpasswords"_s);
        QVERIFY2(store.write(mine.BookNo,
                             testsupport::pgPassword().isEmpty() ? u"unused"_s : testsupport::pgPassword()),
                 qPrintable(store.errorString()));
    }
    writeConfig(book.home(), {other, mine});

    Outcome o = checkBook(book.home().path(), {u"--check-book"_s, u"b2"_s}, config.path());
    QVERIFY2(o.exitCode == 0, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    QCOMPARE(o.out, QStringList{u"帐套检查没有发现问题。"_s});
    QVERIFY2(o.err.isEmpty(), qPrintable(o.err));

    QVERIFY2(bookcheckfixture::run(book.dm(),
                                   {u"DELETE FROM tabStorage WHERE BarRecNo = 'A1'"_s,
                                    u"UPDATE tabStorage SET isState = 0 WHERE BarRecNo = 'A4'"_s},
                                   &error),
             qPrintable(error));
    o = checkBook(book.home().path(), {u"--check-book"_s, u"b2"_s}, config.path());
    QVERIFY2(o.exitCode == 1, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    QCOMPARE(o.out, (QStringList{kA1, kA4, u"共 2 项问题"_s}));
    QVERIFY2(o.err.isEmpty(), qPrintable(o.err));
}

void TestCheckBookCommand::bookThatCannotBeChecked_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("config");    // Config.ini is there
    QTest::addColumn<QString>("breaks"); // a statement that breaks the book; empty: none
    QTest::addColumn<QString>("says");   // what stderr says
    QTest::newRow("no code") << QStringList{u"--check-book"_s} << true << QString() << u"用法"_s;
    QTest::newRow("no Config.ini") << QStringList{u"--check-book"_s, u"b1"_s} << false << QString()
                                   << u"找不到帐套配置文件"_s;
    QTest::newRow("unknown code") << QStringList{u"--check-book"_s, u"b9"_s} << true << QString()
                                  << u"没有代号为 b9 的帐套"_s;
    QTest::newRow("book file missing")
        << QStringList{u"--check-book"_s, u"gone"_s} << true << QString() << u"不存在"_s;
    QTest::newRow("statement fails") << QStringList{u"--check-book"_s, u"b1"_s} << true
                                     << u"DROP TABLE TabIntro"_s << u"帐套检查没有完成"_s;
}

// Exit code 2 with the reason on stderr; nothing is made where a book is missing.
void TestCheckBookCommand::bookThatCannotBeChecked() {
    QFETCH(QStringList, args);
    QFETCH(bool, config);
    QFETCH(QString, breaks);
    QFETCH(QString, says);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    if (config)
        writeConfig(book.home(), {embeddedBook(u"b1"_s, book.dbName()), embeddedBook(u"gone"_s, u"gone"_s)});
    QString error;
    if (!breaks.isEmpty())
        QVERIFY2(bookcheckfixture::run(book.dm(), {breaks}, &error), qPrintable(error));
    const Outcome o = checkBook(book.home().path(), args);
    QVERIFY2(o.exitCode == 2, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    QVERIFY2(o.err.contains(says), qPrintable(o.err));
    QVERIFY(!QFileInfo::exists(book.home().file(u"Books/gone.sqlite"_s)));
}

QTEST_GUILESS_MAIN(TestCheckBookCommand)
#include "tst_checkbookcommand.moc"
