// The document templates: their text format, the variables they are answered with, and that
// the shipped ones read.
#include "billprintdata.h"
#include "billprinter.h"
#include "billtemplate.h"
#include "pageink.h"
#include "testsupport.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each _data slot feeds its rows to the slot of the same name. printedSlipReads also needs the
// poppler command-line tools and is skipped without them.
class TstBillTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row of -1 expands the text as header text, where row variables give nothing. A row of 0 or
    // more picks a table line.
    void variables_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // Names match in any case: [libinno] finds the value set as LibInNo.
        QTest::newRow("header, any case") << "单号：[libinno]" << -1 << "单号：RK-2026-00001";
        QTest::newRow("row variable") << "[PRODUCTNO]/[pNumber]" << 1 << "B2/7.5";
        QTest::newRow("header inside a row") << "[TolNum]" << 0 << "107.5";
        // Row 2 lies inside the band's count of 3 but past the two added lines. Its variables
        // expand to empty, while the text around them stays.
        QTest::newRow("row past the lines") << "<[ProductNo]>" << 2 << "<>";
        QTest::newRow("row variable in the header") << "<[ProductNo]>" << -1 << "<>";
        QTest::newRow("unknown name") << "<[Nothing]>" << -1 << "<>";
        // [#] is the one-based line number, so row 1 prints 2.
        QTest::newRow("row number") << "[#]." << 1 << "2.";
        // A doubled opening bracket gives one literal [, and the rest stays as text.
        QTest::newRow("literal bracket") << "[[x]" << -1 << "[x]";
        QTest::newRow("unclosed") << "a[b" << -1 << "a[b";
    }
    void variables() {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(QString, expected);
        BillPrintData d;
        d.setValue(u"LibInNo"_s, u"RK-2026-00001"_s);
        d.setValue(u"TolNum"_s, u"107.5"_s);
        d.setRowNames({u"ProductNo"_s, u"pNumber"_s});
        d.setRowCount(3); // the band runs longer than the lines
        d.addRow({{u"ProductNo"_s, u"B1"_s}, {u"pNumber"_s, u"100"_s}});
        // The keys of this line differ in case from the declared row names and still match, as the
        // row 1 cases show.
        d.addRow({{u"productno"_s, u"B2"_s}, {u"PNUMBER"_s, u"7.5"_s}});
        QCOMPARE(BillPrinter::expand(text, d, row), expected);
    }

    void parse() {
        BillTemplate t;
        QString error;
        // The format is line-based. # starts a comment, a bracketed name opens a section, settings
        // are name = value, and an item is a kind, then x y w h, then options, then its text after
        // |.
        QVERIFY2(BillTemplate::parse(
                     u"# comment\n[page]\nsize = A5\norientation = landscape\nmargin = 10\n"
                     "[header]\ntext 0 0 100 10 align=center size=16 bold spacing=4 | 标题 [LibInNo]\n"
                     "line 0 11 100 0\n[band]\nheight = 6\ntop = 20\nbox 0 0 30 6 align=right | "
                     "[pNumber]\n[footer]\ntext 0 2 50 5 | 制单：[GetMan]\n"_s,
                     &t, &error),
                 qPrintable(error));
        QCOMPARE(t.pageSize, u"A5"_s);
        QVERIFY(t.landscape);
        QCOMPARE(t.margin, 10.0);
        QCOMPARE(t.header.size(), 2);
        QCOMPARE(t.header[0].text, u"标题 [LibInNo]"_s);
        QVERIFY(t.header[0].bold);
        // align=center centres the text both across and down.
        QCOMPARE(t.header[0].align, Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(t.header[1].kind, BillTemplate::Item::Line);
        QCOMPARE(t.bandTop, 20.0);
        QCOMPARE(t.bandHeight, 6.0);
        QCOMPARE(t.band[0].kind, BillTemplate::Item::Box);
        // bottomOf is the lowest edge among the items: the footer text at y 2 with height 5 gives
        // 7.
        QCOMPARE(BillTemplate::bottomOf(t.footer), 7.0);
    }

    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        // Each error names the one-based line where reading stopped. Only the band height error
        // carries no line.
        QTest::newRow("unknown section") << "[body]\n"
                                         << "line 1: unknown section [body]";
        QTest::newRow("item outside a section") << "text 0 0 1 1 | x\n"
                                                << "line 1: item outside a section";
        // Three numbers are too few, because an item needs all of x, y, w and h.
        QTest::newRow("too few numbers") << "[header]\ntext 0 0 1 | x\n"
                                         << "line 2: an item needs a kind and x y w h";
        QTest::newRow("not a number") << "[header]\nbox 0 a 1 1 | x\n"
                                      << "line 2: \"a\" is not a length";
        QTest::newRow("unknown kind") << "[footer]\ncircle 0 0 1 1\n"
                                      << "line 2: unknown item kind \"circle\"";
        QTest::newRow("unknown option") << "[header]\ntext 0 0 1 1 italic | x\n"
                                        << "line 2: unknown option \"italic\"";
        QTest::newRow("unknown setting") << "[page]\ncolour = red\n"
                                         << "line 2: unknown setting colour";
        QTest::newRow("zero band height") << "[band]\nheight = 0\n"
                                          << "the band height must be positive";
    }
    void malformed() {
        QFETCH(QString, text);
        QFETCH(QString, why);
        BillTemplate t;
        QString error;
        QVERIFY(!BillTemplate::parse(text, &t, &error));
        QCOMPARE(error, why);
    }

    void shippedTemplatesRead_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("stock-in") << "DB/采购入库单.frf";
        QTest::newRow("stock-out") << "DB/出库单.frf";
    }
    void shippedTemplatesRead() {
        QFETCH(QString, name);
        BillTemplate t;
        QString error;
        // Shipped templates are read from the DB folder beside the test binary.
        QVERIFY2(BillTemplate::load(testsupport::binDir() + u'/' + name, &t, &error), qPrintable(error));
        QString all;
        // The text of every item in all three parts is joined, so each variable the print data
        // supplies, plus the 仓管 label, must appear somewhere.
        for (const auto *items : {&t.header, &t.band, &t.footer})
            for (const BillTemplate::Item &i : *items)
                all += i.text;
        for (const QString &v :
             {u"[LibInNo]"_s, u"[LibOut]"_s, u"[LibInDate]"_s, u"[ProductNo]"_s, u"[ProductName]"_s,
              u"[Specs]"_s, u"[pNumber]"_s, u"[TolNum]"_s, u"[GetMan]"_s, u"[GiveMan]"_s, u"仓管"_s})
            QVERIFY2(all.contains(v), qPrintable(v));
    }

    // A slip read back as text and as a picture: the whole title inside the page, every row of
    // the table (Chinese and Latin) clear of its ruled lines, long barcodes and units whole.
    void printedSlipReads_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("stock-in") << "DB/采购入库单.frf"
                                  << "采购入库单";
        QTest::newRow("stock-out") << "DB/出库单.frf"
                                   << "出库单";
    }
    void printedSlipReads() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        // Both tools are looked up on the search path. Without either one, the case is skipped
        // rather than failed.
        if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        testsupport::ScratchHome home;
        BillPrintData d;
        d.setValue(u"LibInNo"_s, u"RK-2026-00001"_s);
        d.setValue(u"LibOut"_s, u"华丰纺织 Huafeng"_s);
        d.setValue(u"TolNum"_s, u"36.5"_s);
        d.setRowNames({u"ProductNo"_s, u"ProductName"_s, u"Specs"_s, u"Cunit"_s, u"color"_s, u"pNumber"_s});
        // The first barcode is long and the names mix Chinese and Latin, to catch cells that clip
        // or wrap.
        const QList<QStringList> lines{
            {u"69010000000021234"_s, u"羊毛线 Wool"_s, u"32支/2股"_s, u"公斤/卷"_s, u"本白"_s, u"12.5"_s},
            {u"PR0002"_s, u"涤纶丝gjpqy"_s, u"150D"_s, u"千克"_s, u"黑"_s, u"24"_s}};
        d.setRowCount(int(lines.size()));
        for (const QStringList &l : lines)
            d.addRow({{u"ProductNo"_s, l[0]},
                      {u"ProductName"_s, l[1]},
                      {u"Specs"_s, l[2]},
                      {u"Cunit"_s, l[3]},
                      {u"color"_s, l[4]},
                      {u"pNumber"_s, l[5]}});
        const QString pdf = home.file(u"slip.pdf"_s);
        QString error;
        QVERIFY2(BillPrinter::printPdf(testsupport::binDir() + u'/' + name, d, pdf, &error),
                 qPrintable(error));

        QProcess p;
        // With -layout, pdftotext writes the page text to standard output, which - selects.
        p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(p.waitForFinished(30000));
        // NFKC folds compatibility forms back to plain characters before the text is compared.
        QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QString packed = text;
        // Whitespace is stripped from the page text and spaces from each cell, so padding and line
        // breaks inside a cell cannot hide a match.
        packed.remove(QRegularExpression(u"\\s+"_s));
        QVERIFY2(packed.contains(title), qPrintable(text.left(300)));
        for (const QStringList &l : lines)
            for (const QString &cell : l) {
                QString c = cell;
                QVERIFY2(packed.contains(c.remove(u' ')), qPrintable(cell + u" in\n"_s + text));
            }

        const int dpi = 150;
        const QImage page = pageink::renderPage(pdf, 1, dpi);
        QVERIFY(!page.isNull());
        // At 150 dpi one millimetre is 150 / 25.4, about 5.9 px. All the limits below are in those
        // pixels.
        const double mm = dpi / 25.4;
        // The third argument is 30 mm in pixels: int(177.16) is 177.
        const QList<pageink::Rule> rules = pageink::rules(page, page.rect(), int(30 * mm));
        // The title's double line, then the table: headings, two rows and the sum.
        QCOMPARE(rules.size(), 2 + 4 + 1);
        const QRect titleInk = pageink::inkBox(page, QRect(0, 0, page.width(), rules.first().top));
        QVERIFY(!titleInk.isEmpty());
        // Each side of the title must stay 15 mm, about 88 px, inside the page edge.
        QVERIFY2(titleInk.left() > 15 * mm && titleInk.right() < page.width() - 15 * mm,
                 "the title leaves its page");
        QVERIFY2(qAbs(titleInk.center().x() - page.width() / 2) < 5 * mm, "the title is not centred");
        QVERIFY2(titleInk.bottom() < rules.first().top - 1, "the title runs into its line");
        // An 18-point line is 18 × 150 / 72 = 37.5 px. Below 1.3 times that, 48.75 px, one line
        // fits but two do not.
        QVERIFY2(titleInk.height() < 1.3 * 18 * dpi / 72.0, "the title breaks into lines");
        // Rules 0 and 1 are the title's double line, so the gaps run from rule 2 up to the last
        // rule. With seven rules that makes four gaps: headings, two rows and the sum.
        for (int i = 2; i + 1 < rules.size(); ++i) {
            // The ink found across the full width between rule i and rule i + 1 is that row's. Its
            // height must reach 0.75 × 9 × 150 / 72, about 14.06 px.
            const QRect ink = pageink::textInk(page, 0, page.width() - 1, rules[i], rules[i + 1]);
            QVERIFY2(!ink.isEmpty(), qPrintable(QString::number(i)));
            // The ink must keep more than one pixel clear of both the rule above and the rule
            // below.
            QVERIFY2(ink.top() > rules[i].bottom + 1 && ink.bottom() < rules[i + 1].top - 1,
                     qPrintable(u"row %1: ink %2..%3 between lines at %4 and %5"_s.arg(i)
                                    .arg(ink.top())
                                    .arg(ink.bottom())
                                    .arg(rules[i].bottom)
                                    .arg(rules[i + 1].top)));
            // Chinese at 9 or 10 points fills most of its em; a row cut short does not.
            QVERIFY2(ink.height() >= 0.75 * 9 * dpi / 72.0,
                     qPrintable(u"row %1: ink %2 px"_s.arg(i).arg(ink.height())));
        }
    }

    void unreadableTemplateIsReported() {
        BillTemplate t;
        QString error;
        // A missing file fails both load and printPdf, and the message from load begins with the
        // path it tried.
        QVERIFY(!BillTemplate::load(u"/nonexistent/DB/x.frf"_s, &t, &error));
        QVERIFY(error.startsWith(u"/nonexistent/DB/x.frf"_s));
        BillPrintData d;
        QVERIFY(!BillPrinter::printPdf(u"/nonexistent/DB/x.frf"_s, d, u"/tmp/never.pdf"_s, &error));
    }
};

QTEST_MAIN(TstBillTemplate)
#include "tst_billtemplate.moc"
