// The handheld's page end to end in Debian's chromium (headless, 412 x 915): browser.mjs signs
// in, scans by keyboard, reloads, sends, cuts the server mid-send and resends; this test made
// the book and checks the holding area and the archive afterwards.
#include "scanfixture.h"
#include "uploadarchive.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace scanfixture;

class TestScanServeBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scanSendCutResend_data();
    void scanSendCutResend();
};

void TestScanServeBrowser::scanSendCutResend_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testsupport::engines())
        QTest::newRow(qPrintable(e)) << e;
}

void TestScanServeBrowser::scanSendCutResend() {
    QFETCH(QString, engine);
    const QString chromium = qEnvironmentVariable("CHROMIUM", u"/usr/bin/chromium"_s);
    const QString nodeModules = qEnvironmentVariable("SCANSERVE_NODE_MODULES");
    if (!QFileInfo::exists(chromium))
        QSKIP("no chromium (scripts/deps.sh installs it)");
    if (!QFileInfo::exists(nodeModules + u"/playwright-core/package.json"_s))
        QSKIP("no playwright-core in the build folder (the target scanserve_playwright installs it)");

    TestBook book(engine);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QTemporaryDir config;
    QVERIFY(seed(book));
    QVERIFY(configure(book, config.path() + u'/'));
    // Half of the first batch is registered; two items for the stocktake, one here, one away.
    QVERIFY(exec(book, u"INSERT INTO tabProduct (ProductNO, ProductName, indate) VALUES "
                       "('E2E-0001', '线轴', '2026-03-01'), ('E2E-0002', '线轴', '2026-03-01'), "
                       "('STK-HERE', '红线轴', '2026-03-01'), ('STK-AWAY', '蓝线轴', '2026-03-01')"_s));
    QVERIFY(exec(book,
                 u"INSERT INTO tabStorage (BarRecNo, PlaceID, CurDate) SELECT 'STK-HERE', ID, '2026-03-02' "
                 "FROM tabPlace WHERE PlaceNo = 'W9'"_s));
    QVERIFY(exec(book,
                 u"INSERT INTO tabStorage (BarRecNo, PlaceID, CurDate) SELECT 'STK-AWAY', ID, '2026-03-02' "
                 "FROM tabPlace WHERE PlaceNo = 'W8'"_s));

    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"STOCKDESK_HOME"_s, book.home().path());
    env.insert(u"XDG_CONFIG_HOME"_s, config.path() + u'/');
    env.insert(u"SCANSERVE_BIN"_s, testsupport::binDir() + u"/scanserve"_s);
    env.insert(u"SCANSERVE_SHOTS"_s, u"/tmp/scanserve-shots/"_s + engine);
    env.insert(u"CHROMIUM"_s, chromium);
    env.insert(u"NODE_PATH"_s, nodeModules);
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(QFileInfo(nodeModules).absolutePath());
    // The script is run from the folder that holds node_modules, so that its import finds them.
    const QString script = QFileInfo(nodeModules).absolutePath() + u"/browser.mjs"_s;
    QFile::remove(script);
    QVERIFY(QFile::copy(testsupport::sourceDir() + u"/tests/scanserve/browser.mjs"_s, script));
    node.start(u"node"_s, {script});
    QVERIFY(node.waitForStarted(10000));
    const bool ended = node.waitForFinished(300000);
    const QString out = QString::fromUtf8(node.readAllStandardOutput());
    const QString err = QString::fromUtf8(node.readAllStandardError());
    if (!ended)
        node.kill();
    QVERIFY2(ended && node.exitCode() == 0, qPrintable(out + err));
    QVERIFY2(out.contains(u"RESULT "_s), qPrintable(out + err));

    // 100 + 30 barcodes, each held once.
    const QStringList h = held(book);
    QCOMPARE(h.size(), 130);
    QCOMPARE(QSet<QString>(h.begin(), h.end()).size(), 130);
    QVERIFY(h.contains(u"E2E-0001"_s) && h.contains(u"E2E-0100"_s) && h.contains(u"CUT-030"_s));
    QVERIFY(!h.contains(u"UNDO-ME"_s));
    QVERIFY(!h.contains(u"STK-HERE"_s));

    // Two archived scan files: the resend after the cut archived nothing again.
    UploadArchive archive(book.home().path() + u"Uploads/"_s);
    QList<UploadArchive::Entry> entries;
    QVERIFY(archive.list(&entries));
    QCOMPARE(entries.size(), 2);
    QList<int> lines;
    for (const UploadArchive::Entry &e : entries) {
        QCOMPARE(e.user, u"clerk"_s);
        QVERIFY2(e.source.contains(u"PDA-E2E"_s), qPrintable(e.source));
        lines << e.lines;
    }
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, (QList<int>{30, 100}));
}

QTEST_GUILESS_MAIN(TestScanServeBrowser)
#include "tst_scanserve_browser.moc"
