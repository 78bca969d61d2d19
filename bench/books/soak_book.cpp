// A long randomized walk of several workstations over one book, every step checked against the
// model of where each item should be (see tests/support/bookwalk.h), and the book left behind
// under the name given for a look afterwards. Prints steps per second, operations by kind,
// refusals by reason and what the book check finds. Not a test.
//
//   soak_book --engine sqlite|postgres --seed N --steps M --workstations K --keep <file or database>
//
// SQLite: --keep names the file to leave the book in. PostgreSQL: --keep names the database, on
// the server of SD_TEST_PG_HOST / SD_TEST_PG_PORT / SD_TEST_PG_USER / SD_TEST_PG_PASSWORD.
// Neither may exist yet. --concurrent T (PostgreSQL) runs T walkers at once instead, each in a
// thread of its own, checked against the book's own movements at the end.
#include "bookwalk.h"
#include "connectionstring.h"
#include "dmpublic.h"
#include "schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Writes the line to standard output as UTF-8 with its own newline and flushes at once, so the
// figures show up in order even when standard error is interleaved with them.
void say(const QString &text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
// Progress notes go to standard error under the program's name, which keeps standard output to the
// figures alone.
void progress(const QString &text) {
    std::fprintf(stderr, "soak_book: %s\n", qPrintable(text));
}

// The host may carry a port as "host:port", because main joins SD_TEST_PG_PORT onto it; address()
// hands that string back unchanged.
struct Server {
    QString host, user, password;
    QString address() const { return host; }
};

// A book made for the soak: the first is the one kept, every later one (the replays of a
// shrinking) goes again when done with.
class SoakBook : public bookwalk::Book {
public:
    // On SQLite the connection string names only the book and "." as its place. On PostgreSQL the
    // master connection in admin_ creates the database first, and only after that succeeds is
    // created_ set, so the destructor never drops a database this object did not make. Each
    // failure stops early with error_ filled and ok_ still false. ok_ turns true only once the
    // connection, the schema and the initial data have all succeeded.
    SoakBook(const QString &engine, const Server &server, const QString &name, bool keep)
        : engine_(engine), server_(server), name_(name), keep_(keep) {
        if (engine_ == u"sqlite"_s) {
            conn_ = ConnectionString::build(QString(), QString(), name_, u"."_s);
        } else {
            admin_.ConnString =
                ConnectionString::build(server_.password, server_.user, QString(), server_.host);
            if (!admin_.OpenMaster()) {
                error_ =
                    u"cannot reach the PostgreSQL server "_s + server_.host + u": "_s + admin_.lastError();
                return;
            }
            if (!Schema::createDatabase(&admin_, name_, &error_))
                return;
            created_ = true;
            conn_ = ConnectionString::build(server_.password, server_.user, name_, server_.host);
        }
        TdmPublic dm;
        if (!dm.ConnectDB(conn_)) {
            error_ = u"cannot open the book: "_s + dm.lastError();
            return;
        }
        dm.CurrentAcct = u"admin"_s;
        if (!Schema::create(&dm, &error_) || !Schema::initData(&dm, &error_))
            return;
        ok_ = true;
    }
    // A kept book is left exactly as it is. On SQLite the file is removed together with its -wal
    // and -shm companions. A failed drop on PostgreSQL is only reported, so tearing down a replay
    // never ends the soak.
    ~SoakBook() override {
        if (keep_)
            return;
        if (engine_ == u"sqlite"_s) {
            const QString file = TdmPublic::bookFilePath(name_);
            for (const QString &f : QStringList{file, file + u"-wal"_s, file + u"-shm"_s})
                QFile::remove(f);
        } else if (created_) {
            QString why;
            if (!Schema::dropDatabase(&admin_, name_, &why))
                progress(u"cannot drop "_s + name_ + u": "_s + why);
        }
    }
    bool ok() const override { return ok_; }
    QString error() const override { return error_; }
    QString connString() const override { return conn_; }

private:
    QString engine_;
    Server server_;
    QString name_;
    bool keep_;
    TdmPublic admin_;
    QString conn_;
    QString error_;
    bool ok_ = false;
    bool created_ = false;
};

// QMap walks its keys in sorted order. A field width of -28 left-aligns each key and 8
// right-aligns its count, so the columns line up. An empty map prints "    none".
QString figures(const QMap<QString, int> &counts) {
    QStringList out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out << u"    %1 %2"_s.arg(it.key(), -28).arg(it.value(), 8);
    return out.isEmpty() ? u"    none"_s : out.join(u'\n');
}

// Gives -1 when the query fails. The table name is pasted straight into the SQL, so only fixed
// table names are passed in.
qint64 rowsOf(TdmPublic &dm, const QString &table) {
    QSqlQuery q(dm.database());
    return q.exec(u"SELECT COUNT(*) FROM "_s + table) && q.next() ? q.value(0).toLongLong() : -1;
}

// What the kept book holds, and what the checks find in it now.
int finalCheck(const QString &conn) {
    // Opens a fresh connection of its own, so it reads the book as another workstation would see
    // it once the walk is over.
    TdmPublic dm;
    if (!dm.ConnectDB(conn)) {
        say(u"cannot open the kept book: "_s + dm.lastError());
        return 1;
    }
    // The movement-line figure adds stock document lines to production lines, the same two tables
    // the book's movements are made of.
    say(u"book: %1 stock documents, %2 production documents, %3 orders; %4 movement lines, %5 order lines, "
        "%6 stock rows"_s.arg(rowsOf(dm, u"tabDuctIn"_s))
            .arg(rowsOf(dm, u"tabDuctOut"_s))
            .arg(rowsOf(dm, u"tabOrder"_s))
            .arg(rowsOf(dm, u"TabStoreDuct"_s) + rowsOf(dm, u"tabDuctOutSub"_s))
            .arg(rowsOf(dm, u"tabOrderSub"_s))
            .arg(rowsOf(dm, u"tabStorage"_s)));
    // Only bookFindings is timed; the movement comparison that follows is not part of the printed
    // seconds.
    QElapsedTimer t;
    t.start();
    const QStringList findings = bookwalk::bookFindings(dm);
    const double checkSeconds = double(t.nsecsElapsed()) / 1e9;
    QString error;
    const QStringList disagreements = bookwalk::movementAgreement(dm, &error);
    // At most 20 findings and 20 disagreements are printed, but the full counts are reported.
    say(u"book check: %1 findings (%2 s)"_s.arg(findings.size()).arg(checkSeconds, 0, 'f', 2));
    for (const QString &f : findings.mid(0, 20))
        say(u"    "_s + f);
    if (!error.isEmpty())
        say(u"stock against movements: the check failed: "_s + error);
    else
        say(u"stock against the book's own movements: %1 disagreements"_s.arg(disagreements.size()));
    for (const QString &d : disagreements.mid(0, 20))
        say(u"    "_s + d);
    // Gives 0 only when there are no findings, no disagreements and the comparison itself did not
    // fail.
    return findings.isEmpty() && disagreements.isEmpty() && error.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"soak_book"_s);
    QCommandLineParser p;
    p.setApplicationDescription(u"Soak of random operations by several workstations over one book, each "
                                "step checked against a model of every item; leaves the book behind."_s);
    p.addHelpOption();
    const QCommandLineOption engineOpt(u"engine"_s, u"sqlite or postgres"_s, u"engine"_s, u"sqlite"_s);
    const QCommandLineOption seedOpt(u"seed"_s, u"seed of the walk"_s, u"N"_s, u"1"_s);
    const QCommandLineOption stepsOpt(u"steps"_s, u"steps to run"_s, u"M"_s, u"10000"_s);
    const QCommandLineOption wsOpt(u"workstations"_s, u"workstations (data modules) taking turns"_s, u"K"_s,
                                   u"2"_s);
    const QCommandLineOption keepOpt(
        u"keep"_s, u"SQLite: file to leave the book in; PostgreSQL: database to leave it in"_s, u"name"_s);
    const QCommandLineOption itemsOpt(u"items"_s, u"registered items of the book"_s, u"I"_s, u"400"_s);
    const QCommandLineOption everyOpt(
        u"check-every"_s, u"book check and whole comparison every this many steps"_s, u"C"_s, u"100"_s);
    const QCommandLineOption noShrinkOpt(u"no-shrink"_s,
                                         u"on a failure, print the last steps instead of shrinking"_s);
    const QCommandLineOption shrinkLimitOpt(
        u"shrink-limit"_s,
        u"shrink a failing sequence no suffix of which fails alone only up to "
        "this many steps"_s,
        u"S"_s, u"3000"_s);
    const QCommandLineOption waitingOpt(
        u"waiting"_s, u"percent of new documents handed over now and saved by a later step"_s, u"P"_s,
        QString::number(bookwalk::Generator::Mix().pending));
    const QCommandLineOption concurrentOpt(
        u"concurrent"_s, u"PostgreSQL: T walkers at once, one thread each, instead of the model"_s, u"T"_s,
        u"0"_s);
    p.addOptions({engineOpt, seedOpt, stepsOpt, wsOpt, keepOpt, itemsOpt, everyOpt, noShrinkOpt,
                  shrinkLimitOpt, waitingOpt, concurrentOpt});
    p.process(app);

    // Reads an option as a 64-bit whole number and refuses text or anything below least, naming
    // the option by its first name. For example, "--steps 0" fails against a least of 1.
    const auto number = [&](const QCommandLineOption &o, qint64 least, qint64 *out) {
        bool ok = false;
        *out = p.value(o).toLongLong(&ok);
        if (!ok || *out < least) {
            std::fprintf(stderr, "soak_book: --%s wants a whole number of at least %lld, not \"%s\"\n",
                         qPrintable(o.names().first()), static_cast<long long>(least),
                         qPrintable(p.value(o)));
            return false;
        }
        return true;
    };
    const QString engine = p.value(engineOpt);
    qint64 seed = 0, steps = 0, workstations = 0, items = 0, every = 0, concurrent = 0, shrinkLimit = 0,
           waiting = 0;
    // Exit code 2 marks a wrong command line, and 1 marks a failure of the environment or the run.
    if (engine != u"sqlite"_s && engine != u"postgres"_s) {
        std::fprintf(stderr, "soak_book: --engine is sqlite or postgres, not \"%s\"\n", qPrintable(engine));
        return 2;
    }
    if (!number(seedOpt, 0, &seed) || !number(stepsOpt, 1, &steps) || !number(wsOpt, 1, &workstations) ||
        !number(itemsOpt, 1, &items) || !number(everyOpt, 1, &every) ||
        !number(concurrentOpt, 0, &concurrent) || !number(shrinkLimitOpt, 1, &shrinkLimit) ||
        !number(waitingOpt, 0, &waiting))
        return 2;
    if (waiting > 100) {
        std::fprintf(stderr, "soak_book: --waiting is a percent, 0 to 100\n");
        return 2;
    }
    // Steps, items and workstations are later narrowed to int, so steps must fit in an int; items
    // and workstations get tighter caps.
    if (steps > std::numeric_limits<int>::max() || items > 100000 || workstations > 64) {
        std::fprintf(stderr, "soak_book: too many steps, items or workstations\n");
        return 2;
    }
    // A --keep given as blanks only counts as missing, because the value is trimmed before it is
    // used.
    if (!p.isSet(keepOpt) || p.value(keepOpt).trimmed().isEmpty()) {
        std::fprintf(stderr,
                     "soak_book: --keep names where the book stays (a file for sqlite, a database for "
                     "postgres)\n");
        return 2;
    }
    if (concurrent > 0 && engine != u"postgres"_s) {
        std::fprintf(stderr,
                     "soak_book: --concurrent runs on postgres only (SQLite takes one writer at a time)\n");
        return 2;
    }

    // Every file the data modules write (the statement trace, SQLite books) goes into a scratch
    // program folder, not beside the program.
    QTemporaryDir home;
    // QTemporaryDir removes its folder when home goes out of scope at the end of main, so anything
    // meant to outlive the run has to be copied out before then.
    if (!home.isValid()) {
        std::fprintf(stderr, "soak_book: no scratch folder\n");
        return 1;
    }
    qputenv("STOCKDESK_HOME", QFile::encodeName(home.path()));

    Server server;
    const QString keep = p.value(keepOpt).trimmed();
    QString keptName;
    if (engine == u"sqlite"_s) {
        // Refusing an existing file before anything is written means the final copy never meets an
        // occupied target.
        if (QFileInfo::exists(keep)) {
            std::fprintf(stderr, "soak_book: %s exists already; name a new file, nothing was written\n",
                         qPrintable(keep));
            return 2;
        }
        if (!QFileInfo(QFileInfo(keep).absolutePath()).isDir()) {
            std::fprintf(stderr, "soak_book: the folder of %s does not exist\n", qPrintable(keep));
            return 2;
        }
        // On SQLite the book is built under the fixed name "soak" and copied to --keep only at the
        // end; on PostgreSQL the kept database takes the --keep name directly.
        keptName = u"soak"_s;
    } else {
        const QString host = qEnvironmentVariable("SD_TEST_PG_HOST");
        if (host.isEmpty()) {
            std::fprintf(stderr, "soak_book: SD_TEST_PG_HOST names no PostgreSQL server\n");
            return 2;
        }
        const QString port = qEnvironmentVariable("SD_TEST_PG_PORT");
        server.host = port.isEmpty() ? host : host + u':' + port;
        server.user = qEnvironmentVariable("SD_TEST_PG_USER", u"postgres"_s);
        server.password = qEnvironmentVariable("SD_TEST_PG_PASSWORD");
        if (!Schema::isValidDatabaseName(keep)) {
            std::fprintf(stderr,
                         "soak_book: \"%s\" is no database name (letters, digits and _, not starting with "
                         "a digit)\n",
                         qPrintable(keep));
            return 2;
        }
        TdmPublic admin;
        admin.ConnString = ConnectionString::build(server.password, server.user, QString(), server.host);
        bool exists = false;
        QString why;
        // The check for an existing database runs before any book is made. When Schema leaves why
        // empty, the connection's own error is printed instead.
        if (!admin.OpenMaster() || !Schema::databaseExists(&admin, keep, &exists, &why)) {
            std::fprintf(stderr, "soak_book: cannot ask %s about databases: %s\n", qPrintable(server.host),
                         qPrintable(why.isEmpty() ? admin.lastError() : why));
            return 1;
        }
        if (exists) {
            std::fprintf(stderr,
                         "soak_book: the database %s exists already; name a new one, nothing was written\n",
                         qPrintable(keep));
            return 2;
        }
        keptName = keep;
    }

    int made = 0;
    QString keptConn;
    // The first call builds the kept book and records its connection. Later calls build throwaway
    // replays: made is already incremented when the name is formed, so the second call gives
    // "soak_replay_2" and the third "soak_replay_3".
    const bookwalk::BookMaker makeBook = [&]() -> std::unique_ptr<bookwalk::Book> {
        const bool first = made++ == 0;
        const QString name = first ? keptName : keptName + u"_replay_"_s + QString::number(made);
        auto b = std::make_unique<SoakBook>(engine, server, name, first);
        if (first)
            keptConn = b->connString();
        return b;
    };

    bookwalk::Universe universe;
    universe.items = int(items);
    // About one unregistered barcode for every 50 items, and never fewer than 3. For example, 400
    // items give 8, and 100 items give 3 rather than 2.
    universe.unregistered = qMax(3, int(items / 50));
    universe.places = 3;
    universe.customers = 5;
    universe.categories = 3;
    bookwalk::Options options;
    options.workstations = int(workstations);
    options.checkEvery = int(every);
    bookwalk::Generator::Mix mix;
    mix.pending = int(waiting);
    // The shrink limit is clamped to int, since the option is read as a 64-bit number.
    options.shrinkLimit = int(qMin<qint64>(shrinkLimit, std::numeric_limits<int>::max()));

    say(u"soak_book: %1, seed %2, %3 steps, %4 workstations, %5 items, whole check every %6 steps, "
        "%7% of new documents waiting"_s.arg(engine)
            .arg(seed)
            .arg(steps)
            .arg(workstations)
            .arg(items)
            .arg(every)
            .arg(waiting));
    QElapsedTimer wall;
    wall.start();
    int status = 0;
    // In the concurrent run there is no model and no shrinking: a single kept book is shared by
    // all walkers and judged only by finalCheck at the end.
    if (concurrent > 0) {
        const std::unique_ptr<bookwalk::Book> book = makeBook();
        if (!book->ok()) {
            say(u"no book: "_s + book->error());
            return 1;
        }
        {
            TdmPublic dm;
            bookwalk::Model fixture;
            QString error;
            if (!dm.ConnectDB(book->connString()) ||
                !bookwalk::writeFixture(dm, universe, &fixture, &error)) {
                say(u"no fixture: "_s + (error.isEmpty() ? dm.lastError() : error));
                return 1;
            }
        }
        // results is sized before any thread starts, so each thread writes only its own slot and
        // the vector never reallocates under them.
        std::vector<bookwalk::FreeResult> results(static_cast<size_t>(concurrent));
        std::vector<QThread *> threads;
        // Steps are split evenly and the remainder is dropped. For example, 10000 steps over 3
        // walkers give 3333 each, 9999 in all.
        const int each = int(steps / concurrent);
        for (qint64 t = 0; t < concurrent; ++t) {
            // Each walker gets its own seed, seed * 100 + t, so the walks differ from one another
            // yet repeat for the same --seed.
            threads.push_back(QThread::create([&, t] {
                results[size_t(t)] =
                    bookwalk::freeWalk(book->connString(), universe, quint64(seed) * 100 + quint64(t), each);
            }));
            threads.back()->start();
        }
        // Every thread is joined before results is read and before book, which the threads hold by
        // reference, goes out of scope.
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        QMap<QString, int> outcomes;
        QStringList failures;
        qint64 operations = 0;
        for (const bookwalk::FreeResult &r : results) {
            for (auto it = r.outcomes.cbegin(); it != r.outcomes.cend(); ++it)
                outcomes[it.key()] += it.value();
            failures += r.failures;
            operations += r.operations;
        }
        say(u"%1 walkers at once: %2 operations in %3 s, %4 operations per second"_s.arg(concurrent)
                .arg(operations)
                .arg(seconds, 0, 'f', 1)
                .arg(double(operations) / seconds, 0, 'f', 1));
        say(u"outcomes:\n"_s + figures(outcomes));
        say(u"failed operations: %1"_s.arg(failures.size()));
        for (const QString &f : failures.mid(0, 20))
            say(u"    "_s + f);
        status = failures.isEmpty() ? 0 : 1;
        // The run fails if any operation failed or if the final check of the book finds anything.
        status = qMax(status, finalCheck(book->connString()));
    } else {
        // The model walk builds its books through makeBook and shrinks a failing sequence unless
        // --no-shrink is set; its progress goes to standard error.
        const bookwalk::Result r = bookwalk::walk(makeBook, quint64(seed), int(steps), universe, options, mix,
                                                  !p.isSet(noShrinkOpt), progress);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const bookwalk::Stats &s = r.stats;
        // Steps per second are counted over the time spent in the stores and the checks, not over
        // the wall clock printed beside it.
        say(u"%1 steps in %2 s: %3 steps per second (%4 s in the stores, %5 s in %6 checks)"_s.arg(s.steps)
                .arg(seconds, 0, 'f', 1)
                .arg(double(s.steps) / double(s.stepNanos + s.checkNanos) * 1e9, 0, 'f', 1)
                .arg(double(s.stepNanos) / 1e9, 0, 'f', 1)
                .arg(double(s.checkNanos) / 1e9, 0, 'f', 1)
                .arg(s.checks));
        say(u"operations by kind (%1 steps skipped: what they named was never made):\n"_s.arg(s.skipped) +
            figures(s.operations));
        say(u"refusals by reason:\n"_s + figures(s.refusals));
        if (!r.ok) {
            say(u"FAILED\n"_s + r.report);
            status = 1;
        } else {
            say(u"every step agreed with the model"_s);
        }
        // keptConn is set only if makeBook built the kept book, so finalCheck runs only when there
        // is a book to open.
        if (!keptConn.isEmpty())
            status = qMax(status, finalCheck(keptConn));
    }

    if (engine == u"sqlite"_s) {
        // Every connection is closed: the book is one file again.
        const QString file = TdmPublic::bookFilePath(keptName);
        // This copy has to happen before main returns and the scratch folder with the live book
        // file is removed.
        if (!QFile::copy(file, keep)) {
            say(u"cannot copy the book to "_s + keep);
            return 1;
        }
        say(u"book left in "_s + QFileInfo(keep).absoluteFilePath());
    } else {
        say(u"book left in the database "_s + keptName + u" on "_s + server.host);
    }
    return status;
}
