/*
 * Data-driven Qt Test cases pin down the byte-level text helpers of sharedkit: padding and cutting
 * to a width, path trimming, number and name joining, splitting, amounts in words, scrambling,
 * integer and number checks, hex codes and pinyin initials. Inputs are GBK byte arrays built by
 * the helper g, so widths and positions count bytes. Several rows use double-byte characters whose
 * trail byte equals an ASCII sign, to check that such characters stay whole. Each *_data slot
 * fills a table that Qt Test replays row by row through the slot of the same name, which fetches
 * the columns by name.
 */
#include "gbk.h"
#include "kitnumber.h"
#include "kitpinyin.h"
#include "kittext.h"

#include <QtTest>

using kit::Gbk;
using namespace sharedkit;

namespace {
// Turns a UTF-16 literal into its GBK bytes so test rows can mix Chinese text with byte widths;
// every Chinese byte case below goes through it.
QByteArray g(const char16_t *text) {
    return Gbk::encode(QStringView(text));
}
} // namespace

class TestSharedKitText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives one input and width and the expected result of all three padding helpers:
    // zero-filled on the left, blank-filled on the left, and space-filled on the right. When the
    // text is longer than the width, all three keep the leftmost width bytes. A zero or negative
    // width gives an empty array.
    void padding_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("zero");
        QTest::addColumn<QByteArray>("blank");
        QTest::addColumn<QByteArray>("space");
        QTest::newRow("shorter") << QByteArray("123") << 7 << QByteArray("0000123") << QByteArray("    123")
                                 << QByteArray("123    ");
        QTest::newRow("longer cut") << QByteArray("12345678") << 7 << QByteArray("1234567")
                                    << QByteArray("1234567") << QByteArray("1234567");
        QTest::newRow("exact") << QByteArray("AB") << 2 << QByteArray("AB") << QByteArray("AB")
                               << QByteArray("AB");
        QTest::newRow("AB to 4") << QByteArray("AB") << 4 << QByteArray("00AB") << QByteArray("  AB")
                                 << QByteArray("AB  ");
        QTest::newRow("zero width") << QByteArray("AB") << 0 << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("negative width")
            << QByteArray("AB") << -3 << QByteArray() << QByteArray() << QByteArray();
        // Widths count GBK bytes: 北京 is four bytes.
        QTest::newRow("chinese pad") << g(u"北京") << 6 << QByteArray("00") + g(u"北京")
                                     << QByteArray("  ") + g(u"北京") << g(u"北京") + "  ";
        // With the default cut, a width of 3 keeps the first character and the lead byte of the
        // second, so the result ends in half a character.
        QTest::newRow("byte cut splits")
            << g(u"北京") << 3 << g(u"北京").left(3) << g(u"北京").left(3) << g(u"北京").left(3);
    }
    void padding() {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(QByteArray, zero);
        QFETCH(QByteArray, blank);
        QFETCH(QByteArray, space);
        // One row checks all three helpers, so they share one width and cut rule.
        QCOMPARE(LeftZero(text, width), zero);
        QCOMPARE(LeftBlack(text, width), blank);
        QCOMPARE(RightSpace(text, width), space);
    }

    // Cut::WholeChars never keeps half a character. 北京 cut to 3 bytes keeps 北 (2 bytes) and fills
    // the freed byte with a blank on the right, even for LeftZero, so the result is still exactly
    // 3 bytes. The last case fits without a cut and is padded on the left as usual.
    void wholeCharCut() {
        QCOMPARE(LeftZero(g(u"北京"), 3, Cut::WholeChars), g(u"北") + ' ');
        QCOMPARE(LeftBlack(g(u"A北京"), 4, Cut::WholeChars), g(u"A北") + ' ');
        QCOMPARE(LeftBlack(g(u"北"), 4, Cut::WholeChars), QByteArray("  ") + g(u"北"));
    }

    // ReplaceStr swaps every occurrence of one byte and leaves text without it unchanged.
    // GetSameChar repeats its text count times and gives empty for zero or negative counts.
    void replaceAndRepeat() {
        QCOMPARE(ReplaceStr("a.b.c", '.', '-'), QByteArray("a-b-c"));
        QCOMPARE(ReplaceStr("abc", 'x', '-'), QByteArray("abc"));
        // 乗 is 0x81 0x5C: its second byte is no backslash.
        QCOMPARE(ReplaceStr(g(u"乗\\"), '\\', '/'), g(u"乗/"));
        QCOMPARE(GetSameChar("ab", 3), QByteArray("ababab"));
        QCOMPARE(GetSameChar("-", 0), QByteArray());
        QCOMPARE(GetSameChar("-", -2), QByteArray());
    }

    // GetShortDirName returns what follows the last separator, backslash or slash, so a path
    // ending in a separator gives empty. DelSplithChar strips every trailing separator of either
    // kind and leaves a path without one unchanged.
    void paths_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("shortName");
        QTest::addColumn<QByteArray>("noTrailing");
        QTest::newRow("windows file")
            << QByteArray("C:\\data\\rk.txt") << QByteArray("rk.txt") << QByteArray("C:\\data\\rk.txt");
        QTest::newRow("folder with separator")
            << QByteArray("C:\\data\\") << QByteArray() << QByteArray("C:\\data");
        QTest::newRow("several separators")
            << QByteArray("C:\\data\\\\\\") << QByteArray() << QByteArray("C:\\data");
        QTest::newRow("slashes") << QByteArray("/tmp/x/a.txt") << QByteArray("a.txt")
                                 << QByteArray("/tmp/x/a.txt");
        QTest::newRow("mixed trailing") << QByteArray("/tmp/x/\\") << QByteArray() << QByteArray("/tmp/x");
        QTest::newRow("no separator") << QByteArray("rk.txt") << QByteArray("rk.txt") << QByteArray("rk.txt");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        // The trail byte of 乗 is not taken for a separator, so the short name is the whole
        // character and nothing is stripped.
        QTest::newRow("trail byte 0x5C") << g(u"D:\\乗") << g(u"乗") << g(u"D:\\乗");
    }
    void paths() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, shortName);
        QFETCH(QByteArray, noTrailing);
        QCOMPARE(GetShortDirName(path), shortName);
        QCOMPARE(DelSplithChar(path), noTrailing);
    }

    // DelFormat removes only the first full-width yuan sign, and ASCII commas only when the flag
    // is set. Full-width commas stay.
    void delFormat_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("commas");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("yuan and commas") << g(u"￥1,234.50") << true << QByteArray("1234.50");
        QTest::newRow("yuan only") << g(u"￥1,234.50") << false << QByteArray("1,234.50");
        QTest::newRow("first yuan only") << g(u"￥￥5") << true << g(u"￥5");
        QTest::newRow("plain") << QByteArray("1,000,000") << true << QByteArray("1000000");
        QTest::newRow("full-width comma kept") << g(u"1，2") << true << g(u"1，2");
        QTest::newRow("empty") << QByteArray() << true << QByteArray();
    }
    void delFormat() {
        QFETCH(QByteArray, text);
        QFETCH(bool, commas);
        QFETCH(QByteArray, expected);
        QCOMPARE(DelFormat(text, commas), expected);
    }

    // FormatMyStr inserts a dash after the 4th and 8th bytes once the text has at least 8 bytes.
    // Anything past 12 stays joined to the third group: 13 bytes give ABCD-EFGH-IJKLM. Shorter
    // text comes back unchanged.
    void formatMyStr_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("12 bytes") << QByteArray("ABCDEFGHIJKL") << QByteArray("ABCD-EFGH-IJKL");
        QTest::newRow("13 bytes") << QByteArray("ABCDEFGHIJKLM") << QByteArray("ABCD-EFGH-IJKLM");
        QTest::newRow("8 bytes") << QByteArray("ABCDEFGH") << QByteArray("ABCD-EFGH");
        QTest::newRow("7 bytes") << QByteArray("ABCDEFG") << QByteArray("ABCDEFG");
        QTest::newRow("4 bytes") << QByteArray("ABCD") << QByteArray("ABCD");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void formatMyStr() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(FormatMyStr(text), expected);
    }

    // JionNOandName writes number[name]. ReturnNo takes what precedes the opening bracket, and
    // returnName takes what lies between the brackets. Text without brackets yields empty for
    // both. returnName also gives empty when a closing bracket comes before the first opening one,
    // and when an opening bracket has no closing one.
    void numberAndName() {
        const QByteArray joined = JionNOandName("001", g(u"张三"));
        QCOMPARE(joined, "001[" + g(u"张三") + "]");
        QCOMPARE(ReturnNo(joined), QByteArray("001"));
        QCOMPARE(returnName(joined), g(u"张三"));
        QCOMPARE(ReturnNo("001"), QByteArray());
        QCOMPARE(returnName("001"), QByteArray());
        QCOMPARE(returnName("a]b[c]"), QByteArray());
        QCOMPARE(returnName("[x"), QByteArray());
        // 乕 is 0x81 0x5B: its second byte is no bracket.
        const QByteArray tricky = JionNOandName(g(u"乕1"), g(u"乕"));
        // Both the number and the name come back whole, because the bracket search does not stop
        // inside a double-byte character.
        QCOMPARE(ReturnNo(tricky), g(u"乕1"));
        QCOMPARE(returnName(tricky), g(u"乕"));
    }

    // SpliteString returns each piece that is followed by the separator, and the unterminated tail
    // comes back as an empty element rather than its text: a,b,c gives a, b and an empty element.
    // Text with no separator, empty text included, gives a single empty element. Separators may be
    // longer than one byte.
    void spliteString_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("terminated") << QByteArray("a,b,c,") << QByteArray(",")
                                    << QList<QByteArray>{"a", "b", "c"};
        QTest::newRow("unterminated")
            << QByteArray("a,b,c") << QByteArray(",") << QList<QByteArray>{"a", "b", ""};
        QTest::newRow("empty parts") << QByteArray(",,") << QByteArray(",") << QList<QByteArray>{"", ""};
        QTest::newRow("no separator") << QByteArray("abc") << QByteArray(",") << QList<QByteArray>{""};
        QTest::newRow("empty text") << QByteArray() << QByteArray(",") << QList<QByteArray>{""};
        QTest::newRow("long separator")
            << QByteArray("a||b||") << QByteArray("||") << QList<QByteArray>{"a", "b"};
        QTest::newRow("chinese") << g(u"北京,天津,") << QByteArray(",")
                                 << QList<QByteArray>{g(u"北京"), g(u"天津")};
    }
    void spliteString() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, separator);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(SpliteString(text, separator), expected);
    }

    // 250 terminated pieces give only 200 elements, so the split stops once 200 are collected.
    void spliteStringStopsAfter200() {
        const QList<QByteArray> parts = SpliteString(QByteArray("x,").repeated(250), ",");
        QCOMPARE(parts.size(), 200);
    }

    // GetAllDirID reads the code as a one-byte first level followed by 4-byte levels. It lists
    // every ancestor prefix except the code itself as quoted SQL literals joined by comma and
    // blank, ending in a blank: 100010002 gives '1' and '10001'. A top-level code gives a lone
    // blank. A quote inside a prefix is doubled, as SQL literals need.
    void allDirId_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("three levels") << QByteArray("100010002") << QByteArray("'1', '10001' ");
        QTest::newRow("two levels") << QByteArray("10001") << QByteArray("'1' ");
        QTest::newRow("four levels") << QByteArray("1000100020003")
                                     << QByteArray("'1', '10001', '100010002' ");
        QTest::newRow("top level") << QByteArray("1") << QByteArray(" ");
        QTest::newRow("quote doubled") << QByteArray("'0001") << QByteArray("'''' ");
    }
    void allDirId() {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, expected);
        QCOMPARE(GetAllDirID(code), expected);
    }

    // AnlyQx reads the position as 1-based: in these rows it is true exactly where that byte is
    // '1'. Position 0, positions past the end and empty text give false.
    void anlyQx_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("expected");
        QTest::newRow("first") << QByteArray("101") << 1 << true;
        QTest::newRow("second zero") << QByteArray("101") << 2 << false;
        QTest::newRow("last") << QByteArray("101") << 3 << true;
        QTest::newRow("beyond") << QByteArray("101") << 4 << false;
        QTest::newRow("zero position") << QByteArray("101") << 0 << false;
        QTest::newRow("empty") << QByteArray() << 1 << false;
    }
    void anlyQx() {
        QFETCH(QByteArray, text);
        QFETCH(int, position);
        QFETCH(bool, expected);
        QCOMPARE(AnlyQx(text, position), expected);
    }

    // NumToUpper spells an amount in Chinese capital numerals down to fen and ends with 整. Inner
    // zeros are written digit by digit, so 100 gives 零拾零元. Amounts of ten trillion or more, and
    // negatives, give an empty result.
    void numToUpper_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1234.5") << 1234.5 << QStringLiteral("壹仟贰佰叁拾肆元伍角零分整");
        QTest::newRow("100") << 100.0 << QStringLiteral("壹佰零拾零元零角零分整");
        QTest::newRow("0") << 0.0 << QStringLiteral("零元零角零分整");
        QTest::newRow("0.07") << 0.07 << QStringLiteral("零元零角柒分整");
        QTest::newRow("largest") << 9999999999999.99
                                 << QStringLiteral(
                                        "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分整");
        QTest::newRow("too large") << 10000000000000.0 << QString();
        QTest::newRow("negative") << -1.0 << QString();
    }
    void numToUpper() {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        // The expected words are encoded to GBK because NumToUpper returns bytes.
        QCOMPARE(NumToUpper(amount), Gbk::encode(expected));
    }

    // Indices 0 to 3 map to four fixed colour values; any other index gives 0.
    void specialColor() {
        QCOMPARE(SpecialColor(0), 0x00A6CAF0u);
        QCOMPARE(SpecialColor(1), 0x00C0DCC0u);
        QCOMPARE(SpecialColor(2), 0x00FFFBF0u);
        QCOMPARE(SpecialColor(3), 0x00A4A0A0u);
        QCOMPARE(SpecialColor(4), 0u);
    }

    void encrypt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("letters and digits") << QByteArray("abcXYZ0189");
        QTest::newRow("whole alphabet")
            << QByteArray("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        QTest::newRow("signs kept") << QByteArray("a-b_c.1!");
        QTest::newRow("chinese") << g(u"张三abc乕z");
        QTest::newRow("empty") << QByteArray();
    }
    // Mode 1 scrambles and both mode 0 and mode 2 restore, keeping the byte length. A text holding
    // 'a' must come out different, and double-byte characters pass through so the count of 张 is
    // unchanged.
    void encrypt() {
        QFETCH(QByteArray, text);
        const QByteArray scrambled = StrToEncrypt(text, 1);
        QCOMPARE(scrambled.size(), text.size());
        QCOMPARE(StrToEncrypt(scrambled, 0), text);
        QCOMPARE(StrToEncrypt(scrambled, 2), text);
        if (text.contains('a'))
            QVERIFY(scrambled != text);
        // Double-byte characters come through whole.
        QCOMPARE(Gbk::decode(scrambled).count(u'张'), Gbk::decode(text).count(u'张'));
    }

    void encryptTrims() {
        // Blanks, tabs and line ends around the text are trimmed along the way, so the round trip
        // gives back only the inner part. A lone sign is not scrambled at all.
        QCOMPARE(StrToEncrypt(StrToEncrypt("  \tab1\r\n", 1), 0), QByteArray("ab1"));
        QCOMPARE(StrToEncrypt("-", 1), QByteArray("-"));
    }

    // IsInteger accepts leading blanks, a sign and a $ prefix for hex; with the second flag set,
    // negatives are rejected too. Hex is read as 32 bits, so $FFFFFFFF counts as negative, while
    // nine hex digits or a decimal past the int range fail outright. Trailing blanks, fractions, a
    // bare sign and full-width digits also fail.
    void integers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("nonNegative");
        QTest::newRow("plain") << QByteArray("123") << true << true;
        QTest::newRow("blanks and sign") << QByteArray("  -45") << true << false;
        QTest::newRow("plus") << QByteArray("+7") << true << true;
        QTest::newRow("hex") << QByteArray("$1F") << true << true;
        QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << true << false;
        QTest::newRow("hex too long") << QByteArray("$100000000") << false << false;
        QTest::newRow("max") << QByteArray("2147483647") << true << true;
        QTest::newRow("min") << QByteArray("-2147483648") << true << false;
        QTest::newRow("overflow") << QByteArray("2147483648") << false << false;
        QTest::newRow("trailing blank") << QByteArray("12 ") << false << false;
        QTest::newRow("fraction") << QByteArray("1.5") << false << false;
        QTest::newRow("letters") << QByteArray("abc") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("sign only") << QByteArray("-") << false << false;
        QTest::newRow("full-width digits") << g(u"１２") << false << false;
    }
    void integers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, any);
        QFETCH(bool, nonNegative);
        QCOMPARE(IsInteger(text, false), any);
        QCOMPARE(IsInteger(text, true), nonNegative);
    }

    // Isnumeric takes decimals with an optional exponent, including a leading or trailing point.
    // Commas, hex, an exponent with no digits, a lone point and an exponent too large for a double
    // fail.
    void numbers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("nonNegative");
        QTest::newRow("integer") << QByteArray("12") << true << true;
        QTest::newRow("fraction") << QByteArray("1234.50") << true << true;
        QTest::newRow("negative") << QByteArray(" -0.5") << true << false;
        QTest::newRow("exponent") << QByteArray("1.5e3") << true << true;
        QTest::newRow("negative exponent") << QByteArray("2E-2") << true << true;
        QTest::newRow("leading point") << QByteArray(".5") << true << true;
        QTest::newRow("trailing point") << QByteArray("5.") << true << true;
        QTest::newRow("bare exponent") << QByteArray("1e") << false << false;
        QTest::newRow("commas") << QByteArray("1,234") << false << false;
        QTest::newRow("hex") << QByteArray("$10") << false << false;
        QTest::newRow("overflow") << QByteArray("1e999") << false << false;
        QTest::newRow("point only") << QByteArray(".") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }
    void numbers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, any);
        QFETCH(bool, nonNegative);
        QCOMPARE(Isnumeric(text, false), any);
        QCOMPARE(Isnumeric(text, true), nonNegative);
    }

    // CompareRgtInt returns the parsed value only when it lies from 1 up to the limit. Everything
    // else gives the limit itself: zero, negatives, values above the limit and text that is not an
    // integer. Hex is parsed as well, so $9 gives 9.
    void compareRgtInt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << QByteArray("5") << 5;
        QTest::newRow("above") << QByteArray("15") << 10;
        QTest::newRow("at limit") << QByteArray("10") << 10;
        QTest::newRow("letters") << QByteArray("abc") << 10;
        QTest::newRow("zero") << QByteArray("0") << 10;
        QTest::newRow("negative") << QByteArray("-3") << 10;
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("hex") << QByteArray("$9") << 9;
    }
    void compareRgtInt() {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QCOMPARE(CompareRgtInt(text, 10), expected);
    }

    // myHexToDec reads hex digits in either case, and eight F digits wrap to -1 as a 32-bit int;
    // empty text gives 0. myStrToHex writes two lowercase digits per byte, and myHexToStr reverses
    // that in either case.
    void hex() {
        QCOMPARE(myHexToDec("FF"), 255);
        QCOMPARE(myHexToDec("ff"), 255);
        QCOMPARE(myHexToDec("1a2B"), 0x1A2B);
        QCOMPARE(myHexToDec(""), 0);
        QCOMPARE(myHexToDec("FFFFFFFF"), -1);
        QCOMPARE(myStrToHex("AZ"), QByteArray("415a"));
        QCOMPARE(myStrToHex(g(u"北")), QByteArray("b1b1"));
        QCOMPARE(myHexToStr("415A"), QByteArray("AZ"));
    }

    void hexRoundTrip_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ascii") << QByteArray("Hello, 123");
        QTest::newRow("chinese") << g(u"北京天马线轴");
        // Every byte value except 0 must survive the hex round trip.
        QTest::newRow("all bytes") << [] {
            QByteArray all;
            for (int i = 1; i < 256; ++i)
                all += char(i);
            return all;
        }();
        QTest::newRow("empty") << QByteArray();
    }
    void hexRoundTrip() {
        QFETCH(QByteArray, text);
        const QByteArray hexText = myStrToHex(text);
        QCOMPARE(hexText.size(), text.size() * 2);
        QCOMPARE(hexText, hexText.toLower());
        QCOMPARE(myHexToStr(hexText), text);
    }

    void encodeInt_data() {
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << 0;
        QTest::newRow("small") << 7;
        QTest::newRow("typical") << 1234567;
        QTest::newRow("negative") << -42;
        QTest::newRow("max") << std::numeric_limits<int>::max();
        QTest::newRow("min") << std::numeric_limits<int>::min();
    }
    // EncodeInt writes four lowercase characters for each character of the decimal form, the sign
    // included, and never contains that decimal text once it has two or more characters.
    // DisCodeInt returns the decimal string.
    void encodeInt() {
        QFETCH(int, value);
        const QByteArray code = EncodeInt(value);
        const QByteArray decimal = QByteArray::number(value);
        QCOMPARE(code.size(), decimal.size() * 4);
        QCOMPARE(code, code.toLower());
        QVERIFY(!code.contains(decimal) || decimal.size() < 2);
        QCOMPARE(DisCodeInt(code), decimal);
    }

    // GetCharInd looks at the first two bytes and returns the uppercase initial its table gives
    // them. It returns 0 for ASCII, a single byte, empty input and double-byte codes outside the
    // table. The paired edge rows pin neighbouring codes, so a letter boundary cannot shift by one
    // code.
    void charInd_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("expected");
        QTest::newRow("first A") << g(u"啊") << 'A';
        QTest::newRow("last Z") << g(u"座") << 'Z';
        QTest::newRow("beyond table") << QByteArray("\xD7\xFA") << char(0);
        QTest::newRow("second level") << QByteArray("\xD8\xA1") << char(0);
        QTest::newRow("full-width comma") << g(u"，") << char(0);
        QTest::newRow("B start") << QByteArray("\xB0\xC5") << 'B';
        QTest::newRow("A end") << QByteArray("\xB0\xC4") << 'A';
        QTest::newRow("J after H") << QByteArray("\xBB\xF7") << 'J';
        QTest::newRow("beijing") << g(u"北京") << 'B';
        QTest::newRow("ascii") << QByteArray("ab") << char(0);
        QTest::newRow("one byte") << QByteArray("\xB0") << char(0);
        QTest::newRow("empty") << QByteArray() << char(0);
    }
    void charInd() {
        QFETCH(QByteArray, text);
        QFETCH(char, expected);
        QCOMPARE(GetCharInd(text), expected);
    }

    // GetChinaPY maps each Chinese character to its initial, uppercases ASCII letters and keeps
    // digits and signs as they are. By default a character with no initial is dropped; with
    // NoInitial::Nul it is written as a 0 byte. The second field is a length cap, and -1 leaves
    // these rows uncapped.
    void chinaPY_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("skip");
        QTest::addColumn<QByteArray>("nul");
        QTest::newRow("beijing") << QStringLiteral("北京") << QByteArray("BJ") << QByteArray("BJ");
        QTest::newRow("with letters")
            << QStringLiteral("北京abc") << QByteArray("BJABC") << QByteArray("BJABC");
        QTest::newRow("empty") << QString() << QByteArray() << QByteArray();
        QTest::newRow("digits and signs")
            << QStringLiteral("天马-2") << QByteArray("TM-2") << QByteArray("TM-2");
        // The length argument keeps the embedded 0 byte that a plain C string would end at.
        QTest::newRow("no initial") << QStringLiteral("北，京") << QByteArray("BJ") << QByteArray("B\0J", 3);
    }
    void chinaPY() {
        QFETCH(QString, text);
        QFETCH(QByteArray, skip);
        QFETCH(QByteArray, nul);
        QCOMPARE(GetChinaPY(Gbk::encode(text)), skip);
        QCOMPARE(GetChinaPY(Gbk::encode(text), {NoInitial::Nul, -1}), nul);
    }

    void chinaPYLimit() {
        const QByteArray text = g(u"北").repeated(300);
        // A cap of 255 cuts 300 initials to 255, while the default call keeps all 300.
        QCOMPARE(GetChinaPY(text, {NoInitial::Skip, 255}), QByteArray(255, 'B'));
        QCOMPARE(GetChinaPY(text).size(), 300);
    }

    // FindClntByPY returns the index of the first entry whose initials equal the typed text (or
    // whose bytes do, when byInitials is false). Failing that, it returns the first entry that
    // contains the typed text, and -1 when none does. Typed text is matched in upper case, so
    // lowercase entries never match by text. In the first row, 天马 equals TM and wins over the
    // earlier 北京天马, which only contains it.
    void findClnt_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byInitials");
        QTest::addColumn<int>("expected");
        const QStringList cities{QStringLiteral("北京天马"), QStringLiteral("天津"), QStringLiteral("天马")};
        QTest::newRow("exact beats contains") << cities << "tm" << true << 2;
        QTest::newRow("first containing")
            << QStringList{QStringLiteral("北京"), QStringLiteral("天津")} << "j" << true << 0;
        QTest::newRow("exact first") << cities << "BJTM" << true << 0;
        QTest::newRow("no match") << cities << "xyz" << true << -1;
        QTest::newRow("empty list") << QStringList{} << "tm" << true << -1;
        QTest::newRow("by text exact") << QStringList{"ABC", "AB"} << "ab" << false << 1;
        QTest::newRow("by text lower never matches") << QStringList{"abc"} << "ab" << false << -1;
        QTest::newRow("by text contains") << QStringList{"XABX", "YAB"} << "ab" << false << 0;
        // 乕 ends in 0x5B; a typed "[" is not inside it.
        QTest::newRow("by text whole chars") << QStringList{QStringLiteral("乕")} << "[" << false << -1;
    }
    void findClnt() {
        QFETCH(QStringList, entries);
        QFETCH(QString, typed);
        QFETCH(bool, byInitials);
        QFETCH(int, expected);
        QList<QByteArray> bytes;
        for (const QString &e : entries)
            bytes.append(Gbk::encode(e));
        QCOMPARE(FindClntByPY(bytes, Gbk::encode(typed), byInitials), expected);
    }

    void findClntNulNeverMatches() {
        // With NUL marks, "北，京" no longer contains "BJ".
        const QList<QByteArray> entries{g(u"北，京"), g(u"北京")};
        // By default the comma is skipped, so entry 0 reads BJ. With NUL marks it reads B, a 0
        // byte, J, so the match moves to entry 1.
        QCOMPARE(FindClntByPY(entries, "bj", true), 0);
        QCOMPARE(FindClntByPY(entries, "bj", true, {NoInitial::Nul, -1}), 1);
    }
};

// A main without a GUI application is enough, since only byte helpers run here.
QTEST_GUILESS_MAIN(TestSharedKitText)
#include "tst_sharedkit_text.moc"
