/*
 * Runs the client window's statements on tabClient and tabCltType. list builds one SELECT. remove
 * and removeCategory follow one order inside a SaveTransaction: claim rows through NamedRows,
 * check them chunk by chunk with firstInUse (built on kInUse), write one TabOperRecord row through
 * log, delete chunk by chunk, then commit. failed() fills error_ from the connection when no step
 * left a text. ID lists are split into chunks of kIdsPerStatement, and marks and values build each
 * IN list and its parameters.
 */
#include "clientstore.h"

#include "dmpublic.h"
#include "namedrows.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// IDs bound in one statement: far below every engine's limit on bound values.
constexpr qsizetype kIdsPerStatement = 500;

// n = 3 gives "?, ?, ?". Callers only pass non-empty chunks, since an empty IN list would not
// parse.
QString marks(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        s += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return s;
}

QVariantList values(const QList<int> &ids) {
    QVariantList out;
    out.reserve(ids.size());
    for (int id : ids)
        out << id;
    return out;
}

// What names a client: a stock document (stock-in or stock-out), a stock row, an order (by the
// client's name, as orders keep it).
const QString kInUse =
    QStringLiteral("(EXISTS (SELECT 1 FROM tabDuctIn d WHERE d.SupplyID = c.ID) "
                   "OR EXISTS (SELECT 1 FROM tabStorage s WHERE s.SupplyID = c.ID) "
                   "OR EXISTS (SELECT 1 FROM tabOrder o WHERE o.ClientName = c.ClientName))");

} // namespace

QString ClientStore::clientInUseText(const QString &client) {
    return QStringLiteral("客户“%1”已在单据、订单或库存中使用，不能删除！没有删除任何客户。").arg(client);
}

QString ClientStore::categoryInUseText(const QString &category, const QString &client) {
    return QStringLiteral("分类“%1”中的客户“%2”已在单据、订单或库存中使用，不能删除该分类！")
        .arg(category, client);
}

bool ClientStore::list(int categoryId, QSqlQuery *rows) {
    *rows = dm_.storeQuery();
    QString sql = QStringLiteral(
        "SELECT tabClient.ID, tabClient.ClientNO, tabClient.ClientName, "
        "(SELECT CltName FROM tabCltType WHERE id = tabClient.classID) AS CltName, tabClient.ClGrdID, "
        "COALESCE(tabClient.CreditDegree, 0) AS CreditDegree, COALESCE(tabClient.AccountRec, 0) AS "
        "AccountRec, "
        "tabClient.ManName, tabClient.Phone, tabClient.Fax, tabClient.Mobile, tabClient.ImpInfo, "
        "tabClient.AccountNo, tabClient.DutiesNo, tabClient.Address, tabClient.Commerce, tabClient.Remark "
        "FROM tabClient WHERE tabClient.CSFlag = 0");
    QVariantList params;
    // 0 adds no filter; any other id matches only the clients whose own classID is that id. A
    // client with no category gets a NULL category name from the subquery.
    if (categoryId != 0) {
        sql += QStringLiteral(" AND tabClient.classID = ?");
        params << categoryId;
    }
    return dm_.run(*rows, sql, params, &error_);
}

// `where` is pasted into the SQL as it stands, so it may hold only marks and numbers, with
// `params` binding the marks. ORDER BY c.ID LIMIT 1 names the lowest matching ID.
bool ClientStore::firstInUse(QSqlQuery &q, const QString &where, const QVariantList &params, bool *found,
                             QString *name, int *category) {
    *found = false;
    if (!dm_.run(q,
                 QStringLiteral("SELECT c.ClientName, c.classID FROM tabClient c WHERE ") + where +
                     QStringLiteral(" AND ") + kInUse + QStringLiteral(" ORDER BY c.ID LIMIT 1"),
                 params, &error_))
        return false;
    if (q.next()) {
        *found = true;
        *name = q.value(0).toString();
        *category = q.value(1).toInt();
    }
    // Frees the query so the next chunk can reuse it.
    q.finish();
    return true;
}

bool ClientStore::log(QSqlQuery &q, const QString &winFlag, const QString &remark) {
    return dm_.run(q,
                   QStringLiteral("INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, "
                                  "Remark) VALUES (?, ?, ?, ?, ?, ?)"),
                   {dm_.CurrentAcct.isNull() ? QStringLiteral("") : dm_.CurrentAcct,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), dm_.LocalIP,
                    QStringLiteral("删除"), winFlag, remark},
                   &error_);
}

ClientStore::Outcome ClientStore::failed() {
    // A text an earlier step left in error_ is kept over the connection's last error.
    if (error_.isEmpty()) {
        const QString why = dm_.database().lastError().text();
        error_ = why.isEmpty() ? QStringLiteral("事务处理失败") : why;
    }
    return Outcome::Failed;
}

ClientStore::Outcome ClientStore::remove(const QList<int> &ids, const QString &currentName,
                                         const QString &winFlag) {
    error_.clear();
    QList<int> doomed;
    // Duplicates and the built-in client are dropped. If only those were given, Done is returned
    // with no transaction and no log row.
    for (int id : ids)
        if (id != kBuiltInClient && !doomed.contains(id))
            doomed << id;
    if (doomed.isEmpty())
        return Outcome::Done;
    // The queries before the transaction: leaving early rolls back first, and a server refuses to
    // free a prepared statement inside an aborted transaction.
    QSqlQuery check = dm_.storeQuery();
    QSqlQuery write = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return failed();
    // Claimed before the check: a document or an order being saved to one of them finishes
    // first and is counted.
    NamedRows named(dm_);
    // A non-empty chunk that holds a named client refuses the whole delete before any row is
    // deleted. The name shown is the lowest ID in that chunk, not necessarily the lowest of all.
    if (!named.claim(NamedRows::Table::Client, doomed)) {
        error_ = named.error();
        return failed();
    }
    for (qsizetype from = 0; from < doomed.size(); from += kIdsPerStatement) {
        const QList<int> chunk = doomed.mid(from, kIdsPerStatement);
        bool found = false;
        QString name;
        int category = 0;
        if (!firstInUse(check, QStringLiteral("c.ID IN (") + marks(chunk.size()) + u')', values(chunk),
                        &found, &name, &category))
            return failed();
        if (found) {
            error_ = clientInUseText(name);
            return Outcome::Refused;
        }
    }
    // One log row is written for the whole delete. It is committed only together with the deletes.
    if (!log(write, winFlag, QStringLiteral("删除客户") + currentName))
        return failed();
    for (qsizetype from = 0; from < doomed.size(); from += kIdsPerStatement) {
        const QList<int> chunk = doomed.mid(from, kIdsPerStatement);
        if (!dm_.run(write,
                     QStringLiteral("DELETE FROM tabClient WHERE ID IN (") + marks(chunk.size()) + u')',
                     values(chunk), &error_))
            return failed();
    }
    check.finish();
    write.finish();
    if (!trans.commit())
        return failed();
    return Outcome::Done;
}

ClientStore::Outcome ClientStore::removeCategory(int categoryId, const QString &winFlag) {
    error_.clear();
    ClientCategories tree(dm_);
    QSqlQuery check = dm_.storeQuery();
    QSqlQuery write = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started())
        return failed();
    if (!tree.load()) {
        error_ = tree.error();
        return failed();
    }
    // The root is the first row the tree read, not necessarily a row with parent 0.
    if (categoryId == tree.rootId()) {
        error_ = rootText();
        return Outcome::Refused;
    }
    QList<int> gone = tree.subtree(categoryId);
    if (gone.isEmpty()) // gone already (another workstation deleted it)
        return Outcome::Done;
    // Claim the subtree, then read it again: a category or a client being added under one of
    // them finishes first and is read; once claimed, nothing more can be added below them.
    NamedRows named(dm_);
    // Example: the subtree is {5, 6}; both are claimed and the tree is read again, and now a
    // category 9 added under 6 in the meantime shows up; 9 is claimed and the tree read again. The
    // loop ends when a reread brings no unclaimed id.
    for (QList<int> claimed;;) {
        QList<int> more;
        for (int id : std::as_const(gone))
            if (!claimed.contains(id))
                more << id;
        if (more.isEmpty())
            break;
        if (!named.claim(NamedRows::Table::ClientCategory, more)) {
            error_ = named.error();
            return failed();
        }
        claimed += more;
        if (!tree.load()) {
            error_ = tree.error();
            return failed();
        }
        gone = tree.subtree(categoryId);
        if (gone.isEmpty())
            return Outcome::Done;
    }
    // Claimed only after the category set stops growing, so the clients of every category that
    // will be deleted are covered.
    if (!named.claimClientsOf(gone)) {
        error_ = named.error();
        return failed();
    }
    for (qsizetype from = 0; from < gone.size(); from += kIdsPerStatement) {
        const QList<int> chunk = gone.mid(from, kIdsPerStatement);
        bool found = false;
        QString name;
        int category = 0;
        // The built-in client is left out of the check, since it is kept rather than deleted.
        if (!firstInUse(check,
                        QStringLiteral("c.ID <> ") + QString::number(kBuiltInClient) +
                            QStringLiteral(" AND c.classID IN (") + marks(chunk.size()) + u')',
                        values(chunk), &found, &name, &category))
            return failed();
        if (found) {
            const CategoryList::Category *c = tree.find(category);
            // A category missing from the tree gives an empty name instead of a crash.
            error_ = categoryInUseText(c ? c->name : QString(), name);
            return Outcome::Refused;
        }
    }
    // find cannot return null here: gone is non-empty only when the category was found.
    if (!log(write, winFlag, QStringLiteral("删除分类") + tree.find(categoryId)->name))
        return failed();
    for (qsizetype from = 0; from < gone.size(); from += kIdsPerStatement) {
        const QList<int> chunk = gone.mid(from, kIdsPerStatement);
        const QString in = QStringLiteral(" IN (") + marks(chunk.size()) + u')';
        const QVariantList params = values(chunk);
        // The built-in client outlives its category: it stays, without one.
        if (!dm_.run(write,
                     QStringLiteral("UPDATE tabClient SET classID = NULL WHERE ID = ") +
                         QString::number(kBuiltInClient) + QStringLiteral(" AND classID") + in,
                     params, &error_) ||
            !dm_.run(write, QStringLiteral("DELETE FROM tabClient WHERE classID") + in, params, &error_) ||
            !dm_.run(write, QStringLiteral("DELETE FROM tabCltType WHERE id") + in, params, &error_))
            return failed();
    }
    check.finish();
    write.finish();
    if (!trans.commit())
        return failed();
    return Outcome::Done;
}

// IDs are not deduplicated, and the built-in client is moved like any other. An empty list returns
// true with no transaction.
bool ClientStore::moveTo(const QList<int> &ids, int categoryId) {
    error_.clear();
    if (ids.isEmpty())
        return true;
    QSqlQuery q = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        // failed() is called only to fill error_; its Outcome is dropped.
        failed();
        return false;
    }
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const QList<int> chunk = ids.mid(from, kIdsPerStatement);
        if (!dm_.run(q,
                     QStringLiteral("UPDATE tabClient SET classID = ? WHERE ID IN (") + marks(chunk.size()) +
                         u')',
                     QVariantList{categoryId} + values(chunk), &error_))
            return false;
    }
    q.finish();
    if (!trans.commit()) {
        failed();
        return false;
    }
    return true;
}
