// The product editor shows each loaded text from its start: a name longer than its field reads
// "涤纶低弹丝线轴 ..." rather than its last characters. Both engines.
#include "masterfixture.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmprdtedt.h"

#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestProductEditorText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longTextsFromTheirStart_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void longTextsFromTheirStart() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        const QString name = u"涤纶低弹丝线轴 150D/48F 本白 高强度 加捻 染色专用 出口包装 第二批次"_s;
        const int id = masterfixture::addProduct(book.dm(), u"HT0001-2026-LONG-CODE-0001"_s, name);
        QVERIFY(id > 0);
        TFrmPrdtEdt editor(*book.dm());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.loadProduct(id));
        QCOMPARE(editor.edtName->text(), name);
        // Longer than the field: what shows depends on where the cursor stands.
        QVERIFY(editor.edtName->fontMetrics().horizontalAdvance(name) > editor.edtName->width());
        for (QLineEdit *e : {editor.edtNo, editor.edtName, editor.edtPly, editor.edtDNumber, editor.edtPrice,
                             editor.edtSpecs, editor.edtUnit})
            QVERIFY2(e->cursorPosition() == 0, qPrintable(e->objectName() + u' ' + e->text()));
    }
};

QTEST_MAIN(TestProductEditorText)
#include "tst_producteditortext.moc"
