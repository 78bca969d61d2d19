// The walk's runner: the stores driven as the windows drive them, on several data modules of one
// book, each step checked against the model.
#include "bookwalk.h"

#include "baserecordstore.h"
#include "bookcheck.h"
#include "clientstore.h"
#include "counters.h"
#include "dmpublic.h"
#include "ductoutstore.h"
#include "orderstore.h"
#include "stockbillstore.h"

#include <QElapsedTimer>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace bookwalk {

namespace {

// What a window holds of a document: the header and the lines as loaded, or as handed over.
struct Snapshot {
    // Runs each Step through the real stores as the windows do, on one Desk per workstation, each
    // with its own TdmPublic connection to the same book. Each store call is mapped to an Actual
    // and compared through agree with the Model's expectation, and only then applied to the model.
    // A saved document is loaded back, as a window does. After every step the stock rows are
    // checked against the model, and every options.checkEvery steps also the documents, clients,
    // categories and the book check. setUp must run before run or checkAll, and Walk forwards its
    // calls to the Runner.
    BillHeader header;
    // The stock or production lines; new ones carry ID "-1" and state 1, as the hand-over makes
    // them.
    QList<RepairRecordsub> lines;
    // Used instead of header and lines for orders; handOver fills both sets and saveNew passes the
    // one for the document's kind.
    OrderHeader order;
    QList<OrderRec> orderLines;
};

// One workstation: its data module and the stores on it.
struct Desk {
    // Each desk owns its data module, so the workstations work on separate connections; the stores
    // below are built on it only in connect.
    std::unique_ptr<TdmPublic> dm = std::make_unique<TdmPublic>();
    std::unique_ptr<StockBillStore> in, out;
    std::unique_ptr<DuctOutStore> req, ret;
    std::unique_ptr<OrderStore> orders;
    // A hand-over waiting unsaved on this workstation; a later hand-over replaces it, and
    // savePending takes and clears it.
    std::optional<Snapshot> pending;
    // What this workstation last loaded of each document, used by stale re-saves and by deletes of
    // documents gone meanwhile.
    QHash<int, Snapshot> views; // by document tag

    // On a failed connection no store is built, so stock and production must not be called on that
    // desk.
    bool connect(const QString &connString, QString *error) {
        if (!dm->ConnectDB(connString)) {
            *error = u"cannot connect a workstation: "_s + dm->lastError();
            return false;
        }
        dm->Connected = true;
        dm->CurrentAcct = u"admin"_s;
        in = std::make_unique<StockBillStore>(*dm, StockBillStore::StockIn);
        out = std::make_unique<StockBillStore>(*dm, StockBillStore::StockOut);
        req = std::make_unique<DuctOutStore>(*dm, DuctOutStore::Requisition);
        ret = std::make_unique<DuctOutStore>(*dm, DuctOutStore::Return);
        orders = std::make_unique<OrderStore>(*dm);
        return true;
    }
    // Any kind other than StockIn gives the stock-out store, and any kind other than Requisition
    // gives the return store, so callers pass only stock kinds to stock and production kinds to
    // production.
    StockBillStore &stock(DocKind k) { return k == DocKind::StockIn ? *in : *out; }
    DuctOutStore &production(DocKind k) { return k == DocKind::Requisition ? *req : *ret; }
};

bool isStock(DocKind k) {
    return k == DocKind::StockIn || k == DocKind::StockOut;
}
bool isProduction(DocKind k) {
    return k == DocKind::Requisition || k == DocKind::Return;
}

// Appended to an offered barcode for items in a step's tails. The check must still accept or
// refuse the item as the model says, and an accepted line must carry the bare barcode.
QString tail() {
    return u",0000,x"_s;
}

// What a store did, in the model's terms.
struct Actual {
    Expected::Kind kind = Expected::Done;
    QStringList barcodes; // AlreadyInStock, LeftStock
    QString text;         // a refusal's text, a failure's engine text
    bool failed = false;  // a statement failed, or an outcome the model has no name for
};

// A refused save of a stock or a production document: both name their reasons alike.
template <typename Refusal> Actual fromRefusal(const Refusal &r, const QString &error, const QString &text) {
    // A reason names a refusal kind and carries the refused barcodes and the store's text. None
    // from a false save means no refusal was given, so it becomes a failure carrying the engine
    // error.
    Actual a;
    switch (r.reason) {
    case Refusal::NumberTaken:
        a.kind = Expected::NumberTaken;
        break;
    case Refusal::AlreadyInStock:
        a.kind = Expected::AlreadyInStock;
        break;
    case Refusal::LeftStock:
        a.kind = Expected::LeftStock;
        break;
    case Refusal::Gone:
        a.kind = Expected::Gone;
        break;
    case Refusal::Missing:
        a.kind = Expected::Missing;
        break;
    case Refusal::None:
        a.failed = true;
        a.text = error;
        return a;
    }
    a.barcodes = r.barcodes;
    a.text = text;
    return a;
}

// A successful save is a default Actual, i.e. Done. Otherwise the refusal text is built by the
// store, with an empty second argument.
Actual fromStockSave(bool ok, StockBillStore &s) {
    return ok ? Actual()
              : fromRefusal(s.refusal(), s.error(), StockBillStore::refusalText(s.refusal(), QString()));
}

Actual fromProductionSave(bool ok, DuctOutStore &s) {
    return ok ? Actual() : fromRefusal(s.refusal(), s.error(), DuctOutStore::refusalText(s.refusal()));
}

// Refused is told apart by its text: one containing 已不存在 is Missing, any other is Later. Gone gets
// the store's fixed gone text, and Failed gets the engine error.
Actual fromOrderSave(OrderStore::SaveResult r, OrderStore &s) {
    Actual a;
    switch (r) {
    case OrderStore::SaveResult::Saved:
        break;
    case OrderStore::SaveResult::NumberTaken:
        a.kind = Expected::NumberTaken;
        break;
    case OrderStore::SaveResult::Gone:
        a.kind = Expected::Gone;
        a.text = OrderStore::goneText();
        break;
    case OrderStore::SaveResult::Refused:
        a.text = s.refusal();
        a.kind = a.text.contains(u"已不存在"_s) ? Expected::Missing : Expected::Later;
        break;
    case OrderStore::SaveResult::Failed:
        a.failed = true;
        a.text = s.error();
        break;
    }
    return a;
}

// A refused delete, by its text.
Actual fromRefusalText(const QString &text) {
    // Only two delete refusal texts have a kind; any other is a failure.
    Actual a;
    a.text = text;
    if (text.contains(u"已被其他用户删除"_s))
        a.kind = Expected::Gone;
    else if (text.contains(u"已有后续单据"_s))
        a.kind = Expected::Later;
    else
        a.failed = true; // a refusal the rule does not give
    return a;
}

// The key barcodes are compared by: trimmed and case-folded, so " ab12 " and "AB12" match.
QString folded(const QString &s) {
    return s.trimmed().toCaseFolded();
}

} // namespace

// Holds the desks, the model and the running stats; failure_, line_, model_ and stats_ are public
// for Walk to read. failure_ keeps only the first failure of a step or check, and run clears it
// and line_ at each step.
class Runner {
public:
    Runner(const QString &connString, const Universe &universe, const Options &options)
        : connString_(connString), universe_(universe), options_(options) {}

    bool setUp(QString *error);
    bool run(const Step &step);
    bool checkAll();

    QString failure_;
    QString line_;
    Model model_;
    Stats stats_;

private:
    // Step kinds.
    void handOver(const Step &s);
    void savePending(const Step &s);
    void resave(const Step &s);
    void remove(const Step &s);
    void addClient(const Step &s);
    void deleteClient(const Step &s);
    void addCategory(const Step &s);
    void deleteCategory(const Step &s);

    // Saves a new document (retrying a taken number as the window does) and checks the outcome.
    void saveNew(Desk &desk, int ws, PendingDoc doc, Snapshot snap);
    // Loads a saved document on the workstation, as the window's load does; false when it is not
    // there. Checks what it loaded against the model.
    bool load(Desk &desk, int ws, int tag, Snapshot *snap);
    // The outcome against the expectation; false (with failure_) when they differ.
    bool agree(const Expected &e, const Actual &a, const QString &what);

    bool checkStock();
    bool checkDocuments();
    bool checkClients();
    bool checkBook();

    void fail(const QString &what) {
        if (failure_.isEmpty())
            failure_ = what;
    }
    // Item aliases joined by spaces; an index out of range, such as itemOf's -1, shows as "(no
    // item)".
    QString aliases(const QList<int> &items) const {
        QStringList out;
        for (int i : items)
            out << (i >= 0 && i < model_.items.size() ? model_.items.at(i).alias : u"(no item)"_s);
        return out.join(u' ');
    }
    // The item of a barcode, -1 for none of the walk's.
    int itemOf(const QString &barcode) const { return itemIndex_.value(folded(barcode), -1); }
    QString placeName(int place) const { return model_.places.at(place).name; }
    QString countText(qsizetype n) const { return n == 1 ? u"1 item"_s : QString::number(n) + u" items"_s; }
    // Counts a refusal under its kind name; Done and failures are not counted.
    void refusal(const Actual &a) {
        if (a.kind != Expected::Done && !a.failed)
            ++stats_.refusals[expectedName(a.kind)];
    }
    // The first workstation's module writes the fixture and reads the book for every check.
    TdmPublic &dm() { return *desks_.front()->dm; }

    QString connString_;
    Universe universe_;
    Options options_;
    std::vector<std::unique_ptr<Desk>> desks_;
    QHash<int, Snapshot> lastKnown_; // per document tag, whichever workstation had it last
    QHash<QString, int> itemIndex_;  // folded barcode → item
    // Steps since the last full check; run resets it when it reaches options.checkEvery.
    int sinceCheck_ = 0;
    // Taken once, so every number and header of the walk uses the same date.
    QDate date_ = QDate::currentDate();
};

// Makes at least one desk even when the options ask for none, and sizes the model's pending slots
// to the desks. It then writes the fixture through the first desk and indexes the items by folded
// barcode. A failure stops at once with *error set.
bool Runner::setUp(QString *error) {
    for (int w = 0; w < qMax(1, options_.workstations); ++w) {
        desks_.push_back(std::make_unique<Desk>());
        if (!desks_.back()->connect(connString_, error))
            return false;
    }
    model_.pending.resize(desks_.size());
    if (!writeFixture(dm(), universe_, &model_, error))
        return false;
    for (int i = 0; i < model_.items.size(); ++i)
        itemIndex_.insert(folded(model_.items.at(i).barcode), i);
    return true;
}

// A step whose workstation does not exist is skipped and counted, not failed. The store call and
// the checks are timed separately, and a step that failed returns before any check.
bool Runner::run(const Step &s) {
    failure_.clear();
    line_.clear();
    if (s.ws < 0 || s.ws >= int(desks_.size())) {
        line_ = u"ws%1 (skipped: no such workstation)"_s.arg(s.ws + 1);
        ++stats_.skipped;
        return true;
    }
    QElapsedTimer t;
    t.start();
    switch (s.op) {
    case Op::NewDocument:
    case Op::HandOver:
        handOver(s);
        break;
    case Op::SavePending:
        savePending(s);
        break;
    case Op::Resave:
        resave(s);
        break;
    case Op::Delete:
        remove(s);
        break;
    case Op::AddClient:
        addClient(s);
        break;
    case Op::DeleteClient:
        deleteClient(s);
        break;
    case Op::AddCategory:
        addCategory(s);
        break;
    case Op::DeleteCategory:
        deleteCategory(s);
        break;
    }
    stats_.stepNanos += t.nsecsElapsed();
    ++stats_.steps;
    if (!failure_.isEmpty())
        return false;
    t.restart();
    bool ok = checkStock();
    // Stock is checked after every step; the full checks run every checkEvery steps, so with 5
    // after every fifth checked step, and with 0 or 1 after every step. The && chain stops at the
    // first check that fails.
    if (ok && ++sinceCheck_ >= options_.checkEvery) {
        sinceCheck_ = 0;
        ok = checkDocuments() && checkClients() && checkBook();
        ++stats_.checks;
    }
    stats_.checkNanos += t.nsecsElapsed();
    return ok;
}

// Runs all four checks whatever sinceCheck_ says, stops at the first that fails, and leaves
// sinceCheck_ as it was.
bool Runner::checkAll() {
    failure_.clear();
    QElapsedTimer t;
    t.start();
    const bool ok = checkStock() && checkDocuments() && checkClients() && checkBook();
    ++stats_.checks;
    stats_.checkNanos += t.nsecsElapsed();
    return ok;
}

// A failed store call never agrees, and otherwise the kinds must match. For AlreadyInStock and
// LeftStock the named barcodes must also equal the expected items as a set, ignoring order and
// case; for Later the text must name at least one expected item. Other equal kinds agree without
// more. A disagreement lists the model's description of each expected item and of each walk item
// the store named.
bool Runner::agree(const Expected &e, const Actual &a, const QString &what) {
    if (a.failed) {
        fail(what + u": the store failed or gave an outcome the rule does not know: "_s + a.text);
        return false;
    }
    QString why;
    if (a.kind != e.kind) {
        why = u"expected "_s + expectedName(e.kind) + u", the store said "_s + expectedName(a.kind);
        if (!a.text.isEmpty())
            why += u" ("_s + a.text + u')';
    } else if (e.kind == Expected::AlreadyInStock || e.kind == Expected::LeftStock) {
        QStringList want, got;
        for (int i : e.items)
            want << folded(model_.items.at(i).barcode);
        for (const QString &b : a.barcodes)
            got << folded(b);
        want.sort();
        got.sort();
        if (want != got)
            why = u"the refusal names "_s + a.barcodes.join(u',') + u" instead of "_s + aliases(e.items);
    } else if (e.kind == Expected::Later) {
        // The refusal names a line held back and, for a delete, the movement after it.
        bool named = false;
        // With no expected items, named stays false, so a Later never agrees.
        for (int i : e.items)
            named = named || a.text.contains(model_.items.at(i).barcode, Qt::CaseInsensitive);
        if (!named)
            why = u"the refusal \""_s + a.text + u"\" names none of "_s + aliases(e.items);
    }
    if (why.isEmpty())
        return true;
    QString detail = what + u": "_s + why;
    QList<int> involved = e.items;
    for (const QString &b : a.barcodes)
        if (const int i = itemOf(b); i >= 0 && !involved.contains(i))
            involved << i;
    for (int i : std::as_const(involved))
        detail += u"\n    model: "_s + model_.describe(i);
    fail(detail);
    return false;
}

// Loads by the id the model holds, header first, then lines. A header not found with no store
// error means not there (false, no failure); any store error fails. The loaded items must equal
// the model's items in order, and for an order the line remarks too. A mismatch sets failure_ but
// still returns true, and the snapshot is recorded in this desk's views, in lastKnown_ and in the
// model's view for this workstation.
bool Runner::load(Desk &desk, int ws, int tag, Snapshot *snap) {
    const Doc &d = model_.docs[tag];
    *snap = Snapshot();
    QList<int> items;
    QStringList remarks;
    if (d.kind == DocKind::Order) {
        if (!desk.orders->loadHeader(OrderStore::Seek::ById, d.id, &snap->order)) {
            if (!desk.orders->error().isEmpty())
                fail(u"loading "_s + model_.docLabel(tag) + u" failed: "_s + desk.orders->error());
            return false;
        }
        if (!desk.orders->loadLines(d.id, &snap->orderLines)) {
            fail(u"loading the lines of "_s + model_.docLabel(tag) + u" failed: "_s + desk.orders->error());
            return false;
        }
        for (const OrderRec &l : std::as_const(snap->orderLines)) {
            items << itemOf(l.BarCode);
            remarks << l.Remark;
        }
    } else {
        bool found = false;
        QString error;
        if (isStock(d.kind)) {
            StockBillStore &s = desk.stock(d.kind);
            // Lines are read only when the header was found, by the id the header carries.
            found = s.loadHeader(StockBillStore::Seek::ById, d.id, &snap->header) &&
                    s.loadLines(snap->header.id, &snap->lines);
            error = s.error();
        } else {
            DuctOutStore &s = desk.production(d.kind);
            found = s.loadHeader(DuctOutStore::Seek::ById, d.id, &snap->header) &&
                    s.loadLines(snap->header.id, &snap->lines);
            error = s.error();
        }
        if (!found) {
            if (!error.isEmpty())
                fail(u"loading "_s + model_.docLabel(tag) + u" failed: "_s + error);
            return false;
        }
        for (const RepairRecordsub &l : std::as_const(snap->lines))
            items << itemOf(l.BarCode);
    }
    // Order counts: the same items in another order are a mismatch.
    if (items != d.items)
        fail(u"ws%1 loaded "_s.arg(ws + 1) + model_.docLabel(tag) + u" with lines "_s + aliases(items) +
             u", the model has "_s + aliases(d.items));
    if (d.kind == DocKind::Order && items == d.items && remarks != d.remarks)
        fail(u"ws%1 loaded "_s.arg(ws + 1) + model_.docLabel(tag) + u" with remarks "_s + remarks.join(u'|') +
             u", the model has "_s + d.remarks.join(u'|'));
    desk.views.insert(tag, *snap);
    lastKnown_.insert(tag, *snap);
    model_.views.insert({ws, tag}, DocView{items, remarks});
    return true;
}

// NewDocument saves at once; HandOver parks the document on the workstation until savePending.
// Stock-out and order skip the step unless their customer still exists. Stock-in takes the step's
// supplier, and production documents have no client.
void Runner::handOver(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    const bool now = s.op == Op::NewDocument;
    PendingDoc doc;
    doc.tag = s.tag;
    doc.kind = s.kind;
    doc.place = s.place;
    if (s.kind == DocKind::StockOut || s.kind == DocKind::Order) {
        if (!model_.clients.contains(s.client) || !model_.clients[s.client].exists) {
            line_ = who + kindName(s.kind) + u" (skipped: its customer is not there)"_s;
            ++stats_.skipped;
            return;
        }
        doc.clientId = model_.clients[s.client].id;
        doc.clientName = model_.clients[s.client].name;
    } else if (s.kind == DocKind::StockIn) {
        doc.clientId = model_.suppliers.at(s.supplier).id;
    }
    // Counted under the kind plus "save" or "hand-over".
    ++stats_.operations[kindName(s.kind) + (now ? u" save"_s : u" hand-over"_s)];

    // The number, as the window's new document has it.
    Snapshot snap;
    const QString date = date_.toString(u"yyyy-MM-dd"_s);
    Q_UNUSED(date)
    switch (s.kind) {
    case DocKind::StockIn:
        doc.number = Counters::MakeBillNo(Counters::StockIn, date_, desk.dm.get());
        break;
    case DocKind::StockOut:
        doc.number = Counters::MakeBillNo(Counters::StockOut, date_, desk.dm.get());
        break;
    case DocKind::Order:
        doc.number = Counters::MakeBillNo(Counters::Order, date_, desk.dm.get());
        break;
    case DocKind::Requisition:
        doc.number = u"LL-"_s + QString::number(s.tag);
        break;
    case DocKind::Return:
        doc.number = u"TL-"_s + QString::number(s.tag);
        break;
    }
    if (doc.number.isEmpty()) {
        fail(who + u"no number for a new "_s + kindName(s.kind) + u": "_s + desk.dm->lastError());
        return;
    }
    // Copies an existing document's number, so the save meets a taken number.
    if (s.sameNumber && model_.docs.contains(s.doc))
        doc.number = model_.docs[s.doc].number; // typed over the proposed one

    // The hand-over: every offered barcode once, checked as one batch.
    QStringList offered;
    // Offered in the step's order, so checks and orderChecks line up with s.items by position.
    for (int item : s.items)
        offered << model_.items.at(item).barcode + (s.tails.contains(item) ? tail() : QString());
    const Place &place = model_.places.at(s.place);
    QList<StockBillStore::Check> checks;
    QList<OrderStore::Check> orderChecks;
    QString checkError;
    switch (s.kind) {
    case DocKind::StockIn:
        checks = desk.in->checkStockIn(offered);
        checkError = desk.in->error();
        break;
    case DocKind::StockOut:
        checks = desk.out->checkStockOut(offered, place.id, place.name);
        checkError = desk.out->error();
        break;
    case DocKind::Requisition:
        checks = desk.req->checkRequisition(offered, place.id, place.name);
        checkError = desk.req->error();
        break;
    case DocKind::Return:
        checks = desk.ret->checkReturn(offered);
        checkError = desk.ret->error();
        break;
    case DocKind::Order:
        orderChecks = desk.orders->check(offered);
        checkError = desk.orders->error();
        break;
    }
    QStringList verdicts;
    // For each offered item the store's verdict must match model_.accepts. A missing result at
    // position i counts as dropped and fails the step, and an accepted stock or production line
    // must carry the item's own barcode. The first disagreement stops the hand-over with a
    // failure.
    for (int i = 0; i < s.items.size(); ++i) {
        const int item = s.items.at(i);
        const bool want = model_.accepts(s.kind, item, s.place);
        bool got = false;
        bool dropped = false;
        QString refusalText;
        if (s.kind == DocKind::Order) {
            const OrderStore::Check &c = orderChecks.value(i);
            got = c.verdict == OrderStore::Verdict::Accepted;
            dropped = i >= orderChecks.size() || c.verdict == OrderStore::Verdict::Dropped;
            refusalText = c.refusal;
            if (got) {
                OrderRec l = c.line;
                l.ID = u"-1"_s;
                snap.orderLines << l;
            }
        } else {
            const StockBillStore::Check &c = checks.value(i);
            got = c.verdict == StockBillStore::Verdict::Accepted;
            dropped = i >= checks.size() || c.verdict == StockBillStore::Verdict::Dropped;
            refusalText = c.refusal;
            if (got) {
                RepairRecordsub l = c.line;
                l.state = 1;
                l.ID = u"-1"_s;
                if (folded(l.BarCode) != folded(model_.items.at(item).barcode))
                    fail(who + u"hand-over of "_s + model_.items.at(item).alias + u" made a line for "_s +
                         l.BarCode);
                snap.lines << l;
            }
        }
        if (dropped) {
            fail(who + kindName(s.kind) + u" hand-over dropped "_s + model_.items.at(item).alias + u": "_s +
                 checkError);
            return;
        }
        if (got != want) {
            fail(who + kindName(s.kind) + u" hand-over "_s + (got ? u"accepted "_s : u"refused "_s) +
                 model_.describe(item) + (got ? QString() : u": "_s + refusalText));
            return;
        }
        // Accepted items go into the document in offer order; refused ones appear only in the
        // step's line.
        if (got)
            doc.items << item;
        else
            verdicts << model_.items.at(item).alias + u" refused"_s;
    }

    // The header as the window fills it.
    BillHeader &h = snap.header;
    // Both the bill header and the order header are filled whatever the kind; saveNew passes only
    // the one that belongs to the kind.
    h.number = doc.number;
    h.date = date_;
    h.placeId = place.id;
    h.placeName = place.name;
    h.supplyId = doc.clientId;
    h.giveMan = u"张三"_s;
    h.getMan = u"admin"_s;
    h.testNo = u"0"_s;
    if (isProduction(s.kind)) {
        h.contractNo = u"PRJ-"_s + QString::number(s.tag);
        h.wrkGrp = u"一班"_s;
        h.wrkNo = u"绕线"_s;
    }
    OrderHeader &o = snap.order;
    o.number = doc.number;
    o.date = date_;
    o.man = u"admin"_s;
    o.clientName = doc.clientName;
    o.listedCustomer = true; // picked from the window's list

    QString where;
    switch (s.kind) {
    case DocKind::StockIn:
        where = u" into "_s + place.name + u" from "_s + model_.suppliers.at(s.supplier).name;
        break;
    case DocKind::StockOut:
        where = u" from "_s + place.name + u" to "_s + doc.clientName;
        break;
    case DocKind::Requisition:
        where = u" from "_s + place.name;
        break;
    case DocKind::Return:
        where = u" into "_s + place.name;
        break;
    case DocKind::Order:
        where = u" for "_s + doc.clientName;
        break;
    }
    QStringList offeredAliases;
    for (int item : s.items)
        offeredAliases << model_.items.at(item).alias + (s.tails.contains(item) ? u",…"_s : QString());
    line_ = who + (now ? QString() : u"hand-over "_s) + kindName(s.kind) + u" #"_s + QString::number(s.tag) +
            u' ' + doc.number + where + u": offers "_s + offeredAliases.join(u' ');
    if (!verdicts.isEmpty())
        line_ += u" ("_s + verdicts.join(u", "_s) + u')';
    // Parks the snapshot on the desk and the document in the model's slot for this workstation,
    // replacing whatever waited there.
    if (!now) {
        desk.pending = snap;
        model_.pending[s.ws] = doc;
        line_ += u" → waits unsaved"_s;
        return;
    }
    saveNew(desk, s.ws, doc, snap);
}

// Skips unless both the desk and the model hold a waiting document. Both are cleared before the
// save, so a refused or failed save leaves nothing waiting.
void Runner::savePending(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    if (!desk.pending || !model_.pending.at(s.ws)) {
        line_ = u"ws%1 save waiting (skipped: nothing waits)"_s.arg(s.ws + 1);
        ++stats_.skipped;
        return;
    }
    const PendingDoc doc = *model_.pending.at(s.ws);
    const Snapshot snap = *desk.pending;
    model_.pending[s.ws].reset();
    desk.pending.reset();
    ++stats_.operations[kindName(doc.kind) + u" save waiting"_s];
    line_ = u"ws%1 save waiting "_s.arg(s.ws + 1) + kindName(doc.kind) + u" #"_s + QString::number(doc.tag) +
            u' ' + doc.number + u" ("_s + aliases(doc.items) + u')';
    saveNew(desk, s.ws, doc, snap);
}

// A document with no accepted item never reaches the store and counts as NothingToSave. Each of up
// to four tries first computes the expectation, in this order: a taken number, then a missing
// customer, then the model's save checks. Only a Done save goes into the model; the workstation
// then loads it back and load compares it.
void Runner::saveNew(Desk &desk, int ws, PendingDoc doc, Snapshot snap) {
    const QString who = u"ws%1 "_s.arg(ws + 1);
    if (doc.items.isEmpty()) {
        // "单据无明细不需要保存!": the window stops before the store.
        line_ += u" → nothing to save"_s;
        ++stats_.refusals[expectedName(Expected::NothingToSave)];
        return;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        Expected e;
        if (model_.numberTaken(doc.kind, doc.number))
            e.kind = Expected::NumberTaken;
        else if (!model_.customerThere(doc.kind, doc.clientId, doc.clientName))
            e.kind = Expected::Missing;
        else
            e = model_.saveChecks(doc.kind, doc.place, doc.items);
        Actual a;
        QString proposed;
        if (doc.kind == DocKind::Order) {
            snap.order.number = doc.number;
            // Every try saves as a new document (true), with the try's number set on the header
            // first; proposed is read only for stock documents.
            a = fromOrderSave(desk.orders->save(&snap.order, true, snap.orderLines), *desk.orders);
        } else if (isStock(doc.kind)) {
            snap.header.number = doc.number;
            StockBillStore &st = desk.stock(doc.kind);
            a = fromStockSave(st.save(&snap.header, true, snap.lines), st);
            proposed = st.refusal().proposedNumber;
        } else {
            snap.header.number = doc.number;
            DuctOutStore &st = desk.production(doc.kind);
            a = fromProductionSave(st.save(&snap.header, true, snap.lines), st);
        }
        refusal(a);
        if (!agree(e, a, who + u"save of "_s + kindName(doc.kind) + u' ' + doc.number))
            return;
        if (a.kind == Expected::NumberTaken) {
            line_ += u" → number "_s + doc.number + u" taken"_s;
            // The window puts the next free number in (stock documents) or the clerk types or
            // takes another one; then saves again.
            if (isStock(doc.kind)) {
                // The number the stock store proposes must be free in the model, or the step
                // fails.
                if (proposed.isEmpty() || model_.numberTaken(doc.kind, proposed)) {
                    fail(who + u"the number proposed after a taken one, "_s + proposed + u", is not free"_s);
                    return;
                }
                doc.number = proposed;
            } else if (doc.kind == DocKind::Order) {
                doc.number = Counters::MakeBillNo(Counters::Order, date_, desk.dm.get());
            } else {
                // A production number gains a try suffix: LL-17 becomes LL-17/2 on the first retry
                // and LL-17/2/3 on the second.
                doc.number = doc.number + u"/"_s + QString::number(attempt + 2);
            }
            continue;
        }
        if (a.kind != Expected::Done) {
            line_ += u" → refused ("_s + expectedName(a.kind) + u": "_s + a.text + u')';
            return;
        }
        Doc d;
        d.kind = doc.kind;
        // The id is the one in the header or order that save was given by pointer.
        d.id = doc.kind == DocKind::Order ? snap.order.id : snap.header.id;
        d.number = doc.number;
        d.place = doc.place;
        d.clientId = doc.clientId;
        d.clientName = doc.clientName;
        d.items = doc.items;
        // An order's line remarks start empty, one per line.
        if (doc.kind == DocKind::Order)
            for (int i = 0; i < doc.items.size(); ++i)
                d.remarks << QString();
        model_.saved(doc.tag, d);
        line_ += u" → saved as "_s + d.number + u" ("_s + countText(d.items.size()) + u')';
        // The window loads what it saved.
        Snapshot loaded;
        load(desk, ws, doc.tag, &loaded);
        return;
    }
    // Reached only after four NumberTaken outcomes in a row.
    fail(who + u"the number stayed taken after four tries"_s);
}

// Uses the workstation's earlier load when the step is stale and it has one, and a fresh load when
// the document exists. When the document was deleted meanwhile, it uses the last view of it here
// or on any workstation. A document no workstation ever loaded is skipped.
void Runner::resave(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.docs.contains(s.doc)) {
        line_ = who + u"re-save #"_s + QString::number(s.doc) + u" (skipped: never made)"_s;
        ++stats_.skipped;
        return;
    }
    const Doc d = model_.docs[s.doc];
    ++stats_.operations[kindName(d.kind) + u" re-save"_s];
    line_ = who + u"re-save "_s + model_.docLabel(s.doc);
    Snapshot snap;
    DocView view;
    if (s.stale && desk.views.contains(s.doc)) {
        snap = desk.views[s.doc];
        view = model_.views.value({s.ws, s.doc});
        line_ += u" as loaded earlier"_s;
    } else if (d.exists) {
        if (!load(desk, s.ws, s.doc, &snap))
            return fail(failure_.isEmpty() ? who + u"could not load "_s + model_.docLabel(s.doc) : failure_);
        view = model_.views.value({s.ws, s.doc});
    } else if (desk.views.contains(s.doc) || lastKnown_.contains(s.doc)) {
        snap = desk.views.contains(s.doc) ? desk.views[s.doc] : lastKnown_[s.doc];
        view =
            model_.views.contains({s.ws, s.doc}) ? model_.views[{s.ws, s.doc}] : DocView{d.items, d.remarks};
        line_ += u" (deleted meanwhile)"_s;
    } else {
        line_ += u" (skipped: never shown on this workstation)"_s;
        ++stats_.skipped;
        return;
    }
    // A load that read something other than what the model holds stops here with its failure.
    if (!failure_.isEmpty())
        return;

    if (d.kind == DocKind::Order) {
        QList<int> items = view.items;
        QStringList remarks = view.remarks;
        QList<OrderRec> lines = snap.orderLines;
        QStringList changed;
        for (int i = 0; i < lines.size(); ++i)
            if (s.remarkMask & (1u << (i % 32))) {
                lines[i].Remark = u"备注"_s + QString::number(s.tag);
                if (i < remarks.size())
                    remarks[i] = lines[i].Remark;
                changed << aliases({items.value(i)});
            }
        // Lines gained: what the order's hand-over accepts.
        QStringList offered;
        QList<int> offeredItems;
        for (int item : s.items)
            if (!items.contains(item)) {
                offered << model_.items.at(item).barcode;
                offeredItems << item;
            }
        const QList<OrderStore::Check> checks = desk.orders->check(offered);
        for (int i = 0; i < offeredItems.size(); ++i) {
            const bool got = checks.value(i).verdict == OrderStore::Verdict::Accepted;
            // Each offered item's verdict must match the model's verdict for an order; the place
            // argument is 0.
            if (got != model_.accepts(DocKind::Order, offeredItems.at(i), 0))
                return fail(who + u"order hand-over disagrees on "_s + model_.describe(offeredItems.at(i)));
            if (got) {
                OrderRec l = checks.value(i).line;
                l.ID = u"-1"_s;
                lines << l;
                items << offeredItems.at(i);
                remarks << QString();
            }
        }
        if (!changed.isEmpty())
            line_ += u", remarks of "_s + changed.join(u' ');
        if (items.size() > view.items.size())
            line_ += u", gains "_s + aliases(items.mid(view.items.size()));
        // Dropped items are measured against the model's current items, which can hold lines saved
        // after this view was taken.
        QList<int> dropped;
        for (int i : std::as_const(d.items))
            if (!items.contains(i))
                dropped << i;
        if (d.exists && !dropped.isEmpty())
            line_ += u", drops "_s + aliases(dropped);
        const Expected e = model_.orderResavable(s.doc, items);
        OrderHeader h = snap.order;
        // model_.resaved records this remark, so checkDocuments can find it in the book after a
        // Done re-save.
        h.remark = u"改"_s + QString::number(s.tag);
        const Actual a = fromOrderSave(desk.orders->save(&h, false, lines), *desk.orders);
        refusal(a);
        if (!agree(e, a, who + u"re-save of "_s + model_.docLabel(s.doc)))
            return;
        if (a.kind != Expected::Done) {
            line_ += u" → refused ("_s + expectedName(a.kind) + u": "_s + a.text + u')';
            return;
        }
        model_.orderResaved(s.doc, items, remarks);
        model_.resaved(s.doc, h.remark);
        line_ += u" → saved"_s;
        Snapshot loaded;
        load(desk, s.ws, s.doc, &loaded);
        return;
    }

    // A stock or production re-save sends its lines unchanged with a new remark; it must be Done
    // while the document exists and Gone once it is deleted.
    Expected e;
    if (!d.exists)
        e.kind = Expected::Gone;
    BillHeader h = snap.header;
    h.remark = u"改"_s + QString::number(s.tag);
    Actual a;
    if (isStock(d.kind)) {
        StockBillStore &st = desk.stock(d.kind);
        a = fromStockSave(st.save(&h, false, snap.lines), st);
    } else {
        DuctOutStore &st = desk.production(d.kind);
        a = fromProductionSave(st.save(&h, false, snap.lines), st);
    }
    refusal(a);
    if (!agree(e, a, who + u"re-save of "_s + model_.docLabel(s.doc)))
        return;
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + expectedName(a.kind) + u": "_s + a.text + u')';
        return;
    }
    model_.resaved(s.doc, h.remark);
    line_ += u" → saved"_s;
    Snapshot loaded;
    load(desk, s.ws, s.doc, &loaded);
}

// Loads the document first when it exists, else uses what a workstation last showed of it, and
// skips one never shown. model_.deletable gives the expectation, and a Later refusal must also
// name the number of the next movement the model points at.
void Runner::remove(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.docs.contains(s.doc)) {
        line_ = who + u"delete #"_s + QString::number(s.doc) + u" (skipped: never made)"_s;
        ++stats_.skipped;
        return;
    }
    const Doc d = model_.docs[s.doc];
    ++stats_.operations[kindName(d.kind) + u" delete"_s];
    line_ = who + u"delete "_s + model_.docLabel(s.doc) + u" ("_s + countText(d.items.size()) + u')';
    // Load, then delete; a document deleted meanwhile is what the window still shows.
    Snapshot snap;
    if (d.exists) {
        if (!load(desk, s.ws, s.doc, &snap)) {
            fail(failure_.isEmpty() ? who + u"could not load "_s + model_.docLabel(s.doc) : failure_);
            return;
        }
    } else if (desk.views.contains(s.doc) || lastKnown_.contains(s.doc)) {
        snap = desk.views.contains(s.doc) ? desk.views[s.doc] : lastKnown_[s.doc];
        line_ += u" deleted meanwhile"_s;
    } else {
        line_ += u" (skipped: never shown)"_s;
        ++stats_.skipped;
        return;
    }
    if (!failure_.isEmpty())
        return;
    const Expected e = model_.deletable(s.doc);
    Actual a;
    QString refusalText;
    if (d.kind == DocKind::Order) {
        // An order is deleted by its id, a bill by the loaded header.
        switch (desk.orders->deleteOrder(d.id)) {
        case OrderStore::Outcome::Done:
            break;
        case OrderStore::Outcome::Refused:
            a = fromRefusalText(desk.orders->refusal());
            break;
        case OrderStore::Outcome::Failed:
            a.failed = true;
            a.text = desk.orders->error();
            break;
        }
    } else {
        StockBillStore::Outcome o;
        QString error;
        if (isStock(d.kind)) {
            o = desk.stock(d.kind).deleteBill(snap.header, &refusalText);
            error = desk.stock(d.kind).error();
        } else {
            o = desk.production(d.kind).deleteBill(snap.header, &refusalText);
            error = desk.production(d.kind).error();
        }
        switch (o) {
        case StockBillStore::Outcome::Done:
            break;
        case StockBillStore::Outcome::Refused:
            a = fromRefusalText(refusalText);
            break;
        case StockBillStore::Outcome::Failed:
            a.failed = true;
            a.text = error;
            break;
        }
    }
    refusal(a);
    if (!agree(e, a, who + u"delete of "_s + model_.docLabel(s.doc)))
        return;
    if (e.kind == Expected::Later && !a.text.contains(model_.docs[e.doc].number, Qt::CaseInsensitive)) {
        fail(who + u"delete of "_s + model_.docLabel(s.doc) + u": the refusal \""_s + a.text +
             u"\" does not name the next movement, "_s + model_.docLabel(e.doc) + u"\n    model: "_s +
             model_.describe(e.items.first()));
        return;
    }
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + expectedName(a.kind) + u": "_s + a.text + u')';
        return;
    }
    model_.deleted(s.doc);
    line_ += u" → deleted"_s;
}

// Adds client K<tag> in the step's category; with duplicate 1 it copies an existing client's
// number, with any other value that client's name. A duplicate number is expected before a
// duplicate name, and Gone for a deleted category only when neither is a duplicate. A client in
// the root category gets classID 0 and no category in the model.
void Runner::addClient(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.categories.contains(s.category)) {
        line_ = who + u"add client (skipped: its category was never made)"_s;
        ++stats_.skipped;
        return;
    }
    ++stats_.operations[u"client add"_s];
    const Category cat = model_.categories[s.category];
    BaseRecord r;
    r.number = u"K"_s + QString::number(s.tag);
    r.name = u"客户"_s + QString::number(s.tag);
    if (s.duplicate != kNone && model_.clients.contains(s.client) && model_.clients[s.client].exists) {
        if (s.duplicate == 1)
            r.number = model_.clients[s.client].number;
        else
            r.name = model_.clients[s.client].name;
    }
    r.classId = cat.root ? 0 : cat.id;
    line_ = who + u"add client "_s + r.number + u' ' + r.name + u" in "_s + cat.name;
    Expected e;
    for (const Client &c : std::as_const(model_.clients))
        if (c.exists && e.kind == Expected::Done && c.number == r.number) {
            e.kind = Expected::Duplicate;
            // detail tells a duplicate number (1) from a duplicate name (2).
            e.detail = 1;
        }
    for (const Client &c : std::as_const(model_.clients))
        if (c.exists && e.kind == Expected::Done && c.name == r.name) {
            e.kind = Expected::Duplicate;
            e.detail = 2;
        }
    if (e.kind == Expected::Done && !cat.exists) {
        // The window's category tree was read before another workstation deleted that category.
        e.kind = Expected::Gone;
        line_ += u" (deleted meanwhile)"_s;
    }
    BaseRecordStore store(*desk.dm, BaseRecordStore::Kind::Client);
    Actual a;
    int id = 0;
    // The store's check runs first and only a clean check saves. A failed save counts as Gone when
    // the store says the category vanished, and as a failure otherwise.
    switch (store.check(r, QString(), QString())) {
    case BaseRecordStore::Refusal::None:
        if (!store.save(r, u"客户资料"_s, &id)) {
            a.kind = store.categoryGone() ? Expected::Gone : Expected::Done;
            a.failed = !store.categoryGone();
            a.text = store.error();
        }
        break;
    case BaseRecordStore::Refusal::DuplicateNumber:
        a.kind = Expected::Duplicate;
        a.text = store.refusalText(BaseRecordStore::Refusal::DuplicateNumber);
        break;
    case BaseRecordStore::Refusal::DuplicateName:
        a.kind = Expected::Duplicate;
        a.text = store.refusalText(BaseRecordStore::Refusal::DuplicateName);
        break;
    default:
        a.failed = true;
        a.text = store.error().isEmpty() ? u"refused otherwise"_s : store.error();
        break;
    }
    refusal(a);
    if (!agree(e, a, who + u"add client "_s + r.name))
        return;
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + a.text + u')';
        return;
    }
    Client c;
    // The client's model tag is the step's tag, and its id is the one the save returned.
    c.id = QString::number(id);
    c.number = r.number;
    c.name = r.name;
    c.category = cat.root ? kNone : s.category;
    model_.clients.insert(s.tag, c);
    line_ += u" → added"_s;
}

// Expects InUse only for an existing, not built-in client that the model finds in use; deleting a
// client already gone, or the built-in one, is expected to be Done. After Done the built-in client
// stays in the model, so checkClients still expects it in the book.
void Runner::deleteClient(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.clients.contains(s.client)) {
        line_ = who + u"delete client (skipped: never made)"_s;
        ++stats_.skipped;
        return;
    }
    ++stats_.operations[u"client delete"_s];
    Client &c = model_.clients[s.client];
    line_ = who + u"delete client "_s + c.name + (c.exists ? QString() : u" (deleted meanwhile)"_s);
    Expected e;
    if (c.exists && !c.builtIn && model_.clientInUse(s.client))
        e.kind = Expected::InUse;
    ClientStore store(*desk.dm);
    Actual a;
    switch (store.remove({c.id.toInt()}, c.name, u"客户资料"_s)) {
    case ClientStore::Outcome::Done:
        break;
    case ClientStore::Outcome::Refused:
        a.kind = Expected::InUse;
        a.text = store.error();
        break;
    case ClientStore::Outcome::Failed:
        a.failed = true;
        a.text = store.error();
        break;
    }
    refusal(a);
    if (!agree(e, a, who + u"delete client "_s + c.name))
        return;
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + a.text + u')';
        return;
    }
    if (!c.builtIn)
        c.exists = false;
    line_ += u" → deleted"_s;
}

// Adds category 分类<tag> under the step's category; a parent deleted meanwhile must give Gone. The
// inserted category must read back under the same parent with the same name.
void Runner::addCategory(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.categories.contains(s.category)) {
        line_ = who + u"add category (skipped: its parent was never made)"_s;
        ++stats_.skipped;
        return;
    }
    ++stats_.operations[u"category add"_s];
    const Category parent = model_.categories[s.category];
    const QString name = u"分类"_s + QString::number(s.tag);
    line_ = who + u"add category "_s + name + u" under "_s + parent.name;
    Expected e;
    if (!parent.exists) {
        e.kind = Expected::Gone;
        line_ += u" (deleted meanwhile)"_s;
    }
    ClientCategories tree(*desk.dm);
    CategoryList::Category added;
    Actual a;
    if (!tree.insert(parent.id, name, &added)) {
        a.kind = tree.parentGone() ? Expected::Gone : Expected::Done;
        a.failed = !tree.parentGone();
        a.text = tree.error();
    } else if (added.parent != parent.id || added.name != name) {
        fail(who + u"the category added reads back as "_s + added.name + u" under "_s +
             QString::number(added.parent));
        return;
    }
    refusal(a);
    if (!agree(e, a, who + u"add category "_s + name))
        return;
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + a.text + u')';
        return;
    }
    Category c;
    c.id = added.id;
    c.parent = s.category;
    c.name = name;
    model_.categories.insert(s.tag, c);
    line_ += u" → added"_s;
}

// The root can never be deleted. For any other category, every existing, not built-in client in
// its subtree goes with it, and one of them in use makes the whole delete InUse. On Done the
// subtree's categories and those clients leave the model, and a built-in client in the subtree
// loses its category instead.
void Runner::deleteCategory(const Step &s) {
    Desk &desk = *desks_[size_t(s.ws)];
    const QString who = u"ws%1 "_s.arg(s.ws + 1);
    if (!model_.categories.contains(s.category)) {
        line_ = who + u"delete category (skipped: never made)"_s;
        ++stats_.skipped;
        return;
    }
    ++stats_.operations[u"category delete"_s];
    const Category cat = model_.categories[s.category];
    line_ = who + u"delete category "_s + cat.name + (cat.exists ? QString() : u" (deleted meanwhile)"_s);
    Expected e;
    const QList<int> gone = model_.subtree(s.category);
    QList<int> clients;
    if (cat.root) {
        e.kind = Expected::Root;
    } else {
        for (auto it = model_.clients.cbegin(); it != model_.clients.cend(); ++it)
            if (it->exists && !it->builtIn && gone.contains(it->category)) {
                clients << it.key();
                if (model_.clientInUse(it.key()))
                    e.kind = Expected::InUse;
            }
    }
    ClientStore store(*desk.dm);
    Actual a;
    switch (store.removeCategory(cat.id, u"客户资料"_s)) {
    case ClientStore::Outcome::Done:
        break;
    case ClientStore::Outcome::Refused:
        // Root is told apart from InUse by an exact match with the root text.
        a.kind = store.error() == ClientStore::rootText() ? Expected::Root : Expected::InUse;
        a.text = store.error();
        break;
    case ClientStore::Outcome::Failed:
        a.failed = true;
        a.text = store.error();
        break;
    }
    refusal(a);
    if (!agree(e, a, who + u"delete category "_s + cat.name))
        return;
    if (a.kind != Expected::Done) {
        line_ += u" → refused ("_s + a.text + u')';
        return;
    }
    for (int t : gone)
        model_.categories[t].exists = false;
    for (int t : std::as_const(clients))
        model_.clients[t].exists = false;
    for (Client &c : model_.clients)
        if (c.builtIn && gone.contains(c.category))
            c.category = kNone;
    line_ += u" → deleted"_s +
             (gone.size() > 1 ? u" with "_s + QString::number(gone.size() - 1) + u" below"_s : QString());
    if (!clients.isEmpty())
        line_ += u" and "_s + QString::number(clients.size()) + u" clients"_s;
}

// ---------------------------------------------------------------------------------------------
// The book against the model

bool Runner::checkStock() {
    // Groups the stock rows by folded barcode and, item by item, compares one text of place id,
    // mark and supplier with the model's. An item the model holds at place 3, marked, from client
    // 5 must read "in warehouse 3 marked from client 5". take removes each item's rows, so the
    // rows left belong to no walk item.
    QSqlQuery q(dm().database());
    if (!q.exec(u"SELECT BarRecNo, PlaceID, isState, SupplyID FROM tabStorage"_s)) {
        fail(u"reading the stock failed: "_s + TdmPublic::errorText(q));
        return false;
    }
    struct Row {
        QString place;
        int mark;
        QString supplier;
    };
    QHash<QString, QList<Row>> rows;
    while (q.next())
        rows[folded(q.value(0).toString())]
            << Row{q.value(1).toString(), q.value(2).toInt(), q.value(3).toString()};
    QStringList wrong;
    for (int i = 0; i < model_.items.size(); ++i) {
        const QString key = folded(model_.items.at(i).barcode);
        const QList<Row> got = rows.take(key);
        const bool in = model_.inStock(i);
        const auto text = [](const QString &place, bool mark, const QString &supplier) -> QString {
            return u"in warehouse "_s + place + (mark ? u" marked"_s : u" unmarked"_s) + u" from client "_s +
                   supplier;
        };
        const QString want =
            in ? text(model_.placeIdOf(i), model_.mark(i), model_.stockSupplier.at(i)) : u"no stock row"_s;
        QString have;
        if (got.isEmpty())
            have = u"no stock row"_s;
        else if (got.size() > 1)
            have = QString::number(got.size()) + u" stock rows"_s;
        else
            have = text(got.first().place, got.first().mark == 1, got.first().supplier);
        if (want != have)
            wrong << model_.items.at(i).alias + u": book has "_s + have + u", model says "_s + want +
                         u"\n    model: "_s + model_.describe(i);
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        wrong << u"a stock row for "_s + it.key() + u", which is no item of the walk"_s;
    if (wrong.isEmpty())
        return true;
    fail(u"stock disagrees with the model:\n  "_s + wrong.join(u"\n  "_s));
    return false;
}

// Reads every header into book, keyed table:id; both stock kinds share tabDuctIn as "in" and both
// production kinds share tabDuctOut as "out". Lines are then attached in ID order. Each existing
// model document is taken out and compared on number, remark and lines in order, and on order line
// remarks only when the lines agree. Headers left over are documents the model does not have.
bool Runner::checkDocuments() {
    struct Read {
        QString number;
        QString remark;
        QStringList lines;
        QStringList remarks;
    };
    // (table, id) → what the book holds
    QHash<QString, Read> book;
    QSqlQuery q(dm().database());
    const auto read = [&](const QString &sql, const std::function<void()> &row) {
        if (!q.exec(sql)) {
            fail(u"reading the documents failed: "_s + TdmPublic::errorText(q));
            return false;
        }
        while (q.next())
            row();
        return true;
    };
    const auto key = [](const QString &table, const QVariant &id) -> QString {
        return table + u':' + id.toString();
    };
    if (!read(u"SELECT ID, InComeNo, Remark FROM tabDuctIn"_s,
              [&] {
                  book[key(u"in"_s, q.value(0))] = {q.value(1).toString(), q.value(2).toString(), {}, {}};
              }) ||
        !read(u"SELECT ID, OutComeNo, Remark FROM tabDuctOut"_s,
              [&] {
                  book[key(u"out"_s, q.value(0))] = {q.value(1).toString(), q.value(2).toString(), {}, {}};
              }) ||
        !read(u"SELECT ID, OrderNo, Remark FROM tabOrder"_s, [&] {
            book[key(u"order"_s, q.value(0))] = {q.value(1).toString(), q.value(2).toString(), {}, {}};
        }))
        return false;
    QStringList wrong;
    const auto line = [&](const QString &table, const QVariant &pid, const QString &barcode,
                          const QString &remark) {
        const QString k = key(table, pid);
        // A line whose header is not in book is reported and not attached.
        if (!book.contains(k)) {
            wrong << u"a line of "_s + barcode + u" under the missing header "_s + k;
            return;
        }
        book[k].lines << folded(barcode);
        book[k].remarks << remark;
    };
    if (!read(u"SELECT PID, BarCode FROM TabStoreDuct ORDER BY ID"_s,
              [&] { line(u"in"_s, q.value(0), q.value(1).toString(), {}); }) ||
        !read(u"SELECT PID, BarCode FROM tabDuctOutSub ORDER BY ID"_s,
              [&] { line(u"out"_s, q.value(0), q.value(1).toString(), {}); }) ||
        !read(u"SELECT Pid, BarCode, Remark FROM tabOrderSub ORDER BY ID"_s,
              [&] { line(u"order"_s, q.value(0), q.value(1).toString(), q.value(2).toString()); }))
        return false;
    for (auto it = model_.docs.cbegin(); it != model_.docs.cend(); ++it) {
        const Doc &d = *it;
        if (!d.exists)
            continue;
        const QString table = isStock(d.kind) ? u"in"_s : isProduction(d.kind) ? u"out"_s : u"order"_s;
        const QString k = key(table, d.id);
        if (!book.contains(k)) {
            wrong << model_.docLabel(it.key()) + u" is missing from the book"_s;
            continue;
        }
        const Read r = book.take(k);
        QStringList want;
        for (int i : d.items)
            want << folded(model_.items.at(i).barcode);
        if (r.number != d.number)
            wrong << model_.docLabel(it.key()) + u" has the number "_s + r.number;
        if (r.remark != d.remark)
            wrong << model_.docLabel(it.key()) + u" has the remark \""_s + r.remark + u"\", the model \""_s +
                         d.remark + u'"';
        if (r.lines != want)
            wrong << model_.docLabel(it.key()) + u" has the lines "_s + r.lines.join(u' ') +
                         u", the model "_s + aliases(d.items);
        else if (d.kind == DocKind::Order && r.remarks != d.remarks)
            wrong << model_.docLabel(it.key()) + u" has the line remarks "_s + r.remarks.join(u'|') +
                         u", the model "_s + d.remarks.join(u'|');
    }
    // Left over here is a header the model never saved or has already deleted.
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        wrong << u"the book holds "_s + it.key() + u' ' + it->number + u" (" +
                     QString::number(it->lines.size()) + u" lines), which the model has not"_s;
    if (wrong.isEmpty())
        return true;
    fail(u"documents disagree with the model:\n  "_s + wrong.join(u"\n  "_s));
    return false;
}

// Compares customers (CSFlag 0) by id on name and classID, reading no category and a NULL classID
// both as 0, and then categories by id on their parent; rows left over in either are extras.
bool Runner::checkClients() {
    QSqlQuery q(dm().database());
    QStringList wrong;
    if (!q.exec(u"SELECT ID, ClientName, classID FROM tabClient WHERE CSFlag = 0"_s)) {
        fail(u"reading the clients failed: "_s + TdmPublic::errorText(q));
        return false;
    }
    QHash<QString, QPair<QString, int>> book;
    while (q.next())
        book.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toInt()});
    for (auto it = model_.clients.cbegin(); it != model_.clients.cend(); ++it) {
        if (!it->exists)
            continue;
        if (!book.contains(it->id)) {
            wrong << u"client "_s + it->name + u" is missing"_s;
            continue;
        }
        const auto [name, cls] = book.take(it->id);
        const int want = it->category == kNone ? 0 : model_.categories[it->category].id;
        if (name != it->name || cls != want)
            wrong << u"client "_s + it->name + u" reads "_s + name + u" in category "_s +
                         QString::number(cls) + u", the model has category "_s + QString::number(want);
    }
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        wrong << u"the book holds client "_s + it->first + u", which the model has not"_s;
    if (!q.exec(u"SELECT id, pCltType FROM tabCltType"_s)) {
        fail(u"reading the categories failed: "_s + TdmPublic::errorText(q));
        return false;
    }
    QHash<int, int> cats;
    while (q.next())
        cats.insert(q.value(0).toInt(), q.value(1).toInt());
    for (auto it = model_.categories.cbegin(); it != model_.categories.cend(); ++it) {
        if (!it->exists)
            continue;
        if (!cats.contains(it->id)) {
            wrong << u"category "_s + it->name + u" is missing"_s;
            continue;
        }
        const int parent = cats.take(it->id);
        // The root's parent is not compared.
        if (!it->root && parent != model_.categories[it->parent].id)
            wrong << u"category "_s + it->name + u" hangs under "_s + QString::number(parent);
    }
    for (auto it = cats.cbegin(); it != cats.cend(); ++it)
        wrong << u"the book holds category "_s + QString::number(it.key()) + u", which the model has not"_s;
    if (wrong.isEmpty())
        return true;
    fail(u"clients disagree with the model:\n  "_s + wrong.join(u"\n  "_s));
    return false;
}

// Fails with the book check's findings, or with its own failure, one per line.
bool Runner::checkBook() {
    const QStringList findings = bookFindings(dm());
    if (findings.isEmpty())
        return true;
    fail(u"the book check found:\n  "_s + findings.join(u"\n  "_s));
    return false;
}

// ---------------------------------------------------------------------------------------------

QStringList bookFindings(TdmPublic &dm) {
    // The check's own failure comes first, then any findings it gathered, each as kind name and
    // text; an empty list means the book passed.
    BookCheck check(dm);
    QList<BookCheck::Finding> findings;
    QStringList out;
    if (!check.run(&findings))
        out << u"the book check failed: "_s + check.error();
    for (const BookCheck::Finding &f : std::as_const(findings))
        out << BookCheck::kindName(f.kind) + u": "_s + f.text;
    return out;
}

// Holds the Runner behind a pointer and forwards each call; failure gives the first failure of the
// latest run or checkAll, and lastLine the line of the latest step.
Walk::Walk(const QString &connString, const Universe &universe, const Options &options)
    : runner_(std::make_unique<Runner>(connString, universe, options)) {}
Walk::~Walk() = default;
bool Walk::setUp(QString *error) {
    return runner_->setUp(error);
}
bool Walk::run(const Step &step) {
    return runner_->run(step);
}
bool Walk::checkAll() {
    return runner_->checkAll();
}
QString Walk::failure() const {
    return runner_->failure_;
}
QString Walk::lastLine() const {
    return runner_->line_;
}
const Model &Walk::model() const {
    return runner_->model_;
}
const Stats &Walk::stats() const {
    return runner_->stats_;
}

} // namespace bookwalk
