// The TSC printer layer and the staff badge: the TSPL stream that reaches the printer's port,
// read back command by command.
#include "staffbadge.h"
#include "testsupport.h"
#include "tscprinter.h"
#include "tsplreader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray shippedLogo() {
    QFile f(testsupport::sourceDir() + u"/stockdesk/files/BarCode/LGO.PCX"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The printer's port as a file of the scratch folder.
QString capturePort(const testsupport::ScratchHome &home, const QString &printer = QString()) {
    const QString port = home.file(u"tsc.prn"_s);
    home.writeFile(u"TscPort.ini"_s, (u"[TSC]\nPrinter="_s + printer + u"\nPort="_s + port + u'\n').toUtf8());
    return port;
}

QStringList names(const QList<tspl::Command> &cmds) {
    QStringList out;
    for (const auto &c : cmds)
        out << c.name;
    return out;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstTscPrinter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shippedLogoIsAPcx();
    void badgeStream();
    void badgeTextRenderedWithACjkFace();
    void badLogo_data();
    void badLogo();
    void unreachablePrinter_data();
    void unreachablePrinter();
    void commandsAsTheLibraryTakesThem();
};

// Checks the logo against the PCX header layout: the bits per pixel is at byte 3, and Xmin, Ymin,
// Xmax and Ymax are little-endian words at bytes 4 to 11. For example, Xmin 0 and Xmax 159 give a
// width of 159 - 0 + 1 = 160.
void TstTscPrinter::shippedLogoIsAPcx() {
    const QByteArray pcx = shippedLogo();
    QVERIFY(TscPrinter::isPcx(pcx));
    // The bytes go through quint8 before being combined, so that a byte of 0x80 or more is not
    // sign-extended by a signed char.
    auto word = [&](int i) { return int(quint8(pcx[i])) | int(quint8(pcx[i + 1])) << 8; };
    // A 1-bit picture that fits the label beside the text: 160 x 96 dots at (220, 50).
    QCOMPARE(word(8) - word(4) + 1, 160);
    QCOMPARE(word(10) - word(6) + 1, 96);
    QCOMPARE(int(quint8(pcx[3])), 1);
    // At 8 dots per mm, the 60 x 26.8 mm label is 480 x 214 dots (26.8 x 8 = 214.4), so the logo
    // placed at (220, 50) must end inside it.
    QVERIFY(220 + 160 <= 480 && 50 + 96 <= 214);
    // The program folder of the build has it beside the program.
    QCOMPARE(readAll(testsupport::binDir() + u"/BarCode/LGO.PCX"_s), pcx);
}

// Sends a full badge to a port file in the scratch home, then reads the file back and parses it
// command by command.
void TstTscPrinter::badgeStream() {
    testsupport::ScratchHome home;
    home.writeFile(u"BarCode/LGO.PCX"_s, shippedLogo());
    // The ini names the badge's own printer, so the port given in it is the one the badge uses.
    const QString port = capturePort(home, StaffBadge::printerName());
    QCOMPARE(StaffBadge::logoPath(), home.file(u"BarCode/LGO.PCX"_s));
    TscPrinter printer;
    QString why;
    QVERIFY2(StaffBadge::print(printer, StaffBadge::logoPath(), u"Y00012345"_s, u"张三"_s, u"生产部"_s, &why),
             qPrintable(why));
    QCOMPARE(printer.destination(), port);
    const QByteArray stream = readAll(port);
    // The port file holds exactly what the printer collected, with no bytes added or lost.
    QCOMPARE(stream, printer.stream());

    QList<tspl::Command> cmds;
    QVERIFY2(tspl::parse(stream, &cmds, &why), qPrintable(why));
    QCOMPARE(names(cmds),
             (QStringList{u"SIZE"_s, u"SPEED"_s, u"DENSITY"_s, u"GAP"_s, u"CLS"_s, u"DOWNLOAD"_s, u"PUTPCX"_s,
                          u"BITMAP"_s, u"BITMAP"_s, u"BITMAP"_s, u"BARCODE"_s, u"PRINT"_s}));
    QCOMPARE(cmds[0].args, (QStringList{u"60 mm"_s, u"26.8 mm"_s}));
    QCOMPARE(cmds[1].args, QStringList{u"3"_s});
    QCOMPARE(cmds[2].args, QStringList{u"13"_s});
    QCOMPARE(cmds[3].args, (QStringList{u"0 mm"_s, u"0 mm"_s}));
    QVERIFY(cmds[4].args.isEmpty());
    QCOMPARE(cmds[5].args.value(0), u"\"LGO.PCX\""_s);
    // DOWNLOAD carries the logo bytes unchanged, and PUTPCX then places the downloaded file by the
    // same quoted name.
    QCOMPARE(cmds[5].data, shippedLogo());
    QCOMPARE(cmds[6].args, (QStringList{u"220"_s, u"50"_s, u"\"LGO.PCX\""_s}));

    // Three lines of 28-dot text at the badge's places; each bitmap as wide as its text.
    const QStringList texts = {u"编号：Y00012345"_s, u"姓名：张三"_s, u"部门：生产部"_s};
    const int ys[] = {50, 80, 115};
    for (int i = 0; i < 3; ++i) {
        const tspl::Command &b = cmds[7 + i];
        QCOMPARE(b.args.value(0), u"45"_s);
        QCOMPARE(b.args.value(1).toInt(), ys[i]);
        QCOMPARE(b.args.value(3), u"28"_s);
        QCOMPARE(b.args.value(4), u"1"_s); // OR: the logo stays whole under a long line
        // The argument at index 2 is the row width in bytes, rounded up from dots. For example, a
        // 200-dot-wide render gives (200 + 7) / 8 = 25.
        const QImage expected = TscPrinter::renderText(28, 0, 0, 0, u"標楷體"_s, texts[i]);
        QCOMPARE(b.args.value(2).toInt(), (expected.width() + 7) / 8);
        const QImage got = tspl::bitmapImage(b);
        // The bitmap must carry the same ink as a fresh render of the same text, so no dots are
        // dropped in packing.
        QCOMPARE(tspl::inkDots(got), tspl::inkDots(expected));
        QVERIFY2(tspl::inkDots(got) > 100, qPrintable(texts[i]));
        // The ink spreads over the width of the text, not one blot.
        int left = got.width(), right = -1;
        // Finds the leftmost and rightmost columns with a dark pixel, counting a pixel as dark
        // when its gray level is below 128.
        for (int x = 0; x < got.width(); ++x)
            for (int y = 0; y < got.height(); ++y)
                if (qGray(got.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY(left < 10 && right > expected.width() - 30);
    }
    // The lines stay apart, above the barcode and on the 60 mm (480-dot) label.
    for (int i = 0; i < 3; ++i) {
        // A line ends 28 dots below its y. The third line is checked against the barcode: 115 + 28
        // = 143, which is at most 150.
        const int bottom = cmds[7 + i].args.value(1).toInt() + 28;
        const int next = i < 2 ? cmds[8 + i].args.value(1).toInt() : cmds[10].args.value(1).toInt();
        QVERIFY(bottom <= next);
        // The bitmap's right edge, x 45 plus its width in bytes times 8, must stay within the
        // 480-dot label.
        QVERIFY(45 + cmds[7 + i].args.value(2).toInt() * 8 <= 480);
    }
    // 28 dots of text: each Chinese character about 28 dots wide.
    QVERIFY(cmds[7].args.value(2).toInt() * 8 >= 28 * 3 + 9 * 10);

    // The BARCODE fields are x, y, type "128", height 50, readable 0, rotation 0, narrow 2, wide
    // 4, and then the quoted content.
    QCOMPARE(cmds[10].args, (QStringList{u"45"_s, u"150"_s, u"\"128\""_s, u"50"_s, u"0"_s, u"0"_s, u"2"_s,
                                         u"4"_s, u"\"Y00012345\""_s}));
    // PRINT 1,1 asks for one set of one copy.
    QCOMPARE(cmds[11].args, (QStringList{u"1"_s, u"1"_s}));
}

void TstTscPrinter::badgeTextRenderedWithACjkFace() {
    // "標楷體" is a Windows face; without it the text is drawn with an installed CJK face.
    const QString family = TscPrinter::fontFamily(u"標楷體"_s);
    // The family check applies only where the named face is not installed, since otherwise the
    // face itself may be returned.
    if (!QFontDatabase::families().contains(u"標楷體"_s)) {
        QVERIFY(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family));
    }
    const QImage upright = TscPrinter::renderText(28, 0, 0, 0, u"標楷體"_s, u"编号"_s);
    const QImage turned = TscPrinter::renderText(28, 90, 0, 0, u"標楷體"_s, u"编号"_s);
    QCOMPARE(upright.height(), 28);
    // Turning the text by 90 swaps the width and height of the image but keeps every ink dot.
    QCOMPARE(turned.size(), upright.size().transposed());
    QCOMPARE(tspl::inkDots(turned), tspl::inkDots(upright));
    // A third argument of 2 must add ink over the plain render of the same text.
    const QImage bold = TscPrinter::renderText(28, 0, 2, 0, u"標楷體"_s, u"编号"_s);
    QVERIFY(tspl::inkDots(bold) > tspl::inkDots(upright));
}

void TstTscPrinter::badLogo_data() {
    QTest::addColumn<QByteArray>("logo");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("says");
    // Saves a real PNG to a temporary file and reads it back. The process id in the name keeps
    // concurrent runs from sharing the file.
    QByteArray png;
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::white);
        QFile f(QDir::temp().filePath(u"sd_tsc_png_%1.png"_s.arg(QCoreApplication::applicationPid())));
        img.save(f.fileName(), "PNG");
        png = readAll(f.fileName());
        f.remove();
    }
    QTest::newRow("a PNG named .PCX") << png << true << u"不是PCX图片"_s;
    QTest::newRow("a text file") << QByteArray("logo\r\n") << true << u"不是PCX图片"_s;
    // The first 100 bytes stop short of the 128-byte PCX header.
    QByteArray truncated = shippedLogo().left(100);
    QTest::newRow("a cut-off header") << truncated << true << u"不是PCX图片"_s;
    // This row leaves the logo file unwritten, and the message changes from "not a PCX" to "cannot
    // read".
    QTest::newRow("no file") << QByteArray() << false << u"不能读取"_s;
}

// The logo is checked before any output is produced. Each bad logo makes print fail with a reason
// naming LGO.PCX, and no port file is created.
void TstTscPrinter::badLogo() {
    QFETCH(QByteArray, logo);
    QFETCH(bool, present);
    QFETCH(QString, says);
    testsupport::ScratchHome home;
    if (present)
        home.writeFile(u"BarCode/LGO.PCX"_s, logo);
    const QString port = capturePort(home);
    TscPrinter printer;
    QString why;
    QVERIFY(!StaffBadge::print(printer, StaffBadge::logoPath(), u"Y1"_s, u"张三"_s, u"生产部"_s, &why));
    QVERIFY2(why.contains(says), qPrintable(why));
    QVERIFY(why.contains(u"LGO.PCX"_s));
    // Nothing reached the printer: no half badge.
    QVERIFY(!QFile::exists(port));
}

void TstTscPrinter::unreachablePrinter_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("says");
    // An empty ini value means no TscPort.ini is written at all.
    QTest::newRow("no queue, no port") << QString() << u"没有这个名字的打印队列"_s;
    // The port belongs to a different printer name, so the badge's printer finds neither a queue
    // nor a port.
    QTest::newRow("port for another printer")
        << u"[TSC]\nPrinter=Zebra\nPort=%1tsc.prn\n"_s << u"没有这个名字的打印队列"_s;
    // The port path points into folders that do not exist, so opening it for writing fails.
    QTest::newRow("port in a missing folder") << u"[TSC]\nPort=%1no/such/dir/tsc.prn\n"_s << u"不能写入"_s;
}

// The reason must name the printer and the cause. The failed print must also leave the printer
// closed, with an empty stream and no port file.
void TstTscPrinter::unreachablePrinter() {
    QFETCH(QString, ini);
    QFETCH(QString, says);
    testsupport::ScratchHome home;
    home.writeFile(u"BarCode/LGO.PCX"_s, shippedLogo());
    if (!ini.isEmpty())
        home.writeFile(u"TscPort.ini"_s, ini.arg(home.path()).toUtf8());
    TscPrinter printer;
    QString why;
    QVERIFY(!StaffBadge::print(printer, StaffBadge::logoPath(), u"Y1"_s, u"张三"_s, u"生产部"_s, &why));
    QVERIFY2(why.contains(StaffBadge::printerName()), qPrintable(why));
    QVERIFY2(why.contains(says), qPrintable(why));
    QVERIFY(!printer.isOpen());
    QVERIFY(printer.stream().isEmpty());
    QVERIFY(!QFile::exists(home.file(u"tsc.prn"_s)));
}

// Drives the printer through the openport, setup, sendcommand, barcode, printlabel and closeport
// calls, and parses what reaches the port.
void TstTscPrinter::commandsAsTheLibraryTakesThem() {
    testsupport::ScratchHome home;
    const QString port = capturePort(home);
    // The command list below matches only if the new job replaces these 5000 bytes rather than
    // writing over their start.
    home.writeFile(u"tsc.prn"_s, QByteArray(5000, 'x')); // an earlier, longer job
    TscPrinter printer;
    // Nothing is collected before the port is open.
    printer.sendcommand(u"CLS"_s);
    QVERIFY(printer.stream().isEmpty());
    QVERIFY(printer.openport(u"任意"_s));
    // The sensor value "1" turns the last two values into BLINE 2 mm, 0.5 mm, where the badge's
    // stream has GAP.
    printer.setup(u"40"_s, u"30"_s, u"4"_s, u"8"_s, u"1"_s, u"2"_s, u"0.5"_s);
    printer.sendcommand(u"TEXT 10,10,\"TSS24.BF2\",0,1,1,\"中文\""_s);
    printer.barcode(u"1"_s, u"2"_s, u"39"_s, u"40"_s, u"1"_s, u"0"_s, u"2"_s, u"2"_s, u"A\"B"_s);
    printer.printlabel(u"2"_s, u"3"_s);
    QVERIFY(printer.closeport());
    const QByteArray stream = readAll(port);
    QList<tspl::Command> cmds;
    QString why;
    QVERIFY2(tspl::parse(stream, &cmds, &why), qPrintable(why));
    QCOMPARE(names(cmds), (QStringList{u"SIZE"_s, u"SPEED"_s, u"DENSITY"_s, u"BLINE"_s, u"TEXT"_s,
                                       u"BARCODE"_s, u"PRINT"_s}));
    QCOMPARE(cmds[3].args, (QStringList{u"2 mm"_s, u"0.5 mm"_s}));
    // Texts go out as GBK.
    QVERIFY(stream.contains(kit::Gbk::encode(u"\"中文\""_s)));
    // A quote inside the content goes out as \["], so "A\"B" becomes "A\[\"]B" within the outer
    // quotes.
    QCOMPARE(cmds[5].args.last(), u"\"A\\[\"]B\""_s);
    QCOMPARE(cmds[6].args, (QStringList{u"2"_s, u"3"_s}));
    // A closed port takes nothing more.
    QVERIFY(!printer.closeport());
}

QTEST_MAIN(TstTscPrinter)
#include "tst_tscprinter.moc"
