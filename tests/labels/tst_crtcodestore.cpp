// The barcode store on both engines: serial blocks from counter 5 and the record of printed
// barcodes, with a refusal in the middle of a batch.
#include "crtcodestore.h"
#include "labelfixture.h"
#include "noglobalmodule.h"
#include "testbook.h"

#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace labelfixture;

namespace {

// One data row per engine that testsupport::engines lists, tagged with the engine's name.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// The serial counter is AuthorNum of tabAuthor row 5; -1 when that row is missing.
qint64 counter(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    q.exec(u"SELECT AuthorNum FROM tabAuthor WHERE ID = 5"_s);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Expected serials: seven digits with leading zeros, counting from `from` and wrapping modulo
// 10000000. For example, serials(9999999, 3) gives 9999999, 0000000, 0000001.
QStringList serials(qint64 from, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << u"%1"_s.arg((from + i) % 10000000, 7, 10, QLatin1Char('0'));
    return out;
}

} // namespace

class TestCrtCodeStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serialsAreOneBlock_data();
    void serialsAreOneBlock();
    void twoWorkstationsNeverShareASerial_data() { addEngineRows(); }
    void twoWorkstationsNeverShareASerial();
    void recordKeepsTheOrder_data();
    void recordKeepsTheOrder();
    void refusalKeepsThoseBefore_data();
    void refusalKeepsThoseBefore();
};

// start is the counter before the call, and the serials begin at start + 1. "wraps" from 9999998
// gives 9999999, 0000000, 0000001, 0000002. "second lap" from 19999999 gives 0000000 and 0000001.
// The counter itself keeps counting past 9999999.
void TestCrtCodeStore::serialsAreOneBlock_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("count");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" new book"_s)) << e << qint64(0) << 3;
        QTest::newRow(qPrintable(e + u" wraps after 9999999"_s)) << e << qint64(9999998) << 4;
        QTest::newRow(qPrintable(e + u" second lap"_s)) << e << qint64(19999999) << 2;
        QTest::newRow(qPrintable(e + u" one"_s)) << e << qint64(41) << 1;
    }
}

void TestCrtCodeStore::serialsAreOneBlock() {
    QFETCH(QString, engine);
    QFETCH(qint64, start);
    QFETCH(int, count);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    NoGlobalModule noGlobal;
    QVERIFY(exec(book.dm(), u"UPDATE tabAuthor SET AuthorNum = %1 WHERE ID = 5"_s.arg(start)));
    CrtCodeStore store(*book.dm());
    QStringList out;
    QString error;
    QVERIFY2(store.takeSerials(count, &out, &error), qPrintable(error));
    QCOMPARE(out, serials(start + 1, count));
    // The counter advances by the count taken. A request for zero leaves it where it is, and out
    // ends up empty.
    QCOMPARE(counter(book.dm()), start + count);
    QVERIFY(store.takeSerials(0, &out, &error));
    QVERIFY(out.isEmpty());
    QCOMPARE(counter(book.dm()), start + count);
}

// Two connections to one book take blocks in turn. The blocks follow one another with no gap or
// overlap: 1–5, 6–8, 9–10.
void TestCrtCodeStore::twoWorkstationsNeverShareASerial() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic other;
    QVERIFY(other.ConnectDB(book.connString()));
    CrtCodeStore here(*book.dm()), there(other);
    QStringList a, b, c;
    QString error;
    QVERIFY2(here.takeSerials(5, &a, &error), qPrintable(error));
    QVERIFY2(there.takeSerials(3, &b, &error), qPrintable(error));
    QVERIFY2(here.takeSerials(2, &c, &error), qPrintable(error));
    QCOMPARE(a + b + c, serials(1, 10));
    other.CloseDB();
}

void TestCrtCodeStore::recordKeepsTheOrder_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("count");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" one"_s)) << e << 1;
        QTest::newRow(qPrintable(e + u" over one statement's rows"_s)) << e << 1203;
    }
}

// record returns how many codes it stored and keeps their order, both across the wrap after
// 9999999 and for 1203 codes. An empty list stores nothing, and no transaction stays open
// afterwards.
void TestCrtCodeStore::recordKeepsTheOrder() {
    QFETCH(QString, engine);
    QFETCH(int, count);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    const QStringList codes = serials(9999990, count);
    QString error;
    QCOMPARE(CrtCodeStore(*book.dm()).record(codes, &error), count);
    QVERIFY(error.isEmpty());
    QCOMPARE(recorded(book.dm()), codes);
    QCOMPARE(CrtCodeStore(*book.dm()).record({}, &error), 0);
    QVERIFY(!book.dm()->InTransaction());
}

// refused is the index of the code the trigger rejects among serials 0000001 onward; the last row
// puts it deep in a batch of 1100.
void TestCrtCodeStore::refusalKeepsThoseBefore_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("refused");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" first"_s)) << e << 5 << 0;
        QTest::newRow(qPrintable(e + u" middle"_s)) << e << 5 << 3;
        QTest::newRow(qPrintable(e + u" last"_s)) << e << 5 << 4;
        QTest::newRow(qPrintable(e + u" in a later statement"_s)) << e << 1100 << 777;
    }
}

void TestCrtCodeStore::refusalKeepsThoseBefore() {
    QFETCH(QString, engine);
    QFETCH(int, count);
    QFETCH(int, refused);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    const QStringList codes = serials(1, count);
    QVERIFY(refuseInsertOf(book.dm(), codes.at(refused), book.isPostgres()));
    QString error;
    // record returns how many codes were stored before the refused one. Those rows stay in
    // tabCrtCode, the error carries the trigger's message, and no transaction is left open.
    QCOMPARE(CrtCodeStore(*book.dm()).record(codes, &error), refused);
    QVERIFY2(error.contains(u"refused "_s + codes.at(refused)), qPrintable(error));
    QCOMPARE(recorded(book.dm()), codes.mid(0, refused));
    QVERIFY(!book.dm()->InTransaction());
    // The connection goes on working.
    QCOMPARE(CrtCodeStore(*book.dm()).record({u"X1"_s}, &error), 1);
}

QTEST_MAIN(TestCrtCodeStore)
#include "tst_crtcodestore.moc"
