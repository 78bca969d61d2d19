/*
 * Tests the counter helpers that make bill numbers, whole numbers and barcode serials from
 * tabAuthor rows. The formatting checks (billNo, serialText) need no database. Every other test
 * runs once per engine on a fresh TestBook. The same executable also serves as its own helper:
 * main looks for kTakeSwitch and runs takeCounters, so twoWorkstationsNeverShareAValue can start
 * two copies against one book and check that the three counters never hand out one value twice.
 * init and cleanup give each test function a new RecordingMessageService, so messages_->shown only
 * holds what that test produced.
 */
#include "testbook.h"

#include "counters.h"
#include "messageservice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QtTest>

#include <cstdio>

namespace {

// The first argument that makes main run takeCounters instead of the tests; the parent passes this
// same constant to its children.
const char kTakeSwitch[] = "--take-counters";
// A date in 2031, a year the fresh book has no counter row for (firstProposalOfAYear checks that).
// The helper uses it too, so both children share the counter 7 row of 2031.
const QDate kDate(2031, 5, 6);

// One data row per engine, so each database test runs on every engine testsupport::engines()
// names.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// AuthorNum of one counter row; -1 when the row is missing.
int authorNum(TdmPublic *dm, int id, const QString &year) {
    // -1 covers both a failed query and a missing row, so a test can tell "no row" apart from a
    // row holding 0.
    if (!dm->ExecCom2("SELECT AuthorNum FROM tabAuthor WHERE ID = ? AND YearNo = ?", 1, {id, year}) ||
        !dm->qryCom2().next())
        return -1;
    return dm->qryCom2().value(0).toInt();
}

// Counts the rows of one counter over all years; -1 when the query fails.
int rows(TdmPublic *dm, int id) {
    if (!dm->ExecCom2("SELECT COUNT(*) FROM tabAuthor WHERE ID = ?", 1, {id}) || !dm->qryCom2().next())
        return -1;
    return dm->qryCom2().value(0).toInt();
}

// The helper process: takes `count` values of counters 2, 5 and 7 on its own connection, once
// the parent says "go", and prints each as "<counter> <value>".
int takeCounters(int argc, char **argv) {
    // The application object is made before ConnectDB, as Qt's SQL layer expects one to exist.
    QCoreApplication app(argc, argv);
    // Records what the counters would show, so that a failure below can print the texts on stderr
    // for the parent's QVERIFY2.
    RecordingMessageService messages;
    // Needs the switch, the connection string and the count. Exit code 2 marks a bad call; 1 marks
    // a failed connection or take.
    if (argc < 4)
        return 2;
    const QString conn = QString::fromUtf8(argv[2]);
    const int count = QString::fromLatin1(argv[3]).toInt();
    TdmPublic dm;
    if (!dm.ConnectDB(conn)) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    // Blocks until the parent writes a line, so both children start taking at the same moment. Any
    // line will do; end of input gives 1.
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    QTextStream out(stdout);
    // Each pass takes one value of each counter. The "<counter> <value>" lines are split on
    // newline and then on a blank by the parent.
    for (int i = 0; i < count; ++i) {
        const QString whole = Counters::NextWholeNo(&dm);
        const QString serial = Counters::NextBarcodeSerial(&dm);
        // Order numbers are used up on each call (orderFormsUseUpTheirNumbers), unlike the
        // stock-in and stock-out proposals, so they can be raced here.
        const QString order = Counters::MakeBillNo(Counters::Order, kDate, &dm);
        if (whole.isEmpty() || serial.isEmpty() || order.isEmpty()) {
            std::fprintf(stderr, "take failed: %s\n", qPrintable(messages.texts().join(u'\n')));
            return 1;
        }
        out << "2 " << whole << "\n5 " << serial << "\n7 " << order << '\n';
    }
    // Flushed before exit, so the parent reads every line.
    out.flush();
    return 0;
}

} // namespace

class TstCounters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh recorder per test function keeps one test's messages out of the next one's checks.
    void init() { messages_ = std::make_unique<RecordingMessageService>(); }
    void cleanup() { messages_.reset(); }

    void billNumbers_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("year");
        QTest::addColumn<qint64>("sequence");
        QTest::addColumn<QString>("expected");
        // Id 0 gives "RK-" and ids 1 and 7 give "CK-". The sequence is zero-padded to five digits:
        // 42 becomes "00042".
        QTest::newRow("stock-in") << 0 << "2006" << qint64(1) << "RK-2006-00001";
        QTest::newRow("stock-out") << 1 << "2006" << qint64(42) << "CK-2006-00042";
        QTest::newRow("order") << 7 << "2026" << qint64(12345) << "CK-2026-12345";
        QTest::newRow("last-five-digit") << 0 << "2026" << qint64(99999) << "RK-2026-99999";
        // Cutting to five digits would repeat "RK-2026-10000"; the number grows a digit instead.
        QTest::newRow("past-five-digits") << 0 << "2026" << qint64(100000) << "RK-2026-100000";
    }
    // Pure formatting: no book or counter row is involved.
    void billNumbers() {
        QFETCH(int, id);
        QFETCH(QString, year);
        QFETCH(qint64, sequence);
        QFETCH(QString, expected);
        QCOMPARE(Counters::billNo(id, year, sequence), expected);
    }

    // Seven digits, with the value taken modulo 10,000,000: 10000000 becomes "0000000" and
    // 10000001 becomes "0000001".
    void barcodeSerialText_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << qint64(1) << "0000001";
        QTest::newRow("last") << qint64(9999999) << "9999999";
        QTest::newRow("wraps") << qint64(10000000) << "0000000";
        QTest::newRow("after-wrap") << qint64(10000001) << "0000001";
    }
    void barcodeSerialText() {
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        QCOMPARE(Counters::serialText(value), expected);
    }

    void firstProposalOfAYear_data() { addEngineRows(); }
    void firstProposalOfAYear() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // No 2031 row exists before the first proposal.
        QCOMPARE(authorNum(dm, 0, "2031"), -1);
        // The proposal creates the year's row with AuthorNum 0 and shows AuthorNum + 1.
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, kDate, dm), QStringLiteral("RK-2031-00001"));
        QCOMPARE(authorNum(dm, 0, "2031"), 0);
        // Stock-in and stock-out numbers only propose: asking again shows the same number.
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, kDate, dm), QStringLiteral("RK-2031-00001"));
        // Two rows: the seeded 2005 row and the new 2031 one. The second proposal added no third
        // row.
        QCOMPARE(rows(dm, 0), 2);
        QCOMPARE(Counters::MakeBillNo(Counters::StockOut, kDate, dm), QStringLiteral("CK-2031-00001"));
        QCOMPARE(authorNum(dm, 1, "2031"), 0);
        // The seeded year keeps counting where it is.
        QVERIFY(dm->ExecCom2("UPDATE tabAuthor SET AuthorNum = 41 WHERE ID = 0 AND YearNo = '2005'", 0));
        // The seeded 2005 row was set to 41, so the proposal is 41 + 1 = 42.
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, QDate(2005, 12, 31), dm),
                 QStringLiteral("RK-2005-00042"));
        // A successful proposal shows no message.
        QVERIFY(messages_->shown.isEmpty());
    }

    void orderFormsUseUpTheirNumbers_data() { addEngineRows(); }
    void orderFormsUseUpTheirNumbers() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // Each Order call raises its row: three calls give 1, 2 and 3, leaving AuthorNum 3 in a
        // single row.
        QCOMPARE(Counters::MakeBillNo(Counters::Order, kDate, dm), QStringLiteral("CK-2031-00001"));
        QCOMPARE(Counters::MakeBillNo(Counters::Order, kDate, dm), QStringLiteral("CK-2031-00002"));
        QCOMPARE(Counters::MakeBillNo(Counters::Order, kDate, dm), QStringLiteral("CK-2031-00003"));
        QCOMPARE(authorNum(dm, 7, "2031"), 3);
        QCOMPARE(rows(dm, 7), 1);
        // Separate from the stock-out counter, though both read "CK-".
        QCOMPARE(Counters::MakeBillNo(Counters::StockOut, kDate, dm), QStringLiteral("CK-2031-00001"));
    }

    void takingPerYearCounters_data() { addEngineRows(); }
    void takingPerYearCounters() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, kDate, dm), QStringLiteral("RK-2031-00001"));
        // Taking raises the row the proposal made from 0 to 1, so the next proposal is 2.
        QVERIFY(Counters::TakeYearCounter(Counters::StockIn, kDate, dm));
        QCOMPARE(authorNum(dm, 0, "2031"), 1);
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, kDate, dm), QStringLiteral("RK-2031-00002"));

        // The date moved to another year before saving: that year's row is raised, when it exists.
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, QDate(2032, 1, 1), dm),
                 QStringLiteral("RK-2032-00001"));
        // The year comes from the date passed to TakeYearCounter. Here that is the 2032 row the
        // proposal above created; 2031 stays at 1.
        QVERIFY(Counters::TakeYearCounter(Counters::StockIn, QDate(2032, 2, 3), dm));
        QCOMPARE(authorNum(dm, 0, "2032"), 1);
        QCOMPARE(authorNum(dm, 0, "2031"), 1);

        // No row for the year: nothing changes and nothing is created.
        QVERIFY(Counters::TakeYearCounter(Counters::StockIn, QDate(2040, 1, 1), dm));
        // The year without a row still reads -1 after the take that succeeded.
        QCOMPARE(authorNum(dm, 0, "2040"), -1);
        // Counters 3 and 4 have no 2031 row. Taking still succeeds and leaves only their seeded
        // rows.
        QVERIFY(Counters::TakeYearCounter(Counters::ProductionReturn, kDate, dm));
        QVERIFY(Counters::TakeYearCounter(Counters::ProductionRequisition, kDate, dm));
        QCOMPARE(rows(dm, 3), 1);
        QCOMPARE(rows(dm, 4), 1);
        // The seeded rows count for 2005.
        QVERIFY(Counters::TakeYearCounter(Counters::ProductionReturn, QDate(2005, 6, 1), dm));
        // Counters 3 and 4 are separate: raising 3 in 2005 leaves 4 at 0.
        QCOMPARE(authorNum(dm, 3, "2005"), 1);
        QCOMPARE(authorNum(dm, 4, "2005"), 0);
        QVERIFY(messages_->shown.isEmpty());
    }

    void wholeNumbersAndBarcodeSerials_data() { addEngineRows(); }
    void wholeNumbersAndBarcodeSerials() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // Whole numbers take no date. They count in counter 2's seeded 2005 row, starting from 0
        // in a fresh book.
        QCOMPARE(Counters::NextWholeNo(dm), QStringLiteral("1"));
        QCOMPARE(Counters::NextWholeNo(dm), QStringLiteral("2"));
        QCOMPARE(authorNum(dm, 2, "2005"), 2);
        QCOMPARE(Counters::NextBarcodeSerial(dm), QStringLiteral("0000001"));
        // Counter 5 is put one step below the seven-digit limit: the next values are 9999999, then
        // 0000000 after the wrap, then 0000001.
        QVERIFY(dm->ExecCom2("UPDATE tabAuthor SET AuthorNum = 9999998 WHERE ID = 5", 0));
        QCOMPARE(Counters::NextBarcodeSerial(dm), QStringLiteral("9999999"));
        QCOMPARE(Counters::NextBarcodeSerial(dm), QStringLiteral("0000000"));
        QCOMPARE(Counters::NextBarcodeSerial(dm), QStringLiteral("0000001"));
        // Taking serials leaves the whole-number counter at 2.
        QCOMPARE(authorNum(dm, 2, "2005"), 2);
        // Inside a save that is rolled back, the serial is given back with the rest.
        {
            // Leaving this block without committing rolls the save back. The test then expects the
            // whole number 3 to be handed out again.
            SaveTransaction save(dm);
            QVERIFY(save.started());
            QCOMPARE(Counters::NextWholeNo(dm), QStringLiteral("3"));
        }
        QCOMPARE(Counters::NextWholeNo(dm), QStringLiteral("3"));
        QVERIFY(messages_->shown.isEmpty());
    }

    void failureIsReported_data() { addEngineRows(); }
    void failureIsReported() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // With the table gone, every call must fail: empty text from the three makers and false
        // from TakeYearCounter.
        QVERIFY(dm->ExecCom2("DROP TABLE tabAuthor", 0));
        QCOMPARE(Counters::MakeBillNo(Counters::StockIn, kDate, dm), QString());
        QCOMPARE(Counters::NextWholeNo(dm), QString());
        QCOMPARE(Counters::NextBarcodeSerial(dm), QString());
        QVERIFY(!Counters::TakeYearCounter(Counters::StockIn, kDate, dm));
        // The caller says so: the counters show nothing and leave the engine's reason.
        QVERIFY(messages_->shown.isEmpty());
        // The engine's reason is still held by the data module after the failures.
        QVERIFY(!dm->lastError().isEmpty());

        // A counter row gone (a cleared book): no value is made up.
        messages_->clear();
        // The table comes back empty, so counters 2 and 5 have no row. The makers return empty
        // text rather than starting again from 1.
        QVERIFY(dm->ExecCom2(
            "CREATE TABLE tabAuthor (ID integer NOT NULL, AuthorNum integer, YearNo varchar(50))", 0));
        QCOMPARE(Counters::NextWholeNo(dm), QString());
        QCOMPARE(Counters::NextBarcodeSerial(dm), QString());
    }

    void twoWorkstationsNeverShareAValue_data() { addEngineRows(); }
    void twoWorkstationsNeverShareAValue() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // Each child takes 1000 values of each counter: 2000 per counter in all.
        const int perProcess = 1000;
        QProcess a, b;
        QElapsedTimer timer;
        for (QProcess *p : {&a, &b}) {
            // Runs this same executable with the switch, the book's connection string and the
            // count. Each child opens its own connection.
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kTakeSwitch), book.connString(), QString::number(perProcess)});
            QVERIFY(p->waitForStarted());
        }
        // Started only after both children run, so the logged time covers just the taking.
        timer.start();
        // Both must have their "go" before either is waited for, or they would run one after the other.
        for (QProcess *p : {&a, &b})
            p->write("go\n");
        // Both "go" lines are surely delivered before the parent starts waiting for either child
        // to finish.
        for (QProcess *p : {&a, &b})
            QVERIFY(p->waitForBytesWritten());
        QMap<QString, QStringList> values;
        for (QProcess *p : {&a, &b}) {
            // Up to 50 seconds per child. A child that exits non-zero fails with its stderr text.
            QVERIFY(p->waitForFinished(50000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            // Lines that do not split into exactly two fields, such as the empty tail after the
            // last newline, are skipped.
            const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                const QList<QByteArray> f = line.trimmed().split(' ');
                if (f.size() == 2)
                    values[QString::fromLatin1(f[0])] << QString::fromLatin1(f[1]);
            }
        }
        // Logs the time for 3 × 2 × 1000 = 6000 values. Nothing is asserted on it.
        qInfo("%s: %d values of three counters taken by two processes in %lld ms", qPrintable(engine),
              3 * 2 * perProcess, timer.elapsed());
        // For each counter, all 2000 values must arrive and be distinct; a repeated value would
        // shrink the set below 2000.
        for (const char *counter : {"2", "5", "7"}) {
            const QStringList v = values.value(QString::fromLatin1(counter));
            QCOMPARE(v.size(), 2 * perProcess);
            QCOMPARE(QSet<QString>(v.begin(), v.end()).size(), 2 * perProcess);
        }
        TdmPublic *dm = book.dm();
        // Each row must end at exactly 2000, so no increment was lost. Counter 7 still has one
        // 2031 row, though both children first used it at the same time.
        QCOMPARE(authorNum(dm, 2, "2005"), 2 * perProcess);
        QCOMPARE(authorNum(dm, 5, "2005"), 2 * perProcess);
        QCOMPARE(authorNum(dm, 7, "2031"), 2 * perProcess);
        QCOMPARE(rows(dm, 7), 1);
    }

private:
    std::unique_ptr<RecordingMessageService> messages_;
};

// Helper runs return before any QApplication is made, so a child only has the QCoreApplication
// that takeCounters creates.
int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], kTakeSwitch) == 0)
        return takeCounters(argc, argv);
    // The normal test run, with a full QApplication.
    QApplication app(argc, argv);
    TstCounters t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_counters.moc"
