// The basic-data editor in its supplier, warehouse and client modes, on a real book.
#include "testbook.h"

#include "baserecordstore.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "money.h"
#include "tfrmdbedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace masterfixture;

namespace {

// One data row per engine from testsupport::engines(), named after that engine, for tests that
// vary only by engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Inserts with CSFlag 1, the flag the supplier editor's own rows get. Returns the ID found by
// number among suppliers, which is 0 when the insert failed, because an invalid value converts to
// 0.
int newSupplier(TdmPublic *dm, const QString &no, const QString &name, const QString &account) {
    run(dm, u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES (?, ?, ?, 1)"_s,
        {no, name, account});
    return value(dm, u"SELECT ID FROM tabClient WHERE ClientNO = ? AND CSFlag = 1"_s, {no}).toInt();
}

// Returns the new warehouse's ID looked up by number, 0 when no row was written.
int newPlace(TdmPublic *dm, const QString &no, const QString &name, const QString &fax) {
    run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName, Fax, Remark) VALUES (?, ?, ?, '')"_s,
        {no, name, fax});
    return value(dm, u"SELECT ID FROM tabPlace WHERE PlaceNo = ?"_s, {no}).toInt();
}

// A row as "a|b|c" of the named columns.
QString row(TdmPublic *dm, const QString &table, const QString &columns, int id) {
    // The column list is pasted into the SQL, so callers pass fixed lists. NULL columns print as
    // "NULL" so that they differ from empty strings, and a missing row gives "(none)".
    QSqlQuery q(dm->database());
    q.prepare(u"SELECT "_s + columns + u" FROM "_s + table + u" WHERE ID = ?"_s);
    q.bindValue(0, id);
    if (!q.exec() || !q.next())
        return u"(none)"_s;
    QStringList out;
    for (int i = 0; i < q.record().count(); ++i)
        out << (q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
    return out.join(u'|');
}

void fill(TfrmDBEdit &e, const QString &no, const QString &name, const QString &barcode,
          const QString &remark) {
    e.edtNo->setText(no);
    e.edtName->setText(name);
    e.edtBarcode->setText(barcode);
    // Only the supplier editor has a multi-line remark box, as saveSupplierAndWarehouse checks;
    // the other modes use the one-line edtRemark.
    if (e.memRemark)
        e.memRemark->setPlainText(remark);
    else
        e.edtRemark->setText(remark);
}

} // namespace

class TstBaseDataEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // New and changed suppliers and warehouses land with the values typed; the dialog stays open,
    // empty again after a new record, unchanged after a change.
    void saveSupplierAndWarehouse_data() {
        QTest::addColumn<QString>("engine");
        // The mode is the int value of TfrmDBEdit::Mode: 0 for supplier and 1 for warehouse, as
        // the casts below use it.
        QTest::addColumn<int>("mode");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u"-supplier"_s)) << e << 0;
            QTest::newRow(qPrintable(e + u"-warehouse"_s)) << e << 1;
        }
    }
    void saveSupplierAndWarehouse() {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        const bool supplier = mode == 0;
        const QString table = supplier ? u"tabClient"_s : u"tabPlace"_s;
        // The third column receives the barcode box: AccountNo for a supplier, Fax for a
        // warehouse.
        const QString columns = supplier ? u"ClientNO, ClientName, AccountNo, Remark, CSFlag"_s
                                         : u"PlaceNo, PlaceName, Fax, Remark"_s;

        // ID 0 opens the editor for a new record.
        TfrmDBEdit add(*dm, TfrmDBEdit::Mode(mode), 0);
        QCOMPARE(add.windowTitle(), supplier ? u"供应商资料-新增"_s : u"仓库资料-新增"_s);
        QCOMPARE(add.size(), QSize(300, 350));
        QCOMPARE(add.btnOk->text(), u"确定"_s);
        QVERIFY(add.btnOk->isDefault());
        QCOMPARE(add.btnCancel->text(), u"取消"_s);
        QCOMPARE(supplier, add.memRemark != nullptr);
        // The spy must exist before the click, or the emission would not be counted.
        QSignalSpy saved(&add, &TfrmDBEdit::recordSaved);
        // The number is padded with blanks and stored as "0100", so the save trims it; the remark
        // keeps its line break.
        fill(add, u" 0100 "_s, u"东方纺织"_s, u"6900001"_s, u"第一行\n第二行"_s);
        QTest::mouseClick(add.btnOk, Qt::LeftButton);
        // Any message here means the save was refused, and its text is printed in the failure.
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        const int id = add.savedId();
        QVERIFY(id > 0);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toInt(), id);
        QCOMPARE(row(dm, table, columns, id), supplier ? u"0100|东方纺织|6900001|第一行\n第二行|1"_s
                                                       : u"0100|东方纺织|6900001|第一行\n第二行"_s);
        QVERIFY(add.edtNo->text().isEmpty());
        QVERIFY(add.edtName->text().isEmpty());
        // After a new record the boxes are emptied and the editor stays in new mode for the next
        // one.
        QVERIFY(add.isNew());

        // A second new record from the same dialog is a second row.
        fill(add, u"0101"_s, u"西方纺织"_s, u"6900002"_s, {});
        QVERIFY(add.save());
        // A different ID proves that a second row was inserted rather than the first one
        // overwritten.
        QVERIFY(add.savedId() != id);

        TfrmDBEdit change(*dm, TfrmDBEdit::Mode(mode), id);
        QVERIFY(change.loaded());
        QCOMPARE(change.windowTitle(), supplier ? u"供应商资料-修改"_s : u"仓库资料-修改"_s);
        QCOMPARE(change.edtNo->text(), u"0100"_s);
        QCOMPARE(change.edtName->text(), u"东方纺织"_s);
        QCOMPARE(change.edtBarcode->text(), u"6900001"_s);
        // Saving unchanged values passes the duplicate checks: the record's own row does not count.
        QVERIFY(change.save());
        change.edtName->setText(u"东方纺织二厂"_s);
        QVERIFY(change.save());
        QVERIFY(msgs.shown.isEmpty());
        // After a change the boxes keep what was saved, and savedId stays the record's ID.
        QCOMPARE(change.edtName->text(), u"东方纺织二厂"_s);
        QCOMPARE(change.savedId(), id);
        QVERIFY(row(dm, table, columns, id).startsWith(u"0100|东方纺织二厂|6900001|"_s));
    }

    // Each refusal: its message (title 系统提示, information icon), the focus on its box, nothing
    // written.
    void supplierAndWarehouseRefusals_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        // values[0], [1] and [2] go to edtNo, edtName and edtBarcode through fill.
        QTest::addColumn<QStringList>("values"); // number, name, barcode
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        for (const QString &e : testsupport::engines()) {
            auto add = [&](const char *name, int mode, const QStringList &v, const QString &msg,
                           const QString &f) {
                QTest::newRow(qPrintable(e + u'-' + QString::fromLatin1(name))) << e << mode << v << msg << f;
            };
            // A lone blank counts as an empty number.
            add("supplier-no-number", 0, {u" "_s, u"甲"_s, u"1"_s}, u"编号不能为空，请重新输入！"_s,
                u"edtNo"_s);
            add("supplier-no-name", 0, {u"9"_s, u""_s, u"1"_s}, u"名称不能为空，请重新输入！"_s,
                u"edtName"_s);
            add("supplier-no-barcode", 0, {u"9"_s, u"甲"_s, u""_s}, u"条形码不能为空，请重新输入！"_s,
                u"edtBarcode"_s);
            add("supplier-same-number", 0, {u"S01"_s, u"甲"_s, u"1"_s}, u"已有相当的客户编号，请重新输入"_s,
                u"edtNo"_s);
            // Two suppliers with one name are refused even with different numbers.
            add("supplier-same-name", 0, {u"S09"_s, u"老供应商"_s, u"1"_s},
                u"已有相当的客户名称，请重新输入"_s, u"edtName"_s);
            // A barcode a client already uses as its account number.
            add("supplier-client-account", 0, {u"S09"_s, u"甲"_s, u"ACC-7"_s},
                u"已有相当的客户条形码，请重新输入"_s, u"edtBarcode"_s);
            add("warehouse-no-number", 1, {u""_s, u"甲"_s, u"1"_s}, u"编号不能为空，请重新输入！"_s,
                u"edtNo"_s);
            add("warehouse-same-number", 1, {u"W01"_s, u"甲"_s, u"1"_s}, u"已有相当的仓库编号，请重新输入"_s,
                u"edtNo"_s);
            add("warehouse-same-name", 1, {u"W09"_s, u"老仓库"_s, u"1"_s},
                u"已有相当的仓库名称，请重新输入"_s, u"edtName"_s);
            add("warehouse-same-barcode", 1, {u"W09"_s, u"甲"_s, u"FAX-1"_s},
                u"已有相当的仓库条形码，请重新输入"_s, u"edtBarcode"_s);
        }
    }
    void supplierAndWarehouseRefusals() {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        // A supplier S01, a client C7 with account ACC-7 and a warehouse W01 with fax FAX-1: the
        // values the refusal rows collide with.
        QVERIFY(newSupplier(dm, u"S01"_s, u"老供应商"_s, u"SUP-1"_s) > 0);
        QVERIFY(run(
            dm, u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES ('C7', '客户七', "
                "'ACC-7', 0)"_s));
        QVERIFY(newPlace(dm, u"W01"_s, u"老仓库"_s, u"FAX-1"_s) > 0);
        // The counts taken before the save prove afterwards that nothing was written.
        const int clients = value(dm, u"SELECT COUNT(*) FROM tabClient"_s).toInt();
        const int places = value(dm, u"SELECT COUNT(*) FROM tabPlace"_s).toInt();

        TfrmDBEdit e(*dm, TfrmDBEdit::Mode(mode), 0);
        // The window must be shown and exposed so that focusWidget reports the box the refusal
        // focuses. OK takes the focus first, so a focus left unchanged reads as btnOk.
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        fill(e, values[0], values[1], values[2], u"x"_s);
        e.btnOk->setFocus();
        QVERIFY(!e.save());
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, message);
        QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
        // An empty name stands for no focus widget at all.
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient"_s).toInt(), clients);
        QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabPlace"_s).toInt(), places);
        QCOMPARE(e.savedId(), 0);
    }

    // A supplier changed to another supplier's values is refused; the same values on a client
    // (CSFlag 0) do not count for number and name.
    void supplierChangeChecksOthers_data() { addEngineRows(); }
    void supplierChangeChecksOthers() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        // `a` is the supplier being changed, S02 a second supplier, and S03/丙 a client.
        const int a = newSupplier(dm, u"S01"_s, u"甲"_s, u"A1"_s);
        newSupplier(dm, u"S02"_s, u"乙"_s, u"A2"_s);
        QVERIFY(run(dm,
                    u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES ('S03', '丙', "
                    "'C3', 0)"_s));
        TfrmDBEdit e(*dm, TfrmDBEdit::Mode::Supplier, a);
        e.edtNo->setText(u"S02"_s);
        QVERIFY(!e.save());
        QCOMPARE(msgs.lastText(), u"已有相当的客户编号，请重新输入"_s);
        e.edtNo->setText(u"S03"_s);
        e.edtName->setText(u"丙"_s);
        // S03 and 丙 belong only to a client (CSFlag 0), so the number and name checks pass, and
        // AccountNo keeps A1.
        QVERIFY(e.save());
        QCOMPARE(row(dm, u"tabClient"_s, u"ClientNO, ClientName, AccountNo"_s, a), u"S03|丙|A1"_s);
    }

    // Client mode: a new client with every box, its category, the type as a position, the log row;
    // the boxes start as "0" for barcode and credit.
    void clientNewAndChange_data() { addEngineRows(); }
    void clientNewAndChange() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        dm->CurrentAcct = u"admin"_s;
        // The combo lists 总分类, then these two, so 零售 is at position 2.
        QVERIFY(run(dm, u"INSERT INTO tabCltType (pCltType, CltName) VALUES (1, '批发')"_s));
        QVERIFY(run(dm, u"INSERT INTO tabCltType (pCltType, CltName) VALUES (1, '零售')"_s));
        const int category = value(dm, u"SELECT id FROM tabCltType WHERE CltName = '零售'"_s).toInt();

        TfrmDBEdit add(*dm, TfrmDBEdit::Mode::Client, 0);
        // The category goes to classID, apart from the type position saved as TypeID.
        add.setClassId(category);
        QCOMPARE(add.windowTitle(), u"客户资料编辑"_s);
        QCOMPARE(add.size(), QSize(300, 550));
        QCOMPARE(add.btnOk->text(), u"确定(&O)"_s);
        QCOMPARE(add.btnCancel->text(), u"取消(&C)"_s);
        QCOMPARE(add.edtBarcode->text(), u"0"_s);
        QCOMPARE(add.edtCredit->text(), u"0"_s);
        QCOMPARE(add.comboType->currentIndex(), -1);
        QStringList types;
        for (int i = 0; i < add.comboType->count(); ++i)
            types << add.comboType->itemText(i);
        QCOMPARE(types, (QStringList{u"总分类"_s, u"批发"_s, u"零售"_s}));

        add.edtNo->setText(u"K001"_s);
        add.edtName->setText(u"长江贸易"_s);
        add.edtBarcode->setText(u"8800"_s);
        // A currency sign and thousands separator are accepted. The stored 15005000 is 1500.5 in
        // the ten-thousandths that Money::fromVariant reads.
        add.edtCredit->setText(u"￥1,500.5"_s);
        add.edtMan->setText(u"王五"_s);
        add.edtPhone->setText(u"010-1"_s);
        add.edtFax->setText(u"010-2"_s);
        add.edtMail->setText(u"a@b.cn"_s);
        add.edtBank->setText(u"工行"_s);
        add.edtAccount->setText(u"6222"_s);
        add.edtDuty->setText(u"TAX9"_s);
        add.edtAddress->setText(u"送货路1号"_s);
        add.edtCommerce->setText(u"商务路2号"_s);
        add.edtRemark->setText(u"备注一"_s);
        add.comboType->setCurrentIndex(2);
        QVERIFY(add.save());
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        const int id = add.savedId();
        // The boxes land in these columns: barcode in ClGrdID, mail in Mobile, bank in ImpInfo,
        // the combo position in TypeID, and CSFlag 0 for a client.
        QCOMPARE(
            row(dm, u"tabClient"_s,
                u"ClientNO, ClientName, ClGrdID, TypeID, ManName, Phone, Fax, Mobile, ImpInfo, AccountNo, "
                "DutiesNo, Address, Commerce, Remark, CSFlag, classID"_s,
                id),
            u"K001|长江贸易|8800|2|王五|010-1|010-2|a@b.cn|工行|6222|TAX9|送货路1号|商务路2号|备注一|0|"_s +
                QString::number(category));
        QCOMPARE(Money::fromVariant(value(dm, u"SELECT CreditDegree FROM tabClient WHERE ID = ?"_s, {id})),
                 qint64(15005000));
        QCOMPARE(Money::fromVariant(value(dm, u"SELECT AccountRec FROM tabClient WHERE ID = ?"_s, {id})),
                 qint64(0));
        // One log row per save, holding the window name and a remark naming the client.
        QCOMPARE(operLog(dm, u"增加"_s), QStringList{u"客户资料编辑|增加客户长江贸易"_s});
        // Cleared for the next client.
        QVERIFY(add.edtNo->text().isEmpty());
        QCOMPARE(add.edtBarcode->text(), u"0"_s);
        QCOMPARE(add.comboType->currentIndex(), -1);

        // The same number or name again is refused.
        add.edtNo->setText(u"K001"_s);
        add.edtName->setText(u"别的"_s);
        QVERIFY(!add.save());
        // Client refusals use the Warning icon, unlike the Information icon of supplier and
        // warehouse refusals.
        QCOMPARE(msgs.shown.last().text, u"客户编号不能重复！"_s);
        QCOMPARE(msgs.shown.last().title, u"系统提示"_s);
        QCOMPARE(msgs.shown.last().icon, QMessageBox::Warning);
        add.edtNo->setText(u"K002"_s);
        add.edtName->setText(u"长江贸易"_s);
        QVERIFY(!add.save());
        QCOMPARE(msgs.shown.last().text, u"客户名称不能重复！"_s);
        add.edtName->clear();
        QVERIFY(!add.save());
        QCOMPARE(msgs.shown.last().text, u"客户名称不能为空!"_s);
        // The empty-name refusal's title ends in "!", unlike the duplicate refusals.
        QCOMPARE(msgs.shown.last().title, u"系统提示!"_s);
        add.edtName->setText(u"黄河"_s);
        add.edtCredit->setText(u"很多"_s);
        QVERIFY(!add.save());
        QCOMPARE(msgs.shown.last().text, u"信誉额度必须是数字，请重新输入！"_s);
        // None of the four refused saves adds a client.
        QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE CSFlag = 0"_s).toInt(), 2);

        // Change: every box filled from the row; the saved values stay in the boxes.
        msgs.clear();
        TfrmDBEdit change(*dm, TfrmDBEdit::Mode::Client, id);
        // The stored credit comes back as a plain number, without the sign or separators typed.
        QCOMPARE(change.edtCredit->text(), u"1500.5"_s);
        QCOMPARE(change.edtMail->text(), u"a@b.cn"_s);
        QCOMPARE(change.comboType->currentIndex(), 2);
        QCOMPARE(change.classId(), category);
        change.edtPhone->setText(u"020-9"_s);
        // Position 1 is saved as TypeID 1; classID keeps the category set at creation.
        change.comboType->setCurrentIndex(1);
        QVERIFY(change.save());
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(change.edtPhone->text(), u"020-9"_s);
        QCOMPARE(row(dm, u"tabClient"_s, u"Phone, TypeID, classID"_s, id),
                 u"020-9|1|"_s + QString::number(category));
        QCOMPARE(operLog(dm, u"修改"_s), QStringList{u"客户资料编辑|修改编号为K001名称为长江贸易的客户"_s});
    }

    // The default client "00000" never changes; a stored type outside the list leaves 类型 empty.
    void clientDefaultAndBadType_data() { addEngineRows(); }
    void clientDefaultAndBadType() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        // Number 00000 marks the default client, and TypeID 7 is beyond the combo's three entries.
        QVERIFY(run(
            dm,
            u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, TypeID) VALUES ('00000', '默认', 0, 7)"_s));
        const int id = value(dm, u"SELECT ID FROM tabClient WHERE ClientName = '默认'"_s).toInt();
        TfrmDBEdit e(*dm, TfrmDBEdit::Mode::Client, id);
        // A stored type with no matching position leaves the combo without a selection.
        QCOMPARE(e.comboType->currentIndex(), -1);
        e.edtName->setText(u"改名"_s);
        QVERIFY(!e.save());
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, u"此记录为系统默认记录不能改变！"_s);
        QCOMPARE(msgs.shown[0].title, u"系统提示!"_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
        // The refused rename leaves the row's name unchanged.
        QCOMPARE(row(dm, u"tabClient"_s, u"ClientName"_s, id), u"默认"_s);

        // A record that is gone: the editor says so and reports it not loaded.
        msgs.clear();
        // No row has ID 9999 in a fresh book, so loading fails and shows exactly one message.
        TfrmDBEdit gone(*dm, TfrmDBEdit::Mode::Warehouse, 9999);
        QVERIFY(!gone.loaded());
        QCOMPARE(msgs.shown.size(), 1);
    }
};

// QTEST_MAIN creates the application object that the widgets under test need.
QTEST_MAIN(TstBaseDataEdit)
#include "tst_basedataedit.moc"
