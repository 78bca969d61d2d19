// The product registry at size: opening the list over 100,000 products and importing a
// 10,000-row workbook, with wall time and peak memory, on SQLite and (when SD_TEST_PG_HOST names
// a server) on PostgreSQL twice: over loopback and through the latency proxy with a 1 ms round
// trip, the proxy's round-trip count beside the time. Targets at 1 ms: registry open under
// 1.5 s, import under 2 s. Prints its figures; not a test.
#include "testbook.h"

#include "benchnetwork.h"
#include "listgrid.h"
#include "messageservice.h"
#include "productimport.h"
#include "tfrm_product.h"
#include "xlsxbook.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100000;
constexpr int kImportRows = 10000;

// This process's CPU time: beside the wall time it tells a slow machine from a slow program.
qint64 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// 100,000 products in one statement, so that filling the book costs no round trip a row.
bool fillProducts(TdmPublic &dm, int n) {
    const QString numbers =
        dm.isPostgres()
            ? u"SELECT i, 'B' || lpad(i::text, 13, '0') AS no FROM generate_series(0, ? - 1) AS g(i)"_s
            : u"WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < ?) "
              u"SELECT i, printf('B%013d', i) AS no FROM c"_s;
    QSqlQuery q = dm.storeQuery();
    return dm.run(q,
                  u"INSERT INTO tabProduct (ProductNO, ProductName, typeNO, ColorText, dNumber, specs, ply, "
                  u"chishu, sellPrice, CUnit, indate) SELECT n.no, '线轴' || n.i, 'Y01', '红', '8', '10mm', "
                  u"'0.5', 100, 12.5, '上海厂', ? FROM ("_s +
                      numbers + u") AS n"_s,
                  {QDate::currentDate(), n});
}

bool writeWorkbook(const QString &path, QTextStream &out) {
    XlsxBook xb(path);
    xb.addSheet(u"Sheet1"_s);
    const QStringList head = {u"条码"_s, u"产品名称"_s, u"样号"_s, u"地色"_s, u"道数"_s,
                              u"规格"_s, u"厚度"_s,     u"尺数"_s, u"价格"_s, u"生产厂家"_s};
    for (int c = 0; c < head.size(); ++c)
        xb.writeText(0, c, head[c]);
    for (int r = 1; r <= kImportRows; ++r) {
        xb.writeNumber(r, 0, r);
        xb.writeText(r, 1, QStringLiteral("线轴%1").arg(r));
        xb.writeText(r, 2, u"Y01"_s);
        xb.writeText(r, 3, u"红"_s);
        xb.writeText(r, 4, u"8"_s);
        xb.writeText(r, 5, u"10mm"_s);
        xb.writeText(r, 6, u"0.5"_s);
        xb.writeNumber(r, 7, 100);
        xb.writeNumber(r, 8, 12.5);
        xb.writeText(r, 9, u"上海厂"_s);
    }
    if (!xb.close()) {
        out << "workbook: " << xb.error() << "\n";
        return false;
    }
    return true;
}

QString roundTrips(const LatencyProxy *proxy) {
    return proxy ? QStringLiteral("%1 round trips").arg(proxy->roundTrips()) : u"round trips not counted"_s;
}

void registryOpen(const QString &engine, const QString &network, LatencyProxy *proxy, QTextStream &out) {
    TestBook book(engine);
    if (!book.ok()) {
        out << "book: " << book.error() << "\n";
        return;
    }
    RecordingMessageService messages;
    if (!fillProducts(*book.dm(), kProducts)) {
        out << "filling the book failed: " << book.dm()->lastError() << "\n";
        return;
    }
    const long before = peakMb();
    if (proxy)
        proxy->resetRoundTrips();
    const qint64 cpu = cpuMs();
    QElapsedTimer t;
    t.start();
    TFrm_Product w(book.context());
    w.resize(1366, 768);
    w.show();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    out << "registry open, " << w.grid()->model()->sourceRowCount() << " products (" << engine << ", "
        << network << "): " << ms << " ms (cpu " << cpuMs() - cpu << " ms), " << roundTrips(proxy)
        << " (target < 1500 ms at rtt 1 ms); "
        << "peak memory " << peakMb() << " MiB (+" << (peakMb() - before) << " MiB)\n";
    out.flush();
}

void importWorkbook(const QString &engine, const QString &network, LatencyProxy *proxy, const QString &path,
                    QTextStream &out) {
    TestBook book(engine);
    if (!book.ok()) {
        out << "book: " << book.error() << "\n";
        return;
    }
    RecordingMessageService messages;
    const long before = peakMb();
    if (proxy)
        proxy->resetRoundTrips();
    const qint64 cpu = cpuMs();
    QElapsedTimer t;
    t.start();
    const auto r = ProductImport(*book.dm()).importFile(path);
    const qint64 ms = t.elapsed();
    out << "import of " << kImportRows << " rows (" << engine << ", " << network << "): " << r.inserted
        << " inserted in " << ms << " ms (cpu " << cpuMs() - cpu << " ms), " << roundTrips(proxy)
        << " (target < 2000 ms at rtt 1 ms); "
        << "peak memory " << peakMb() << " MiB (+" << (peakMb() - before) << " MiB)\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // An argument names the one engine to run ("sqlite" or "postgres"); without one, every engine.
    QStringList engines = benchEngines();
    if (argc > 1)
        engines = {QString::fromLocal8Bit(argv[1])};

    QTemporaryDir dir;
    const QString workbook = dir.filePath(u"bench.xlsx"_s);
    if (!writeWorkbook(workbook, out))
        return 1;

    for (const QString &engine : std::as_const(engines)) {
        auto run = [&](const QString &network, LatencyProxy *proxy) {
            registryOpen(engine, network, proxy, out);
            importWorkbook(engine, network, proxy, workbook, out);
        };
        if (engine == u"postgres")
            forEachNetwork(run);
        else
            run(u"embedded"_s, nullptr);
    }
    return 0;
}
