// Hand-over of registered barcodes into a stock-in and its save, then the same for a stock-out,
// through the windows (offscreen): 1,000 and 10,000 lines on SQLite and (when SD_TEST_PG_HOST names
// a server) PostgreSQL, over loopback and over a 1 ms round trip with the round trips counted.
// On loopback, beside it, the save's statements one by one without a transaction. Prints its
// figures with the processor time of each step beside the clock (a busy machine stretches the
// clock, not the processor time); not a test.
#include "benchnetwork.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double seconds(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e9;
}

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

QString code(int i) {
    return u"69%1"_s.arg(i, 10, 10, QLatin1Char('0'));
}

// Products 0 .. count-1, a few hundred to a statement so that seeding over a slow network stays
// short.
bool seed(TdmPublic *dm, int count) {
    SaveTransaction t(dm);
    dm->ExecCom1(u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"_s, 0);
    constexpr int chunk = 500;
    for (int from = 0; from < count; from += chunk) {
        QStringList tuples;
        QVariantList params;
        for (int i = from; i < qMin(count, from + chunk); ++i) {
            tuples << u"(?, '线轴', '个', '50x30', '白', '2', 'YH-1', 100, 0)"_s;
            params << code(i);
        }
        if (!dm->ExecCom1(QString(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, "
                                  "ply, typeNO, chishu, isOut) VALUES "_s +
                                  tuples.join(u", "_s)),
                          0, params))
            return false;
    }
    return t.commit();
}

// The process's processor time (user + system): steadier than the clock on a busy machine.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Time, processor time and round trips of one step.
struct Step {
    double s = 0;
    double cpu = 0;
    quint64 trips = 0;
};

template <typename F> Step measure(LatencyProxy *proxy, F &&f) {
    if (proxy)
        proxy->resetRoundTrips();
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    f();
    Step r{seconds(t), cpuSeconds() - cpu, proxy ? quint64(proxy->roundTrips()) : 0};
    return r;
}

QString stepText(const Step &s, LatencyProxy *proxy) {
    return proxy ? u"%1 s (%2 rt)"_s.arg(s.s, 0, 'f', 3).arg(s.trips)
                 : u"%1 s (cpu %2 s)"_s.arg(s.s, 0, 'f', 3).arg(s.cpu, 0, 'f', 3);
}

void runOne(const QString &engine, const QString &network, LatencyProxy *proxy, int n) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    const bool bare = !proxy; // the one-by-one comparison only where it does not take minutes
    if (!seed(dm, bare ? 2 * n : n)) {
        std::printf("%s: seeding failed\n", qPrintable(engine));
        return;
    }
    QStringList barcodes;
    for (int i = 0; i < n; ++i)
        barcodes << code(i);

    const WindowContext context{dm, nullptr, nullptr};
    TfrmDuctIn in(context);
    const Step inHand = measure(proxy, [&] {
        HandOver handOver;
        deliverBarcodes(in, barcodes, handOver);
    });
    bool inSaved = false;
    const Step inSave = measure(proxy, [&] { inSaved = in.saveBill(); });
    double inBare = 0;
    if (bare) {
        QElapsedTimer t;
        t.start();
        for (int i = n; i < 2 * n; ++i) {
            dm->ExecCom1(u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                         "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                         0, {999999, code(i), i + 1, 1, 100, u"2026-01-01"_s, 0});
            dm->ExecCom1(u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                         "CurDate, ContractNo) VALUES (?, ?, ?, ?, ?, ?, '')"_s,
                         0, {code(i), 1, i + 1, 100, 1, u"2026-01-01"_s});
        }
        inBare = seconds(t);
    }

    TfrmDuctInBack out(context);
    const Step outHand = measure(proxy, [&] {
        HandOver handOver(u"1"_s);
        deliverBarcodes(out, barcodes, handOver);
    });
    bool outSaved = false;
    const Step outSave = measure(proxy, [&] { outSaved = out.saveBill(); });
    double outBare = 0;
    if (bare) {
        QElapsedTimer t;
        t.start();
        for (int i = n; i < 2 * n; ++i) {
            dm->ExecCom1(u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                         "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                         0, {999998, code(i), i + 1, 1, -100, u"2026-01-01"_s, 1});
            dm->ExecCom1(u"DELETE FROM tabStorage WHERE BarRecNo = ?"_s, 0, {code(i)});
            dm->ExecCom1(u"UPDATE tabProduct SET isOut = 1 WHERE ProductNO = ?"_s, 0, {code(i)});
        }
        outBare = seconds(t);
    }

    const auto line = [&](const char *kind, const TfrmStockBill &w, bool saved, const Step &hand,
                          const Step &save, double bareSave) {
        QString text = u"%1 %2 %3: %4 lines %5  hand-over %6 + save %7 = %8 s"_s.arg(engine, -8)
                           .arg(network, -9)
                           .arg(QLatin1String(kind))
                           .arg(w.lines().size(), 5)
                           .arg(saved ? u"saved"_s : u"NOT SAVED"_s)
                           .arg(stepText(hand, proxy), stepText(save, proxy))
                           .arg(hand.s + save.s, 0, 'f', 3);
        if (bare)
            text += u"  (save one by one without a transaction: %1 s)"_s.arg(bareSave, 0, 'f', 3);
        text += u"  peak %1 MB"_s.arg(peakMb());
        std::printf("%s\n", qPrintable(text));
    };
    line("stock-in ", in, inSaved, inHand, inSave, inBare);
    line("stock-out", out, outSaved, outHand, outSave, outBare);
    if (!msgs.shown.isEmpty() && !(inSaved && outSaved))
        std::printf("  last message: %s\n", qPrintable(msgs.lastText()));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("targets at a 1 ms round trip: 10,000-line stock-in hand-over + save < 2 s, 1,000 lines "
                "< 0.5 s; SQLite 10,000 lines < 0.5 s\n");
    for (int n : {1000, 10000})
        runOne(u"sqlite"_s, u"local"_s, nullptr, n);
    if (qEnvironmentVariableIsEmpty("SD_TEST_PG_HOST"))
        return 0;
    forEachNetwork([](const QString &label, LatencyProxy *proxy) {
        for (int n : {1000, 10000})
            runOne(u"postgres"_s, label, proxy, n);
    });
    return 0;
}
