// The creation wizard's checks of what it is given and what it finds, on both engines: a database
// that is not a book is not registered, leftovers of a killed creation are offered for removal,
// the temporary name is not a book's, and a new book's administrator holds every command.
#include "bookcreation.h"
#include "connectionstring.h"
#include "demobook.h"
#include "dmpublic.h"
#include "logincheck.h"
#include "messageservice.h"
#include "schema.h"
#include "testbook.h"
#include "tfrmbookmsg.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString uniqueName() {
    static QAtomicInt serial;
    return u"sdchk_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
}

// The wizard's first three pages filled in, standing on the server page.
void fillToServerPage(TFrmBookMsg &d, const QString &engine, const QString &database, bool newDatabase) {
    d.edtBookNo->setText(u"nb"_s);
    d.edtCompany->setText(u"新公司"_s);
    d.btnNext->click();
    d.edtAdmin->setText(u"Boss"_s);
    d.edtAdminPwd->setText(u"pw"_s);
    d.edtAdminPwdChk->setText(u"pw"_s);
    d.btnNext->click();
    if (engine == u"postgres"_s) {
        d.edtServer->setText(testsupport::pgServer());
        d.edtUser->setText(testsupport::pgUser());
        d.edtPassword->setText(testsupport::pgPassword());
    } else {
        d.edtServer->setText(u"."_s);
        d.edtUser->setText(u"sa"_s);
    }
    d.edtDatabase->setText(database);
    d.chkNewDB->setChecked(newDatabase);
}

NewBook serverOf(const QString &engine) {
    NewBook b;
    if (engine == u"postgres"_s) {
        b.server = testsupport::pgServer();
        b.user = testsupport::pgUser();
        b.password = testsupport::pgPassword();
    } else {
        b.server = u"."_s;
        b.user = u"sa"_s;
    }
    return b;
}

bool serverExec(const QString &sql) {
    TdmPublic dm;
    dm.ConnString = serverOf(u"postgres"_s).serverConnString();
    return dm.OpenMaster() && dm.ExecLocal(sql, 0);
}

void dropDatabase(const QString &engine, const QString &name) {
    if (engine != u"postgres"_s)
        return;
    TdmPublic dm;
    dm.ConnString = serverOf(engine).serverConnString();
    if (dm.OpenMaster())
        Schema::dropDatabase(&dm, name);
}

} // namespace

class TestBookWizardChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With 新建帐套文件 cleared, a database without the book's tables (or with only some of them)
    // is refused with what is wrong; a whole book passes.
    void registersOnlyABook_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        for (const QString &e : testsupport::engines()) {
            QTest::addRow("%s: empty", qPrintable(e)) << e << u"empty"_s << u"不是帐套数据库"_s;
            QTest::addRow("%s: other tables", qPrintable(e)) << e << u"other"_s << u"不是帐套数据库"_s;
            QTest::addRow("%s: part of a book", qPrintable(e))
                << e << u"part"_s << u"缺少帐套的数据表 tabOrder"_s;
            QTest::addRow("%s: a book", qPrintable(e)) << e << u"book"_s << QString();
        }
    }
    void registersOnlyABook() {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QString name = book.dbName();
        if (kind != u"book"_s) {
            // Another database beside the book, of the kind the row names.
            name = uniqueName();
            NewBook b = serverOf(engine);
            b.database = name;
            if (engine == u"postgres"_s)
                QVERIFY(serverExec(u"CREATE DATABASE "_s + name));
            TdmPublic other;
            QVERIFY(other.ConnectDB(b.bookConnString()));
            if (kind == u"other"_s)
                QVERIFY(other.ExecCom2(u"CREATE TABLE notes (x integer)"_s, 0));
            if (kind == u"part"_s) {
                QVERIFY(Schema::create(&other));
                QVERIFY(other.ExecCom2(u"DROP TABLE tabOrder"_s, 0));
            }
            if (kind == u"empty"_s && engine == u"sqlite"_s)
                QVERIFY(other.ExecCom2(u"PRAGMA user_version = 1"_s, 0)); // a database file, nothing in it
        }
        auto drop = qScopeGuard([&] {
            if (name != book.dbName())
                dropDatabase(engine, name);
        });
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        fillToServerPage(d, engine, name, false);
        d.btnNext->click();
        if (refusal.isEmpty()) {
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
            QCOMPARE(d.page(), 3);
        } else {
            QCOMPARE(msgs.shown.size(), 1);
            QVERIFY2(msgs.shown[0].text.contains(refusal), qPrintable(msgs.shown[0].text));
            QVERIFY2(msgs.shown[0].text.contains(name), qPrintable(msgs.shown[0].text));
            QCOMPARE(d.page(), 2);
        }
    }

    // The name a book is built under until complete is no book's name.
    void temporaryNameRefused() {
        RecordingMessageService msgs;
        TFrmBookMsg d({});
        fillToServerPage(d, u"sqlite"_s, BookCreation::temporaryPrefix() + u"abc"_s, true);
        d.btnNext->click();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.contains(BookCreation::temporaryPrefix()));
        QCOMPARE(d.page(), 2);
    }

    // A creation's leftover is offered for removal on the server page: 是 removes it, 否 keeps it.
    void leftoversOffered_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("remove");
        for (const QString &e : testsupport::engines()) {
            QTest::addRow("%s: yes", qPrintable(e)) << e << true;
            QTest::addRow("%s: no", qPrintable(e)) << e << false;
        }
    }
    void leftoversOffered() {
        QFETCH(QString, engine);
        QFETCH(bool, remove);
        testsupport::ScratchHome home;
        QString leftover;
        if (engine == u"postgres"_s) {
            leftover = BookCreation::temporaryPrefix() + u"w"_s +
                       QString::number(QCoreApplication::applicationPid());
            QVERIFY(serverExec(u"CREATE DATABASE "_s + leftover));
            QVERIFY(
                serverExec(u"COMMENT ON DATABASE "_s + leftover + u" IS 'stockdesk incomplete book kb'"_s));
        } else {
            leftover = u"kb.creating-AbC123.sqlite"_s;
            home.writeFile(u"Books/"_s + leftover, QByteArray());
        }
        auto drop = qScopeGuard([&] { dropDatabase(engine, leftover); });
        RecordingMessageService msgs;
        msgs.answers << (remove ? QMessageBox::Yes : QMessageBox::No);
        TFrmBookMsg d({});
        fillToServerPage(d, engine, uniqueName(), true);
        d.btnNext->click();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown[0].text.contains(leftover), qPrintable(msgs.shown[0].text));
        QCOMPARE(d.page(), 3); // the question does not stop the wizard
        TdmPublic dm;
        BookCreation creation(dm);
        QStringList still;
        QVERIFY(creation.leftovers(serverOf(engine), &still));
        QCOMPARE(still.contains(leftover), !remove);
    }

    // A book made by the wizard: its administrator holds every command code, as the demo book's.
    void administratorHoldsEveryCommand_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void administratorHoldsEveryCommand() {
        QFETCH(QString, engine);
        testsupport::ScratchHome home;
        const QString name = uniqueName();
        auto drop = qScopeGuard([&] { dropDatabase(engine, name); });
        RecordingMessageService msgs;
        msgs.onDialog<TFrmBookMsg>([&](TFrmBookMsg &d) {
            fillToServerPage(d, engine, name, true);
            d.btnNext->click();
            d.btnNext->click();
            d.btnNext->click(); // 创建帐套
            return d.result();
        });
        QVERIFY(TFrmBookMsg::createBook(nullptr, {},
                                        [](const RecBook &, const QString &, QString *) { return true; }));
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        NewBook b = serverOf(engine);
        b.database = name;
        TdmPublic dm;
        QVERIFY(dm.ConnectDB(b.bookConnString()));
        const LoginCheck::Result login = LoginCheck::check(dm, u"boss"_s, u"pw"_s);
        QVERIFY2(login.ok, qPrintable(login.error));
        QCOMPARE(login.qx, DemoBook::everyCommandCode());
        QVERIFY(login.qx.contains(u"105,"_s));
    }
};

QTEST_MAIN(TestBookWizardChecks)
#include "tst_bookwizardchecks.moc"
