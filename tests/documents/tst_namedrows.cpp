// A document's save and the delete of a warehouse, supplier, customer or category it names, on two
// workstations: the delete's "in use" check and the save must never both pass. On both engines
// the delete goes first and the save is refused with a clear text, writing nothing. On PostgreSQL
// the two really overlap, in threads with connections of their own, in both orders: a third
// connection holds a table the first of them needs after taking its lock, so that the second
// starts while the first is still open.
#include "baserecordstore.h"
#include "bookcheck.h"
#include "clientstore.h"
#include "docfixture.h"
#include "ductoutstore.h"
#include "messageservice.h"
#include "orderstore.h"
#include "stockbillstore.h"
#include "testbook.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace docfixture;

namespace {

// What is saved, and what another workstation deletes under it.
enum class Case {
    StockInWarehouse,   // a stock-in into a warehouse
    StockInSupplier,    // a stock-in from a supplier
    StockOutCustomer,   // a stock-out to a customer
    ReturnPlace,        // a production return into a warehouse
    OrderCustomer,      // an order for a customer picked from the list
    OrderTypedCustomer, // an order whose customer was typed freely (free text, as always)
    ClientCategory,     // a client added into a category
    CategoryParent,     // a category added under another
};

// The rows of one case: the named ones are made for it and nothing uses them yet.
struct Fixture {
    QString place = u"1"_s;
    QString supplier = u"1"_s;
    QString customer = u"2"_s;
    QString customerName = u"1普通客户"_s;
    int category = 0;
    // The lines the hand-over gave, before the workstations start.
    QList<RepairRecordsub> lines;
    QList<OrderRec> orderLines;
};

enum class Result { Saved, Missing, Deleted, InUse, Failed };

QString resultName(Result r) {
    switch (r) {
    case Result::Saved:
        return u"saved"_s;
    case Result::Missing:
        return u"refused: gone"_s;
    case Result::Deleted:
        return u"deleted"_s;
    case Result::InUse:
        return u"refused: in use"_s;
    case Result::Failed:
        return u"failed"_s;
    }
    return {};
}

struct Outcome {
    Result result = Result::Failed;
    QString text;
};

BillHeader header(const QString &number, const QString &supplyId, const QString &placeId) {
    BillHeader h;
    h.number = number;
    h.date = QDate(2026, 4, 2);
    h.supplyId = supplyId;
    h.placeId = placeId;
    h.contractNo = u"0"_s;
    h.testNo = u"0"_s;
    h.giveMan = u"张三"_s;
    h.getMan = u"admin"_s;
    return h;
}

QList<RepairRecordsub> accepted(const QList<StockBillStore::Check> &checks) {
    QList<RepairRecordsub> lines;
    for (const StockBillStore::Check &c : checks)
        if (c.verdict == StockBillStore::Verdict::Accepted)
            lines << c.line;
    return lines;
}

// The save of the case on that workstation.
Outcome save(TdmPublic &dm, Case c, const Fixture &f) {
    Outcome o;
    switch (c) {
    case Case::StockInWarehouse:
    case Case::StockInSupplier: {
        StockBillStore in(dm, StockBillStore::StockIn);
        BillHeader h = header(u"RK-2026-00100"_s, f.supplier, f.place);
        if (in.save(&h, true, f.lines))
            return {Result::Saved, {}};
        o.text = in.refusal().reason == StockBillStore::SaveRefusal::None
                     ? in.error()
                     : StockBillStore::refusalText(in.refusal(), h.number);
        o.result =
            in.refusal().reason == StockBillStore::SaveRefusal::Missing ? Result::Missing : Result::Failed;
        return o;
    }
    case Case::StockOutCustomer: {
        StockBillStore out(dm, StockBillStore::StockOut);
        BillHeader h = header(u"CK-2026-00100"_s, f.customer, u"1"_s);
        if (out.save(&h, true, f.lines))
            return {Result::Saved, {}};
        o.text = out.refusal().reason == StockBillStore::SaveRefusal::None
                     ? out.error()
                     : StockBillStore::refusalText(out.refusal(), h.number);
        o.result =
            out.refusal().reason == StockBillStore::SaveRefusal::Missing ? Result::Missing : Result::Failed;
        return o;
    }
    case Case::ReturnPlace: {
        DuctOutStore ret(dm, DuctOutStore::Return);
        BillHeader h = header(u"TL-100"_s, QString(), f.place);
        h.placeName = u"仓库2"_s;
        if (ret.save(&h, true, f.lines))
            return {Result::Saved, {}};
        o.text = ret.refusal().reason == DuctOutStore::SaveRefusal::None
                     ? ret.error()
                     : DuctOutStore::refusalText(ret.refusal());
        o.result =
            ret.refusal().reason == DuctOutStore::SaveRefusal::Missing ? Result::Missing : Result::Failed;
        return o;
    }
    case Case::OrderCustomer:
    case Case::OrderTypedCustomer: {
        OrderStore orders(dm);
        OrderHeader h;
        h.number = u"DD-100"_s;
        h.date = QDate(2026, 4, 2);
        h.man = u"admin"_s;
        h.clientName = f.customerName;
        h.listedCustomer = c == Case::OrderCustomer;
        switch (orders.save(&h, true, f.orderLines)) {
        case OrderStore::SaveResult::Saved:
            return {Result::Saved, {}};
        case OrderStore::SaveResult::Refused:
            return {Result::Missing, orders.refusal()};
        default:
            return {Result::Failed, orders.error()};
        }
    }
    case Case::ClientCategory: {
        BaseRecordStore clients(dm, BaseRecordStore::Kind::Client);
        BaseRecord r;
        r.number = u"K100"_s;
        r.name = u"新客户"_s;
        r.classId = f.category;
        int id = 0;
        if (clients.save(r, u"客户资料"_s, &id))
            return {Result::Saved, {}};
        return {clients.categoryGone() ? Result::Missing : Result::Failed, clients.error()};
    }
    case Case::CategoryParent: {
        ClientCategories tree(dm);
        CategoryList::Category added;
        if (tree.insert(f.category, u"下级分类"_s, &added))
            return {Result::Saved, {}};
        return {tree.parentGone() ? Result::Missing : Result::Failed, tree.error()};
    }
    }
    return o;
}

// The delete, on that workstation, of what the case's save names.
Outcome remove(TdmPublic &dm, Case c, const Fixture &f) {
    switch (c) {
    case Case::StockInWarehouse:
    case Case::ReturnPlace:
    case Case::StockInSupplier: {
        const bool place = c != Case::StockInSupplier;
        BaseRecordStore store(dm, place ? BaseRecordStore::Kind::Warehouse : BaseRecordStore::Kind::Supplier);
        BaseRecordStore::Usage usage;
        switch (store.remove((place ? f.place : f.supplier).toInt(), &usage)) {
        case BaseRecordStore::Removal::Done:
            return {Result::Deleted, {}};
        case BaseRecordStore::Removal::InUse:
            return {Result::InUse, store.inUseText(usage)};
        case BaseRecordStore::Removal::Failed:
            return {Result::Failed, store.error()};
        }
        break;
    }
    case Case::StockOutCustomer:
    case Case::OrderCustomer:
    case Case::OrderTypedCustomer: {
        ClientStore store(dm);
        switch (store.remove({f.customer.toInt()}, f.customerName, u"客户资料"_s)) {
        case ClientStore::Outcome::Done:
            return {Result::Deleted, {}};
        case ClientStore::Outcome::Refused:
            return {Result::InUse, store.error()};
        case ClientStore::Outcome::Failed:
            return {Result::Failed, store.error()};
        }
        break;
    }
    case Case::ClientCategory:
    case Case::CategoryParent: {
        ClientStore store(dm);
        switch (store.removeCategory(f.category, u"客户资料"_s)) {
        case ClientStore::Outcome::Done:
            return {Result::Deleted, {}};
        case ClientStore::Outcome::Refused:
            return {Result::InUse, store.error()};
        case ClientStore::Outcome::Failed:
            return {Result::Failed, store.error()};
        }
        break;
    }
    }
    return {};
}

// The rows of the case, written with plain SQL; N1 is in stock in 主仓库 (taken in by a stock-in),
// N2 is registered only, N3 went to production on a requisition. The lines of the save are the
// hand-over's.
bool prepare(Case c, Fixture *f) {
    if (!addProduct(u"N1"_s) || !addProduct(u"N2"_s) || !addProduct(u"N3"_s))
        return false;
    StockBillStore in(dm(), StockBillStore::StockIn);
    BillHeader h = header(u"RK-2026-00001"_s, u"1"_s, u"1"_s);
    if (!in.save(&h, true, accepted(in.checkStockIn({u"N1"_s, u"N3"_s}))))
        return false;
    DuctOutStore req(dm(), DuctOutStore::Requisition);
    BillHeader r = header(u"LL-001"_s, QString(), u"1"_s);
    if (!req.save(&r, true, accepted(req.checkRequisition({u"N3"_s}, u"1"_s, u"主仓库"_s))))
        return false;
    switch (c) {
    case Case::StockInWarehouse:
    case Case::StockInSupplier:
        f->lines = accepted(in.checkStockIn({u"N2"_s}));
        break;
    case Case::StockOutCustomer:
        f->lines = accepted(
            StockBillStore(dm(), StockBillStore::StockOut).checkStockOut({u"N1"_s}, u"1"_s, u"主仓库"_s));
        break;
    case Case::ReturnPlace:
        f->lines = accepted(DuctOutStore(dm(), DuctOutStore::Return).checkReturn({u"N3"_s}));
        break;
    case Case::OrderCustomer:
    case Case::OrderTypedCustomer:
        for (const OrderStore::Check &k : OrderStore(dm()).check({u"N1"_s}))
            f->orderLines << k.line;
        if (f->orderLines.size() != 1)
            return false;
        break;
    case Case::ClientCategory:
    case Case::CategoryParent:
        break;
    }
    if (c != Case::ClientCategory && c != Case::CategoryParent && c != Case::OrderCustomer &&
        c != Case::OrderTypedCustomer && f->lines.size() != 1)
        return false;
    switch (c) {
    case Case::StockInWarehouse:
    case Case::ReturnPlace:
        f->place = addPlace(u"仓库2"_s);
        return !f->place.isEmpty();
    case Case::StockInSupplier:
        if (!run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('S2', '供应商2', 1)"_s))
            return false;
        f->supplier = scalar(u"SELECT ID FROM tabClient WHERE ClientNO = 'S2'"_s).toString();
        return !f->supplier.isEmpty();
    case Case::StockOutCustomer:
    case Case::OrderCustomer:
    case Case::OrderTypedCustomer:
        if (!run(u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('K2', '客户2', 0)"_s))
            return false;
        f->customer = scalar(u"SELECT ID FROM tabClient WHERE ClientNO = 'K2'"_s).toString();
        f->customerName = u"客户2"_s;
        return !f->customer.isEmpty();
    case Case::ClientCategory:
    case Case::CategoryParent:
        if (!run(u"INSERT INTO tabCltType (pCltType, CltName) VALUES (?, '分类2')"_s,
                 {scalar(u"SELECT MIN(id) FROM tabCltType"_s)}))
            return false;
        f->category = scalar(u"SELECT id FROM tabCltType WHERE CltName = '分类2'"_s).toInt();
        return f->category > 0;
    }
    return false;
}

// The documents and records the save writes, counted, so that a refused save is seen to leave
// nothing behind.
int written() {
    return count(u"tabDuctIn"_s, u"InComeNo <> 'RK-2026-00001'"_s) +
           count(u"tabDuctOut"_s, u"OutComeNo <> 'LL-001'"_s) + count(u"tabOrder"_s) +
           count(u"tabClient"_s, u"ClientNO = 'K100'"_s) + count(u"tabCltType"_s, u"CltName = '下级分类'"_s);
}

// Whatever the order, the book keeps no document or record naming a row that is gone.
QStringList orphans() {
    QStringList out;
    const struct {
        const char *what;
        QString sql;
    } checks[] = {
        {"stock documents in a missing warehouse",
         u"SELECT COUNT(*) FROM tabDuctIn d WHERE NOT EXISTS (SELECT 1 FROM tabPlace p WHERE p.ID = d.PlaceID)"_s},
        {"production documents in a missing warehouse",
         u"SELECT COUNT(*) FROM tabDuctOut d WHERE NOT EXISTS (SELECT 1 FROM tabPlace p WHERE p.ID = d.PlaceID)"_s},
        {"stock rows in a missing warehouse",
         u"SELECT COUNT(*) FROM tabStorage s WHERE NOT EXISTS (SELECT 1 FROM tabPlace p WHERE p.ID = s.PlaceID)"_s},
        {"stock documents of a missing supplier or customer",
         u"SELECT COUNT(*) FROM tabDuctIn d WHERE NOT EXISTS (SELECT 1 FROM tabClient c WHERE c.ID = d.SupplyID)"_s},
        {"orders of the missing customer 客户2",
         u"SELECT COUNT(*) FROM tabOrder o WHERE o.ClientName = '客户2' AND NOT EXISTS "
         u"(SELECT 1 FROM tabClient c WHERE c.ClientName = o.ClientName)"_s},
        {"clients in a missing category",
         u"SELECT COUNT(*) FROM tabClient c WHERE c.classID IS NOT NULL AND c.classID <> 0 AND NOT EXISTS "
         u"(SELECT 1 FROM tabCltType t WHERE t.id = c.classID)"_s},
        {"categories under a missing one",
         u"SELECT COUNT(*) FROM tabCltType c WHERE c.pCltType IS NOT NULL AND c.pCltType <> 0 AND NOT EXISTS "
         u"(SELECT 1 FROM tabCltType t WHERE t.id = c.pCltType)"_s},
    };
    for (const auto &c : checks) {
        const int n = scalar(c.sql).toInt();
        if (n != 0)
            out << QString::number(n) + u' ' + QString::fromUtf8(c.what);
    }
    return out;
}

QString findings() {
    BookCheck check(dm());
    QList<BookCheck::Finding> found;
    if (!check.run(&found))
        return u"book check failed: "_s + check.error();
    QStringList lines;
    for (const BookCheck::Finding &f : found)
        lines << f.text;
    return lines.join(u'\n');
}

void addCaseRows(const QStringList &engines) {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("kase");
    const struct {
        Case c;
        const char *name;
    } cases[] = {
        {Case::StockInWarehouse, "stock-in, its warehouse"},
        {Case::StockInSupplier, "stock-in, its supplier"},
        {Case::StockOutCustomer, "stock-out, its customer"},
        {Case::ReturnPlace, "production return, its warehouse"},
        {Case::OrderCustomer, "order, its customer from the list"},
        {Case::ClientCategory, "client, its category"},
        {Case::CategoryParent, "category, its parent"},
    };
    for (const QString &e : engines)
        for (const auto &c : cases)
            QTest::newRow(qPrintable(e + u':' + QString::fromUtf8(c.name))) << e << int(c.c);
}

// A workstation of its own in a thread: its data module is made, used and dropped there.
class Workstation {
public:
    Workstation(const QString &connString, std::function<Outcome(TdmPublic &)> work)
        : thread_(QThread::create([this, connString, work] {
              TdmPublic dm;
              if (!dm.ConnectDB(connString)) {
                  outcome_ = {Result::Failed, u"cannot connect: "_s + dm.lastError()};
                  return;
              }
              dm.Connected = true;
              dm.CurrentAcct = u"admin"_s;
              outcome_ = work(dm);
          })) {}
    ~Workstation() {
        thread_->wait();
        delete thread_;
    }
    void start() { thread_->start(); }
    bool wait(int ms) { return thread_->wait(ms); }
    Outcome outcome() const { return outcome_; }

private:
    QThread *thread_;
    Outcome outcome_;
};

// Waits until `n` sessions of the book wait for a lock; false after ten seconds.
bool waitersReach(int n) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        if (scalar(u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                   u"AND wait_event_type = 'Lock'"_s)
                .toInt() >= n)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TstNamedRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The delete goes first: the save that still shows the row is refused, names what is gone and
    // writes nothing.
    void goneBeforeSave_data() { addCaseRows(testsupport::engines()); }
    void goneBeforeSave() {
        QFETCH(QString, engine);
        QFETCH(int, kase);
        const Case c = Case(kase);
        RecordingMessageService msgs;
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        Fixture f;
        QVERIFY(prepare(c, &f));
        TdmPublic other;
        QVERIFY2(other.ConnectDB(book.connString()), qPrintable(other.lastError()));
        other.CurrentAcct = u"admin"_s;
        const Outcome gone = remove(other, c, f);
        QCOMPARE(resultName(gone.result), resultName(Result::Deleted));
        const int before = written();
        const Outcome saved = save(dm(), c, f);
        QCOMPARE(resultName(saved.result), resultName(Result::Missing));
        QVERIFY2(saved.text.contains(u"已不存在"_s), qPrintable(saved.text));
        QCOMPARE(written(), before);
        QVERIFY2(orphans().isEmpty(), qPrintable(orphans().join(u'\n')));
        QVERIFY2(findings().isEmpty(), qPrintable(findings()));
        QVERIFY(msgs.shown.isEmpty());
    }

    // The save goes first: the delete finds it and is refused (a category takes its new client
    // along, which nothing names yet).
    void savedBeforeDelete_data() { addCaseRows(testsupport::engines()); }
    void savedBeforeDelete() {
        QFETCH(QString, engine);
        QFETCH(int, kase);
        const Case c = Case(kase);
        RecordingMessageService msgs;
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        Fixture f;
        QVERIFY(prepare(c, &f));
        const Outcome saved = save(dm(), c, f);
        QVERIFY2(saved.result == Result::Saved, qPrintable(saved.text));
        TdmPublic other;
        QVERIFY2(other.ConnectDB(book.connString()), qPrintable(other.lastError()));
        other.CurrentAcct = u"admin"_s;
        const Outcome gone = remove(other, c, f);
        const bool takesAlong = c == Case::ClientCategory || c == Case::CategoryParent;
        QCOMPARE(resultName(gone.result), resultName(takesAlong ? Result::Deleted : Result::InUse));
        QVERIFY2(orphans().isEmpty(), qPrintable(orphans().join(u'\n')));
        QVERIFY2(findings().isEmpty(), qPrintable(findings()));
    }

    // A customer typed into the order's box that is no customer of the book stays free text, as
    // before; only a name picked from the list must still be a customer.
    void typedCustomerStaysFreeText_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void typedCustomerStaysFreeText() {
        QFETCH(QString, engine);
        RecordingMessageService msgs;
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        Fixture f;
        QVERIFY(prepare(Case::OrderTypedCustomer, &f));
        f.customerName = u"散客老王"_s;
        const Outcome saved = save(dm(), Case::OrderTypedCustomer, f);
        QVERIFY2(saved.result == Result::Saved, qPrintable(saved.text));
        QCOMPARE(count(u"tabOrder"_s, u"ClientName = ?"_s, {u"散客老王"_s}), 1);
        QVERIFY2(findings().isEmpty(), qPrintable(findings()));
    }

    // Two workstations at once on PostgreSQL, in both orders: whichever takes the named row first
    // holds it until it ends; the other waits for it and then decides on what it committed.
    void interleaved_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kase");
        QTest::addColumn<bool>("saveFirst");
        if (!testsupport::engines().contains(u"postgres"_s))
            return;
        const struct {
            Case c;
            const char *name;
        } cases[] = {
            {Case::StockInWarehouse, "stock-in, its warehouse"},
            {Case::StockInSupplier, "stock-in, its supplier"},
            {Case::StockOutCustomer, "stock-out, its customer"},
            {Case::OrderCustomer, "order, its customer"},
            {Case::ClientCategory, "client, its category"},
        };
        for (const auto &c : cases)
            for (bool saveFirst : {true, false})
                QTest::newRow(qPrintable(u"postgres:"_s + QString::fromUtf8(c.name) +
                                         (saveFirst ? u", save first"_s : u", delete first"_s)))
                    << u"postgres"_s << int(c.c) << saveFirst;
    }
    void interleaved() {
        if (!testsupport::engines().contains(u"postgres"_s))
            QSKIP("no PostgreSQL test server");
        QFETCH(int, kase);
        QFETCH(bool, saveFirst);
        const Case c = Case(kase);
        RecordingMessageService msgs;
        TestBook book(u"postgres"_s);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        Fixture f;
        QVERIFY(prepare(c, &f));

        // The table the first one needs after it took its lock, and the second one before it
        // reaches the named row: the stock rows for documents, the operation log for clients.
        const QString held = c == Case::ClientCategory ? u"TabOperRecord"_s : u"tabStorage"_s;
        TdmPublic holder;
        QVERIFY2(holder.ConnectDB(book.connString()), qPrintable(holder.lastError()));
        QVERIFY(holder.database().transaction());
        QSqlQuery lock(holder.database());
        QVERIFY2(lock.exec(u"LOCK TABLE "_s + held + u" IN ACCESS EXCLUSIVE MODE"_s),
                 qPrintable(TdmPublic::errorText(lock)));

        const QString conn = book.connString();
        Workstation saving(conn, [c, f](TdmPublic &dm) { return save(dm, c, f); });
        Workstation deleting(conn, [c, f](TdmPublic &dm) { return remove(dm, c, f); });
        Workstation &first = saveFirst ? saving : deleting;
        Workstation &second = saveFirst ? deleting : saving;
        first.start();
        QVERIFY2(waitersReach(1), "the first workstation never waited for the held table");
        second.start();
        QVERIFY2(waitersReach(2), "the second workstation never waited for the first");
        QVERIFY(holder.database().rollback());
        QVERIFY(first.wait(20000));
        QVERIFY(second.wait(20000));

        const Outcome s = saving.outcome();
        const Outcome d = deleting.outcome();
        qInfo().noquote() << u"save: "_s + resultName(s.result) + u' ' + s.text + u"; delete: "_s +
                                 resultName(d.result) + u' ' + d.text;
        if (saveFirst) {
            QCOMPARE(resultName(s.result), resultName(Result::Saved));
            QCOMPARE(resultName(d.result),
                     resultName(c == Case::ClientCategory ? Result::Deleted : Result::InUse));
        } else {
            QCOMPARE(resultName(d.result), resultName(Result::Deleted));
            QCOMPARE(resultName(s.result), resultName(Result::Missing));
        }
        QVERIFY2(orphans().isEmpty(), qPrintable(orphans().join(u'\n')));
        QVERIFY2(findings().isEmpty(), qPrintable(findings()));
    }
};

QTEST_MAIN(TstNamedRows)
#include "tst_namedrows.moc"
