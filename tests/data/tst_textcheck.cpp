// The check of text values where the data module binds them: which characters cannot be stored,
// which field a placeholder stands for, and the refusal through the data module on both engines
// (the statement never reaches the engine, nothing is written, the message names the field).
#include "dmpublic.h"
#include "testbook.h"
#include "textcheck.h"

#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each _data slot builds a table of rows, and the slot of the same name without the suffix fetches
// one row at a time, so every row runs and is reported as its own case under its tag.
class TestTextCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a text with the index of the first character that firstUnstorable refuses, or
    // -1 when every character can be stored. Tab, newline and carriage return pass, other
    // characters below U+0020 fail, and U+007F passes as ordinary text.
    void unstorable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        // The two halves are kept as separate QChar values so that either can be placed alone.
        // High followed by low makes one valid surrogate pair.
        const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
        QTest::newRow("plain") << u"线轴 A-001"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("tab newline cr") << u"a\tb\nc\r\nd"_s << -1;
        QTest::newRow("pair") << QString(u"a"_s + high + low + u"b"_s) << -1;
        // Indexes count UTF-16 code units: a is 0, b is 1, and the NUL is at 2.
        QTest::newRow("nul") << QString(u"ab"_s + QChar(u'\0') + u"c"_s) << 2;
        QTest::newRow("bell") << u"a\x07"_s << 1;
        QTest::newRow("escape") << u"\x1b[0m"_s << 0;
        QTest::newRow("unit separator") << u"x\x1f"_s << 1;
        // A high half is refused wherever no low half follows it, at the end or before plain text,
        // and the index reported is that of the half itself.
        QTest::newRow("lone high") << QString(u"ab"_s + high) << 2;
        QTest::newRow("lone high inside") << QString(u"a"_s + high + u"b"_s) << 1;
        QTest::newRow("lone low") << QString(low + u"b"_s) << 0;
        // A low half first is unpaired at 1. The high half after it is unpaired too, but only the
        // first refusal is reported.
        QTest::newRow("low then high") << QString(u"a"_s + low + high) << 1;
        QTest::newRow("delete is text") << u"a\x7f"_s << -1;
    }
    void unstorable() {
        QFETCH(QString, text);
        QFETCH(int, at);
        // The result is cast to int so it compares with the row's int column.
        QCOMPARE(int(TextCheck::firstUnstorable(text)), at);
    }

    // Each placeholder of the shapes the stores write, and the column it stands for.
    void columns_data() {
        // index counts the ? placeholders from 0 in statement order, and an empty column means
        // columnOf finds none.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("column");
        QTest::newRow("set") << u"UPDATE tabDuctIn SET ContractNo = ?, Remark = ? WHERE ID = ?"_s << 1
                             << u"Remark"_s;
        QTest::newRow("where") << u"SELECT 1 FROM tabProduct WHERE ProductNO = ?"_s << 0 << u"ProductNO"_s;
        QTest::newRow("qualified") << u"SELECT 1 FROM tabStorage s WHERE s.PlaceID = ? AND s.BarRecNo <> ?"_s
                                   << 1 << u"BarRecNo"_s;
        QTest::newRow("insert") << u"INSERT INTO tabOrder (OrderNo, OrderDate, Man, ClientName, ReMark) "
                                   u"VALUES (?, ?, ?, ?, ?) RETURNING ID"_s
                                << 4 << u"ReMark"_s;
        // Literals take places in the VALUES list too. The second ? sits at place 2, so it maps to
        // MyCode, not to RecordID: placeholders are matched by their place among the values, not
        // by their count.
        QTest::newRow("insert with literals")
            << u"INSERT INTO TabGramCode (TypeID, RecordID, MyCode, Remark) VALUES (?, 0, ?, '') "_s << 1
            << u"MyCode"_s;
        // Positions restart with each value row. Placeholder 4 is the first of the third row, so
        // it maps to BarRecNo.
        QTest::newRow("multi-row values")
            << u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, ?), (?, ?), (?, ?)"_s << 4
            << u"BarRecNo"_s;
        // Here the names come from the column list r(pos, code). Placeholder 3 is the second of
        // its row, so it maps to code even though CAST wraps it.
        QTest::newRow("values with casts")
            << u"WITH r(pos, code) AS (VALUES (CAST(? AS INTEGER), CAST(? AS citext)), (CAST(? AS INTEGER), "
               u"CAST(? AS citext))) SELECT * FROM r"_s
            << 3 << u"code"_s;
        QTest::newRow("in list") << u"DELETE FROM tabGetTxt WHERE BarRecNo IN (?, ?, ?)"_s << 2
                                 << u"BarRecNo"_s;
        QTest::newRow("not in") << u"SELECT 1 FROM t WHERE Acct NOT IN (?, ?)"_s << 1 << u"Acct"_s;
        QTest::newRow("function around value")
            << u"UPDATE tabPower SET Remark = COALESCE(?, '') WHERE ID = ?"_s << 0 << u"Remark"_s;
        QTest::newRow("function around column")
            << u"SELECT 1 FROM tabPower WHERE lower(Acct) = lower(?)"_s << 0 << u"Acct"_s;
        QTest::newRow("like pattern")
            << u"SELECT 1 FROM tabClient WHERE ClientName LIKE '%' || ? || '%'"_s << 0 << u"ClientName"_s;
        // In INSERT ... SELECT, placeholder 1 is the third select item, so it maps to ContractNo.
        // Placeholder 0 sits inside CAST as item 0, for PID.
        QTest::newRow("insert select") << u"INSERT INTO tabDuctOutSub (PID, BarCode, ContractNo) SELECT "
                                          u"CAST(? AS INTEGER), s.BarRecNo, ? "
                                          u"FROM tabStorage s WHERE s.PlaceID = ?"_s
                                       << 1 << u"ContractNo"_s;
        // A ? inside quotes is not a placeholder, so index 0 belongs to Fax.
        QTest::newRow("question mark in a literal")
            << u"UPDATE t SET Remark = '?', Fax = ? WHERE ID = ?"_s << 0 << u"Fax"_s;
        // With no column beside the placeholder, or an index past the last one, the answer is an
        // empty string.
        QTest::newRow("not told") << u"SELECT ? "_s << 0 << QString();
        QTest::newRow("index past the end") << u"UPDATE t SET a = ?"_s << 3 << QString();
    }
    void columns() {
        QFETCH(QString, statement);
        QFETCH(int, index);
        QFETCH(QString, column);
        QCOMPARE(TextCheck::columnOf(statement, index), column);
    }

    void messageNamesTheField() {
        QString message;
        // The NUL sits at index 1 of the second parameter. The message shows it as the one-based 第
        // 2 个字符, with its code point and the field's display name.
        const QVariantList params{u"ok"_s, QString(u"x"_s + QChar(u'\0')), 7};
        QVERIFY(!TextCheck::check(u"UPDATE tabOrder SET OrderNo = ?, Remark = ? WHERE ID = ?"_s, params,
                                  &message));
        QVERIFY2(message.contains(u"备注（Remark）"_s), qPrintable(message));
        QVERIFY2(message.contains(u"U+0000"_s), qPrintable(message));
        QVERIFY2(message.contains(u"第 2 个字符"_s), qPrintable(message));
        // A tab passes, and the QByteArray parameter is not checked as text, so check returns true
        // although it holds a NUL byte.
        QVERIFY(
            TextCheck::check(u"UPDATE t SET a = ?, b = ?"_s, {u"a\tb"_s, QByteArray("\0\1", 2)}, &message));
        QCOMPARE(TextCheck::fieldName(u"NoSuchColumn"_s), u"字段 NoSuchColumn"_s);
        QCOMPARE(TextCheck::fieldName(QString()), u"输入的文字"_s);
    }

    // Through the data module, on both engines: refused before the engine sees it, with the same
    // message, nothing written; the statement after it works as ever.
    void refusedAlikeOnBothEngines_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void refusedAlikeOnBothEngines() {
        QFETCH(QString, engine);
        // TestBook opens a fresh book on the given engine, and ok() must hold before its data
        // module is used.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic &dm = *book.dm();
        QSqlQuery q = dm.storeQuery();
        QString error;
        const QString sql = u"INSERT INTO tabPlace (PlaceNo, PlaceName, Remark) VALUES (?, ?, ?)"_s;
        // A lone high half in Remark: run refuses the statement and puts the whole message in
        // error.
        QVERIFY(!dm.run(q, sql, {u"9"_s, u"库"_s, QString(u"a"_s + QChar(char16_t(0xD800)))}, &error));
        QCOMPARE(error,
                 u"“备注（Remark）”中有不能保存的字符（不成对的代理字符 U+D800，第 2 个字符），没有保存。"
                 u"请删去这个字符后再试。"_s);
        // ExecCom2 goes through the same check. Its message is read from lastError and names
        // PlaceNo, where the NUL sits.
        QVERIFY(!dm.ExecCom2(sql, 0, {QString(u"9"_s + QChar(u'\0')), u"库"_s, u""_s}));
        QVERIFY2(dm.lastError().contains(u"仓库编号（PlaceNo）"_s), qPrintable(dm.lastError()));
        QSqlQuery count(dm.database());
        // Counting on the book's own connection shows that neither refused insert wrote a row. The
        // LIKE matches both the plain 9 and the 9 followed by NUL.
        QVERIFY(count.exec(u"SELECT COUNT(*) FROM tabPlace WHERE PlaceNo LIKE '9%'"_s) && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
        // finish releases the result before count runs its next statement.
        count.finish();
        // The same query object still works after the refusals, and CR LF and a tab are stored and
        // read back unchanged.
        QVERIFY(dm.run(q, sql, {u"9"_s, u"库"_s, u"多行\r\n备注\t"_s}, &error));
        QVERIFY(count.exec(u"SELECT Remark FROM tabPlace WHERE PlaceNo = '9'"_s) && count.next());
        QCOMPARE(count.value(0).toString(), u"多行\r\n备注\t"_s);
        // The trace names the refused statement, never the value.
        const QByteArray trace = book.home().readFile(u"Bak.Txt"_s);
        // The trace line starts with F: followed by the statement text.
        QVERIFY(trace.contains("F: INSERT INTO tabPlace"));
    }
};

// The test runs under a core application with no GUI, because nothing here draws.
QTEST_GUILESS_MAIN(TestTextCheck)
#include "tst_textcheck.moc"
