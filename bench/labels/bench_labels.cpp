// The barcode batch window making 1,000 barcodes and printing them to PDF as one job (500
// labels), on SQLite and, when SD_TEST_PG_HOST names a server, PostgreSQL: the whole command
// against the target of 3 s, the time a label, and where the time goes (taking the serials,
// drawing the labels alone, recording). Prints its figures; not a test.
#include "crtcodestore.h"
#include "labellibrary.h"
#include "labeltarget.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcrtcode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Times the barcode batch window on each engine over kRuns runs. Each run builds a fresh test
// book, copies the layout files into it, then clicks the make button and the print button in that
// order, and checks the job before its times count. After that it times two parts alone: drawing
// the same labels through the label library, and recording 1,000 rows through the code store. The
// median of each list is printed per engine. A failed book, missing layouts or a bad job ends that
// engine at once with a line saying why, and none of its figures print.
constexpr int kBarcodes = 1000;
constexpr int kRuns = 3;

// Milliseconds with fractions, from the timer's nanoseconds.
double ms(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes the list by value, so sorting leaves the caller's list unchanged. With three runs it takes
// index 1, the middle one; on an even count it takes the upper middle (four values give index 2).
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// Each layout file is tried first from the source tree and then from beside the binary. The
// function returns false as soon as one file fails both.
bool copyLayouts(const testsupport::ScratchHome &home) {
    for (const QString &name : {u"QvTecLib.ini"_s, u"QvTecLib2.ini"_s})
        if (!QFile::copy(testsupport::sourceDir() + u"/stockdesk/files/"_s + name, home.file(name)) &&
            !QFile::copy(testsupport::binDir() + u'/' + name, home.file(name)))
            return false;
    return true;
}

void runEngine(const QString &engine) {
    QList<double> make, print, whole, drawOnly, recordOnly;
    qint64 pdfBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        TestBook book(engine);
        if (!book.ok()) {
            std::printf("%-8s skipped: %s\n", qPrintable(engine), qPrintable(book.error()));
            return;
        }
        if (!copyLayouts(book.home())) {
            std::printf("%-8s skipped: the layout files were not found (set SD_SOURCE_DIR)\n",
                        qPrintable(engine));
            return;
        }
        RecordingMessageService msgs;
        const QString folder = book.home().file(u"Labels"_s);
        // Sets the remembered label target to the Labels folder in the scratch home before the
        // window is built.
        LabelTarget::remember({QString(), folder});

        TfrmCrtCode w(book.context());
        w.spedtNum->setValue(kBarcodes);
        QElapsedTimer t;
        // t is never restarted, so whole covers both clicks, while make and print are read apart.
        t.start();
        w.toolButton(u"tbOk"_s)->click();
        make << ms(t);
        QElapsedTimer p;
        p.start();
        w.toolButton(u"tbCrtCode"_s)->click();
        print << ms(p);
        whole << ms(t);
        // The run counts only if no message was shown, the job held one label per two barcodes
        // (500), and the window's card list ended empty.
        if (!msgs.shown.isEmpty() || w.lastJobLabels() != kBarcodes / 2 || w.lstBoxCard->count() != 0) {
            std::printf("%-8s failed: %s\n", qPrintable(engine), qPrintable(msgs.texts().join(u"; "_s)));
            return;
        }
        // Overwritten on each run, so the printed size is the last run's file.
        pdfBytes = QFileInfo(w.lastJobFile()).size();

        // The parts alone: the same 500 labels drawn into a PDF job, and 1,000 rows recorded.
        LabelLibrary lib;
        lib.loadFormatFile(u"QvTecLib.ini"_s);
        QElapsedTimer d;
        d.start();
        lib.beginJob({QString(), folder});
        // Two consecutive serials per label, zero-padded to seven digits. i = 0 gives 0000001 in
        // fields 1 and 3 and 0000002 in fields 2 and 4.
        for (int i = 0; i < kBarcodes; i += 2) {
            const QString a = u"%1"_s.arg(i + 1, 7, 10, QLatin1Char('0'));
            const QString b = u"%1"_s.arg(i + 2, 7, 10, QLatin1Char('0'));
            lib.setFieldValue(1, a);
            lib.setFieldValue(2, b);
            lib.setFieldValue(3, a);
            lib.setFieldValue(4, b);
            lib.printLabel();
        }
        lib.endJob();
        drawOnly << ms(d);
        QStringList codes;
        for (int i = 0; i < kBarcodes; ++i)
            codes << u"R%1"_s.arg(i, 6, 10, QLatin1Char('0'));
        QElapsedTimer r;
        r.start();
        QString error;
        CrtCodeStore(*book.dm()).record(codes, &error);
        recordOnly << ms(r);
    }
    const double total = median(whole);
    std::printf("%-8s %d barcodes made and printed to PDF in one job of %d labels (median of %d runs):\n",
                qPrintable(engine), kBarcodes, kBarcodes / 2, kRuns);
    std::printf(
        "         whole command %8.1f ms  (target < 3000 ms: %s)  %6.2f ms a label, %5.2f ms a barcode\n",
        total, total < 3000 ? "met" : "MISSED", total / (kBarcodes / 2), total / kBarcodes);
    std::printf("         make (counter)  %8.1f ms   print and record %8.1f ms   PDF %lld KB\n", median(make),
                median(print), pdfBytes / 1024);
    std::printf("         parts alone: drawing %d labels into one PDF job %8.1f ms (%5.2f ms a label), "
                "recording %d rows %7.1f ms\n",
                kBarcodes / 2, median(drawOnly), median(drawOnly) / (kBarcodes / 2), kBarcodes,
                median(recordOnly));
}

} // namespace

int main(int argc, char **argv) {
    // Keeps a platform the environment already names; otherwise offscreen, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The remembered label printer goes to a scratch configuration folder.
    QTemporaryDir config;
    // The temporary folder is removed when main returns, so nothing remembered outlives the
    // benchmark.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("SD_SOURCE_DIR"))
        qputenv("SD_SOURCE_DIR", QFile::encodeName(QStringLiteral(SD_SOURCE_DIR)));
    for (const QString &engine : testsupport::engines())
        runEngine(engine);
    // Printed once, after every engine, when no PostgreSQL server is named.
    if (testsupport::pgServer().isEmpty())
        std::printf("postgres skipped: set SD_TEST_PG_HOST (and SD_TEST_PG_PORT) to a test server\n");
    return 0;
}
