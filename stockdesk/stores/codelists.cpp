/*
 * Reads and replaces the TabGramCode rows of one TypeID through the shared store connection, and
 * moves code lists to and from text files. read fills Code pairs in RecordID order, and codes
 * keeps only their texts. save checks every length first, then in one transaction deletes the
 * type's rows and inserts the new list in batches, numbering RecordID from 0. The instance methods
 * report through error_, the static file helpers through the caller's error string.
 */
#include "codelists.h"

#include "deskkit.h"
#include "dmpublic.h"
#include "gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// 500 codes of 4 values a statement, far below every engine's limit on bound values.
constexpr qsizetype kRowsPerStatement = 500;
} // namespace

// Any typeId other than 0 or 1, negatives included, gets the staff list's name.
QString CodeLists::listName(int typeId) {
    switch (typeId) {
    case 0:
        return QStringLiteral("地色类型定义");
    case 1:
        return QStringLiteral("样号类型定义");
    default:
        return QStringLiteral("人员定义");
    }
}

bool CodeLists::read(int typeId, QList<Code> *codes) {
    // Cleared first, so a failed query leaves the list empty rather than partly filled.
    codes->clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q,
                 QStringLiteral("SELECT MyCode, Remark FROM TabGramCode WHERE TypeID = ? ORDER BY RecordID"),
                 {typeId}, &error_))
        return false;
    while (q.next())
        codes->append({q.value(0).toString(), q.value(1).toString()});
    return true;
}

bool CodeLists::codes(int typeId, QStringList *out) {
    out->clear();
    QList<Code> all;
    if (!read(typeId, &all))
        return false;
    for (const Code &c : std::as_const(all))
        out->append(c.code);
    return true;
}

bool CodeLists::save(int typeId, const QList<Code> &codes) {
    error_.clear();
    for (const Code &c : codes) {
        // Checked before the transaction opens, so one too-long entry writes nothing; sizes are
        // UTF-16 units, e.g. a 51-unit code fails against kMaxCode 50.
        if (c.code.size() > kMaxCode || c.remark.size() > kMaxRemark) {
            error_ = QStringLiteral("代码“%1”或其描述太长（代码最多%2个字符，描述最多%3个字符）")
                         .arg(c.code)
                         .arg(kMaxCode)
                         .arg(kMaxRemark);
            return false;
        }
    }
    QSqlQuery q = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    // Keeps a message run already set; otherwise takes the connection's last error, or a fixed
    // text when that is empty, and returns without committing.
    auto failed = [this] {
        if (error_.isEmpty()) {
            const QString why = dm_.database().lastError().text();
            error_ = why.isEmpty() ? QStringLiteral("事务处理失败") : why;
        }
        return false;
    };
    if (!trans.started())
        return failed();
    // The stored list is replaced, not merged: the type's old rows go before any insert.
    if (!dm_.run(q, QStringLiteral("DELETE FROM TabGramCode WHERE TypeID = ?"), {typeId}, &error_))
        return failed();
    for (qsizetype from = 0; from < codes.size(); from += kRowsPerStatement) {
        // Example: 1200 codes give statements of 500, 500 and 200 rows, at from = 0, 500 and 1000.
        const qsizetype n = qMin(kRowsPerStatement, codes.size() - from);
        QString sql = QStringLiteral("INSERT INTO TabGramCode (TypeID, RecordID, MyCode, Remark) VALUES ");
        QVariantList params;
        params.reserve(n * 4);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i == 0 ? QStringLiteral("(?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?)");
            const Code &c = codes[from + i];
            // RecordID is the position in the whole list, not in the batch, so read returns this
            // order; a null remark is stored as an empty string.
            params << typeId << int(from + i) << c.code
                   << (c.remark.isNull() ? QStringLiteral("") : c.remark);
        }
        if (!dm_.run(q, sql, params, &error_))
            return failed();
    }
    q.finish();
    if (!trans.commit())
        return failed();
    return true;
}

bool CodeLists::exportFile(const QString &path, const QStringList &codes, QString *error) {
    // An existing file is appended to; a missing one is created empty first, even when codes is
    // empty.
    if (!QFileInfo::exists(path) && !deskkit::CrtBlankFile(path)) {
        *error = QStringLiteral("文件无法创建");
        return false;
    }
    if (codes.isEmpty())
        return true;
    // One append for all lines: a failed write leaves no half list behind.
    if (!deskkit::WriteTextFile(path, codes.join(QStringLiteral("\r\n")))) {
        *error = QStringLiteral("文件无法写入");
        return false;
    }
    return true;
}

bool CodeLists::importFile(const QString &path, QStringList *codes, QString *error, int *blankLines) {
    codes->clear();
    if (blankLines)
        *blankLines = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    // Splitting on LF and chopping a trailing CR reads LF and CR LF files alike: "A\r\nB\r\n"
    // gives "A\r", "B\r", "" and then A, B.
    QStringList lines = kit::Gbk::decode(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line
    QStringList out;
    int blank = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A whitespace-only line counts as blank; kept lines are not trimmed.
        if (line.trimmed().isEmpty()) {
            ++blank;
            continue;
        }
        // i + 1 is the 1-based line in the file, blank lines included.
        if (line.size() > kMaxCode) {
            *error = QStringLiteral("第%1行的代码超过%2个字符：%3")
                         .arg(i + 1)
                         .arg(kMaxCode)
                         .arg(QString(line.left(kMaxCode) + u"…"));
            return false;
        }
        out << line;
    }
    *codes = out;
    if (blankLines)
        *blankLines = blank;
    return true;
}
