// Randomized walks of two workstations over one book, on both engines: stock-ins, stock-outs,
// requisitions, returns, orders, re-saves and deletes of any saved document, client and category
// adds and deletes, each workstation its own data module, each step chosen by a seeded generator.
// After every step the book check finds nothing and the book agrees with a model of where every
// item should be; a refusal comes exactly when the model says the rule forbids the operation. A
// failure names the random number the walk started from and the shortest failing sequence it could find.
// Races a random walk meets only now and then are spelled out as sequences of their own.
//
// On PostgreSQL two walkers also run at once, each in a thread with its own connection; afterwards
// every item's stock row agrees with the book's own movements.
#include "bookwalk.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "testbook.h"

#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<bookwalk::Step>)

namespace {

// A fresh TestBook for each walk and each replay of a shrinking.
class FreshBook : public bookwalk::Book {
public:
    explicit FreshBook(const QString &engine) : book_(engine) {}
    bool ok() const override { return book_.ok(); }
    QString error() const override { return book_.error(); }
    QString connString() const override { return book_.connString(); }
    TestBook &book() { return book_; }

private:
    TestBook book_;
};

bookwalk::BookMaker maker(const QString &engine, const std::function<bool(TdmPublic &)> &spoil = {}) {
    return [engine, spoil]() -> std::unique_ptr<bookwalk::Book> {
        auto b = std::make_unique<FreshBook>(engine);
        if (b->ok() && spoil && !spoil(*b->book().dm()))
            qWarning("could not spoil the book");
        return b;
    };
}

bool run(TdmPublic &dm, const QString &sql) {
    QSqlQuery q(dm.database());
    return q.exec(sql);
}

// A book whose stock rows lose their reservation mark whenever one is written: what a store that
// forgot the mark on some path would leave behind.
bool loseMarks(TdmPublic &dm) {
    if (!dm.isPostgres())
        return run(dm, u"CREATE TRIGGER lose_mark AFTER INSERT ON tabStorage BEGIN "
                       u"UPDATE tabStorage SET isState = 0 WHERE ID = NEW.ID; END"_s);
    return run(dm,
               u"CREATE FUNCTION lose_mark() RETURNS trigger AS $$ BEGIN NEW.isState := 0; RETURN NEW; END "
               u"$$ LANGUAGE plpgsql"_s) &&
           run(dm, u"CREATE TRIGGER lose_mark BEFORE INSERT ON tabStorage FOR EACH ROW "
                   u"EXECUTE FUNCTION lose_mark()"_s);
}

QString summary(const bookwalk::Stats &s) {
    QStringList ops, refusals;
    for (auto it = s.operations.cbegin(); it != s.operations.cend(); ++it)
        ops << it.key() + u' ' + QString::number(it.value());
    for (auto it = s.refusals.cbegin(); it != s.refusals.cend(); ++it)
        refusals << it.key() + u' ' + QString::number(it.value());
    return u"%1 steps (%2 skipped); operations: %3; refusals: %4"_s.arg(s.steps).arg(s.skipped).arg(
        ops.join(u", "_s), refusals.join(u", "_s));
}

} // namespace

class TestTwoWorkstations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixed seeds, each a walk of its own on a fresh book.
    void seededWalks_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        for (const QString &e : testsupport::engines())
            for (quint64 seed : {1u, 2u, 3u, 4u, 5u})
                QTest::newRow(qPrintable(u"%1:seed %2"_s.arg(e).arg(seed))) << e << seed << 300;
    }
    void seededWalks() {
        QFETCH(QString, engine);
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        RecordingMessageService msgs;
        const bookwalk::Result r =
            bookwalk::walk(maker(engine), seed, steps, bookwalk::Universe(), bookwalk::Options());
        // The report runs long: it goes out whole before the verdict.
        if (!r.ok)
            qWarning().noquote() << u"\n"_s + r.report;
        QVERIFY2(r.ok, qPrintable(u"the walk of seed %1 failed; its shortest failing sequence is above"_s.arg(
                           seed)));
        qInfo().noquote() << summary(r.stats);
        // The walk went where the rule matters: deletes were refused for later movements and
        // for documents deleted meanwhile, and some went through.
        QCOMPARE(r.stats.steps, qint64(steps));
        QVERIFY(r.stats.refusals.value(u"later movement"_s) > 0);
        QVERIFY(r.stats.refusals.value(u"deleted meanwhile"_s) > 0);
        int deletes = 0;
        for (auto it = r.stats.operations.cbegin(); it != r.stats.operations.cend(); ++it)
            if (it.key().endsWith(u" delete"_s))
                deletes += it.value();
        QVERIFY(deletes > 0);
        QVERIFY(msgs.shown.isEmpty());
    }

    // Races a random walk meets only now and then, spelled out: another workstation moves, takes
    // or deletes what a waiting document or an open window still counts on.
    void races_data() {
        using namespace bookwalk;
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<Step>>("steps");
        // What the stores still get wrong in that race: the row fails as expected until it is
        // mended, then passes unexpectedly (XPASS), and the text goes.
        QTest::addColumn<QString>("knownFault");
        const auto step = [](int ws, Op op, DocKind kind, QList<int> items, int place) {
            Step s;
            s.ws = ws;
            s.op = op;
            s.kind = kind;
            s.items = items;
            s.place = place;
            s.client = kFixtureTag; // the built-in customer
            return s;
        };
        const auto tagged = [](QList<Step> steps) {
            for (int i = 0; i < steps.size(); ++i)
                steps[i].tag = i;
            return steps;
        };
        Step saveWaiting;
        saveWaiting.ws = 0;
        saveWaiting.op = Op::SavePending;
        // A stock-out waits for its item in 主仓库; meanwhile the item goes to production and
        // comes back into 仓库2: the stock-out must not take it from there.
        const QList<Step> movedOut = tagged({step(0, Op::NewDocument, DocKind::StockIn, {0}, 0),
                                             step(0, Op::HandOver, DocKind::StockOut, {0}, 0),
                                             step(1, Op::NewDocument, DocKind::Requisition, {0}, 0),
                                             step(1, Op::NewDocument, DocKind::Return, {0}, 1), saveWaiting});
        // The same for a requisition, the item issued and taken in again elsewhere.
        const QList<Step> movedRequisition =
            tagged({step(0, Op::NewDocument, DocKind::StockIn, {0}, 0),
                    step(0, Op::HandOver, DocKind::Requisition, {0}, 0),
                    step(1, Op::NewDocument, DocKind::StockOut, {0}, 0),
                    step(1, Op::NewDocument, DocKind::StockIn, {0}, 1), saveWaiting});
        // A stock-out waits for a customer another workstation deletes meanwhile.
        Step addClient = step(0, Op::AddClient, DocKind::StockIn, {}, 0);
        addClient.category = kFixtureTag; // the root
        Step toNewClient = step(0, Op::HandOver, DocKind::StockOut, {0}, 0);
        toNewClient.client = 1;
        Step dropClient = step(1, Op::DeleteClient, DocKind::StockIn, {}, 0);
        dropClient.client = 1;
        const QList<Step> clientGone = tagged({step(0, Op::NewDocument, DocKind::StockIn, {0}, 0), addClient,
                                               toNewClient, dropClient, saveWaiting});
        // A client window adds a customer into a category another workstation deleted.
        Step addCategory = step(0, Op::AddCategory, DocKind::StockIn, {}, 0);
        addCategory.category = kFixtureTag;
        Step dropCategory = step(1, Op::DeleteCategory, DocKind::StockIn, {}, 0);
        dropCategory.category = 0;
        Step intoGone = step(0, Op::AddClient, DocKind::StockIn, {}, 0);
        intoGone.category = 0;
        const QList<Step> categoryGone = tagged({addCategory, dropCategory, intoGone});
        Step underGone = intoGone;
        underGone.op = Op::AddCategory;
        const QList<Step> parentGone = tagged({addCategory, dropCategory, underGone});
        // The plainest cases of the rule, on one workstation and on two.
        Step deleteFirst = step(1, Op::Delete, DocKind::StockIn, {}, 0);
        deleteFirst.doc = 0;
        const QList<Step> deleteBeforeLater =
            tagged({step(0, Op::NewDocument, DocKind::StockIn, {0, 1}, 0),
                    step(0, Op::NewDocument, DocKind::StockOut, {1}, 0), deleteFirst});
        const QList<Step> orderedComesIn = tagged({step(0, Op::NewDocument, DocKind::Order, {0}, 0),
                                                   step(1, Op::NewDocument, DocKind::StockIn, {0, 1}, 2)});
        for (const QString &e : testsupport::engines()) {
            QTest::newRow(qPrintable(e + u":stock-in deleted after a stock-out of its item"_s))
                << e << deleteBeforeLater << QString();
            QTest::newRow(qPrintable(e + u":ordered item comes in reserved"_s))
                << e << orderedComesIn << QString();
            QTest::newRow(qPrintable(e + u":stock-out, item moved to another warehouse"_s))
                << e << movedOut << QString();
            QTest::newRow(qPrintable(e + u":requisition, item moved to another warehouse"_s))
                << e << movedRequisition << QString();
            QTest::newRow(qPrintable(e + u":stock-out, customer deleted"_s)) << e << clientGone << QString();
            QTest::newRow(qPrintable(e + u":client into a deleted category"_s))
                << e << categoryGone << QString();
            QTest::newRow(qPrintable(e + u":category under a deleted one"_s)) << e << parentGone << QString();
        }
    }
    void races() {
        QFETCH(QString, engine);
        QFETCH(QList<bookwalk::Step>, steps);
        QFETCH(QString, knownFault);
        RecordingMessageService msgs;
        QString failure;
        QStringList lines;
        const int at = bookwalk::replay(maker(engine), bookwalk::Universe(), bookwalk::Options(), steps,
                                        &failure, &lines);
        for (int i = 0; i < lines.size(); ++i)
            qInfo().noquote() << u"%1. "_s.arg(i + 1) + lines.at(i);
        if (!knownFault.isEmpty() && at != -1)
            QCOMPARE(at, int(steps.size()) - 1); // the race itself, nothing before it
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Continue);
        QVERIFY2(at == -1, qPrintable(u"step %1 failed: "_s.arg(at + 1) + failure));
    }

    // The harness itself: on a book that loses reservation marks the walk fails, names its seed
    // and shrinks to a few steps that still fail on a fresh book.
    void spoiledBookFailsWithAShortSequence_data() {
        QTest::addColumn<QString>("engine");
        for (const QString &e : testsupport::engines())
            QTest::newRow(qPrintable(e)) << e;
    }
    void spoiledBookFailsWithAShortSequence() {
        QFETCH(QString, engine);
        RecordingMessageService msgs;
        const bookwalk::BookMaker spoiled = maker(engine, loseMarks);
        const bookwalk::Result r = bookwalk::walk(spoiled, 7, 200, bookwalk::Universe(), bookwalk::Options(),
                                                  bookwalk::Generator::Mix());
        QVERIFY(!r.ok);
        qInfo().noquote() << u"\n"_s + r.report;
        QVERIFY(r.report.startsWith(u"seed 7: step "_s));
        QVERIFY(r.report.contains(u"shortest failing sequence"_s));
        // An ordered item coming (back) into stock is enough: its stock-in after the order, or its
        // stock-in, the order, a stock-out and the stock-out's delete, with the customer it needs.
        const qsizetype at = r.report.indexOf(u"shortest failing sequence ("_s);
        const int length = r.report.mid(at + 27).section(u' ', 0, 0).toInt();
        QVERIFY(length >= 2 && length <= 8);
        QVERIFY(r.report.contains(u" unmarked"_s));
    }

    // Shrinking keeps a sequence only while it fails as the walk failed: the shape of a failure
    // leaves out what differs from one replay to the next.
    void failureShapes_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("numbers and workstations")
            << u"ws2 save of stock-out CK-2026-02674: expected left stock, the store said done\n    model: I0159"_s
            << u"ws1 save of stock-out CK-2026-00001: expected left stock, the store said done"_s << true;
        QTest::newRow("store texts")
            << u"ws1 delete of order #3 CK-2026-00002: expected done, the store said later movement (条码X…)"_s
            << u"ws2 delete of order #9 CK-2026-00001: expected done, the store said later movement (条码Y…)"_s
            << true;
        QTest::newRow("another operation")
            << u"ws1 save of stock-out CK-2026-00001: expected left stock, the store said done"_s
            << u"ws1 add category 分类12: expected deleted meanwhile, the store said done"_s << false;
        QTest::newRow("another outcome")
            << u"ws1 delete of stock-in #1 RK-2026-00001: expected later movement, the store said done"_s
            << u"ws1 delete of stock-in #1 RK-2026-00001: expected done, the store said later movement"_s
            << false;
    }
    void failureShapes() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(bookwalk::failureShape(a) == bookwalk::failureShape(b), same);
    }

    // Two walkers at once on PostgreSQL, each in a thread with a data module made there.
    void concurrentWalkers_data() {
        QTest::addColumn<quint64>("seed");
        if (!testsupport::engines().contains(u"postgres"_s))
            return;
        for (quint64 seed : {11u, 12u})
            QTest::newRow(qPrintable(u"postgres:seed %1"_s.arg(seed))) << seed;
    }
    void concurrentWalkers() {
        if (!testsupport::engines().contains(u"postgres"_s))
            QSKIP("no PostgreSQL test server");
        QFETCH(quint64, seed);
        RecordingMessageService msgs;
        TestBook book(u"postgres"_s);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        bookwalk::Universe universe;
        universe.items = 24; // few items, so that the walkers meet on them
        bookwalk::Model fixture;
        QString error;
        QVERIFY2(bookwalk::writeFixture(*book.dm(), universe, &fixture, &error), qPrintable(error));

        constexpr int kSteps = 150;
        bookwalk::FreeResult results[2];
        QThread *threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = QThread::create([&, t] {
                results[t] = bookwalk::freeWalk(book.connString(), universe, seed * 100 + quint64(t), kSteps);
            });
            threads[t]->start();
        }
        for (QThread *t : threads) {
            QVERIFY(t->wait(240000));
            delete t;
        }
        QMap<QString, int> outcomes;
        QStringList failures;
        for (const bookwalk::FreeResult &r : results) {
            for (auto it = r.outcomes.cbegin(); it != r.outcomes.cend(); ++it)
                outcomes[it.key()] += it.value();
            failures += r.failures;
        }
        QStringList tally;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            tally << it.key() + u' ' + QString::number(it.value());
        qInfo().noquote() << tally.join(u", "_s);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QVERIFY(outcomes.value(u"stock-in: saved"_s) > 0);
        QVERIFY(outcomes.value(u"stock-out: saved"_s) + outcomes.value(u"requisition: saved"_s) > 0);

        const QStringList findings = bookwalk::bookFindings(*book.dm());
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u'\n')));
        const QStringList disagreements = bookwalk::movementAgreement(*book.dm(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u'\n')));
        QVERIFY(msgs.shown.isEmpty());
    }
};

QTEST_MAIN(TestTwoWorkstations)
#include "tst_twoworkstations.moc"
