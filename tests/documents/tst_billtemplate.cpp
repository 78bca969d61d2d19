// The document templates: their text format, the variables they are answered with, and that
// the shipped ones read.
#include "billprintdata.h"
#include "billprinter.h"
#include "billtemplate.h"
#include "testsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TstBillTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void variables_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("header, any case") << "单号：[libinno]" << -1 << "单号：RK-2026-00001";
        QTest::newRow("row variable") << "[PRODUCTNO]/[pNumber]" << 1 << "B2/7.5";
        QTest::newRow("header inside a row") << "[TolNum]" << 0 << "107.5";
        QTest::newRow("row past the lines") << "<[ProductNo]>" << 2 << "<>";
        QTest::newRow("row variable in the header") << "<[ProductNo]>" << -1 << "<>";
        QTest::newRow("unknown name") << "<[Nothing]>" << -1 << "<>";
        QTest::newRow("row number") << "[#]." << 1 << "2.";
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
        d.addRow({{u"productno"_s, u"B2"_s}, {u"PNUMBER"_s, u"7.5"_s}});
        QCOMPARE(BillPrinter::expand(text, d, row), expected);
    }

    void parse() {
        BillTemplate t;
        QString error;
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
        QCOMPARE(t.header[0].align, Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(t.header[1].kind, BillTemplate::Item::Line);
        QCOMPARE(t.bandTop, 20.0);
        QCOMPARE(t.bandHeight, 6.0);
        QCOMPARE(t.band[0].kind, BillTemplate::Item::Box);
        QCOMPARE(BillTemplate::bottomOf(t.footer), 7.0);
    }

    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown section") << "[body]\n"
                                         << "line 1: unknown section [body]";
        QTest::newRow("item outside a section") << "text 0 0 1 1 | x\n"
                                                << "line 1: item outside a section";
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
        QVERIFY2(BillTemplate::load(testsupport::binDir() + u'/' + name, &t, &error), qPrintable(error));
        QString all;
        for (const auto *items : {&t.header, &t.band, &t.footer})
            for (const BillTemplate::Item &i : *items)
                all += i.text;
        for (const QString &v :
             {u"[LibInNo]"_s, u"[LibOut]"_s, u"[LibInDate]"_s, u"[ProductNo]"_s, u"[ProductName]"_s,
              u"[Specs]"_s, u"[pNumber]"_s, u"[TolNum]"_s, u"[GetMan]"_s, u"[GiveMan]"_s, u"仓管"_s})
            QVERIFY2(all.contains(v), qPrintable(v));
    }

    void unreadableTemplateIsReported() {
        BillTemplate t;
        QString error;
        QVERIFY(!BillTemplate::load(u"/nonexistent/DB/x.frf"_s, &t, &error));
        QVERIFY(error.startsWith(u"/nonexistent/DB/x.frf"_s));
        BillPrintData d;
        QVERIFY(!BillPrinter::printPdf(u"/nonexistent/DB/x.frf"_s, d, u"/tmp/never.pdf"_s, &error));
    }
};

QTEST_MAIN(TstBillTemplate)
#include "tst_billtemplate.moc"
