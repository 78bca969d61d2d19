// The import window on a book of 100,000 registered items: a BARCODE.txt of 100,000 lines brought
// in (held and listed), the list refilled, the same file again (everything held already), the
// stock check against 100,000 stock barcodes of which half are held, and every held barcode taken
// out again. On SQLite, and on PostgreSQL when SD_TEST_PG_HOST names a server, there once over
// loopback and once through a proxy with a 1 ms round trip, each time with the round trips the
// step took. Last, holding row by row (a statement and a commit each) beside the one transaction
// of many-row statements. Prints its figures; not a test.
#include "benchnetwork.h"
#include "gbk.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLines = 100000;
constexpr int kBareLines = 2000; // row by row without a transaction: a sample, it is slow

QString barcode(int i) {
    return u"69%1"_s.arg(i, 10, 10, QLatin1Char('0'));
}

// Peak resident memory in MB since the last reset.
double peakMb() {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak() {
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray linkFile(int lines, int offset) {
    QByteArray out =
        kit::Gbk::encode(u"客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"_s);
    out.reserve(lines * 80);
    const QByteArray tail = kit::Gbk::encode(u",涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲\r\n"_s);
    for (int i = 0; i < lines; ++i)
        out += "C01," + QByteArray::number(i + 1) + ',' + barcode(offset + i).toLatin1() + tail;
    return out;
}

// Set-based fixtures, so that setting up through the slow network takes a few round trips: the
// items 0 .. count-1 registered, and the items from..from+count-1 in stock.
bool seed(TdmPublic *dm, int count, int stockFrom, QString *error) {
    const auto code = [dm](const QString &number) {
        if (dm->isPostgres())
            return QString(u"'69' || lpad(("_s + number + u")::text, 10, '0')"_s);
        return QString(u"'69' || printf('%010d', "_s + number + u')');
    };
    const QString numbers =
        u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "_s.arg(count - 1);
    QSqlQuery q(dm->database());
    const bool ok =
        q.exec(numbers +
               u"INSERT INTO tabProduct (ProductNO, ProductName, specs, ply, ColorText, dNumber, typeNO, "
               u"chishu) SELECT "_s +
               code(u"i"_s) + u", '涤纶线', '150D', '0.3', '白', '12', 'YH-1', 1200 FROM n"_s) &&
        q.exec(
            numbers +
            u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
            u"SELECT "_s +
            code(u"i + "_s + QString::number(stockFrom)) + u", 1, 0, 1, 1, '2026-01-05', '' FROM n"_s);
    if (!ok)
        *error = q.lastError().text();
    return ok;
}

struct Figure {
    double ms = 0;
    double cpuMs = 0;
    qint64 trips = -1;
};

// This process's processor time: on a machine shared with others it moves less than the clock.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

Figure measure(LatencyProxy *proxy, const std::function<void()> &step) {
    if (proxy)
        proxy->resetRoundTrips();
    const double cpu = cpuMs();
    QElapsedTimer t;
    t.start();
    step();
    Figure f;
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.cpuMs = cpuMs() - cpu;
    if (proxy)
        f.trips = qint64(proxy->roundTrips());
    return f;
}

QString show(const Figure &f) {
    QString s = u"%1 ms (%2 ms cpu here)"_s.arg(f.ms, 0, 'f', 0).arg(f.cpuMs, 0, 'f', 0);
    if (f.trips >= 0)
        s += u", %1 round trips"_s.arg(f.trips);
    return s;
}

void runBook(const QString &engine, const QString &network, LatencyProxy *proxy) {
    const QString name = network.isEmpty() ? engine : engine + u" ("_s + network + u')';
    const QByteArray label = name.toUtf8();
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%-22s skipped: %s\n", label.constData(), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    QString error;
    if (!seed(book.dm(), kLines, kLines / 2, &error)) {
        std::printf("%-22s cannot seed the book: %s\n", label.constData(), qPrintable(error));
        return;
    }
    const QString path = book.home().file(u"BARCODE.txt"_s);
    const QByteArray file = linkFile(kLines, 0);
    book.home().writeFile(u"BARCODE.txt"_s, file);

    auto *w = new TfrmCopy(book.context());
    bool ok = false;
    resetPeak();
    const Figure import = measure(proxy, [&] { ok = w->importFile(path, UploadArchive::Kind::Terminal); });
    const double peak = peakMb();
    const int listed = w->grid->model()->sourceRowCount();
    const bool deleted = !QFile::exists(path);
    const Figure list = measure(proxy, [&] { w->RefreshList(); });

    book.home().writeFile(u"BARCODE.txt"_s, file);
    bool againOk = false;
    const Figure again =
        measure(proxy, [&] { againOk = w->importFile(path, UploadArchive::Kind::Terminal); });

    HoldingArea holding(*book.dm());
    QStringList left, right;
    bool checkOk = false;
    const Figure check = measure(proxy, [&] { checkOk = holding.compareWithStock(&left, &right); });

    QStringList all;
    for (int r = 0; r < listed; ++r)
        all << w->grid->model()->value(r, 0).toString();
    bool takeOk = false;
    const Figure take = measure(proxy, [&] { takeOk = holding.removeBarcodes(all); });
    delete w;

    std::printf(
        "%-22s import of %d lines: %s, %s (target < 3000 ms at rtt 1 ms), %d rows listed, peak %.0f MB, "
        "file %s\n",
        label.constData(), kLines, ok ? "ok" : "FAILED", qPrintable(show(import)), listed, peak,
        deleted ? "deleted" : "kept");
    std::printf("%-22s list refilled: %s\n", label.constData(), qPrintable(show(list)));
    std::printf("%-22s same file again, all held: %s, %s\n", label.constData(), againOk ? "ok" : "FAILED",
                qPrintable(show(again)));
    std::printf("%-22s stock check, %d held against %d in stock: %s, %s (%lld + %lld barcodes)\n",
                label.constData(), kLines, kLines, checkOk ? "ok" : "FAILED", qPrintable(show(check)),
                qint64(left.size()), qint64(right.size()));
    std::printf("%-22s %lld barcodes taken out: %s, %s\n", label.constData(), qint64(all.size()),
                takeOk ? "ok" : "FAILED", qPrintable(show(take)));

    // The same holding statement row by row, each its own commit, on a sample of new barcodes.
    QStringList sample, sample2;
    for (int i = 0; i < kBareLines; ++i) {
        sample << barcode(2 * kLines + i);
        sample2 << barcode(3 * kLines + i);
    }
    const Figure bare = measure(proxy, [&] {
        for (const QString &b : std::as_const(sample))
            holding.addBarcode(b);
    });
    const Figure batched = measure(proxy, [&] { holding.addBarcodes(sample2); });
    std::printf("%-22s holding %d rows: one transaction of %d-row statements %s, a statement and a commit "
                "per row %s\n",
                label.constData(), kBareLines, HoldingArea::kRowsPerStatement, qPrintable(show(batched)),
                qPrintable(show(bare)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runBook(u"sqlite"_s, QString(), nullptr);
    if (testsupport::engines().contains(u"postgres"_s))
        forEachNetwork(
            [](const QString &network, LatencyProxy *proxy) { runBook(u"postgres"_s, network, proxy); });
    return 0;
}
