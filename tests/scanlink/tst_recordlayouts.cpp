/*
 * Checks the record conversions of RecordLayouts against hand-built GBK byte strings. Fixed-width
 * temp records become comma-separated barcode lines, and comma-separated typed lines are padded
 * into fixed-width send lines. The helpers build inputs in GBK so that field widths are counted in
 * the same bytes the converter sees. The file tests run inside a testsupport::ScratchHome, so
 * convertReceived and rewriteForSending act on a scratch directory. The send tests also feed each
 * result back in to check that converting twice changes nothing.
 */
#include "gbk.h"
#include "recordlayouts.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

using kit::Gbk;

namespace {

// Each Chinese character becomes two GBK bytes, so it takes two bytes of a field's width.
QByteArray g(const char *utf8) {
    return Gbk::encode(QString::fromUtf8(utf8));
}

// The width counts bytes, not characters, so g("深蓝") already fills 4 of a 16-byte field.
QByteArray padded(const QByteArray &bytes, int width) {
    return bytes + QByteArray(width - bytes.size(), ' ');
}

// A temp.TXT record: the fields at their widths with one separator byte between them.
QByteArray tempRecord(const QList<QByteArray> &fields) {
    // These are the widths of the first eleven fields; the twelfth is appended unpadded. The
    // fields take 147 bytes and the separators 11 more, making 158, so a 12-byte last field gives
    // 170.
    static const int widths[] = {3, 5, 13, 40, 8, 6, 20, 16, 10, 10, 16};
    QByteArray line;
    for (int i = 0; i < 11; ++i)
        line += padded(fields.at(i), widths[i]) + '|';
    return line + fields.at(11);
}

} // namespace

class TestRecordLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The header is compared as GBK bytes: twelve column names, one for each field of a barcode
    // line.
    void barcodeHeader() {
        QCOMPARE(RecordLayouts::barcodeHeader(),
                 g("客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家"));
    }

    void barcodeLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        const QList<QByteArray> full{"001",    "00012",   "6901234567890", g("全毛精纺纱线"),
                                     "  1.25", "48",      g("样-A01"),     g("深蓝"),
                                     "2/48",   "  12.50", g("北岭商行"),   g("北岭毛纺厂")};
        // The two trailing blanks after the last field must not reach the output, since the
        // expected line ends with that field's value itself.
        const QByteArray fullLine = tempRecord(full) + "  ";
        QTest::newRow("every field") << fullLine
                                     << "001,00012,6901234567890," + g("全毛精纺纱线") + ",  1.25,48," +
                                            g("样-A01") + "," + g("深蓝") + ",2/48,  12.50," + g("北岭商行") +
                                            "," + g("北岭毛纺厂");
        // A line holding only the customer code still yields all twelve columns, eleven of them
        // empty.
        QTest::newRow("code only") << QByteArray("001") << QByteArray("001,,,,,,,,,,,");
        // The 品种 field starts at byte 24, and the line ends inside it. That field keeps what is
        // there and every later field comes out empty.
        QTest::newRow("cut in the 品种 field") << QByteArray("002 00003 1234567890123 ") + g("羊毛") + "XY"
                                               << "002,00003,1234567890123," + g("羊毛") + "XY,,,,,,,,";
        // The barcode field covers bytes 10 to 22. Twelve digits fill bytes 10 to 21, the first
        // GBK byte of 中 lands on byte 22 and its second byte on the separator. The half character
        // is dropped, so the barcode stays twelve digits and 品种 is empty.
        QTest::newRow("half a character at the cut") << QByteArray("002 00003 123456789012") + g("中")
                                                     << QByteArray("002,00003,123456789012,,,,,,,,,");
        // A trailing tab is trimmed like a blank.
        QTest::newRow("tabs trailing") << QByteArray("003\t") << QByteArray("003,,,,,,,,,,,");
    }
    void barcodeLine() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QCOMPARE(RecordLayouts::barcodeLine(line), expected);
    }

    void fullRecordIs170Bytes() {
        const QList<QByteArray> full{"001", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "123456789012"};
        const QByteArray line = tempRecord(full);
        // The length depends only on the widths; the barcode line then splits back into exactly
        // twelve columns with all padding trimmed.
        QCOMPARE(line.size(), 170);
        QCOMPARE(RecordLayouts::barcodeLine(line).split(',').size(), 12);
        QCOMPARE(RecordLayouts::barcodeLine(line), QByteArray("001,1,2,3,4,5,6,7,8,9,A,123456789012"));
    }

    void convertReceived() {
        testsupport::ScratchHome home;
        const QByteArray rec = tempRecord(
            {"001", "00001", "6900000000001", g("纱"), "1", "2", "3", "4", "5", "6", "7", g("厂")});
        // Blank lines are skipped whether they end in CRLF or a bare LF. The last record keeps its
        // leading blanks and loses the trailing one, and the lowercase name temp.txt is still
        // picked up.
        home.writeFile(QStringLiteral("temp.txt"), rec + "\r\n\r\n" + "001\r\n" + "\n" + "  5 \r\n");
        QString error;
        QVERIFY(RecordLayouts::convertReceived(&error));
        QVERIFY(error.isEmpty());
        const QByteArray expected = RecordLayouts::barcodeHeader() + "\r\n" +
                                    RecordLayouts::barcodeLine(rec) + "\r\n" + "001,,,,,,,,,,,\r\n" +
                                    "  5,,,,,,,,,,,\r\n";
        QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")), expected);
        // After conversion the temp file is gone, leaving BARCODE.txt as the only file.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("BARCODE.txt")});

        // No new upload: nothing happens and the barcodes already there stay.
        QVERIFY(!RecordLayouts::convertReceived(&error));
        QVERIFY(error.isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("BARCODE.txt")), expected);
    }

    void barcodeFileCannotBeWritten() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("temp.TXT"), "001\r\n");
        // A directory named BARCODE.txt makes the write fail, so an error must be reported and the
        // upload left in place.
        QVERIFY(QDir().mkpath(home.file(QStringLiteral("BARCODE.txt"))));
        QString error;
        QVERIFY(!RecordLayouts::convertReceived(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("temp.TXT")), QByteArray("001\r\n")); // nothing lost
    }

    void sendLine_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("expected");
        // Send widths differ from the temp record. There is no customer code, and eleven fields of
        // 5, 13, 40, 8, 6, 20, 16, 10, 10, 16 and 16 bytes are joined by commas.
        const QByteArray all = padded("00001", 5) + ',' + padded("6900000000001", 13) + ',' +
                               padded(g("全毛纱"), 40) + ',' + padded("1.25", 8) + ',' + padded("48", 6) +
                               ',' + padded("A01", 20) + ',' + padded(g("深蓝"), 16) + ',' +
                               padded("2/48", 10) + ',' + padded("12.50", 10) + ',' +
                               padded(g("北岭商行"), 16) + ',' + padded(g("毛纺厂"), 16);
        QTest::newRow("typed") << "00001,6900000000001," + g("全毛纱") + ",1.25,48,A01," + g("深蓝") +
                                      ",2/48,12.50," + g("北岭商行") + "," + g("毛纺厂")
                               << all;
        // An already padded line comes out unchanged, which is what lets rewriteForSending run
        // twice.
        QTest::newRow("already sent") << all << all;
        // Trailing blanks and tabs are trimmed before padding, but the leading blank of " 1" stays
        // and counts toward the width of 5.
        QTest::newRow("trailing blanks, leading kept")
            << QByteArray(" 1  ,2\t,,,,,,,,,")
            << padded(" 1", 5) + ',' + padded("2", 13) + ',' + padded("", 40) + ',' + padded("", 8) + ',' +
                   padded("", 6) + ',' + padded("", 20) + ',' + padded("", 16) + ',' + padded("", 10) + ',' +
                   padded("", 10) + ',' + padded("", 16) + ',' + padded("", 16);
        // A field longer than its width is neither cut nor padded, and the next field still
        // follows after one comma.
        QTest::newRow("too long kept whole")
            << QByteArray("1234567,X")
            << "1234567," + padded("X", 13) + ',' + padded("", 40) + ',' + padded("", 8) + ',' +
                   padded("", 6) + ',' + padded("", 20) + ',' + padded("", 16) + ',' + padded("", 10) + ',' +
                   padded("", 10) + ',' + padded("", 16) + ',' + padded("", 16);
    }
    void sendLine() {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, expected);
        const QByteArray once = RecordLayouts::sendLine(typed);
        QCOMPARE(once, expected);
        QCOMPARE(RecordLayouts::sendLine(once), once);
    }

    // A comma typed into 品种 splits it: every field after it moves one place on, and the
    // last field keeps the rest of the line.
    void typedCommaShiftsFields() {
        QStringList values{"1", "2", "a,b", "4", "5", "6", "7", "8", "9", "10", "11"};
        // typedLine joins with commas and leaves the comma inside "a,b" as it is.
        const QByteArray typed = RecordLayouts::typedLine(values);
        QCOMPARE(typed, QByteArray("1,2,a,b,4,5,6,7,8,9,10,11"));
        const QByteArray sent = RecordLayouts::sendLine(typed);
        QCOMPARE(sent.left(5 + 1 + 13 + 1 + 40 + 1 + 8),
                 QByteArray(padded("1", 5) + ',' + padded("2", 13) + ',' + padded("a", 40) + ',' +
                            padded("b", 8)));
        // The last field takes the leftover "10,11" whole and pads it to 16 bytes.
        QVERIFY(sent.endsWith(QByteArray(',' + padded("10,11", 16))));
        QCOMPARE(RecordLayouts::sendLine(sent), sent);
    }

    void rewriteForSending() {
        testsupport::ScratchHome home;
        // The list is written as Rk.txt and must be read back as RK.txt.
        home.writeFile(QStringLiteral("Rk.txt"), "1,2,3,4,5,6,7,8,9,10,11\r\n00002,X\r\n");
        QString error;
        QVERIFY(RecordLayouts::rewriteForSending(&error));
        const QByteArray once = home.readFile(QStringLiteral("RK.txt"));
        QCOMPARE(once, RecordLayouts::sendLine("1,2,3,4,5,6,7,8,9,10,11") + "\r\n" +
                           RecordLayouts::sendLine("00002,X") + "\r\n");
        // Only RK.txt remains, with no second copy beside it.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("RK.txt")});
        // A second run succeeds and changes nothing, since sendLine is stable on its own output.
        QVERIFY(RecordLayouts::rewriteForSending(&error));
        QCOMPARE(home.readFile(QStringLiteral("RK.txt")), once);
    }

    void rewriteWithoutList() {
        testsupport::ScratchHome home;
        QString error;
        // With no list there is nothing to do: the call returns false with an empty error and
        // creates no file.
        QVERIFY(!RecordLayouts::rewriteForSending(&error));
        QVERIFY(error.isEmpty());
        QVERIFY(QDir(home.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestRecordLayouts)
#include "tst_recordlayouts.moc"
