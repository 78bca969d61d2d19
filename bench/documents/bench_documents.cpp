// Hand-over of 10,000 registered barcodes into a stock-in and its save, then the same for a
// stock-out, through the windows (offscreen), on SQLite and (when SD_TEST_PG_HOST names a server)
// PostgreSQL; beside it the save's statements run one by one without a transaction. Prints its
// figures; not a test.
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "messageservice.h"
#include "dmpublic.h"
#include "testbook.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int N = 10000;

double seconds(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e9;
}

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

QString code(int i) {
    return QStringLiteral("69%1").arg(i, 10, 10, QLatin1Char('0'));
}

bool seed(TdmPublic *dm) {
    SaveTransaction t(dm);
    dm->ExecCom1(QStringLiteral("INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')"), 0);
    for (int i = 0; i < 2 * N; ++i)
        if (!dm->ExecCom1(
                QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, "
                               "ply, typeNO, chishu, isOut) VALUES (?, '线轴', '个', '50x30', '白', '2', "
                               "'YH-1', 100, 0)"),
                0, {code(i)}))
            return false;
    return t.commit();
}

void runEngine(const QString &engine) {
    TestBook book(engine);
    if (!book.ok()) {
        std::printf("%s: no book (%s)\n", qPrintable(engine), qPrintable(book.error()));
        return;
    }
    RecordingMessageService msgs;
    TdmPublic *dm = book.dm();
    if (!seed(dm)) {
        std::printf("%s: seeding failed\n", qPrintable(engine));
        return;
    }

    // Stock-in: hand-over, then save.
    const WindowContext context{dm, nullptr, nullptr};
    TfrmDuctIn in(context);
    QElapsedTimer t;
    t.start();
    {
        QStringList barcodes;
        for (int i = 0; i < N; ++i)
            barcodes << code(i);
        HandOver handOver;
        deliverBarcodes(in, barcodes, handOver);
    }
    const double inHand = seconds(t);
    t.restart();
    const bool inSaved = in.saveBill();
    const double inSave = seconds(t);
    const long inMem = peakMb();

    // The same statements one by one, without a transaction, for the other 10,000 items.
    t.restart();
    for (int i = N; i < 2 * N; ++i) {
        dm->ExecCom1(
            QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                           "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            0, {999999, code(i), i + 1, 1, 100, QStringLiteral("2026-01-01"), 0});
        dm->ExecCom1(
            QStringLiteral("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, "
                           "CurDate, ContractNo) VALUES (?, ?, ?, ?, ?, ?, '')"),
            0, {code(i), 1, i + 1, 100, 1, QStringLiteral("2026-01-01")});
    }
    const double inBare = seconds(t);

    // Stock-out of the 10,000 received through the window.
    TfrmDuctInBack out(context);
    t.restart();
    {
        QStringList barcodes;
        for (int i = 0; i < N; ++i)
            barcodes << code(i);
        HandOver handOver(QStringLiteral("1"));
        deliverBarcodes(out, barcodes, handOver);
    }
    const double outHand = seconds(t);
    t.restart();
    const bool outSaved = out.saveBill();
    const double outSave = seconds(t);
    const long outMem = peakMb();

    t.restart();
    for (int i = N; i < 2 * N; ++i) {
        dm->ExecCom1(
            QStringLiteral("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, "
                           "StoreFlag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            0, {999998, code(i), i + 1, 1, -100, QStringLiteral("2026-01-01"), 1});
        dm->ExecCom1(QStringLiteral("DELETE FROM tabStorage WHERE BarRecNo = ?"), 0, {code(i)});
        dm->ExecCom1(QStringLiteral("UPDATE tabProduct SET isOut = 1 WHERE ProductNO = ?"), 0, {code(i)});
    }
    const double outBare = seconds(t);

    std::printf("%-8s stock-in : %5d lines %s  hand-over %.3f s + save %.3f s = %.3f s  "
                "(save statements one by one without a transaction: %.3f s, %.1fx)  peak %ld MB\n",
                qPrintable(engine), int(in.lines().size()), inSaved ? "saved" : "NOT SAVED", inHand, inSave,
                inHand + inSave, inBare, inSave > 0 ? inBare / inSave : 0.0, inMem);
    std::printf("%-8s stock-out: %5d lines %s  hand-over %.3f s + save %.3f s = %.3f s  "
                "(save statements one by one without a transaction: %.3f s, %.1fx)  peak %ld MB\n",
                qPrintable(engine), int(out.lines().size()), outSaved ? "saved" : "NOT SAVED", outHand,
                outSave, outHand + outSave, outBare, outSave > 0 ? outBare / outSave : 0.0, outMem);
    if (!msgs.shown.isEmpty() && !(inSaved && outSaved))
        std::printf("  last message: %s\n", qPrintable(msgs.lastText()));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("targets: stock-in hand-over + save < 2 s (SQLite), < 5 s (PostgreSQL); memory < 300 MB\n");
    for (const QString &engine : testsupport::engines())
        runEngine(engine);
    return 0;
}
