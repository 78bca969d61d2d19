// The desktop message boxes as a user sees them.
#include "messageservice.h"
#include "modaldriver.h"

#include <QMessageBox>
#include <QtTest>

using namespace Qt::StringLiterals;

class TstMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Titles from two characters up to a long file name, each with a short text, so the title
    // alone decides the width.
    void wideEnoughForItsTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("short text, short title") << u"错误"_s << u"否"_s;
        QTest::newRow("default title") << MessageService::defaultTitle() << u"已保存"_s;
        QTest::newRow("long title") << u"确认另存为 商品资料表20261216.xlsx"_s << u"是"_s;
    }
    void wideEnoughForItsTitle() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        int width = 0;
        QString shownTitle;
        // The handler is registered before show runs the box modally. It reads the width and the
        // title while the box is up and accepts it, so show returns.
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            width = box->width();
            shownTitle = box->windowTitle();
            box->accept();
        });
        DesktopMessageService desktop;
        desktop.show(nullptr, title, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
        QCOMPARE(shownTitle, title);
        // The yardstick is the font Qt uses for MDI title bars.
        const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
        // The title itself, an icon and three frame buttons at least.
        QVERIFY2(width >= fm.horizontalAdvance(title) + 4 * fm.height(),
                 qPrintable(u"%1 < %2"_s.arg(width).arg(fm.horizontalAdvance(title) + 4 * fm.height())));
        QVERIFY(width >= MessageService::titleRoom(title));
    }
};

QTEST_MAIN(TstMessageBox)
#include "tst_messagebox.moc"
