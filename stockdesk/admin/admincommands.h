#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;
class TdmPublic;

// The administrator's command line, without a window or a display: list the books of Config.ini,
// back a book up or restore it, check it, import products, export the stock. It opens a book as
// the program does at start and uses the same stores. Passwords come from the protected store,
// else from the terminal; never from an argument.
class AdminCommands {
public:
    // Exit codes a script can test.
    enum Exit {
        Done = 0,
        Findings = 1, // check: the book has findings; import: some rows were refused
        Failed = 2,   // the book or a file could not be opened, read or written
        Refused = 3,  // a backup of another book or engine, a damaged file
        Declined = 4, // the user said no, or a question could not be asked (no terminal, no --yes)
        Usage = 64,
    };

    // Answers a question on the terminal: `secret` reads without echo. Nothing when no answer can
    // be read (no terminal).
    using Ask = std::function<std::optional<QString>(const QString &prompt, bool secret)>;

    AdminCommands(QTextStream &out, QTextStream &err, Ask ask, bool progressOnTerminal);

    // The arguments after the program's name.
    int run(QStringList args);

    static QString usage();
    // The backup file proposed for a book on a day: HistoryDB/bak<code>-yyyy-MM-dd.BAK.
    static QString proposedBackup(const QString &bookNo);

    // Opens the book of that code as the program does at start (an embedded book must exist,
    // the book gets the columns and indexes added since). False with `error`.
    static bool openBook(const QString &code, TdmPublic &dm, QString *error, const Ask &ask = {});

private:
    int books();
    int backup(const QString &code, QString file);
    int restore(const QString &code, const QString &file);
    int check(const QString &code);
    int importProducts(const QString &code, const QString &file);
    int exportStock(const QString &code, const QString &file);
    bool confirm(const QString &question);
    int fail(const QString &why, int code = Failed);

    QTextStream &out_;
    QTextStream &err_;
    Ask ask_;
    bool progress_;
    bool yes_ = false;
};
