// The import window bringing in a BARCODE.txt of 100,000 lines (every barcode registered, so the
// list shows all of them), on SQLite and, when SD_TEST_PG_HOST names a server, PostgreSQL: time
// of the import, peak memory, and holding row by row (a statement and a commit each) beside the
// one transaction of many-row statements the window uses. Prints its figures; not a test.
#include "gbk.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "testbook.h"
#include "tfrmcopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>

namespace {

constexpr int kLines = 100000;
constexpr int kBareLines = 5000; // row by row without a transaction: a sample, it is slow

QString barcode(int i) {
    return QStringLiteral("69%1").arg(i, 10, 10, QLatin1Char('0'));
}

// Peak resident memory in MB since the last reset.
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray linkFile(int lines, int offset) {
    QByteArray out = kit::Gbk::encode(
        QStringLiteral("客户代码,序列号,条码,品种,厚度,道数,样号,地色,规格,价格,客户名称,厂家\r\n"));
    out.reserve(lines * 80);
    const QByteArray tail =
        kit::Gbk::encode(QStringLiteral(",涤纶,0.3,12,YH-1,白,150D,1.5,华东纺织,厂甲\r\n"));
    for (int i = 0; i < lines; ++i) {
        out += "C01," + QByteArray::number(i + 1) + ',' + barcode(offset + i).toLatin1() + tail;
    }
    return out;
}

bool registerProducts(TdmPublic *dm, int count) {
    SaveTransaction t(dm);
    for (int i = 0; i < count; ++i)
        if (!dm->ExecCom1(
                QStringLiteral(
                    "INSERT INTO tabProduct (ProductNO, ProductName, specs, ply, ColorText, dNumber, "
                    "typeNO, chishu) VALUES (?, '涤纶线', '150D', '0.3', '白', '12', 'YH-1', 1200)"),
                0, {barcode(i)}))
            return false;
    return t.commit();
}

double ms(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void runEngine(const QString &engine) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%-8s skipped: %s\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    if (!registerProducts(book.dm(), kLines)) {
        std::printf("%-8s cannot register the products\n", qPrintable(engine));
        return;
    }
    const QString path = book.home().file(QStringLiteral("BARCODE.txt"));
    book.home().writeFile(QStringLiteral("BARCODE.txt"), linkFile(kLines, 0));

    auto *w = new TfrmCopy(book.context());
    resetPeak();
    QElapsedTimer total;
    total.start();
    const bool ok = w->importFile(path, true);
    const double importMs = ms(total);
    const double peak = peakMb();
    const int listed = w->grid->model()->sourceRowCount();

    QElapsedTimer check;
    check.start();
    QStringList left, right;
    bool differs = false;
    HoldingArea holding(*book.dm());
    holding.differs(&differs);
    holding.heldNotInStock(&left);
    holding.stockNotHeld(&right);
    const double checkMs = ms(check);
    delete w;

    // The same holding statement row by row, each its own commit, on a sample of new barcodes.
    QStringList sample;
    for (int i = 0; i < kBareLines; ++i)
        sample << barcode(kLines + i);
    QElapsedTimer bare;
    bare.start();
    for (const QString &b : sample)
        holding.addBarcode(b);
    const double bareRate = kBareLines / (ms(bare) / 1000.0);
    QStringList sample2;
    for (int i = 0; i < kBareLines; ++i)
        sample2 << barcode(2 * kLines + i);
    QElapsedTimer tx;
    tx.start();
    holding.addBarcodes(sample2);
    const double txRate = kBareLines / (ms(tx) / 1000.0);

    std::printf("%-8s import of %d lines: %s, %.0f ms (target < 5000 ms), %d rows listed, peak %.0f MB "
                "(target < 300 MB), file %s\n",
                qPrintable(engine), kLines, ok ? "ok" : "FAILED", importMs, listed, peak,
                QFile::exists(path) ? "kept" : "deleted");
    std::printf("%-8s stock check of %d held against 0 in stock: %.0f ms (%lld + %lld barcodes)\n",
                qPrintable(engine), kLines, checkMs, qint64(left.size()), qint64(right.size()));
    std::printf("%-8s holding %d rows: one transaction of %d-row statements %.0f rows/s, a statement and a "
                "commit per row %.0f rows/s, ratio %.1fx\n",
                qPrintable(engine), kBareLines, HoldingArea::kRowsPerStatement, txRate, bareRate,
                bareRate > 0 ? txRate / bareRate : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const QString &engine : testsupport::engines())
        runEngine(engine);
    return 0;
}
