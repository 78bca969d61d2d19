#pragma once

#include "passwordstore.h"
#include "recbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Config.ini of the program folder: GBK text, one account book a line, the line's position being
// the book's index. Lines are kept as the bytes read, so appending or removing a book rewrites the
// other lines exactly as they were, even lines this program cannot make sense of.
//
// Server passwords of new books go to the protected store under the book code and the line keeps
// svrPass empty; a line written before with a password in it still connects with that password.
class BookConfig {
public:
    enum class Status { Ok, Missing, Failed };

    explicit BookConfig(PasswordStore store = PasswordStore());

    // Config.ini of the program folder (found whatever its letter case).
    static QString filePath();

    // Reads the file again. Missing: no file, no books. Failed: the file is there but cannot be
    // read (errorString() names it); the list is empty.
    Status load();
    const QList<RecBook> &books() const { return books_; }
    Status status() const { return status_; }
    QString errorString() const { return error_; }

    // Re-reads the file, appends the book's line (svrPass empty, `password` to the store), clears a
    // read-only attribute and writes the file whole or not at all. Refused: an empty or already listed
    // book code, a value holding a line break or a character GBK cannot hold, connection parts that
    // would not read back as given.
    bool appendBook(const RecBook &book, const QString &password);
    // Re-reads the file and removes line `index`; the book's stored password goes with it unless
    // another line still names that code. The database is not touched. With `expectedBookNo` the
    // line must still name that book, so a file changed since it was listed loses no other book.
    bool removeBook(int index, const std::optional<QString> &expectedBookNo = std::nullopt);

    // The connection string of a book: svrPass of the line when it has one, else the stored password.
    // Empty when a part holds text (";Data Source=" and the like) that would read back as another
    // part and send the connection elsewhere.
    QString connectionString(const RecBook &book) const;
    QString password(const RecBook &book) const;

    PasswordStore &passwordStore() { return store_; }

    // Lines of the file's bytes: split at CR, LF or CR LF; a break at the very end opens no line.
    static QList<QByteArray> splitLines(const QByteArray &bytes);

private:
    bool readLines(QList<QByteArray> *lines);
    bool writeLines(const QList<QByteArray> &lines);

    PasswordStore store_;
    QList<RecBook> books_;
    Status status_ = Status::Missing;
    QString error_;
};
