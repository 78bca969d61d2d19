/*
 * Builds document numbers and serial texts from the counter rows of tabAuthor. raise() increments
 * the matching rows with UPDATE ... RETURNING and takes the highest value returned; NextWholeNo,
 * NextBarcodeSerial and the order branch of MakeBillNo all go through it. A stock-in or stock-out
 * number is only proposed, as the year's counter plus one read without a change, and
 * TakeYearCounter raises that counter at the first save.
 */
#include "counters.h"

QString Counters::prefix(int id) {
    switch (id) {
    case StockIn:
        return QStringLiteral("RK-");
    case StockOut:
    case Order:
        return QStringLiteral("CK-");
    default:
        return {};
    }
}

// The year is padded to four digits, e.g. year 987 gives "0987".
QString Counters::yearOf(const QDate &date) {
    return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString Counters::billNo(int id, const QString &year, qint64 sequence) {
    // E.g. StockIn, "2026" and 42 give "RK-2026-00042".
    return prefix(id) + year + u'-' + QStringLiteral("%1").arg(sequence, 5, 10, QLatin1Char('0'));
}

QString Counters::serialText(qint64 value) {
    // C++ % keeps the sign, so a negative value is shifted up: -3 gives 9999997, and 12345678
    // gives "2345678".
    qint64 v = value % 10000000;
    if (v < 0)
        v += 10000000;
    return QStringLiteral("%1").arg(v, 7, 10, QLatin1Char('0'));
}

qint64 Counters::raise(TdmPublic *dm, const QString &where, const QVariantList &params) {
    if (!dm)
        return -1;
    QSqlQuery q = dm->storeQuery();
    if (!dm->run(q,
                 QStringLiteral("UPDATE tabAuthor SET AuthorNum = COALESCE(AuthorNum, 0) + 1 WHERE ") +
                     where + QStringLiteral(" RETURNING AuthorNum"),
                 params))
        return -1;
    qint64 value = -1;
    // Several rows can match, e.g. "ID = ?" across all years, so the highest value is taken; when
    // no row matches, the result stays -1.
    while (q.next())
        value = qMax(value, q.value(0).toLongLong());
    // Ends the statement, and with it the engine's write lock outside a transaction.
    q.finish();
    return value;
}

QString Counters::MakeBillNo(int id, const QDate &date, TdmPublic *dm) {
    if (!dm || !date.isValid() || (id != StockIn && id != StockOut && id != Order))
        return {};
    const QString year = yearOf(date);
    const QString read =
        QStringLiteral("SELECT COALESCE(AuthorNum, 0) FROM tabAuthor WHERE ID = ? AND YearNo = ?");
    QSqlQuery q = dm->storeQuery();
    if (!dm->run(q, read, {id, year}))
        return {};
    // The SELECT is finished before the INSERT reuses the same query.
    const bool found = q.next();
    q.finish();
    if (!found) {
        // Two workstations may start the year's first document at once: the unique index on
        // (ID, YearNo) keeps one row, the other insert does nothing.
        if (!dm->run(q,
                     QStringLiteral("INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (?, 0, ?) "
                                    "ON CONFLICT DO NOTHING"),
                     {id, year}))
            return {};
        q.finish();
    }
    if (id == Order) {
        // Every new order form uses up its number, saved or not.
        const qint64 n = raise(dm, QStringLiteral("ID = ? AND YearNo = ?"), {id, year});
        return n < 0 ? QString() : billNo(id, year, n);
    }
    if (!dm->run(q, read, {id, year}) || !q.next())
        return {};
    const qint64 last = q.value(0).toLongLong();
    q.finish();
    return billNo(id, year, last + 1);
}

bool Counters::TakeYearCounter(int id, const QDate &date, TdmPublic *dm) {
    if (!dm || !date.isValid())
        return false;
    QSqlQuery q = dm->storeQuery();
    // A year without a row matches nothing, and run still reports success.
    return dm->run(q,
                   QStringLiteral("UPDATE tabAuthor SET AuthorNum = COALESCE(AuthorNum, 0) + 1 "
                                  "WHERE ID = ? AND YearNo = ?"),
                   {id, yearOf(date)});
}

QString Counters::NextWholeNo(TdmPublic *dm) {
    const qint64 n = raise(dm, QStringLiteral("ID = ?"), {int(WholeSerial)});
    return n < 0 ? QString() : QString::number(n);
}

QString Counters::NextBarcodeSerial(TdmPublic *dm) {
    const qint64 n = raise(dm, QStringLiteral("ID = ?"), {int(BarcodeSerial)});
    return n < 0 ? QString() : serialText(n);
}
