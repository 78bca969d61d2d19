// The personnel window as a clerk drives it (offscreen, scripted answers) on a real book: the tree
// and its panels, the person checks, the photograph, the staff badge, the query page with its
// lists, exports and previews, and the recommendations with their editor.
#include "commandtable.h"
#include "listgrid.h"
#include "messageservice.h"
#include "personnelfixture.h"
#include "personnelwindows.h"
#include "printpreview.h"
#include "productpicturepanel.h"
#include "sheetreader.h"
#include "staffbadge.h"
#include "testbook.h"
#include "tfrmmanager.h"
#include "tfrmmanedit.h"
#include "tfrmsmall.h"
#include "tscprinter.h"
#include "tsplreader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace personnelfixture;

namespace {

// Adds one data row per engine, named after it, for the window tests that run on every engine.
void engineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Lists each direct child as its code, a blank and its text. The code comes from
// TfrmManager::codeOf, so organisation and person nodes read the same way.
QStringList childTexts(const QTreeWidgetItem *item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << TfrmManager::codeOf(item->child(i)) + u' ' + item->child(i)->text(0);
    return out;
}

// Walks the model's shownRows in the order shown and skips entries below zero. It returns the
// display text, so formatting such as separators is part of what is compared.
QStringList gridColumn(const ListGrid *grid, int column) {
    QStringList out;
    const ListGridModel *m = grid->model();
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->displayText(s, column);
    return out;
}

// Runs pdftotext with -layout and returns the text. The text is normalised to NFKC, so
// compatibility forms compare equal to ordinary characters. The wait lasts at most 20 seconds.
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Writes a red picture whose left half is blue, so a reloaded copy shows whether it came back
// unmirrored. It returns the path so that it can be used inline.
QString writeImage(const QString &path, const char *format, QSize size = {64, 48}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int x = 0; x < size.width() / 2; ++x)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, qRgb(0, 0, 255));
    image.save(path, format);
    return path;
}

// An unreadable file gives an empty array.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, key, mods);
}

} // namespace

// The slots without a _data partner construct TestBook without an engine and run once.
class TstPersonnelWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheTree_data() { engineRows(); }
    void opensOnTheTree();
    void personPanelChecks_data();
    void personPanelChecks();
    void personSaves_data() { engineRows(); }
    void personSaves();
    void treeAddMoveDelete_data() { engineRows(); }
    void treeAddMoveDelete();
    void keysOfThePanels();
    void photographStoredReloadedShown_data() { engineRows(); }
    void photographStoredReloadedShown();
    void badge_data();
    void badge();
    void queryPage_data() { engineRows(); }
    void queryPage();
    void exportsAndPreviews();
    void recommendations_data() { engineRows(); }
    void recommendations();
    void staffPickList();
    void registeredForItsCommand();
};

void TstPersonnelWindow::opensOnTheTree() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QVERIFY(seed(book.dm()));
    // The tests queue answers in answers and fileAnswers, and read back the boxes and file dialogs
    // shown from shown and fileDialogs.
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    QCOMPARE(w.windowTitle(), u"人事管理"_s);
    QCOMPARE(w.currentPage(), 0);
    auto *tabs = w.findChild<QTabWidget *>(u"PageControl1"_s);
    QCOMPARE(tabs->tabText(2), u"推荐表(&F3)"_s);
    // The recommendation tab exists but starts hidden.
    QVERIFY(!tabs->isTabVisible(2));

    QTreeWidget *tree = w.tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), u"总公司"_s);
    // The root's children in code order; 00101 is nested under 001.
    QCOMPARE(childTexts(root), (QStringList{u"001 生产部"_s, u"002 销售部"_s}));
    QCOMPARE(childTexts(root->child(0)), QStringList{u"00101 一车间"_s});
    // The second node is selected and shown on the organisation panel.
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"001"_s);
    QVERIFY(!w.personPanelShown());
    QCOMPARE(w.orgIdBox()->text(), u"001"_s);
    QCOMPARE(w.orgNameBox()->text(), u"生产部"_s);
    QCOMPARE(w.gradeNoBox()->text(), u"1"_s);
    QCOMPARE(w.orgStateBox()->text(), u"一楼"_s);
    QCOMPARE(w.orgRemarkBox()->toPlainText(), u"车间和仓库"_s);
    // The head list holds the head until it is dropped down.
    QCOMPARE(w.headBox()->count(), 1);
    QCOMPARE(w.headBox()->currentText(), u"张三(001001)"_s);
    // showPopup works only on a shown window. Dropping the list down is what adds the other
    // candidates.
    w.show();
    w.headBox()->showPopup();
    w.headBox()->hidePopup();
    QCOMPARE(w.headBox()->count(), 2);
    QCOMPARE(w.headBox()->itemText(1), u"李四(001002)"_s);

    // Staff load when their organisation opens; one without any stops being expandable.
    QCOMPARE(root->child(1)->childCount(), 0);
    root->child(1)->setExpanded(true);
    QCOMPARE(childTexts(root->child(1)), QStringList{u"002001 王五"_s});
    QTreeWidgetItem *workshop = root->child(0)->child(0);
    workshop->setExpanded(true);
    QCOMPARE(workshop->childCount(), 0);
    // 00101 has no staff, so opening it adds no children and removes its expand indicator.
    QCOMPARE(workshop->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // Ctrl+F3 reaches the hidden page, Ctrl+F1 and Ctrl+F2 the others.
    press(&w, Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(w.currentPage(), 2);
    press(&w, Qt::Key_F2, Qt::ControlModifier);
    QCOMPARE(w.currentPage(), 1);
    // Leaving page 2 with Ctrl+F2 hides its tab again.
    QVERIFY(!tabs->isTabVisible(2));
    press(&w, Qt::Key_F1, Qt::ControlModifier);
    QCOMPARE(w.currentPage(), 0);
    // Opening the window and moving between pages shows no message at all.
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
}

// box names a line edit by its object name. edtcode+pay is a marker that empties the barcode and
// spoils the base pay in one row.
void TstPersonnelWindow::personPanelChecks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("box"); // the box typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus"); // the box that gets the focus
    QTest::addColumn<QString>("codeAfter");
    QTest::addColumn<QString>("barcodeAfter");
    // The messages in the order the checks run; a row with two faults gets the first.
    for (const QString &e : testsupport::engines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(e + u' ' + QLatin1String(name)));
        };
        // An empty barcode keeps the focus in the barcode box and leaves it empty.
        row("empty barcode") << e << u"edtcode"_s << u""_s << u"人员条码不能为空，请重新输入！"_s
                             << u"edtcode"_s << u"001001"_s << u""_s;
        row("empty barcode and bad pay")
            << e << u"edtcode+pay"_s << u""_s << u"人员条码不能为空，请重新输入！"_s << u"edtcode"_s
            << u"001001"_s << u""_s;
        // After a refused code the code box shows 001005, the next code from 001's counter (ChdNum
        // 4 in the seed), and the barcode is untouched.
        row("code of another organisation") << e << u"edtManID"_s << u"002009"_s << u"无效的人员编号！"_s
                                            << u"edtManID"_s << u"001005"_s << u"Y0001"_s;
        row("code with a letter") << e << u"edtManID"_s << u"00100A"_s << u"无效的人员编号！"_s
                                  << u"edtManID"_s << u"001005"_s << u"Y0001"_s;
        row("code in use") << e << u"edtManID"_s << u"001002"_s << u"人员有重复编号，请重新输入！"_s
                           << u"edtManID"_s << u"001005"_s << u"Y0001"_s;
        // A duplicate barcode puts the person's stored Y0001 back into the box.
        row("barcode of another person")
            << e << u"edtcode"_s << u"Y0003"_s << u"人员有重复条码，请重新输入！"_s << u"edtcode"_s
            << u"001001"_s << u"Y0001"_s;
        row("base pay") << e << u"edtBasePay"_s << u"一千"_s << u"无效的基本工资!"_s << u"edtBasePay"_s
                        << u"001001"_s << u"Y0001"_s;
        row("bonus") << e << u"edtPrizePay"_s << u"-1"_s << u"无效的奖金!"_s << u"edtPrizePay"_s
                     << u"001001"_s << u"Y0001"_s;
        row("other pay") << e << u"edtOtherPay"_s << u"12a"_s << u"无效的岗位津贴!"_s << u"edtOtherPay"_s
                         << u"001001"_s << u"Y0001"_s;
    }
}

void TstPersonnelWindow::personPanelChecks() {
    QFETCH(QString, engine);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, codeAfter);
    QFETCH(QString, barcodeAfter);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    w.show();
    // The window must be active, or focus changes do not register and focusWidget stays null.
    QApplication::setActiveWindow(&w);
    QVERIFY(w.selectPerson(u"001001"_s));
    QVERIFY(w.personPanelShown());
    if (box == u"edtcode+pay") {
        w.barcodeBox()->setText(typed);
        w.basePayBox()->setText(u"x"_s);
    } else {
        w.findChild<QLineEdit *>(box)->setText(typed);
    }
    // The name change is the probe: had anything been saved, the stored name would differ.
    w.nameBox()->setText(u"不该保存"_s);
    QVERIFY(!w.savePerson());
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, message);
    QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
    QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
    // The focused box is compared by object name, and an empty name means no widget has focus.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    QCOMPARE(w.manIdBox()->text(), codeAfter);
    QCOMPARE(w.barcodeBox()->text(), barcodeAfter);
    // Nothing saved.
    QCOMPARE(value(dm, u"SELECT ManName FROM tabMan WHERE ManID = '001001'"_s).toString(), u"张三"_s);
    QVERIFY(operLog(dm, u"修改"_s).isEmpty());
}

void TstPersonnelWindow::personSaves() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    QVERIFY(w.selectPerson(u"001001"_s));
    // The panel as loaded.
    QCOMPARE(w.manOrgBox()->text(), u"生产部"_s);
    QCOMPARE(w.nameBox()->text(), u"张三"_s);
    QCOMPARE(w.ageBox()->value(), 30);
    QCOMPARE(w.sexBox()->currentText(), u"男"_s);
    QCOMPARE(w.learnBox()->currentText(), u"本科"_s);
    // The category shows its name with its id in brackets, and the list holds 3 entries.
    QCOMPARE(w.categoryBox()->currentText(), u"经理(1)"_s);
    QCOMPARE(w.categoryBox()->count(), 3);
    QCOMPARE(w.cardBox()->text(), u"110101199001011234"_s);
    QCOMPARE(w.infoBox()->text(), u"骨干"_s);
    QCOMPARE(w.jobsBox()->text(), u"主任"_s);
    QCOMPARE(w.rememberedBarcode(), u"Y0001"_s);
    // The pay boxes show amounts without trailing zeros: 1000 base pay, 1250 in total.
    QCOMPARE(w.basePayBox()->text(), u"1000"_s);
    QCOMPARE(w.totalPayBox()->text(), u"1250"_s);

    // The pay total.
    w.basePayBox()->setText(u"1000.5"_s);
    w.prizePayBox()->setText(u"200"_s);
    w.otherPayBox()->setText(u"0"_s);
    // Return in the other pay box adds the three amounts: 1000.5 + 200 + 0 = 1200.5.
    QTest::keyClick(w.otherPayBox(), Qt::Key_Return);
    QCOMPARE(w.totalPayBox()->text(), u"1200.5"_s);
    w.otherPayBox()->setText(u"x"_s);
    // addUpPay refuses a value that is no number with the other-pay message.
    w.addUpPay();
    QCOMPARE(msgs.lastText(), u"无效的岗位津贴!"_s);
    w.otherPayBox()->setText(u"9.5"_s);

    // Saved: every box, the total from the three amounts, a new code within the organisation.
    w.manIdBox()->setText(u"001009"_s);
    w.nameBox()->setText(u"张三丰"_s);
    w.ageBox()->setValue(31);
    w.sexBox()->setCurrentIndex(1);
    w.learnBox()->setCurrentIndex(3);
    // Index 2 of the category list is type 3, as loadPerson shows below.
    w.categoryBox()->setCurrentIndex(2);
    w.addressBox()->setText(u"上海"_s);
    w.telBox()->setText(u"021-1234"_s);
    w.barcodeBox()->setText(u"Y0100"_s);
    w.remarkBox()->setPlainText(u"调岗"_s);
    msgs.clear();
    QVERIFY(w.savePerson());
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    // Saving recomputes the total: 1000.5 + 200 + 9.5 = 1210.
    QCOMPARE(w.totalPayBox()->text(), u"1210"_s);
    QCOMPARE(w.tree()->currentItem()->text(0), u"张三丰"_s);
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"001009"_s);
    QCOMPARE(w.rememberedBarcode(), u"Y0100"_s);
    PersonnelStore store(*dm);
    PersonRecord p;
    QVERIFY(store.loadPerson(u"001009"_s, &p));
    QCOMPARE(p.name, u"张三丰"_s);
    QCOMPARE(p.age, 31);
    QCOMPARE(p.sex, 1);
    QCOMPARE(p.learn, 3);
    QCOMPARE(p.typeId, 3);
    QCOMPARE(p.address, u"上海"_s);
    QCOMPARE(p.tel, u"021-1234"_s);
    QCOMPARE(p.barcode, u"Y0100"_s);
    QCOMPARE(p.remark, u"调岗"_s);
    // Amounts are stored as integers: 1000.5 as 10005000, 9.5 as 95000, 1210 as 12100000.
    QCOMPARE(p.basePay, 10005000);
    QCOMPARE(p.otherPay, 95000);
    QCOMPARE(p.tolPay, 12100000);
    // Only the name change is logged, though almost every box changed.
    QCOMPARE(operLog(dm, u"修改"_s), QStringList{u"人事管理|人员名称改成张三丰"_s});
    // No row is left under the old code, so the person moved rather than being copied.
    QVERIFY(!store.loadPerson(u"001001"_s, &p));
    // The same barcode again is no duplicate of itself.
    QVERIFY(w.savePerson());
}

void TstPersonnelWindow::treeAddMoveDelete() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    QTreeWidget *tree = w.tree();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QTreeWidgetItem *production = root->child(0);
    // The context menu of an organisation node; "-" marks a separator.
    QCOMPARE(w.menuEntries(), (QStringList{u"新增一个子组织"_s, u"新增一个同级组织"_s, u"修改组织属性"_s,
                                           u"删除该组织"_s, u"-"_s, u"新增一个员工"_s}));

    // A person under 生产部 (ChdNum 4): 001005, first under it, on the person panel.
    w.ageBox()->setValue(22);
    // addPerson copies the age from the box; the other fields start blank and the total pay at 0.
    w.addPerson();
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"001005"_s);
    QCOMPARE(tree->currentItem()->parent(), production);
    // A new node goes first under its parent, ahead of the sub-organisation and the older staff.
    QCOMPARE(production->indexOfChild(tree->currentItem()), 0);
    QCOMPARE(childTexts(production),
             (QStringList{u"001005 新员工"_s, u"00101 一车间"_s, u"001001 张三"_s, u"001002 李四"_s}));
    QVERIFY(w.personPanelShown());
    QCOMPARE(w.nameBox()->text(), u"新员工"_s);
    QCOMPARE(w.manOrgBox()->text(), u"生产部"_s);
    QCOMPARE(w.ageBox()->value(), 22);
    QCOMPARE(w.barcodeBox()->text(), QString());
    QCOMPARE(w.totalPayBox()->text(), u"0"_s);
    // On a person node the menu offers only the person entries.
    QCOMPARE(w.menuEntries(), (QStringList{u"新增一个员工"_s, u"修改员工属性"_s, u"删除该员工"_s}));

    // Then a child organisation of 生产部: 00106, one level down.
    QVERIFY(w.selectOrg(u"001"_s));
    w.addChildOrg();
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"00106"_s);
    // The new organisation is also inserted first under 001.
    QCOMPARE(production->indexOfChild(tree->currentItem()), 0);
    QCOMPARE(w.orgNameBox()->text(), u"新部门"_s);
    QCOMPARE(w.gradeNoBox()->text(), u"2"_s);
    // A new organisation has no staff, so the head list is empty.
    QCOMPARE(w.headBox()->count(), 0);
    w.orgNameBox()->setText(u"二车间"_s);
    w.orgStateBox()->setText(u"三楼"_s);
    // saveOrg updates both the row and the node's text.
    w.saveOrg();
    QCOMPARE(tree->currentItem()->text(0), u"二车间"_s);
    QCOMPARE(value(dm, u"SELECT OrgName FROM tabOrg WHERE OrgID = '00106'"_s).toString(), u"二车间"_s);

    // Moving a person within the organisation is a new code: the node follows.
    QVERIFY(w.selectPerson(u"001002"_s));
    // Y0002 is this person's own barcode, so the duplicate check passes.
    w.barcodeBox()->setText(u"Y0002"_s);
    w.manIdBox()->setText(u"001020"_s);
    QVERIFY(w.savePerson());
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"001020"_s);
    QCOMPARE(tree->currentItem()->parent(), production);

    // The head chosen from the list goes into the row by the code in brackets.
    QVERIFY(w.selectOrg(u"002"_s));
    w.show();
    w.headBox()->showPopup();
    w.headBox()->hidePopup();
    QCOMPARE(w.headBox()->count(), 1);
    w.headBox()->setCurrentIndex(0);
    w.saveOrg();
    QCOMPARE(value(dm, u"SELECT MangerID FROM tabOrg WHERE OrgID = '002'"_s).toString(), u"002001"_s);
    // The log entry carries the organisation's name even when only the head changed.
    QCOMPARE(operLog(dm, u"修改"_s).last(), u"人事管理|组织名称改成销售部"_s);

    // 新加 on the organisation panel: a sibling, or a child of the root.
    w.findChild<QPushButton *>(u"btnOrgNew"_s)->click();
    // On 002, a grade-1 organisation, the button adds a sibling: 003 under the root.
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"003"_s);
    tree->setCurrentItem(root);
    // On the root the same button adds a child, 004, from the root's counter.
    w.findChild<QPushButton *>(u"btnOrgNew"_s)->click();
    QCOMPARE(TfrmManager::codeOf(tree->currentItem()), u"004"_s);
    tree->setCurrentItem(root);
    // The root has no parent, so both a sibling for it and its deletion are refused with a
    // message.
    w.addSiblingOrg();
    QCOMPARE(msgs.lastText(), u"不能为此组织建立同级组织！"_s);
    w.deleteOrg();
    QCOMPARE(msgs.lastText(), u"总公司支点不能删除！"_s);

    // Deleting a person, then an organisation with everything under it.
    QVERIFY(w.selectPerson(u"001005"_s));
    // Each delete asks first; the No answer leaves the node and the row in place.
    msgs.answers.enqueue(QMessageBox::No);
    w.deletePerson();
    QVERIFY(w.findNode(u"001005"_s));
    msgs.answers.enqueue(QMessageBox::Yes);
    w.deletePerson();
    QCOMPARE(msgs.shown.last().text, u"删除此人员，确认删除吗？"_s);
    QCOMPARE(msgs.shown.last().icon, QMessageBox::Question);
    QVERIFY(!w.findNode(u"001005"_s));
    QVERIFY(value(dm, u"SELECT COUNT(*) FROM tabMan WHERE ManID = '001005'"_s).toInt() == 0);

    QVERIFY(w.selectOrg(u"001"_s));
    msgs.answers.enqueue(QMessageBox::No);
    w.deleteOrg();
    QVERIFY(w.findNode(u"001"_s));
    msgs.answers.enqueue(QMessageBox::Yes);
    w.deleteOrg();
    QCOMPARE(msgs.shown.last().text, u"删除组织将删除此相关的人员与子组织，确认删除吗？"_s);
    // The root now lists the newest organisations first, because new nodes are inserted at the
    // front.
    QCOMPARE(childTexts(root), (QStringList{u"004 新部门"_s, u"003 新部门"_s, u"002 销售部"_s}));
    QCOMPARE(column(dm, u"SELECT ManID FROM tabMan ORDER BY ManID"_s), QStringList{u"002001"_s});
    QCOMPARE(operLog(dm, u"删除"_s),
             (QStringList{u"人事管理|删除人员新员工"_s, u"人事管理|删除组织生产部"_s}));

    // A fresh window shows the tree as stored.
    TfrmManager again(book.context());
    // A new window builds the tree from the book in code order, unlike the insert-first order of
    // the live tree.
    QCOMPARE(childTexts(again.tree()->topLevelItem(0)),
             (QStringList{u"002 销售部"_s, u"003 新部门"_s, u"004 新部门"_s}));
}

void TstPersonnelWindow::keysOfThePanels() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    w.show();
    QApplication::setActiveWindow(&w);
    // Ctrl+A on the organisation panel: a sibling of 生产部.
    press(w.tree(), Qt::Key_A, Qt::ControlModifier);
    // The new sibling of 001 takes the root counter on to 003.
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"003"_s);
    // Ctrl+W saves the panel shown.
    w.orgNameBox()->setText(u"财务部"_s);
    press(w.orgNameBox(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(value(dm, u"SELECT OrgName FROM tabOrg WHERE OrgID = '003'"_s).toString(), u"财务部"_s);
    // Ctrl+D deletes it after the question.
    msgs.answers.enqueue(QMessageBox::Yes);
    press(w.tree(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!w.findNode(u"003"_s));
    // On the person panel Ctrl+A adds a person.
    QVERIFY(w.selectPerson(u"001001"_s));
    press(w.tree(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"001005"_s);
    // On the query page the panel keys do nothing.
    const int people = value(dm, u"SELECT COUNT(*) FROM tabMan"_s).toInt();
    press(&w, Qt::Key_F2, Qt::ControlModifier);
    press(w.queryBox(), Qt::Key_A, Qt::ControlModifier);
    // The count is unchanged, so Ctrl+A in the query box added nobody.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabMan"_s).toInt(), people);
}

void TstPersonnelWindow::photographStoredReloadedShown() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    // A 64 by 48 JPEG in the book's home folder.
    const QString jpeg = writeImage(book.home().file(u"李四.jpg"_s), "JPEG", {64, 48});
    {
        TfrmManager w(book.context());
        QVERIFY(w.selectPerson(u"001002"_s));
        QVERIFY(w.picturePanel()->shown().isNull());
        QCOMPARE(w.picturePanel()->windowTitle(), u"双击添加图片"_s);
        // A double click on the picture box chooses a picture.
        msgs.fileAnswers.enqueue(jpeg);
        // A double click on the scroll area's viewport opens the file dialog, and the queued
        // answer is the file chosen.
        QTest::mouseDClick(w.picturePanel()->findChild<QScrollArea *>()->viewport(), Qt::LeftButton);
        QCOMPARE(msgs.fileDialogs.size(), 1);
        QCOMPARE(w.chosenPicture(), jpeg);
        QCOMPARE(w.picturePanel()->original().size(), QSize(64, 48));
        QVERIFY(w.savePerson());
        // A successful save forgets the chosen file.
        QVERIFY(w.chosenPicture().isEmpty());
    }
    // The stored bytes are the file's own bytes, not a re-encoded image, and the path is stored
    // alongside.
    QCOMPARE(value(dm, u"SELECT pImage FROM tabMan WHERE ManID = '001002'"_s).toByteArray(), readAll(jpeg));
    QCOMPARE(value(dm, u"SELECT pPath FROM tabMan WHERE ManID = '001002'"_s).toString(), jpeg);

    // Reloaded in a new window: decoded from the book and shown.
    TfrmManager w(book.context());
    QVERIFY(w.selectPerson(u"001002"_s));
    const QImage shown = w.picturePanel()->original();
    QCOMPARE(shown.size(), QSize(64, 48));
    // Blue on the left and red on the right: the decoded picture keeps its orientation.
    QVERIFY(qBlue(shown.pixel(5, 5)) > 200 && qRed(shown.pixel(60, 5)) > 200);
    // Another person without one clears the box.
    QVERIFY(w.selectPerson(u"001001"_s));
    QVERIFY(w.picturePanel()->shown().isNull());

    // "保存图片" writes the picture shown.
    QVERIFY(w.selectPerson(u"001002"_s));
    const QString out = book.home().file(u"saved.png"_s);
    msgs.fileAnswers.enqueue(out);
    // savePicture asks for a path through the file dialog and writes the picture shown there.
    w.savePicture();
    QCOMPARE(QImage(out).size(), QSize(64, 48));

    // A chosen picture that is gone when saving: the message, nothing saved.
    const QString gone = writeImage(book.home().file(u"gone.png"_s), "PNG", {10, 10});
    msgs.fileAnswers.enqueue(gone);
    w.importPicture();
    // The file is removed after it was chosen, so reading it fails only when saving.
    QFile::remove(gone);
    w.nameBox()->setText(u"改了名"_s);
    msgs.clear();
    QVERIFY(!w.savePerson());
    // The only message shown. The name change is not stored and the stored picture stays as it
    // was.
    QCOMPARE(msgs.texts(), QStringList{u"图片保存错误！"_s});
    QCOMPARE(value(dm, u"SELECT ManName FROM tabMan WHERE ManID = '001002'"_s).toString(), u"李四"_s);
    QCOMPARE(value(dm, u"SELECT pImage FROM tabMan WHERE ManID = '001002'"_s).toByteArray(), readAll(jpeg));
    // A file that is no picture is refused when chosen.
    const QString text = book.home().file(u"not-a-picture.jpg"_s);
    // A text file with a .jpg name: the extension alone does not make it a picture.
    book.home().writeFile(u"not-a-picture.jpg"_s, "hello");
    msgs.fileAnswers.enqueue(text);
    w.importPicture();
    QVERIFY(msgs.lastText().contains(u"不能读取"_s));
}

void TstPersonnelWindow::badge_data() {
    QTest::addColumn<QString>("setting"); // "port", "none", "nologo", "notpcx"
    QTest::addColumn<QString>("says");
    // says is text that the single warning must contain. Empty means the badge prints without any
    // message.
    QTest::newRow("printed to the port") << u"port"_s << QString();
    QTest::newRow("unreachable printer") << u"none"_s << u"标签打印机“TSC TTP/TDP-243(E)”不能连接"_s;
    QTest::newRow("no logo") << u"nologo"_s << u"BarCode/LGO.PCX"_s;
    QTest::newRow("logo no PCX") << u"notpcx"_s << u"不是PCX图片"_s;
}

void TstPersonnelWindow::badge() {
    QFETCH(QString, setting);
    QFETCH(QString, says);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QVERIFY(seed(book.dm()));
    RecordingMessageService msgs;
    // The logo comes from the source tree and is copied into the book's home, unless the row tests
    // a missing or a broken logo.
    QFile logo(testsupport::sourceDir() + u"/stockdesk/files/BarCode/LGO.PCX"_s);
    QVERIFY(logo.open(QIODevice::ReadOnly));
    if (setting == u"notpcx")
        book.home().writeFile(u"BarCode/LGO.PCX"_s,
                              "GIF89a not a pcx at all, just some bytes to fill the header "
                              "of one hundred and twenty-eight bytes............");
    else if (setting != u"nologo")
        book.home().writeFile(u"BarCode/LGO.PCX"_s, logo.readAll());
    const QString port = book.home().file(u"tsc.prn"_s);
    // TscPort.ini names tsc.prn as the port, so the print lands in that file. The none row writes
    // no port setting, and the printer cannot be reached.
    if (setting != u"none")
        book.home().writeFile(u"TscPort.ini"_s, (u"[TSC]\nPort="_s + port + u'\n').toUtf8());
    TfrmManager w(book.context());
    QVERIFY(w.selectPerson(u"001002"_s));
    w.findChild<QPushButton *>(u"btnPrint"_s)->click();
    if (says.isEmpty()) {
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QList<tspl::Command> cmds;
        QString why;
        // The port file is parsed back into TSPL commands.
        QVERIFY2(tspl::parse(readAll(port), &cmds, &why), qPrintable(why));
        // The print consists of twelve commands. Command 10 is the barcode, and its last argument
        // is the person's barcode in quotes.
        QCOMPARE(cmds.size(), 12);
        QCOMPARE(cmds[10].args.last(), u"\"Y0002\""_s);
        // The three lines of the person shown.
        const QStringList texts = {u"编号：Y0002"_s, u"姓名：李四"_s, u"部门：生产部"_s};
        // Commands 7 to 9 are the three text lines as bitmaps. They are compared by ink dots
        // against the same lines rendered by TscPrinter at size 28.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tspl::inkDots(tspl::bitmapImage(cmds[7 + i])),
                     tspl::inkDots(TscPrinter::renderText(28, 0, 0, 0, u"標楷體"_s, texts[i])));
    } else {
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown[0].text.contains(says), qPrintable(msgs.shown[0].text));
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
        // A refused print writes nothing to the port.
        QVERIFY(!QFile::exists(port));
    }
    // Without a person code nothing happens.
    msgs.clear();
    w.manIdBox()->clear();
    w.printBadge();
    // With an empty code box, printBadge shows nothing.
    QVERIFY(msgs.shown.isEmpty());
}

void TstPersonnelWindow::queryPage() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    w.showPage(1);
    // Three grade entries, with item n being grade n for n of 1 and 2; grade 1 is chosen on
    // opening.
    QCOMPARE(w.gradeBox()->count(), 3);
    QCOMPARE(w.gradeBox()->itemText(2), u"第 2 级别"_s);
    QCOMPARE(w.gradeBox()->currentIndex(), 1);
    QCOMPARE(w.queryBox()->text(), u"0"_s);
    QCOMPARE(gridColumn(w.orgGrid(), 0), (QStringList{u"001"_s, u"002"_s}));
    // 002 has no head, so its head column is empty.
    QCOMPARE(gridColumn(w.orgGrid(), 3), (QStringList{u"张三"_s, QString()}));
    QCOMPARE(w.orgCaption()->text(), u"组织列表：（ 第 1 级别 有组织 2 个）"_s);
    // The footer counts the rows listed.
    QCOMPARE(w.orgGrid()->model()->footerText(0), u"记录为: 2"_s);
    // The staff of the current organisation.
    QCOMPARE(gridColumn(w.staffGrid(), 0), (QStringList{u"001001"_s, u"001002"_s}));
    QCOMPARE(gridColumn(w.staffGrid(), 6), (QStringList{u"男"_s, u"女"_s}));
    QCOMPARE(gridColumn(w.staffGrid(), 7), (QStringList{u"本科"_s, u"高中"_s}));
    // Pay is shown with a thousands separator and two decimals.
    QCOMPARE(gridColumn(w.staffGrid(), 4), (QStringList{u"1,250.00"_s, u"800.00"_s}));
    QCOMPARE(w.staffCaption()->text(), u"人员列表：（生产部 组织有员工 2 名）"_s);
    // The staff list's Barcode column holds badges, not items: no item barcode for a row menu.
    QCOMPARE(w.staffGrid()->model()->value(0, u"Barcode"_s).toString(), u"Y0001"_s);
    QCOMPARE(w.staffGrid()->barcodeAt(0), QString());
    // Choosing another organisation row reloads the staff list and its caption.
    w.orgGrid()->setCurrentSourceRow(1);
    QCOMPARE(gridColumn(w.staffGrid(), 1), QStringList{u"王五"_s});
    QCOMPARE(w.staffCaption()->text(), u"人员列表：（销售部 组织有员工 1 名）"_s);

    // By code: every code that begins with the box, or with 精确查寻 that code alone.
    w.queryBox()->setText(u"001"_s);
    QTest::keyClick(w.queryBox(), Qt::Key_Return);
    QCOMPARE(gridColumn(w.orgGrid(), 0), (QStringList{u"001"_s, u"00101"_s}));
    QCOMPARE(w.orgCaption()->text(), u"组织列表：（包括编号 001 有组织 2 个）"_s);
    w.exactBox()->setChecked(true);
    // runQuery does what Return in the query box does, now with the exact flag.
    w.runQuery();
    QCOMPARE(gridColumn(w.orgGrid(), 0), QStringList{u"001"_s});
    w.queryBox()->setText(u"00"_s);
    w.runQuery();
    QVERIFY(gridColumn(w.orgGrid(), 0).isEmpty());
    QCOMPARE(w.orgCaption()->text(), u"组织列表：（包括编号 00 有组织 0 个）"_s);
    // With no organisation listed, the staff caption has no name and a count of 0.
    QCOMPARE(w.staffCaption()->text(), u"人员列表：（ 组织有员工 0 名）"_s);
    // A level from the list.
    w.gradeChosen(2);
    QCOMPARE(gridColumn(w.orgGrid(), 1), QStringList{u"一车间"_s});

    // 编辑组织 and 编辑人员 select in the tree on the first page.
    w.gradeChosen(1);
    w.editOrgOfRow();
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"001"_s);
    w.showPage(1);
    // Row 1 of 001's staff is 001002.
    w.staffGrid()->setCurrentSourceRow(1);
    w.editPersonOfRow();
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"001002"_s);
    QCOMPARE(w.nameBox()->text(), u"李四"_s);
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
}

void TstPersonnelWindow::exportsAndPreviews() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QVERIFY(seed(book.dm()));
    QVERIFY(run(book.dm(), u"INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES ('001001', "
                           "'002001', '2026-01-05', '老同学')"_s));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    w.showPage(1);
    // Excel: the organisations and the staff, read back.
    const QString orgs = book.home().file(u"xls/orgs.xlsx"_s);
    msgs.fileAnswers.enqueue(orgs);
    w.exportOrgs();
    auto reader = SheetReader::forFile(orgs, nullptr);
    // Row 0 holds the headers; row 2 is the second organisation, 002.
    QVERIFY(reader && reader->read(orgs, 6));
    QCOMPARE(reader->cell(0, 0), u"组织编号"_s);
    QCOMPARE(reader->cell(2, 1), u"销售部"_s);
    // The path is given without an extension, so the export adds .xlsx and names the file in its
    // message.
    const QString staff = book.home().file(u"xls/staff"_s);
    msgs.fileAnswers.enqueue(staff);
    w.exportStaff();
    reader = SheetReader::forFile(staff + u".xlsx"_s, nullptr);
    QVERIFY(reader && reader->read(staff + u".xlsx"_s, 14));
    QCOMPARE(reader->cell(0, 6), u"性别"_s);
    QCOMPARE(reader->cell(2, 6), u"女"_s);
    QVERIFY(msgs.lastText().contains(u"staff.xlsx"_s));
    // An empty list is not exported.
    w.queryBox()->setText(u"9"_s);
    // 9 matches no code, so the export opens no file dialog.
    w.runQuery();
    msgs.fileDialogs.clear();
    w.exportOrgs();
    QVERIFY(msgs.fileDialogs.isEmpty());
    // Back to grade 1, so the previews have rows to print.
    w.gradeChosen(1);

    // The previews with their titles.
    QStringList texts;
    // Each preview is handled instead of shown. It is saved as a PDF and its text kept, or the
    // reason is kept when saving fails. The handler gives 0 as the dialog's result.
    msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
        const QString pdf = book.home().file(u"p%1.pdf"_s.arg(texts.size()));
        QString why;
        if (d.savePdf(pdf, &why))
            texts << pdfText(pdf);
        else
            texts << why;
        return 0;
    });
    w.printOrgs();
    w.printStaff();
    // The recommendation list prints from page 2.
    w.showPage(2);
    w.printIntros();
    QCOMPARE(texts.size(), 3);
    // pdftotext gives 门 as the radical ⻔ of the same shape.
    for (QString &t : texts)
        t.replace(QChar(0x2ED4), u'门');
    QVERIFY2(texts[0].contains(u"部门组织表"_s) && texts[0].contains(u"生产部"_s), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains(u"组织人员表"_s) && texts[1].contains(u"李四"_s), qPrintable(texts[1]));
    // The title may come out with blanks between its characters, hence the pattern.
    QVERIFY2(texts[2].contains(QRegularExpression(u"推\\s*荐\\s*表"_s)) && texts[2].contains(u"老同学"_s),
             qPrintable(texts[2]));
}

void TstPersonnelWindow::recommendations() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(seed(dm));
    RecordingMessageService msgs;
    TfrmManager w(book.context());
    w.show();
    press(&w, Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(w.currentPage(), 2);
    // A new book has no recommendations.
    QCOMPARE(w.introGrid()->model()->sourceRowCount(), 0);

    // No recommendation yet: the editor opens in "new" mode, today's date.
    w.openIntroEditor();
    TfrmManEdit *ed = w.introEditor();
    QVERIFY(ed->isVisible());
    // The editor is not modal, so the main window stays usable while it is open.
    QVERIFY(!ed->isModal());
    QCOMPARE(ed->windowTitle(), u"推荐表编辑"_s);
    QVERIFY(ed->newMode());
    QCOMPARE(ed->timeBox()->date(), QDate::currentDate());
    ed->save();
    // The first check is for the recommender.
    QCOMPARE(msgs.lastText(), u"销售人员编号不能为空！"_s);
    // The people come from the pick list opened by a digit.
    QString want = u"001002"_s;
    // The pick list handler types the rest of want after what the digit already entered, then
    // chooses it, so the box ends holding want.
    msgs.onDialog<TfrmSmall>([&](TfrmSmall &d) {
        d.typeText(want.mid(d.searchText().size()));
        d.choose();
        return d.result();
    });
    // A digit typed into a code box opens the pick list with that digit as the search.
    QTest::keyClick(ed->introIdBox(), Qt::Key_0);
    QCOMPARE(ed->introIdBox()->text(), u"001002"_s);
    QCOMPARE(ed->introNameBox()->text(), u"李四"_s);
    ed->save();
    // The next check is for the person recommended.
    QCOMPARE(msgs.lastText(), u"产品编号不能为空！"_s);
    QCOMPARE(msgs.shown.last().title, u"系统提示"_s);
    want = u"002001"_s;
    QTest::keyClick(ed->introedIdBox(), Qt::Key_0);
    QCOMPARE(ed->introedIdBox()->text(), u"002001"_s);
    ed->timeBox()->setDate(QDate(2026, 2, 3));
    ed->remarkBox()->setText(u"同乡"_s);
    QVERIFY(ed->save());
    // After saving, the editor stays on the saved row and is no longer in new mode.
    QVERIFY(!ed->newMode());
    QCOMPARE(gridColumn(w.introGrid(), 2), QStringList{u"李四"_s});
    QCOMPARE(gridColumn(w.introGrid(), 5), QStringList{u"2026-02-03"_s});
    QCOMPARE(operLog(dm, u"增加"_s), QStringList{u"推荐表编辑|推荐人李四"_s});

    // A second one, then changes to the first only after the overwrite question.
    ed->startNew();
    QVERIFY(ed->introIdBox()->text().isEmpty() && ed->newMode());
    QCOMPARE(ed->focusWidget(), ed->introIdBox());
    ed->introIdBox()->setText(u"001001"_s);
    ed->introedIdBox()->setText(u"001002"_s);
    QVERIFY(ed->save());
    QCOMPARE(w.introGrid()->model()->sourceRowCount(), 2);
    // PageUp steps back to the first recommendation, whose recommender is 001002.
    QTest::keyClick(ed, Qt::Key_PageUp);
    QCOMPARE(ed->introIdBox()->text(), u"001002"_s);
    ed->remarkBox()->setText(u"改过"_s);
    // Cancel on the overwrite question saves nothing, and the stored remark stays.
    msgs.answers.enqueue(QMessageBox::Cancel);
    QVERIFY(!ed->save());
    QCOMPARE(msgs.shown.last().title, u"警告"_s);
    QCOMPARE(msgs.shown.last().text, u"是否要覆盖该记录?"_s);
    QCOMPARE(value(dm, u"SELECT Remark FROM TabIntro WHERE IntroID = '001002'"_s).toString(), u"同乡"_s);
    msgs.answers.enqueue(QMessageBox::Ok);
    QVERIFY(ed->save());
    QCOMPARE(value(dm, u"SELECT Remark FROM TabIntro WHERE IntroID = '001002'"_s).toString(), u"改过"_s);
    // Only the confirmed overwrite is logged.
    QCOMPARE(operLog(dm, u"修改"_s), QStringList{u"推荐表编辑|推荐人李四"_s});
    // PageDown steps to the second recommendation and fills in the recommender's name.
    QTest::keyClick(ed, Qt::Key_PageDown);
    QCOMPARE(ed->introIdBox()->text(), u"001001"_s);
    QCOMPARE(ed->introNameBox()->text(), u"张三"_s);

    // Esc hides the editor; the same keys elsewhere leave it alone.
    QTest::keyClick(&w, Qt::Key_Escape);
    // Esc on the main window does not reach the editor.
    QVERIFY(ed->isVisible());
    QTest::keyClick(ed, Qt::Key_Escape);
    QVERIFY(!ed->isVisible());
    ed->show();
    ed->close();
    QVERIFY(!ed->isVisible());
    QCOMPARE(w.introEditor(), ed); // hidden, not gone

    // 编辑该推荐人 / 编辑该被推荐人 select the person in the tree.
    w.editRecommender(true);
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(TfrmManager::codeOf(w.tree()->currentItem()), u"001002"_s);

    // Delete the current one.
    w.showPage(2);
    w.openIntroEditor();
    // remove deletes the recommendation the editor shows (001001's, after PageDown), leaving the
    // row 001002 > 002001.
    ed->remove();
    QCOMPARE(w.introGrid()->model()->sourceRowCount(), 1);
    QCOMPARE(operLog(dm, u"删除"_s).size(), 1);

    // Deleting a person takes the recommendations naming them, and the list shown follows.
    QCOMPARE(gridColumn(w.introGrid(), 3), QStringList{u"002001"_s});
    QVERIFY(w.selectPerson(u"002001"_s));
    msgs.answers.enqueue(QMessageBox::Yes);
    // Deleting 002001 also removes the recommendation naming them, and the grid on page 2 follows.
    w.deletePerson();
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM TabIntro"_s).toInt(), 0);
    QCOMPARE(w.introGrid()->model()->sourceRowCount(), 0);
}

void TstPersonnelWindow::staffPickList() {
    QList<TfrmSmall::FindRec> entries = {
        {u"001001"_s, u"张三"_s}, {u"001002"_s, u"李四"_s}, {u"002001"_s, u"王五"_s}};
    // The second argument is the text typed so far. It starts the search and is also the window
    // title.
    TfrmSmall d(entries, u"0"_s);
    QCOMPARE(d.windowTitle(), u"0"_s);
    QCOMPARE(d.currentRow(), 0);
    // Typed digits extend the search: "0" plus 0 and 2 gives 002, which moves to row 2.
    QTest::keyClick(d.table(), Qt::Key_0);
    QTest::keyClick(d.table(), Qt::Key_2);
    QCOMPARE(d.windowTitle(), u"002"_s);
    QCOMPARE(d.currentRow(), 2);
    // Backspace drops the last character of the search.
    QTest::keyClick(d.table(), Qt::Key_Backspace);
    QCOMPARE(d.searchText(), u"00"_s);
    // The name column searched by pinyin initials.
    d.setSearchColumn(1);
    QCOMPARE(d.searchText(), QString());
    QVERIFY(d.table()->horizontalHeaderItem(1)->text().contains(u"▼"_s));
    // ls finds the name of 001002 by its pinyin initials.
    d.typeText(u"ls"_s);
    QCOMPARE(d.table()->item(d.currentRow(), 1)->text(), u"李四"_s);
    QCOMPARE(d.windowTitle(), u"ls"_s);
    // Moving with the arrow keys shows the entry's code.
    QTest::keyClick(d.table(), Qt::Key_Down);
    QCOMPARE(d.windowTitle(), d.table()->item(d.currentRow(), 0)->text());
    QTest::keyClick(d.table(), Qt::Key_Up);
    // Return accepts the dialog with the current row, back on 001002 after Down and Up.
    QTest::keyClick(d.table(), Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosen().code, u"001002"_s);
    TfrmSmall cancelled(entries, u"9"_s);
    // Esc rejects the dialog without choosing an entry.
    QTest::keyClick(cancelled.table(), Qt::Key_Escape);
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void TstPersonnelWindow::registeredForItsCommand() {
    // After registration, both the Manager command and the TfrmManager window can be found in
    // CommandTable.
    registerPersonnelWindows();
    const ShellCommand *cmd = CommandTable::find(u"Manager"_s);
    QVERIFY(cmd);
    QVERIFY(CommandTable::childWindow(u"TfrmManager"_s));
}

QTEST_MAIN(TstPersonnelWindow)
#include "tst_personnelwindow.moc"
