// The label library: layout files, labels drawn by libzint at printer resolutions and read back
// by zbarimg, and print jobs to PDF read back by poppler.
#include "labelfixture.h"
#include "labellayout.h"
#include "labellibrary.h"
#include "labelrenderer.h"
#include "testsupport.h"

#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace labelfixture;

namespace {

// A 20-character typed barcode with Chinese text beside it, on a wider label.
const QByteArray kSideText = R"(; typed barcode with its text beside it
[Label]
Width = 100
Height = 30
FontSize = 10

[Field1]
X = 2
Y = 3
Width = 64
BarHeight = 15
ModuleWidth = 0.25
HumanReadable = Yes

[Field3]
Type = Text
X = 68
Y = 6
Width = 30
FontSize = 11
Bold = Yes

[Caption1]
Text = "汇拓条码 ; 线轴"
X = 68
Y = 13
Width = 30
)";

// Two barcodes whose boxes touch the label's edges: top left and bottom right.
const QByteArray kEdges = R"([Label]
Width = 70
Height = 30
[Field1]
X = 0
Y = 0
Width = 35
BarHeight = 14
[Field2]
X = 35
Y = 16
Width = 35
BarHeight = 14
Align = Right
)";

// Parses layout text held in memory. On failure it only warns and returns a default layout, so
// callers check width > 0 before using it. The name appears in parse error messages.
LabelLayout layoutOf(const QByteArray &text, const QString &name = u"test.ini"_s) {
    LabelLayout l;
    QString error;
    if (!LabelLayout::parse(text, name, &l, &error))
        qWarning("%s", qPrintable(error));
    return l;
}

// Loads a shipped layout from the source tree's stockdesk/files directory rather than from a
// scratch home. On failure it warns and returns a default layout.
LabelLayout shipped(const QString &name) {
    LabelLayout l;
    QString error;
    if (!LabelLayout::load(testsupport::sourceDir() + u"/stockdesk/files/"_s + name, &l, &error))
        qWarning("%s", qPrintable(error));
    return l;
}

// With firstPage > 0, pdfinfo gets -f and -l and prints one "Page N size:" line per page in that
// range. With the default 0 it reports the document as a whole, and lastPage is ignored.
QString pdfInfo(const QString &pdf, int firstPage = 0, int lastPage = 0) {
    QStringList args;
    if (firstPage > 0)
        args << u"-f"_s << QString::number(firstPage) << u"-l"_s << QString::number(lastPage);
    return QString::fromUtf8(runTool(u"pdfinfo"_s, args << pdf));
}

// Pixels of the bar areas that are neither black nor white: none, when every module is a whole
// number of dots.
int greyBarPixels(const QImage &img, const LabelLayout &layout, const QStringList &fields, double dpi) {
    // Dots per millimetre: 203 dpi gives about 7.992, and 300 dpi about 11.811.
    const double dpmm = dpi / 25.4;
    int grey = 0;
    for (const LabelLayout::Item &it : layout.items) {
        // Items number their fields from 1 and the list is indexed from 0. value() returns an
        // empty string past the end, so a missing value is skipped like an empty one.
        if (it.kind != LabelLayout::Item::Barcode || fields.value(it.field - 1).isEmpty())
            continue;
        const int x0 = int(std::round(it.x * dpmm));
        // The left and top edges are rounded and the right edge is floored, which keeps the scan
        // inside the item. For x 35, width 35 at 203 dpi: x0 = round(279.72) = 280 and x1 =
        // floor(559.45) = 559.
        const int x1 = int(std::floor((it.x + it.width) * dpmm));
        const int y0 = int(std::round(it.y * dpmm));
        // Only the bars are scanned, from the rounded top down barHeight; any human-readable text
        // below them is left out.
        const int y1 = y0 + int(std::round(it.barHeight * dpmm));
        // Clamping to the image matters for boxes that touch the label's right or bottom edge.
        for (int y = y0; y < y1 && y < img.height(); ++y)
            for (int x = x0; x < x1 && x < img.width(); ++x) {
                const int g = qGray(img.pixel(x, y));
                // Any grey means a bar edge fell inside a dot and was blended; whole-dot modules
                // give only 0 and 255.
                if (g != 0 && g != 255)
                    ++grey;
            }
    }
    return grey;
}

} // namespace

class TestLabels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void shippedLayouts_data();
    void shippedLayouts();
    void brokenLayouts_data();
    void brokenLayouts();
    void layoutAcceptsGbkAndQuotes();
    void renderedLabelsDecode_data();
    void renderedLabelsDecode();
    void valueTheSymbologyCannotCarry();
    void missingLayoutPrintsNothing();
    void batchIsOneJob();
    void emptyJobLeavesNothing();
    void labelsOfTwoSizesInOneJob();

private:
    // Scratch directory for the PNGs written while decoding and rasterising. It is removed at the
    // end unless SD_KEEP_LABEL_IMAGES is set.
    QTemporaryDir out_;
};

void TestLabels::initTestCase() {
    QVERIFY(out_.isValid());
    // To look at the rendered labels: SD_KEEP_LABEL_IMAGES=1 keeps them and says where.
    if (qEnvironmentVariableIsSet("SD_KEEP_LABEL_IMAGES")) {
        out_.setAutoRemove(false);
        qInfo("label images in %s", qPrintable(out_.path()));
    }
    // A missing external tool fails initTestCase, so the problem shows up once instead of in every
    // PDF or decode check.
    for (const char *t : {"zbarimg", "pdftotext", "pdftoppm", "pdfinfo"})
        QVERIFY2(!tool(QLatin1String(t)).isEmpty(), t);
}

void TestLabels::shippedLayouts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("module");
    // Second column: the module width in millimetres that each shipped file must declare for its
    // barcodes.
    QTest::newRow("made barcodes") << u"QvTecLib.ini"_s << 0.375;
    QTest::newRow("typed barcode") << u"QvTecLib2.ini"_s << 0.25;
}

void TestLabels::shippedLayouts() {
    QFETCH(QString, file);
    QFETCH(double, module);
    LabelLayout l;
    QString error;
    QVERIFY2(LabelLayout::load(testsupport::sourceDir() + u"/stockdesk/files/"_s + file, &l, &error),
             qPrintable(error));
    QCOMPARE(l.width, 60.0);
    QCOMPARE(l.height, 40.0);
    QCOMPARE(l.items.size(), 4);
    QList<int> fields;
    for (const LabelLayout::Item &it : l.items) {
        fields << it.field;
        // Fields 1 and 2 are the barcodes and fields 3 and 4 are their text, in both shipped
        // files.
        QCOMPARE(it.kind, it.field <= 2 ? LabelLayout::Item::Barcode : LabelLayout::Item::Text);
        QCOMPARE(it.align, Qt::AlignHCenter);
        if (it.kind == LabelLayout::Item::Barcode) {
            QCOMPARE(it.symbology, LabelLayout::symbologyOf(u"Code128"_s));
            QCOMPARE(it.moduleWidth, module);
        }
        QCOMPARE(it.fontFamilies, LabelLayout::defaultFonts());
    }
    // Items keep the order of the file's sections, not the order of their field numbers.
    QCOMPARE(fields, (QList<int>{1, 3, 2, 4}));
}

void TestLabels::brokenLayouts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QByteArray label = "[Label]\nWidth = 60\nHeight = 40\n";
    QTest::newRow("empty file") << QByteArray() << u"缺少 [Label] 节"_s;
    QTest::newRow("no size") << QByteArray("[Label]\nFontSize = 8\n") << u"Width 和 Height"_s;
    // The text contains "第 5 行", so the bad value is reported on the line of its key.
    QTest::newRow("not a number") << QByteArray(label + "[Field1]\nX = 3mm\n") << u"第 5 行：“3mm”不是数字"_s;
    QTest::newRow("unknown key") << QByteArray(label + "[Field1]\nWidht = 3\n")
                                 << u"第 5 行：不认识的键 widht"_s;
    QTest::newRow("unknown section") << QByteArray(label + "[Field5]\n") << u"第 4 行：字段只有"_s;
    QTest::newRow("field twice") << QByteArray(label + "[Field1]\n[field1]\n")
                                 << u"第 5 行：[field1] 出现了两次"_s;
    QTest::newRow("unknown symbology")
        << QByteArray(label + "[Field2]\nSymbology = Code129\n") << u"第 5 行：不认识的条码类型 Code129"_s;
    QTest::newRow("outside the label")
        << QByteArray(label + "[Field1]\nX = 10\nWidth = 51\n") << u"第 4 行：这一项（X 10, Y 0, 宽 51"_s;
    // Y 30 plus bar height 10.5 reaches 40.5, past the 40 mm height.
    QTest::newRow("below the label") << QByteArray(label + "[Field2]\nY = 30\nBarHeight = 10.5\n")
                                     << u"超出了 60 × 40 毫米的标签"_s;
    // The bars end at 39 mm and fit, but the human-readable text under them pushes the item past
    // 40 mm.
    QTest::newRow("text of the bars below the label")
        << QByteArray(label + "[Field2]\nY = 29\nBarHeight = 10\nHumanReadable = Yes\n") << u"超出了"_s;
    QTest::newRow("caption without text") << QByteArray(label + "[Caption1]\nX = 1\n") << u"标题没有 Text"_s;
    QTest::newRow("key outside a section") << QByteArray("Width = 60\n") << u"第 1 行：“Width”不在任何节中"_s;
    QTest::newRow("no equals sign") << QByteArray(label + "[Field1]\nX 3\n") << u"第 5 行：这一行不是"_s;
    QTest::newRow("module too wide") << QByteArray(label + "[Field1]\nModuleWidth = 6\n") << u"ModuleWidth"_s;
}

void TestLabels::brokenLayouts() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    LabelLayout l;
    // A value the parser would never produce, so the final check proves a failed parse leaves the
    // output layout untouched.
    l.width = 1;
    QString error;
    QVERIFY(!LabelLayout::parse(text, u"QvTecLib.ini"_s, &l, &error));
    // Every error starts by naming the file passed to parse, whatever the message after it.
    QVERIFY2(error.startsWith(u"标签格式文件 QvTecLib.ini"_s), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(l.width, 1.0); // left as it was
}

void TestLabels::layoutAcceptsGbkAndQuotes() {
    // Mixes section and key letter case, puts comments after values, and quotes a caption that
    // holds a ';'. Caption7 has no Width, and the check below expects it to take the label's 50
    // mm.
    const QString text =
        u"; 标签\n[LABEL]\nwidth = 50 ; 毫米\nHEIGHT=30\n[Caption7]\nText = \"条码： ; 号\"  ; 注释\n"
        u"[Field2]\nType = Text\nFont = 宋体, DejaVu Sans\n"_s;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray gbk = QStringEncoder("GBK").encode(text);
    // The same text as plain UTF-8, as UTF-8 with a byte-order mark, and as GBK; each must give
    // the same layout.
    for (const QByteArray &bytes : {utf8, QByteArray(QByteArray("\xEF\xBB\xBF") + utf8), gbk}) {
        LabelLayout l;
        QString error;
        QVERIFY2(LabelLayout::parse(bytes, u"x.ini"_s, &l, &error), qPrintable(error));
        QCOMPARE(l.width, 50.0);
        QCOMPARE(l.items.size(), 2);
        QCOMPARE(l.items[0].text, u"条码： ; 号"_s);
        QCOMPARE(l.items[0].width, 50.0);
        QCOMPARE(l.items[1].kind, LabelLayout::Item::Text);
        QCOMPARE(l.items[1].fontFamilies, (QStringList{u"宋体"_s, u"DejaVu Sans"_s}));
    }
}

void TestLabels::renderedLabelsDecode_data() {
    QTest::addColumn<QByteArray>("layoutText");
    QTest::addColumn<QString>("shippedFile");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("expected");
    const QString typed = u"HT2024-AB12345/XYZ9a"_s;
    // Every row that uses typed, whose names say 20 characters, relies on this length.
    QVERIFY(typed.size() == 20);
    for (int dpi : {203, 300}) {
        // The " @dpi" suffix is more than a name: renderedLabelsDecode reads the resolution back
        // from the data tag.
        auto tag = [dpi](const char *what) {
            return QByteArray(what + QByteArray(" @") + QByteArray::number(dpi));
        };
        // Fields 3 and 4 repeat the barcode values as text. The expected column lists one entry
        // per drawn barcode, and that count is checked against the boxes decoded.
        QTest::newRow(tag("made pair")) << QByteArray() << u"QvTecLib.ini"_s
                                        << QStringList{u"0000001"_s, u"0000002"_s, u"0000001"_s, u"0000002"_s}
                                        << code128({u"0000001"_s, u"0000002"_s});
        QTest::newRow(tag("made barcode alone"))
            << QByteArray() << u"QvTecLib.ini"_s
            << QStringList{u"9999999"_s, QString(), u"9999999"_s, QString()} << code128({u"9999999"_s});
        QTest::newRow(tag("typed 20 characters twice"))
            << QByteArray() << u"QvTecLib2.ini"_s << QStringList{typed, typed, typed, typed}
            << code128({typed, typed});
        // Uses the wide layout with no shipped file. The Chinese value goes to text field 3, and
        // fields 2 and 4 stay empty.
        QTest::newRow(tag("typed 20 characters, Chinese beside"))
            << kSideText << QString() << QStringList{typed, QString(), u"线轴 红色涤纶 150D"_s, QString()}
            << code128({typed});
        QTest::newRow(tag("at the edges"))
            << kEdges << QString() << QStringList{u"0000007"_s, u"1234567"_s, QString(), QString()}
            << code128({u"0000007"_s, u"1234567"_s});
    }
}

void TestLabels::renderedLabelsDecode() {
    QFETCH(QByteArray, layoutText);
    QFETCH(QString, shippedFile);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, expected);
    // For example, "made pair @203" gives section "203" and so 203.0 dpi.
    const double dpi = QString::fromLatin1(QTest::currentDataTag()).section(u'@', 1).toDouble();
    const LabelLayout layout = shippedFile.isEmpty() ? layoutOf(layoutText) : shipped(shippedFile);
    QVERIFY(layout.width > 0);
    QString error;
    QVERIFY2(LabelRenderer::check(layout, fields, &error), qPrintable(error));

    const QImage img = LabelRenderer::image(layout, fields, dpi);
    // Sizes are rounded to the nearest dot: 60 mm at 203 dpi is 479.53, giving 480, and 40 mm is
    // 319.69, giving 320.
    QCOMPARE(img.width(), int(std::lround(layout.width * dpi / 25.4)));
    QCOMPARE(img.height(), int(std::lround(layout.height * dpi / 25.4)));
    QCOMPARE(greyBarPixels(img, layout, fields, dpi), 0);
    // Each run of characters other than ASCII letters and digits becomes one '-', so "made pair
    // @203" is saved as "made-pair-203.png".
    const QString file = out_.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"-"_s) +
        u".png"_s);
    // zbarimg names a symbol once however often it appears; each box read alone shows that every
    // barcode of the label is there.
    QStringList distinct = expected;
    // In "typed 20 characters twice" both barcodes hold the same value, so the whole image is
    // expected to yield it once.
    distinct.removeDuplicates();
    QCOMPARE(sorted(decode(img, file)), sorted(distinct));
    const double dpmm = dpi / 25.4;
    int boxes = 0;
    for (const LabelLayout::Item &it : layout.items) {
        const QString value = fields.value(it.field - 1);
        if (it.kind != LabelLayout::Item::Barcode || value.isEmpty())
            continue;
        // The box matches the one greyBarPixels scans. QRect's corner form is inclusive, hence the
        // -1 on the right and bottom.
        const QRect box(QPoint(int(std::round(it.x * dpmm)), int(std::round(it.y * dpmm))),
                        QPoint(int(std::floor((it.x + it.width) * dpmm)) - 1,
                               int(std::round((it.y + it.barHeight) * dpmm)) - 1));
        // chopped(4) drops ".png", so each crop is saved next to the whole label, for example
        // "made-pair-203-field1.png".
        const QString boxFile = file.chopped(4) + u"-field"_s + QString::number(it.field) + u".png"_s;
        QCOMPARE(decode(img.copy(box), boxFile), code128({value}));
        ++boxes;
    }
    // Confirms that every expected barcode had a non-empty barcode field and was read from its own
    // box.
    QCOMPARE(boxes, int(expected.size()));
}

void TestLabels::valueTheSymbologyCannotCarry() {
    const LabelLayout layout = shipped(u"QvTecLib2.ini"_s);
    QString error;
    // The Chinese characters cannot be encoded in Code128, so the check fails even with only two
    // values given.
    QVERIFY(!LabelRenderer::check(layout, {u"线轴12"_s, u"0000001"_s}, &error));
    QVERIFY2(error.startsWith(u"条码“线轴12”不能用 Code128 打印"_s), qPrintable(error));
    // Text fields carry anything.
    QVERIFY(LabelRenderer::check(layout, {u"0000001"_s, u"0000001"_s, u"线轴"_s, u"线轴"_s}, &error));
}

void TestLabels::missingLayoutPrintsNothing() {
    testsupport::ScratchHome home;
    LabelLibrary lib;
    // The fresh scratch home has no layouts copied in yet, so this lookup has to fail.
    QVERIFY(!lib.loadFormatFile(u"QvTecLib.ini"_s));
    QVERIFY2(lib.lastError().contains(u"找不到标签格式文件"_s) && lib.lastError().contains(u"QvTecLib.ini"_s),
             qPrintable(lib.lastError()));
    // The Labels directory under the scratch home is where a job's PDF would be written.
    LabelTarget pdf{QString(), home.file(u"Labels"_s)};
    QVERIFY(!lib.beginJob(pdf));
    QVERIFY(!lib.printLabel());
    // With no layout loaded, no step of printing may succeed, not even a preview.
    QVERIFY(!lib.previewLabel(pdf, nullptr));

    // A broken file after a good one: the good layout is gone too.
    QVERIFY(copyShippedLayouts(home));
    // A lower-case name with an upper-case extension still finds QvTecLib.ini.
    QVERIFY(lib.loadFormatFile(u"qvteclib.INI"_s)); // letter case as on Windows
    // Overwrites the copied layout with one that lacks Height, so loading it fails.
    home.writeFile(u"QvTecLib2.ini"_s, "[Label]\nWidth = 60\n");
    QVERIFY(!lib.loadFormatFile(u"QvTecLib2.ini"_s));
    // The earlier good layout has been dropped, not kept as a fallback.
    QVERIFY(!lib.loaded());
    QVERIFY(!lib.beginJob(pdf));
    QVERIFY(!lib.printLabel());
    // No job ever started, so no PDF was written.
    QVERIFY(QDir(home.file(u"Labels"_s)).entryList(QDir::Files).isEmpty());
}

void TestLabels::batchIsOneJob() {
    testsupport::ScratchHome home;
    QVERIFY(copyShippedLayouts(home));
    LabelLibrary lib;
    QVERIFY(lib.loadFormatFile(u"QvTecLib.ini"_s));
    QVERIFY(lib.beginJob({QString(), home.file(u"Labels"_s)}));
    QVERIFY(lib.inJob());
    for (int i = 0; i < 3; ++i) {
        // Label i carries 2i+1 and 2i+2, for example 0000003 and 0000004 when i is 1. The numbers
        // stay single digits, so the fixed padding holds.
        const QString a = u"000000%1"_s.arg(2 * i + 1), b = u"000000%1"_s.arg(2 * i + 2);
        lib.setFieldValue(1, a);
        lib.setFieldValue(2, b);
        lib.setFieldValue(3, a);
        lib.setFieldValue(4, b);
        // Field 5 lies beyond the layout's four fields; the value is set, and the label still
        // prints below.
        lib.setFieldValue(5, u"ignored"_s);
        QVERIFY(lib.printLabel());
    }
    QCOMPARE(lib.labelsInJob(), 3);
    QVERIFY(lib.endJob());
    const QString pdf = lib.jobFile();
    // The job's PDF lands in the target directory under a fixed Chinese prefix.
    QVERIFY(pdf.startsWith(home.file(u"Labels/条码标签_"_s)));
    const QString info = pdfInfo(pdf);
    QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+3\\n"_s)), qPrintable(info));
    // 60 x 40 mm, as it feeds.
    QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+170(\\.\\d+)? x 113(\\.\\d+)? pts"_s)),
             qPrintable(info));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each page's extracted text is exactly its two text fields, in order.
        const QStringList words = pages[i].simplified().split(u' ');
        QCOMPARE(words, (QStringList{u"000000%1"_s.arg(2 * i + 1), u"000000%1"_s.arg(2 * i + 2)}));
    }
    const QStringList images = rasterise(pdf, out_.filePath(u"batch"_s), 203);
    QCOMPARE(images.size(), 3);
    // The second rasterised page belongs to the second label, so it must hold 0000003 and 0000004.
    QCOMPARE(sorted(decode({images[1]})), code128({u"0000003"_s, u"0000004"_s}));
}

void TestLabels::emptyJobLeavesNothing() {
    testsupport::ScratchHome home;
    QVERIFY(copyShippedLayouts(home));
    LabelLibrary lib;
    QVERIFY(lib.loadFormatFile(u"QvTecLib.ini"_s));
    QVERIFY(lib.beginJob({QString(), home.file(u"Labels"_s)}));
    // Ending a job that has no labels still succeeds.
    QVERIFY(lib.endJob());
    // A job with no labels writes no file and leaves no job file name.
    QVERIFY(lib.jobFile().isEmpty());
    QVERIFY(QDir(home.file(u"Labels"_s)).entryList(QDir::Files).isEmpty());
}

void TestLabels::labelsOfTwoSizesInOneJob() {
    testsupport::ScratchHome home;
    QVERIFY(copyShippedLayouts(home));
    home.writeFile(u"Wide.ini"_s, kSideText);
    LabelLibrary lib;
    QVERIFY(lib.loadFormatFile(u"QvTecLib.ini"_s));
    QVERIFY(lib.beginJob({QString(), home.file(u"Labels"_s)}));
    lib.setFieldValue(1, u"0000001"_s);
    QVERIFY(lib.printLabel());
    // Loading another layout during a job keeps the job open, and later labels take the new size.
    QVERIFY(lib.loadFormatFile(u"Wide.ini"_s));
    lib.setFieldValue(3, u"线轴"_s);
    QVERIFY(lib.printLabel());
    QVERIFY(lib.endJob());
    // The wide layout is 100 × 30 mm, or 283.46 × 85.04 pt, and page 2 must have that size while
    // page 1 keeps 60 × 40.
    const QString second = pdfInfo(lib.jobFile(), 2, 2);
    QVERIFY2(second.contains(QRegularExpression(u"Page\\s+2 size:\\s+283(\\.\\d+)? x 85(\\.\\d+)? pts"_s)),
             qPrintable(second));
    // The Chinese text of field 3 survives into the PDF as text that can be extracted.
    QVERIFY2(pdfPages(lib.jobFile()).value(1).contains(u"线轴"_s),
             qPrintable(pdfPages(lib.jobFile()).value(1)));
}

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
