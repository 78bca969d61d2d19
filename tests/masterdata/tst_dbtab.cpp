// The basic tables (suppliers, warehouses) and the journals of stock documents, on a real book:
// what each kind lists, the lines of a journal's document, 定位 into the document windows, and
// the editor and delete of suppliers and warehouses.
#include "testbook.h"

#include "commandids.h"
#include "commandtable.h"
#include "documentwindows.h"
#include "handover.h"
#include "listgrid.h"
#include "masterdatawindows.h"
#include "masterfixture.h"
#include "messageservice.h"
#include "printpreview.h"
#include "sheetreader.h"
#include "tfrmdbedit.h"
#include "tfrmdbtab.h"
#include "tfrmductin.h"
#include "tfrmductinback.h"
#include "tfrmleadout.h"
#include "tfrmmain.h"
#include "tfrmsendout.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace masterfixture;

namespace {

// The March 2026 range that setRange applies. makeHistory places documents on both ends (RK-2 on
// 03-01, RK-3 on 03-31) and just outside (LL-0 on 02-01, RK-1 on 02-28, CK-2 on 04-01), so the
// expected lists show that both ends are included and nothing beyond them.
const QDate kFrom(2026, 3, 1);
const QDate kTo(2026, 3, 31);

// Takes the first column of the fixture's value() result as an int; callers use it to find the ID
// of a row they have just inserted by a column they chose to be unique.
int idOf(TdmPublic *dm, const QString &sql, const QVariantList &params) {
    return value(dm, sql, params).toInt();
}

// The fixed fields (unit 轴, colour 白, ply 0.5, dNumber 8, type YH-1) become the cells journalLines
// expects in every stock line. The spec is 规格 followed by the number, e.g. P1 gets 规格P1. The
// returned ID is looked up by product number, so numbers must be unique in the book.
int product(TdmPublic *dm, const QString &no, const QString &name) {
    run(dm,
        u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, typeNO) "
        "VALUES (?, ?, '轴', ?, '白', '0.5', '8', 'YH-1')"_s,
        {no, name, QString(u"规格"_s + no)});
    return idOf(dm, u"SELECT ID FROM tabProduct WHERE ProductNO = ?"_s, {no});
}

// A stock document (Flag 0 stock-in, 1 stock-out) with its lines (barcode, quantity as stored).
int stockBill(TdmPublic *dm, int flag, const QString &number, const QString &day, int supplier, int place,
              const QList<std::pair<QString, QString>> &lines) {
    // Static, so it keeps counting across every call in the process, test functions and books
    // included: the first document gets WholeNo 101, the next 102, and it never resets.
    static int whole = 100;
    // Contract, handing-over person and maker (admin) are fixed. The remark is 备注 plus the number,
    // e.g. 备注RK-2, which is the last cell the stock journals list in kinds.
    run(dm,
        u"INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, ContractNo, GiveMan, GetMan, "
        u"Remark, "
        "WholeNo) VALUES (?, ?, ?, ?, ?, '0', '张三', 'admin', ?, ?)"_s,
        {flag, supplier, place, number, day, QString(u"备注"_s + number), ++whole});
    // The ID is found again by InComeNo, so each number must be unique within tabDuctIn, stock-ins
    // and stock-outs together.
    const int id = idOf(dm, u"SELECT ID FROM tabDuctIn WHERE InComeNo = ?"_s, {number});
    // The barcode doubles as the product number for the DuctID subquery. The quantity text becomes
    // a double, so "1.5" is stored as 1.5 and "-1" as -1; callers pass stock-out quantities
    // already negative. Place, date and StoreFlag are copied from the document.
    for (const auto &[barcode, quantity] : lines)
        run(dm,
            u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
            "VALUES (?, ?, (SELECT ID FROM tabProduct WHERE ProductNO = ?), ?, ?, ?, ?)"_s,
            {id, barcode, barcode, place, quantity.toDouble(), day, flag});
    return id;
}

// A requisition (Flag 0) or return (Flag 1) with its lines.
int productionBill(TdmPublic *dm, int flag, const QString &number, const QString &day, int place,
                   const QList<std::pair<QString, QString>> &lines) {
    // A counter of its own starting at 500, independent of stockBill's, so the first production
    // document gets WholeNo 501.
    static int whole = 500;
    // Contract GC-1, process 织造, keeper, receiver and maker admin are the same for every
    // production document, and Remark is always empty. That is why the kind 5 and 6 rows end in an
    // empty cell, and why the production window's boxes show these values after 定位.
    run(dm,
        u"INSERT INTO tabDuctOut (Flag, PlaceID, OutComeNo, CurDate, ContractNo, WrkNo, WrkGrp, GetMan, "
        u"GiveMan, "
        "Remark, WholeNo) VALUES (?, ?, ?, ?, 'GC-1', '织造', '李四', '王五', 'admin', '', ?)"_s,
        {flag, place, number, day, ++whole});
    // Requisitions and returns share tabDuctOut, so OutComeNo must be unique across both kinds.
    const int id = idOf(dm, u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"_s, {number});
    // Lines carry no place or date of their own. The quantity is stored as given: TL-1's line is
    // -2 and LL-1's are 3 and 1.25, which the kind 8 summary lists with the sign turned.
    for (const auto &[barcode, quantity] : lines)
        run(dm,
            u"INSERT INTO tabDuctOutSub (PID, BarCode, DuctID, pNumber) "
            "VALUES (?, ?, (SELECT ID FROM tabProduct WHERE ProductNO = ?), ?)"_s,
            {id, barcode, barcode, quantity.toDouble()});
    return id;
}

// A book with a known history in March 2026 and around it.
struct History {
    // ID in tabClient of the supplier added with CSFlag 1.
    int supplier = 0; // 东方纺织
    // ID in tabPlace of the second warehouse, whose Fax F-2 is what the warehouse table lists in
    // its first column.
    int place2 = 0;   // 二号库
};

// Builds on the book's own records with ID 1, which kinds expects listed as 1普通供应商 and 主仓库, and on
// the customer 1普通客户 found by name. Returns the IDs of the supplier and the warehouse added here.
History makeHistory(TdmPublic *dm) {
    History h;
    // AccountNo A-1 is what the supplier table shows in its 条形码 column (see the kind 0 row).
    run(dm,
        u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES ('S01', '东方纺织', 'A-1', 1)"_s);
    h.supplier = idOf(dm, u"SELECT ID FROM tabClient WHERE ClientName = '东方纺织'"_s, {});
    run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName, Fax) VALUES ('00002', '二号库', 'F-2')"_s);
    h.place2 = idOf(dm, u"SELECT ID FROM tabPlace WHERE PlaceName = '二号库'"_s, {});
    // Stock-outs are written with the customer's ID in SupplyID; the kind 4 journal lists that
    // customer under its 供应商 heading.
    const int customer = idOf(dm, u"SELECT ID FROM tabClient WHERE ClientName = '1普通客户'"_s, {});
    // Products P1 to P4, named 线轴1 to 线轴4, each with the fixed fields product() writes.
    for (int i = 1; i <= 4; ++i)
        product(dm, u"P%1"_s.arg(i), u"线轴%1"_s.arg(i));
    // Before the range: kept out of the stock-in journal and the summary.
    stockBill(dm, 0, u"RK-1"_s, u"2026-02-28"_s, h.supplier, 1, {{u"P4"_s, u"1"_s}});
    // On the first day of the range, with two lines (1 and 1.5): its lines sum to 2.50 in
    // journalLines.
    stockBill(dm, 0, u"RK-2"_s, u"2026-03-01"_s, h.supplier, 1, {{u"P1"_s, u"1"_s}, {u"P2"_s, u"1.5"_s}});
    // On the last day, with supplier 1 and the second warehouse, so one journal row mixes a seeded
    // record and a new one.
    stockBill(dm, 0, u"RK-3"_s, u"2026-03-31"_s, 1, h.place2, {{u"P3"_s, u"2"_s}});
    // The only stock-out in the range. Its quantity is stored as -1, so the summary shows -1.00 in
    // red while the document lines show 1.00.
    stockBill(dm, 1, u"CK-1"_s, u"2026-03-15"_s, customer, 1, {{u"P1"_s, u"-1"_s}});
    // The day after the range, so the stock-out journal lists only CK-1.
    stockBill(dm, 1, u"CK-2"_s, u"2026-04-01"_s, customer, 1, {{u"P2"_s, u"-1.5"_s}});
    // Requisition at the second warehouse with 3 + 1.25; the summary lists these as -3.00 and
    // -1.25, and the line grid sums them to 4.25.
    productionBill(dm, 0, u"LL-1"_s, u"2026-03-10"_s, h.place2, {{u"P2"_s, u"3"_s}, {u"P3"_s, u"1.25"_s}});
    // Return stored with -2; the summary lists it as 2.00, giving the kind 8 footer -3 - 1.25 + 2
    // = -2.25.
    productionBill(dm, 1, u"TL-1"_s, u"2026-03-20"_s, 1, {{u"P4"_s, u"-2"_s}});
    // Dated before the range but written after LL-1, so it has a higher ID. That is why priorBill
    // from a later requisition reaches it.
    productionBill(dm, 0, u"LL-0"_s, u"2026-02-01"_s, 1, {{u"P1"_s, u"1"_s}});
    return h;
}

// The shown texts of a column, row by row.
QStringList column(const ListGrid *grid, int c) {
    // Entries of shownRows below zero are skipped, so only source rows are read.
    QStringList out;
    const ListGridModel *m = grid->model();
    for (int s : m->shownRows())
        if (s >= 0)
            out << m->displayText(s, c);
    return out;
}

// Starts at column 1 because column 0 is hidden. Each entry is the caption, a space and the width,
// e.g. "条形码 100", which is the form the expected headings use.
QStringList captions(const ListGrid *grid) {
    QStringList out;
    const ListGridModel *m = grid->model();
    for (int c = 1; c < m->columnCountAll(); ++c)
        out << m->column(c).caption + u' ' + QString::number(m->column(c).width);
    return out;
}

// Both dates are set before refresh() reloads, so the list covers the whole of March.
void setRange(TfrmDBTab &w) {
    w.fromBox()->setDate(kFrom);
    w.toBox()->setDate(kTo);
    w.refresh();
}

// Returns the source row of the first shown row whose column c reads text, or -1 when none does;
// callers check for -1 or use the result as a row to select.
int rowOf(const ListGrid *grid, int c, const QString &text) {
    const ListGridModel *m = grid->model();
    for (int s : m->shownRows())
        if (s >= 0 && m->displayText(s, c) == text)
            return s;
    return -1;
}

} // namespace

// Each test builds its own TestBook for each engine of testsupport::engines(), so book data never
// carries between rows; only the WholeNo counters do.
class TstDbTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the command factories before every test. The tests that open windows through TfrmMain
    // register the document and master data windows again themselves, so each one starts with only
    // what it registers.
    void init() { CommandTable::clearFactories(); }

    // Every kind lists its rows of the range (documents on the start and the end date included),
    // under its caption and headings; the buttons and panels of the kind show.
    void kinds_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("rows"); // the second column, then the rest of each row
        // One row per engine and kind. Rows are compared from column 1 onward, joined with '|', so
        // an empty cell shows as two bars side by side.
        for (const QString &e : testsupport::engines()) {
            auto row = [&](int kind, const QString &caption, const QStringList &headings,
                           const QStringList &rows) {
                QTest::newRow(qPrintable(e + u"-kind"_s + QString::number(kind)))
                    << e << kind << caption << headings << rows;
            };
            // Suppliers: the seeded one has no AccountNo, hence the leading bar. The added one
            // lists A-1 as its barcode and has no remark.
            row(0, u"供应商资料表"_s,
                {u"条形码 100"_s, u"供应商编号 120"_s, u"供应商名称 200"_s, u"备注 280"_s},
                {u"|00000|1普通供应商|"_s, u"A-1|S01|东方纺织|"_s});
            // Warehouses: the seeded one carries 主仓库 in its remark column, the added one F-2 as
            // its barcode.
            row(1, u"仓库资料表"_s, {u"条形码 100"_s, u"仓库编号 120"_s, u"仓库名称 200"_s, u"备注 280"_s},
                {u"|00000|主仓库|主仓库"_s, u"F-2|00002|二号库|"_s});
            // Only Flag 0 documents from 03-01 to 03-31: RK-1 (02-28) is out, and the stock-outs
            // never appear here.
            row(3, u"入库流水帐"_s,
                {u"入库单号 100"_s, u"入库时间 80"_s, u"供应商 120"_s, u"仓库 80"_s, u"交库人 80"_s,
                 u"制单人 80"_s, u"备注 80"_s},
                {u"RK-2|2026-03-01|东方纺织|主仓库|张三|admin|备注RK-2"_s,
                 u"RK-3|2026-03-31|1普通供应商|二号库|张三|admin|备注RK-3"_s});
            // Stock-outs only, and CK-2 (04-01) is out, leaving CK-1.
            row(4, u"出库水帐"_s,
                {u"退货单号 100"_s, u"退货时间 80"_s, u"供应商 120"_s, u"仓库 80"_s, u"客户收货人 80"_s,
                 u"制单人 80"_s, u"备注 80"_s},
                {u"CK-1|2026-03-15|1普通客户|主仓库|张三|admin|备注CK-1"_s});
            // LL-0 (02-01) falls before the range and TL-1 is a return, so LL-1 is the single row.
            row(5, u"生产领料流水账"_s,
                {u"领料单号 100"_s, u"领料时间 80"_s, u"仓库 120"_s, u"工程编号 80"_s, u"生产工序 80"_s,
                 u"仓库保管员 80"_s, u"制单人 80"_s, u"领料人 80"_s, u"备注 100"_s},
                {u"LL-1|2026-03-10|二号库|GC-1|织造|李四|admin|王五|"_s});
            row(6, u"生产退料流水帐"_s,
                {u"退料单号 100"_s, u"退料时间 80"_s, u"仓库 120"_s, u"工程编号 80"_s, u"生产工序 80"_s,
                 u"仓库保管员 80"_s, u"制单人 80"_s, u"退料人 80"_s, u"备注 100"_s},
                {u"TL-1|2026-03-20|主仓库|GC-1|织造|李四|admin|王五|"_s});
            // Stock-ins and stock-outs line by line, ordered by date, with the quantity as stored.
            // The footer expected further down is 1 + 1.5 - 1 + 2 = 3.50.
            row(7, u"入库单汇总表"_s,
                {u"单 号 120"_s, u"发生时间 80"_s, u"单位 140"_s, u"商品编号 80"_s, u"商品名称 100"_s,
                 u"商品规格 90"_s, u"数量 120"_s, u"类别 80"_s},
                {u"RK-2|2026-03-01|东方纺织|P1|线轴1|规格P1|1.00|入库"_s,
                 u"RK-2|2026-03-01|东方纺织|P2|线轴2|规格P2|1.50|入库"_s,
                 u"CK-1|2026-03-15|1普通客户|P1|线轴1|规格P1|-1.00|出库"_s,
                 u"RK-3|2026-03-31|1普通供应商|P3|线轴3|规格P3|2.00|入库"_s});
            // Requisition lines turn negative and return lines positive, each with 轴数 1.
            row(8, u"领料单汇总表"_s,
                {u"领料单号 120"_s, u"领料时间 80"_s, u"商品编号 80"_s, u"商品名称 100"_s, u"商品规格 90"_s,
                 u"重量 120"_s, u"轴数 80"_s},
                {u"LL-1|2026-03-10|P2|线轴2|规格P2|-3.00|1"_s, u"LL-1|2026-03-10|P3|线轴3|规格P3|-1.25|1"_s,
                 u"TL-1|2026-03-20|P4|线轴4|规格P4|2.00|1"_s});
        }
    }
    void kinds() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, rows);
        // A fresh book per row; book.error() explains a failed setup.
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // Records every message box instead of showing it, so the test can assert that nothing was
        // said.
        RecordingMessageService msgs;
        makeHistory(book.dm());
        TfrmDBTab w(book.context(), kind);
        // The window is shown and exposed because isVisible() is false for any child of a hidden
        // window; without this the panel and button checks below would fail for every kind.
        w.resize(1200, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setRange(w);
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(captions(w.grid()), headings);
        const ListGridModel *m = w.grid()->model();
        // The hidden column 0 is the reason every loop over cells starts at 1.
        QVERIFY(m->column(0).hidden);
        QStringList listed;
        for (int s : m->shownRows()) {
            QStringList cells;
            for (int c = 1; c < m->columnCountAll(); ++c)
                cells << m->displayText(s, c);
            listed << cells.join(u'|');
        }
        QCOMPARE(listed, rows);
        // Column 1's footer counts the listed records, e.g. 记录为: 2 for the stock-in journal.
        QCOMPARE(m->footerText(1), u"记录为: %1"_s.arg(rows.size()));
        // The quantity footers of the two summaries: 3.50 for kind 7 and -2.25 for kind 8, as
        // traced in the data rows.
        if (kind == 7)
            QCOMPARE(m->footerText(7), u"3.50"_s);
        if (kind == 8)
            QCOMPARE(m->footerText(6), u"-2.25"_s);
        // The summaries' rows in red when the quantity is negative, in black otherwise.
        for (int s : m->shownRows()) {
            // The quantity is the second-last column in both summaries (数量 before 类别, 重量 before
            // 轴数). Lists below kind 7 return an invalid colour, meaning no ink of their own.
            const QColor ink = w.rowInk(s);
            if (kind < 7)
                QVERIFY(!ink.isValid());
            else
                QCOMPARE(ink, m->displayText(s, m->columnCountAll() - 2).startsWith(u'-')
                                  ? QColor(Qt::red)
                                  : QColor(Qt::black));
        }

        // Journals are kinds 3 to 6, the record tables kinds 0 and 1; the date panel also shows
        // for the summaries 7 and 8.
        const bool journal = kind >= 3 && kind <= 6;
        const bool tables = kind <= 1;
        QCOMPARE(w.lineGrid()->isVisible(), journal);
        QCOMPARE(w.datePanel()->isVisible(), kind >= 3);
        QCOMPARE(w.toolButton(u"tbLocate"_s)->isVisible(), journal);
        // 新增, 修改 and 删除 are both hidden and disabled outside the two record tables.
        for (const QString &b : {u"tbNew"_s, u"tbModify"_s, u"tbDelete"_s}) {
            QCOMPARE(w.toolButton(b)->isVisible(), tables);
            QCOMPARE(w.toolButton(b)->isEnabled(), tables); // and its key does nothing
        }
        // The tooltips name the keys other tests press: F5, and Alt+S in exportJournal.
        QCOMPARE(w.toolButton(u"tbRefresh"_s)->toolTip(), u"刷新(F5)"_s);
        QCOMPARE(w.toolButton(u"tbExcel"_s)->toolTip(), u"保存到Excel(Alt+S)"_s);
    }

    // A summary row whose quantity is no number is drawn grey, apart from the red and the black.
    void summaryInkWithoutQuantity_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    // The line is inserted without pNumber, so its quantity is NULL. rowInk must then return a
    // valid colour that is neither red nor black.
    void summaryInkWithoutQuantity() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        product(dm, u"P1"_s, u"线轴1"_s);
        // No lines are passed, so the only line of this document is the one inserted right after.
        const int id = stockBill(dm, 0, u"RK-N"_s, u"2026-03-05"_s, 1, 1, {});
        QVERIFY(run(dm,
                    u"INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, StoreFlag) "
                    "VALUES (?, 'P1', (SELECT ID FROM tabProduct WHERE ProductNO = 'P1'), 1, 0)"_s,
                    {id}));
        // Never shown: only the model and rowInk are read, and neither needs a visible window.
        TfrmDBTab w(book.context(), 7);
        setRange(w);
        QCOMPARE(w.grid()->model()->sourceRowCount(), 1);
        // Column 7 is the summary's quantity column; it has to be null for this case to mean
        // anything.
        QVERIFY(w.grid()->model()->value(0, 7).isNull());
        const QColor ink = w.rowInk(0);
        QVERIFY(ink.isValid());
        QVERIFY(ink != QColor(Qt::red) && ink != QColor(Qt::black));
        QVERIFY(msgs.shown.isEmpty());
    }

    // 保存到Excel proposes the caption and the day in xls/ and writes the rows as listed; the
    // print preview shows the list under the caption.
    void exportJournal_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    // Exports the stock-in journal of the March range through the save dialog and reads the file
    // back.
    void exportJournal() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        makeHistory(book.dm());
        TfrmDBTab w(book.context(), 3);
        setRange(w);
        const QString path = book.home().file(u"journal.xlsx"_s);
        // The queued path answers the save dialog in place of a user.
        msgs.fileAnswers.enqueue(path);
        // Alt+S triggers 保存到Excel, as its tooltip says.
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(msgs.fileDialogs.size(), 1);
        // The last message has to name the file that was written.
        QVERIFY2(msgs.lastText().contains(u"journal.xlsx"_s), qPrintable(msgs.lastText()));
        QString error;
        auto reader = SheetReader::forFile(path, &error);
        QVERIFY2(reader, qPrintable(error));
        QVERIFY2(reader->read(path, 7), qPrintable(reader->error()));
        // A heading row plus RK-2 and RK-3; row 0 carries the headings without their widths.
        QCOMPARE(reader->rowCount(), 3);
        QCOMPARE(reader->cell(0, 0), u"入库单号"_s);
        QCOMPARE(reader->cell(1, 0), u"RK-2"_s);
        // Row 2 is RK-3, whose supplier and warehouse are the seeded 1普通供应商 and the added 二号库.
        QCOMPARE(reader->cell(2, 2), u"1普通供应商"_s);
        QCOMPARE(reader->cell(2, 3), u"二号库"_s);
    }

    // A journal prints the range it covers under the caption (first page); a list of records
    // prints only its caption.
    void printTitle_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dated");
        QTest::newRow("stock-in journal") << 3 << true;
        QTest::newRow("stock-out journal") << 4 << true;
        QTest::newRow("requisition journal") << 5 << true;
        QTest::newRow("suppliers") << 0 << false;
    }
    void printTitle() {
        // The PDF is read back with pdftotext, so without that program the test is skipped rather
        // than failed.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(int, kind);
        QFETCH(bool, dated);
        // Default engine only: the printed title does not depend on the engine.
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        makeHistory(book.dm());
        TfrmDBTab w(book.context(), kind);
        // Only the journals get a range; the supplier list is printed as it loads.
        if (dated)
            setRange(w);
        const QString pdf = book.home().file(u"list.pdf"_s);
        bool saved = false;
        // Instead of running the preview dialog, the handler saves it as PDF and reports 0 as the
        // dialog's result.
        msgs.onDialog<PrintPreview>([&](PrintPreview &d) {
            QString error;
            saved = d.savePdf(pdf, &error);
            return 0;
        });
        // Alt+P opens the print preview.
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QVERIFY(saved);
        QProcess p;
        // -layout keeps each printed line together, and "-" sends the text to standard output.
        p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(p.waitForFinished(30000));
        const QString text =
            QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QVERIFY2(text.contains(w.windowTitle()), qPrintable(text));
        QCOMPARE(text.contains(u"起始日期: 2026-03-01 终止日期: 2026-03-31"_s), dated);
        // The second check proves that a list of records prints no date line at all.
        QCOMPARE(text.contains(u"起始日期"_s), dated);
    }

    // The lines below a journal are those of the current document, as the document window shows
    // them; they follow a click and the keys alike.
    void journalLines_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("lines"); // barcode|…|quantity
        QTest::addColumn<QString>("sum");
        for (const QString &e : testsupport::engines()) {
            auto row = [&](int kind, const QString &number, const QStringList &lines, const QString &sum) {
                // One row per document per engine; a line is its cells from column 1 onward joined
                // with '|'.
                QTest::newRow(qPrintable(e + u'-' + number)) << e << kind << number << lines << sum;
            };
            row(3, u"RK-2"_s,
                {u"P1|线轴1|规格P1|0.5|8|白|YH-1|轴|1.00"_s, u"P2|线轴2|规格P2|0.5|8|白|YH-1|轴|1.50"_s},
                u"2.50"_s);
            row(3, u"RK-3"_s, {u"P3|线轴3|规格P3|0.5|8|白|YH-1|轴|2.00"_s}, u"2.00"_s);
            // A stock-out's quantities are stored negative and listed as they were issued.
            row(4, u"CK-1"_s, {u"P1|线轴1|规格P1|0.5|8|白|YH-1|轴|1.00"_s}, u"1.00"_s);
            // Production lines list the barcode twice and have fewer columns than stock lines,
            // which is why only kinds 3 and 4 have their headings checked below.
            row(5, u"LL-1"_s, {u"P2|P2|线轴2|规格P2|轴|3.00"_s, u"P3|P3|线轴3|规格P3|轴|1.25"_s}, u"4.25"_s);
            row(6, u"TL-1"_s, {u"P4|P4|线轴4|规格P4|轴|2.00"_s}, u"2.00"_s);
        }
    }
    void journalLines() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, number);
        QFETCH(QStringList, lines);
        QFETCH(QString, sum);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        makeHistory(book.dm());
        TfrmDBTab w(book.context(), kind);
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setRange(w);
        // Start on another row (or none), then reach the document.
        const int target = rowOf(w.grid(), 1, number);
        QVERIFY(target >= 0);
        if (w.grid()->model()->sourceRowCount() > 1) {
            // Row 1 when the target is row 0, else row 0, so the lines first belong to another
            // document.
            w.grid()->setCurrentSourceRow(target == 0 ? 1 : 0);
            QVERIFY(!column(w.lineGrid(), 1).isEmpty());
            QVERIFY(column(w.lineGrid(), 1) != QStringList{lines.first().section(u'|', 0, 0)});
            // A click on the row.
            const QRect cell = w.grid()->view()->visualRect(w.grid()->model()->indexOfSourceRow(target, 1));
            QTest::mouseClick(w.grid()->view()->viewport(), Qt::LeftButton, {}, cell.center());
        }
        // currentId is the document's ID as text. Kinds 3 and 4 look it up in tabDuctIn, kinds 5
        // and 6 in tabDuctOut.
        QCOMPARE(w.currentId(), value(book.dm(),
                                      kind <= 4 ? u"SELECT ID FROM tabDuctIn WHERE InComeNo = ?"_s
                                                : u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"_s,
                                      {number})
                                    .toString());
        const ListGridModel *m = w.lineGrid()->model();
        QVERIFY(m->column(0).hidden);
        QStringList shown;
        for (int s : m->shownRows()) {
            QStringList cells;
            for (int c = 1; c < m->columnCountAll(); ++c)
                cells << m->displayText(s, c);
            shown << cells.join(u'|');
        }
        QCOMPARE(shown, lines);
        // The last column's footer sums the quantities as listed, e.g. 1.00 + 1.50 = 2.50 for
        // RK-2.
        QCOMPARE(m->footerText(m->columnCountAll() - 1), sum);
        if (kind <= 4)
            QCOMPARE(captions(w.lineGrid()),
                     (QStringList{u"商品条型码 160"_s, u"商品名称 180"_s, u"规格 120"_s, u"厚度 80"_s,
                                  u"道数 80"_s, u"地色 100"_s, u"样号 100"_s, u"单位 100"_s, u"数量 100"_s}));

        // Keys move the current row and the lines with it.
        if (w.grid()->model()->sourceRowCount() > 1) {
            QStringList barcodes;
            for (const QString &l : std::as_const(lines))
                barcodes << l.section(u'|', 0, 0);
            QCOMPARE(column(w.lineGrid(), 1), barcodes);
            w.grid()->view()->setFocus();
            QTest::keyClick(w.grid()->view(), target == 0 ? Qt::Key_Down : Qt::Key_Up);
            QVERIFY(w.grid()->currentSourceRow() != target);
            QVERIFY(!column(w.lineGrid(), 1).isEmpty());
            QVERIFY(column(w.lineGrid(), 1) != barcodes);
        }
        QVERIFY(msgs.shown.isEmpty());
    }

    // 定位 (and a double click) opens the document in its own window, with its lines; the window
    // is opened by its command when it is not open yet and reused when it is.
    void locateOpensDocument_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("command");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u"-stock-in"_s)) << e << 3 << u"JournalIn"_s;
            QTest::newRow(qPrintable(e + u"-stock-out"_s)) << e << 4 << u"JournalOut"_s;
        }
    }
    void locateOpensDocument() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, command);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        makeHistory(dm);
        // A third document of the kind, so that stepping from the opened one has somewhere to go.
        if (kind == 3)
            stockBill(dm, 0, u"RK-4"_s, u"2026-03-20"_s, 1, 1, {{u"P4"_s, u"1"_s}});
        // Registering the windows lets openCommand construct the journals and the document windows
        // that 定位 needs.
        registerDocumentWindows();
        registerMasterdataWindows();
        TfrmMain frm(dm);
        frm.resize(1366, 768);
        // The cast is null if the command yields another kind of window.
        auto *w = qobject_cast<TfrmDBTab *>(frm.openCommand(command));
        QVERIFY(w);
        QCOMPARE(w->kind(), kind);
        // Opening the same command again returns the window already open.
        QCOMPARE(frm.openCommand(command), w); // one window a kind
        setRange(*w);

        const QString number = kind == 3 ? u"RK-3"_s : u"CK-1"_s;
        w->grid()->setCurrentSourceRow(rowOf(w->grid(), 1, number));
        w->toolButton(u"tbLocate"_s)->click();
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        // A stock-in opens in the window returned by GetFrmDuctIn, a stock-out in the one returned
        // by GetFrmDuctInBack.
        TfrmStockBill *doc = kind == 3 ? static_cast<TfrmStockBill *>(frm.GetFrmDuctIn())
                                       : static_cast<TfrmStockBill *>(frm.GetFrmDuctInBack());
        QVERIFY(doc);
        QCOMPARE(doc->numberBox()->text(), number);
        QVERIFY(!doc->isNewBill());
        // RK-3 has one line, P3; CK-1 has one line, P1.
        QCOMPARE(doc->lines().size(), 1);
        QCOMPARE(doc->lines().first().BarCode, kind == 3 ? u"P3"_s : u"P1"_s);

        // A double click on another row: the same window shows that document.
        const QString other = kind == 3 ? u"RK-2"_s : u"CK-1"_s;
        const int row = rowOf(w->grid(), 1, other);
        w->grid()->setCurrentSourceRow(row);
        // Emitting rowActivated takes the path a double click on the row takes.
        Q_EMIT w->grid()->rowActivated(row);
        QCOMPARE(kind == 3 ? static_cast<TfrmStockBill *>(frm.GetFrmDuctIn())
                           : static_cast<TfrmStockBill *>(frm.GetFrmDuctInBack()),
                 doc);
        QCOMPARE(doc->numberBox()->text(), other);
        // RK-2 has two lines, CK-1 one.
        QCOMPARE(doc->lines().size(), kind == 3 ? 2 : 1);
        if (kind == 3) {
            // Browsing on from the opened document works as usual.
            doc->nextBill();
            // RK-3 was written right after RK-2, so nextBill steps from the located document to
            // it.
            QCOMPARE(doc->numberBox()->text(), u"RK-3"_s);
        }
        QVERIFY(msgs.shown.isEmpty());
    }

    // A document window with unsaved work asks before a journal replaces its document: 取消 keeps
    // the work, 否 gives it up and shows the document.
    void locateAsksAboutUnsavedWork_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void locateAsksAboutUnsavedWork() {
        QFETCH(QString, engine);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        makeHistory(dm);
        product(dm, u"NEW1"_s, u"新轴"_s);
        registerDocumentWindows();
        registerMasterdataWindows();
        TfrmMain frm(dm);
        // A new, empty stock-in window is opened before the journal exists.
        auto *doc = qobject_cast<TfrmDuctIn *>(frm.openCommand(u"DuctIn"_s));
        QVERIFY(doc);
        HandOver handOver;
        // Delivering a barcode adds NEW1 as a line of the new bill, which marks it changed.
        deliverBarcodes(*doc, {u"NEW1"_s}, handOver);
        QVERIFY(doc->isChanged());
        // The journal opened after the document window must reuse that window for 定位.
        auto *w = qobject_cast<TfrmDBTab *>(frm.openCommand(u"JournalIn"_s));
        setRange(*w);
        w->grid()->setCurrentSourceRow(rowOf(w->grid(), 1, u"RK-2"_s));

        // 取消: the save question is asked once, and the new bill keeps its one NEW1 line.
        msgs.answers.enqueue(QMessageBox::Cancel);
        w->locate();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, u"单据发生变化，是否保存？"_s);
        QVERIFY(doc->isNewBill());
        QCOMPARE(doc->lines().size(), 1);
        QCOMPARE(doc->lines().first().BarCode, u"NEW1"_s);

        msgs.clear();
        // 否: the unsaved bill is given up and RK-2 opens with its two lines.
        msgs.answers.enqueue(QMessageBox::No);
        w->locate();
        QCOMPARE(doc->numberBox()->text(), u"RK-2"_s);
        QCOMPARE(doc->lines().size(), 2);
    }

    // The requisition and return journals: 定位 (and a double click) opens the document in the
    // production window of its kind, which is reused; the window refuses a document of the other
    // kind, and 取消 on its unsaved changes keeps them.
    void locateOpensProductionDocument_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("command");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u"-requisition"_s)) << e << u"JournalLeadOut"_s;
            QTest::newRow(qPrintable(e + u"-return"_s)) << e << u"JournalSendOut"_s;
        }
    }
    void locateOpensProductionDocument() {
        QFETCH(QString, engine);
        QFETCH(QString, command);
        const bool requisition = command == u"JournalLeadOut";
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        makeHistory(dm);
        // A second document of the kind in the range, and one of the other kind to be refused.
        const int second = productionBill(dm, requisition ? 0 : 1, requisition ? u"LL-2"_s : u"TL-2"_s,
                                          u"2026-03-25"_s, 1, {{u"P1"_s, u"1"_s}});
        // The ID of a document of the other production kind, which this window must refuse.
        const int otherKind = idOf(dm, u"SELECT ID FROM tabDuctOut WHERE OutComeNo = ?"_s,
                                   {requisition ? u"TL-1"_s : u"LL-1"_s});
        registerDocumentWindows();
        registerMasterdataWindows();
        TfrmMain frm(dm);
        frm.resize(1366, 768);
        auto *w = qobject_cast<TfrmDBTab *>(frm.openCommand(command));
        QVERIFY(w);
        QCOMPARE(w->kind(), requisition ? 5 : 6);
        setRange(*w);
        // LL-0 is out of range and the returns are not listed, leaving LL-1 and LL-2 (or TL-1 and
        // TL-2).
        QCOMPARE(w->grid()->model()->sourceRowCount(), 2);

        const QString number = requisition ? u"LL-1"_s : u"TL-1"_s;
        w->grid()->setCurrentSourceRow(rowOf(w->grid(), 1, number));
        w->toolButton(u"tbLocate"_s)->click();
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        const QString documentCommand = requisition ? CommandId::LeadOut : CommandId::SendOut;
        // Looks up the window already open for the document command, without opening one.
        auto *doc = frm.openedWindowAs<TfrmProductionBill>(documentCommand);
        QVERIFY(doc);
        QVERIFY(requisition ? qobject_cast<TfrmLeadOut *>(doc) != nullptr
                            : qobject_cast<TfrmSendOut *>(doc) != nullptr);
        QCOMPARE(doc->kind(), requisition ? DuctOutStore::Requisition : DuctOutStore::Return);
        QVERIFY(!doc->isNewBill());
        QCOMPARE(doc->numberBox()->text(), number);
        // LL-1 was written at the second warehouse, TL-1 at warehouse 1.
        QCOMPARE(doc->placeBox()->currentText(), requisition ? u"二号库"_s : u"主仓库"_s);
        QCOMPARE(doc->contractBox()->text(), u"GC-1"_s);
        QCOMPARE(doc->wrkNoBox()->text(), u"织造"_s);
        QCOMPARE(doc->wrkGrpBox()->text(), u"李四"_s);
        QCOMPARE(doc->getManBox()->text(), u"王五"_s);
        QStringList barcodes;
        for (const RepairRecordsub &l : doc->lines())
            barcodes << l.BarCode;
        const QStringList expected = requisition ? QStringList{u"P2"_s, u"P3"_s} : QStringList{u"P4"_s};
        QCOMPARE(barcodes, expected);
        // A document that was just opened counts as unchanged.
        QVERIFY(!doc->isChanged());

        // A double click on the other row: the same window shows that document; browsing back
        // from it reaches the document of the kind saved before it.
        const int row = rowOf(w->grid(), 1, requisition ? u"LL-2"_s : u"TL-2"_s);
        w->grid()->setCurrentSourceRow(row);
        Q_EMIT w->grid()->rowActivated(row);
        QCOMPARE(frm.openedWindowAs<TfrmProductionBill>(documentCommand), doc);
        // The window's current ID is the second document's, the one returned by productionBill.
        QCOMPARE(doc->currentId(), QString::number(second));
        QCOMPARE(doc->lines().size(), 1);
        QCOMPARE(doc->lines().first().BarCode, u"P1"_s);
        doc->priorBill(); // by ID: LL-0 was written after LL-1
        QCOMPARE(doc->numberBox()->text(), requisition ? u"LL-0"_s : u"TL-1"_s);
        QVERIFY(msgs.shown.isEmpty());

        // A document of the other kind is not this window's: said, and the shown one stays.
        const QString shown = doc->numberBox()->text();
        // Opening the other kind's ID returns false, says it was not found and leaves the shown
        // document as it was.
        QVERIFY(!doc->openDocument(QString::number(otherKind)));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, u"没有找到这张单据，它可能已被删除。"_s);
        QVERIFY(!doc->isNewBill());
        QCOMPARE(doc->numberBox()->text(), shown);

        // Unsaved changes: 取消 keeps them and the document; 否 gives them up and opens it.
        msgs.clear();
        // Editing the remark is enough to mark the document changed.
        doc->remarkBox()->setText(u"改过的备注"_s);
        QVERIFY(doc->isChanged());
        // Selects the second document again so that locate has a different document to bring.
        w->grid()->setCurrentSourceRow(row);
        msgs.answers.enqueue(QMessageBox::Cancel);
        w->locate();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, u"单据发生变化，是否保存？"_s);
        QCOMPARE(doc->numberBox()->text(), shown);
        QCOMPARE(doc->remarkBox()->text(), u"改过的备注"_s);
        msgs.clear();
        msgs.answers.enqueue(QMessageBox::No);
        // 否: the one question, then the second document opens.
        w->locate();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(doc->currentId(), QString::number(second));
        // The remark is empty again because productionBill always writes an empty one.
        QCOMPARE(doc->remarkBox()->text(), QString());
        QVERIFY(!doc->isChanged());
    }

    // Suppliers and warehouses through the list: 新增 and 修改 through the editor, and the list
    // shows the saved record as its current row.
    void addAndChangeThroughList_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u"-suppliers"_s)) << e << 0;
            QTest::newRow(qPrintable(e + u"-warehouses"_s)) << e << 1;
        }
    }
    void addAndChangeThroughList() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TfrmDBTab w(book.context(), kind);
        // The row count before adding, from the seeded records only.
        const int before = w.grid()->model()->sourceRowCount();
        // Answers both runs of the editor: a new record gets number, name and barcode, a changed
        // one only a new name. The record is saved by clicking OK, and the list is expected to
        // show it even though the handler then reports Rejected.
        msgs.onDialog<TfrmDBEdit>([&](TfrmDBEdit &d) {
            if (d.isNew()) {
                d.edtNo->setText(u"N1"_s);
                d.edtName->setText(u"新名称"_s);
                d.edtBarcode->setText(u"B1"_s);
            } else {
                d.edtName->setText(u"改后名称"_s);
            }
            d.btnOk->click();
            return int(QDialog::Rejected);
        });
        w.addRecord();
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(w.grid()->model()->sourceRowCount(), before + 1);
        const int row = w.grid()->currentSourceRow();
        // Column 3 is the name and column 1 the barcode, and the saved record is the current row.
        QCOMPARE(w.grid()->model()->displayText(row, 3), u"新名称"_s);
        QCOMPARE(w.grid()->model()->displayText(row, 1), u"B1"_s);

        // 修改 from a double click on the row.
        Q_EMIT w.grid()->rowActivated(row);
        // Both the add and the double click ran the editor, in that order.
        QCOMPARE(msgs.dialogsRun, (QStringList{u"TfrmDBEdit"_s, u"TfrmDBEdit"_s}));
        QCOMPARE(w.grid()->model()->displayText(w.grid()->currentSourceRow(), 3), u"改后名称"_s);
        // Changing a record keeps the count it had after the add.
        QCOMPARE(w.grid()->model()->sourceRowCount(), before + 1);
    }

    // Deleting a supplier or warehouse that a document or a stock row uses is refused with a
    // message naming what uses it, and changes nothing; one that nothing uses goes.
    void deleteRecord_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("use"); // what the fixture makes use the record
        QTest::addColumn<QString>("message");
        for (const QString &e : testsupport::engines()) {
            auto row = [&](const char *name, int kind, const QString &use, const QString &message) {
                QTest::newRow(qPrintable(e + u'-' + QString::fromLatin1(name)))
                    << e << kind << use << message;
            };
            row("supplier-stock-in", 0, u"stock-in"_s,
                u"供应商已发生业务，不能删除!\n使用它的有：入库单 1 张，库存记录 1 条。\n单号如：RK-9。"_s);
            row("supplier-stock-row", 0, u"stock-row"_s,
                u"供应商已发生业务，不能删除!\n使用它的有：库存记录 1 条。"_s);
            row("supplier-unused", 0, QString(), QString());
            row("warehouse-stock-in", 1, u"stock-in"_s,
                u"该仓库已经发生业务，不能删除！\n使用它的有：入库单 1 张，库存记录 1 条。\n单号如：RK-9。"_s);
            row("warehouse-stock-out", 1, u"stock-out"_s,
                u"该仓库已经发生业务，不能删除！\n使用它的有：出库单 1 张。\n单号如：CK-9。"_s);
            row("warehouse-requisition", 1, u"requisition"_s,
                u"该仓库已经发生业务，不能删除！\n使用它的有：生产领料单 1 张。\n单号如：LL-9。"_s);
            row("warehouse-return", 1, u"return"_s,
                u"该仓库已经发生业务，不能删除！\n使用它的有：生产退料单 1 张。\n单号如：TL-9。"_s);
            row("warehouse-stock-row", 1, u"stock-row"_s,
                u"该仓库已经发生业务，不能删除！\n使用它的有：库存记录 1 条。"_s);
            row("warehouse-unused", 1, QString(), QString());
        }
    }
    void deleteRecord() {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, use);
        QFETCH(QString, message);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        TdmPublic *dm = book.dm();
        // A supplier and a warehouse that only this test uses, so that a refusal can come only
        // from what the row makes use them.
        QVERIFY(run(
            dm,
            u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES ('S9', '待删供应商', "
            "'X9', 1)"_s));
        QVERIFY(run(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName, Fax) VALUES ('W9', '待删仓库', 'Y9')"_s));
        const int supplier = idOf(dm, u"SELECT ID FROM tabClient WHERE ClientNO = 'S9'"_s, {});
        const int place = idOf(dm, u"SELECT ID FROM tabPlace WHERE PlaceNo = 'W9'"_s, {});
        const int target = kind == 0 ? supplier : place;
        // Documents use the target supplier only when suppliers are tested, otherwise ID 1;
        // likewise the warehouse. Only the record under test is ever in use.
        const int supplierOf = kind == 0 ? supplier : 1;
        const int placeOf = kind == 1 ? place : 1;
        product(dm, u"P9"_s, u"九号"_s);
        // A stock-in plus a stock row, which the message counts as 1 入库单 and 1 库存记录, and names
        // RK-9 as an example.
        if (use == u"stock-in") {
            stockBill(dm, 0, u"RK-9"_s, u"2026-03-02"_s, supplierOf, placeOf, {{u"P9"_s, u"1"_s}});
            QVERIFY(run(
                dm,
                u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate) VALUES "
                "('P9', ?, (SELECT ID FROM tabProduct WHERE ProductNO = 'P9'), 1, ?, '2026-03-02')"_s,
                {placeOf, supplierOf}));
        } else if (use == u"stock-out") {
            // Written with customer 2 and only the warehouse; the supplier rows have no stock-out
            // case.
            stockBill(dm, 1, u"CK-9"_s, u"2026-03-02"_s, 2, placeOf, {{u"P9"_s, u"-1"_s}});
        } else if (use == u"requisition") {
            productionBill(dm, 0, u"LL-9"_s, u"2026-03-02"_s, placeOf, {{u"P9"_s, u"1"_s}});
        } else if (use == u"return") {
            productionBill(dm, 1, u"TL-9"_s, u"2026-03-02"_s, placeOf, {{u"P9"_s, u"1"_s}});
        } else if (use == u"stock-row") {
            // A stock row alone: the message counts only 库存记录 and names no document.
            QVERIFY(run(
                dm,
                u"INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate) VALUES "
                "('P9', ?, (SELECT ID FROM tabProduct WHERE ProductNO = 'P9'), 1, ?, '2026-03-02')"_s,
                {placeOf, supplierOf}));
        }
        const QString table = kind == 0 ? u"tabClient"_s : u"tabPlace"_s;
        // The table's row count before any delete, compared after each answer.
        const int rows = value(dm, u"SELECT COUNT(*) FROM "_s + table).toInt();

        TfrmDBTab w(book.context(), kind);
        // Makes the target record the current row; the test fails if it is not listed.
        QVERIFY(w.locateId(QString::number(target)));
        const int listed = w.grid()->model()->sourceRowCount();
        // 否 first: nothing happens.
        msgs.answers.enqueue(QMessageBox::No);
        w.deleteRecord();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, u"您确定要删除该记录吗？"_s);
        QCOMPARE(msgs.shown[0].title, u"系统提示"_s);
        QCOMPARE(value(dm, u"SELECT COUNT(*) FROM "_s + table).toInt(), rows);

        msgs.clear();
        msgs.answers.enqueue(QMessageBox::Yes);
        // The Delete key on the grid asks the same confirmation, answered 是 here.
        QTest::keyClick(w.grid()->view(), Qt::Key_Delete);
        // Unused: only the confirmation was shown, the table and the list are one row shorter, and
        // the record can no longer be located.
        if (message.isEmpty()) {
            QCOMPARE(msgs.shown.size(), 1);
            QCOMPARE(value(dm, u"SELECT COUNT(*) FROM "_s + table).toInt(), rows - 1);
            QCOMPARE(w.grid()->model()->sourceRowCount(), listed - 1);
            QVERIFY(!w.locateId(QString::number(target)));
            return;
        }
        // Used: the confirmation is followed by an information box naming the uses, the counts
        // stay, and the target is still the current row.
        QCOMPARE(msgs.shown.size(), 2);
        QCOMPARE(msgs.shown[1].text, message);
        QCOMPARE(msgs.shown[1].title, u"系统提示"_s);
        QCOMPARE(msgs.shown[1].icon, QMessageBox::Information);
        QCOMPARE(value(dm, u"SELECT COUNT(*) FROM "_s + table).toInt(), rows);
        QCOMPARE(w.grid()->model()->sourceRowCount(), listed);
        QCOMPARE(w.currentId(), QString::number(target));
    }
};

// Runs the tests with a full application object, which the windows need.
QTEST_MAIN(TstDbTab)
#include "tst_dbtab.moc"
