// Backups that cannot destroy one another and restores that ask first, on a real SQLite file and a
// real PostgreSQL server: each book proposes a file named by its code; an existing file is
// replaced only when the user says so; a restore names the book and the backup's book and date
// before anything is touched, and a file changed after that question is not restored; an embedded
// book keeps its file mode through a restore; the PostgreSQL tools get the password in a file of
// their own that is gone afterwards, also when the tool failed.
#include "bookarchive.h"
#include "connectionstring.h"
#include "databasebackup.h"
#include "messageservice.h"
#include "testbook.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

// Runs one prepared INSERT once per code, binding each code positionally. It stops at the first
// failed exec and returns false, so rows inserted before it stay. An empty list inserts nothing
// and returns true.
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

// Ordered by ProductNO, so a book holding SAVED and LATER always yields {"LATER", "SAVED"} and the
// comparisons need no sorting. A failed query returns one entry holding the error text in angle
// brackets, so a QCOMPARE prints the error instead of an empty list.
QStringList products(TdmPublic *dm) {
    QSqlQuery q(dm->database());
    if (!q.exec(u"SELECT ProductNO FROM tabProduct ORDER BY ProductNO"_s))
        return {u"<"_s + q.lastError().text() + u'>'};
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Deletes before inserting, so at most one BookNo row results from it. The && skips the insert
// when the delete fails.
bool setCode(TdmPublic *dm, const QString &code) {
    return dm->ExecCom2(u"DELETE FROM tabBookMeta WHERE MetaKey = 'BookNo'"_s, 0) &&
           dm->ExecCom2(u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookNo', ?)"_s, 0, {code});
}

// A file that cannot be opened yields an empty array. That is why callers check a fresh backup for
// non-emptiness before comparing bytes.
QByteArray bytesOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Masking with perms::mask keeps only permission bits, so the result compares directly with a
// combination such as owner_read | owner_write.
std::filesystem::perms modeOf(const QString &file) {
    return std::filesystem::status(std::filesystem::path(file.toStdString())).permissions() &
           std::filesystem::perms::mask;
}

// Hidden files are included in the listing. Because initTestCase points TMPDIR at temp_,
// QDir::tempPath() on Unix resolves there, so only this run's password files are seen.
QStringList passwordFiles() {
    return QDir(QDir::tempPath()).entryList({u"stockdesk-pgpass-*"_s}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestBackupGuard : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Lives as long as the test object, so every test's tool files share this one directory and
    // none may leave one behind.
    QTemporaryDir temp_;

private Q_SLOTS:
    void initTestCase() {
        // Both directories must exist before the environment is pointed into them.
        QVERIFY(config_.isValid() && temp_.isValid());
        // Configuration paths that follow XDG_CONFIG_HOME resolve into the throwaway config_
        // directory instead of the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        // The tools' password files land here, away from other programs' temporary files.
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
    }

    void proposedFileNamesTheBook_data();
    void proposedFileNamesTheBook();
    void replacingAFileIsAsked_data();
    void replacingAFileIsAsked();
    void restoreAsksFirst_data();
    void restoreAsksFirst();
    void fileChangedAfterTheQuestionIsNotRestored_data();
    void fileChangedAfterTheQuestionIsNotRestored();
    void restoredEmbeddedBookKeepsItsMode();
    void toolPasswordFile_data();
    void toolPasswordFile();
    void toolPasswordFileGoesWhenTheToolFails();
};

void TestBackupGuard::proposedFileNamesTheBook_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("code"); // the book's code; empty: none recorded
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" coded"_s)) << e << u"zb01"_s;
        // '/' and ':' cannot stand in a file name, so this row checks that they are replaced.
        QTest::newRow(qPrintable(e + u" a code no file name can hold"_s)) << e << u"a/b:c"_s;
        QTest::newRow(qPrintable(e + u" no code"_s)) << e << QString();
    }
}

// The row's code decides which name the book gets. Any BookNo row is deleted first, so the "no
// code" row starts with none recorded, whatever the new book holds.
void TestBackupGuard::proposedFileNamesTheBook() {
    QFETCH(QString, engine);
    QFETCH(QString, code);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    // Leaves the book with no recorded code, so the no-code row can expect the database name.
    QVERIFY(dm->ExecCom2(u"DELETE FROM tabBookMeta WHERE MetaKey = 'BookNo'"_s, 0));
    if (!code.isEmpty())
        QVERIFY(setCode(dm, code));
    const QString database = ConnectionString::parse(book.connString()).database;
    // With no code the database name from the connection string is expected as the book's code.
    const QString expectedCode = code.isEmpty() ? database : code;
    QCOMPARE(DatabaseBackup::bookCode(*dm), expectedCode);
    const QString name = QFileInfo(DatabaseBackup::proposedFile(QDate(2026, 5, 30), expectedCode)).fileName();
    QString fileCode = expectedCode;
    // Each '/' and ':' becomes '_', so "a/b:c" becomes "a_b_c" and the expected name is
    // "baka_b_c-2026-05-30.BAK". For "zb01" it is "bakzb01-2026-05-30.BAK".
    fileCode.replace(u'/', u'_').replace(u':', u'_');
    QCOMPARE(name, u"bak"_s + fileCode + u"-2026-05-30.BAK"_s);
    QCOMPARE(QFileInfo(DatabaseBackup::proposedFile(QDate(2026, 5, 30), expectedCode)).absolutePath(),
             QDir(DatabaseBackup::historyFolder()).absolutePath());
    // Another book on the same day proposes another file.
    QVERIFY(DatabaseBackup::proposedFile(QDate(2026, 5, 30), u"other"_s) !=
            DatabaseBackup::proposedFile(QDate(2026, 5, 30), expectedCode));
}

void TestBackupGuard::replacingAFileIsAsked_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("replace");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" kept"_s)) << e << false;
        QTest::newRow(qPrintable(e + u" replaced"_s)) << e << true;
    }
}

// The second backup of the day into the file of the first.
void TestBackupGuard::replacingAFileIsAsked() {
    QFETCH(QString, engine);
    QFETCH(bool, replace);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(setCode(dm, u"zb"_s));
    QVERIFY(addProducts(dm, {u"FIRST"_s}));
    const QString file = DatabaseBackup::proposedFile(QDate::currentDate(), u"zb"_s);
    RecordingMessageService msgs;
    // Queued as the answer to the backup's file prompt, so the backup writes exactly the proposed
    // file.
    msgs.fileAnswers.enqueue(file);
    QVERIFY(DatabaseBackup::backup(nullptr, *dm));
    // The file did not exist yet, so no replace question comes, only the success message.
    QCOMPARE(msgs.texts(), QStringList{u"数据备份成功！"_s});
    const QByteArray first = bytesOf(file);
    QVERIFY(!first.isEmpty());

    QVERIFY(addProducts(dm, {u"SECOND"_s}));
    msgs.clear();
    msgs.fileAnswers.enqueue(file);
    // The second backup targets the same file. This queued button decides whether it may be
    // overwritten.
    msgs.answers.enqueue(replace ? QMessageBox::Yes : QMessageBox::No);
    // backup returns true only when the user allowed the replacement.
    QCOMPARE(DatabaseBackup::backup(nullptr, *dm), replace);
    QVERIFY(msgs.texts().size() >= 1);
    QCOMPARE(msgs.shown.first().text, DatabaseBackup::replaceQuestion(file));
    QCOMPARE(msgs.shown.first().icon, QMessageBox::Warning);
    QCOMPARE(msgs.shown.first().buttons, QMessageBox::Yes | QMessageBox::No);
    if (replace) {
        QCOMPARE(msgs.texts().last(), u"数据备份成功！"_s);
        QVERIFY(bytesOf(file) != first);
    } else {
        // After a No only the question was shown, and the file keeps the first backup's bytes.
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(bytesOf(file), first);
    }
    // No leftover beside it.
    QCOMPARE(QDir(DatabaseBackup::historyFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
}

void TestBackupGuard::restoreAsksFirst_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("agree");
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" no"_s)) << e << false;
        QTest::newRow(qPrintable(e + u" yes"_s)) << e << true;
    }
}

void TestBackupGuard::restoreAsksFirst() {
    QFETCH(QString, engine);
    QFETCH(bool, agree);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(setCode(dm, u"zb"_s));
    QVERIFY(addProducts(dm, {u"SAVED"_s}));
    const QString file = DatabaseBackup::proposedFile(QDate::currentDate(), u"zb"_s);
    {
        RecordingMessageService msgs;
        msgs.fileAnswers.enqueue(file);
        QVERIFY(DatabaseBackup::backup(nullptr, *dm));
    }
    // Added after the backup, so a real restore is seen by LATER disappearing.
    QVERIFY(addProducts(dm, {u"LATER"_s}));

    RecordingMessageService msgs;
    msgs.fileAnswers.enqueue(file);
    msgs.answers.enqueue(agree ? QMessageBox::Yes : QMessageBox::No);
    bool windowsAsked = false;
    // The callback records that it ran and returns true so the restore can go on. It must run only
    // when the user agreed.
    QCOMPARE(DatabaseBackup::restore(nullptr, *dm, [&] { return windowsAsked = true; }), agree);
    QVERIFY(!msgs.shown.isEmpty());
    const MessageService::Shown &question = msgs.shown.first();
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // The book, the file, the backup's book and its date.
    QVERIFY2(question.text.contains(u"恢复帐套“zb”"_s), qPrintable(question.text));
    QVERIFY2(question.text.contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())),
             qPrintable(question.text));
    QVERIFY2(question.text.contains(u"备份的帐套：zb"_s), qPrintable(question.text));
    // The backup's date is the file's modification time, to the minute.
    QVERIFY2(question.text.contains(u"备份时间："_s +
                                    QFileInfo(file).lastModified().toString(u"yyyy-MM-dd hh:mm"_s)),
             qPrintable(question.text));
    QCOMPARE(windowsAsked, agree);
    if (agree) {
        QCOMPARE(msgs.texts().last(), u"恭喜！数据库成功恢复！"_s);
        QCOMPARE(products(dm), QStringList{u"SAVED"_s});
    } else {
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(products(dm), (QStringList{u"LATER"_s, u"SAVED"_s}));
    }
}

void TestBackupGuard::fileChangedAfterTheQuestionIsNotRestored_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

// While the question is open another backup (of another book) is put in the file's place.
void TestBackupGuard::fileChangedAfterTheQuestionIsNotRestored() {
    QFETCH(QString, engine);
    // The other book's backup is kept outside the history folder, so it cannot be the file the
    // restore proposes.
    QTemporaryDir spare;
    const QString otherFile = spare.filePath(u"other.BAK"_s);
    {
        TestBook other(engine);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QVERIFY(setCode(other.dm(), u"ob"_s));
        QVERIFY(addProducts(other.dm(), {u"THEIRS"_s}));
        BookArchive a(*other.dm());
        // The other book's archive is written directly through BookArchive, with no dialog
        // involved.
        QVERIFY2(a.backup(otherFile), qPrintable(a.error()));
    }
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(setCode(dm, u"zb"_s));
    QVERIFY(addProducts(dm, {u"MINE"_s}));
    const QString file = DatabaseBackup::proposedFile(QDate::currentDate(), u"zb"_s);
    {
        RecordingMessageService msgs;
        msgs.fileAnswers.enqueue(file);
        QVERIFY(DatabaseBackup::backup(nullptr, *dm));
    }
    QVERIFY(addProducts(dm, {u"LATER"_s}));

    RecordingMessageService msgs;
    msgs.fileAnswers.enqueue(file);
    msgs.answers.enqueue(QMessageBox::Yes);
    // The windows are closed after the question: the file changes in between.
    QVERIFY(!DatabaseBackup::restore(nullptr, *dm,
                                     [&] { return QFile::remove(file) && QFile::copy(otherFile, file); }));
    QVERIFY2(msgs.lastText().contains(u"在检查之后被改动过"_s), qPrintable(msgs.texts().join(u'\n')));
    // The refused restore leaves the book connected and its rows untouched.
    QVERIFY(dm->Connected);
    QCOMPARE(products(dm), (QStringList{u"LATER"_s, u"MINE"_s}));
}

void TestBackupGuard::restoredEmbeddedBookKeepsItsMode() {
    TestBook book(u"sqlite"_s);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    const QString bookFile = dm->database().databaseName();
    using P = std::filesystem::perms;
    // This is mode 0664: owner read and write, group read and write, others read only.
    const P shared = P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read;
    std::filesystem::permissions(std::filesystem::path(bookFile.toStdString()), shared);
    QCOMPARE(modeOf(bookFile), shared);
    QVERIFY(addProducts(dm, {u"SAVED"_s}));
    const QString file = DatabaseBackup::proposedFile(QDate::currentDate(), u"x"_s);
    RecordingMessageService msgs;
    msgs.fileAnswers.enqueue(file);
    QVERIFY(DatabaseBackup::backup(nullptr, *dm));
    QVERIFY(addProducts(dm, {u"LATER"_s}));
    msgs.fileAnswers.enqueue(file);
    msgs.answers.enqueue(QMessageBox::Yes);
    // Called without a window callback, so the restore runs with whatever the default for that
    // argument is.
    QVERIFY2(DatabaseBackup::restore(nullptr, *dm), qPrintable(msgs.texts().join(u'\n')));
    QCOMPARE(products(dm), QStringList{u"SAVED"_s});
    // The restored file still has 0664, not a mode taken from the backup or from a newly made
    // file.
    QCOMPARE(modeOf(bookFile), shared);
}

void TestBackupGuard::toolPasswordFile_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << u"geheim"_s << u"*:*:*:*:geheim"_s;
    // In the pgpass line the colon and the backslash are each escaped with a backslash, so a:b\c
    // becomes a\:b\\c after four wildcard fields.
    QTest::newRow("colon and backslash") << u"a:b\\c"_s << u"*:*:*:*:a\\:b\\\\c"_s;
    QTest::newRow("chinese") << u"口令1"_s << u"*:*:*:*:口令1"_s;
}

void TestBackupGuard::toolPasswordFile() {
    QFETCH(QString, password);
    QFETCH(QString, line);
    QString path;
    {
        // Both variables are preset, so the test shows that apply() overrides a leaked password
        // and a user's pgpass file.
        QProcessEnvironment env;
        env.insert(u"PGPASSWORD"_s, u"leaked"_s);
        env.insert(u"PGPASSFILE"_s, u"/home/someone/.pgpass"_s);
        // Scoped to this block; leaving the block destroys tool, and the file must then be gone.
        const BookArchive::ToolPassword tool(password);
        QVERIFY2(tool.ok(), qPrintable(tool.error()));
        path = tool.filePath();
        QVERIFY(QFileInfo::exists(path));
        // The file is readable and writable by its owner only, mode 0600.
        QCOMPARE(modeOf(path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        QCOMPARE(QString::fromUtf8(bytesOf(path)), line + u'\n');
        QCOMPARE(BookArchive::ToolPassword::line(password), line);
        const QProcessEnvironment given = tool.apply(env);
        QVERIFY(!given.contains(u"PGPASSWORD"_s));
        QCOMPARE(given.value(u"PGPASSFILE"_s), path);
        // No variable in the given environment may carry the password itself.
        for (const QString &key : given.keys())
            QVERIFY2(!given.value(key).contains(password), qPrintable(key));
    }
    QVERIFY(!QFileInfo::exists(path));

    // No password: no file, and no file of the user's offers one either.
    const BookArchive::ToolPassword none{QString()};
    QVERIFY(none.ok());
    QVERIFY(none.filePath().isEmpty());
    QProcessEnvironment env;
    env.insert(u"PGPASSWORD"_s, u"leaked"_s);
    const QProcessEnvironment given = none.apply(env);
    QVERIFY(!given.contains(u"PGPASSWORD"_s));
    QCOMPARE(given.value(u"PGPASSFILE"_s), QProcess::nullDevice());
}

// A backup whose pg_dump fails (the database it names is not there), and one that works, both
// with a password: no password file stays behind.
void TestBackupGuard::toolPasswordFileGoesWhenTheToolFails() {
    if (testsupport::pgServer().isEmpty())
        QSKIP("no PostgreSQL server");
    TestBook book(u"postgres"_s);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    QVERIFY(passwordFiles().isEmpty());
    ConnectionString cs = ConnectionString::parse(book.connString());
    // A password is forced, so a password file is written even when the server asks for none.
    if (cs.password.isEmpty())
        cs.password = u"unused-on-a-trusting-server"_s;
    // The connection string is kept so it can be put back once both backups have run.
    const QString kept = dm->ConnString;
    QTemporaryDir out;

    // Names a database that does not exist, so pg_dump fails after the password file was made.
    dm->ConnString = ConnectionString::build(cs.password, cs.user, u"no_such_book_db"_s, cs.server);
    {
        BookArchive a(*dm);
        QVERIFY(!a.backup(out.filePath(u"failed.BAK"_s)));
        QVERIFY(!a.error().isEmpty());
    }
    QVERIFY2(passwordFiles().isEmpty(), qPrintable(passwordFiles().join(u", "_s)));
    // The failed dump leaves neither a password file nor a partial output file.
    QVERIFY(!QFileInfo::exists(out.filePath(u"failed.BAK"_s)));

    dm->ConnString = ConnectionString::build(cs.password, cs.user, cs.database, cs.server);
    {
        BookArchive a(*dm);
        QVERIFY2(a.backup(out.filePath(u"good.BAK"_s)), qPrintable(a.error()));
    }
    // The successful dump also removes its password file.
    QVERIFY(passwordFiles().isEmpty());
    dm->ConnString = kept;
}

QTEST_MAIN(TestBackupGuard)
#include "tst_backupguard.moc"
