// A warehouse, a supplier and a person added elsewhere while a document window is open are
// offered in its boxes as soon as the clerk comes back to the window, without reopening it; what
// the boxes show stays as it was, and the document is not taken as changed. Both engines.
#include "docfixture.h"
#include "messageservice.h"
#include "scanfield.h"
#include "testbook.h"
#include "tfrmductin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

QStringList items(const QComboBox *box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

bool focusInto(QWidget *window, QWidget *field) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    field->setFocus();
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == field; });
}

} // namespace

class TestDocumentLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addedElsewhereOfferedOnReturn_data() { addEngineRows(); }
    void addedElsewhereOfferedOnReturn() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        QVERIFY(addMan());
        QVERIFY(run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('9', '华丰纺织', 1)"_s));
        TfrmDuctIn w(ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(focusInto(&w, w.scanField()->edit()));
        w.clientBox()->setCurrentIndex(1);
        w.clientBox()->setEditText(u"华丰纺织"_s);
        w.personBox()->setEditText(u"张三"_s);
        const QString place = w.placeBox()->currentText();
        const QStringList placesBefore = items(w.placeBox());
        w.remarkBox()->setText(u"急件"_s);

        // Another window of the program; meanwhile the master data grow.
        QLineEdit elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        QVERIFY(focusInto(&elsewhere, &elsewhere));
        QVERIFY(
            run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('10', '新来的供应商', 1)"_s));
        QVERIFY(!addPlace(u"三号仓库"_s).isEmpty());
        QVERIFY(run(u"INSERT INTO tabMan (ManID, ManName) VALUES ('002', '李四')"_s));
        QVERIFY(!items(w.placeBox()).contains(u"三号仓库"_s));

        QVERIFY(focusInto(&w, w.scanField()->edit()));
        QVERIFY2(items(w.clientBox()).contains(u"新来的供应商"_s),
                 qPrintable(items(w.clientBox()).join(u',')));
        QCOMPARE(items(w.placeBox()), placesBefore + QStringList{u"三号仓库"_s});
        QVERIFY(items(w.personBox()).contains(u"李四"_s));
        // What the boxes showed stays.
        QCOMPARE(w.clientBox()->currentText(), u"华丰纺织"_s);
        QCOMPARE(w.clientBox()->currentIndex(), 1);
        QCOMPARE(w.placeBox()->currentText(), place);
        QCOMPARE(w.personBox()->currentText(), u"张三"_s);
        QCOMPARE(w.remarkBox()->text(), u"急件"_s);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));

        // The new ones can be chosen and saved with.
        QVERIFY(addProduct(u"B1"_s));
        QCOMPARE(w.scanField()->scan(u"B1"_s), ScanField::Outcome::Taken);
        w.clientBox()->setCurrentIndex(int(items(w.clientBox()).indexOf(u"新来的供应商"_s)));
        w.placeBox()->setCurrentIndex(int(items(w.placeBox()).indexOf(u"三号仓库"_s)));
        QVERIFY(w.saveBill());
        QCOMPARE(
            scalar(u"SELECT p.PlaceName FROM tabDuctIn d JOIN tabPlace p ON p.ID = d.PlaceID"_s).toString(),
            u"三号仓库"_s);
    }
};

QTEST_MAIN(TestDocumentLists)
#include "tst_documentlists.moc"
