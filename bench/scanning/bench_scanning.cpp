// Barcodes scanned one by one through the scan field (each one typed as key events and Enter into
// the shown window, offscreen), each handed over on its Enter: 10,000 into a stock-in and into the
// import window on SQLite with the window repainted every 100 scans, 2,000 repainted after every
// scan, and (when SD_TEST_PG_HOST names a server) PostgreSQL over loopback (10,000) and over a 1 ms
// round trip (1,000). Beside it, for the record, one-barcode hand-overs that redraw the whole
// grid each time, as every hand-over did before. Prints wall and processor time; not a test.
#include "benchnetwork.h"
#include "dmpublic.h"
#include "listgrid.h"
#include "messageservice.h"
#include "scanfield.h"
#include "testbook.h"
#include "tfrmcopy.h"
#include "tfrmductin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString code(int i) {
    return u"69%1"_s.arg(i, 10, 10, QLatin1Char('0'));
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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

// Types the barcode into the field as a scanner does: a key event a character, then Enter. The
// event loop (and with it the repaint of the window) runs after every `perPaint` scans: 1 is a
// window repainted after each barcode, more are scans queued faster than the screen follows.
void typeScan(QWidget *field, const QString &barcode, int i, int perPaint) {
    for (const QChar c : barcode) {
        // The digits of the test barcodes.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    if ((i + 1) % perPaint == 0)
        QCoreApplication::processEvents();
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    quint64 trips = 0;
};

template <typename F> Figures measure(LatencyProxy *proxy, F &&f) {
    if (proxy)
        proxy->resetRoundTrips();
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e9, cpuSeconds() - cpu, proxy ? quint64(proxy->roundTrips()) : 0};
}

QString text(const Figures &f, int n) {
    QString s = u"%1 s (cpu %2 s, %3 ms a scan"_s.arg(f.wall, 0, 'f', 3)
                    .arg(f.cpu, 0, 'f', 3)
                    .arg(1000.0 * f.wall / qMax(1, n), 0, 'f', 3);
    if (f.trips)
        s += u", %1 round trips a scan"_s.arg(double(f.trips) / n, 0, 'f', 1);
    return s + u')';
}

ScanSettings quiet() {
    ScanSettings s;
    s.beep = false;
    return s;
}

// `n` scans into a stock-in and into the import window, the event loop run every `perPaint`
// scans; `redrawn` one-barcode hand-overs that redraw the grid, for comparison.
void runOne(const QString &engine, const QString &network, LatencyProxy *proxy, int n, int perPaint,
            int redrawn) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    if (!seed(dm, n + redrawn)) {
        std::printf("%s: seeding failed\n", qPrintable(engine));
        return;
    }
    const WindowContext context{dm, nullptr, nullptr};
    const QString label = u"%1 %2 repaint every %3"_s.arg(engine, -8).arg(network, -9).arg(perPaint, -4);

    {
        TfrmDuctIn in(context);
        in.resize(1366, 700);
        in.show();
        QCoreApplication::processEvents();
        in.scanField()->setSettings(quiet());
        QLineEdit *field = in.scanField()->edit();
        const Figures scans = measure(proxy, [&] {
            for (int i = 0; i < n; ++i)
                typeScan(field, code(i), i, perPaint);
        });
        bool saved = false;
        const Figures save = measure(proxy, [&] { saved = in.saveBill(); });
        std::printf("%s stock-in   %5d scans: %s; %d lines, %d refused; save %.3f s %s\n", qPrintable(label),
                    n, qPrintable(text(scans, n)), int(in.lines().size()), in.scanField()->refusalCount(),
                    save.wall, saved ? "saved" : "NOT SAVED");
    }
    if (redrawn > 0) {
        // The same one barcode at a time through a plain hand-over: the grid redrawn each time.
        TfrmDuctIn in(context);
        in.resize(1366, 700);
        in.show();
        QCoreApplication::processEvents();
        const Figures f = measure(proxy, [&] {
            for (int i = n; i < n + redrawn; ++i) {
                HandOver handOver;
                deliverBarcodes(in, {code(i)}, handOver);
                if ((i + 1) % perPaint == 0)
                    QCoreApplication::processEvents();
            }
        });
        std::printf("%s stock-in   %5d one-barcode hand-overs redrawing the grid: %s\n", qPrintable(label),
                    redrawn, qPrintable(text(f, redrawn)));
    }
    {
        TfrmCopy copy(context);
        copy.resize(1366, 700);
        copy.show();
        QCoreApplication::processEvents();
        copy.scanField->setSettings(quiet());
        QLineEdit *field = copy.scanField->edit();
        const Figures f = measure(proxy, [&] {
            for (int i = 0; i < n; ++i)
                typeScan(field, code(i), i, perPaint);
        });
        std::printf("%s import     %5d scans: %s; %d rows listed\n", qPrintable(label), n,
                    qPrintable(text(f, n)), copy.grid->model()->sourceRowCount());
    }
    if (!msgs.shown.isEmpty())
        std::printf("  last message: %s\n", qPrintable(msgs.lastText()));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("target: 10,000 barcodes scanned one by one into a stock-in < 5 s on SQLite\n");
    // Scans queued (the screen follows every 100), then each one repainted as it comes.
    runOne(u"sqlite"_s, u"local"_s, nullptr, 10000, 100, 5000);
    runOne(u"sqlite"_s, u"local"_s, nullptr, 2000, 1, 0);
    if (qEnvironmentVariableIsEmpty("SD_TEST_PG_HOST"))
        return 0;
    forEachNetwork([](const QString &label, LatencyProxy *proxy) {
        runOne(u"postgres"_s, label, proxy, proxy ? 1000 : 10000, 100, 0);
    });
    return 0;
}
