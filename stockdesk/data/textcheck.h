#pragma once

#include <QString>
#include <QVariantList>

// Text the engines cannot store as given: NUL and the other C0 control characters but tab,
// newline and carriage return, and a UTF-16 surrogate without its partner. PostgreSQL refuses a
// NUL with an English syntax error and writes a lone surrogate as "?"; SQLite would keep both.
// The data module checks every text value it binds, before the statement runs, so that both
// engines refuse such a value alike, with a message naming the field, and nothing is saved.
namespace TextCheck {

// Position of the first character that cannot be stored; -1 when there is none.
qsizetype firstUnstorable(const QString &text);

// The column the `index`-th "?" of `statement` stands for: the column of "col = ?", "col LIKE ?",
// "col IN (?, ?)", or of its place in an INSERT's (or a WITH list's) column list. Empty when the
// statement does not tell.
QString columnOf(const QString &statement, int index);

// The field's name as the user knows it, with the column: "备注（Remark）"; the column alone when
// it has no name of its own; "输入的文字" when even that is not known.
QString fieldName(const QString &column);

// Checks every text value of `params`; false with a message naming the field of the first value
// that cannot be stored.
bool check(const QString &statement, const QVariantList &params, QString *message);

} // namespace TextCheck
