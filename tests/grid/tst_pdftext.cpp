// The text of the PDF files the program writes: CJK characters copy and search as the characters
// printed (入 U+5165, not the Kangxi radical ⼊ U+2F0A the font's table names first), read back
// with pdftotext from files written through the print preview's 保存为PDF, and the file stays
// sound (pdfinfo finds no error).
#include "pdftext.h"
#include "printpreview.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The lines drawn, one under the other, in the CJK font the program's lists print with.
bool paintLines(QPrinter &printer, const QStringList &lines) {
    QPainter p;
    if (!p.begin(&printer))
        return false;
    QFont f(u"Noto Sans CJK SC"_s);
    f.setPointSize(14);
    p.setFont(f);
    int y = 400;
    for (const QString &l : lines) {
        p.drawText(200, y, l);
        y += 400;
    }
    return p.end();
}

} // namespace

class TestPdfText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
    }

    void unifiedCodePoints_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("unified");
        QTest::newRow("⼊ 入") << 0x2F0Au << 0x5165u;
        QTest::newRow("⽇ 日") << 0x2F47u << 0x65E5u;
        QTest::newRow("⾦ 金") << 0x2FA6u << 0x91D1u;
        QTest::newRow("⿊ 黑") << 0x2FCAu << 0x9ED1u;
        QTest::newRow("⼀ 一") << 0x2F00u << 0x4E00u;
        QTest::newRow("⺟ 母 (radicals supplement)") << 0x2E9Fu << 0x6BCDu;
        QTest::newRow("⺀ has no ideograph") << 0x2E80u << 0x2E80u;
        // The simplified font draws ⼾ as 户 (U+6237); its decomposition would give 戶 (U+6236).
        QTest::newRow("⼾ 户") << 0x2F3Eu << 0x6237u;
        QTest::newRow("⻈ 讠 (simplified component)") << 0x2EC8u << 0x8BA0u;
        QTest::newRow("⼹ has a glyph of its own") << 0x2F39u << 0x2F39u;
        QTest::newRow("入 stays") << 0x5165u << 0x5165u;
        QTest::newRow("A stays") << 0x41u << 0x41u;
    }
    void unifiedCodePoints() {
        QFETCH(uint, code);
        QFETCH(uint, unified);
        QCOMPARE(uint(PdfText::unified(code)), unified);
    }

    // Written through the print preview's PDF path; what pdftotext reads is what was drawn,
    // character for character, without any normalising on the reading side.
    void previewPdfCopiesAsPrinted_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("document") << QStringList{u"商品入库单"_s, u"日期 金额 黑色"_s};
        QTest::newRow("radicals one after another") << QStringList{u"一丨丶丿乙亅"_s, u"入日金黑"_s};
        QTest::newRow("mixed with latin") << QStringList{u"HT 入库 12.50 元 日期 2026-12-17"_s};
        QTest::newRow("many pages of text") << QStringList(40, u"入日金黑 一二三 商品出库单"_s);
    }
    void previewPdfCopiesAsPrinted() {
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"list.pdf"_s);
        PrintPreview preview(u"测试"_s, [&](QPrinter &pr, QString *) { return paintLines(pr, lines); });
        QString error;
        QVERIFY2(preview.savePdf(path, &error), qPrintable(error));
        const Run text = run(u"pdftotext"_s, {path, u"-"_s});
        QCOMPARE(text.code, 0);
        QVERIFY2(text.err.isEmpty(), qPrintable(text.err));
        // Blanks and line breaks as the reader lays the text out; the characters as drawn.
        QString read = text.out;
        read.remove(QRegularExpression(u"\\s"_s));
        for (QString l : lines)
            QVERIFY2(read.contains(l.remove(u' ')), qPrintable(text.out.left(400)));
        for (const QChar c : std::as_const(read))
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF,
                     qPrintable(u"radical U+%1 in the text"_s.arg(c.unicode(), 4, 16)));
        if (!QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty()) {
            const Run info = run(u"pdfinfo"_s, {path});
            QCOMPARE(info.code, 0);
            QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        }
    }

    // A file that is not a PDF as Qt writes it is left as it was.
    void otherFilesLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no map") << QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n");
        QTest::newRow("map without length")
            << QByteArray("%PDF-1.4\nstream\nbegincmap\n1 beginbfchar\n<0001> "
                          "<2F0A>\nendbfchar\nendcmap\nendstream\n%%EOF\n");
    }
    void otherFilesLeftAlone() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(PdfText::unifyCjk(bytes), bytes);
    }
};

QTEST_MAIN(TestPdfText)
#include "tst_pdftext.moc"
