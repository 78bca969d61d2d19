/*
 * Finds characters in bound string parameters that a book can't store and builds a message naming
 * the field the bad text was meant for. check() scans each string parameter with firstUnstorable;
 * on the first hit, columnOf tokenises the SQL statement and a Reader walks left from that
 * parameter's "?" through comparisons, IN lists, VALUES tuples, function calls and INSERT…SELECT
 * lists to find the column it feeds. fieldName then turns the column into a label. Reader only
 * borrows the token list, so the list must outlive it. Every step of the search falls back to an
 * empty column name, which fieldName turns into a generic label.
 */
#include "textcheck.h"

#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace TextCheck {

namespace {

enum class Kind { Word, Placeholder, Punct, Literal };

struct Token {
    Kind kind;
    // Placeholders and punctuation carry the same text in both fields; a literal leaves `key`
    // empty, so no keyword or word test ever matches it.
    QString text; // words upper-cased in `key`, as written in `text`
    QString key;
};

bool isWordChar(QChar c) {
    // "$" counts as a word character, so a name containing it stays one word instead of being
    // split off as punctuation.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The statement as words, placeholders, punctuation and literals; comments dropped.
QList<Token> tokenize(const QString &s) {
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n')
                ++i;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (s.at(j) == u'\'') {
                    if (j + 1 < n && s.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append({Kind::Literal, s.mid(i, j + 1 - i), {}});
            i = j + 1;
        } else if (c == u'"') {
            // A quoted identifier becomes a Word without its quotes; an unclosed one takes the
            // rest of the statement.
            const qsizetype j = s.indexOf(u'"', i + 1);
            const QString name = s.mid(i + 1, (j < 0 ? n : j) - i - 1);
            out.append({Kind::Word, name, name.toUpper()});
            i = j < 0 ? n : j + 1;
        } else if (c == u'?') {
            out.append({Kind::Placeholder, u"?"_s, u"?"_s});
            ++i;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(s.at(j)))
                ++j;
            const QString word = s.mid(i, j - i);
            out.append({Kind::Word, word, word.toUpper()});
            i = j;
        } else {
            // Two-character operators stay together.
            const QString two = s.mid(i, 2);
            if (two == u"<>"_s || two == u"!="_s || two == u"<="_s || two == u">="_s || two == u"||"_s ||
                two == u"::"_s) {
                out.append({Kind::Punct, two, two});
                i += 2;
            } else {
                out.append({Kind::Punct, QString(c), QString(c)});
                ++i;
            }
        }
    }
    return out;
}

class Reader {
public:
    explicit Reader(const QList<Token> &t) : t_(t) {}

    // Walks outward from the placeholder one enclosing construct at a time; start only ever moves
    // left, and the guard allows at most 64 such steps.
    QString columnOfPlaceholder(qsizetype p) const {
        qsizetype start = p; // the first token of the value expression holding the placeholder
        for (int guard = 0; guard < 64 && start > 0; ++guard) {
            qsizetype left = start - 1;
            // '%' || ? || '%': the operands before a concatenation belong to the same value.
            while (left > 0 && is(left, u"||"_s))
                left = operandStart(left - 1) - 1;
            if (left < 0)
                return {};
            if (isComparison(left))
                return columnBefore(left);
            if (is(left, u","_s) || is(left, u"("_s)) {
                qsizetype open = -1;
                int item = 0;
                // Not enclosed, or a top-level SELECT was reached first: the placeholder is an
                // item of a SELECT list.
                if (!enclosing(start, &open, &item)) {
                    // A SELECT list at the top: INSERT INTO t (cols) SELECT ?, ...
                    return selectListColumn(start);
                }
                const qsizetype before = open - 1;
                if (before < 0)
                    return {};
                // "col IN (?, ?)" gives col for every item of the list.
                if (isWord(before, u"IN"_s))
                    return columnBefore(before);
                if (isWord(before, u"VALUES"_s) || is(before, u","_s))
                    return tupleColumn(before, item);
                // For "Name = upper(?)" the call name becomes the value, the next round finds "="
                // to its left and returns Name.
                if (t_.at(before).kind == Kind::Word && !isKeyword(before)) {
                    start = before; // a function's argument: the call is the value
                    continue;
                }
                // For "x = (?)" the group itself is the value, so the next round looks at the
                // token before its parenthesis.
                start = open; // a parenthesised expression
                continue;
            }
            // Any other neighbour, such as an arithmetic operator or a keyword, ends the search
            // with no column.
            return {};
        }
        return {};
    }

private:
    bool is(qsizetype i, const QString &punct) const {
        return i >= 0 && i < t_.size() && t_.at(i).kind == Kind::Punct && t_.at(i).text == punct;
    }
    bool isWord(qsizetype i, const QString &key) const {
        return i >= 0 && i < t_.size() && t_.at(i).kind == Kind::Word && t_.at(i).key == key;
    }
    // Only these fifteen words count as keywords; every other word, SQL or not, is treated as a
    // name or a function.
    bool isKeyword(qsizetype i) const {
        static const QStringList keywords{u"SELECT"_s, u"FROM"_s,   u"WHERE"_s, u"AND"_s,    u"OR"_s,
                                          u"NOT"_s,    u"IN"_s,     u"AS"_s,    u"VALUES"_s, u"SET"_s,
                                          u"ON"_s,     u"EXISTS"_s, u"THEN"_s,  u"WHEN"_s,   u"ELSE"_s};
        return keywords.contains(t_.at(i).key);
    }
    bool isComparison(qsizetype i) const {
        if (i < 0)
            return false;
        const Token &tok = t_.at(i);
        if (tok.kind == Kind::Punct)
            return tok.text == u"="_s || tok.text == u"<>"_s || tok.text == u"!="_s || tok.text == u"<"_s ||
                   tok.text == u">"_s || tok.text == u"<="_s || tok.text == u">="_s;
        return tok.kind == Kind::Word &&
               (tok.key == u"LIKE"_s || tok.key == u"ILIKE"_s || tok.key == u"GLOB"_s);
    }
    // The opening parenthesis of the group that closes at `close`.
    qsizetype matchOpen(qsizetype close) const {
        // Starts on the closing parenthesis itself so depth is 1 at once; an unbalanced statement
        // gives -1.
        int depth = 0;
        for (qsizetype i = close; i >= 0; --i) {
            if (is(i, u")"_s))
                ++depth;
            else if (is(i, u"("_s) && --depth == 0)
                return i;
        }
        return -1;
    }
    // The first token of the operand that ends at `end`.
    qsizetype operandStart(qsizetype end) const {
        // A parenthesised operand starts at its function name when one precedes it, e.g. upper(x)
        // starts at upper, otherwise at the parenthesis.
        if (is(end, u")"_s)) {
            const qsizetype open = matchOpen(end);
            return open > 0 && t_.at(open - 1).kind == Kind::Word && !isKeyword(open - 1) ? open - 1 : open;
        }
        return end;
    }
    // The column left of an operator at `op`: "col", "t.col", "lower(col)"; NOT before LIKE or IN
    // is passed over.
    QString columnBefore(qsizetype op) const {
        // "Name NOT LIKE ?" and "Name NOT IN (...)" still give Name; for "t.col" only col is
        // returned, as the word right before the operator.
        qsizetype i = op - 1;
        if (isWord(i, u"NOT"_s))
            --i;
        if (is(i, u")"_s)) {
            // lower(col): the last name inside the call
            const qsizetype open = matchOpen(i);
            // For lower(t.Name) the scan from the right meets Name first.
            for (qsizetype j = i - 1; j > open; --j)
                if (t_.at(j).kind == Kind::Word && !isKeyword(j))
                    return t_.at(j).text;
            return {};
        }
        if (i >= 0 && t_.at(i).kind == Kind::Word && !isKeyword(i))
            return t_.at(i).text;
        return {};
    }
    // The parenthesis enclosing the token at `from`, and which comma-separated item inside it the
    // token is. False when the token is not inside one.
    bool enclosing(qsizetype from, qsizetype *open, int *item) const {
        // The item number counts commas at depth zero between the token and the parenthesis: "(a,
        // b, ?)" gives 2. Meeting SELECT at depth zero means the token sits in a SELECT list, not
        // in a parenthesis.
        int depth = 0;
        *item = 0;
        for (qsizetype i = from - 1; i >= 0; --i) {
            if (is(i, u")"_s)) {
                ++depth;
            } else if (is(i, u"("_s)) {
                if (depth == 0) {
                    *open = i;
                    return true;
                }
                --depth;
            } else if (depth == 0 && is(i, u","_s)) {
                ++(*item);
            } else if (depth == 0 && isWord(i, u"SELECT"_s)) {
                return false;
            }
        }
        return false;
    }
    // The names of a parenthesised column list closing at `close`.
    QStringList columnList(qsizetype close) const {
        const qsizetype open = matchOpen(close);
        if (open < 0)
            return {};
        QStringList names;
        QString current;
        // The last word before each comma is taken as the name, so "(a, t.b)" gives a and b.
        for (qsizetype i = open + 1; i < close; ++i) {
            if (is(i, u","_s)) {
                names << current;
                current.clear();
            } else if (t_.at(i).kind == Kind::Word) {
                current = t_.at(i).text;
            }
        }
        names << current;
        return names;
    }
    // A VALUES tuple: `before` is the token before the tuple's parenthesis (VALUES, or the comma
    // after the previous tuple). The column list is the INSERT's, or that of the WITH name.
    QString tupleColumn(qsizetype before, int item) const {
        qsizetype v = before;
        // Steps back over earlier tuples: in "VALUES (?, ?), (?, ?)" the third placeholder's comma
        // leads through the first tuple to VALUES.
        while (is(v, u","_s) && is(v - 1, u")"_s))
            v = matchOpen(v - 1) - 1;
        if (!isWord(v, u"VALUES"_s))
            return {};
        qsizetype k = v - 1;
        if (is(k, u"("_s) && isWord(k - 1, u"AS"_s))
            k -= 2; // r(pos, code) AS (VALUES ...)
        // The column list must close right before VALUES or before "AS (". value(item) gives an
        // empty name when a tuple has more items than the list has columns.
        if (!is(k, u")"_s))
            return {};
        return columnList(k).value(item);
    }
    // INSERT INTO t (cols) SELECT a, ?, ...: the place in the SELECT list names the column.
    QString selectListColumn(qsizetype from) const {
        int depth = 0;
        int item = 0;
        for (qsizetype i = from - 1; i >= 0; --i) {
            if (is(i, u")"_s)) {
                ++depth;
            } else if (is(i, u"("_s)) {
                if (depth == 0)
                    return {};
                --depth;
            } else if (depth == 0 && is(i, u","_s)) {
                ++item;
            } else if (depth == 0 && isWord(i, u"SELECT"_s)) {
                // The column list must close right before SELECT; meeting an unmatched "(" first
                // means the SELECT sits in a subquery, and no column is given.
                return is(i - 1, u")"_s) ? columnList(i - 1).value(item) : QString();
            }
        }
        return {};
    }

    // A reference only: the Reader must not outlive the token list it was built on.
    const QList<Token> &t_;
};

QString describe(const QString &text, qsizetype at) {
    const QChar c = text.at(at);
    // The code unit as four upper-case hex digits, e.g. an escape character gives "U+001B".
    const QString code = u"U+%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
    // Called only with a position from firstUnstorable, so the character is either a lone
    // surrogate or a control character.
    if (c.isSurrogate())
        return u"不成对的代理字符 "_s + code;
    return u"控制字符 "_s + code;
}

} // namespace

qsizetype firstUnstorable(const QString &text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only code units below 0x20 are tested as control characters. The returned position is a
        // UTF-16 index; -1 means nothing was found, including for empty text.
        if (c < 0x20) {
            // Tab, newline and carriage return are text (a remark of several lines, a line from a
            // Windows file); every other control character is not.
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return i;
            // The low half of a valid pair is skipped so it is not reported as a lone surrogate.
            ++i; // a pair: one character
        } else if (QChar::isLowSurrogate(c)) {
            return i;
        }
    }
    return -1;
}

QString columnOf(const QString &statement, int index) {
    const QList<Token> tokens = tokenize(statement);
    int seen = 0;
    // Only placeholder tokens are counted, so a "?" inside a literal, a quoted name or a comment
    // never shifts the index; an index past the last placeholder gives an empty name.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens.at(i).kind != Kind::Placeholder)
            continue;
        if (seen++ == index)
            return Reader(tokens).columnOfPlaceholder(i);
    }
    return {};
}

QString fieldName(const QString &column) {
    static const QHash<QString, QString> names{
        {u"REMARK"_s, u"备注"_s},
        {u"BARCODE"_s, u"条码"_s},
        {u"BARRECNO"_s, u"条码"_s},
        {u"PRODUCTNO"_s, u"条码"_s},
        {u"PBARCODE"_s, u"条码"_s},
        {u"TMPCODE"_s, u"条码"_s},
        {u"CODE"_s, u"条码"_s},
        {u"PRODUCTNAME"_s, u"品名"_s},
        {u"CUNIT"_s, u"单位"_s},
        {u"SPECS"_s, u"规格"_s},
        {u"COLORTEXT"_s, u"颜色"_s},
        {u"COMEFROM"_s, u"产地"_s},
        {u"TYPENO"_s, u"型号"_s},
        {u"CLIENTNO"_s, u"客户编号"_s},
        {u"CLIENTNAME"_s, u"客户名称"_s},
        {u"MANNAME"_s, u"姓名"_s},
        {u"PHONE"_s, u"电话"_s},
        {u"TEL"_s, u"电话"_s},
        {u"MOBILE"_s, u"手机"_s},
        {u"FAX"_s, u"传真"_s},
        {u"ADDRESS"_s, u"地址"_s},
        {u"ACCOUNTNO"_s, u"帐号"_s},
        {u"DUTIESNO"_s, u"税号"_s},
        {u"PLACENO"_s, u"仓库编号"_s},
        {u"PLACENAME"_s, u"仓库名称"_s},
        {u"INCOMENO"_s, u"入库单号"_s},
        {u"OUTCOMENO"_s, u"出库单号"_s},
        {u"ORDERNO"_s, u"订单号"_s},
        {u"BILLNO"_s, u"单号"_s},
        {u"CHKNO"_s, u"盘点单号"_s},
        {u"CONTRACTNO"_s, u"合同号"_s},
        {u"TESTNO"_s, u"检验单号"_s},
        {u"GIVEMAN"_s, u"发货人"_s},
        {u"GETMAN"_s, u"收货人"_s},
        {u"MAN"_s, u"经办人"_s},
        {u"GETDUCTDEPT"_s, u"领料部门"_s},
        {u"WRKGRP"_s, u"班组"_s},
        {u"WRKNO"_s, u"工号"_s},
        {u"SUPPLYNAME"_s, u"供应商"_s},
        {u"ACCT"_s, u"用户名"_s},
        {u"USERNAME"_s, u"用户名"_s},
        {u"PWD"_s, u"口令"_s},
        {u"ORGID"_s, u"部门编号"_s},
        {u"ORGNAME"_s, u"部门名称"_s},
        {u"MANID"_s, u"人员编号"_s},
        {u"CARDNO"_s, u"证件号码"_s},
        {u"ZIP"_s, u"邮编"_s},
        {u"JOBS"_s, u"职务"_s},
        {u"MYCODE"_s, u"代码"_s},
        {u"CLTNAME"_s, u"类别名称"_s},
        {u"PRDTNAME"_s, u"类别名称"_s},
        {u"INTROID"_s, u"介绍人"_s},
        {u"INTROEDID"_s, u"被介绍人"_s},
        {u"STATE"_s, u"状态"_s},
        {u"PIMAGEEXT"_s, u"图片文件"_s},
        {u"PIMAGEEXT2"_s, u"图片文件"_s},
        {u"PPATH"_s, u"照片文件"_s},
        {u"METAVALUE"_s, u"帐套代号"_s},
        {u"WINFLAG"_s, u"窗口"_s},
        {u"IMPINFO"_s, u"重要信息"_s},
        {u"COMMERCE"_s, u"开户行"_s},
        {u"PLACETYPE"_s, u"仓库类型"_s},
        {u"PUNIT"_s, u"单位"_s},
    };
    if (column.isEmpty())
        return u"输入的文字"_s;
    // Lookup ignores case by upper-casing; a known column shows its label with the name as written
    // in full-width parentheses, e.g. "Remark" gives "备注（Remark）".
    const auto it = names.constFind(column.toUpper());
    if (it == names.cend())
        return u"字段 "_s + column;
    return *it + u"（"_s + column + u"）"_s;
}

bool check(const QString &statement, const QVariantList &params, QString *message) {
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        // Only QString parameters are examined; numbers, nulls and other types pass unchecked.
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString text = v.toString();
        const qsizetype at = firstUnstorable(text);
        if (at < 0)
            continue;
        // Stops at the first offending parameter. The position is reported 1-based in UTF-16
        // units, so a surrogate pair earlier in the text counts as two. The result is false
        // whether or not a message was requested.
        if (message)
            *message = u"“%1”中有不能保存的字符（%2，第 %3 个字符），没有保存。请删去这个字符后再试。"_s.arg(
                fieldName(columnOf(statement, i)), describe(text, at), QString::number(at + 1));
        return false;
    }
    return true;
}

} // namespace TextCheck
