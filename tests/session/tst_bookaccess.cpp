// Getting into a book, and what the user is told when it fails: a missing embedded book's file is
// refused (only the shipped demo book is made on first use); a server that refuses the login, one
// that cannot be reached and one that accepts and never answers each get their own words, the
// last within a few seconds while the dialog stays responsive; a database with no tables (or some
// missing) is refused at the login with what is wrong, on both engines.
#include "bookconfig.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "gbk.h"
#include "messageservice.h"
#include "passwordstore.h"
#include "schema.h"
#include "testbook.h"
#include "tfrmbook.h"
#include "tpassdlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A server on loopback that speaks just enough of PostgreSQL's start-up: it declines encryption
// and then either refuses the password (as a server with another password would) or says nothing
// at all (a server that accepts and hangs).
class FakeServer : public QObject {
public:
    enum class Mode { WrongPassword, Silent };
    explicit FakeServer(Mode mode) : mode_(mode) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString connString(const QString &database = u"somebook"_s) const {
        return ConnectionString::build(u"secret"_s, u"clerk"_s, database, u"127.0.0.1:%1"_s.arg(port()));
    }

private:
    void answer(QTcpSocket *s) {
        QByteArray &in = pending_[s];
        in += s->readAll();
        while (in.size() >= 8) {
            const quint32 length = qFromBigEndian<quint32>(in.constData());
            if (quint32(in.size()) < length)
                return;
            const quint32 code = qFromBigEndian<quint32>(in.constData() + 4);
            in.remove(0, int(length));
            if (mode_ == Mode::Silent)
                continue;
            if (code == 80877103 || code == 80877104) { // encryption asked: declined
                s->write("N");
                continue;
            }
            QByteArray fields;
            for (const char *f :
                 {"SFATAL", "VFATAL", "C28P01", "Mpassword authentication failed for user \"clerk\""})
                fields += QByteArray(f) + '\0';
            fields += '\0';
            QByteArray message(1, 'E');
            char len[4];
            qToBigEndian<quint32>(quint32(fields.size() + 4), len);
            message += QByteArray(len, 4) + fields;
            s->write(message);
            s->flush();
            s->disconnectFromHost();
        }
    }

    Mode mode_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

// A FakeServer on a thread of its own, so that it answers also while the test's thread is held
// in a blocking connect.
class ServerThread {
public:
    explicit ServerThread(FakeServer::Mode mode) {
        thread_ = QThread::create([this, mode] {
            FakeServer server(mode);
            QEventLoop loop;
            port_ = server.port();
            loop_ = &loop;
            ready_.release();
            loop.exec();
        });
        thread_->start();
        ready_.acquire();
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
        thread_->wait();
        delete thread_;
    }
    QString connString(const QString &database = u"somebook"_s) const {
        return ConnectionString::build(u"secret"_s, u"clerk"_s, database, u"127.0.0.1:%1"_s.arg(port_));
    }
    QString server() const { return u"127.0.0.1:%1"_s.arg(port_); }

private:
    QThread *thread_ = nullptr;
    QEventLoop *loop_ = nullptr;
    quint16 port_ = 0;
    QSemaphore ready_;
};

// A port nothing listens on.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

void writeConfig(testsupport::ScratchHome &home, const QStringList &lines) {
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += kit::Gbk::encode(l) + "\r\n";
    home.writeFile(u"Config.ini"_s, bytes);
}

bool run(TdmPublic *dm, const QString &sql) {
    QSqlQuery q(dm->database());
    return q.exec(sql);
}

} // namespace

class TestBookAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { passwords_.reset(new QTemporaryDir); }

    void missingEmbeddedBookIsRefused_data();
    void missingEmbeddedBookIsRefused();
    void serverFailuresAreToldApart_data();
    void serverFailuresAreToldApart();
    void silentServerIsGivenUpWhileTheDialogAnswers();
    void bookWithoutTablesIsRefusedAtLogin_data();
    void bookWithoutTablesIsRefusedAtLogin();
    void fileStoreIsNamedInTheDialog();

private:
    PasswordStore fileStore() const {
        return PasswordStore(PasswordStore::Backend::File, passwords_->filePath(u"bookpasswords"_s));
    }
    std::unique_ptr<QTemporaryDir> passwords_;
};

void TestBookAccess::missingEmbeddedBookIsRefused_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("file"); // "none", "empty" (a file of no bytes) or "book" (a table in it)
    QTest::addColumn<bool>("accepted");
    const QString demo =
        u"BookNo=demo,Company=示例公司,StartDate=2026-01-01,svrName=.,svrDB=demo,svrUser=,svrPass=,fsvrDB="_s;
    const QString moved =
        u"BookNo=zb,Company=总部,StartDate=2026-01-01,svrName=.,svrDB=zongbu,svrUser=,svrPass=,fsvrDB="_s;
    const QString posing =
        u"BookNo=demo,Company=总部,StartDate=2026-01-01,svrName=.,svrDB=zongbu,svrUser=,svrPass=,fsvrDB="_s;
    QTest::newRow("a book whose file is gone") << moved << u"none"_s << false;
    QTest::newRow("a file with no tables in its place") << moved << u"empty"_s << false;
    QTest::newRow("the same book, file there") << moved << u"book"_s << true;
    QTest::newRow("the shipped demo line, first use") << demo << u"none"_s << true;
    QTest::newRow("code demo, another database") << posing << u"none"_s << false;
}

void TestBookAccess::missingEmbeddedBookIsRefused() {
    QFETCH(QString, line);
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    testsupport::ScratchHome home;
    writeConfig(home, {line});
    const RecBook book = RecBook::fromLine(line);
    const QString path = TdmPublic::bookFilePath(book.SvrDB);
    if (file != u"none"_s) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        home.writeFile(u"Books/"_s + book.SvrDB + u".sqlite"_s, QByteArray());
    }
    if (file == u"book"_s) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fixture"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"CREATE TABLE tabPower (ID INTEGER PRIMARY KEY, Acct TEXT)"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"fixture"_s);
    }
    const QByteArray before =
        file == u"none"_s ? QByteArray() : home.readFile(u"Books/"_s + book.SvrDB + u".sqlite"_s);
    RecordingMessageService msgs;
    TFrmBook dlg(nullptr, fileStore());
    QCOMPARE(dlg.books().size(), 1);
    dlg.onOk();
    QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
    if (accepted) {
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(dlg.dbName(), book.SvrDB);
        QVERIFY(!dlg.connString().isEmpty());
        return;
    }
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.first().icon, QMessageBox::Critical);
    if (file == u"none"_s)
        QCOMPARE(msgs.lastText(), TFrmBook::missingBookText(book, path));
    else
        QVERIFY2(msgs.lastText().contains(u"不是本系统的帐套"_s), qPrintable(msgs.lastText()));
    QVERIFY(msgs.lastText().contains(QDir::toNativeSeparators(path)));
    QVERIFY(dlg.connString().isEmpty());
    QVERIFY(dlg.dbName().isEmpty());
    // Nothing was made in the file's place, nothing written into it.
    QCOMPARE(QFileInfo::exists(path), file != u"none"_s);
    if (file != u"none"_s)
        QCOMPARE(home.readFile(u"Books/"_s + book.SvrDB + u".sqlite"_s), before);
}

void TestBookAccess::serverFailuresAreToldApart_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words"); // what the user is told first
    QTest::newRow("wrong password") << u"password"_s << u"拒绝登录：用户名“clerk”或口令不对"_s;
    QTest::newRow("nothing listens") << u"closed"_s << u"连接不上数据库服务器"_s;
    QTest::newRow("unknown host") << u"host"_s << u"连接不上数据库服务器"_s;
    if (!testsupport::pgServer().isEmpty())
        QTest::newRow("no such database") << u"database"_s << u"上没有帐套数据库“no_such_book_here”"_s;
}

// Through the data module's connection and its trial connection alike.
void TestBookAccess::serverFailuresAreToldApart() {
    QFETCH(QString, kind);
    QFETCH(QString, words);
    ServerThread refusing(FakeServer::Mode::WrongPassword);
    QString conn;
    if (kind == u"password"_s)
        conn = refusing.connString();
    else if (kind == u"closed"_s)
        conn =
            ConnectionString::build(u"x"_s, u"clerk"_s, u"somebook"_s, u"127.0.0.1:%1"_s.arg(closedPort()));
    else if (kind == u"host"_s)
        conn = ConnectionString::build(u"x"_s, u"clerk"_s, u"somebook"_s, u"no-such-host.invalid"_s);
    else
        conn = ConnectionString::build(testsupport::pgPassword(), testsupport::pgUser(),
                                       u"no_such_book_here"_s, testsupport::pgServer());

    const QString trial = TdmPublic::checkServer(conn);
    QVERIFY2(trial.contains(words), qPrintable(trial));
    TdmPublic dm;
    QVERIFY(!dm.ConnectDB(conn));
    QVERIFY2(dm.lastError().contains(words), qPrintable(dm.lastError()));
    // The other kinds' words are not there: the user can tell which it was.
    for (const QString &other : {u"拒绝登录"_s, u"连接不上"_s, u"没有应答"_s, u"上没有帐套数据库"_s})
        if (!words.contains(other))
            QVERIFY2(!trial.contains(other), qPrintable(trial));
}

void TestBookAccess::silentServerIsGivenUpWhileTheDialogAnswers() {
    testsupport::ScratchHome home;
    ServerThread silent(FakeServer::Mode::Silent);
    const ConnectionString cs = ConnectionString::parse(silent.connString());
    writeConfig(home, {u"BookNo=fz,Company=分厂,StartDate=2026-01-01,svrName=%1,svrDB=somebook,svrUser=clerk,"
                       u"svrPass=secret,fsvrDB="_s.arg(cs.server)});
    RecordingMessageService msgs;
    TFrmBook dlg(nullptr, fileStore());
    dlg.setCheckServers(true); // as at start-up
    dlg.show();
    // While the server is tried the dialog goes on: its timers run, it says what it waits for,
    // and 确定 cannot be pressed a second time.
    int ticks = 0;
    bool waitingShown = false, okLocked = false;
    QTimer ticker;
    ticker.setInterval(200);
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        waitingShown = waitingShown ||
                       (dlg.statusLabel()->isVisible() && dlg.statusLabel()->text().contains(u"正在连接"_s));
        okLocked = okLocked || !dlg.findChild<QPushButton *>(u"btnOk"_s)->isEnabled();
    });
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    dlg.onOk();
    const qint64 took = clock.elapsed();
    ticker.stop();
    QVERIFY2(took < (TdmPublic::kConnectTimeoutSeconds + 3) * 1000, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(waitingShown);
    QVERIFY(okLocked);
    QVERIFY(dlg.result() != QDialog::Accepted);
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY2(msgs.lastText().contains(u"在 %1 秒内没有应答"_s.arg(TdmPublic::kConnectTimeoutSeconds)),
             qPrintable(msgs.lastText()));
    QVERIFY(!dlg.statusLabel()->isVisible());
    QVERIFY(dlg.findChild<QPushButton *>(u"btnOk"_s)->isEnabled());
}

void TestBookAccess::bookWithoutTablesIsRefusedAtLogin_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("dropped"); // empty: every table
    for (const QString &e : testsupport::engines()) {
        QTest::newRow(qPrintable(e + u" no tables"_s)) << e << QStringList();
        QTest::newRow(qPrintable(e + u" accounts missing"_s)) << e << QStringList{u"tabPower"_s};
    }
}

void TestBookAccess::bookWithoutTablesIsRefusedAtLogin() {
    QFETCH(QString, engine);
    QFETCH(QStringList, dropped);
    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    TdmPublic *dm = book.dm();
    dm->DBName = book.dbName();
    const QStringList tables = dropped.isEmpty() ? Schema::tableNames() : dropped;
    for (const QString &t : tables)
        QVERIFY2(run(dm, u"DROP TABLE IF EXISTS "_s + t + (book.isPostgres() ? u" CASCADE"_s : QString())),
                 qPrintable(t));
    // Whatever else the database holds (the book's meta table) does not make it a book.
    RecordingMessageService msgs;
    TPassDlg dlg(dm);
    dlg.edtUser->setText(u"admin"_s);
    dlg.edtPass->clear();
    dlg.btnOk->click();
    QCOMPARE(msgs.shown.size(), 1);
    const QString told = msgs.lastText();
    QVERIFY2(!told.contains(u"无此用户或密码错误"_s), qPrintable(told));
    if (dropped.isEmpty())
        QVERIFY2(told.contains(u"帐套数据库“%1”中没有本系统的任何数据表"_s.arg(book.dbName())),
                 qPrintable(told));
    else
        QVERIFY2(told.contains(u"不完整，缺少数据表：tabPower"_s), qPrintable(told));
    QCOMPARE(msgs.shown.first().icon, QMessageBox::Warning);
    // Not a wrong password: no attempt is used up, and the dialog is still there.
    QCOMPARE(dlg.failures(), 0);
    QVERIFY(dlg.result() != QDialog::Accepted);
}

// Without a secret service the dialog names the file that holds the passwords and who may read it.
void TestBookAccess::fileStoreIsNamedInTheDialog() {
    testsupport::ScratchHome home;
    writeConfig(home, {});
    RecordingMessageService msgs;
    const PasswordStore store = fileStore();
    TFrmBook dlg(nullptr, store);
    QVERIFY(!dlg.storeNotice()->isHidden());
    QVERIFY(dlg.storeNotice()->text().contains(QDir::toNativeSeparators(store.filePath())));
    QVERIFY(dlg.storeNotice()->text().contains(u"0600"_s));
    QCOMPARE(dlg.storeNotice()->text(), store.fallbackNotice());
    QVERIFY(PasswordStore(PasswordStore::Backend::Keychain).fallbackNotice().isEmpty());
}

QTEST_MAIN(TestBookAccess)
#include "tst_bookaccess.moc"
