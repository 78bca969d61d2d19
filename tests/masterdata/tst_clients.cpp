// The client window with its category tree, the client store's deletes and moves, the workbook
// import, export, print and template, on a real book.
#include "testbook.h"

#include "categorytree.h"
#include "clientstore.h"
#include "listgrid.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "money.h"
#include "printpreview.h"
#include "tfrm_client.h"
#include "tfrmclttypeedit.h"
#include "tfrmdbedit.h"
#include "xlsxreader.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace masterfixture;

namespace {

// Adds one data row per name from testsupport::engines(), with the row named after it, so each
// test that uses it runs its whole body once per engine and builds its TestBook on that engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Inserts a category under parent and reads its id back by name, giving 0 if run reports failure;
// the names within one test are all distinct, so the lookup by name finds the row just inserted.
int addCategory(TdmPublic *dm, int parent, const QString &name) {
    if (!run(dm, u"INSERT INTO tabCltType (pCltType, CltName) VALUES (?, ?)"_s, {parent, name}))
        return 0;
    return value(dm, u"SELECT id FROM tabCltType WHERE CltName = ?"_s, {name}).toInt();
}

// Inserts a client with CSFlag 0 and returns its ID, looked up by ClientNO, or 0 if the insert
// fails. A category of 0 or less binds a typed null, so addClient(dm, "C1", "无分类", 0) stores a
// client with no classID. An empty credit binds a null string instead of an empty text.
int addClient(TdmPublic *dm, const QString &no, const QString &name, int category,
              const QString &credit = {}) {
    if (!run(
            dm,
            u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, classID, CreditDegree) VALUES (?, ?, 0, ?, ?)"_s,
            {no, name, category > 0 ? QVariant(category) : QVariant(QMetaType::fromType<int>()),
             credit.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(credit)}))
        return 0;
    return value(dm, u"SELECT ID FROM tabClient WHERE ClientNO = ?"_s, {no}).toInt();
}

// The smallest category id is taken as the root the book starts with; every category the tests add
// is inserted after the book is built.
int rootId(TdmPublic *dm) {
    return value(dm, u"SELECT MIN(id) FROM tabCltType"_s).toInt();
}

// The names the list shows, sorted.
QStringList listed(const TFrm_client &w) {
    QStringList out;
    const ListGridModel *m = w.grid()->model();
    // Negative entries in shownRows are not source rows and are skipped. Column 2 holds the client
    // name, since the captions that start at column 1 read 客户编号, 客户名称.
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->value(s, 2).toString();
    // Sorting lets tests compare names without relying on the grid's row order.
    out.sort();
    return out;
}

// Every customer and category as the book holds them, for "nothing changed".
QString snapshot(TdmPublic *dm) {
    QStringList out;
    QSqlQuery q(dm->database());
    // COALESCE turns a null classID into -1, so a client that loses its category shows up as a
    // difference in the snapshot.
    q.exec(u"SELECT ID, ClientNO, ClientName, COALESCE(classID, -1) FROM tabClient ORDER BY ID"_s);
    while (q.next())
        out << u"c%1|%2|%3|%4"_s.arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     q.value(3).toString());
    // The prefixes c and t keep client and category lines apart; one joined string lets a single
    // QCOMPARE report the whole difference.
    q.exec(u"SELECT id, pCltType, CltName FROM tabCltType ORDER BY id"_s);
    while (q.next())
        out << u"t%1|%2|%3"_s.arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out.join(u'\n');
}

// Finds a node by its exact text at any depth and returns nullptr when there is none, so tests
// also use it as a presence check.
QTreeWidgetItem *node(const TFrm_client &w, const QString &name) {
    const QList<QTreeWidgetItem *> found =
        w.categoryTree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Clears the selection, then selects the whole rows whose name column is in names; names that are
// not listed are skipped without error.
void selectRows(TFrm_client &w, const QStringList &names) {
    const ListGridModel *m = w.grid()->model();
    QItemSelectionModel *sel = w.grid()->view()->selectionModel();
    sel->clearSelection();
    bool first = true;
    for (int s : m->shownRows()) {
        if (s < 0 || !names.contains(m->value(s, 2).toString()))
            continue;
        const QModelIndex index = m->indexOfSourceRow(s);
        // The first match becomes the current index without changing the selection (NoUpdate), so
        // commands that act on the current row see one of the selected clients.
        if (first)
            sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        sel->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
}

// A drop on a node of the tree, as the mouse gives it.
bool dropOn(TFrm_client &w, QTreeWidgetItem *item, const QString &type, const QByteArray &payload) {
    CategoryTree *tree = w.categoryTree();
    // The point is the centre of the item's visual rect, so the window must be shown for the rect
    // to lie on the viewport; the tests that drop call show first.
    const QPoint at = tree->visualItemRect(item).center();
    QMimeData data;
    data.setData(type, payload);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    // If the tree refuses the data on enter, no drop is sent and the call reports false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    // The result is whether the tree accepted the drop itself.
    return drop.isAccepted();
}

// The file URLs the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for the file scheme, so QDesktopServices::openUrl on a file URL calls
    // open instead of starting a program; the destructor unregisters it, so later code gets the
    // default handling back.
    UrlRecorder() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    // URLs in the order they were opened.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Qt Test runs each private slot as a test; a slot with a matching _data slot runs once per row
// that the _data slot adds. Slots without one use the default TestBook.
class TstClients : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void treeAndLists_data() { addEngineRows(); }
    void treeAndLists();
    void dragMovesSelectedRows_data() { addEngineRows(); }
    void dragMovesSelectedRows();
    void refusedDeletesChangeNothing_data();
    void refusedDeletesChangeNothing();
    void deletesClients_data() { addEngineRows(); }
    void deletesClients();
    void categoryDeleteRemovesItsSubtree_data() { addEngineRows(); }
    void categoryDeleteRemovesItsSubtree();
    void categoryDialogs();
    void editorFromTheList();
    void importsWorkbooks_data();
    void importsWorkbooks();
    void importRefusesWhatIsNoWorkbook_data();
    void importRefusesWhatIsNoWorkbook();
    void exportsAndPrints();
    void opensTheShippedTemplate();
    void keysAndMenus_data();
    void keysAndMenus();
};

void TstClients::treeAndLists() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // Everything below is built on the root before the window exists, because the window reads the
    // tree and list when it is made.
    const int root = rootId(dm);
    const int wholesale = addCategory(dm, root, u"批发"_s);
    const int north = addCategory(dm, wholesale, u"华北"_s);
    addCategory(dm, root, u"零售"_s);
    // A row whose parent is not in the tree is not shown.
    addCategory(dm, 9999, u"孤儿"_s);
    addClient(dm, u"A1"_s, u"长江贸易"_s, wholesale, u"1500.5"_s);
    addClient(dm, u"B1"_s, u"北方商行"_s, north, u"20"_s);
    addClient(dm, u"C1"_s, u"无分类"_s, 0);
    // Suppliers are not clients of this window.
    QVERIFY(run(
        dm,
        u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, classID) VALUES ('S1', '供应商甲', 1, ?)"_s,
        {wholesale}));

    TFrm_client w(book.context());
    QCOMPARE(w.windowTitle(), u"客户信息"_s);
    CategoryTree *tree = w.categoryTree();
    // The root is the only top-level item; 孤儿 has no parent in the table, so it is not placed
    // anywhere.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), u"总分类"_s);
    QCOMPARE(tree->currentItem(), top);
    QVERIFY(top->isExpanded());
    // Two children, 批发 and 零售, while 华北 sits one level deeper under 批发.
    QCOMPARE(top->childCount(), 2);
    QCOMPARE(top->child(0)->text(0), u"批发"_s);
    QCOMPARE(top->child(0)->child(0)->text(0), u"华北"_s);
    QVERIFY(!node(w, u"孤儿"_s));

    // The root lists every customer, the built-in one and those without a category too.
    QCOMPARE(listed(w), (QStringList{u"1普通客户"_s, u"北方商行"_s, u"无分类"_s, u"长江贸易"_s}));
    const ListGridModel *m = w.grid()->model();
    QStringList captions;
    // Starts at 1 because column 0 is the hidden one checked next.
    for (int c = 1; c < m->columnCountAll(); ++c)
        captions << m->column(c).caption;
    QCOMPARE(captions,
             (QStringList{u"客户编号"_s, u"客户名称"_s, u"类型"_s, u"客户条码"_s, u"信誉额度"_s, u"结余款"_s,
                          u"企业代表"_s, u"电话"_s, u"传真"_s, u"移动电话"_s, u"开户行"_s, u"帐号"_s,
                          u"税号"_s, u"送货地址"_s, u"商务地址"_s, u"备注"_s}));
    QVERIFY(m->column(0).hidden);
    // Four records: the built-in client and the three added with CSFlag 0; the supplier row with
    // CSFlag 1 is left out.
    QCOMPARE(m->footerText(1), u"记录为: 4"_s);
    // Column 5 is 信誉额度; 1500.5 + 20 gives 1,520.50, so the built-in and uncategorised clients add
    // nothing to the sum. Column 6, 结余款, sums to 0.00.
    QCOMPARE(m->footerText(5), u"1,520.50"_s);
    QCOMPARE(m->footerText(6), u"0.00"_s);

    // A category lists only its own clients, not those below it.
    tree->setCurrentItem(node(w, u"批发"_s));
    QCOMPARE(listed(w), QStringList{u"长江贸易"_s});
    // Cells, unlike the footer, show the category name and money with the ￥ sign.
    QCOMPARE(m->displayText(m->shownRows().front(), 3), u"批发"_s);
    QCOMPARE(m->displayText(m->shownRows().front(), 5), u"￥1,500.50"_s);
    QCOMPARE(m->displayText(m->shownRows().front(), 6), u"￥0.00"_s);
    tree->setCurrentItem(node(w, u"华北"_s));
    QCOMPARE(listed(w), QStringList{u"北方商行"_s});
    tree->setCurrentItem(node(w, u"零售"_s));
    QVERIFY(listed(w).isEmpty());

    // RequeryList reads the category shown again; 刷新 goes back to the root.
    addClient(dm, u"R1"_s, u"新零售"_s,
              value(dm, u"SELECT id FROM tabCltType WHERE CltName = '零售'"_s).toInt());
    QVERIFY(listed(w).isEmpty());
    w.RequeryList();
    QCOMPARE(listed(w), QStringList{u"新零售"_s});
    // refresh moves the tree back to the root, whose list now has five clients: the four from
    // before plus 新零售.
    w.refresh();
    QCOMPARE(tree->currentItem(), top);
    QCOMPARE(listed(w).size(), 5);
    // A test fails here if any message box was raised, and shows its text.
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void TstClients::dragMovesSelectedRows() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const int root = rootId(dm);
    const int retail = addCategory(dm, root, u"零售"_s);
    const int a = addClient(dm, u"A1"_s, u"甲"_s, 0);
    const int b = addClient(dm, u"B1"_s, u"乙"_s, 0);
    const int c = addClient(dm, u"C1"_s, u"丙"_s, 0);
    addClient(dm, u"D1"_s, u"丁"_s, 0);

    TFrm_client w(book.context());
    // The window is shown and sized so that the tree's items have real rects for dropOn.
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    selectRows(w, {u"甲"_s, u"乙"_s, u"丙"_s});
    QCOMPARE(w.selectedIds().size(), 3);

    // Only a drag of list rows is taken.
    QVERIFY(!dropOn(w, node(w, u"零售"_s), u"text/plain"_s, QByteArray::number(a)));
    // The refused plain-text drop moved nobody into 零售.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE classID = ?"_s, {retail}).toInt(), 0);

    // The payload is the selected IDs joined by commas; IDs 3, 4 and 5 would give "3,4,5".
    QByteArray ids;
    for (int id : w.selectedIds())
        ids += (ids.isEmpty() ? "" : ",") + QByteArray::number(id);
    // dragType is the data type that the tree accepts for list rows; the drop sets classID of
    // every listed ID to the node's category.
    QVERIFY(dropOn(w, node(w, u"零售"_s), TFrm_client::dragType(), ids));
    for (int id : {a, b, c})
        QCOMPARE(value(dm, u"SELECT classID FROM tabClient WHERE ID = ?"_s, {id}).toInt(), retail);
    // 丁 was not selected, so its category stays null.
    QVERIFY(value(dm, u"SELECT classID FROM tabClient WHERE ClientNO = 'D1'"_s).isNull());
    // The root still lists all; the category now its three.
    QCOMPARE(listed(w).size(), 5);
    w.categoryTree()->setCurrentItem(node(w, u"零售"_s));
    // Sorted names, so 丙, 乙, 甲 is the order of the sorted list, not of the selection.
    QCOMPARE(listed(w), (QStringList{u"丙"_s, u"乙"_s, u"甲"_s}));
    QVERIFY(messages.shown.isEmpty());
}

void TstClients::refusedDeletesChangeNothing_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    for (const QString &e : testsupport::engines()) {
        // Each row is named after the engine and the case; message is the one text expected after
        // the confirm questions are removed, and it is empty where nothing is shown.
        auto row = [&](const char *what, const QString &message) {
            QTest::newRow(qPrintable(e + u' ' + QString::fromUtf8(what)))
                << e << QString::fromUtf8(what) << message;
        };
        row("root category", u"总分类不能删除！"_s);
        row("built-in client", QString());
        // Deleting the built-in client is refused without any message.
        row("client of a stock-in", ClientStore::clientInUseText(u"入库客户"_s));
        row("client of a stock row", ClientStore::clientInUseText(u"库存客户"_s));
        row("client of an order", ClientStore::clientInUseText(u"订单客户"_s));
        // A selection that mixes an unused client with a used one is refused as a whole, naming
        // the used client.
        row("used client among others", ClientStore::clientInUseText(u"入库客户"_s));
        // 批发 holds 华北, which holds 入库客户, used by a stock-in, so the refusal names the subcategory
        // and the client.
        row("category with a used client below", ClientStore::categoryInUseText(u"华北"_s, u"入库客户"_s));
    }
}

void TstClients::refusedDeletesChangeNothing() {
    QFETCH(QString, engine);
    QFETCH(QString, what);
    QFETCH(QString, message);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const int root = rootId(dm);
    const int wholesale = addCategory(dm, root, u"批发"_s);
    const int north = addCategory(dm, wholesale, u"华北"_s);
    // 空闲客户 is referenced by nothing; each U client gets one reference below.
    addClient(dm, u"F1"_s, u"空闲客户"_s, wholesale);
    const int stockIn = addClient(dm, u"U1"_s, u"入库客户"_s, north);
    const int stockRow = addClient(dm, u"U2"_s, u"库存客户"_s, 0);
    addClient(dm, u"U3"_s, u"订单客户"_s, 0);
    // The stock-in references its client through SupplyID by ID.
    QVERIFY(run(dm,
                u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
                "VALUES (0, ?, 1, 'RK001', '2026-01-05', 1)"_s,
                {stockIn}));
    QVERIFY(
        run(dm, u"INSERT INTO tabStorage (BarRecNo, PlaceID, SupplyID) VALUES ('B1', 1, ?)"_s, {stockRow}));
    // The order references its client by ClientName, not by ID.
    QVERIFY(run(dm, u"INSERT INTO tabOrder (OrderNo, ClientName) VALUES ('DD1', '订单客户')"_s));
    const QString before = snapshot(dm);
    // The state and the 删除 log entries are taken before the window exists, so any change made by
    // the delete shows up.
    const QStringList logBefore = operLog(dm, u"删除"_s);

    TFrm_client w(book.context());
    // Category deletes ask a Yes/No question and client deletes an Ok/Cancel one; answering yes
    // means that any refusal comes from the usage checks, not from the user.
    if (what.contains(u"category"))
        messages.answers.enqueue(QMessageBox::Yes);
    else
        messages.answers.enqueue(QMessageBox::Ok);
    if (what == u"root category") {
        // With no item chosen, the tree's current item is the root, as treeAndLists shows.
        w.deleteCategory();
    } else if (what == u"category with a used client below") {
        w.categoryTree()->setCurrentItem(node(w, u"批发"_s));
        w.deleteCategory();
    } else {
        // The mixed case selects both 空闲客户 and 入库客户; the snapshot proves that the unused one is
        // kept as well.
        const QStringList names = what == u"built-in client"         ? QStringList{u"1普通客户"_s}
                                  : what == u"client of a stock-in"  ? QStringList{u"入库客户"_s}
                                  : what == u"client of a stock row" ? QStringList{u"库存客户"_s}
                                  : what == u"client of an order"    ? QStringList{u"订单客户"_s}
                                                                  : QStringList{u"空闲客户"_s, u"入库客户"_s};
        selectRows(w, names);
        w.deleteClients();
    }
    // Neither the book nor the operation log changed.
    QCOMPARE(snapshot(dm), before);
    QCOMPARE(operLog(dm, u"删除"_s), logBefore);
    QStringList shownTexts = messages.texts();
    // The question, if one was asked, comes first; the refusal names the client.
    shownTexts.removeAll(u"是否要删除所选行的记录?"_s);
    shownTexts.removeAll(u"删除分类将删除此相关的配件各子分类，确认删除吗？"_s);
    // After the questions are removed, either the single refusal remains, or nothing for the
    // built-in client.
    QCOMPARE(shownTexts, message.isEmpty() ? QStringList() : QStringList{message});
    // A refusal is a warning under the title 系统提示.
    if (!message.isEmpty()) {
        QCOMPARE(messages.shown.last().icon, QMessageBox::Warning);
        QCOMPARE(messages.shown.last().title, u"系统提示"_s);
    }
    // The tree keeps every node.
    QVERIFY(node(w, u"批发"_s) && node(w, u"华北"_s));
}

void TstClients::deletesClients() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    addClient(dm, u"A1"_s, u"甲"_s, 0);
    addClient(dm, u"B1"_s, u"乙"_s, 0);
    addClient(dm, u"C1"_s, u"丙"_s, 0);
    TFrm_client w(book.context());

    // Cancel (the preselected answer) keeps them.
    selectRows(w, {u"甲"_s, u"乙"_s, u"1普通客户"_s});
    w.deleteClients();
    // Only the confirm question was shown, with Ok and Cancel.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].title, u"警告!"_s);
    QCOMPARE(messages.shown[0].icon, QMessageBox::Question);
    QCOMPARE(messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // Still the built-in client and the three added ones.
    QCOMPARE(listed(w).size(), 4);

    // OK: the selected rows go, all but the built-in client.
    messages.answers.enqueue(QMessageBox::Ok);
    selectRows(w, {u"甲"_s, u"乙"_s, u"1普通客户"_s});
    // The name in the current row is read before the delete, because the log entry names that
    // client.
    const QString current = w.grid()->model()->value(w.grid()->currentSourceRow(), 2).toString();
    w.deleteClients();
    // 甲 and 乙 are gone; the built-in client stays selected but is skipped without a message, as
    // the count of two questions in total shows.
    QCOMPARE(listed(w), (QStringList{u"1普通客户"_s, u"丙"_s}));
    // ID 2 is the built-in client's row, as categoryDeleteRemovesItsSubtree also relies on.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE ID = 2"_s).toInt(), 1);
    // One log entry for the whole delete, naming only the client that was current.
    QCOMPARE(operLog(dm, u"删除"_s), QStringList{u"客户信息|删除客户"_s + current});
    QCOMPARE(messages.shown.size(), 2);
}

void TstClients::categoryDeleteRemovesItsSubtree() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const int root = rootId(dm);
    const int wholesale = addCategory(dm, root, u"批发"_s);
    const int north = addCategory(dm, wholesale, u"华北"_s);
    const int south = addCategory(dm, wholesale, u"华南"_s);
    // 北京 sits two levels under 批发, so the delete has to follow the tree down, not only to direct
    // children.
    const int deep = addCategory(dm, north, u"北京"_s);
    const int retail = addCategory(dm, root, u"零售"_s);
    addClient(dm, u"W1"_s, u"批发一"_s, wholesale);
    addClient(dm, u"N1"_s, u"华北一"_s, north);
    addClient(dm, u"S1"_s, u"华南一"_s, south);
    addClient(dm, u"D1"_s, u"北京一"_s, deep);
    addClient(dm, u"R1"_s, u"零售一"_s, retail);
    // The built-in client is moved into 华北 to see whether it outlives the subtree.
    QVERIFY(run(dm, u"UPDATE tabClient SET classID = ? WHERE ID = 2"_s, {north}));

    TFrm_client w(book.context());
    w.categoryTree()->setCurrentItem(node(w, u"批发"_s));
    // 否 keeps everything.
    messages.answers.enqueue(QMessageBox::No);
    w.deleteCategory();
    QCOMPARE(messages.shown.last().icon, QMessageBox::Question);
    // Root plus the five added categories: nothing was removed.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabCltType"_s).toInt(), 6);

    messages.answers.enqueue(QMessageBox::Yes);
    w.deleteCategory();
    // Two questions and no other message, so the built-in client in the subtree did not cause a
    // refusal.
    QCOMPARE(messages.shown.size(), 2); // the two questions, nothing else
    QStringList kept;
    QSqlQuery q(dm->database());
    QVERIFY(q.exec(u"SELECT CltName FROM tabCltType ORDER BY id"_s));
    while (q.next())
        kept << q.value(0).toString();
    // The whole 批发 subtree went, including 华南 and 北京 two levels down; only the root and 零售 are
    // left.
    QCOMPARE(kept, (QStringList{u"总分类"_s, u"零售"_s}));
    QVERIFY(q.exec(u"SELECT ClientName FROM tabClient WHERE CSFlag = 0 ORDER BY ID"_s));
    kept.clear();
    while (q.next())
        kept << q.value(0).toString();
    // Every client of the subtree was deleted, except the built-in one.
    QCOMPARE(kept, (QStringList{u"1普通客户"_s, u"零售一"_s}));
    // The built-in client outlives its category, without one.
    QVERIFY(value(dm, u"SELECT classID FROM tabClient WHERE ID = 2"_s).isNull());
    // One log entry, naming only the category that was chosen.
    QCOMPARE(operLog(dm, u"删除"_s), QStringList{u"客户信息|删除分类批发"_s});

    // The tree and the loaded list follow; the parent is shown.
    QVERIFY(!node(w, u"批发"_s) && !node(w, u"华北"_s) && !node(w, u"北京"_s));
    QCOMPARE(w.categoryTree()->currentItem()->text(0), u"总分类"_s);
    QCOMPARE(listed(w), (QStringList{u"1普通客户"_s, u"零售一"_s}));
    // The window's loaded category store also dropped the four rows.
    QCOMPARE(w.categories().categories().size(), 2);
}

void TstClients::categoryDialogs() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    addCategory(dm, rootId(dm), u"批发"_s);
    TFrm_client w(book.context());
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CategoryTree *tree = w.categoryTree();

    // A right click on a node selects it and opens the tree's menu.
    const QPoint at = tree->visualItemRect(node(w, u"批发"_s)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    QCOMPARE(tree->currentItem(), node(w, u"批发"_s));
    QVERIFY(w.treeMenu()->isVisible());
    // The menu is hidden so it does not stay open into the dialog steps.
    w.treeMenu()->hide();

    // An empty name is refused and the dialog stays.
    messages.onDialog<TFrmCltTypeEdit>([&](TFrmCltTypeEdit &d) {
        // QCOMPARE and QVERIFY return from the function they are in on failure, so they sit in a
        // void lambda while the handler itself must return an int.
        [&] {
            QCOMPARE(d.windowTitle(), u"客户分类--新增"_s);
            QCOMPARE(d.size(), QSize(327, 93));
            QCOMPARE(d.parentId(), CategoryTree::idOf(node(w, u"批发"_s)));
            // confirm with an empty name fails and shows a message, but leaves the dialog open for
            // the next steps.
            QVERIFY(!d.confirm());
            QCOMPARE(messages.lastText(), u"客户分类不能为空，请重新输入!"_s);
            QCOMPARE(messages.shown.last().icon, QMessageBox::Information);
        }();
        // The padded name is stored trimmed, since the node is then found as 华北.
        d.edtName->setText(u"  华北  "_s);
        d.btnOk->click();
        // The handler returns whatever result clicking OK left on the dialog.
        return d.result();
    });
    // The new category goes under the current item, 批发, chosen by the right click, and then
    // becomes current itself.
    w.newCategory();
    QTreeWidgetItem *added = node(w, u"华北"_s);
    QVERIFY(added);
    QCOMPARE(added->parent()->text(0), u"批发"_s);
    QCOMPARE(tree->currentItem(), added);
    // The new category is current and holds no clients yet.
    QVERIFY(listed(w).isEmpty());
    QCOMPARE(value(dm, u"SELECT pCltType FROM tabCltType WHERE CltName = '华北'"_s).toInt(),
             CategoryTree::idOf(node(w, u"批发"_s)));

    messages.onDialog<TFrmCltTypeEdit>([](TFrmCltTypeEdit &d) {
        [&] {
            QCOMPARE(d.windowTitle(), u"客户分类--修改"_s);
            QCOMPARE(d.edtName->text(), u"华北"_s);
            // When renaming, the parent combo is disabled, so only the name can change.
            QVERIFY(!d.comboParent->isEnabled());
        }();
        d.edtName->setText(u"华北区"_s);
        d.btnOk->click();
        return d.result();
    });
    w.modifyCategory();
    QCOMPARE(added->text(0), u"华北区"_s);
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabCltType WHERE CltName = '华北区'"_s).toInt(), 1);

    // The root keeps its name: no dialog.
    messages.dialogsRun.clear();
    tree->setCurrentItem(tree->rootItem());
    w.modifyCategory();
    QVERIFY(messages.dialogsRun.isEmpty());
    // Still only the empty-name message from before: the root case shows nothing.
    QCOMPARE(messages.shown.size(), 1);
}

void TstClients::editorFromTheList() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const int retail = addCategory(dm, rootId(dm), u"零售"_s);
    TFrm_client w(book.context());
    w.categoryTree()->setCurrentItem(node(w, u"零售"_s));

    // 新增客户: the client goes into the selected category and the list shows it at once.
    QStringList seenInEditor;
    messages.onDialog<TfrmDBEdit>([&](TfrmDBEdit &d) {
        d.edtNo->setText(u"K1"_s);
        d.edtName->setText(u"新客户"_s);
        d.btnOk->click();
        // The list is read while the dialog is still open, after OK, so the new client must
        // already be listed by then.
        seenInEditor = listed(w);
        // Rejected is returned, yet the client is stored, because OK saved it.
        return int(QDialog::Rejected);
    });
    w.newClient();
    QCOMPARE(messages.dialogsRun, QStringList{u"TfrmDBEdit"_s});
    QCOMPARE(seenInEditor, QStringList{u"新客户"_s});
    // The client's category is the one selected in the tree.
    QCOMPARE(value(dm, u"SELECT classID FROM tabClient WHERE ClientNO = 'K1'"_s).toInt(), retail);

    // 修改客户 (also a double click) opens the current row.
    selectRows(w, {u"新客户"_s});
    messages.onDialog<TfrmDBEdit>([&](TfrmDBEdit &d) {
        [&] { QCOMPARE(d.edtName->text(), u"新客户"_s); }();
        d.edtPhone->setText(u"123"_s);
        d.btnOk->click();
        return int(QDialog::Rejected);
    });
    w.modifyClient();
    QCOMPARE(value(dm, u"SELECT Phone FROM tabClient WHERE ClientNO = 'K1'"_s).toString(), u"123"_s);
    // Column 8 is 电话, so the row in the list was refreshed as well as the book.
    QCOMPARE(w.grid()->model()->value(w.grid()->model()->shownRows().front(), 8).toString(), u"123"_s);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void TstClients::importsWorkbooks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("file");
    for (const QString &e : testsupport::engines())
        for (const QString &f : {u"clients.xls"_s, u"clients.xlsx"_s})
            QTest::newRow(qPrintable(e + u' ' + f)) << e << f;
}

void TstClients::importsWorkbooks() {
    QFETCH(QString, engine);
    QFETCH(QString, file);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const int retail = addCategory(dm, rootId(dm), u"零售"_s);
    TFrm_client w(book.context());
    // The queued path answers the window's file dialog.
    messages.fileAnswers.enqueue(fixture(file));
    w.importClients();
    QCOMPARE(messages.fileDialogs, QStringList{u"选择要导入的数据"_s});
    // A warning for the bad row comes first, then the success notice.
    QCOMPARE(messages.texts(), (QStringList{u"第5行的信誉额度“很多”不是数字，客户坏数字客户未能导入"_s,
                                            u"客户数据成功导入！"_s}));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(messages.shown[1].icon, QMessageBox::Information);
    QCOMPARE(messages.shown[1].title, u"系统提示"_s);

    // Fourteen columns joined by '|', or an empty string when no client has that name.
    auto client = [&](const QString &name) {
        QSqlQuery q(dm->database());
        q.prepare(
            u"SELECT ClientNO, ClGrdID, ManName, Phone, Fax, Mobile, ImpInfo, AccountNo, DutiesNo, Address, "
            "Commerce, Remark, CSFlag, COALESCE(classID, -1) FROM tabClient WHERE ClientName = ?"_s);
        q.addBindValue(name);
        QStringList out;
        if (q.exec() && q.next())
            for (int c = 0; c < 14; ++c)
                out << q.value(c).toString();
        return out.join(u'|');
    };
    // ClGrdID holds 8800, ManName is empty, CSFlag 0 and classID -1: imported clients get no
    // category even though 零售 exists.
    QCOMPARE(client(u"长江贸易"_s),
             u"0001|8800||010-1234|010-5678|13900000001|工商银行|6222001|TAX001|送货路1号|"
             "商务路2号|老客户|0|-1"_s);
    // The credit is compared in Money's integer form.
    QCOMPARE(
        Money::fromVariant(value(dm, u"SELECT CreditDegree FROM tabClient WHERE ClientName = '长江贸易'"_s)),
        qint64(15005000));
    QCOMPARE(value(dm, u"SELECT Rebate FROM tabClient WHERE ClientName = '长江贸易'"_s).toDouble(), 0.9);
    // Empty C, D and E become "0".
    QCOMPARE(client(u"黄河商行"_s), u"0002|0||020-1|||||||||0|-1"_s);
    QCOMPARE(
        Money::fromVariant(value(dm, u"SELECT CreditDegree FROM tabClient WHERE ClientName = '黄河商行'"_s)),
        qint64(0));
    // A number the book has gets five digits of the clock, one it has not.
    const QString zhu = client(u"珠江公司"_s).section(u'|', 0, 0);
    // The generated number has five characters and clashes with none of the numbers already used.
    QCOMPARE(zhu.size(), 5);
    QVERIFY(zhu != u"00001"_s && zhu != u"0001"_s && zhu != u"0002"_s);
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE ClientNO = ?"_s, {zhu}).toInt(), 1);
    // A number the book does not have is kept as it is.
    QCOMPARE(client(u"东海渔业"_s).section(u'|', 0, 0), u"K10"_s);
    // The bad row and the rows after the first empty name are not there.
    QVERIFY(client(u"坏数字客户"_s).isEmpty());
    QVERIFY(client(u"不应导入"_s).isEmpty());
    // Five clients: the built-in one and the four imported rows.
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE CSFlag = 0"_s).toInt(), 5);
    QCOMPARE(value(dm, u"SELECT COUNT(*) FROM tabClient WHERE classID = ?"_s, {retail}).toInt(), 0);
    // The list was read again.
    QCOMPARE(listed(w),
             (QStringList{u"1普通客户"_s, u"东海渔业"_s, u"珠江公司"_s, u"长江贸易"_s, u"黄河商行"_s}));
}

void TstClients::importRefusesWhatIsNoWorkbook_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("bytes");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" text"_s)) << e << QByteArray("客户名称,客户编号\r\n甲,1\r\n");
        QTest::newRow(qPrintable(e + u" empty"_s)) << e << QByteArray();
        // A zip that holds no workbook.
        QTest::newRow(qPrintable(e + u" zip"_s)) << e << QByteArray("PK\x03\x04garbage", 13);
    }
}

void TstClients::importRefusesWhatIsNoWorkbook() {
    QFETCH(QString, engine);
    QFETCH(QByteArray, bytes);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    const QString before = snapshot(dm);
    book.home().writeFile(u"客户.xls"_s, bytes);
    TFrm_client w(book.context());
    messages.fileAnswers.enqueue(book.home().file(u"客户.xls"_s));
    w.importClients();
    // Each kind of bad input gives the same single failure message.
    QCOMPARE(messages.texts(), QStringList{u"数据导入失败！请检查数据格式或Excel是否安装..."_s});
    // The failed import wrote nothing.
    QCOMPARE(snapshot(dm), before);
}

void TstClients::exportsAndPrints() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    addClient(dm, u"A1"_s, u"长江贸易"_s, 0, u"1500.5"_s);
    TFrm_client w(book.context());

    const QString path = book.home().file(u"客户.xlsx"_s);
    messages.fileAnswers.enqueue(path);
    w.exportExcel();
    QCOMPARE(messages.fileDialogs, QStringList{u"保存到Excel"_s});
    QCOMPARE(messages.texts(), QStringList{u"已导出到 "_s + QDir::toNativeSeparators(path)});
    XlsxReader sheet;
    QVERIFY2(sheet.read(path, 16), qPrintable(sheet.error()));
    // A header row and two clients.
    QCOMPARE(sheet.rowCount(), 3);
    // The first exported column is 客户编号, so the hidden column 0 is not written.
    QCOMPARE(sheet.cell(0, 0), u"客户编号"_s);
    QCOMPARE(sheet.cell(0, 1), u"客户名称"_s);
    // The row order of the sheet is not asserted, so the names are sorted.
    QStringList names = {sheet.cell(1, 1), sheet.cell(2, 1)};
    names.sort();
    QCOMPARE(names, (QStringList{u"1普通客户"_s, u"长江贸易"_s}));

    // The preview prints the list under "客户列表".
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    const QString pdf = book.home().file(u"list.pdf"_s);
    messages.onDialog<PrintPreview>([&](PrintPreview &d) {
        QString error;
        // The preview saves its pages to a PDF instead of printing, and the handler returns 0.
        [&] { QVERIFY2(d.savePdf(pdf, &error), qPrintable(error)); }();
        return 0;
    });
    w.printList(true);
    QCOMPARE(messages.dialogsRun, QStringList{u"PrintPreview"_s});
    QProcess p;
    p.start(pdftotext, {u"-layout"_s, pdf, u"-"_s});
    // The text of the PDF is read from standard output once pdftotext ends, waiting at most 30
    // seconds.
    QVERIFY(p.waitForFinished(30000));
    // Some fonts give 户 the code of its radical form in the PDF's text: read back as 户.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0x2F3E), QChar(0x6237));
    QVERIFY2(text.contains(u"客户列表"_s), qPrintable(text));
    // Narrow columns wrap their texts; the client's number and the footer's sum stand whole.
    QVERIFY2(text.contains(u"A1"_s), qPrintable(text));
    QVERIFY2(text.contains(u"1,500.50"_s), qPrintable(text));
}

void TstClients::opensTheShippedTemplate() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    // Installed before the window so that the window's open request lands in desktop.opened.
    UrlRecorder desktop;
    TFrm_client w(book.context());

    // Missing: the window says so.
    QVERIFY(!QFileInfo::exists(TFrm_client::templatePath()));
    w.openTemplate();
    // The missing file gives an information message and no URL.
    QCOMPARE(messages.texts(), QStringList{u"格式文件打开失败！请检查格式文件是否存在或Excel是否安装..."_s});
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    QVERIFY(desktop.opened.isEmpty());

    // The shipped template, a real workbook with the columns A..O, goes to the desktop's program.
    const QString shipped = testsupport::sourceDir() + u"/stockdesk/files/DB/客户资料模板.xls"_s;
    QVERIFY(QDir(book.home().path()).mkpath(u"DB"_s));
    // Copying into DB under the book's home makes templatePath exist, as the second call shows.
    QVERIFY(QFile::copy(shipped, book.home().file(u"DB/客户资料模板.xls"_s)));
    std::unique_ptr<SheetReader> sheet = SheetReader::forFile(shipped, nullptr);
    QVERIFY(sheet);
    QVERIFY(sheet->read(shipped, 15));
    // The first header cell is 客户名称 and the fifteenth is 备注.
    QCOMPARE(sheet->cell(0, 0), u"客户名称"_s);
    QCOMPARE(sheet->cell(0, 14), u"备注"_s);
    // Cleared so the second call must show nothing at all.
    messages.clear();
    w.openTemplate();
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(TFrm_client::templatePath())});
}

void TstClients::keysAndMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("seen");
    // seen is the dialog's class and title, the text of the first message, or PrintPreview alone.
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier)
                            << u"TFrmCltTypeEdit 客户分类--新增"_s;
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier)
                            << u"TFrmCltTypeEdit 客户分类--修改"_s;
    // Delete in the list asks about the category, not the client.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0
                            << u"删除分类将删除此相关的配件各子分类，确认删除吗？"_s;
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << u"TfrmDBEdit 客户资料编辑"_s;
    QTest::newRow("Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier) << u"TfrmDBEdit 客户资料编辑"_s;
    QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier) << u"是否要删除所选行的记录?"_s;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << u"PrintPreview"_s;
}

void TstClients::keysAndMenus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, seen);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    addCategory(dm, rootId(dm), u"批发"_s);
    addClient(dm, u"A1"_s, u"甲"_s, 0);
    TFrm_client w(book.context());
    w.resize(1366, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Renaming and deleting need a category below the root; the client commands a row of the
    // root's list.
    const bool onCategory = (key == Qt::Key_E && modifiers == Qt::ControlModifier) || key == Qt::Key_Delete;
    w.categoryTree()->setCurrentItem(onCategory ? node(w, u"批发"_s) : w.categoryTree()->rootItem());
    selectRows(w, {u"甲"_s});
    // The key goes to the list view, so the window's shortcuts must work while the list has focus.
    w.grid()->view()->setFocus();
    QString got;
    auto record = [&got](QDialog &d) {
        got = QString::fromLatin1(d.metaObject()->className());
        if (got != u"PrintPreview")
            got += u' ' + d.windowTitle();
        // Every dialog is rejected, so no key changes the book.
        return int(QDialog::Rejected);
    };
    messages.dialogHandlers.insert(u"TFrmCltTypeEdit"_s, record);
    messages.dialogHandlers.insert(u"TfrmDBEdit"_s, record);
    messages.dialogHandlers.insert(u"PrintPreview"_s, record);
    // No answers a category question and Cancel a client question, so any delete the key starts is
    // declined.
    messages.answers.enqueue(QMessageBox::No);
    messages.answers.enqueue(QMessageBox::Cancel);
    QTest::keyClick(w.grid()->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Keys that open no dialog are judged by the first message box.
    if (got.isEmpty() && !messages.shown.isEmpty())
        got = messages.shown.first().text;
    QCOMPARE(got, seen);

    // Every key is named in its button's tooltip.
    const QString name = QKeySequence(key | modifiers).toString();
    bool named = false;
    for (QToolButton *b : w.findChildren<QToolButton *>())
        named = named || b->toolTip().contains(u'(' + (key == Qt::Key_Delete ? u"Delete"_s : name) + u')');
    QVERIFY2(named, qPrintable(name));
    // The tree's menu.
    QStringList items;
    for (QAction *a : w.treeMenu()->actions())
        items << (a->isSeparator() ? u"-"_s : a->text());
    // Three category commands, a separator, then 新增客户.
    QCOMPARE(items, (QStringList{u"新增分类"_s, u"修改分类"_s, u"删除该分类"_s, u"-"_s, u"新增客户"_s}));
}

// Creates the application and runs every test slot; the moc include builds the Q_OBJECT classes
// defined in this file.
QTEST_MAIN(TstClients)
#include "tst_clients.moc"
