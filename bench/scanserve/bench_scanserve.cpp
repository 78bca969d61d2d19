// 20 handhelds scanning into one book through scanserve: each signs in, checks 1,000 scans one by
// one as the page does (GET /api/check on a kept-alive connection) and sends them in batches of
// 100 (POST /api/scans). Prints scans a second, p50/p99 a scan and a batch, the server's resident
// memory, on SQLite and on PostgreSQL over loopback and with a 1 ms round trip.
//
//     bench_scanserve [handhelds=20] [scans=1000]
#include "benchnetwork.h"
#include "scanfixture.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// v is taken by value, so sorting leaves the caller's samples as they were. The index is floor(p ×
// size), clamped to the last element: with 1,000 samples, p50 is element 500 and p99 element 990.
// No samples gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One per handheld thread, each written only by its own thread, so no locking is needed until they
// are merged after the joins. Both vectors hold milliseconds; failures counts scans, not requests.
struct Handheld {
    std::vector<double> checks; // ms
    std::vector<double> batches;
    int failures = 0;
};

void runBook(const QString &engine, const QString &network, LatencyProxy *proxy, int handhelds, int scans) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: %s\n", qPrintable(network), qPrintable(book.error()));
        return;
    }
    QTemporaryDir config;
    // place, returned by the seed, is used in every check, every batch and the stock rows below.
    const qint64 place = scanfixture::seed(book);
    scanfixture::configure(book, config.path() + u'/');
    // Every other scanned barcode is registered, every fourth in stock in the warehouse.
    const int total = handhelds * scans;
    // Products are inserted 1,000 indices at a time with a step of 2, so only even global indices
    // are registered. Each code is H followed by the handheld (i / scans, two digits) and the scan
    // (i % scans, five digits): with 1,000 scans, index 1,234 is H01-00234, the code handheld 1
    // checks at its scan 234.
    for (int from = 0; from < total; from += 1000) {
        QStringList products;
        QVariantList values;
        for (int i = from; i < std::min(total, from + 1000); i += 2) {
            products << u"(?, '线轴', '2026-01-01')"_s;
            values << QStringLiteral("H%1-%2")
                          .arg(i / scans, 2, 10, QChar(u'0'))
                          .arg(i % scans, 5, 10, QChar(u'0'));
        }
        scanfixture::exec(book,
                          u"INSERT INTO tabProduct (ProductNO, ProductName, indate) VALUES "_s +
                              products.join(u", "_s),
                          values);
    }
    // Every registered product whose code ends in 0, 4 or 8 is given a stock row at place.
    scanfixture::exec(
        book,
        u"INSERT INTO tabStorage (BarRecNo, PlaceID, CurDate) SELECT ProductNO, ?, '2026-01-02' "
        "FROM tabProduct WHERE ProductNO LIKE 'H%0' OR ProductNO LIKE 'H%4' OR ProductNO LIKE 'H%8'"_s,
        {place});

    scanfixture::Server server(book, config.path() + u'/');
    if (!server.start()) {
        std::printf("%s: scanserve did not start: %s\n", qPrintable(network), qPrintable(server.log()));
        return;
    }
    // The resident size before any load is kept as the idle figure and is the starting point of
    // the peak.
    const qint64 idleKiB = server.residentKiB();
    std::vector<Handheld> results(static_cast<size_t>(handhelds));
    std::vector<std::thread> threads;
    std::atomic<bool> done{false};
    std::atomic<int> signInRetries{0};
    std::atomic<qint64> peakKiB{idleKiB};
    // The sampler is the only writer of peakKiB, so the separate load and store cannot lose a
    // larger value. It keeps sampling until done is set, after every handheld has finished.
    std::thread sampler([&] {
        while (!done) {
            peakKiB = std::max(peakKiB.load(), server.residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    if (proxy)
        proxy->resetRoundTrips();
    // The clock starts before any thread, so sign-ins and retries count toward the total time.
    const auto start = Clock::now();
    for (int h = 0; h < handhelds; ++h) {
        // h is captured by value because the loop variable changes; results and the server are
        // shared by reference.
        threads.emplace_back([&, h] {
            Handheld &me = results[size_t(h)];
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // Twenty first sign-ins wait for each other's password checks.
            client.set_read_timeout(60, 0);
            auto signin =
                client.Post("/api/signin", R"({"account":"clerk","password":"secret","device":"bench"})",
                            "application/json");
            // A connection the server did not take in the rush of twenty is tried again, as the
            // page does; the number of such retries is printed.
            for (int attempt = 0; attempt < 5 && !signin; ++attempt) {
                ++signInRetries;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                signin =
                    client.Post("/api/signin", R"({"account":"clerk","password":"secret","device":"bench"})",
                                "application/json");
            }
            if (!signin || signin->status != 200) {
                std::fprintf(stderr, "sign-in refused: %d\n", signin ? signin->status : -1);
                // A handheld that cannot sign in counts all of its scans as failures and sends
                // nothing.
                me.failures = scans;
                return;
            }
            const std::string setCookie = signin->get_header_value("Set-Cookie");
            // Only the name=value part before the first ';' goes back as the cookie: "sid=abc;
            // HttpOnly" becomes "sid=abc".
            const std::string cookie = setCookie.substr(0, setCookie.find(';'));
            const QJsonObject session =
                QJsonDocument::fromJson(QByteArray::fromStdString(signin->body)).object();
            // The session cookie and the csrf value from the sign-in body are sent together on
            // every later request.
            const httplib::Headers headers{
                {"Cookie", cookie}, {"X-CSRF-Token", session.value(u"csrf"_s).toString().toStdString()}};
            QStringList batch;
            for (int i = 0; i < scans; ++i) {
                const QString code =
                    QStringLiteral("H%1-%2").arg(h, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0'));
                const auto t0 = Clock::now();
                const std::string path =
                    "/api/check?code=" + code.toStdString() + "&place=" + std::to_string(place);
                const auto r = client.Get(path, headers);
                me.checks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                // A failed check is counted, but the code is still added to the batch.
                if (!r || r->status != 200)
                    ++me.failures;
                batch << code;
                // A batch is sent at 100 codes or at the last scan, so 250 scans send batches of
                // 100, 100 and 50. Each key, built from the handheld and the last scan index,
                // differs from every other batch's.
                if (batch.size() == 100 || i == scans - 1) {
                    const QByteArray body =
                        QJsonDocument(QJsonObject{{u"key"_s, QStringLiteral("bench-%1-%2").arg(h).arg(i)},
                                                  {u"place"_s, place},
                                                  {u"purpose"_s, u"盘点"_s},
                                                  {u"codes"_s, QJsonArray::fromStringList(batch)}})
                            .toJson(QJsonDocument::Compact);
                    const auto b0 = Clock::now();
                    const auto s = client.Post("/api/scans", headers, body.toStdString(), "application/json");
                    me.batches.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - b0).count());
                    if (!s || s->status != 200) {
                        // A refused batch counts every code in it as failed.
                        me.failures += int(batch.size());
                        std::fprintf(stderr, "batch refused: %d %s\n", s ? s->status : -1,
                                     s ? s->body.c_str() : "");
                    }
                    batch.clear();
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // done is set only after the clock is read, so stopping the sampler is not part of the timed
    // run.
    done = true;
    sampler.join();
    std::vector<double> checks, batches;
    int failures = 0;
    for (const Handheld &h : results) {
        checks.insert(checks.end(), h.checks.begin(), h.checks.end());
        batches.insert(batches.end(), h.batches.begin(), h.batches.end());
        failures += h.failures;
    }
    const QStringList held = scanfixture::held(book);
    // The rate counts every check, failed ones included, over the whole run, sign-ins included.
    std::printf("%-14s %d handhelds x %d scans: %.0f scans/s, check p50 %.1f ms p99 %.1f ms, "
                "batch of 100 p50 %.1f ms p99 %.1f ms, held %lld, failures %d, server memory %lld KiB idle, "
                "%lld KiB peak",
                qPrintable(network), handhelds, scans, double(checks.size()) / seconds,
                percentile(checks, 0.5), percentile(checks, 0.99), percentile(batches, 0.5),
                percentile(batches, 0.99), qlonglong(held.size()), failures, qlonglong(idleKiB),
                qlonglong(peakKiB.load()));
    std::printf(", %d sign-in retries", signInRetries.load());
    if (proxy)
        std::printf(", %.2f round trips a scan", double(proxy->roundTrips()) / double(checks.size()));
    std::printf("\n");
    std::fflush(stdout);
    // The server is terminated only after its figures have been printed and flushed.
    server.terminate();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The server is the one built beside this program.
    if (qEnvironmentVariableIsEmpty("SD_BIN_DIR"))
        qputenv("SD_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    // A value atoi cannot read gives 0, which std::max raises to 1.
    const int handhelds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int scans = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    runBook(u"sqlite"_s, u"sqlite"_s, nullptr, handhelds, scans);
    if (!testsupport::pgServer().isEmpty())
        forEachNetwork([&](const QString &network, LatencyProxy *proxy) {
            runBook(u"postgres"_s, network, proxy, handhelds, scans);
        });
    return 0;
}
