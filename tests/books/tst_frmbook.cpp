/*
 * Drives the book-choosing dialog TFrmBook offscreen against a scratch home that holds a
 * GBK-encoded Config.ini, while a RecordingMessageService records every message box and hands back
 * queued answers to questions. Each test builds the dialog, works it through its named child
 * widgets or by calling onOk and onDelete directly, and then checks the window state, the
 * connection string, the database name and the bytes left in Config.ini. Passwords go through a
 * file-backed PasswordStore, so a test can plant one and follow it into the connection string. The
 * last tests pass the dialog to TdmPublic::StartUp and connect for real on each engine that
 * testsupport::engines() lists.
 */
#include "connectionstring.h"
#include "dmpublic.h"
#include "gbk.h"
#include "messageservice.h"
#include "testsupport.h"
#include "tfrmbook.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using kit::Gbk;

namespace {

// Two book lines in the file's GBK form. The second line quotes its Company field because the
// value holds a space, and it has a non-empty svrPass. Tests compare Config.ini byte for byte
// against this constant to prove that a cancelled action left the file unchanged.
const QByteArray kTwoBooks =
    Gbk::encode(u"BookNo=dscs,Company=北岭毛纺,StartDate=2006-05-30,svrName=.,svrDB=dddddddd,"
                u"svrUser=sa,svrPass=,fsvrDB=\r\n"
                u"BookNo=pg1,\"Company=北岭 二厂\",StartDate=2026-01-01,svrName=db.host:5433,"
                u"svrDB=stock,svrUser=clerk,svrPass=old pw,fsvrDB=\r\n");

} // namespace

// The fixture lookups work by object name. A renamed widget yields a null pointer, and the tests
// dereference it without checking.
class TestFrmBook : public QObject {
    Q_OBJECT

    QTemporaryDir storeDir_;
    // Each call builds a new PasswordStore over the same file, so a password written through one
    // store is read by the next one. The folder is a member that lives for the whole run, so
    // entries such as the one stored under "k" persist from one test function to the next.
    PasswordStore store() const {
        return PasswordStore(PasswordStore::Backend::File,
                             storeDir_.filePath(QStringLiteral("bookpasswords")));
    }
    static QTreeWidget *list(TFrmBook &d) { return d.findChild<QTreeWidget *>(QStringLiteral("lvBook")); }
    static QPushButton *button(TFrmBook &d, const char *name) {
        return d.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Clicks and key presses need an active window. QVERIFY inside this helper returns only from
    // the helper, so a failed wait is recorded but the calling test goes on.
    static void showActive(TFrmBook &d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
    }

private Q_SLOTS:
    // Checks the captions, the list headers, the two menu entries with their Alt shortcuts, the
    // colouring of the selected row, and that the menu opens below its button.
    void looksAsDescribed() {
        testsupport::ScratchHome home;
        // The file must exist before construction because the dialog reads it in its constructor
        // (see missingConfigIsShown).
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        // Created before the dialog so that any message from the constructor on is recorded here
        // and not shown.
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        QCOMPARE(d.windowTitle(), QStringLiteral("选择帐套"));
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(),
                 QStringLiteral("北岭毛纺集团条码信息管理系统"));
        QTreeWidget *lv = list(d);
        QCOMPARE(lv->headerItem()->text(0), QStringLiteral("帐套代号"));
        QCOMPARE(lv->headerItem()->text(1), QStringLiteral("公司名称"));
        QCOMPARE(lv->topLevelItemCount(), 2);
        QCOMPARE(lv->topLevelItem(1)->text(0), QStringLiteral("pg1"));
        QCOMPARE(lv->topLevelItem(1)->text(1), QStringLiteral("北岭 二厂"));
        QCOMPARE(button(d, "btnOk")->text(), QStringLiteral("确定(&S)"));
        QCOMPARE(button(d, "btnClose")->text(), QStringLiteral("关闭(&C)"));

        auto *menuButton = d.findChild<QToolButton *>(QStringLiteral("btnMenu"));
        QCOMPARE(menuButton->text(), QStringLiteral("↓"));
        QCOMPARE(menuButton->toolTip(), QStringLiteral("选择帐套新建 、删除操作"));
        auto *menu = d.findChild<QMenu *>(QStringLiteral("menuBook"));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("新建(&N)"));
        QCOMPARE(menu->actions().at(0)->shortcut(), QKeySequence(QStringLiteral("Alt+N")));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("删除(&D)"));
        QCOMPARE(menu->actions().at(1)->shortcut(), QKeySequence(QStringLiteral("Alt+D")));

        // The selected row: bold black on 225/228/190, and only that row.
        auto marked = [&](int row) {
            // A row counts as marked only if both columns are bold, column 1 has the 225/228/190
            // background and column 0 has black text, so a half-applied mark fails.
            QTreeWidgetItem *item = lv->topLevelItem(row);
            return item->font(0).bold() && item->font(1).bold() &&
                   item->background(1).color() == QColor(225, 228, 190) &&
                   item->foreground(0).color() == Qt::black;
        };
        // On opening, the first row is current and marked.
        QVERIFY(marked(0));
        QVERIFY(!marked(1));
        // Changing the current item must move the mark: the new row gains it and the old row loses
        // it.
        lv->setCurrentItem(lv->topLevelItem(1));
        QVERIFY(marked(1));
        QVERIFY(!marked(0));
        // The list palette uses the same highlight colours, so the view's own selection drawing
        // matches the marked items.
        QCOMPARE(lv->palette().color(QPalette::Highlight), QColor(225, 228, 190));
        QCOMPARE(lv->palette().color(QPalette::HighlightedText), QColor(Qt::black));

        showActive(d);
        QTest::mouseClick(menuButton, Qt::LeftButton);
        QTRY_VERIFY(menu->isVisible());
        // The menu's top edge must be at or below the button's bottom edge in global coordinates,
        // with one pixel of slack.
        QVERIFY(menu->geometry().top() >= menuButton->mapToGlobal(QPoint(0, menuButton->height())).y() - 1);
        menu->close();
        QVERIFY(messages.shown.isEmpty());
    }

    // Row 0 is accepted with the OK button and row 1 with Return in the list. The expected strings
    // are the SQLOLEDB-style form built from the line's svrName, svrDB, svrUser and svrPass
    // fields.
    void chooseBook_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("enterInList");
        QTest::addColumn<QString>("connString");
        QTest::addColumn<QString>("dbName");
        QTest::newRow("embedded by button")
            << 0 << false
            << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;Initial Catalog=dddddddd;"
               "Data Source=."
            << "dddddddd";
        QTest::newRow("server by enter") << 1 << true
                                         << "Provider=SQLOLEDB.1;Password=old;Persist Security "
                                            "Info=True;User ID=clerk;Initial Catalog=stock;"
                                            "Data Source=db.host:5433"
                                         << "stock";
    }
    void chooseBook() {
        QFETCH(int, row);
        QFETCH(bool, enterInList);
        QFETCH(QString, connString);
        QFETCH(QString, dbName);
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        if (row == 0) {
            // An embedded book other than the shipped demo is taken only when its file is a book.
            QDir().mkpath(home.file(QStringLiteral("Books")));
            {
                // The braces end the QSqlDatabase handle's life before removeDatabase below;
                // otherwise Qt warns that the connection is still in use.
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("frmbook-fixture"));
                db.setDatabaseName(home.file(QStringLiteral("Books/dddddddd.sqlite")));
                QVERIFY(db.open());
                // One table is enough here for the dialog to take the file as a book.
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE tabUser (ID INTEGER)")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("frmbook-fixture"));
        }
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        showActive(d);
        list(d)->setCurrentItem(list(d)->topLevelItem(row));
        if (enterInList)
            QTest::keyClick(list(d), Qt::Key_Return);
        else
            QTest::mouseClick(button(d, "btnOk"), Qt::LeftButton);
        // Accepting must also hide the dialog and leave exactly the expected connection string and
        // database name.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QCOMPARE(d.connString(), connString);
        QCOMPARE(d.dbName(), dbName);
    }

    // The line's svrPass is empty, so the only possible source of the password is the store entry
    // under the book code "k".
    void storedPasswordReachesConnection() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=k,svrName=h,svrDB=d,svrUser=u,svrPass=\r\n");
        PasswordStore s = store();
        QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("from store")));
        RecordingMessageService messages;
        TFrmBook d(nullptr, s);
        // onOk is called without showing the dialog; the store lookup happens there.
        d.onOk();
        QCOMPARE(ConnectionString::parse(d.connString()).password, QStringLiteral("from store"));
        QCOMPARE(d.dbName(), QStringLiteral("d"));
    }

    // The quoted svrUser value keeps its semicolon and a second "User ID" key through the comma
    // split. The dialog must refuse to build a connection from it, show one critical message and
    // stay open.
    void unusableConnectionIsRefused() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"),
                       "BookNo=x,svrName=real.host,svrDB=d,\"svrUser=u;User ID=other\"\r\n");
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        showActive(d);
        QTest::mouseClick(button(d, "btnOk"), Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
        QVERIFY(d.isVisible()); // another book can still be chosen
        QVERIFY(d.connString().isEmpty());
    }

    // The answer is queued for the confirmation question. Two of the rows reach Delete through the
    // Alt+D shortcut and one through the menu action.
    void deleteAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("ok from menu") << int(QMessageBox::Ok) << false;
        QTest::newRow("ok by alt+d") << int(QMessageBox::Ok) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true;
    }
    void deleteAsksFirst() {
        QFETCH(int, answer);
        QFETCH(bool, byShortcut);
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        RecordingMessageService messages;
        // Queued before the dialog exists, so the first question it asks receives this answer.
        messages.answers.enqueue(QMessageBox::StandardButton(answer));
        TFrmBook d(nullptr, store());
        showActive(d);
        list(d)->setCurrentItem(list(d)->topLevelItem(0));
        if (byShortcut) {
            // Alt+D is sent to the OK button, not to the menu, so the shortcut must work wherever
            // focus is in the dialog.
            QTest::keyClick(button(d, "btnOk"), Qt::Key_D, Qt::AltModifier);
        } else {
            d.findChild<QMenu *>(QStringLiteral("menuBook"))->actions().at(1)->trigger();
        }
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QStringLiteral("警告!"));
        QCOMPARE(messages.shown[0].text, QStringLiteral("是否要删除该帐套记录?"));
        QCOMPARE(messages.shown[0].icon, QMessageBox::Question);
        QCOMPARE(messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // On Ok the first line leaves both the list and Config.ini, and the file then starts with
        // the pg1 line. On Cancel the file stays byte-identical.
        if (answer == QMessageBox::Ok) {
            QCOMPARE(list(d)->topLevelItemCount(), 1);
            QCOMPARE(list(d)->topLevelItem(0)->text(0), QStringLiteral("pg1"));
            QVERIFY(home.readFile(QStringLiteral("Config.ini")).startsWith("BookNo=pg1,"));
        } else {
            QCOMPARE(list(d)->topLevelItemCount(), 2);
            QCOMPARE(home.readFile(QStringLiteral("Config.ini")), kTwoBooks);
        }
    }

    // Deleting the only line empties Config.ini but leaves the book's database file untouched. OK
    // on an empty list still accepts, but with nothing to connect to.
    void deletingLastBookLeavesNothingToConnect() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), "BookNo=only,svrName=.,svrDB=only\r\n");
        home.writeFile(QStringLiteral("Books/only.sqlite"), "database bytes");
        RecordingMessageService messages;
        messages.answers.enqueue(QMessageBox::Ok);
        TFrmBook d(nullptr, store());
        // Called directly; it still asks first and takes the queued Ok.
        d.onDelete();
        QCOMPARE(list(d)->topLevelItemCount(), 0);
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), QByteArray());
        QCOMPARE(home.readFile(QStringLiteral("Books/only.sqlite")), QByteArray("database bytes"));
        QTest::mouseClick(button(d, "btnOk"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.connString().isEmpty());
        QVERIFY(d.dbName().isEmpty());
    }

    void cancelled_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("esc") << true;
        QTest::newRow("close button") << false;
    }
    void cancelled() {
        QFETCH(bool, escape);
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        // A tmp.sql beside Config.ini; cancelling the dialog either way must delete it (checked at
        // the end).
        home.writeFile(QStringLiteral("tmp.sql"), "create table t(x int)\nGO\n");
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        showActive(d);
        if (escape)
            QTest::keyClick(list(d), Qt::Key_Escape);
        else
            QTest::mouseClick(button(d, "btnClose"), Qt::LeftButton);
        // Escape in the list and the close button both reject, leave both results empty and hide
        // the dialog.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
        QVERIFY(d.connString().isEmpty());
        QVERIFY(d.dbName().isEmpty());
        QVERIFY(!QFile::exists(home.file(QStringLiteral("tmp.sql"))));
    }

    // With an empty wizard callable, Alt+N only shows an information message and writes nothing.
    void newWithoutWizardSaysSo() {
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        d.setWizard({});
        showActive(d);
        QTest::keyClick(list(d), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].text, QStringLiteral("新建帐套的功能暂未提供。"));
        QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
        QCOMPARE(home.readFile(QStringLiteral("Config.ini")), kTwoBooks);
    }

    void newWithWizardAppendsBook_data() {
        QTest::addColumn<bool>("wizardOk");
        QTest::newRow("wizard ok") << true;
        QTest::newRow("wizard cancelled") << false;
    }
    void newWithWizardAppendsBook() {
        QFETCH(bool, wizardOk);
        testsupport::ScratchHome home;
        home.writeFile(QStringLiteral("Config.ini"), kTwoBooks);
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        int calls = 0;
        // The callable fills the RecBook and the server password in place, and its return value
        // decides whether the book is appended.
        d.setWizard([&](QWidget *parent, RecBook &book, QString &password) {
            ++calls;
            // QCOMPARE returns from the function it sits in. Wrapping it in a void lambda lets it
            // run inside this bool-returning callable.
            [&] { QCOMPARE(parent, static_cast<QWidget *>(&d)); }();
            book.BookNo = QStringLiteral("nb");
            book.Company = QStringLiteral("新公司 一部");
            book.StartDate = QStringLiteral("2026-12-16");
            book.SvrName = QStringLiteral("pg.host");
            book.SvrDB = QStringLiteral("nbdb");
            book.SvrUser = QStringLiteral("owner");
            password = QStringLiteral("Wiz4rd-pw");
            return wizardOk;
        });
        d.findChild<QMenu *>(QStringLiteral("menuBook"))->actions().at(0)->trigger();
        QCOMPARE(calls, 1);
        QVERIFY(messages.shown.isEmpty());
        const QByteArray bytes = home.readFile(QStringLiteral("Config.ini"));
        // The password the wizard returned must never reach Config.ini, whether the wizard
        // succeeded or not.
        QVERIFY(!bytes.contains("Wiz4rd"));
        if (!wizardOk) {
            QCOMPARE(bytes, kTwoBooks);
            QCOMPARE(list(d)->topLevelItemCount(), 2);
            return;
        }
        QCOMPARE(list(d)->topLevelItemCount(), 3);
        QCOMPARE(list(d)->topLevelItem(2)->text(1), QStringLiteral("新公司 一部"));
        // The appended line quotes Company because the value holds a space, and it keeps svrPass
        // empty.
        QVERIFY(bytes.endsWith(
            Gbk::encode(u"BookNo=nb,\"Company=新公司 一部\",StartDate=2026-12-16,svrName=pg.host,"
                        u"svrDB=nbdb,svrUser=owner,svrPass=,fsvrDB=\r\n")));
        list(d)->setCurrentItem(list(d)->topLevelItem(2));
        // Choosing the new row shows that the wizard's password went to the store and comes back
        // into the connection string.
        d.onOk();
        QCOMPARE(ConnectionString::parse(d.connString()).password, QStringLiteral("Wiz4rd-pw"));
        QCOMPARE(d.dbName(), QStringLiteral("nbdb"));
    }

    // A directory named Config.ini cannot be read as a file. The constructor shows one critical
    // message naming the full path, and the empty dialog can still be closed.
    void unreadableConfigNamesTheFile() {
        testsupport::ScratchHome home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Config.ini")));
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
        QVERIFY(messages.shown[0].text.contains(home.file(QStringLiteral("Config.ini"))));
        QCOMPARE(list(d)->topLevelItemCount(), 0);
        showActive(d);
        QTest::mouseClick(button(d, "btnClose"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void startUpConnectsChosenBook_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    // Runs on each configured engine. The SQLite case uses the Config.ini shipped in the source
    // tree and expects to land in its "demo" book.
    void startUpConnectsChosenBook() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        PasswordStore s = store();
        if (engine == QLatin1String("sqlite")) {
            QFile shipped(testsupport::sourceDir() + QStringLiteral("/stockdesk/files/Config.ini"));
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            home.writeFile(QStringLiteral("Config.ini"), shipped.readAll());
        } else {
            // The password lives only in the store; the line keeps svrPass empty.
            home.writeFile(QStringLiteral("Config.ini"), "");
            // The PostgreSQL line is written through BookConfig::appendBook, which keeps svrPass
            // empty in the file and puts the password in the store s that the dialog reads.
            BookConfig cfg(s);
            RecBook b;
            b.BookNo = QStringLiteral("pg");
            b.SvrName = testsupport::pgServer();
            b.SvrDB = QStringLiteral("postgres");
            b.SvrUser = testsupport::pgUser();
            QVERIFY2(cfg.appendBook(b, testsupport::pgPassword().isEmpty() ? QStringLiteral("unused")
                                                                           : testsupport::pgPassword()),
                     qPrintable(cfg.errorString()));
        }
        RecordingMessageService messages;
        TdmPublic dm;
        // StartUp receives the connection string and database name through the callback's
        // out-parameters, and connects only if the callback returns true.
        const bool connected = dm.StartUp([&](QString &conn, QString &db) {
            TFrmBook d(nullptr, s);
            d.onOk(); // the first book, selected on opening
            conn = d.connString();
            db = d.dbName();
            return d.result() == QDialog::Accepted;
        });
        // On failure, the recorded message texts become the failure message.
        QVERIFY2(connected, qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(dm.engine(), engine == QLatin1String("sqlite") ? TdmPublic::Engine::SQLite
                                                                : TdmPublic::Engine::PostgreSQL);
        QCOMPARE(dm.DBName,
                 engine == QLatin1String("sqlite") ? QStringLiteral("demo") : QStringLiteral("postgres"));
        QVERIFY(dm.ExecCom2(QStringLiteral("SELECT 1"), 1));
        dm.CloseDB();
    }

    // Without any Config.ini, the constructor shows one message naming the path it looked for, and
    // the list is empty.
    void missingConfigIsShown() {
        testsupport::ScratchHome home;
        RecordingMessageService messages;
        TFrmBook d(nullptr, store());
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains(home.file(QStringLiteral("Config.ini"))));
        QCOMPARE(list(d)->topLevelItemCount(), 0);
    }
};

// QTEST_MAIN and not the GUI-less form, because the dialogs need a QApplication.
QTEST_MAIN(TestFrmBook)
#include "tst_frmbook.moc"
