#include <QtTest>
class TestReportWindows : public QObject { Q_OBJECT };
QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
