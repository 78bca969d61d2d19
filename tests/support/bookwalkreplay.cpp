// The fixture of a walk, whole walks, replays on fresh books and the shrinking of a failing walk.
#include "bookwalk.h"

#include "dmpublic.h"

#include <QRegularExpression>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace bookwalk {

namespace {

// Builds the fixture of a walk and runs whole walks. writeFixture writes products, places, a
// supplier, client categories, customers and one tabMan row into a fresh book in one transaction,
// and mirrors them into the Model. walk generates steps from a seed and runs them through a Walk
// until a step or the final checkAll fails. replay runs a recorded step list on a fresh book from
// makeBook, and shrink uses replay and failureShape to cut a failing list down to a shorter one
// that fails the same way. zeros left-pads a text with '0' to a width.
QString zeros(const QString &text, int width) {
    return QStringLiteral("%1").arg(text, width, QLatin1Char('0'));
}

// A statement of the fixture, on the book's connection; `result` (made on that connection) keeps
// its rows.
bool exec(TdmPublic &dm, const QString &sql, const QVariantList &params, QString *error,
          QSqlQuery *result = nullptr) {
    // Runs on result when it is given, so the caller can read its rows, else on a local query.
    // finish() drops any rows result still held before it is prepared again, and parameters bind
    // by position in order. On failure *error gets the engine text and the first 120 characters of
    // the statement.
    QSqlQuery own(dm.database());
    QSqlQuery &q = result ? *result : own;
    q.finish();
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (int i = 0; ok && i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    ok = ok && q.exec();
    if (!ok)
        *error = u"fixture: "_s + TdmPublic::errorText(q) + u" in "_s + sql.left(120);
    return ok;
}

} // namespace

// Every statement runs inside one SaveTransaction, and the function returns false at the first one
// that fails, before the commit. The model is filled as the book is, so on false it can hold part
// of the fixture.
bool writeFixture(TdmPublic &dm, const Universe &u, Model *m, QString *error) {
    SaveTransaction trans(&dm);
    if (!trans.started()) {
        *error = u"fixture: no transaction"_s;
        return false;
    }
    // Items: a composite barcode each (supplier account 12, a contract, the product code, the
    // quantity), registered under that barcode with the product code as its BarCode, so that a
    // return reads the item's own product. The unregistered ones have no product row.
    const int total = u.items + u.unregistered;
    // Registered items come first (index below u.items), then the unregistered ones. For i = 3 of
    // 20 items in all: product code P0000003, alias I03; with more than 100 in all the alias takes
    // four digits, e.g. I0150.
    for (int i = 0; i < total; ++i) {
        Item it;
        it.registered = i < u.items;
        it.productCode = (it.registered ? u"P"_s : u"Q"_s) + zeros(QString::number(i), 7);
        it.barcode = u"0012"_s + u"HT"_s + zeros(QString::number(i % 1000), 6) + it.productCode +
                     zeros(QString::number(1 + i % 40), 8) + u"0000"_s;
        it.alias = (it.registered ? u"I"_s : u"U"_s) + zeros(QString::number(i), total > 100 ? 4 : 2);
        m->items << it;
    }
    constexpr int kRows = 100;
    // Product rows go in batches of up to 100 rows per INSERT, two parameters a row; 250
    // registered items give inserts of 100, 100 and 50. Unregistered items get no product row.
    for (int from = 0; from < u.items; from += kRows) {
        QStringList tuples;
        QVariantList params;
        for (int i = from; i < qMin(u.items, from + kRows); ++i) {
            tuples << u"(?, ?, '线轴', '个', '50x30', '白', '2', 'YH-1', 100, 0)"_s;
            params << m->items.at(i).barcode << m->items.at(i).productCode;
        }
        if (!exec(dm,
                  u"INSERT INTO tabProduct (ProductNO, BarCode, ProductName, CUnit, specs, ColorText, ply, "
                  u"typeNO, chishu, isOut) VALUES "_s +
                      tuples.join(u", "_s),
                  params, error))
            return false;
    }
    // One history entry and one stock supplier slot per item, registered or not, indexed like
    // items.
    m->history = QList<QList<int>>(total);
    m->stockSupplier = QList<QString>(total);

    QSqlQuery q(dm.database());
    // p starts at 1, so u.places - 1 places are added. The read after it takes every place in the
    // book in ID order, including any that were there before.
    for (int p = 1; p < u.places; ++p)
        if (!exec(dm, u"INSERT INTO tabPlace (PlaceNo, PlaceName, Fax) VALUES (?, ?, ?)"_s,
                  {zeros(QString::number(p), 5), QString(u"仓库"_s + QString::number(p + 1)),
                   QString(u"PL"_s + QString::number(p))},
                  error))
            return false;
    if (!exec(dm, u"SELECT ID, PlaceName FROM tabPlace ORDER BY ID"_s, {}, error, &q))
        return false;
    while (q.next())
        m->places << Place{q.value(0).toString(), q.value(1).toString()};

    // The seeded supplier, and the one whose account code the composite barcodes carry.
    if (!exec(
            dm,
            u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, CSFlag) VALUES ('00012', ?, '12', 1)"_s,
            {u"退料供应商"_s}, error) ||
        !exec(dm, u"SELECT ID, ClientName FROM tabClient WHERE CSFlag = 1 ORDER BY ID"_s, {}, error, &q))
        return false;
    while (q.next())
        m->suppliers << Supplier{q.value(0).toString(), q.value(1).toString()};

    // Client categories below the seeded root.
    if (!exec(dm, u"SELECT id, CltName FROM tabCltType ORDER BY id"_s, {}, error, &q) || !q.next()) {
        // When the query ran but found no row, exec set nothing, so the message is given here.
        if (error->isEmpty())
            *error = u"fixture: no root category"_s;
        return false;
    }
    // The first category by id is taken as the root that the new ones hang under.
    Category root;
    root.id = q.value(0).toInt();
    root.name = q.value(1).toString();
    root.root = true;
    // Categories are keyed by model tag, not by book id: the root under kFixtureTag, and fixture
    // category c under kFixtureTag + 1 + c with the root's tag as its parent.
    m->categories.insert(kFixtureTag, root);
    for (int c = 0; c < u.categories; ++c) {
        const QString name = u"分类甲"_s + QString::number(c + 1);
        // The new id is read back by the name just inserted.
        if (!exec(dm, u"INSERT INTO tabCltType (pCltType, CltName, remark) VALUES (?, ?, '')"_s,
                  {root.id, name}, error) ||
            !exec(dm, u"SELECT id FROM tabCltType WHERE CltName = ?"_s, {name}, error, &q) || !q.next())
            return false;
        Category cat;
        cat.id = q.value(0).toInt();
        cat.parent = kFixtureTag;
        cat.name = name;
        m->categories.insert(kFixtureTag + 1 + c, cat);
    }

    // The built-in customer and a few more, spread over the categories.
    if (!exec(dm, u"SELECT ID, ClientNO, ClientName FROM tabClient WHERE CSFlag = 0 ORDER BY ID"_s, {}, error,
              &q))
        return false;
    // Clients already in the book take tags from kFixtureTag up, and the new customers continue
    // the same counter, so no two clients share a tag. The client with book id 2 is taken as the
    // built-in one.
    int tag = kFixtureTag;
    while (q.next()) {
        Client c;
        c.id = q.value(0).toString();
        c.number = q.value(1).toString();
        c.name = q.value(2).toString();
        c.builtIn = c.id.toInt() == 2;
        m->clients.insert(tag++, c);
    }
    for (int c = 0; c < u.customers; ++c) {
        Client cl;
        cl.number = u"C"_s + zeros(QString::number(c + 1), 4);
        cl.name = u"客户甲"_s + QString::number(c + 1);
        // Two of every three customers get a category, cycling through them. With 2 categories,
        // customers 0 and 1 go to categories 1 and 2, customer 2 gets none, 3 goes to 2, 4 to 1,
        // and 5 gets none.
        const int catTag = u.categories > 0 && c % 3 != 2 ? kFixtureTag + 1 + c % u.categories : kNone;
        cl.category = catTag;
        const QVariant classId =
            catTag == kNone ? QVariant(QMetaType::fromType<int>()) : QVariant(m->categories[catTag].id);
        if (!exec(dm, u"INSERT INTO tabClient (ClientNO, ClientName, CSFlag, classID) VALUES (?, ?, 0, ?)"_s,
                  {cl.number, cl.name, classId}, error) ||
            !exec(dm, u"SELECT ID FROM tabClient WHERE ClientNO = ? AND CSFlag = 0"_s, {cl.number}, error,
                  &q) ||
            !q.next())
            return false;
        cl.id = q.value(0).toString();
        m->clients.insert(tag++, cl);
    }
    if (!exec(dm, u"INSERT INTO tabMan (ManID, ManName) VALUES ('001', ?)"_s, {u"张三"_s}, error))
        return false;
    // Releases q's rows before the commit.
    q.finish();
    if (!trans.commit()) {
        *error = u"fixture: the commit failed: "_s + dm.lastError();
        return false;
    }
    return true;
}

// Returns -1 when every step and the final checkAll pass, and -2 with *failure set when there is
// no fresh book or no set-up. Otherwise it returns the index of the failing step; a failing final
// check is put on the last step. lines, when given, gets every run step's line, the failing one
// included. An empty list runs nothing, checks nothing and returns -1.
int replay(const BookMaker &makeBook, const Universe &universe, const Options &options,
           const QList<Step> &steps, QString *failure, QStringList *lines) {
    const std::unique_ptr<Book> book = makeBook();
    if (!book || !book->ok()) {
        *failure = u"no fresh book: "_s + (book ? book->error() : QString());
        return -2;
    }
    Walk w(book->connString(), universe, options);
    QString error;
    if (!w.setUp(&error)) {
        *failure = error;
        return -2;
    }
    for (int i = 0; i < steps.size(); ++i) {
        const bool ok = w.run(steps.at(i));
        if (lines)
            *lines << w.lastLine();
        if (!ok) {
            *failure = w.failure();
            return i;
        }
    }
    if (!steps.isEmpty() && !w.checkAll()) {
        *failure = w.failure();
        return int(steps.size()) - 1;
    }
    return -1;
}

QString failureShape(const QString &failure) {
    // The first line without the workstation, the texts quoted from the store, document numbers,
    // item aliases, names and counts: what stays is which operation failed and how.
    static const QRegularExpression ws(u"^ws\\d+ "_s), quoted(u"\"[^\"]*\"|\\([^)]*\\)"_s),
        number(u"\\b[A-Za-z]{2}-[0-9][0-9/-]*"_s), digits(u"\\d+"_s);
    // Only the first line counts. Example: "ws2 delete of LL-17 (3 items): expected Done" loses
    // "ws2 ", the bracketed count and the number, and becomes "delete of № …: expected Done".
    QString shape = failure.section(u'\n', 0, 0);
    shape.remove(ws);
    shape.replace(quoted, u"…"_s);
    shape.replace(number, u"№"_s);
    shape.replace(digits, u"#"_s);
    return shape;
}

// Returns a shorter list that still fails with the same shape. It returns the failing list itself
// when no suffix fails and the list is either longer than options.shrinkLimit or does not fail
// again. Every candidate is replayed on a fresh book, so each try costs a whole replay.
QList<Step> shrink(const BookMaker &makeBook, const Universe &universe, const Options &options,
                   const QList<Step> &failing, const QString &failure,
                   const std::function<void(const QString &)> &progress) {
    const QString shape = failureShape(failure);
    QString again;
    // Whether the candidate still fails the same way; `cut` is it up to the step that failed.
    const auto fails = [&](const QList<Step> &candidate, QList<Step> *cut) {
        if (candidate.isEmpty())
            return false;
        const int at = replay(makeBook, universe, options, candidate, &again, nullptr);
        // A pass (-1), a set-up failure (-2) or a different failure all count as not failing.
        if (at < 0 || failureShape(again) != shape)
            return false;
        *cut = candidate.mid(0, at + 1);
        return true;
    };
    const auto say = [&](const QString &what, qsizetype n) {
        if (progress)
            progress(what + u": "_s + QString::number(n) + u" steps"_s);
    };
    QList<Step> best = failing;
    QList<Step> cut;
    // The steps just before the failure often fail alone: try the last few first, then the
    // whole prefix.
    bool found = false;
    // Tries suffix windows of 16, 64, 256 and so on, each strictly shorter than the list; with
    // 1000 steps it tries the last 16, 64 and 256. The first window that fails becomes the list,
    // cut at its failing step.
    for (qsizetype w = 16; w < best.size() && !found; w *= 4)
        if (fails(best.mid(best.size() - w), &cut)) {
            best = cut;
            found = true;
        }
    if (!found) {
        if (best.size() > options.shrinkLimit || !fails(best, &cut))
            return best; // too long to replay again and again, or it does not fail again
        best = cut;
    }
    say(u"failing sequence"_s, best.size());
    // Halves, quarters, ... dropped while it still fails.
    for (qsizetype chunk = best.size() / 2; chunk > 1; chunk /= 2) {
        for (qsizetype i = 0; i < best.size();) {
            QList<Step> candidate = best;
            candidate.remove(i, qMin(chunk, best.size() - i));
            if (fails(candidate, &cut))
                best = cut;
            else
                i += chunk;
        }
        say(u"shrinking"_s, best.size());
    }
    // Then one step at a time, until no step can go.
    for (bool changed = true; changed;) {
        changed = false;
        // Works from the last step back and keeps at least one step; i is clamped because a kept
        // cut can make the list shorter than i.
        for (qsizetype i = best.size() - 1; i >= 0 && best.size() > 1; --i) {
            i = qMin(i, best.size() - 1);
            QList<Step> candidate = best;
            candidate.removeAt(i);
            if (fails(candidate, &cut)) {
                best = cut;
                changed = true;
            }
        }
        say(u"shrinking"_s, best.size());
    }
    return best;
}

// On success the result holds only stats and stepsRun. On failure the report names the step,
// counted from 1, and then gives one of two things. When shrinkFailure is set and shrinking
// worked, it gives the shortest failing list replayed with its lines; otherwise it gives the last
// 30 lines.
Result walk(const BookMaker &makeBook, quint64 seed, int steps, const Universe &universe,
            const Options &options, const Generator::Mix &mix, bool shrinkFailure,
            const std::function<void(const QString &)> &progress) {
    Result r;
    QList<Step> done;
    QStringList recent; // the last lines, for a failure that is not shrunk
    QString failure;
    int failedAt = -1;
    {
        // The book and the walk live in this block, so both are released before shrink and replay
        // make fresh books.
        const std::unique_ptr<Book> book = makeBook();
        if (!book || !book->ok()) {
            r.ok = false;
            r.report = u"no book: "_s + (book ? book->error() : QString());
            return r;
        }
        Walk w(book->connString(), universe, options);
        QString error;
        if (!w.setUp(&error)) {
            r.ok = false;
            r.report = error;
            return r;
        }
        Generator g(seed, options.workstations, mix);
        for (int i = 0; i < steps; ++i) {
            // The generator chooses each step from the model as it stands after the previous one.
            const Step s = g.next(w.model(), i);
            done << s;
            const bool ok = w.run(s);
            recent << w.lastLine();
            if (recent.size() > 30)
                recent.removeFirst();
            ++r.stepsRun;
            if (!ok) {
                failure = w.failure();
                failedAt = i;
                break;
            }
            if (progress && (i + 1) % 10000 == 0)
                progress(QString::number(i + 1) + u" steps"_s);
        }
        // The full check runs only when every step passed; its failure is put on the last step.
        if (failedAt < 0 && !w.checkAll()) {
            failure = w.failure();
            failedAt = int(done.size()) - 1;
        }
        r.stats = w.stats();
    }
    if (failedAt < 0)
        return r;
    r.ok = false;
    r.report = u"seed %1: step %2 of %3 failed: %4\n"_s.arg(seed).arg(failedAt + 1).arg(steps).arg(failure);
    if (!shrinkFailure) {
        r.report += u"the last steps before it:\n  "_s + recent.join(u"\n  "_s) + u'\n';
        return r;
    }
    if (progress)
        progress(u"step %1 failed: %2"_s.arg(failedAt + 1).arg(failure));
    const QList<Step> shortest = shrink(makeBook, universe, options, done, failure, progress);
    // A list still longer than shrinkLimit is not replayed; the report gives the last lines
    // instead.
    if (shortest.size() > options.shrinkLimit) {
        r.report += u"no suffix of it fails alone and it is too long to shrink (%1 steps); the last steps "
                    u"before it:\n  "_s.arg(shortest.size()) +
                    recent.join(u"\n  "_s) + u'\n';
        return r;
    }
    QStringList lines;
    QString again;
    // The shortest list is replayed once more to collect its lines; a replay that passes means the
    // failure did not repeat on a fresh book.
    const int at = replay(makeBook, universe, options, shortest, &again, &lines);
    if (at < 0) {
        r.report += u"it did not fail again on a fresh book; the last steps before it:\n  "_s +
                    recent.join(u"\n  "_s) + u'\n';
        return r;
    }
    r.report += u"shortest failing sequence (%1 steps, replayed on a fresh book):\n"_s.arg(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        r.report += u"  %1. "_s.arg(i + 1) + lines.at(i) + u'\n';
    r.report += u"  which fails: "_s + again + u'\n';
    return r;
}

} // namespace bookwalk
