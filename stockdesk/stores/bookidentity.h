#pragma once

#include <QString>

class TdmPublic;

// The identity a book database carries in tabBookMeta: the random BookId the creation script
// writes, and the book code the wizard gave it. A restore compares a backup's BookId with the
// book's own, so that one book's backup never lands in another.
//
// Books made before the identity existed have no tabBookMeta; they read as having no id, and
// ensure() gives them one (the backup and restore commands call it before they start).
class BookIdentity {
public:
    explicit BookIdentity(TdmPublic &dm) : dm_(dm) {}

    // The book's id and code; both empty for a book made before books carried one. False when
    // the book could not be read (error()).
    bool read(QString *bookId, QString *bookNo = nullptr);
    // A book without an id gets a new one (and tabBookMeta when it lacks the table); a book with
    // one keeps it. `bookId` gets the id in force.
    bool ensure(QString *bookId);
    // Writes `bookId` as the book's id, replacing the one it has.
    bool setBookId(const QString &bookId);

    QString error() const { return error_; }

    static QString tableName() { return QStringLiteral("tabBookMeta"); }
    // The table as the creation script makes it, for a book that lacks it.
    static QString createTableStatement();
    // A fresh id: 32 hexadecimal digits, as the creation script writes them.
    static QString newId();

private:
    bool hasTable();
    bool write(const QString &key, const QString &value);

    TdmPublic &dm_;
    QString error_;
};
