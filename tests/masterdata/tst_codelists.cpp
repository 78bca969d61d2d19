// The code lists: their window and code dialog, the store's write-back, the GBK text files, and
// the product editor's boxes that read them, on a real book.
#include "testbook.h"

#include "codelists.h"
#include "commandtable.h"
#include "gbk.h"
#include "masterdatawindows.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "tfrmcode.h"
#include "tfrmmodicode.h"
#include "tfrmprdtedt.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace masterfixture;

namespace {

// Adds one data row per name from testsupport::engines(), tagged with that name, so each test
// whose _data slot calls this runs once per database engine and fetches the name as "engine".
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Writes a row straight into TabGramCode, without going through the window, and returns run's
// result so callers can QVERIFY it; the remark defaults to an empty QString.
bool addCode(TdmPublic *dm, int type, int record, const QString &code, const QString &remark = {}) {
    return run(dm, u"INSERT INTO TabGramCode (TypeID, RecordID, MyCode, Remark) VALUES (?, ?, ?, ?)"_s,
               {type, record, code, remark});
}

// A list as stored: "RecordID:MyCode:Remark", in RecordID order.
QStringList stored(TdmPublic *dm, int type) {
    // COALESCE turns a missing remark into '', so a code added without one reads back as "2:白:",
    // the same as a code saved with an empty remark.
    QSqlQuery q(dm->database());
    q.prepare(
        u"SELECT RecordID, MyCode, COALESCE(Remark, '') FROM TabGramCode WHERE TypeID = ? ORDER BY RecordID"_s);
    q.addBindValue(type);
    QStringList out;
    // A failed query yields a single marker entry, so a comparison with the expected list fails
    // visibly instead of matching an empty list.
    if (!q.exec())
        return {u"(unreadable)"_s};
    while (q.next())
        out << q.value(0).toString() + u':' + q.value(1).toString() + u':' + q.value(2).toString();
    return out;
}

// Reads the window's in-memory list rather than the table, so results can be checked before
// anything is written back; there is no RecordID here because the order of the list is the
// position.
QStringList shown(const TfrmCode &w) {
    QStringList out;
    for (const CodeLists::Code &c : w.codes())
        out << c.code + u':' + c.remark;
    return out;
}

// Matches column 0 exactly, at any depth below the root; with duplicate codes (as after the double
// import) only the first item is returned, and nullptr when none matches.
QTreeWidgetItem *codeItem(const TfrmCode &w, const QString &code) {
    const QList<QTreeWidgetItem *> found = w.tvCode->findItems(code, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Makes every insert of a code `code` into TabGramCode fail, as a broken statement would.
bool refuseCode(TdmPublic *dm, const QString &code) {
    // Postgres needs a plpgsql trigger function; the other branch uses SQLite's WHEN clause and
    // RAISE(ABORT). Both raise the text 'refused', which failingWriteBackKeepsTheOldList looks for
    // in the error message.
    if (dm->isPostgres())
        return run(dm, u"CREATE FUNCTION code_refuse() RETURNS trigger AS $$ BEGIN "
                       "IF NEW.MyCode = '%1' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
                       "LANGUAGE plpgsql"_s.arg(code)) &&
               run(dm, u"CREATE TRIGGER code_refuse BEFORE INSERT ON TabGramCode FOR EACH ROW "
                       "EXECUTE FUNCTION code_refuse()"_s);
    return run(dm, u"CREATE TRIGGER code_refuse BEFORE INSERT ON TabGramCode WHEN NEW.MyCode = '%1' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(code));
}

} // namespace

// Each private slot is one test; a slot named X_data supplies the rows that X fetches with QFETCH.
class TstCodeLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editCloseReopen_data() { addEngineRows(); }
    void editCloseReopen();
    void unchangedListWritesNothing();
    void commandsOpenTheirList_data();
    void commandsOpenTheirList();
    void exportThenImportIntoAnotherList_data() { addEngineRows(); }
    void exportThenImportIntoAnotherList();
    void failingWriteBackKeepsTheOldList_data() { addEngineRows(); }
    void failingWriteBackKeepsTheOldList();
    void badTextFiles_data();
    void badTextFiles();
    void productEditorReadsTheLists();
    void menuShowsCodeCommandsOnlyForCodes();
};

void TstCodeLists::editCloseReopen() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    // messages records every message the code would show and answers dialogs through onDialog
    // handlers and queued fileAnswers, so no test waits on a user.
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // RecordIDs 0 to 2 give the list order the window must show.
    QVERIFY(addCode(dm, 0, 0, u"红"_s, u"大红"_s));
    QVERIFY(addCode(dm, 0, 1, u"蓝"_s, u"天蓝"_s));
    QVERIFY(addCode(dm, 0, 2, u"白"_s));
    QVERIFY(addCode(dm, 1, 0, u"样1"_s)); // another list, untouched

    {
        // The constructor loads list 0 from the store, and the tree's root names the list type.
        TfrmCode w(*dm, 0);
        QCOMPARE(w.windowTitle(), u"代码维护(在代码树点击右键可进行其维护)"_s);
        QCOMPARE(w.tvCode->topLevelItem(0)->text(0), u"地色类型定义"_s);
        QCOMPARE(shown(w), (QStringList{u"红:大红"_s, u"蓝:天蓝"_s, u"白:"_s}));
        // Selecting a code shows its description.
        w.tvCode->setCurrentItem(codeItem(w, u"蓝"_s));
        QCOMPARE(w.lblStatus->text(), u"天蓝"_s);

        // A new code goes just before the selected one.
        messages.onDialog<TfrmModiCode>([](TfrmModiCode &d) {
            d.edtCode->setText(u"绿"_s);
            d.memRemark->setPlainText(u"草绿\n第二行"_s);
            d.btnOk->click();
            return d.result();
        });
        // With 蓝 selected, 绿 lands between 红 and 蓝.
        w.newCode();
        // With the root selected, at the end.
        w.tvCode->setCurrentItem(w.tvCode->topLevelItem(0));
        messages.onDialog<TfrmModiCode>([](TfrmModiCode &d) {
            d.edtCode->setText(u"黑"_s);
            d.btnOk->click();
            return d.result();
        });
        // With the root selected, 黑 lands at the end, after 白; it is deleted further down.
        w.newCode();
        // A changed code; a cancelled dialog changes nothing.
        w.tvCode->setCurrentItem(codeItem(w, u"白"_s));
        messages.onDialog<TfrmModiCode>([](TfrmModiCode &d) {
            // QCOMPARE returns from the function it appears in, and that would not compile inside
            // a lambda returning int, so it is wrapped in an immediately called void lambda.
            [&] { QCOMPARE(d.edtCode->text(), u"白"_s); }();
            d.edtCode->setText(u"纯白"_s);
            d.memRemark->setPlainText(u"雪白"_s);
            d.btnOk->click();
            return d.result();
        });
        w.modifyCode();
        QCOMPARE(w.lblStatus->text(), u"雪白"_s);
        // Text typed into a rejected dialog must leave 纯白 as it is.
        messages.onDialog<TfrmModiCode>([](TfrmModiCode &d) {
            d.edtCode->setText(u"不要"_s);
            return int(QDialog::Rejected);
        });
        w.modifyCode();
        // Renamed in place: the description stays.
        codeItem(w, u"红"_s)->setText(0, u"朱红"_s);
        // Deleted at once.
        w.tvCode->setCurrentItem(codeItem(w, u"黑"_s));
        // The delete asks nothing: no message is recorded during the whole test.
        w.deleteCode();
        QVERIFY(w.changed());
        QCOMPARE(shown(w), (QStringList{u"朱红:大红"_s, u"绿:草绿\n第二行"_s, u"蓝:天蓝"_s, u"纯白:雪白"_s}));
        // Nothing is written before the window closes.
        QCOMPARE(stored(dm, 0).size(), 3);
        // reject is what the close box runs, and it triggers the write-back; saved() reports
        // whether that write succeeded.
        w.reject(); // the close box
        QVERIFY(w.saved());
    }
    // The write-back renumbers RecordID from 0 in display order and keeps the two-line remark,
    // while list 1 is left untouched.
    QCOMPARE(stored(dm, 0),
             (QStringList{u"0:朱红:大红"_s, u"1:绿:草绿\n第二行"_s, u"2:蓝:天蓝"_s, u"3:纯白:雪白"_s}));
    QCOMPARE(stored(dm, 1), QStringList{u"0:样1:"_s});

    // A fresh window reads the saved list back and starts unchanged.
    TfrmCode again(*dm, 0);
    QCOMPARE(shown(again), (QStringList{u"朱红:大红"_s, u"绿:草绿\n第二行"_s, u"蓝:天蓝"_s, u"纯白:雪白"_s}));
    QVERIFY(!again.changed());
    QVERIFY(messages.shown.isEmpty());
}

void TstCodeLists::unchangedListWritesNothing() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    QVERIFY(addCode(dm, 1, 0, u"A"_s));
    TfrmCode w(*dm, 1);
    QCOMPARE(w.tvCode->topLevelItem(0)->text(0), u"样号类型定义"_s);
    // The difference in tracedStatements across reject shows that closing an unchanged list runs
    // no statement at all.
    const int before = tracedStatements();
    w.reject();
    QCOMPARE(tracedStatements(), before);
    QCOMPARE(stored(dm, 1), QStringList{u"0:A:"_s});
}

// Each row holds a command name, the list type its window must open and the text of that list's
// root.
void TstCodeLists::commandsOpenTheirList_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("rootText");
    QTest::newRow("地色定义") << u"CodeGround"_s << 0 << u"地色类型定义"_s;
    QTest::newRow("样号定义") << u"CodeStyle"_s << 1 << u"样号类型定义"_s;
    QTest::newRow("人员定义") << u"CodePerson"_s << 2 << u"人员定义"_s;
}

void TstCodeLists::commandsOpenTheirList() {
    QFETCH(QString, command);
    QFETCH(int, type);
    QFETCH(QString, rootText);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    // The window factories must be registered before CommandTable::dialog can find one;
    // clearFactories at the end keeps them from carrying over to later tests.
    registerMasterdataWindows();
    const ShellCommand *c = CommandTable::find(command);
    QVERIFY(c);
    // Listed in the menu under 基础资料 ▸ 类别定义, so that the lists can be filled at all.
    QVERIFY(c->visible);
    QCOMPARE(c->menu, u"基础资料(&L)"_s);
    QCOMPARE(c->submenu, u"类别定义"_s);
    const CommandTable::Dialog *open = CommandTable::dialog(c->target);
    QVERIFY(open);
    int seenType = -1;
    QString seenRoot;
    // The handler captures what the opened window shows and rejects it, so it is inspected without
    // any user interaction.
    messages.onDialog<TfrmCode>([&](TfrmCode &d) {
        seenType = d.typeId();
        seenRoot = d.tvCode->topLevelItem(0)->text(0);
        return int(QDialog::Rejected);
    });
    (*open)(book.context(), c->kind);
    QCOMPARE(seenType, type);
    QCOMPARE(seenRoot, rootText);
    CommandTable::clearFactories();
}

void TstCodeLists::exportThenImportIntoAnotherList() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // The remark is present so that the export can be shown to leave it out.
    QVERIFY(addCode(dm, 0, 0, u"米黄"_s, u"说明不导出"_s));
    QVERIFY(addCode(dm, 0, 1, u"藏青"_s));
    QVERIFY(addCode(dm, 2, 0, u"旧的"_s, u"旧描述"_s));

    // Without an extension ".Txt" is added; a second export extends the file.
    const QString chosen = book.home().file(u"codes"_s);
    const QString path = chosen + u".Txt"_s;
    {
        TfrmCode w(*dm, 0);
        // First answer: "codes" with no extension, written as codes.Txt. Second answer: the .Txt
        // path itself, which adds to that file, so each code appears twice.
        messages.fileAnswers.enqueue(chosen);
        w.exportCodes();
        messages.fileAnswers.enqueue(path);
        w.exportCodes();
        // Exporting does not count as a change to the list.
        QVERIFY(!w.changed());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is GBK text with one code per CRLF-terminated line and no remarks.
    QCOMPARE(f.readAll(), kit::Gbk::encode(u"米黄\r\n藏青\r\n米黄\r\n藏青\r\n"));
    QCOMPARE(stored(dm, 0), (QStringList{u"0:米黄:说明不导出"_s, u"1:藏青:"_s}));

    // Into the staff list: the old codes go, the file's come without descriptions.
    {
        // The import replaces 旧的 in memory only; the store keeps it until the window closes.
        TfrmCode w(*dm, 2);
        messages.fileAnswers.enqueue(path);
        w.importCodes();
        QCOMPARE(shown(w), (QStringList{u"米黄:"_s, u"藏青:"_s, u"米黄:"_s, u"藏青:"_s}));
        QCOMPARE(stored(dm, 2), QStringList{u"0:旧的:旧描述"_s});
        w.reject(); // the close box
    }
    QCOMPARE(stored(dm, 2), (QStringList{u"0:米黄:"_s, u"1:藏青:"_s, u"2:米黄:"_s, u"3:藏青:"_s}));
    // File-dialog titles are recorded in the order the dialogs were opened.
    QCOMPARE(messages.fileDialogs, (QStringList{u"导出代码"_s, u"导出代码"_s, u"导入代码"_s}));
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void TstCodeLists::failingWriteBackKeepsTheOldList() {
    QFETCH(QString, engine);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    QVERIFY(addCode(dm, 1, 0, u"S1"_s, u"一"_s));
    QVERIFY(addCode(dm, 1, 1, u"S2"_s, u"二"_s));
    // From here on, inserting the code 坏 fails inside the database.
    QVERIFY(refuseCode(dm, u"坏"_s));
    {
        TfrmCode w(*dm, 1);
        w.tvCode->setCurrentItem(codeItem(w, u"S1"_s));
        // Deleting S1 and appending 坏 makes the list changed, so closing has to write it back, and
        // that write hits the refused insert.
        w.deleteCode();
        messages.onDialog<TfrmModiCode>([](TfrmModiCode &d) {
            d.edtCode->setText(u"坏"_s);
            d.btnOk->click();
            return d.result();
        });
        w.tvCode->setCurrentItem(w.tvCode->topLevelItem(0));
        w.newCode();
        w.reject(); // the close box
        QVERIFY(!w.saved());
    }
    // Exactly one critical message is shown, and it carries the engine's error text.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
    QVERIFY2(messages.shown[0].text.startsWith(u"代码没有保存，原来的代码保持不变。"_s),
             qPrintable(messages.shown[0].text));
    QVERIFY2(messages.shown[0].text.contains(u"refused"_s), qPrintable(messages.shown[0].text));
    // Both old rows survive, so the delete of S1 and the other inserts did not partly take effect.
    QCOMPARE(stored(dm, 1), (QStringList{u"0:S1:一"_s, u"1:S2:二"_s}));
}

void TstCodeLists::badTextFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("codes"); // the list afterwards
    QTest::addColumn<QString>("message");   // the start of the one message shown
    const QStringList old = {u"旧:描述"_s};
    // 51 characters is one more than the "exactly fifty" row shows is accepted.
    const QByteArray longCode = kit::Gbk::encode(QString(51, u'长'));
    QTest::newRow("over-long code") << QByteArray("A\r\n\r\n" + longCode + "\r\nB\r\n") << old
                                    << u"代码导入失败，代码没有改变。"_s;
    // The lines are 甲, empty, two spaces, 乙 (ended by a bare LF), empty, and 丙 with no line end:
    // three codes and three blank lines, the whitespace-only line counting as blank.
    QTest::newRow("blank lines") << kit::Gbk::encode(u"甲\r\n\r\n  \r\n乙\n\r\n丙")
                                 << QStringList{u"甲:"_s, u"乙:"_s, u"丙:"_s}
                                 << u"已导入3个代码，跳过了3个空行。"_s;
    QTest::newRow("exactly fifty") << QByteArray(kit::Gbk::encode(QString(50, u'长')) + "\r\n")
                                   << QStringList{QString(50, u'长') + u':'} << QString();
    // No file is written for this row; the empty bytes are unused.
    QTest::newRow("missing file") << QByteArray() << old << u"代码导入失败，代码没有改变。"_s;
}

void TstCodeLists::badTextFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, codes);
    QFETCH(QString, message);
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    QVERIFY(addCode(dm, 0, 0, u"旧"_s, u"描述"_s));
    // The tag, not the empty bytes, picks this row out, so an empty file and a missing file stay
    // distinct cases.
    const bool missing = QByteArray(QTest::currentDataTag()) == "missing file";
    if (!missing)
        book.home().writeFile(u"in.txt"_s, bytes);
    {
        TfrmCode w(*dm, 0);
        messages.fileAnswers.enqueue(book.home().file(u"in.txt"_s));
        w.importCodes();
        QCOMPARE(shown(w), codes);
        // An empty expected message means the import must show nothing.
        if (message.isEmpty()) {
            QVERIFY(messages.shown.isEmpty());
        } else {
            QCOMPARE(messages.shown.size(), 1);
            QVERIFY2(messages.shown[0].text.startsWith(message), qPrintable(messages.shown[0].text));
        }
        if (QByteArray(QTest::currentDataTag()) == "over-long code")
            QVERIFY2(messages.shown[0].text.contains(u"第3行"_s), qPrintable(messages.shown[0].text));
        w.reject(); // the close box
    }
    // A failed import leaves "旧:描述", expected as "0:旧:描述"; a good import is stored with RecordIDs
    // 0, 1, 2 and so on.
    QStringList expected;
    for (int i = 0; i < codes.size(); ++i)
        expected << QString::number(i) + u':' + codes[i];
    QCOMPARE(stored(dm, 0), expected);
}

void TstCodeLists::productEditorReadsTheLists() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    TdmPublic *dm = book.dm();
    // Stored out of order: the boxes follow the list's order.
    QVERIFY(addCode(dm, 0, 1, u"白"_s));
    QVERIFY(addCode(dm, 0, 0, u"红"_s));
    QVERIFY(addCode(dm, 1, 0, u"样A"_s));
    // A type 2 code must not appear among the type 1 samples.
    QVERIFY(addCode(dm, 2, 0, u"不是样号"_s));
    TFrmPrdtEdt editor(*dm);
    QStringList colours, samples;
    for (int i = 0; i < editor.comboColor->count(); ++i)
        colours << editor.comboColor->itemText(i);
    for (int i = 0; i < editor.comboType->count(); ++i)
        samples << editor.comboType->itemText(i);
    QCOMPARE(colours, (QStringList{u"红"_s, u"白"_s}));
    QCOMPARE(samples, QStringList{u"样A"_s});
    // The first code in the list is the one preselected.
    QCOMPARE(editor.comboColor->currentText(), u"红"_s);
}

void TstCodeLists::menuShowsCodeCommandsOnlyForCodes() {
    TestBook book;
    QVERIFY2(book.ok(), qPrintable(book.error()));
    RecordingMessageService messages;
    NoGlobalModule noGlobal;
    QVERIFY(addCode(book.dm(), 0, 0, u"红"_s));
    TfrmCode w(*book.dm(), 0);
    QStringList items;
    for (QAction *a : w.menu->actions())
        items << (a->isSeparator() ? u"-"_s : a->text());
    QCOMPARE(items, (QStringList{u"新建代码..."_s, u"修改代码..."_s, u"删除代码..."_s, u"-"_s,
                                 u"导出代码..."_s, u"导入代码..."_s}));
    // The root: no 修改/删除, and they do nothing for it.
    w.tvCode->setCurrentItem(w.tvCode->topLevelItem(0));
    // Emitting the signal runs the window's context-menu handler directly; it sets which actions
    // are visible and shows the menu, which the test then hides.
    Q_EMIT w.tvCode->customContextMenuRequested(QPoint(1, 1));
    QVERIFY(!w.miModify->isVisible() && !w.miDelete->isVisible());
    w.menu->hide();
    // For the root, deleteCode does nothing: one code remains and the list stays unchanged.
    w.deleteCode();
    QCOMPARE(w.codes().size(), 1);
    QVERIFY(!w.changed());
    w.tvCode->setCurrentItem(codeItem(w, u"红"_s));
    // The point is the centre of the 红 row, so the menu is requested for a code.
    Q_EMIT w.tvCode->customContextMenuRequested(w.tvCode->visualItemRect(codeItem(w, u"红"_s)).center());
    QVERIFY(w.miModify->isVisible() && w.miDelete->isVisible());
    w.menu->hide();
    // Enter on a code opens the code dialog.
    messages.onDialog<TfrmModiCode>([](TfrmModiCode &) { return int(QDialog::Rejected); });
    // Return on the selected code opens the code dialog, which is recorded by class name in
    // dialogsRun.
    QTest::keyClick(w.tvCode, Qt::Key_Return);
    QCOMPARE(messages.dialogsRun, QStringList{u"TfrmModiCode"_s});
}

QTEST_MAIN(TstCodeLists)
#include "tst_codelists.moc"
