// The account-book creation wizard, offscreen with scripted answers, and 新建 of the book dialog
// making a real book on SQLite and PostgreSQL that its administrator then logs in to.
#include "bookidentity.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "gbk.h"
#include "messageservice.h"
#include "permissionlist.h"
#include "schema.h"
#include "testbook.h"
#include "tfrmbook.h"
#include "tfrmbookmsg.h"
#include "tpassdlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QAtomicInt>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using kit::Gbk;

namespace {

// A single ASCII line, so it needs no GBK encoding. Tests compare Config.ini with it byte for byte
// to prove that no line was appended. Its code "dscs" is the one the wizard must refuse.
const QByteArray kOneBook = "BookNo=dscs,Company=df,StartDate=2006-05-30,svrName=.,svrDB=dddddddd,svrUser=sa,"
                            "svrPass=,fsvrDB=\r\n";

// The process id and an atomic counter give every call its own database name, so repeated calls
// and concurrent test processes do not collide on a server.
QString uniqueName() {
    static QAtomicInt serial;
    return u"sdwiz_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
}

// What a user types into the wizard, field by object name ("chk..." fields take "0" or "1").
using Answers = QMap<QString, QString>;

// Answers that pass every page's checks. The database name is new on each call, so a test reads it
// back from the same Answers object it filled in.
Answers validAnswers(const QString &engine) {
    Answers a{{u"edtBookNo"_s, u"nb"_s},
              {u"edtCompany"_s, u"新公司"_s},
              {u"edtAdmin"_s, u"Boss"_s},
              {u"edtAdminPwd"_s, u"S3cret-口令"_s},
              {u"edtAdminPwdChk"_s, u"S3cret-口令"_s},
              {u"edtDatabase"_s, uniqueName()},
              {u"chkNewDB"_s, u"1"_s}};
    if (engine == u"postgres"_s) {
        a[u"edtServer"_s] = testsupport::pgServer();
        a[u"edtUser"_s] = testsupport::pgUser();
        // The test server trusts its clients: any password connects, and where it goes is seen.
        a[u"edtPassword"_s] =
            testsupport::pgPassword().isEmpty() ? u"Srv-pw-7431"_s : testsupport::pgPassword();
    } else {
        // The embedded engine: server "." and no password.
        a[u"edtServer"_s] = u"."_s;
        a[u"edtUser"_s] = u"sa"_s;
        a[u"edtPassword"_s] = QString();
    }
    return a;
}

// QMap walks its keys in sorted order, so the "chk..." boxes are set before the "edt..." fields. A
// key that names neither a line edit nor a check box hits QFAIL, which returns only from fill, so
// the calling test continues after the failure is recorded.
void fill(TFrmBookMsg &d, const Answers &answers) {
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (auto *e = d.findChild<QLineEdit *>(it.key()))
            e->setText(it.value());
        else if (auto *c = d.findChild<QCheckBox *>(it.key()))
            c->setChecked(it.value() == u"1"_s);
        else
            QFAIL(qPrintable(u"no field "_s + it.key()));
    }
}

// Marked means a bold font and WindowText in the wizard's markColor. Either one alone does not
// count.
bool isMarked(const QLabel *l) {
    return l->font().bold() && l->palette().color(QPalette::WindowText) == TFrmBookMsg::markColor();
}

// The step titles marked, as a string of 0 and 1.
QString marks(const TFrmBookMsg &d) {
    QString s;
    // One character per step label, in order. For example, "0100" means only step 2 is marked.
    for (QLabel *l : d.lblStep)
        s += isMarked(l) ? u'1' : u'0';
    return s;
}

// Same as in the book dialog tests: a failed wait ends only this helper, not the test.
void showActive(QWidget &w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// An empty name when nothing has focus, so focus comparisons fail instead of dereferencing null.
QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// For PostgreSQL, exists starts true, so a failed server connection or query counts as "still
// there". A "!databaseThere" check then fails rather than passing by accident.
bool databaseThere(const QString &engine, const QString &name) {
    if (engine != u"postgres"_s)
        return QFile::exists(TdmPublic::bookFilePath(name));
    TdmPublic dm;
    dm.ConnString = ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), QString(),
                                            testsupport::pgServer());
    bool exists = true;
    if (dm.OpenMaster())
        Schema::databaseExists(&dm, name, &exists);
    return exists;
}

// Only server databases need dropping; an embedded book is a file in the scratch home.
void dropDatabase(const QString &engine, const QString &name) {
    if (engine != u"postgres"_s)
        return;
    TdmPublic dm;
    dm.ConnString = ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(), QString(),
                                            testsupport::pgServer());
    if (dm.OpenMaster())
        Schema::dropDatabase(&dm, name);
}

// Searches recursively, hidden files included, for the raw bytes of needle. Files that cannot be
// opened are skipped. Callers pass secrets in UTF-8, so that is the form searched for.
QStringList filesHolding(const QString &folder, const QByteArray &needle) {
    QStringList hits;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            hits << f.fileName();
    }
    return hits;
}

} // namespace

class TestFrmBookMsg : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Replaced in init() before every test function, so each test starts with an empty password
    // store.
    std::unique_ptr<QTemporaryDir> storeDir_;
    PasswordStore store() const {
        return PasswordStore(PasswordStore::Backend::File, storeDir_->filePath(u"bookpasswords"_s));
    }
    static QTreeWidget *list(TFrmBook &d) { return d.findChild<QTreeWidget *>(u"lvBook"_s); }
    // Action 0 of the book menu is 新建, which runs the wizard.
    static void triggerNew(TFrmBook &d) { d.findChild<QMenu *>(u"menuBook"_s)->actions().at(0)->trigger(); }

    // Answers the wizard as a user who fills every page and presses 创建帐套.
    static void answerWizard(RecordingMessageService &msgs, const Answers &answers, bool *cursorOverPages) {
        // The handler runs the wizard in place of its normal run, with no real user. Four Next
        // clicks take it from page 0 to page 4. A failed page check stops it short of page 4, and
        // the handler then returns Rejected without creating anything.
        msgs.onDialog<TFrmBookMsg>([answers, cursorOverPages](TFrmBookMsg &d) {
            fill(d, answers);
            for (int p = 0; p < 4; ++p)
                d.btnNext->click();
            // Records whether a wait cursor is still set after the page checks, which include
            // reaching the server. Callers expect none to be left over.
            if (cursorOverPages)
                *cursorOverPages = QApplication::overrideCursor() != nullptr;
            if (d.page() != 4)
                return int(QDialog::Rejected);
            // On page 4 the Next button reads 创建帐套; clicking it runs the creation and sets the
            // result that TFrmBook receives.
            d.btnNext->click(); // 创建帐套
            return d.result();
        });
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Points the user configuration location at a temporary folder for the whole run, so
        // nothing a test writes there lands in the real one.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }
    void init() { storeDir_ = std::make_unique<QTemporaryDir>(); }

    void looksAsDescribed() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        // The constructor takes the book codes already in use, which page 0 checks against.
        TFrmBookMsg d({u"dscs"_s});
        QCOMPARE(d.windowTitle(), u"建帐向导"_s);
        const Qt::WindowFlags f = d.windowFlags();
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(f & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(f & Qt::WindowContextHelpButtonHint));
        QCOMPARE(d.lblStep[0]->text(), u"1、帐套参数"_s);
        QCOMPARE(d.lblStep[1]->text(), u"2、管理员"_s);
        QCOMPARE(d.lblStep[2]->text(), u"3、数据库连接配置"_s);
        QCOMPARE(d.lblStep[3]->text(), u"4、会计账套配置"_s);
        QCOMPARE(d.btnCancel->text(), u"取消(&C)"_s);
        QCOMPARE(d.btnPrior->text(), u"上一步(&P)"_s);
        QCOMPARE(d.btnNext->text(), u"下一步(&N)"_s);
        // Five pages but four step labels; page 4 keeps the fourth step marked (see
        // stepsAndButtons).
        QCOMPARE(d.pages->count(), 5);
        QCOMPARE(d.page(), 0);
        QCOMPARE(marks(d), u"1000"_s);
        // The start date defaults to today.
        QCOMPARE(d.dtpStartDate->date(), QDate::currentDate());
        QVERIFY(d.dtpStartDate->displayFormat().contains(u"年"_s)); // the long date form
        QVERIFY(d.chkNewDB->isChecked());
        QCOMPARE(d.chkNewDB->text(), u"新建帐套文件"_s);
        QCOMPARE(d.chkLinkFin->text(), u"连接财务系统"_s);
        QCOMPARE(d.cbFinBook->count(), 0);
        QVERIFY(d.memNote->isReadOnly());
        QVERIFY(d.memNote->toPlainText().contains(u"创建帐套"_s));
        showActive(d);
        QCOMPARE(focusName(), u"edtBookNo"_s);
        // Centred on the desktop.
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        // Centred on the primary screen's available area to within 2 pixels.
        QVERIFY(qAbs(d.frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(d.frameGeometry().center().y() - screen.center().y()) <= 2);
        QVERIFY(msgs.shown.isEmpty());
    }

    // Every page shows its captions whole and fits a 1366x768 screen; SD_SCREENSHOT_DIR, when
    // set, receives a picture of each page to look at.
    void nothingCutOff() {
        // With a valid answer on every page, each page in turn is checked for widgets that fall
        // outside the dialog and for labels or buttons narrower than their size hint.
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        fill(d, validAnswers(u"sqlite"_s));
        showActive(d);
        QVERIFY(d.frameGeometry().width() <= 1366 && d.frameGeometry().height() <= 768);
        const QString shots = qEnvironmentVariable("SD_SCREENSHOT_DIR");
        for (int p = 0; p < 5; ++p) {
            QCOMPARE(d.page(), p);
            QVERIFY(d.width() >= d.minimumSizeHint().width() && d.height() >= d.minimumSizeHint().height());
            const QList<QWidget *> shown = d.findChildren<QWidget *>();
            for (QWidget *w : shown) {
                // Widgets whose names start with qt_ are Qt's own internals and are not the
                // wizard's layout.
                if (!w->isVisible() || w->objectName().startsWith(u"qt_"_s))
                    continue;
                const QRect at(w->mapTo(&d, QPoint(0, 0)), w->size());
                QVERIFY2(d.rect().contains(at),
                         qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
                if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w))
                    QVERIFY2(w->width() >= w->sizeHint().width() &&
                                 w->height() >= w->minimumSizeHint().height(),
                             qPrintable(w->objectName() + u' ' + w->property("text").toString()));
            }
            if (!shots.isEmpty())
                QVERIFY(d.grab().save(shots + u"/wizard-page%1.png"_s.arg(p)));
            // Stops before clicking on page 4, where the button would run 创建帐套 and end the dialog.
            if (p < 4)
                d.btnNext->click();
        }
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // overrides are "field=value" pairs joined by "|" and applied over the valid answers. focus
    // names the widget the failed check must leave the cursor in.
    void pageChecks_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("overrides"); // field=value pairs separated by "|"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("code empty") << 0 << "edtBookNo=  "
                                    << "请输入帐套代号!"
                                    << "edtBookNo";
        QTest::newRow("company empty") << 0 << "edtCompany= "
                                       << "请输入企业名称!"
                                       << "edtCompany";
        QTest::newRow("code listed") << 0 << "edtBookNo=dscs"
                                     << "帐套代号已存在，请重新输入!"
                                     << "edtBookNo";
        // The code is trimmed before the comparison, so blanks around a listed code do not get it
        // through.
        QTest::newRow("code listed, blanks around") << 0 << "edtBookNo= dscs "
                                                    << "帐套代号已存在，请重新输入!"
                                                    << "edtBookNo";
        QTest::newRow("administrator empty") << 1 << "edtAdmin= "
                                             << "请输入帐套管理员用户名!"
                                             << "edtAdmin";
        QTest::newRow("passwords differ") << 1 << "edtAdminPwd=abc|edtAdminPwdChk=abd"
                                          << "管理员口令和校验口令不同，请重新输入!"
                                          << "edtAdminPwd";
        QTest::newRow("database empty") << 2 << "edtDatabase= "
                                        << "请输入数据库名!"
                                        << "edtDatabase";
        QTest::newRow("login empty") << 2 << "edtUser= "
                                     << "请输入数据服务用户名!"
                                     << "edtUser";
        QTest::newRow("database name unusable") << 2 << "edtDatabase=1book"
                                                << "数据库名只能由字母、数字和下划线组成，且不能以数字开头!"
                                                << "edtDatabase";
        // A server that refuses the connection fails the page 2 check with its own message, and
        // focus goes back to the server box.
        QTest::newRow("server unreachable") << 2 << "edtServer=127.0.0.1:1"
                                            << "连接服务器失败，请重新输入连接信息!"
                                            << "edtServer";
        // With 新建帐套文件 cleared, the database must already exist and open. A missing name and a file
        // that is not a database both fail the same way.
        QTest::newRow("existing database cannot be opened") << 2 << "chkNewDB=0|edtDatabase=nosuchbook"
                                                            << "连接数据库失败，请重新设置数据库信息!"
                                                            << "edtDatabase";
        QTest::newRow("existing file not a database") << 2 << "chkNewDB=0|edtDatabase=garbage"
                                                      << "连接数据库失败，请重新设置数据库信息!"
                                                      << "edtDatabase";
        // With 新建帐套文件 set, a name whose file already exists is refused, even if that file is not a
        // database.
        QTest::newRow("new database already there")
            << 2 << "edtDatabase=garbage"
            << "数据库已存在，请重新输入数据库名，或者去掉“新建帐套文件”!"
            << "edtDatabase";
        // Linking to the financial system needs a chosen financial book, and the list is empty
        // here.
        QTest::newRow("link without a financial book") << 3 << "chkLinkFin=1"
                                                       << "请选择会计账套!"
                                                       << "cbFinBook";
    }
    void pageChecks() {
        QFETCH(int, page);
        QFETCH(QString, overrides);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        testsupport::ScratchHome home;
        // 4096 bytes of 'x': present under Books/ but not an SQLite database. The garbage rows use
        // it, and the final check expects it to be the only file.
        home.writeFile(u"Books/garbage.sqlite"_s, QByteArray(4096, 'x'));
        RecordingMessageService msgs;
        TFrmBookMsg d({u"dscs"_s, u"other"_s});
        Answers a = validAnswers(u"sqlite"_s);
        for (const QString &pair : overrides.split(u'|')) {
            // Splits at the first '='. A value may be only blanks, as in "edtBookNo=  ".
            const qsizetype eq = pair.indexOf(u'=');
            a[pair.left(eq)] = pair.mid(eq + 1);
        }
        fill(d, a);
        showActive(d);
        // Earlier pages must pass with the valid answers; the check below proves no message came
        // before the page under test.
        for (int p = 0; p < page; ++p)
            d.btnNext->click();
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(d.page(), page);
        // A real mouse click, so the check runs through the button exactly as a user triggers it.
        QTest::mouseClick(d.btnNext, Qt::LeftButton);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
        QCOMPARE(msgs.shown[0].text, message);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Information);
        // A failed check keeps the wizard on the same page and open, with one information message
        // titled 系统提示.
        QCOMPARE(d.page(), page); // stays
        QCOMPARE(focusName(), focus);
        QVERIFY(d.isVisible());
        // Nothing is made by a check: no book file beside the one the test wrote.
        QCOMPARE(QDir(home.file(u"Books"_s)).entryList(QDir::Files), QStringList{u"garbage.sqlite"_s});
    }

    // The comparison with listed codes ignores letter case only for refusal purposes here: "DSCS"
    // passes although "dscs" is listed, and it is kept as typed.
    void codeInOtherLetterCaseIsAccepted() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        TFrmBookMsg d({u"dscs"_s});
        fill(d, validAnswers(u"sqlite"_s));
        d.edtBookNo->setText(u"DSCS"_s);
        d.btnNext->click();
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(d.page(), 1);
        QCOMPARE(d.book().BookNo, u"DSCS"_s);
    }

    // "." or nothing on the server page: a book file of this program folder.
    void emptyServerIsTheEmbeddedEngine() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        Answers a = validAnswers(u"sqlite"_s);
        // Blanks in the server box become "." after page 2, which makes the book embedded and,
        // with 新建帐套文件 set, one to create.
        a[u"edtServer"_s] = u"  "_s;
        fill(d, a);
        for (int p = 0; p < 3; ++p)
            d.btnNext->click();
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(d.page(), 3);
        QCOMPARE(d.book().SvrName, u"."_s);
        QVERIFY(d.newBook().isEmbedded());
        QVERIFY(d.createDatabase());
    }

    void stepsAndButtons() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        fill(d, validAnswers(u"sqlite"_s));
        showActive(d);
        d.btnPrior->click(); // nothing on the first page
        QCOMPARE(d.page(), 0);

        // Indexed by page number. Entry 0 is never read because the loop starts at page 1.
        const QStringList firstFields{u"edtBookNo"_s, u"edtAdmin"_s, u"edtServer"_s, u"cbFinBook"_s};
        const QStringList expectedMarks{u"1000"_s, u"0100"_s, u"0010"_s, u"0001"_s};
        for (int p = 1; p <= 3; ++p) {
            d.btnNext->click();
            QCOMPARE(d.page(), p);
            QCOMPARE(marks(d), expectedMarks[p]);
            QCOMPARE(focusName(), firstFields[p]);
            QCOMPARE(d.btnNext->text(), u"下一步(&N)"_s);
        }
        // Page 4 renames Next to 创建帐套, keeps step 4 marked, and does not close the wizard.
        d.btnNext->click();
        QCOMPARE(d.page(), 4);
        QCOMPARE(d.btnNext->text(), u"创建帐套"_s);
        QCOMPARE(marks(d), u"0001"_s);
        QVERIFY(d.isVisible()); // the page change alone ends nothing

        // On the last page 上一步 does nothing: only 创建帐套 or 取消.
        QTest::mouseClick(d.btnPrior, Qt::LeftButton);
        QCOMPARE(d.page(), 4);
        QCOMPARE(d.btnNext->text(), u"创建帐套"_s);
        QVERIFY(d.isVisible());
        QVERIFY(msgs.shown.isEmpty());

        // Back from page 3 gives the button its ordinary caption and role again.
        TFrmBookMsg e({});
        fill(e, validAnswers(u"sqlite"_s));
        showActive(e);
        for (int p = 0; p < 3; ++p)
            e.btnNext->click();
        QCOMPARE(e.page(), 3);
        e.btnPrior->click();
        QCOMPARE(e.page(), 2);
        QCOMPARE(marks(e), u"0010"_s);
        QCOMPARE(focusName(), u"edtServer"_s);
        e.btnPrior->click();
        QCOMPARE(e.page(), 1);
        QCOMPARE(focusName(), u"edtAdmin"_s);
        QCOMPARE(e.btnNext->text(), u"下一步(&N)"_s);

        // On page 4 the Next button accepts the wizard and hides it.
        QTest::mouseClick(d.btnNext, Qt::LeftButton); // 创建帐套 ends the wizard with OK
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
    }

    void keys() {
        testsupport::ScratchHome home;
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        fill(d, validAnswers(u"sqlite"_s));
        showActive(d);
        // Enter and "+" move between fields in the code box, and neither is typed.
        d.edtBookNo->setFocus();
        // Enter in the code box only moves focus to the company box; the page stays 0.
        QTest::keyClick(d.edtBookNo, Qt::Key_Return);
        QCOMPARE(focusName(), u"edtCompany"_s);
        QCOMPARE(d.page(), 0);
        d.edtBookNo->setFocus();
        // "+" in the code box jumps to the start date and is not typed (the text stays "nb").
        QTest::keyClick(d.edtBookNo, Qt::Key_Plus);
        QCOMPARE(focusName(), u"dtpStartDate"_s);
        QCOMPARE(d.edtBookNo->text(), u"nb"_s);
        // In the company box "+" is text and Enter is 下一步.
        QTest::keyClick(d.edtCompany, Qt::Key_Plus);
        QCOMPARE(d.edtCompany->text(), u"新公司+"_s);
        // The keypad Enter key counts as Next as well, and focus lands on the first field of page
        // 1.
        QTest::keyClick(d.edtCompany, Qt::Key_Enter);
        QCOMPARE(d.page(), 1);
        QCOMPARE(focusName(), u"edtAdmin"_s);
        // Administrator and password: Enter goes on, "+" goes back.
        QTest::keyClick(d.edtAdmin, Qt::Key_Return);
        QCOMPARE(focusName(), u"edtAdminPwd"_s);
        // "+" in the password box moves back to the administrator box without typing into either
        // one.
        QTest::keyClick(d.edtAdminPwd, Qt::Key_Plus);
        QCOMPARE(focusName(), u"edtAdmin"_s);
        QCOMPARE(d.edtAdminPwd->text(), u"S3cret-口令"_s);
        QCOMPARE(d.edtAdmin->text(), u"Boss"_s);
        QTest::keyClick(d.edtAdmin, Qt::Key_Return);
        QTest::keyClick(d.edtAdminPwd, Qt::Key_Return);
        QCOMPARE(focusName(), u"edtAdminPwdChk"_s);
        QTest::keyClick(d.edtAdminPwdChk, Qt::Key_Return);
        QCOMPARE(d.page(), 2);
        // Enter in a check box or in the start date box is 下一步 too.
        d.chkNewDB->setFocus();
        QTest::keyClick(d.chkNewDB, Qt::Key_Return);
        QCOMPARE(d.page(), 3);
        QVERIFY(msgs.shown.isEmpty());
        // A new wizard, because the start date box is on page 0, which d has already left.
        TFrmBookMsg e({});
        fill(e, validAnswers(u"sqlite"_s));
        showActive(e);
        e.dtpStartDate->setFocus();
        // The key goes to whatever widget holds focus after setFocus, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(e.page(), 1);
    }

    // 新建 of the book dialog: the wizard's book is made, its line written, and its administrator
    // logs in with the password entered and holds 101 to 104.
    void newBookOnBothEngines_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void newBookOnBothEngines() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        home.writeFile(u"Config.ini"_s, kOneBook);
        const Answers a = validAnswers(engine);
        // Drops the PostgreSQL database even when a check below fails.
        auto drop = qScopeGuard([&] { dropDatabase(engine, a[u"edtDatabase"_s]); });
        RecordingMessageService msgs;
        // Starts true, so the check below passes only if the handler actually ran and found no
        // wait cursor.
        bool cursorOverPages = true;
        answerWizard(msgs, a, &cursorOverPages);
        TFrmBook d(nullptr, store());
        triggerNew(d);
        // Exactly one dialog ran, the wizard, and no message box appeared.
        QCOMPARE(msgs.dialogsRun, QStringList{u"TFrmBookMsg"_s});
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY(!cursorOverPages);
        QVERIFY(!QApplication::overrideCursor());

        QCOMPARE(list(d)->topLevelItemCount(), 2);
        const QByteArray config = home.readFile(u"Config.ini"_s);
        const QString server = engine == u"postgres"_s ? testsupport::pgServer() : u"."_s;
        // The appended line is GBK-encoded with today's date, the server and login from the
        // answers, and an empty svrPass. Company has no space here, so the field is not quoted.
        QCOMPARE(config, kOneBook + Gbk::encode(QString(u"BookNo=nb,Company=新公司,StartDate="_s +
                                                        QDate::currentDate().toString(u"yyyy-MM-dd"_s) +
                                                        u",svrName="_s + server + u",svrDB="_s +
                                                        a[u"edtDatabase"_s] + u",svrUser="_s +
                                                        a[u"edtUser"_s] + u",svrPass=,fsvrDB=\r\n"_s)));
        // The server password only in the protected store.
        if (!a[u"edtPassword"_s].isEmpty())
            QCOMPARE(store().read(u"nb"_s).value_or(QString()), a[u"edtPassword"_s]);

        // The new book, chosen in the dialog, takes its administrator's login.
        list(d)->setCurrentItem(list(d)->topLevelItem(1));
        d.onOk();
        TdmPublic dm;
        QVERIFY(dm.ConnectDB(d.connString()));
        QVERIFY(Schema::missingTables(&dm).isEmpty());
        QString id, code;
        QVERIFY(BookIdentity(dm).read(&id, &code));
        // The identity written at creation has a 32-character id and the book's code.
        QCOMPARE(id.size(), 32);
        QCOMPARE(code, u"nb"_s);
        {
            // The administrator entered as "Boss" logs in as "boss" with the password typed twice
            // in the wizard, and the permission list must hold 101 to 104.
            TPassDlg login(&dm);
            login.edtUser->setText(u"boss"_s);
            login.edtPass->setText(u"S3cret-口令"_s);
            login.btnOk->click();
            QCOMPARE(login.result(), int(QDialog::Accepted));
            const QStringList codes = PermissionList::parse(login.Qx());
            for (const QString &c : {u"101"_s, u"102"_s, u"103"_s, u"104"_s})
                QVERIFY2(codes.contains(c), qPrintable(login.Qx()));
        }
        dm.CloseDB();
        // Neither password in any file of the program folder (Config.ini, Bak.Txt, the book).
        for (const QString &secret : {u"S3cret"_s, a[u"edtPassword"_s]}) {
            if (!secret.isEmpty())
                QCOMPARE(filesHolding(home.path(), secret.toUtf8()), QStringList());
        }
        // Bak.Txt logs the administrator update with placeholders in place of the values.
        QVERIFY(home.readFile(u"Bak.Txt"_s).contains("UPDATE tabPower SET Acct = ?, Pwd = ?"));
    }

    // A creation failing half-way: the statement is shown, no line is written, no database is left.
    void failedCreationLeavesNothing_data() { newBookOnBothEngines_data(); }
    void failedCreationLeavesNothing() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        home.writeFile(u"Config.ini"_s, kOneBook);
        const Answers a = validAnswers(engine);
        auto drop = qScopeGuard([&] { dropDatabase(engine, a[u"edtDatabase"_s]); });
        RecordingMessageService msgs;
        answerWizard(msgs, a, nullptr);
        const QString broken = u"INSERT INTO tabNoSuchTable (x) VALUES (1)"_s;
        TFrmBook d(nullptr, store());
        // Replaces the dialog's creation step with TFrmBookMsg::createBook plus a hook that edits
        // the statement list. The broken insert goes in at the middle index (with 40 statements,
        // at index 20), so part of the book has already been built when it fails.
        d.setCreation([&](QWidget *parent, const QStringList &codes, const TFrmBook::LineWriter &writeLine) {
            return TFrmBookMsg::createBook(parent, codes, writeLine,
                                           [&](QList<BookCreation::Statement> &list) {
                                               list.insert(list.size() / 2, {broken, {}});
                                           });
        });
        triggerNew(d);
        // One message titled Sql语句执行错误 that shows the failing statement.
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, u"Sql语句执行错误"_s);
        QVERIFY(msgs.shown[0].text.contains(broken));
        QVERIFY(msgs.shown[0].text.contains(u"没有登记"_s));
        QCOMPARE(home.readFile(u"Config.ini"_s), kOneBook);
        QCOMPARE(list(d)->topLevelItemCount(), 1);
        // The half-built database is gone, no password was stored and the wait cursor was
        // restored.
        QVERIFY(!databaseThere(engine, a[u"edtDatabase"_s]));
        QVERIFY(!store().read(u"nb"_s));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The database is complete but its line cannot be written: the database goes again.
    void unwritableLineTakesTheDatabaseAway_data() { newBookOnBothEngines_data(); }
    void unwritableLineTakesTheDatabaseAway() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        home.writeFile(u"Config.ini"_s, kOneBook);
        Answers a = validAnswers(engine);
        // The database is created in full, but appending the line fails, and the database must
        // then be removed again.
        a[u"edtCompany"_s] = u"公司😀"_s; // GBK cannot hold it: Config.ini refuses the line
        auto drop = qScopeGuard([&] { dropDatabase(engine, a[u"edtDatabase"_s]); });
        RecordingMessageService msgs;
        answerWizard(msgs, a, nullptr);
        TFrmBook d(nullptr, store());
        triggerNew(d);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].icon, QMessageBox::Critical);
        QVERIFY(msgs.shown[0].text.contains(u"帐套配置文件"_s));
        QCOMPARE(home.readFile(u"Config.ini"_s), kOneBook);
        // Config.ini is unchanged and the database is gone, after one critical message that
        // mentions the configuration file.
        QVERIFY(!databaseThere(engine, a[u"edtDatabase"_s]));
    }

    // With 新建帐套文件 cleared an existing database is registered as it is.
    void existingDatabaseIsRegistered_data() { newBookOnBothEngines_data(); }
    void existingDatabaseIsRegistered() {
        QFETCH(QString, engine);
        // A real book with a marker row and a known identity, so registering it can be shown to
        // leave its contents alone.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(book.dm()->ExecCom2(u"INSERT INTO tabProduct (ProductNO) VALUES ('KEEP')"_s, 0));
        QString id;
        QVERIFY(BookIdentity(*book.dm()).read(&id));
        book.home().writeFile(u"Config.ini"_s, kOneBook);
        Answers a = validAnswers(engine);
        a[u"chkNewDB"_s] = u"0"_s;
        a[u"edtDatabase"_s] = book.dbName();
        // Registering opens the existing database, so the real test password is needed here.
        if (engine == u"postgres"_s)
            a[u"edtPassword"_s] = testsupport::pgPassword();
        RecordingMessageService msgs;
        answerWizard(msgs, a, nullptr);
        TFrmBook d(nullptr, store());
        triggerNew(d);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(list(d)->topLevelItemCount(), 2);
        // The new line points at the existing database by name.
        QVERIFY(
            book.home().readFile(u"Config.ini"_s).contains(QString(u"svrDB="_s + book.dbName()).toUtf8()));
        // Untouched: its data, its administrator and its identity as they were.
        QVERIFY(book.dm()->ExecCom2(u"SELECT COUNT(*) FROM tabProduct WHERE ProductNO = 'KEEP'"_s, 1));
        QVERIFY(book.dm()->qryCom2().next());
        QCOMPARE(book.dm()->qryCom2().value(0).toInt(), 1);
        book.dm()->qryCom2().finish();
        QString after;
        QVERIFY(BookIdentity(*book.dm()).read(&after));
        // The identity read afterwards equals the one read before, so registering did not recreate
        // the book.
        QCOMPARE(after, id);
    }

    void cancelledWizardChangesNothing() {
        testsupport::ScratchHome home;
        home.writeFile(u"Config.ini"_s, kOneBook);
        RecordingMessageService msgs;
        const Answers a = validAnswers(u"sqlite"_s);
        msgs.onDialog<TFrmBookMsg>([a](TFrmBookMsg &d) {
            fill(d, a);
            d.btnNext->click();
            d.btnNext->click();
            // Cancelled on page 2, after page checks have passed: nothing is shown or written, and
            // no book file is created.
            d.btnCancel->click();
            return d.result();
        });
        TFrmBook d(nullptr, store());
        triggerNew(d);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(home.readFile(u"Config.ini"_s), kOneBook);
        QVERIFY(!QFile::exists(TdmPublic::bookFilePath(a[u"edtDatabase"_s])));
    }
};

// QTEST_MAIN because the wizard and the book dialog are widgets and need a QApplication.
QTEST_MAIN(TestFrmBookMsg)
#include "tst_frmbookmsg.moc"
