/*
 * Tests Money, which holds amounts as qint64 counts of ten-thousandths, so 10000 stands for 1 and
 * -123456789 for -12345.6789. Each test function pairs with a _data function whose rows QtTest
 * feeds in through QFETCH. The checks cover the four-decimal text form and parsing back, the
 * rounding and range rules of parse, conversion from QVariants of several types, two-decimal
 * display with thousands separators, and a round trip through every test engine via
 * Money::toVariant and Money::fromVariant. Each round trip also confirms that the bound amount
 * still matches the stored one in SQL comparisons.
 */
#include "testbook.h"

#include "messageservice.h"
#include "money.h"

#include <QtTest>

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// The largest magnitude SQLite's NUMERIC (a double) returns exactly.
constexpr qint64 kSqliteExact = (qint64(1) << 51) - 1;

} // namespace

class TstMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows where toText and parse must be exact inverses, including both qint64 extremes.
    void text_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.0000";
        QTest::newRow("smallest") << qint64(1) << "0.0001";
        QTest::newRow("smallest-negative") << qint64(-1) << "-0.0001";
        QTest::newRow("whole") << qint64(50000) << "5.0000";
        QTest::newRow("mixed") << qint64(-123456789) << "-12345.6789";
        QTest::newRow("max") << kMax << "922337203685477.5807";
        QTest::newRow("min") << kMin << "-922337203685477.5808";
    }
    // Checks both directions: the value prints as the expected text, and that text parses back to
    // the same raw value.
    void text() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(Money::toText(value), text);
        qint64 back = 0;
        QVERIFY(Money::parse(text, &back));
        QCOMPARE(back, value);
    }

    // Parsing trims blanks, allows a sign, a missing leading or trailing digit and an exponent,
    // rounds to four decimals and refuses anything out of qint64 range.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << "7" << true << qint64(70000);
        QTest::newRow("blanks-plus") << " +1.5 " << true << qint64(15000);
        QTest::newRow("no-leading-digit") << "-.25" << true << qint64(-2500);
        QTest::newRow("trailing-point") << "3." << true << qint64(30000);
        // 0.00005 is exactly half a unit of the fourth decimal and rounds up to 1; 0.00004999
        // stays below half and gives 0.
        QTest::newRow("fifth-decimal-up") << "0.00005" << true << qint64(1);
        QTest::newRow("fifth-decimal-down") << "0.00004999" << true << qint64(0);
        // -2.00015 is -20001.5 units; the half rounds away from zero to -20002 rather than towards
        // it.
        QTest::newRow("negative-rounds-away") << "-2.00015" << true << qint64(-20002);
        // Only the fifth decimal matters for rounding here; it is 0, so the trailing noise of the
        // double's text form leaves 3000.
        QTest::newRow("double-noise") << "0.30000000000000004" << true << qint64(3000);
        QTest::newRow("exponent") << "1e-04" << true << qint64(1);
        QTest::newRow("exponent-up") << "2.5E+3" << true << qint64(25000000);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("point-only") << "." << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("two-points") << "1.2.3" << false << qint64(0);
        QTest::newRow("comma") << "1,000" << false << qint64(0);
        // One unit past kMax and one past kMin: both are refused instead of wrapping around.
        QTest::newRow("just-too-big") << "922337203685477.5808" << false << qint64(0);
        QTest::newRow("too-small") << "-922337203685477.5809" << false << qint64(0);
        QTest::newRow("huge") << "1e30" << false << qint64(0);
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        qint64 v = 0;
        QCOMPARE(Money::parse(text, &v), ok);
        if (ok)
            QCOMPARE(v, value);
    }

    // QVariants of various types; a null variant counts as a valid zero, and only text that parses
    // is accepted.
    void fromVariant_data() {
        QTest::addColumn<QVariant>("variant");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("null") << QVariant() << true << qint64(0);
        QTest::newRow("int") << QVariant(-3) << true << qint64(-30000);
        // 922337203685477 whole units times 10000 is 9223372036854770000, still under kMax; the
        // next row adds one whole unit, which passes kMax and must fail.
        QTest::newRow("longlong") << QVariant(qint64(922337203685477)) << true << qint64(9223372036854770000);
        QTest::newRow("longlong-too-big") << QVariant(qint64(922337203685478)) << false << qint64(0);
        QTest::newRow("double") << QVariant(12.3456) << true << qint64(123456);
        QTest::newRow("double-negative") << QVariant(-0.0001) << true << qint64(-1);
        // 0.1 + 0.2 as a double is 0.30000000000000004, which still yields 3000.
        QTest::newRow("double-sum") << QVariant(0.1 + 0.2) << true << qint64(3000);
        QTest::newRow("text") << QVariant(QStringLiteral("99.9900")) << true << qint64(999900);
        QTest::newRow("bad-text") << QVariant(QStringLiteral("n/a")) << false << qint64(0);
    }
    void fromVariant() {
        QFETCH(QVariant, variant);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // good starts as the opposite of the expected flag, so the test passes only if fromVariant
        // writes it in every case; a failed conversion must also return 0.
        bool good = !ok;
        QCOMPARE(Money::fromVariant(variant, &good), ok ? value : 0);
        QCOMPARE(good, ok);
    }

    // Display form: two decimals, comma groups of three, halves rounded away from zero.
    void format_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.00";
        QTest::newRow("small") << qint64(12345) << "1.23";
        QTest::newRow("half-up") << qint64(50) << "0.01";
        QTest::newRow("thousands") << qint64(12345678910) << "1,234,567.89";
        // 9999950 is 999.9950; rounding to cents carries into a new thousands group and gives
        // 1,000.00.
        QTest::newRow("carry") << qint64(9999950) << "1,000.00";
        QTest::newRow("negative") << qint64(-12345000) << "-1,234.50";
        // -49 is -0.0049, which rounds to zero and is shown without a minus sign; -50 is exactly
        // half a cent and rounds away to -0.01.
        QTest::newRow("negative-rounds-to-zero") << qint64(-49) << "0.00";
        QTest::newRow("negative-half") << qint64(-50) << "-0.01";
        QTest::newRow("exact-thousand") << qint64(10000000) << "1,000.00";
        // .5808 rounds down to .58, so kMin formats without overflowing.
        QTest::newRow("min") << kMin << "-922,337,203,685,477.58";
    }
    void format() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(Money::format(value), text);
    }

    // One row per engine and amount; names read like "postgres-mixed".
    void databaseRoundTrip_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<qint64>("value");
        const QList<QPair<const char *, qint64>> everywhere = {
            {"zero", 0},
            {"smallest", 1},
            {"smallest-negative", -1},
            {"whole", 70000},
            {"mixed", 123456789},
            {"negative", -987654321},
            {"odd-decimals", 10000001},
            {"sqlite-exact-limit", kSqliteExact},
            {"sqlite-exact-limit-negative", -kSqliteExact},
            // Whole amounts are integers in SQLite and exact far beyond the double range.
            {"large-whole", qint64(922337203685477) * 10000},
        };
        for (const QString &e : testsupport::engines()) {
            for (const auto &[name, v] : everywhere)
                QTest::addRow("%s-%s", qPrintable(e), name) << e << v;
            // Only the postgres engine gets the qint64 extremes and the value just below kMax; the
            // shared list keeps fractional amounts within kSqliteExact.
            if (e == QLatin1String("postgres")) {
                QTest::addRow("%s-max", qPrintable(e)) << e << kMax;
                QTest::addRow("%s-min", qPrintable(e)) << e << kMin;
                QTest::addRow("%s-max-minus-one", qPrintable(e)) << e << (kMax - 1);
            }
        }
    }
    // Stores an amount in tabStorage.SNumber through Money::toVariant, reads it back through
    // Money::fromVariant, then looks the row up by comparing against the amount bound again.
    void databaseRoundTrip() {
        QFETCH(QString, engine);
        QFETCH(qint64, value);
        // Records every message shown during the test; the last check requires none, so no
        // statement may have failed visibly.
        RecordingMessageService messages;
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(dm->ExecCom1("INSERT INTO tabStorage (BarRecNo, SNumber) VALUES (?, ?)", 0,
                             {QStringLiteral("M1"), Money::toVariant(value, dm)}));
        QVERIFY(dm->ExecCom1("SELECT SNumber FROM tabStorage WHERE BarRecNo = ?", 1, {QStringLiteral("M1")}));
        QVERIFY(dm->qryCom1().next());
        bool ok = false;
        // The read-back value must come out as the same raw amount, with ok set.
        QCOMPARE(Money::fromVariant(dm->qryCom1().value(0), &ok), value);
        QVERIFY(ok);
        // A comparison against a bound amount finds the row again.
        QVERIFY(dm->ExecCom1("SELECT COUNT(*) FROM tabStorage WHERE SNumber = ?", 1,
                             {Money::toVariant(value, dm)}));
        QVERIFY(dm->qryCom1().next());
        // The fresh book holds only row M1, so exactly one match means the stored and the bound
        // amount compare equal.
        QCOMPARE(dm->qryCom1().value(0).toInt(), 1);
        // So does one against a computed amount, where the engine has no column type to go by.
        QVERIFY(dm->ExecCom1("SELECT COUNT(*) FROM tabStorage HAVING SUM(SNumber) = ?", 1,
                             {Money::toVariant(value, dm)}));
        QVERIFY(dm->qryCom1().next());
        // With a single row SUM(SNumber) equals the stored amount, so the HAVING group survives
        // and COUNT(*) is 1.
        QCOMPARE(dm->qryCom1().value(0).toInt(), 1);
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(TstMoney)
#include "tst_money.moc"
