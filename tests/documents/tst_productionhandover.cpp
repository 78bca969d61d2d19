// The production documents inside the main window: their commands open them though no menu
// shows them, the holding area hands its marked barcodes to either, and a reset gives them back.
#include "docfixture.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmleadout.h"
#include "tfrmmain.h"
#include "tfrmsendout.h"
#include "tfrmshwerrmsg.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QtTest>

using namespace docfixture;
using namespace Qt::StringLiterals;

namespace {

QStringList held() {
    QSqlQuery q(dm().database());
    q.exec(u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool hold(const QStringList &barcodes) {
    HoldingArea holding(dm());
    for (const QString &b : barcodes)
        if (!holding.addBarcode(b))
            return false;
    return true;
}

} // namespace

class TstProductionHandOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test function, so the window registration is in place before the first
    // openCommand call below.
    void initTestCase() { registerShellWindows(); }

    // Walks every menu of the menu bar and requires each entry whose text begins with either
    // production document's name to be hidden; the two commands must still build the windows.
    void commandsOpenTheWindowsWithoutMenuEntries() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TfrmMain frm(&dm());
        for (QAction *menu : frm.menuBar()->actions())
            if (menu->menu())
                for (QAction *a : menu->menu()->actions())
                    if (a->text().startsWith(u"生产领料"_s) || a->text().startsWith(u"生产退料"_s))
                        QVERIFY2(!a->isVisible(), qPrintable(a->text()));
        QVERIFY(qobject_cast<TfrmLeadOut *>(frm.openCommand(u"LeadOut"_s)));
        QVERIFY(qobject_cast<TfrmSendOut *>(frm.openCommand(u"SendOut"_s)));
        // A second LeadOut command returns the very window GetFrmLeadOut reports, so the main
        // window keeps one requisition instance and reuses it.
        QCOMPARE(frm.GetFrmLeadOut(), frm.openCommand(u"LeadOut"_s));
        QVERIFY(frm.GetFrmSendOut());
    }

    // The holding area's marked barcodes go to a requisition from the warehouse chosen there, and
    // composite barcodes to a return; every offered barcode leaves the holding area.
    void holdingAreaHandsOver_data() { addEngineRows(); }
    void holdingAreaHandsOver() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        // H1 and H2 are stocked in this second warehouse and H3 in warehouse 1, so choosing this
        // warehouse in the holding area leaves H3 without stock there.
        const QString place2 = addPlace(u"二号仓库"_s);
        QVERIFY(run(
            u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', '供应商甲', 1, '12')"_s));
        for (const QString &b : {u"H1"_s, u"H2"_s, u"H3"_s}) {
            QVERIFY(addProduct(b));
            QVERIFY(
                run(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                    u"ContractNo) "
                    u"SELECT ProductNO, ?, ID, 5, 1, '2026-01-01', '' FROM tabProduct WHERE ProductNO = ?"_s,
                    {b == u"H3"_s ? 1 : place2.toInt(), b}));
        }
        // Gives H1 the product code P1, which the composite barcode further down carries in its
        // product field.
        QVERIFY(run(u"UPDATE tabProduct SET BarCode = 'P1' WHERE ProductNO = 'H1'"_s));
        QVERIFY(hold({u"H1"_s, u"H2"_s, u"H3"_s}));
        TfrmMain frm(&dm());
        frm.show();
        auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
        QVERIFY(copy);
        QCOMPARE(copy->tbLeadOut->text(), u"生成领料单..."_s);
        QCOMPARE(copy->tbSendOut->text(), u"生成退料单..."_s);
        QString errorText;
        // Captures the error-list dialog's text and returns 0 to close it, so the refusals of the
        // hand-over can be checked afterwards.
        msgs.onDialog<TfrmShwErrMsg>([&](TfrmShwErrMsg &d) {
            errorText = d.moError()->toPlainText();
            return 0;
        });
        // Picks the second warehouse by finding its ID in placeIds; after tbSelect, the hand-over
        // is expected to offer all three held barcodes.
        copy->comboPlace->setCurrentIndex(int(copy->placeIds.indexOf(place2)));
        copy->tbSelect->trigger();
        // Drops what was recorded so far and queues Yes for the single confirmation question the
        // lead-out button asks.
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        copy->tbLeadOut->trigger();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《生产领料单》？"_s});
        auto *lead = qobject_cast<TfrmLeadOut *>(frm.GetFrmLeadOut());
        QVERIFY(lead);
        QCOMPARE(lead->placeBox()->currentText(), u"二号仓库"_s);
        QVERIFY(!lead->placeBox()->isEnabled());
        // Only H1 and H2 are taken; H3 is refused because it is not in the chosen warehouse, and
        // the error list numbers that refusal 0. The holding area is still emptied, H3 included.
        QCOMPARE(lead->lines().size(), 2);
        QVERIFY(errorText.contains(u"0、仓库[二号仓库]中没有条码为：H3的商品"_s));
        QVERIFY(held().isEmpty());

        // A reset gives the barcodes back to the holding area.
        lead->resetBill();
        // The reset gives back only the two accepted barcodes; the refused H3 does not return.
        QCOMPARE(held(), (QStringList{u"H1"_s, u"H2"_s}));
        QVERIFY(lead->lines().isEmpty());

        // A composite barcode to the return.
        const QString composite = u"0012HT000001000000P1000000070000"_s;
        // The composite is held with a comma suffix; RefreshList reloads the grid so its row
        // appears, and only rows starting with 0012 are marked, leaving H1 and H2 unmarked.
        QVERIFY(hold({composite + u",x"_s}));
        copy->RefreshList();
        for (int r = 0; r < copy->grid->model()->sourceRowCount(); ++r)
            if (copy->grid->model()->value(r, 0).toString().startsWith(u"0012"_s))
                copy->toggleMark(r);
        QCOMPARE(copy->markedBarcodes(), QStringList{composite + u",x"_s});
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        copy->tbSendOut->trigger();
        QCOMPARE(msgs.texts(), QStringList{u"是否确认所选条码记录导入到《生产退料单》？"_s});
        auto *send = qobject_cast<TfrmSendOut *>(frm.GetFrmSendOut());
        QVERIFY(send);
        QCOMPARE(send->lines().size(), 1);
        // The line keeps only the text before the comma; its quantity field 00000007 is expected
        // as 70000.
        QCOMPARE(send->lines()[0].BarCode, composite);
        QCOMPARE(send->lines()[0].quantity, qint64(70000));
        // Only the offered composite leaves the holding area; the unmarked H1 and H2 stay held.
        QCOMPARE(held(), (QStringList{u"H1"_s, u"H2"_s}));
    }
};

QTEST_MAIN(TstProductionHandOver)
#include "tst_productionhandover.moc"
