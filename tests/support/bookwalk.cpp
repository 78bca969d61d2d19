/*
 * This file provides a reference model and a seeded step generator for random walks over a book's
 * documents. Model keeps documents by tag, each item's history of tags, the supplier under which
 * each item sits in stock, counts of used document numbers, and sorted lists of existing and
 * deleted tags. Its query methods give the Expected outcome of a save, delete or re-save. saved,
 * deleted, orderResaved and resaved record what happened. Generator::next reads the model and
 * draws one Step, and kindName, opName and expectedName turn enum values into readable text.
 */
#include "bookwalk.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace bookwalk {

// Each enumerator has a fixed name. The empty return after the switch is reached only for a value
// outside the enum.
QString kindName(DocKind kind) {
    switch (kind) {
    case DocKind::StockIn:
        return u"stock-in"_s;
    case DocKind::StockOut:
        return u"stock-out"_s;
    case DocKind::Requisition:
        return u"requisition"_s;
    case DocKind::Return:
        return u"return"_s;
    case DocKind::Order:
        return u"order"_s;
    }
    return {};
}

QString opName(Op op) {
    switch (op) {
    case Op::NewDocument:
        return u"save"_s;
    case Op::HandOver:
        return u"hand-over"_s;
    case Op::SavePending:
        return u"save waiting"_s;
    case Op::Resave:
        return u"re-save"_s;
    case Op::Delete:
        return u"delete"_s;
    case Op::AddClient:
        return u"add client"_s;
    case Op::DeleteClient:
        return u"delete client"_s;
    case Op::AddCategory:
        return u"add category"_s;
    case Op::DeleteCategory:
        return u"delete category"_s;
    }
    return {};
}

QString expectedName(Expected::Kind kind) {
    switch (kind) {
    case Expected::Done:
        return u"done"_s;
    case Expected::Skipped:
        return u"skipped"_s;
    case Expected::NothingToSave:
        return u"nothing to save"_s;
    case Expected::NumberTaken:
        return u"number taken"_s;
    case Expected::AlreadyInStock:
        return u"already in stock"_s;
    case Expected::LeftStock:
        return u"left stock"_s;
    case Expected::Later:
        return u"later movement"_s;
    case Expected::Gone:
        return u"deleted meanwhile"_s;
    case Expected::InUse:
        return u"in use"_s;
    case Expected::Duplicate:
        return u"duplicate"_s;
    case Expected::Root:
        return u"root category"_s;
    case Expected::Missing:
        return u"customer gone"_s;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Model

int Model::rootCategory() const {
    // The result is the key of the first category flagged root in iteration order, or kNone when
    // none is flagged.
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        if (it->root)
            return it.key();
    return kNone;
}

// The history is walked from newest to oldest, skipping orders because they do not move an item.
// The newest stock-in, return, stock-out or requisition decides the state and the document that
// caused it. For example, history [3 stock-in at place 1, 5 order] gives InStock at place 1 by doc
// 3. With no such document, the default Whereabouts is returned.
Whereabouts Model::where(int item) const {
    const QList<int> &h = history.at(item);
    for (qsizetype i = h.size() - 1; i >= 0; --i) {
        const Doc &d = docs.value(h.at(i));
        switch (d.kind) {
        case DocKind::Order:
            continue;
        case DocKind::StockIn:
        case DocKind::Return:
            return {Whereabouts::InStock, d.place, h.at(i)};
        case DocKind::StockOut:
            return {Whereabouts::Issued, kNone, h.at(i)};
        case DocKind::Requisition:
            return {Whereabouts::InProduction, kNone, h.at(i)};
        }
    }
    return {};
}

bool Model::inStockAt(int item, int place) const {
    const Whereabouts w = where(item);
    return w.state == Whereabouts::InStock && w.place == place;
}

// Any order among the item's tags counts, even if a stock movement came after it.
bool Model::heldByOrder(int item) const {
    for (int tag : history.at(item))
        if (docs.value(tag).kind == DocKind::Order)
            return true;
    return false;
}

// The result is empty unless the item is currently in stock.
QString Model::placeIdOf(int item) const {
    const Whereabouts w = where(item);
    return w.state == Whereabouts::InStock ? places.at(w.place).id : QString();
}

// Stock-in and return need a registered item that is not in stock anywhere. Stock-out needs a
// registered item in stock at this place. Requisition needs the item in stock at this place and
// does not check registration. Order needs only registration.
bool Model::accepts(DocKind kind, int item, int place) const {
    const Item &it = items.at(item);
    switch (kind) {
    case DocKind::StockIn:
    case DocKind::Return:
        // Registered (the return: its product code is some product's), not in stock anywhere.
        return it.registered && !inStock(item);
    case DocKind::StockOut:
        return it.registered && inStockAt(item, place);
    case DocKind::Requisition:
        return inStockAt(item, place);
    case DocKind::Order:
        // Stock and other orders are not looked at.
        return it.registered;
    }
    return false;
}

namespace {

// Numbers are unique among stock documents of both kinds, among production documents of both
// kinds, and among orders; letter case aside.
QString numberKey(DocKind kind, const QString &number) {
    // Example: "a1" on a stock-out and "A1" on a stock-in both give "stock:a1" and clash. An order
    // numbered "A1" gives "order:a1" and is free.
    switch (kind) {
    case DocKind::StockIn:
    case DocKind::StockOut:
        return u"stock:"_s + number.toCaseFolded();
    case DocKind::Requisition:
    case DocKind::Return:
        return u"production:"_s + number.toCaseFolded();
    case DocKind::Order:
        break;
    }
    return u"order:"_s + number.toCaseFolded();
}

// `tags` kept in ascending order.
void insertSorted(QList<int> &tags, int tag) {
    // lower_bound finds the first entry not less than tag, so the insert keeps the list ascending.
    // A tag already present would be stored twice.
    tags.insert(std::lower_bound(tags.begin(), tags.end(), tag) - tags.begin(), tag);
}
void removeSorted(QList<int> &tags, int tag) {
    // The entry is erased only on an exact match; a tag that is not present leaves the list
    // unchanged.
    const auto it = std::lower_bound(tags.begin(), tags.end(), tag);
    if (it != tags.end() && *it == tag)
        tags.erase(it);
}

} // namespace

// deleted decrements the count, so a number is free again once every document using it is gone.
bool Model::numberTaken(DocKind kind, const QString &number) const {
    return numbers.value(numberKey(kind, number)) > 0;
}

// A line whose item's newest tag is not this document has moved on since. The first such line
// turns the result from Done to Later and records, as doc, the tag that follows this one in that
// item's history. Every such item is collected. Example: history [2, 7, 9] with tag 7 gives doc 9.
Expected Model::laterAmong(int tag, const QList<int> &lines) const {
    Expected e;
    for (int item : lines) {
        const QList<int> &h = history.at(item);
        if (h.constLast() == tag)
            continue;
        if (e.kind == Expected::Done) {
            e.kind = Expected::Later;
            e.doc = h.at(h.indexOf(tag) + 1);
        }
        e.items << item;
    }
    return e;
}

// A deleted tag gives Gone. Otherwise the delete is blocked only by lines that moved later.
Expected Model::deletable(int tag) const {
    const Doc &d = docs[tag];
    if (!d.exists)
        return {Expected::Gone, {}, kNone, 0};
    return laterAmong(tag, d.items);
}

// Only the lines the re-save drops are checked; kept or added lines never block it.
Expected Model::orderResavable(int tag, const QList<int> &newItems) const {
    const Doc &d = docs[tag];
    if (!d.exists)
        return {Expected::Gone, {}, kNone, 0};
    QList<int> dropped;
    for (int item : d.items)
        if (!newItems.contains(item))
            dropped << item;
    return laterAmong(tag, dropped);
}

// Every offending line is collected, so all of them are reported together. Stock-in and return
// fail on items in stock anywhere. Stock-out and requisition fail on items not in stock at this
// place. Orders never fail here.
Expected Model::saveChecks(DocKind kind, int place, const QList<int> &lines) const {
    Expected e;
    for (int item : lines) {
        switch (kind) {
        case DocKind::StockIn:
        case DocKind::Return:
            if (inStock(item)) {
                e.kind = Expected::AlreadyInStock;
                e.items << item;
            }
            break;
        case DocKind::StockOut:
        case DocKind::Requisition:
            if (!inStockAt(item, place)) {
                e.kind = Expected::LeftStock;
                e.items << item;
            }
            break;
        case DocKind::Order:
            break;
        }
    }
    return e;
}

// A client is in use when an existing stock-in or stock-out names its id, an existing order names
// it by name, or an item in stock has it as supplier.
bool Model::clientInUse(int tag) const {
    const Client &c = clients[tag];
    for (const Doc &d : docs) {
        if (!d.exists)
            continue;
        if ((d.kind == DocKind::StockIn || d.kind == DocKind::StockOut) && d.clientId == c.id)
            return true;
        if (d.kind == DocKind::Order && d.clientName == c.name)
            return true;
    }
    for (int i = 0; i < items.size(); ++i)
        if (inStock(i) && stockSupplier.at(i) == c.id)
            return true;
    return false;
}

// Only stock-outs, matched by id, and orders, matched by name, need a customer, and the match must
// be a client that still exists.
bool Model::customerThere(DocKind kind, const QString &clientId, const QString &clientName) const {
    if (kind != DocKind::StockOut && kind != DocKind::Order)
        return true;
    for (const Client &c : clients)
        if (c.exists && (kind == DocKind::StockOut ? c.id == clientId : c.name == clientName))
            return true;
    return false;
}

// The subtree is walked breadth-first: out grows while done walks through it, and the contains
// check keeps each category once. Deleted categories and everything under them are left out. An
// unknown or deleted root gives an empty list.
QList<int> Model::subtree(int categoryTag) const {
    QList<int> out;
    if (!categories.contains(categoryTag) || !categories[categoryTag].exists)
        return out;
    out << categoryTag;
    for (qsizetype done = 0; done < out.size(); ++done)
        for (auto it = categories.cbegin(); it != categories.cend(); ++it)
            if (it->exists && it->parent == out.at(done) && !out.contains(it.key()))
                out << it.key();
    return out;
}

// For each line, a stock-in sets the item's supplier to the document's client, and a return sets
// it to suppliers.at(1), so at least two suppliers must exist. A requisition stores the prior
// supplier in the copy d, which is inserted at the end, so that deleted can restore it. A
// stock-out clears the supplier. Every line gets the tag appended to its history.
void Model::saved(int tag, const Doc &doc) {
    Doc d = doc;
    d.exists = true;
    for (int item : std::as_const(d.items)) {
        switch (d.kind) {
        case DocKind::StockIn:
            stockSupplier[item] = d.clientId;
            break;
        case DocKind::Return:
            stockSupplier[item] = suppliers.at(1).id;
            break;
        case DocKind::Requisition:
            d.priorSupplier.insert(item, stockSupplier.at(item));
            stockSupplier[item].clear();
            break;
        case DocKind::StockOut:
            stockSupplier[item].clear();
            break;
        case DocKind::Order:
            break;
        }
        history[item].append(tag);
    }
    ++numbers[numberKey(d.kind, d.number)];
    insertSorted(existingTags, tag);
    docs.insert(tag, d);
}

// The Doc stays in docs with exists false, so docLabel and the Gone checks still find it. Its tag
// moves from existingTags to goneTags, and its number count drops.
void Model::deleted(int tag) {
    Doc &d = docs[tag];
    d.exists = false;
    --numbers[numberKey(d.kind, d.number)];
    removeSorted(existingTags, tag);
    insertSorted(goneTags, tag);
    for (int item : std::as_const(d.items)) {
        history[item].removeOne(tag);
        switch (d.kind) {
        case DocKind::StockIn:
        case DocKind::Return:
            stockSupplier[item].clear();
            break;
        case DocKind::StockOut:
            // The items come back under the stock-out's customer.
            stockSupplier[item] = d.clientId;
            break;
        case DocKind::Requisition:
            // This restores the supplier that saved recorded before the requisition cleared it.
            stockSupplier[item] = d.priorSupplier.value(item);
            break;
        case DocKind::Order:
            break;
        }
    }
}

void Model::orderResaved(int tag, const QList<int> &newItems, const QStringList &remarks) {
    Doc &d = docs[tag];
    // A kept line keeps its place among the item's movements; a new line is the latest.
    for (int item : std::as_const(d.items))
        if (!newItems.contains(item))
            history[item].removeOne(tag);
    for (int item : newItems)
        if (!d.items.contains(item))
            history[item].append(tag);
    // Kind and number are unchanged, so the number counts need no update.
    d.items = newItems;
    d.remarks = remarks;
}

// Only the remark changes; lines, history and stock stay as they were.
void Model::resaved(int tag, const QString &remark) {
    docs[tag].remark = remark;
}

// Example: alias "i1" in place "p" gives "i1 (in p by stock-in #3 N1, held by order #5 N2)", using
// docLabel for each document.
QString Model::describe(int item) const {
    const Whereabouts w = where(item);
    QString s = items.at(item).alias + u" ("_s;
    switch (w.state) {
    case Whereabouts::NeverIn:
        s += u"never in stock"_s;
        break;
    case Whereabouts::InStock:
        s += u"in "_s + places.at(w.place).name + u" by "_s + docLabel(w.byDoc);
        break;
    case Whereabouts::Issued:
        s += u"issued by "_s + docLabel(w.byDoc);
        break;
    case Whereabouts::InProduction:
        s += u"in production by "_s + docLabel(w.byDoc);
        break;
    }
    QStringList orders;
    for (int tag : history.at(item))
        if (docs.value(tag).kind == DocKind::Order)
            orders << docLabel(tag);
    if (!orders.isEmpty())
        s += u", held by "_s + orders.join(u", "_s);
    return s + u')';
}

// An unknown tag gives "#" and the tag. A known one gives kind, tag and number, for example "order
// #5 N2".
QString Model::docLabel(int tag) const {
    if (!docs.contains(tag))
        return u"#"_s + QString::number(tag);
    const Doc &d = docs[tag];
    return kindName(d.kind) + u" #"_s + QString::number(tag) + u' ' + d.number;
}

// ---------------------------------------------------------------------------------------------
// Generator

Generator::Generator(quint64 seed, int workstations, const Mix &mix)
    : rng_(seed), workstations_(qMax(1, workstations)), mix_(mix) {}

// When n is 1 or less, no number is drawn and the generator state does not advance. Changing this
// would shift every later step of a seeded walk. For n of 3 the result is the next draw modulo 3.
int Generator::below(int n) {
    // Not std::uniform_int_distribution: its results differ between standard libraries, and a
    // seed must give the same walk everywhere.
    return n <= 1 ? 0 : int(rng_() % quint64(n));
}

// from is taken by copy and consumed, so the picked elements are distinct. Their count is 1 plus a
// draw below most, capped at the list size. For example, most 4 with a draw of 2 gives three
// items, but only two if from holds two.
QList<int> Generator::some(QList<int> from, int most) {
    QList<int> out;
    const int n = qMin(int(from.size()), 1 + below(most));
    for (int i = 0; i < n; ++i)
        out << from.takeAt(below(int(from.size())));
    return out;
}

// Draws happen in a fixed order, and each one advances the generator, so reordering them changes
// the walk a given seed produces.
Step Generator::next(const Model &m, int tag) {
    Step s;
    s.tag = tag;
    s.ws = below(workstations_);

    // A document waiting on a workstation is saved sooner or later.
    QList<int> waiting;
    // A workstation counts as waiting when its pending entry is set.
    for (int w = 0; w < m.pending.size(); ++w)
        if (m.pending.at(w))
            waiting << w;
    // With a 35% chance the step saves a random waiting workstation's document, and ws is replaced
    // by that workstation.
    if (!waiting.isEmpty() && chance(35)) {
        s.op = Op::SavePending;
        s.ws = pick(waiting);
        return s;
    }

    const QList<int> &existingDocs = m.existingTags;
    const QList<int> &goneDocs = m.goneTags;
    QList<int> customers, goneCustomers;
    for (auto it = m.clients.cbegin(); it != m.clients.cend(); ++it)
        (it->exists ? customers : goneCustomers) << it.key();
    QList<int> cats, goneCats;
    for (auto it = m.categories.cbegin(); it != m.categories.cend(); ++it)
        (it->exists ? cats : goneCats) << it.key();

    // A roll of 0 to 54 makes a new document, as does any roll when no document exists yet. 55 to
    // 62 re-saves, 63 to 89 deletes, and 90 to 99 changes a client or category.
    const int roll = below(100);
    if (roll < 55 || existingDocs.isEmpty()) {
        s.op = chance(mix_.pending) ? Op::HandOver : Op::NewDocument;
        const int k = below(100);
        // The kind is stock-in for 28 of 100 draws, stock-out for 20, requisition for 14, return
        // for 14 and order for 24.
        s.kind = k < 28   ? DocKind::StockIn
                 : k < 48 ? DocKind::StockOut
                 : k < 62 ? DocKind::Requisition
                 : k < 76 ? DocKind::Return
                          : DocKind::Order;
        QList<int> inStock, notInStock, inProduction, registered, unregistered;
        for (int i = 0; i < m.items.size(); ++i) {
            if (!m.items.at(i).registered) {
                unregistered << i;
                continue;
            }
            registered << i;
            // Unregistered items are not classified further; inStock and notInStock hold
            // registered items only.
            const Whereabouts w = m.where(i);
            (w.state == Whereabouts::InStock ? inStock : notInStock) << i;
            if (w.state == Whereabouts::InProduction)
                inProduction << i;
        }
        // If nothing is in stock, a stock-out or requisition falls back to stock-in. The next
        // check runs after this one, so that fallback stock-in still becomes an order when nothing
        // is out of stock.
        if ((s.kind == DocKind::StockOut || s.kind == DocKind::Requisition) && inStock.isEmpty())
            s.kind = DocKind::StockIn;
        if ((s.kind == DocKind::StockIn || s.kind == DocKind::Return) && notInStock.isEmpty())
            s.kind = DocKind::Order;
        const bool bad = chance(mix_.bad);
        switch (s.kind) {
        case DocKind::StockIn:
            s.place = below(int(m.places.size()));
            s.supplier = below(int(m.suppliers.size()));
            s.items = some(notInStock, 4);
            // A bad stock-in gets one extra line, at a random position, that accepts refuses: an
            // item already in stock or an unregistered one.
            if (bad && !(inStock + unregistered).isEmpty())
                s.items.insert(below(int(s.items.size()) + 1), pick(inStock + unregistered));
            break;
        case DocKind::Return:
            s.place = below(int(m.places.size()));
            // When any item is in production, 70% of returns take their lines from those items.
            s.items = some(!inProduction.isEmpty() && chance(70) ? inProduction : notInStock, 3);
            if (bad && !(inStock + unregistered).isEmpty())
                s.items.insert(below(int(s.items.size()) + 1), pick(inStock + unregistered));
            // Each return line is added to tails with a 20% chance.
            for (int item : std::as_const(s.items))
                if (chance(20))
                    s.tails << item;
            break;
        case DocKind::StockOut:
        case DocKind::Requisition: {
            // The place comes from a random in-stock item, so here holds at least that item.
            s.place = m.where(pick(inStock)).place;
            QList<int> here, elsewhere;
            for (int i : std::as_const(registered))
                (m.inStockAt(i, s.place) ? here : elsewhere) << i;
            s.items = some(here, 4);
            if (bad && !(elsewhere + unregistered).isEmpty())
                s.items.insert(below(int(s.items.size()) + 1), pick(elsewhere + unregistered));
            if (s.kind == DocKind::StockOut)
                s.client = pick(customers);
            break;
        }
        case DocKind::Order:
            // 60% of orders take lines from items in stock when there are any; otherwise lines
            // come from all registered items.
            s.items = some(!inStock.isEmpty() && chance(60) ? inStock : registered, 4);
            if (bad && !unregistered.isEmpty())
                s.items.insert(below(int(s.items.size()) + 1), pick(unregistered));
            s.client = pick(customers);
            break;
        }
        // With chance sameNumber, the step reuses an existing document's number.
        if (chance(mix_.sameNumber) && !existingDocs.isEmpty()) {
            s.sameNumber = true;
            s.doc = pick(existingDocs);
        }
        return s;
    }
    if (roll < 63) {
        s.op = Op::Resave;
        // With chance gone, the re-save targets a deleted document. remarkMask takes a raw draw
        // from the generator.
        s.doc = !goneDocs.isEmpty() && chance(mix_.gone) ? pick(goneDocs) : pick(existingDocs);
        s.stale = chance(mix_.stale);
        s.remarkMask = quint32(rng_());
        // In 30% of order re-saves, up to two registered items that are not yet lines are added.
        if (m.docs[s.doc].kind == DocKind::Order && chance(30)) {
            QList<int> registered;
            for (int i = 0; i < m.items.size(); ++i)
                if (m.items.at(i).registered && !m.docs[s.doc].items.contains(i))
                    registered << i;
            if (!registered.isEmpty())
                s.items = some(registered, 2);
        }
        return s;
    }
    if (roll < 90) {
        s.op = Op::Delete;
        s.doc = !goneDocs.isEmpty() && chance(mix_.gone) ? pick(goneDocs) : pick(existingDocs);
        return s;
    }
    // A draw below 8 picks the change: 0 to 2 adds a client, 3 to 4 deletes a client, 5 to 6 adds
    // a category, and 7 deletes a category.
    const int which = below(8);
    if (which < 3) {
        s.op = Op::AddClient;
        s.category = !goneCats.isEmpty() && chance(mix_.staleReference) ? pick(goneCats) : pick(cats);
        // In 10% of cases duplicate is set to 1 or 2, and an existing customer is then picked.
        if (chance(10))
            s.duplicate = 1 + below(2);
        if (s.duplicate != kNone)
            s.client = pick(customers);
    } else if (which < 5) {
        s.op = Op::DeleteClient;
        // In 15% of cases the step targets a customer that was already deleted.
        s.client = !goneCustomers.isEmpty() && chance(15) ? pick(goneCustomers) : pick(customers);
    } else if (which < 7) {
        s.op = Op::AddCategory;
        s.category = !goneCats.isEmpty() && chance(mix_.staleReference) ? pick(goneCats) : pick(cats);
    } else {
        s.op = Op::DeleteCategory;
        s.category = !goneCats.isEmpty() && chance(10) ? pick(goneCats) : pick(cats);
    }
    return s;
}

} // namespace bookwalk
