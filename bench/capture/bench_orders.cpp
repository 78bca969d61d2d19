// Customer browsing and customer orders through their windows (offscreen): a browsing list of
// 10,000 scanned barcodes with their 已订 marks (half the items in stock, a fifth of them
// reserved), and an order of 5,000 lines handed over and saved (which marks the items). SQLite,
// then PostgreSQL (when SD_TEST_PG_HOST names a server) over loopback and over a 1 ms round trip
// with the round trips counted. Prints its figures; not a test.
#include "benchnetwork.h"
#include "dmpublic.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmlook.h"
#include "tfrmorder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds the 12-character barcode "69" plus the number zero-padded to ten digits, so 42 becomes
// 690000000042. The ordering window is given these same strings and the seed stores them as
// ProductNO and BarRecNo.
QString code(int i) {
    return u"69%1"_s.arg(i, 10, 10, QLatin1Char('0'));
}

// Products 0 .. count-1; the even ones in stock, every tenth reserved.
bool seed(TdmPublic *dm, int count) {
    // All chunks run inside one transaction, and it is committed only after every chunk succeeds.
    // An early return false skips the commit at the end.
    SaveTransaction t(dm);
    // 500 products per statement turns 10,000 items into 20 product inserts and 20 stock inserts.
    // Each chunk starts at an even number, so every chunk has at least one stocked item and the
    // stock VALUES list is never empty.
    constexpr int chunk = 500;
    for (int from = 0; from < count; from += chunk) {
        QStringList products, stock;
        QVariantList productParams, stockParams;
        for (int i = from; i < qMin(count, from + chunk); ++i) {
            products << u"(?, '线轴', '个', '50x30', '白', '2', '12', 'YH-1', 100, 0)"_s;
            productParams << code(i);
            if (i % 2 == 0) {
                stock << u"(?, 1, 0, 1, 1, '2026-01-05', '', ?)"_s;
                // Placeholders are filled in tuple order: barcode, then isState. isState is 1 for
                // every tenth item, so with 10,000 items, 5,000 are in stock and 1,000 of those
                // are reserved.
                stockParams << code(i) << (i % 10 == 0 ? 1 : 0);
            }
        }
        if (!dm->ExecCom1(
                u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, "
                u"typeNO, chishu, isOut) VALUES "_s +
                    products.join(u", "_s),
                0, productParams) ||
            !dm->ExecCom1(
                u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, "
                u"ContractNo, isState) VALUES "_s +
                    stock.join(u", "_s),
                0, stockParams))
            return false;
    }
    return t.commit();
}

// Elapsed seconds and round trips of one step. trips stays 0 when there is no proxy.
struct Step {
    double s = 0;
    quint64 trips = 0;
};

// The proxy counter is reset before the step and read after it, so the trips count only what the
// step sent.
template <typename F> Step measure(LatencyProxy *proxy, F &&f) {
    if (proxy)
        proxy->resetRoundTrips();
    QElapsedTimer t;
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e9, proxy ? quint64(proxy->roundTrips()) : 0};
}

QString stepText(const Step &s, LatencyProxy *proxy) {
    // The round-trip count is printed only when a proxy is present, and times are shown to three
    // decimals.
    return proxy ? u"%1 s (%2 rt)"_s.arg(s.s, 0, 'f', 3).arg(s.trips) : u"%1 s"_s.arg(s.s, 0, 'f', 3);
}

void runOne(const QString &engine, const QString &network, LatencyProxy *proxy) {
    constexpr int kBrowse = 10000, kOrder = 5000;
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    // Kept for the whole run so that lastText() can report the last message if the order is not
    // saved.
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    if (!seed(dm, kBrowse)) {
        std::printf("%s: seeding failed\n", qPrintable(engine));
        return;
    }
    QStringList barcodes;
    for (int i = 0; i < kBrowse; ++i)
        barcodes << code(i);
    const WindowContext context{dm, nullptr, nullptr};

    TfrmLook look(context);
    const Step add = measure(proxy, [&] {
        HandOver handOver;
        look.AcceptBarcodes(barcodes, handOver);
    });
    // Keeping the barcodes and refilling the list are timed separately, and their sum is compared
    // with the target.
    const Step list = measure(proxy, [&] { look.RefreshList(); });
    int ticked = 0, empty = 0;
    const ListGridModel *m = look.grid->model();
    for (int r = 0; r < m->sourceRowCount(); ++r) {
        // A mark of "1" counts as reserved and an empty mark as not in stock. With the seed, the
        // odd items are not in stock and every tenth item is reserved.
        const QString mark = m->value(r, TfrmLook::cReserved).toString();
        ticked += mark == u"1"_s;
        empty += mark.isEmpty();
    }
    // arg with -8 and -9 left-aligns engine and network into columns. The two-string arg fills %6
    // and %7 together. The target is 1 s on SQLite and 3 s on PostgreSQL.
    std::printf("%s\n",
                qPrintable(u"%1 %2 browsing: %3 rows (%4 reserved, %5 not in stock)  keep %6 + list %7 = "
                           u"%8 s  [target %9 s]"_s.arg(engine, -8)
                               .arg(network, -9)
                               .arg(m->sourceRowCount())
                               .arg(ticked)
                               .arg(empty)
                               .arg(stepText(add, proxy), stepText(list, proxy))
                               .arg(add.s + list.s, 0, 'f', 3)
                               .arg(engine == u"sqlite"_s ? 1 : 3)));

    TfrmOrder order(context);
    const Step hand = measure(proxy, [&] {
        HandOver handOver;
        // Only the first 5,000 barcodes, items 0 to 4,999, go onto the order.
        deliverBarcodes(order, barcodes.mid(0, kOrder), handOver);
    });
    bool saved = false;
    const Step save = measure(proxy, [&] { saved = order.saveBill(); });
    // The count covers the whole tabStorage table, so it includes the 1,000 reservations from the
    // seed. It is -1 when the query fails or returns no row.
    const int marked =
        dm->ExecCom1(u"SELECT COUNT(*) FROM tabStorage WHERE isState = 1"_s, 1) && dm->qryCom1().next()
            ? dm->qryCom1().value(0).toInt()
            : -1;
    std::printf("%s\n",
                qPrintable(u"%1 %2 order: %3 lines %4 (%5 items marked)  hand-over %6 + save %7 = %8 s  "
                           u"[target %9 s]"_s.arg(engine, -8)
                               .arg(network, -9)
                               .arg(order.orderLines().size())
                               .arg(saved ? u"saved"_s : u"NOT SAVED"_s)
                               .arg(marked)
                               .arg(stepText(hand, proxy), stepText(save, proxy))
                               .arg(hand.s + save.s, 0, 'f', 3)
                               .arg(engine == u"sqlite"_s ? 2 : 5)));
    if (!saved)
        std::printf("  last message: %s\n", qPrintable(msgs.lastText()));
}

} // namespace

int main(int argc, char **argv) {
    // Overrides any platform already set in the environment, so the windows always run offscreen
    // here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runOne(u"sqlite"_s, u"local"_s, nullptr);
    // PostgreSQL runs only when SD_TEST_PG_HOST is set, once for each network forEachNetwork
    // offers.
    if (qEnvironmentVariableIsEmpty("SD_TEST_PG_HOST"))
        return 0;
    forEachNetwork([](const QString &label, LatencyProxy *proxy) { runOne(u"postgres"_s, label, proxy); });
    return 0;
}
