// The print queue of the label printer named as the maker names it ("TSC TTP/TDP-243(E)", which a
// CUPS queue name cannot hold): the queue of that name first, else the queue whose description,
// else whose make and model, is that name.
#include "staffbadge.h"
#include "tscprinter.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Queues = QList<TscPrinter::Queue>;
Q_DECLARE_METATYPE(Queues)

class TestTscQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queueFor_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<Queues>("queues");
        QTest::addColumn<QString>("queue");
        const QString badge = StaffBadge::printerName();
        const TscPrinter::Queue office{u"Office"_s, u"办公室激光打印机"_s, u"HP LaserJet 4250"_s};
        const TscPrinter::Queue byInfo{u"TSC243"_s, u"TSC TTP/TDP-243(E)"_s, u"TSC TTP-243 Pro"_s};
        const TscPrinter::Queue byModel{u"label"_s, u"标签机"_s, u"TSC TTP/TDP-243(E)"_s};
        QTest::newRow("by description") << badge << Queues{office, byInfo} << u"TSC243"_s;
        QTest::newRow("description blanks and case aside")
            << badge << Queues{{u"t1"_s, u"  tsc ttp/tdp-243(e) "_s, {}}} << u"t1"_s;
        QTest::newRow("by make and model") << badge << Queues{office, byModel} << u"label"_s;
        QTest::newRow("description before model") << badge << Queues{byModel, byInfo} << u"TSC243"_s;
        QTest::newRow("the name itself first")
            << u"TSC243"_s << Queues{{u"other"_s, u"TSC243"_s, {}}, byInfo} << u"TSC243"_s;
        QTest::newRow("none") << badge << Queues{office} << QString();
        QTest::newRow("no queues") << badge << Queues{} << QString();
        QTest::newRow("empty name") << QString() << Queues{{u"x"_s, {}, {}}} << QString();
    }
    void queueFor() {
        QFETCH(QString, printer);
        QFETCH(Queues, queues);
        QFETCH(QString, queue);
        QCOMPARE(TscPrinter::queueFor(printer, queues), queue);
    }
};

QTEST_MAIN(TestTscQueue)
#include "tst_tscqueue.moc"
