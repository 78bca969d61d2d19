// The main window's commands 数据库备份 and 数据库恢复 with their dialogs answered by script, on a
// real SQLite file and a real PostgreSQL server.
#include "bookarchive.h"
#include "bookidentity.h"
#include "commandtable.h"
#include "databasebackup.h"
#include "mdiwindow.h"
#include "messageservice.h"
#include "programfolder.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Adds an "engine" column with one data row for each engine that testsupport::engines() returns,
// so every test that uses it runs once on each engine and reads the engine with QFETCH.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// Prepares the insert once and binds each code in turn, setting only ProductNO. It stops at the
// first insert that fails and returns false; codes inserted before that one stay in the table.
bool addProducts(TdmPublic *dm, const QStringList &codes) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabProduct (ProductNO) VALUES (?)"_s);
    for (const QString &c : codes) {
        q.addBindValue(c);
        if (!q.exec())
            return false;
    }
    return true;
}

// Sorts by ProductNO, so the order of insertion never matters to a comparison. If the query fails,
// the result is one element holding the error text in angle brackets, so a QCOMPARE prints the
// cause rather than a bare empty list.
QStringList products(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    if (!q.exec(u"SELECT ProductNO FROM tabProduct ORDER BY ProductNO"_s))
        return {u"<"_s + q.lastError().text() + u'>'};
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A temporary table lives only as long as its connection: still there, the connection was never
// closed.
void markConnection(TdmPublic *dm) {
    // QVERIFY in a void helper returns only from the helper when it fails; the failure is still
    // recorded for the running test.
    QVERIFY(dm->ExecCom2(u"CREATE TEMP TABLE probe (x INTEGER)"_s, 0));
}
bool sameConnection(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    // Only whether the statement runs matters; the count is never read. After a reconnect the
    // temporary table is gone and the SELECT fails.
    return q.exec(u"SELECT COUNT(*) FROM probe"_s);
}

// Looks the command up by id, then the dialog registered for its target, and calls that dialog
// directly with the book's context and the command's kind. This skips the main window and its
// permission codes, which only mainWindowCommands exercises. A failed check here returns from this
// helper only, so the calling test goes on and fails at its later checks.
void runCommand(const QString &id, const WindowContext &context) {
    const ShellCommand *c = CommandTable::find(id);
    QVERIFY(c);
    const CommandTable::Dialog *d = CommandTable::dialog(c->target);
    QVERIFY2(d, qPrintable(id));
    (*d)(context, c->kind);
}

QStringList historyFiles() {
    // Hidden files are listed too, so a temporary copy left behind by a backup would show up in
    // the checks that expect exactly one file or none.
    return QDir(DatabaseBackup::historyFolder()).entryList(QDir::Files | QDir::Hidden);
}

// A working window with unsaved work that may refuse to close.
class UnsavedWindow : public MdiWindow {
public:
    // refuse points at a flag the test owns, so the test can change the window's answer between
    // two restores without opening it again.
    explicit UnsavedWindow(const WindowContext &c, bool *refuse) : MdiWindow(c), refuse_(refuse) {
        setWindowTitle(u"商品入库单"_s);
    }
    // Asks the save question through MessageService, where the recording service logs its text.
    // The Closing argument is ignored. Returning false keeps the window open, and the restore that
    // asked it to close is then given up.
    bool maybeSave(Closing) override {
        MessageService::ask(this, u"单据发生变化，是否保存？"_s);
        return !*refuse_;
    }

private:
    bool *refuse_;
};

} // namespace

// config_ is a temporary folder used as XDG_CONFIG_HOME for the whole run, so settings the
// commands write go there.
class TestBackupCommands : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // This is set in initTestCase, before any test runs a command.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }
    void init() {
        // Every test starts from the registered shell windows alone. This way the TfrmDuctIn
        // factory that mainWindowCommands replaces does not carry over into later tests; cleanup
        // clears the factories again.
        CommandTable::clearFactories();
        registerShellWindows();
    }
    void cleanup() { CommandTable::clearFactories(); }

    void proposedFile() {
        testsupport::ScratchHome home;
        // The proposed name is bak followed by the date as yyyy-MM-dd and .BAK, inside HistoryDB
        // under the scratch program folder. For 30 May 2006 that is HistoryDB/bak2006-05-30.BAK.
        QCOMPARE(DatabaseBackup::proposedFile(QDate(2006, 5, 30)),
                 home.file(u"HistoryDB/bak2006-05-30.BAK"_s));
        QCOMPARE(DatabaseBackup::historyFolder(), home.file(u"HistoryDB/"_s));
    }

    // Back up, change, back up again the same day (the file is replaced), change, restore: the
    // data as at the second backup.
    void backupAndRestore_data() { addEngineRows(); }
    void backupAndRestore() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        RecordingMessageService msgs;
        QVERIFY(addProducts(dm, {u"A"_s}));
        // The queued file answers the next file dialog; today's proposed file is the name both
        // backups share.
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        runCommand(u"Backup"_s, book.context());
        QCOMPARE(msgs.fileDialogs, QStringList{u"数据库备份！"_s});
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, u"系统提示！"_s);
        QCOMPARE(msgs.shown[0].text, u"数据备份成功！"_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
        // A restored cursor shows the command undid its busy cursor even though it succeeded.
        QVERIFY(!QApplication::overrideCursor());

        QVERIFY(addProducts(dm, {u"B"_s}));
        // Today's file is there: replacing it is asked first.
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        // Yes answers the question about replacing today's file, which comes before the backup
        // runs.
        msgs.answers.enqueue(QMessageBox::Yes);
        runCommand(u"Backup"_s, book.context());
        // The question is second to last among the boxes shown, and the success message is the
        // last.
        QCOMPARE(msgs.shown.at(msgs.shown.size() - 2).text,
                 DatabaseBackup::replaceQuestion(DatabaseBackup::proposedFile()));
        QCOMPARE(msgs.lastText(), u"数据备份成功！"_s);
        // A single file with today's name: the second backup replaced the first and left no
        // temporary copy beside it.
        QCOMPARE(historyFiles(), QStringList{QFileInfo(DatabaseBackup::proposedFile()).fileName()});

        // The book now differs from the second backup in both directions: A and B are deleted, and
        // C is new.
        QVERIFY(dm->ExecCom2(u"DELETE FROM tabProduct"_s, 0));
        QVERIFY(addProducts(dm, {u"C"_s}));
        msgs.clear();
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        msgs.answers.enqueue(QMessageBox::Yes); // the restore is asked first
        runCommand(u"Restore"_s, book.context());
        QCOMPARE(msgs.fileDialogs.last(), u"数据库恢复"_s);
        // Exactly two boxes: the confirmation question and the success message, with no warning in
        // between.
        QCOMPARE(msgs.shown.size(), 2);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Question);
        QCOMPARE(msgs.shown[1].title, u"系统提示！"_s);
        QCOMPARE(msgs.shown[1].text, u"恭喜！数据库成功恢复！"_s);
        QCOMPARE(msgs.shown[1].icon, QMessageBox::Information);
        QVERIFY(dm->Connected);
        // The result is A and B as at the second backup; the deletion and C are undone.
        QCOMPARE(products(dm), (QStringList{u"A"_s, u"B"_s}));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Refused files: the message says why, and the book stays as it was, on the same connection.
    void refusedFiles_data() {
        // Each row names the kind of file to restore and a phrase that the warning must contain
        // for that kind.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        for (const QString &e : testsupport::engines()) {
            QTest::addRow("%s another book", qPrintable(e)) << e << "other"
                                                            << "另一个帐套（ob）的备份";
            QTest::addRow("%s cut short", qPrintable(e)) << e << "truncated"
                                                         << "不完整或已经损坏";
            QTest::addRow("%s not a backup", qPrintable(e)) << e << "text"
                                                            << "不是帐套数据库的备份文件";
        }
    }
    void refusedFiles() {
        QFETCH(QString, engine);
        QFETCH(QString, file);
        QFETCH(QString, says);
        QTemporaryDir spare;
        // The other book's backup goes into a folder of its own, made before the tested book
        // exists.
        const QString otherFile = spare.filePath(u"other.BAK"_s);
        if (file == u"other"_s) {
            // The other book lives only in this block; its backup file outlives it in spare.
            TestBook other(engine);
            QVERIFY2(other.ok(), qPrintable(other.error()));
            QVERIFY(other.dm()->ExecCom2(
                u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookNo', 'ob')"_s, 0));
            BookArchive a(*other.dm());
            QVERIFY2(a.backup(otherFile), qPrintable(a.error()));
        }
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(addProducts(dm, {u"MINE"_s}));
        const QString path = book.home().file(u"HistoryDB/x.BAK"_s);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (file == u"other"_s) {
            QVERIFY(QFile::copy(otherFile, path));
        } else if (file == u"truncated"_s) {
            BookArchive a(*dm);
            QVERIFY2(a.backup(path), qPrintable(a.error()));
            QFile f(path);
            // Cutting a real backup to half its size leaves a file that starts like a backup but
            // is incomplete.
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2));
        } else {
            book.home().writeFile(u"HistoryDB/x.BAK"_s, "not a backup\r\n");
        }
        // The probe table is created before the restore, so sameConnection below can show that no
        // reconnect happened.
        markConnection(dm);
        RecordingMessageService msgs;
        msgs.fileAnswers.enqueue(path);
        bool windowsAsked = false;
        // Calls DatabaseBackup::restore directly, with no parent window. The callback would be
        // asked to close the open windows; its assignment records the call and returns true. The
        // restore must return false for every refused file.
        QVERIFY(!DatabaseBackup::restore(nullptr, *dm, [&] { return windowsAsked = true; }));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, u"系统提示！"_s);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Warning);
        QVERIFY2(msgs.shown[0].text.contains(says), qPrintable(msgs.shown[0].text));
        // Besides the reason, the warning must say that the database was left unchanged.
        QVERIFY(msgs.shown[0].text.contains(u"数据库没有任何改动"_s));
        QVERIFY(!windowsAsked); // a refused file closes no window
        QVERIFY(sameConnection(dm));
        QCOMPARE(products(dm), QStringList{u"MINE"_s});
    }

    // Cancelling either file dialog changes nothing: no box, no file, the same connection.
    void cancelledDialogs_data() { addEngineRows(); }
    void cancelledDialogs() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        QVERIFY(addProducts(dm, {u"X"_s}));
        markConnection(dm);
        RecordingMessageService msgs;
        // No file answer is queued for either dialog. The checks below expect both commands to
        // stop there: titles are recorded, but no box is shown and no file is written.
        runCommand(u"Backup"_s, book.context());
        runCommand(u"Restore"_s, book.context());
        QCOMPARE(msgs.fileDialogs, (QStringList{u"数据库备份！"_s, u"数据库恢复"_s}));
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(historyFiles().isEmpty());
        QVERIFY(sameConnection(dm));
        QCOMPARE(products(dm), QStringList{u"X"_s});
    }

    // A book made before books carried an identity backs up and restores; a backup without one is
    // restored only when the user agrees, and the book keeps its identity.
    void booksWithoutIdentity_data() { addEngineRows(); }
    void booksWithoutIdentity() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // Dropping tabBookMeta gives the book no identity row.
        QVERIFY(dm->ExecCom2(u"DROP TABLE tabBookMeta"_s, 0));
        QVERIFY(addProducts(dm, {u"OLD"_s}));
        // A backup as an earlier version left it: no identity in it.
        const QString legacy = book.home().file(u"HistoryDB/old.BAK"_s);
        QDir().mkpath(QFileInfo(legacy).absolutePath());
        {
            BookArchive a(*dm);
            // BookArchive writes this backup directly while the book still has no identity, so the
            // file carries none.
            QVERIFY2(a.backup(legacy), qPrintable(a.error()));
        }
        RecordingMessageService msgs;
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        runCommand(u"Backup"_s, book.context());
        QCOMPARE(msgs.lastText(), u"数据备份成功！"_s);
        QString id;
        QVERIFY(BookIdentity(*dm).read(&id));
        // The backup command is expected to give the book a 32-character identity before it backs
        // up.
        QCOMPARE(id.size(), 32); // given one by the backup

        QVERIFY(addProducts(dm, {u"NEW"_s}));
        // First No, then Yes. No leaves NEW and OLD in place. Yes restores the legacy file, which
        // holds only OLD.
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            msgs.clear();
            msgs.fileAnswers.enqueue(legacy);
            msgs.answers.enqueue(answer);
            runCommand(u"Restore"_s, book.context());
            QVERIFY(msgs.shown.size() >= 1);
            QCOMPARE(msgs.shown[0].icon, QMessageBox::Question);
            QVERIFY(msgs.shown[0].text.contains(u"没有帐套标识"_s));
            if (answer == QMessageBox::No) {
                QCOMPARE(msgs.shown.size(), 1);
                QCOMPARE(products(dm), (QStringList{u"NEW"_s, u"OLD"_s}));
            } else {
                QCOMPARE(msgs.shown.size(), 2);
                QCOMPARE(msgs.shown[1].text, u"恭喜！数据库成功恢复！"_s);
                QCOMPARE(products(dm), QStringList{u"OLD"_s});
            }
        }
        QString after;
        QVERIFY(BookIdentity(*dm).read(&after));
        // Restoring a file without an identity keeps the identity the book already had.
        QCOMPARE(after, id);
        // The book's own backup is asked about without the paragraph on the missing identity.
        msgs.clear();
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        msgs.answers.enqueue(QMessageBox::Yes);
        // The backup from the command was made before NEW was added, so it restores OLD alone; its
        // identity matches the book's.
        runCommand(u"Restore"_s, book.context());
        QCOMPARE(msgs.texts().size(), 2);
        QVERIFY(!msgs.texts().at(0).contains(u"没有帐套标识"_s));
        QCOMPARE(msgs.texts().at(1), u"恭喜！数据库成功恢复！"_s);
        QCOMPARE(products(dm), QStringList{u"OLD"_s});
    }

    // Through the main window: both commands gated by their codes; the restore asks the open
    // windows first (one that keeps its work gives the restore up) and closes them.
    void mainWindowCommands() {
        // Uses TestBook's default engine only, since this test is not data-driven.
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        bool refuse = true;
        // The DuctIn command now opens an UnsavedWindow, which refuses to close while refuse is
        // true.
        CommandTable::setChildWindow(u"TfrmDuctIn"_s, {false,
                                                       [&](const WindowContext &c, int) -> QWidget * {
                                                           return new UnsavedWindow(c, &refuse);
                                                       },
                                                       {}});
        RecordingMessageService msgs;
        TfrmMain frm(dm);
        // With this code list both commands are refused with the same text, and no file dialog
        // opens.
        frm.ApplyPermissions(u"110,101,102,103,"_s, u"admin"_s);
        frm.triggerCommand(u"Backup"_s);
        frm.triggerCommand(u"Restore"_s);
        QCOMPARE(msgs.texts(), (QStringList{u"您没有被授权使用该功能！"_s, u"您没有被授权使用该功能！"_s}));
        QVERIFY(msgs.fileDialogs.isEmpty());

        // With this list both commands run, as the success message below shows.
        frm.ApplyPermissions(u"104,105,303,"_s, u"admin"_s);
        QVERIFY(addProducts(dm, {u"SAVED"_s}));
        msgs.clear();
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        frm.triggerCommand(u"Backup"_s);
        QCOMPARE(msgs.texts(), QStringList{u"数据备份成功！"_s});

        QVERIFY(addProducts(dm, {u"LATER"_s}));
        // The QPointer turns null once the window is deleted, which shows whether the restore
        // closed it.
        QPointer<QWidget> window = frm.openCommand(u"DuctIn"_s);
        QVERIFY(window);
        msgs.clear();
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        msgs.answers.enqueue(QMessageBox::Yes);
        // The restore question is answered Yes, then the window is asked to save and refuses. The
        // restore is given up: the window stays open and LATER is still there.
        frm.triggerCommand(u"Restore"_s);
        QCOMPARE(msgs.shown.size(), 2);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Question); // the restore's question
        QCOMPARE(msgs.texts().at(1), u"单据发生变化，是否保存？"_s);
        QVERIFY(window);
        QCOMPARE(products(dm), (QStringList{u"LATER"_s, u"SAVED"_s}));

        // Now the window closes when asked, so the same restore goes through.
        refuse = false;
        msgs.clear();
        msgs.fileAnswers.enqueue(DatabaseBackup::proposedFile());
        msgs.answers.enqueue(QMessageBox::Yes);
        frm.triggerCommand(u"Restore"_s);
        // mid(1) skips the restore's own question; the save question must come before the success
        // message.
        QCOMPARE(msgs.texts().mid(1),
                 (QStringList{u"单据发生变化，是否保存？"_s, u"恭喜！数据库成功恢复！"_s}));
        QVERIFY(!window);
        QVERIFY(frm.mdiArea()->subWindowList().isEmpty());
        QCOMPARE(products(dm), QStringList{u"SAVED"_s});
    }
};

// QTEST_MAIN builds a QApplication, which the widgets and the override cursor need.
QTEST_MAIN(TestBackupCommands)
#include "tst_backupcommands.moc"
