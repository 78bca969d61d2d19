#pragma once

// Seeded random walks over one book by several workstations, each its own data module on the same
// book, driving the stores as the windows drive them: the hand-over check, then the save; a load,
// then the delete or the save again. A small model says where every item should be after each
// step (in stock in which warehouse, issued, used by production; which orders hold it; which
// document made each of its movements) and which operations the stores must refuse. After every
// step the book check must find nothing and the book must agree with the model.
//
// A walk is a list of steps that name items, warehouses, documents, clients and categories by
// stable tags (a document is tagged with the index of the step that made it), so that any subset
// of a walk replays on a fresh book: a step whose document, client or category was never made in
// the replay is skipped. That is what the shrinking of a failing walk rests on.
//
// No widgets: the test and the soak benchmark both link it.

#include "billheader.h"
#include "orderrec.h"
#include "repairrecordsub.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <random>

class TdmPublic;

namespace bookwalk {

constexpr int kNone = -1;
// Tags of what the fixture makes (the built-in customer, the root category and the like) start
// here, far above any step index.
constexpr int kFixtureTag = 1 << 30;

enum class DocKind { StockIn, StockOut, Requisition, Return, Order };
QString kindName(DocKind kind); // "stock-in", "stock-out", ...

// What the fixture puts into a fresh book before the walk.
struct Universe {
    int items = 40;       // registered items, each with a composite barcode a return can read
    int unregistered = 3; // barcodes that no product has (every hand-over refuses them)
    int places = 3;       // warehouses, the seeded one included
    int customers = 3;    // customers besides the built-in one
    int categories = 2;   // client categories below the root
};

enum class Op {
    NewDocument,    // hand-over check, then save at once
    HandOver,       // hand-over check only: the document waits on the workstation, unsaved
    SavePending,    // saves the document waiting on the workstation
    Resave,         // saves a saved document again (remarks; an order may gain lines)
    Delete,         // deletes a saved document
    AddClient,      // a customer, through the basic-data store
    DeleteClient,   // a customer, through the client store
    AddCategory,    // a client category
    DeleteCategory, // a client category with its subtree and its customers
};
QString opName(Op op);

struct Step {
    int tag = 0; // the step's index in the walk that made it; what it makes carries this tag
    int ws = 0;
    Op op = Op::NewDocument;
    DocKind kind = DocKind::StockIn;
    QList<int> items;   // item indexes offered (a re-saved order: the lines it gains)
    QList<int> tails;   // return: items offered with a tail after a comma
    int place = 0;      // warehouse index
    int supplier = 0;   // stock-in: supplier index
    int client = kNone; // customer tag (stock-out, order, client delete)
    int doc = kNone;    // document tag (re-save, delete; the same number as this one's)
    int category = kNone;
    bool sameNumber = false; // a new document typed with the number of `doc`
    bool stale = false;      // re-save what the workstation's window loaded earlier
    quint32 remarkMask = 0;  // order re-save: the lines whose remark changes
    int duplicate = kNone;   // client add: 1 repeats a customer's number, 2 its name
};

struct Item {
    QString barcode;     // the item's barcode: a composite code of 32 characters
    QString alias;       // "I07", as step lines name it
    QString productCode; // field 2 of the composite: the product's BarCode
    bool registered = true;
};
struct Place {
    QString id;
    QString name;
};
struct Supplier {
    QString id;
    QString name;
};
struct Client {
    QString id;
    QString number;
    QString name;
    int category = kNone; // category tag
    bool exists = true;
    bool builtIn = false;
};
struct Category {
    int id = 0;
    int parent = kNone; // tag of the parent
    QString name;
    bool exists = true;
    bool root = false;
};
struct Doc {
    DocKind kind = DocKind::StockIn;
    bool exists = true;
    QString id;
    QString number;
    int place = 0;
    QString clientId;   // stock-in: supplier; stock-out: customer
    QString clientName; // order
    QString remark;
    QList<int> items;                  // its lines, in line order
    QStringList remarks;               // order: each line's remark
    QHash<int, QString> priorSupplier; // requisition: each stock row's supplier when it left
};
// A document handed over on a workstation and not saved yet.
struct PendingDoc {
    int tag = 0;
    DocKind kind = DocKind::StockIn;
    QString number;
    int place = 0;
    QString clientId;
    QString clientName;
    QList<int> items; // the accepted lines
};
// What one workstation's window last showed of a document.
struct DocView {
    QList<int> items;
    QStringList remarks;
};

// Where an item is, as its latest stock movement says.
struct Whereabouts {
    enum State { NeverIn, InStock, Issued, InProduction } state = NeverIn;
    int place = kNone;
    int byDoc = kNone; // the document of that movement
};

// What the model expects of a step.
struct Expected {
    enum Kind {
        Done,
        Skipped,       // the step names something this walk never made
        NothingToSave, // every offered barcode was refused: the window saves nothing
        NumberTaken,
        AlreadyInStock, // items: those another document took in meanwhile
        LeftStock,      // items: those no longer in stock in the document's warehouse
        Later,          // items: the first line held back (then the others); doc: its next movement
        Gone,           // another workstation deleted the document
        InUse,          // a client (or a client of a category) still named
        Duplicate,      // a client's number (1) or name (2) repeated
        Root,           // the root category
        Missing,        // the customer a new document names is gone
    } kind = Done;
    QList<int> items;
    int doc = kNone;
    int detail = 0;
};
QString expectedName(Expected::Kind kind);

// Where every item should be, per the documents that exist. Every rule the stores must keep is
// written here once, as plainly as possible.
class Model {
public:
    QList<Item> items;
    QList<Place> places;
    QList<Supplier> suppliers; // 0: the seeded supplier, 1: the one whose account code returns carry
    QMap<int, Client> clients; // customers by tag
    QMap<int, Category> categories;
    QMap<int, Doc> docs;
    QList<std::optional<PendingDoc>> pending; // per workstation
    QHash<QPair<int, int>, DocView> views;    // (workstation, document tag)
    QList<QList<int>> history;                // per item: the tags of its movements, oldest first
    QList<QString> stockSupplier;             // per item: the stock row's SupplyID
    // Kept by saved() and deleted(): the tags of the documents that exist and of those deleted,
    // ascending, and how many existing documents carry each number (see numberTaken()).
    QList<int> existingTags, goneTags;
    QHash<QString, int> numbers;

    int rootCategory() const;
    Whereabouts where(int item) const;
    bool inStockAt(int item, int place) const;
    bool inStock(int item) const { return where(item).state == Whereabouts::InStock; }
    bool heldByOrder(int item) const;
    bool mark(int item) const { return inStock(item) && heldByOrder(item); }
    QString placeIdOf(int item) const;

    // The hand-over's verdict on one offered item.
    bool accepts(DocKind kind, int item, int place) const;
    // A new document's number in use (stock documents across both kinds, production documents
    // across both kinds, orders among orders), letter case aside.
    bool numberTaken(DocKind kind, const QString &number) const;
    // Later when a line of the document on one of these items is not the item's latest movement
    // (the first such line's next movement in `doc`), else Done.
    Expected laterAmong(int tag, const QList<int> &items) const;
    // May the document be deleted: Done, Gone or Later.
    Expected deletable(int tag) const;
    // A saved order written again with `items`/`remarks`: Done, Gone or Later (lines that go away
    // must be their items' latest movement).
    Expected orderResavable(int tag, const QList<int> &items) const;
    // A new document's save, checks in the stores' order (the number is checked by the caller).
    Expected saveChecks(DocKind kind, int place, const QList<int> &items) const;
    // A customer still named by a stock document, a stock row or an order.
    bool clientInUse(int tag) const;
    // Is the customer a new stock-out (by ID) or order (by name) names still there? True for
    // the other kinds.
    bool customerThere(DocKind kind, const QString &clientId, const QString &clientName) const;
    QList<int> subtree(int categoryTag) const;

    // The changes, once the stores did them.
    void saved(int tag, const Doc &doc);
    void deleted(int tag);
    void orderResaved(int tag, const QList<int> &items, const QStringList &remarks);
    void resaved(int tag, const QString &remark);

    QString describe(int item) const; // "I07 (in 主仓库, held by order #12)"
    QString docLabel(int tag) const;  // "stock-out #12 CK-2026-00003"
};

class Generator {
public:
    // Odds of the less common moves, in percent.
    struct Mix {
        int pending = 15;       // a new document handed over now and saved by a later step
        int bad = 10;           // a hand-over that offers a barcode the model says is refused
        int gone = 20;          // a re-save or delete aimed at a document deleted already
        int sameNumber = 4;     // a new document typed with a number in use
        int stale = 30;         // a re-save from what the window loaded earlier
        int staleReference = 0; // a client or category add naming a category deleted already
    };
    Generator(quint64 seed, int workstations, const Mix &mix);
    Generator(quint64 seed, int workstations) : Generator(seed, workstations, Mix()) {}
    Step next(const Model &model, int tag);

private:
    int below(int n);
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> T pick(const QList<T> &list) { return list.at(below(int(list.size()))); }
    QList<int> some(QList<int> from, int most);

    std::mt19937_64 rng_;
    int workstations_;
    Mix mix_;
};

// One book to walk on, made fresh: created and seeded; the fixture rows are the walk's to write.
class Book {
public:
    virtual ~Book() = default;
    virtual bool ok() const = 0;
    virtual QString error() const = 0;
    virtual QString connString() const = 0;
};
using BookMaker = std::function<std::unique_ptr<Book>()>;

struct Stats {
    QMap<QString, int> operations; // "ws… stock-in save" → count, by kind of operation
    QMap<QString, int> refusals;   // by reason
    qint64 steps = 0;
    qint64 skipped = 0;
    qint64 checks = 0;
    qint64 stepNanos = 0;  // inside the stores
    qint64 checkNanos = 0; // book check and comparison with the model
};

struct Options {
    int workstations = 2;
    // The book check and the comparison of every document run every this many steps (and after
    // the last); the stock rows are compared after every step.
    int checkEvery = 1;
    // A failing sequence whose suffixes do not fail alone is shrunk only up to this many steps:
    // each try replays it whole on a fresh book.
    int shrinkLimit = 3000;
};

class Runner;

// Runs steps on one book, checking each against the model.
class Walk {
public:
    Walk(const QString &connString, const Universe &universe, const Options &options);
    ~Walk();
    // Connects the workstations and writes the fixture rows.
    bool setUp(QString *error);
    // Runs one step and checks the book; false when the stores disagreed with the model or the
    // book check found something (failure() says what).
    bool run(const Step &step);
    // The whole check of the book now, whatever checkEvery says.
    bool checkAll();
    QString failure() const;
    QString lastLine() const; // the step as a readable line, with its outcome
    const Model &model() const;
    const Stats &stats() const;

private:
    std::unique_ptr<Runner> runner_;
};

struct Result {
    bool ok = true;
    int stepsRun = 0;
    QString report; // on failure: seed, what failed, the shortest failing sequence
    Stats stats;
};

// Replays `steps` on a fresh book: the index of the first step that failed, or -1. `lines` gets
// each step as a readable line.
int replay(const BookMaker &makeBook, const Universe &universe, const Options &options,
           const QList<Step> &steps, QString *failure, QStringList *lines);

// The shortest sequence found that fails as `failing` failed (`failure`, compared by its shape):
// its suffixes first, then its whole prefix, replayed on fresh books; then steps dropped while it
// still fails so. A sequence longer than options.shrinkLimit that no suffix shortens comes back as
// it is.
QList<Step> shrink(const BookMaker &makeBook, const Universe &universe, const Options &options,
                   const QList<Step> &failing, const QString &failure,
                   const std::function<void(const QString &)> &progress = {});
// A failure's first line without the workstation, quoted store texts, numbers and names: two
// failures of one shape are the same fault.
QString failureShape(const QString &failure);

// A whole walk of `steps` generated from `seed`; on a failure the sequence is shrunk (when
// `shrinkFailure`) and the report names the starting number `seed` and the shortest failing sequence.
Result walk(const BookMaker &makeBook, quint64 seed, int steps, const Universe &universe,
            const Options &options, const Generator::Mix &mix = Generator::Mix(), bool shrinkFailure = true,
            const std::function<void(const QString &)> &progress = {});

// The fixture: products, warehouses, suppliers, customers, categories, one person; a few
// statements. Fills the model's fixed parts.
bool writeFixture(TdmPublic &dm, const Universe &universe, Model *model, QString *error);

// Concurrent walkers: each runs in a thread of its own with a data module made there; the model
// cannot follow them, so each chooses from what the book holds, and afterwards the book is
// checked against its own movements.
struct FreeResult {
    qint64 operations = 0;
    QMap<QString, int> outcomes; // "stock-out: saved", "delete order: refused", ...
    QStringList failures;        // statements that failed, impossible outcomes
};
FreeResult freeWalk(const QString &connString, const Universe &universe, quint64 seed, int steps);

// Every item's stock row against the book's own movement lines: at most one stock row, the latest
// stock movement says in (where) or out, stock movements alternate in and out, the reservation mark
// is 1 exactly while an order line holds the item. One line per disagreement.
QStringList movementAgreement(TdmPublic &dm, QString *error);

// The book check's findings as lines; empty when clean. A failed check is one line too.
QStringList bookFindings(TdmPublic &dm);

} // namespace bookwalk
