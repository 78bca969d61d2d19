/*
 * Qt Test cases for the deskkit helpers, which take and return QString and QImage values. They
 * cover text padding and filtering, pinyin initials and lookup, text files in the program folder,
 * SQL with bound values, the printer check, coloured text drawing, picture scaling,
 * comma-separated line splitting, column reads and composite barcode splitting. Each slot builds
 * its own input. The file and database slots set up a scratch home folder or a named in-memory
 * SQLite connection inside the slot. Data-driven slots pair a _data slot, which fills rows, with a
 * slot that fetches each column by name.
 */
#include "deskkit.h"
#include "gbk.h"
#include "messageservice.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using kit::Gbk;

// QTEST_MAIN below runs each private slot as one test function, in the order it is declared.
class TestDeskKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts() {
        // LeftZero pads on the left with '0' up to the width, and cuts longer text to the first
        // width characters: eight digits cut to 7 lose the final 8.
        QCOMPARE(deskkit::LeftZero(QStringLiteral("123"), 7), QStringLiteral("0000123"));
        QCOMPARE(deskkit::LeftZero(QStringLiteral("12345678"), 7), QStringLiteral("1234567"));
        // Width is counted in double-byte units, two for each Chinese character, so 北京 fills 4 of
        // 6 and two blanks go in front.
        QCOMPARE(deskkit::LeftBlack(QStringLiteral("北京"), 6), QStringLiteral("  北京"));
        // A double-byte character that does not fit whole is replaced by a blank.
        QCOMPARE(deskkit::LeftBlack(QStringLiteral("北京"), 3), QStringLiteral("北 "));
        // GetSameChar repeats one character the given number of times.
        QCOMPARE(deskkit::GetSameChar(QStringLiteral("线"), 3), QStringLiteral("线线线"));
        // With true, both the currency sign and the thousands commas go. With false only the sign
        // goes, so the commas stay.
        QCOMPARE(deskkit::DelFormat(QStringLiteral("￥1,234.50"), true), QStringLiteral("1234.50"));
        QCOMPARE(deskkit::DelFormat(QStringLiteral("￥1,234.50"), false), QStringLiteral("1,234.50"));
        // With the second flag true, a leading blank is accepted but a minus sign is not. With the
        // default, "-42" passes.
        QVERIFY(deskkit::IsInteger(QStringLiteral(" 42"), true));
        QVERIFY(!deskkit::IsInteger(QStringLiteral("-42"), true));
        QVERIFY(deskkit::IsInteger(QStringLiteral("-42")));
        QVERIFY(deskkit::Isnumeric(QStringLiteral("1234.50"), true));
        // Full-width digits do not count as numeric.
        QVERIFY(!deskkit::Isnumeric(QStringLiteral("１２")));
    }

    void pinyin() {
        // GetCharInd gives the upper-case initial of a character's pinyin. Punctuation gives
        // QChar(0) instead of a letter.
        QCOMPARE(deskkit::GetCharInd(QStringLiteral("啊")), QChar(u'A'));
        QCOMPARE(deskkit::GetCharInd(QStringLiteral("座")), QChar(u'Z'));
        QCOMPARE(deskkit::GetCharInd(QStringLiteral("，")), QChar(0));
        // Latin letters are upper-cased. A character without an initial leaves QChar(0) in its
        // place, so the result keeps one character for each input character.
        QCOMPARE(deskkit::GetChinaPY(QStringLiteral("北京abc")), QStringLiteral("BJABC"));
        QCOMPARE(deskkit::GetChinaPY(QStringLiteral("北，京")),
                 QStringLiteral("B") + QChar(0) + QStringLiteral("J"));
        QCOMPARE(deskkit::GetChinaPY(QString()), QString());
        // The rows pin down the ranking: 天马, whose initials are exactly TM, wins over the earlier
        // 北京天马, whose initials BJTM only contain TM. 'j' starts no entry's initials and still
        // finds 北京 at index 0.
        const QStringList cities{QStringLiteral("北京天马"), QStringLiteral("天津"), QStringLiteral("天马")};
        QCOMPARE(deskkit::FindClntByPY(cities, QStringLiteral("tm"), true), 2);
        QCOMPARE(deskkit::FindClntByPY({QStringLiteral("北京"), QStringLiteral("天津")}, QStringLiteral("j"),
                                       true),
                 0);
        // The QChar(0) left by the full-width comma splits B from J, so 北，京 does not match and 北京
        // at index 1 does.
        QCOMPARE(deskkit::FindClntByPY({QStringLiteral("北，京"), QStringLiteral("北京")},
                                       QStringLiteral("bj"), true),
                 1);
        // An empty list gives -1.
        QCOMPARE(deskkit::FindClntByPY({}, QStringLiteral("bj"), true), -1);
    }

    void files() {
        // With a ScratchHome in scope, GetExePath equals its path, as checked next, so the file
        // lands in the scratch folder.
        testsupport::ScratchHome home;
        QCOMPARE(deskkit::GetExePath(), home.path());
        // The name is appended straight to the path, which ends with a separator.
        const QString file = deskkit::GetExePath() + QStringLiteral("RK.txt");
        QVERIFY(deskkit::WriteTextFile(file, QStringLiteral("6900001,线轴")));
        // The text is stored as GBK bytes with CR LF appended.
        QCOMPARE(home.readFile("RK.txt"), Gbk::encode(u"6900001,线轴\r\n"));
        // CrtBlankFile cuts an existing file to zero bytes.
        QVERIFY(deskkit::CrtBlankFile(file));
        QCOMPARE(home.readFile("RK.txt"), QByteArray());
        // A missing parent folder is not created, so the write fails.
        QVERIFY(!deskkit::WriteTextFile(home.file("no/folder.txt"), QStringLiteral("x")));
    }

    void runSqlBindsValues() {
        {
            // The enclosing block ends db and q before removeDatabase, so no handle to connection
            // "desk" is still in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("desk"));
            // ":memory:" gives this connection a fresh SQLite database that vanishes when it
            // closes.
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The flag true runs a statement without rows. False, used for the select, opens a
            // result set.
            QVERIFY(deskkit::RunSql(q, QStringLiteral("create table t (v text)"), true));
            // The value holds a quote, a semicolon and a second statement. Bound through '?', it
            // is stored as plain text, the table survives, and the select returns the value
            // unchanged.
            const QString hostile = QStringLiteral("x'); drop table t; --");
            QVERIFY(deskkit::RunSql(q, QStringLiteral("insert into t values (?)"), true, {hostile}));
            QVERIFY(deskkit::RunSql(q, QStringLiteral("select v from t"), false));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), hostile);
            // An invalid statement makes RunSql return false; the test goes on.
            QVERIFY(!deskkit::RunSql(q, QStringLiteral("select nothing from nowhere"), false));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("desk"));
    }

    void printerExist() {
        // RecordingMessageService collects the messages shown while it lives, so what PrinterExist
        // reports can be checked.
        RecordingMessageService messages;
        // The expectation follows this machine: with printers installed, the result is true and no
        // message appears; without them, the result is false and there is one message titled 错误.
        const bool installed = !QPrinterInfo::availablePrinterNames().isEmpty();
        QCOMPARE(deskkit::PrinterExist(), installed);
        QCOMPARE(messages.shown.size(), installed ? 0 : 1);
        if (!installed)
            QCOMPARE(messages.shown[0].title, QStringLiteral("错误"));
    }

    void drawText() {
        QImage image(50, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // The first colour is the fill and the second the font colour. colourFromBgr reads
        // 0x00BBGGRR, so 0x00FF0000 is blue and 0x000000FF is red.
        deskkit::MyDrawText(p, QRect(0, 0, 50, 20), QStringLiteral("线轴"), true,
                            deskkit::colourFromBgr(0x00FF0000), deskkit::colourFromBgr(0x000000FF));
        // Bold stays set on the painter after the call.
        QVERIFY(p.font().bold());
        p.end();
        QCOMPARE(image.pixelColor(0, 0), QColor(0, 0, 255)); // fill 0x00BBGGRR blue
        // Counts reddish pixels in columns 2 to 47. More than 10 shows text drawn in the font
        // colour over the blue fill.
        int red = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 2; x < 48; ++x)
                red += image.pixelColor(x, y).red() > 150 && image.pixelColor(x, y).blue() < 100;
        QVERIFY(red > 10); // font colour red
    }

    // The rows cover shrinking, growing, a change of aspect, odd sizes and the smallest accepted
    // size of 2 by 2.
    void copyPictureSizes_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("shrink") << QSize(640, 480) << QSize(160, 120);
        QTest::newRow("odd shrink") << QSize(333, 251) << QSize(97, 61);
        QTest::newRow("grow") << QSize(31, 17) << QSize(200, 150);
        QTest::newRow("aspect change") << QSize(100, 100) << QSize(250, 40);
        QTest::newRow("smallest") << QSize(1, 1) << QSize(2, 2);
    }
    void copyPictureSizes() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QImage source(from, QImage::Format_ARGB32);
        source.fill(QColor(200, 100, 50));
        QImage target;
        // Besides scaling into target, CopyPicture converts source itself to RGB888 in place, as
        // the next check shows.
        deskkit::CopyPicture(to.width(), to.height(), source, target);
        QCOMPARE(source.format(), QImage::Format_RGB888);
        QCOMPARE(target.size(), to);
        QCOMPARE(target.format(), QImage::Format_RGB888);
        // A depth of 24 means three bytes per pixel with no alpha.
        QCOMPARE(target.depth(), 24);
        // A flat picture stays flat.
        const QColor centre = target.pixelColor(to.width() / 2, to.height() / 2);
        // Each channel may drift by 2 for rounding.
        QVERIFY(qAbs(centre.red() - 200) <= 2 && qAbs(centre.green() - 100) <= 2 &&
                qAbs(centre.blue() - 50) <= 2);
    }

    void copyPictureIsLanczos() {
        // A step between two greys, shrunk: the negative lobes of a windowed-sinc kernel undershoot
        // and overshoot next to the edge (ringing), which box and bilinear filters never do.
        QImage source(256, 64, QImage::Format_RGB888);
        source.fill(QColor(64, 64, 64));
        // The edge sits at column 130 of 256. After the 4:1 shrink it falls near column 32 of 64,
        // far from both ends.
        QPainter(&source).fillRect(130, 0, 126, 64, QColor(192, 192, 192));
        QImage target;
        deskkit::CopyPicture(64, 16, source, target);
        QCOMPARE(target.size(), QSize(64, 16));
        // Scans the middle row, y 8 of 16, for the darkest and brightest grey.
        int lowest = 255, highest = 0;
        for (int x = 0; x < 64; ++x) {
            lowest = qMin(lowest, qGray(target.pixel(x, 8)));
            highest = qMax(highest, qGray(target.pixel(x, 8)));
        }
        // An averaging filter stays within 64..192. Here the lowest value must fall below 62 and
        // the highest rise above 194. On failure, the range found is printed.
        QVERIFY2(lowest < 62 && highest > 194, qPrintable(QStringLiteral("%1..%2").arg(lowest).arg(highest)));
        // Columns 2 and 61 lie far from the edge, so they keep the flat grey within 1.
        QVERIFY(qAbs(qGray(target.pixel(2, 8)) - 64) <= 1);
        QVERIFY(qAbs(qGray(target.pixel(61, 8)) - 192) <= 1);
    }

    // A width or height of 1, or a null source, makes CopyPicture return before writing anything.
    void copyPictureDoesNothing_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("emptySource");
        QTest::newRow("width 1") << 1 << 10 << false;
        QTest::newRow("height 1") << 10 << 1 << false;
        QTest::newRow("empty source") << 10 << 10 << true;
    }
    void copyPictureDoesNothing() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, emptySource);
        QImage source = emptySource ? QImage() : QImage(4, 4, QImage::Format_ARGB32);
        if (!source.isNull())
            source.fill(Qt::red);
        // A green 3x3 target would show any write. It must keep both its size and its colour.
        QImage target(3, 3, QImage::Format_RGB32);
        target.fill(Qt::green);
        deskkit::CopyPicture(width, height, source, target);
        QCOMPARE(target.size(), QSize(3, 3));
        QCOMPARE(target.pixelColor(1, 1), QColor(Qt::green));
        // An early return also skips converting the source, so it stays ARGB32.
        if (!emptySource)
            QCOMPARE(source.format(), QImage::Format_ARGB32);
    }

    void splitLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // Outside quotes, a blank separates fields just as a comma does, so "A B" gives two
        // fields.
        QTest::newRow("blank splits") << "A B,x,123" << QStringList{"A", "B", "x", "123"};
        QTest::newRow("plain") << "1,2,3" << QStringList{"1", "2", "3"};
        QTest::newRow("leading blanks") << " \t 1,2" << QStringList{"1", "2"};
        QTest::newRow("empty between") << "a,,b" << QStringList{"a", "", "b"};
        QTest::newRow("final comma") << "a,b," << QStringList{"a", "b", ""};
        // Blanks next to a comma are dropped and add no empty field. A final comma does add one.
        QTest::newRow("blanks around commas") << "a , b ,c" << QStringList{"a", "b", "c"};
        // Inside quotes, commas and blanks belong to the field, and a doubled quote stands for one
        // quote character.
        QTest::newRow("quoted") << "\"a, b\",\"say \"\"hi\"\"\",c" << QStringList{"a, b", "say \"hi\"", "c"};
        QTest::newRow("quoted empty") << "\"\",x" << QStringList{"", "x"};
        // A quote with no closing quote runs to the end of the line.
        QTest::newRow("unterminated quote") << "a,\"b c" << QStringList{"a", "b c"};
        QTest::newRow("chinese") << QStringLiteral("1,线轴,6900001")
                                 << QStringList{"1", QStringLiteral("线轴"), "6900001"};
        // A line of blanks only gives no fields at all.
        QTest::newRow("only blanks") << "   " << QStringList{};
    }
    void splitLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(deskkit::splitTextLine(line), fields);
    }

    void readTextColumn() {
        QTemporaryDir dir;
        const QString file = dir.filePath("BARCODE.txt");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The line breaks mix CR LF, bare LF, an empty line and bare CR, so each kind of break
            // and a blank line are read.
            f.write(
                Gbk::encode(u"序号,名称,条码\r\n1,线轴,6900001\n\r\n2,\"红 线\",6900002\r3,A B,6900003\r\n"
                            u"short,line\r\n4,x,\"69 04\"\r\n"));
        }
        QStringList list{QStringLiteral("before")};
        QVERIFY(deskkit::ReadTextColumn(file, 2, list));
        // Results are appended after what the list already held, and the header row counts as a
        // line. Column 2 of "3,A B,6900003" is B, because the blank splits A from B. "short,line"
        // has no column 2 and adds nothing.
        QCOMPARE(list, (QStringList{"before", QStringLiteral("条码"), "6900001", "6900002", "B", "69 04"}));
        QStringList first;
        QVERIFY(deskkit::ReadTextColumn(file, 0, first));
        // Column 0 gives the header and five lines: 1, 2, 3, short and 4.
        QCOMPARE(first.size(), 6);
        QStringList none;
        // A missing file returns false and adds nothing to the list.
        QVERIFY(!deskkit::ReadTextColumn(dir.filePath("missing.txt"), 2, none));
        QVERIFY(none.isEmpty());
    }

    void splitBarcode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("tail");
        // The barcode is cut into fields of 4, 8, 8, 8 and 4 characters, and each field loses its
        // leading zeros: 0012|00000456|00000789|00000015|0001 gives 12, 456, 789, 15 and 1.
        QTest::newRow("full") << "00120000045600000789000000150001"
                              << QStringList{"12", "456", "789", "15", "1"}
                              << "00120000045600000789000000150001" << QString();
        // The barcode ends at the first comma. What follows that comma is the tail.
        QTest::newRow("with tail") << "00120000045600000789000000150012,extra,more"
                                   << QStringList{"12", "456", "789", "15", "12"}
                                   << "00120000045600000789000000150012"
                                   << "extra,more";
        // Only leading zeros go. 1000 and 10000102 keep their other zeros, and the last four
        // zeros, all zero, give an empty field.
        QTest::newRow("inner zeros kept") << "1000100001020000" << QStringList{"1000", "10000102", "", "", ""}
                                          << "1000100001020000" << QString();
        QTest::newRow("zeros only") << "0000ABCD0000000000000000" << QStringList{"", "ABCD0000", "", "", ""}
                                    << "0000ABCD0000000000000000" << QString();
        // Short text fills the fields it reaches, here 4 and then 3 characters, and leaves the
        // rest empty.
        QTest::newRow("short") << "1234567" << QStringList{"1234", "567", "", "", ""} << "1234567"
                               << QString();
        // A leading comma gives an empty barcode, empty fields and the rest as tail.
        QTest::newRow("comma first") << ",x" << QStringList{"", "", "", "", ""} << QString() << "x";
        QTest::newRow("empty") << QString() << QStringList{"", "", "", "", ""} << QString() << QString();
    }
    void splitBarcode() {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QFETCH(QString, barcode);
        QFETCH(QString, tail);
        const deskkit::CompositeBarcode parts = deskkit::SplitBarcode(text);
        // The fields are copied into a QStringList so that QCOMPARE can compare them with the row.
        QCOMPARE(QStringList(parts.fields.begin(), parts.fields.end()), fields);
        QCOMPARE(parts.barcode, barcode);
        QCOMPARE(parts.tail, tail);
    }
};

QTEST_MAIN(TestDeskKit)
#include "tst_deskkit.moc"
