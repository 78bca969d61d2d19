// The scan server as a process on a real book: who may in, what is refused, and a batch held
// once however often it is sent, across a restart too.
#include "scanfixture.h"
#include "uploadarchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace scanfixture;

namespace {

// An unparsable or non-object body gives an empty object, so value() lookups on it yield defaults.
QJsonObject json(const Reply &r) {
    return QJsonDocument::fromJson(r.body).object();
}

// Builds the compact JSON body for POST /api/scans. The tests treat a repeated key as a resend of
// the same batch.
QByteArray batch(const QString &key, qint64 place, const QStringList &codes) {
    return QJsonDocument(QJsonObject{{u"key"_s, key},
                                     {u"place"_s, place},
                                     {u"purpose"_s, u"导入条码"_s},
                                     {u"device"_s, u"PDA-7"_s},
                                     {u"codes"_s, QJsonArray::fromStringList(codes)}})
        .toJson(QJsonDocument::Compact);
}

// Reads the archive under the book's Uploads folder. The result of list() is ignored, so an
// unreadable archive looks empty.
QList<UploadArchive::Entry> archived(TestBook &book) {
    UploadArchive archive(book.home().path() + u"Uploads/"_s);
    QList<UploadArchive::Entry> entries;
    archive.list(&entries);
    return entries;
}

} // namespace

// Starts a real scanserve process per test over a seeded book and talks to it through raw HTTP via
// scanfixture.
class TestScanServe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Data functions supply the rows for the test of the same name. batchHeldOnce and
    // checkAndLookUp run once for each engine that testsupport::engines() returns.
    void apiNeedsSession_data();
    void apiNeedsSession();
    void wrongPasswordSlowsAddress();
    void changeNeedsToken_data();
    void changeNeedsToken();
    void permissions_data();
    void permissions();
    void staticFilesOnly_data();
    void staticFilesOnly();
    void largeBodyRefused();
    void batchHeldOnce_data() { addEngines(); }
    void batchHeldOnce();
    void checkAndLookUp_data() { addEngines(); }
    void checkAndLookUp();
    void stopsOnTerm();
    void tlsCookieSecure();

private:
    // Rows are named after the engine, so a failure shows which database it came from.
    static void addEngines() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    // A book (of the row's engine, SQLite without rows) with its server running.
    bool open(const QString &engine = u"sqlite"_s);

    // This folder serves as XDG_CONFIG_HOME for the server and holds the file password store
    // written by configure().
    std::unique_ptr<QTemporaryDir> config_;
    // The server holds a reference to this book, so server_ must be released first.
    std::unique_ptr<TestBook> book_;
    std::unique_ptr<Server> server_;
    // ID of warehouse W9, as returned by seed(); 0 means seeding failed.
    qint64 place_ = 0;
};

// QtTest calls init before every test function and every data row, so each gets a fresh config
// folder.
void TestScanServe::init() {
    config_ = std::make_unique<QTemporaryDir>();
}

// Stops the server before dropping the book it works on, then removes the config folder.
void TestScanServe::cleanup() {
    server_.reset();
    book_.reset();
    config_.reset();
}

// Seeds the accounts and warehouses, writes Config.ini, then starts the server. A failure logs the
// book's error or the server's stderr and returns false.
bool TestScanServe::open(const QString &engine) {
    book_ = std::make_unique<TestBook>(engine);
    if (!book_->ok()) {
        qWarning("%s", qPrintable(book_->error()));
        return false;
    }
    place_ = seed(*book_);
    // seed() returns 0 on failure, so the configure() step is skipped in that case.
    if (!place_ || !configure(*book_, config_->path() + u'/'))
        return false;
    server_ = std::make_unique<Server>(*book_, config_->path() + u'/');
    if (!server_->start()) {
        qWarning("%s", qPrintable(server_->log()));
        return false;
    }
    return true;
}

// Every /api/ path, whether it exists or not, answers 401 without a session, and so with a
// cookie the server never gave.
void TestScanServe::apiNeedsSession_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // Each row pairs a method with a path, including a path that does not exist and a method that
    // the scans path does not take.
    QTest::newRow("session") << QByteArray("GET") << QByteArray("/api/session");
    QTest::newRow("places") << QByteArray("GET") << QByteArray("/api/places");
    QTest::newRow("check") << QByteArray("GET") << QByteArray("/api/check?code=A1&place=1");
    QTest::newRow("item") << QByteArray("GET") << QByteArray("/api/item?code=A1");
    QTest::newRow("scans") << QByteArray("POST") << QByteArray("/api/scans");
    QTest::newRow("signout") << QByteArray("POST") << QByteArray("/api/signout");
    QTest::newRow("no such path") << QByteArray("GET") << QByteArray("/api/nothing/here");
    QTest::newRow("no such change") << QByteArray("DELETE") << QByteArray("/api/scans");
}

// The POST rows carry a valid batch, so a 401 can only come from the missing session and not from
// a bad body.
void TestScanServe::apiNeedsSession() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QVERIFY(open());
    const QByteArray body = method == "POST" ? batch(u"k-000000001"_s, place_, {u"A1"_s}) : QByteArray();
    Reply r = http(server_->port(), method, path, body);
    QCOMPARE(r.status, 401);
    // A well-formed but never issued sid of 64 'a' characters must fare no better than no cookie.
    r = http(server_->port(), method, path, body, {"Cookie: sid=" + QByteArray(64, 'a')});
    QCOMPARE(r.status, 401);
    QCOMPARE(held(*book_), QStringList());
}

// A wrong password is refused, and the next attempt from that address waits, even with the
// right password; once the pause is over the right password lets the account in with a cookie
// scripts cannot read and other sites cannot send.
void TestScanServe::wrongPasswordSlowsAddress() {
    // The expected sequence: a wrong password gives 401, the right one at once gives 429 with
    // Retry-After of at least 1 second, and after about 1.1 seconds it gives 200.
    QVERIFY(open());
    Reply r = signIn(server_->port(), u"clerk"_s, u"wrong"_s);
    QCOMPARE(r.status, 401);
    QVERIFY(r.header("Set-Cookie").isEmpty());
    r = signIn(server_->port(), u"clerk"_s, u"secret"_s);
    QCOMPARE(r.status, 429);
    QVERIFY(r.header("Retry-After").toInt() >= 1);
    QVERIFY(r.header("Set-Cookie").isEmpty());
    // 1100 ms is just past the one-second pause announced by Retry-After.
    QThread::msleep(1100);
    Client c;
    r = signIn(server_->port(), u"clerk"_s, u"secret"_s, &c);
    QCOMPARE(r.status, 200);
    const QByteArray cookie = r.header("Set-Cookie");
    QVERIFY2(cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict"), cookie.constData());
    // The server runs plain HTTP here, so the cookie must lack Secure.
    QVERIFY2(!cookie.contains("Secure"), "plain HTTP cannot keep a Secure cookie");
    // A GET is sent without the CSRF header (headers(false)); reading needs only the cookie.
    QCOMPARE(http(server_->port(), "GET", "/api/session", {}, c.headers(false)).status, 200);
    // Two failures in a row double the pause.
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"bad1"_s).status, 401);
    QThread::msleep(1100);
    // bad2 comes after the first pause has passed, so it is refused as a wrong password (401), not
    // as too early (429).
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"bad2"_s).status, 401);
    QThread::msleep(1100);
    // After the second failure the pause is about two seconds, so 1.1 seconds later even the right
    // password still gets 429.
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s).status, 429);
    // Terminating first lets log() collect the full stderr. The failure count reads 2, for bad1
    // and bad2 only.
    QCOMPARE(server_->terminate(), 0);
    QVERIFY(server_->log().contains(u"登录失败：用户 clerk，地址 127.0.0.1（第 2 次）"_s));
}

// A change without the session's token, or with another one, is refused and holds nothing.
void TestScanServe::changeNeedsToken_data() {
    // Tokens tested: none at all, 64 characters of '0', and a two-character one.
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("wrong") << QByteArray(64, '0');
    QTest::newRow("cut short") << QByteArray("ab");
}

void TestScanServe::changeNeedsToken() {
    QFETCH(QByteArray, token);
    QVERIFY(open());
    Client c;
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s, &c).status, 200);
    QList<QByteArray> headers{"Cookie: " + c.cookie};
    // The "missing" row sends no X-CSRF-Token header at all, rather than an empty one.
    if (!token.isEmpty())
        headers << "X-CSRF-Token: " + token;
    Reply r =
        http(server_->port(), "POST", "/api/scans", batch(u"k-000000001"_s, place_, {u"A1"_s}), headers);
    QCOMPARE(r.status, 403);
    QCOMPARE(held(*book_), QStringList());
    QVERIFY(archived(*book_).isEmpty());
    // The same with the token is taken.
    r = http(server_->port(), "POST", "/api/scans", batch(u"k-000000001"_s, place_, {u"A1"_s}), c.headers());
    QCOMPARE(r.status, 200);
    QCOMPARE(held(*book_), QStringList{u"A1"_s});
}

// The permission codes of the desk: scanning needs the import's, the lookup the item history's.
void TestScanServe::permissions_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("scan");
    QTest::addColumn<int>("lookUp");
    // Matches seed(): clerk has codes 301 and 410, scanner only 301, viewer only 410.
    QTest::newRow("both") << u"clerk"_s << u"secret"_s << 200 << 200;
    QTest::newRow("scan only") << u"scanner"_s << u"scan"_s << 200 << 403;
    QTest::newRow("look-up only") << u"viewer"_s << u"view"_s << 403 << 200;
}

void TestScanServe::permissions() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, scan);
    QFETCH(int, lookUp);
    QVERIFY(open());
    Client c;
    Reply r = signIn(server_->port(), account, password, &c);
    QCOMPARE(r.status, 200);
    // The sign-in reply reports both rights up front, in line with the statuses checked below.
    QCOMPARE(json(r).value(u"mayScan"_s).toBool(), scan == 200);
    QCOMPARE(json(r).value(u"mayLookUp"_s).toBool(), lookUp == 200);
    // The check endpoint follows the scan right, not the lookup right.
    QCOMPARE(http(server_->port(), "GET", "/api/check?code=A1&place=1", {}, c.headers()).status, scan);
    QCOMPARE(
        http(server_->port(), "POST", "/api/scans", batch(u"k-000000002"_s, place_, {u"A1"_s}), c.headers())
            .status,
        scan);
    // Only an account allowed to scan leaves A1 held.
    QCOMPARE(held(*book_), scan == 200 ? QStringList{u"A1"_s} : QStringList());
    QCOMPARE(http(server_->port(), "GET", "/api/item?code=A1", {}, c.headers()).status, lookUp);
}

// Only the page's own files are served; no path climbs out of its folder, however spelled.
void TestScanServe::staticFilesOnly_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("served");
    QTest::newRow("page") << QByteArray("/") << true;
    QTest::newRow("index") << QByteArray("/index.html") << true;
    QTest::newRow("up") << QByteArray("/../Config.ini") << false;
    QTest::newRow("up twice") << QByteArray("/../../bin/scanserve") << false;
    QTest::newRow("up encoded") << QByteArray("/%2e%2e/Config.ini") << false;
    QTest::newRow("slash encoded") << QByteArray("/..%2fConfig.ini") << false;
    QTest::newRow("inside then up") << QByteArray("/index.html/../../Config.ini") << false;
    QTest::newRow("backslash") << QByteArray("/..\\Config.ini") << false;
    // A doubled slash, which some path joins would read as an absolute path.
    QTest::newRow("absolute") << QByteArray("//etc/passwd") << false;
    QTest::newRow("api up") << QByteArray("/api/../index.html") << false;
}

void TestScanServe::staticFilesOnly() {
    QFETCH(QByteArray, path);
    QFETCH(bool, served);
    QVERIFY(open());
    const Reply r = http(server_->port(), "GET", path);
    if (served) {
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("Content-Type").startsWith("text/html"));
        return;
    }
    // 401 is allowed because paths under /api/, such as the "api up" row, need a session first.
    QVERIFY2(r.status == 400 || r.status == 404 || r.status == 401, qPrintable(QString::number(r.status)));
    // The body must contain neither a passwd line ("root:") nor text from the written Config.ini
    // ("b1,").
    QVERIFY(!r.body.contains("root:"));
    QVERIFY(!r.body.contains("b1,"));
}

// A 10 MB body is refused before it is read, signed in or not, and the server does not grow.
void TestScanServe::largeBodyRefused() {
    QVERIFY(open());
    Client c;
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s, &c).status, 200);
    // Resident size is read from /proc before the large bodies, for comparison afterwards.
    const qint64 before = server_->residentKiB();
    QVERIFY(before > 0);
    // 10 MiB of 'x'.
    const QByteArray big(10 * 1024 * 1024, 'x');
    for (int i = 0; i < 3; ++i) {
        // Each round refuses the body both on a signed-in scan post and on the unauthenticated
        // sign-in.
        QCOMPARE(http(server_->port(), "POST", "/api/scans", big, c.headers()).status, 413);
        QCOMPARE(http(server_->port(), "POST", "/api/signin", big).status, 413);
    }
    const qint64 after = server_->residentKiB();
    // Growth must stay under 4096 KiB, well below even one 10 MiB body, so the bodies cannot have
    // been buffered whole.
    QVERIFY2(after - before < 4096, qPrintable(u"grew from %1 KiB to %2 KiB"_s.arg(before).arg(after)));
    QCOMPARE(held(*book_), QStringList());
    // Still serving.
    QCOMPARE(http(server_->port(), "GET", "/api/session", {}, c.headers(false)).status, 200);
}

// A batch is archived with the user and the device, then held; its resend, before and after a
// restart, holds nothing twice and adds nothing to the archive; another batch holds only its
// new barcodes.
void TestScanServe::batchHeldOnce() {
    QFETCH(QString, engine);
    QVERIFY(open(engine));
    // OLD-1 is held before the batch arrives, so the batch must not add it again.
    QVERIFY(exec(*book_, u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('OLD-1', '2026-01-02')"_s));
    Client c;
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s, &c).status, 200);
    // Five codes: B-001 twice, B-002 padded with spaces, B-003, and the already held OLD-1.
    // Trimmed and deduplicated, that leaves 3 new ones: B-001, B-002 and B-003.
    const QStringList codes{u"B-001"_s, u" B-002 "_s, u"B-003"_s, u"OLD-1"_s, u"B-001"_s};
    Reply r =
        http(server_->port(), "POST", "/api/scans", batch(u"key-aaaa-0001"_s, place_, codes), c.headers());
    QCOMPARE(r.status, 200);
    QCOMPARE(json(r).value(u"added"_s).toInt(), 3);
    QCOMPARE(json(r).value(u"replay"_s).toBool(), false);
    const QStringList expected{u"B-001"_s, u"B-002"_s, u"B-003"_s, u"OLD-1"_s};
    // held() sorts by BarRecNo, so the trimmed B-002 sits between B-001 and B-003.
    QCOMPARE(held(*book_), expected);
    QList<UploadArchive::Entry> entries = archived(*book_);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().user, u"clerk"_s);
    QVERIFY2(entries.first().source.contains(u"PDA-7"_s) && entries.first().source.contains(u"九号仓"_s),
             qPrintable(entries.first().source));
    QStringList archivedCodes;
    QString error;
    QVERIFY(UploadArchive::readBarcodes(entries.first(), &archivedCodes, &error));
    // The archive keeps the batch as sent, all five codes including the duplicate and the padded
    // one.
    QCOMPARE(archivedCodes.size(), 5);

    // The resend with the same key reports a replay and repeats the first reply's added count of
    // 3, without a second archive entry.
    r = http(server_->port(), "POST", "/api/scans", batch(u"key-aaaa-0001"_s, place_, codes), c.headers());
    QCOMPARE(r.status, 200);
    QCOMPARE(json(r).value(u"replay"_s).toBool(), true);
    QCOMPARE(json(r).value(u"added"_s).toInt(), 3);
    QCOMPARE(archived(*book_).size(), 1);

    // The keys outlive the process; the sessions do not.
    QCOMPARE(server_->terminate(), 0);
    // start() passes the port learned from the first start, so the restarted server listens where
    // the old cookie was sent.
    QVERIFY(server_->start());
    // The old cookie is refused after the restart, since sessions do not survive it.
    QCOMPARE(http(server_->port(), "GET", "/api/session", {}, c.headers(false)).status, 401);
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s, &c).status, 200);
    r = http(server_->port(), "POST", "/api/scans", batch(u"key-aaaa-0001"_s, place_, codes), c.headers());
    QCOMPARE(r.status, 200);
    // The key is still known after the restart, so this is a replay again.
    QCOMPARE(json(r).value(u"replay"_s).toBool(), true);
    QCOMPARE(archived(*book_).size(), 1);
    QCOMPARE(held(*book_), expected);

    // A new key: B-003 is already held and counts under alreadyHeld, so only B-004 is added.
    r = http(server_->port(), "POST", "/api/scans",
             batch(u"key-bbbb-0002"_s, place_, {u"B-003"_s, u"B-004"_s}), c.headers());
    QCOMPARE(json(r).value(u"added"_s).toInt(), 1);
    QCOMPARE(json(r).value(u"alreadyHeld"_s).toInt(), 1);
    QCOMPARE(archived(*book_).size(), 2);

    // Bad batches: a clear message, nothing held, nothing archived.
    const QByteArray tooLong = batch(u"key-cccc-0003"_s, place_, {u"B-005"_s, QString(51, u'9')});
    r = http(server_->port(), "POST", "/api/scans", tooLong, c.headers());
    QCOMPARE(r.status, 400);
    QVERIFY(json(r).value(u"error"_s).toString().contains(u"无效"_s));
    // 999999 is a place ID that seed() never created.
    r = http(server_->port(), "POST", "/api/scans", batch(u"key-dddd-0004"_s, 999999, {u"B-006"_s}),
             c.headers());
    QCOMPARE(r.status, 400);
    // "short" is refused as a key, unlike the longer keys used above.
    r = http(server_->port(), "POST", "/api/scans", batch(u"short"_s, place_, {u"B-007"_s}), c.headers());
    QCOMPARE(r.status, 400);
    r = http(server_->port(), "POST", "/api/scans", "{not json", c.headers());
    QCOMPARE(r.status, 400);
    // None of the four bad batches archived or held anything: still 2 entries, and 5 held codes
    // (OLD-1 and B-001 to B-004).
    QCOMPARE(archived(*book_).size(), 2);
    QCOMPARE(held(*book_).size(), 5);
}

// A scan checked at once: registered, in stock here or elsewhere, held already; the lookup
// gives the product and where the item is.
void TestScanServe::checkAndLookUp() {
    QFETCH(QString, engine);
    QVERIFY(open(engine));
    // P-1 is stocked in W9, P-2 in W8, and P-3 is only held, not stocked.
    QVERIFY(exec(
        *book_,
        u"INSERT INTO tabProduct (ProductNO, ProductName, indate) VALUES ('P-1', '红线轴', '2026-03-01'), "
        "('P-2', '蓝线轴', '2026-03-01'), ('P-3', '绿线轴', '2026-03-01')"_s));
    QVERIFY(exec(
        *book_,
        u"INSERT INTO tabStorage (BarRecNo, PlaceID, CurDate) SELECT 'P-1', ID, '2026-03-02' FROM tabPlace WHERE PlaceNo = 'W9'"_s));
    QVERIFY(exec(
        *book_,
        u"INSERT INTO tabStorage (BarRecNo, PlaceID, CurDate) SELECT 'P-2', ID, '2026-03-02' FROM tabPlace WHERE PlaceNo = 'W8'"_s));
    QVERIFY(exec(*book_, u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('P-3', '2026-03-03')"_s));
    Client c;
    QCOMPARE(signIn(server_->port(), u"clerk"_s, u"secret"_s, &c).status, 200);

    struct Case {
        QByteArray code;
        bool registered, inStock, here, held;
        QString place;
    };
    // "here" refers to place_, which is W9. "p-1" expects the same answer as "P-1", so codes match
    // regardless of case. P-3 is held but in no warehouse, so its placeName is empty.
    const QList<Case> cases{{"P-1", true, true, true, false, u"九号仓"_s},
                            {"p-1", true, true, true, false, u"九号仓"_s},
                            {"P-2", true, true, false, false, u"八号仓"_s},
                            {"P-3", true, false, false, true, QString()},
                            {"NOPE", false, false, false, false, QString()}};
    for (const Case &k : cases) {
        const Reply r =
            http(server_->port(), "GET", "/api/check?code=" + k.code + "&place=" + QByteArray::number(place_),
                 {}, c.headers());
        QCOMPARE(r.status, 200);
        const QJsonObject o = json(r);
        QVERIFY2(o.value(u"registered"_s).toBool() == k.registered, k.code.constData());
        QVERIFY2(o.value(u"inStock"_s).toBool() == k.inStock, k.code.constData());
        QVERIFY2(o.value(u"here"_s).toBool() == k.here, k.code.constData());
        QVERIFY2(o.value(u"held"_s).toBool() == k.held, k.code.constData());
        QCOMPARE(o.value(u"placeName"_s).toString(), k.place);
    }
    // An empty code is refused outright.
    QCOMPARE(http(server_->port(), "GET", "/api/check?code=&place=1", {}, c.headers()).status, 400);

    Reply r = http(server_->port(), "GET", "/api/item?code=P-2", {}, c.headers());
    QCOMPARE(r.status, 200);
    QJsonObject o = json(r);
    QVERIFY(o.value(u"registered"_s).toBool());
    QCOMPARE(o.value(u"product"_s).toObject().value(u"name"_s).toString(), u"蓝线轴"_s);
    QVERIFY(o.value(u"inStock"_s).toBool());
    QCOMPARE(o.value(u"place"_s).toString(), u"八号仓"_s);
    r = http(server_->port(), "GET", "/api/item?code=NOPE", {}, c.headers());
    QCOMPARE(r.status, 200);
    QVERIFY(!json(r).value(u"registered"_s).toBool());
    // An unregistered code still comes with a non-empty state text.
    QVERIFY(!json(r).value(u"state"_s).toString().isEmpty());
    // The lookup reads only.
    QCOMPARE(held(*book_), QStringList{u"P-3"_s});
}

// SIGTERM ends it cleanly and says so; the log says the page is plain HTTP.
void TestScanServe::stopsOnTerm() {
    QVERIFY(open());
    // terminate() returns the exit code, or -1 when the process did not end normally in time.
    QCOMPARE(server_->terminate(), 0);
    const QString log = server_->log();
    // stderr must announce plain HTTP at start-up and say it stopped at the end.
    QVERIFY2(log.contains(u"明文 HTTP"_s), qPrintable(log));
    QVERIFY2(log.contains(u"已停止"_s), qPrintable(log));
}

// With a certificate it serves HTTPS only, and the session cookie is marked Secure.
void TestScanServe::tlsCookieSecure() {
    if (QStandardPaths::findExecutable(u"openssl"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"curl"_s).isEmpty())
        QSKIP("needs openssl and curl");
    // The book is set up by hand instead of through open(), because start() needs the certificate
    // arguments.
    book_ = std::make_unique<TestBook>(u"sqlite"_s);
    QVERIFY2(book_->ok(), qPrintable(book_->error()));
    QVERIFY(seed(*book_));
    QVERIFY(configure(*book_, config_->path() + u'/'));
    const QString cert = config_->path() + u"/c.pem"_s;
    const QString key = config_->path() + u"/k.pem"_s;
    QCOMPARE(QProcess::execute(u"openssl"_s,
                               {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                                key, u"-out"_s, cert, u"-days"_s, u"1"_s, u"-subj"_s, u"/CN=127.0.0.1"_s}),
             0);
    server_ = std::make_unique<Server>(*book_, config_->path() + u'/');
    QVERIFY2(server_->start({u"--cert"_s, cert, u"--key"_s, key}), qPrintable(server_->log()));
    QProcess curl;
    // -k accepts the self-signed certificate, and -i puts the response headers into stdout for the
    // checks below.
    curl.start(u"curl"_s, {u"-sk"_s, u"-i"_s, u"-H"_s, u"Content-Type: application/json"_s, u"--data"_s,
                           u"{\"account\":\"clerk\",\"password\":\"secret\"}"_s,
                           u"https://127.0.0.1:%1/api/signin"_s.arg(server_->port())});
    QVERIFY(curl.waitForFinished(20000));
    const QString out = QString::fromUtf8(curl.readAllStandardOutput());
    QVERIFY2(out.startsWith(u"HTTP/1.1 200"_s), qPrintable(out));
    // The attributes are checked in this exact order and spelling.
    QVERIFY2(out.contains(u"HttpOnly; SameSite=Strict; Secure"_s), qPrintable(out));
    // Plain HTTP on the same port is not served.
    QCOMPARE(http(server_->port(), "GET", "/").status, 0);
    QCOMPARE(server_->terminate(), 0);
    // With TLS on, the plain HTTP notice must not appear.
    QVERIFY(!server_->log().contains(u"明文 HTTP"_s));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestScanServe)
#include "tst_scanserve.moc"
