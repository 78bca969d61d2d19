// The product registry at size: opening the list over 100,000 products and importing a
// 10,000-row workbook, with wall time and peak memory. Targets: list under 1 s, import under 5 s
// (SQLite).
#include "testbook.h"

#include "listgrid.h"
#include "messageservice.h"
#include "productimport.h"
#include "tfrm_product.h"
#include "xlsxbook.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fillProducts(TdmPublic &dm, int n) {
    SaveTransaction trans(&dm);
    const QDate today = QDate::currentDate();
    QSqlQuery q = dm.storeQuery();
    for (int i = 0; i < n; ++i)
        dm.run(
            q,
            QStringLiteral("INSERT INTO tabProduct (ProductNO, ProductName, typeNO, ColorText, dNumber, "
                           "specs, ply, chishu, sellPrice, CUnit, indate) "
                           "VALUES (?, ?, 'Y01', '红', '8', '10mm', '0.5', 100, 12.5, '上海厂', ?)"),
            {QStringLiteral("B%1").arg(i, 13, 10, QLatin1Char('0')), QStringLiteral("线轴%1").arg(i), today});
    q.finish();
    trans.commit();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString engine = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sqlite");

    {
        TestBook book(engine);
        if (!book.ok()) {
            out << "book: " << book.error() << "\n";
            return 1;
        }
        RecordingMessageService messages;
        fillProducts(*book.dm(), 100000);
        const long before = peakKb();
        QElapsedTimer t;
        t.start();
        TFrm_Product w(book.context());
        w.resize(1200, 800);
        w.show();
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        out << "registry open, " << w.grid()->model()->sourceRowCount() << " products (" << engine
            << "): " << ms << " ms (target < 1000), peak memory " << peakKb() / 1024 << " MiB (+"
            << (peakKb() - before) / 1024 << " MiB)\n";
    }
    {
        TestBook book(engine);
        RecordingMessageService messages;
        const QString path = book.home().file(QStringLiteral("bench.xlsx"));
        {
            XlsxBook xb(path);
            xb.addSheet(QStringLiteral("Sheet1"));
            const QStringList head = {u"条码"_s, u"产品名称"_s, u"样号"_s, u"地色"_s, u"道数"_s,
                                      u"规格"_s, u"厚度"_s,     u"尺数"_s, u"价格"_s, u"生产厂家"_s};
            for (int c = 0; c < head.size(); ++c)
                xb.writeText(0, c, head[c]);
            for (int r = 1; r <= 10000; ++r) {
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
                return 1;
            }
        }
        const long before = peakKb();
        QElapsedTimer t;
        t.start();
        const auto r = ProductImport(*book.dm()).importFile(path);
        const qint64 ms = t.elapsed();
        out << "import of 10,000 rows (" << engine << "): " << r.inserted << " inserted in " << ms
            << " ms (target < 5000), peak memory " << peakKb() / 1024 << " MiB (+"
            << (peakKb() - before) / 1024 << " MiB)\n";
    }
    return 0;
}
