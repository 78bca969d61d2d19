#pragma once

#include "testsupport.h"

#include "dmpublic.h"
#include "windowcontext.h"

#include <QString>

#include <memory>

// A fresh book for one test: created from the creation script and seeded, on "sqlite" (a file in
// the book's own scratch program folder) or "postgres" (a new database with a unique name on the
// test server, dropped again at the end). While it lives, its connected data module is dmPublic
// and its scratch folder is the program folder (STOCKDESK_HOME).
//
//     TestBook book(engine);
//     QVERIFY2(book.ok(), qPrintable(book.error()));
class TestBook {
public:
    explicit TestBook(const QString &engine = QStringLiteral("sqlite"));
    ~TestBook();

    bool ok() const { return ok_; }
    QString error() const { return error_; }

    TdmPublic *dm() const { return dm_.get(); }
    QString engine() const { return engine_; }
    bool isPostgres() const { return engine_ == QLatin1String("postgres"); }
    // The book's connection string, for a second connection or a second process.
    QString connString() const { return connString_; }
    QString dbName() const { return dbName_; }
    testsupport::ScratchHome &home() { return home_; }
    // The program's statement error box on a data module of the test's own.
    static void installErrorReporter(TdmPublic &dm);
    // What a window factory would hand a window of this book without a main window.
    WindowContext context() const { return {dm_.get(), nullptr, nullptr}; }

    TestBook(const TestBook &) = delete;
    TestBook &operator=(const TestBook &) = delete;

private:
    bool fail(const QString &why);

    testsupport::ScratchHome home_;
    std::unique_ptr<TdmPublic> dm_;
    TdmPublic *previous_ = nullptr;
    QString engine_;
    QString connString_;
    QString dbName_;
    QString error_;
    bool ok_ = false;
    bool createdDatabase_ = false;
};
