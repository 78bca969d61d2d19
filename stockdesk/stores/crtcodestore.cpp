#include "crtcodestore.h"

#include "counters.h"
#include "dmpublic.h"

using namespace Qt::StringLiterals;

namespace {

// Rows of one INSERT: few statements for a batch, well inside both engines' parameter limits.
constexpr int kChunk = 500;

QString insertOf(int rows) {
    QString sql = u"INSERT INTO tabCrtCode (tmpCode) VALUES (?)"_s;
    sql.reserve(sql.size() + rows * 5);
    for (int i = 1; i < rows; ++i)
        sql += u", (?)"_s;
    return sql;
}

} // namespace

bool CrtCodeStore::takeSerials(int count, QStringList *out, QString *error) const {
    out->clear();
    if (count <= 0)
        return true;
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(
            q,
            u"UPDATE tabAuthor SET AuthorNum = COALESCE(AuthorNum, 0) + ? WHERE ID = ? RETURNING AuthorNum"_s,
            {count, int(Counters::BarcodeSerial)}, error))
        return false;
    qint64 last = -1;
    while (q.next())
        last = qMax(last, q.value(0).toLongLong());
    // Ends the statement, and with it the engine's write lock outside a transaction.
    q.finish();
    if (last < 0) {
        if (error)
            *error = u"条码计数器（tabAuthor ID 5）不存在"_s;
        return false;
    }
    out->reserve(count);
    for (qint64 n = last - count + 1; n <= last; ++n)
        out->append(Counters::serialText(n));
    return true;
}

int CrtCodeStore::record(const QStringList &codes, QString *error) const {
    if (codes.isEmpty())
        return 0;
    SaveTransaction tx(&dm_);
    if (!tx.started()) {
        if (error)
            *error = dm_.lastError().isEmpty() ? u"不能开始事务"_s : dm_.lastError();
        return 0;
    }
    QSqlQuery q = dm_.storeQuery();
    // Savepoints on a query of their own: after a refused insert the engine takes nothing but the
    // rollback to the savepoint, not even freeing the insert's prepared statement.
    QSqlQuery mark = dm_.storeQuery();
    int done = 0;
    while (done < codes.size()) {
        const int rows = int(qMin<qsizetype>(kChunk, codes.size() - done));
        const QVariantList values(codes.begin() + done, codes.begin() + done + rows);
        if (!dm_.run(mark, u"SAVEPOINT crtcode_chunk"_s, {}, error))
            return 0;
        if (dm_.run(q, insertOf(rows), values, error)) {
            dm_.run(mark, u"RELEASE SAVEPOINT crtcode_chunk"_s, {}, error);
            done += rows;
            continue;
        }
        // A refused chunk: find the first refused row, keep those before it.
        if (!dm_.run(mark, u"ROLLBACK TO SAVEPOINT crtcode_chunk"_s, {}, error))
            return 0;
        QString refused;
        bool stopped = false;
        for (int i = 0; i < rows && !stopped; ++i) {
            if (!dm_.run(mark, u"SAVEPOINT crtcode_row"_s, {}, error))
                return 0;
            if (dm_.run(q, insertOf(1), {codes.at(done)}, &refused)) {
                dm_.run(mark, u"RELEASE SAVEPOINT crtcode_row"_s);
                ++done;
            } else {
                dm_.run(mark, u"ROLLBACK TO SAVEPOINT crtcode_row"_s);
                stopped = true;
            }
        }
        dm_.run(mark, u"RELEASE SAVEPOINT crtcode_chunk"_s);
        if (!stopped)
            continue;
        q.finish();
        if (error)
            *error = refused;
        return tx.commit() ? done : 0;
    }
    q.finish();
    if (!tx.commit()) {
        if (error)
            *error = dm_.lastError().isEmpty() ? u"事务没有提交"_s : dm_.lastError();
        return 0;
    }
    return done;
}
