// Decimal columns of a list read alike on both engines: a price stored as numeric(19,4) reads
// "9.9" whether the engine hands it over as "9.9000" (PostgreSQL) or as 9.9 (SQLite); and the
// "#" decimals of a number pattern are shown only when they are not trailing noughts.
#include "gridformat.h"
#include "listgrid.h"
#include "testbook.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestDecimalColumns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pattern_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trailing noughts dropped") << 9.9 << u"0.####"_s << u"9.9"_s;
        QTest::newRow("whole number") << 100.0 << u"0.####"_s << u"100"_s;
        QTest::newRow("four decimals") << 0.1255 << u"0.####"_s << u"0.1255"_s;
        QTest::newRow("two kept, two optional") << 12.5 << u"0.00##"_s << u"12.50"_s;
        QTest::newRow("optional used") << 9.125 << u"0.00##"_s << u"9.125"_s;
        QTest::newRow("fixed decimals unchanged") << 12.5 << u",0.00"_s << u"12.50"_s;
        QTest::newRow("thousands") << 12345.5 << u",0.##"_s << u"12,345.5"_s;
        QTest::newRow("negative") << -2.5 << u"0.####"_s << u"-2.5"_s;
    }
    void pattern() {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, shown);
        QCOMPARE(GridFormat::format(value, pattern), shown);
    }

    void pricesAlikeOnBothEngines_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void pricesAlikeOnBothEngines() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QSqlQuery q(book.dm()->database());
        const QList<std::pair<QString, QString>> prices = {
            {u"P1"_s, u"9.9"_s}, {u"P2"_s, u"12.5"_s}, {u"P3"_s, u"100"_s}, {u"P4"_s, u"0.125"_s}};
        for (const auto &[no, price] : prices) {
            QVERIFY(q.prepare(
                u"INSERT INTO tabProduct (ProductNO, ProductName, SellPrice) VALUES (?, '线轴', ?)"_s));
            q.addBindValue(no);
            q.addBindValue(price.toDouble());
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // As the stores read: exact decimals (PostgreSQL's numeric comes as its text, "9.9000").
        QSqlQuery rows = book.dm()->storeQuery();
        QVERIFY(
            rows.exec(u"SELECT ProductNO AS 条码, SellPrice AS 价格 FROM tabProduct ORDER BY ProductNO"_s));
        ListGrid grid;
        grid.load(rows, {GridColumn::plain(u"条码"_s, 100), GridColumn::plain(u"价格"_s, 80)});
        QStringList shown;
        for (int r = 0; r < grid.model()->sourceRowCount(); ++r)
            shown << grid.model()->displayText(r, 1);
        QCOMPARE(shown, (QStringList{u"9.9"_s, u"12.5"_s, u"100"_s, u"0.125"_s}));
    }
};

QTEST_MAIN(TestDecimalColumns)
#include "tst_decimalcolumns.moc"
