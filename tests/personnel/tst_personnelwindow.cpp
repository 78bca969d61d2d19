#include <QTest>
class TstPersonnelWindow : public QObject { Q_OBJECT };
QTEST_MAIN(TstPersonnelWindow)
#include "tst_personnelwindow.moc"
