/*
 * Stores suppliers and clients (both in tabClient, told apart by CSFlag 1 and 0) and warehouses
 * (tabPlace), chosen by kind_. A save is meant to go through check, then refusalText for any
 * refusal, then save. A delete goes through remove, which reports what uses the row, and inUseText
 * turns that report into a message. list, load, check, save, usage and remove clear error_ first
 * and leave the engine's or their own text there on failure. Saves and deletes each run in one
 * transaction, with NamedRows marks that order a save against a delete of the same row.
 */
#include "baserecordstore.h"

#include "dmpublic.h"
#include "money.h"
#include "namedrows.h"

#include <QDateTime>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

QVariant text(const QString &s) {
    // A null string becomes an empty string value, so optional text columns are written as ''
    // rather than NULL.
    return s.isNull() ? QVariant(u""_s) : QVariant(s);
}

} // namespace

void BaseRecordStore::transactionFailed(const QString &what) {
    // Example: a failed COMMIT with engine text "x" leaves "COMMIT: x"; with no engine text it
    // leaves just "COMMIT".
    const QString engine = dm_.database().lastError().text();
    error_ = engine.isEmpty() ? what : what + u": "_s + engine;
}

// rows is replaced by a fresh query from the data module, and the caller reads the result through
// it. Suppliers are CSFlag 1 and clients 0, and the column order differs from load's.
bool BaseRecordStore::list(QSqlQuery *rows) {
    error_.clear();
    *rows = dm_.storeQuery();
    if (kind_ == Kind::Warehouse)
        return dm_.run(*rows, u"SELECT ID, Fax, PlaceNo, PlaceName, Remark FROM tabPlace ORDER BY ID"_s, {},
                       &error_);
    return dm_.run(*rows,
                   u"SELECT ID, AccountNo, ClientNO, ClientName, Remark FROM tabClient WHERE CSFlag = ? "
                   "ORDER BY ID"_s,
                   {kind_ == Kind::Supplier ? 1 : 0}, &error_);
}

// r is reset first, so a failed or empty lookup never leaves an earlier record's values in it.
bool BaseRecordStore::load(int id, BaseRecord *r) {
    error_.clear();
    *r = BaseRecord();
    QSqlQuery q = dm_.storeQuery();
    if (kind_ == Kind::Warehouse) {
        // When no row is found this returns false with error_ still empty. That is how a caller
        // tells a missing record from a failed query.
        if (!dm_.run(q, u"SELECT ID, PlaceNo, PlaceName, Fax, Remark FROM tabPlace WHERE ID = ?"_s, {id},
                     &error_) ||
            !q.next())
            return false;
        r->id = q.value(0).toInt();
        r->number = q.value(1).toString();
        r->name = q.value(2).toString();
        // The Fax column is read into barcode, and save writes barcode back to it.
        r->barcode = q.value(3).toString();
        r->remark = q.value(4).toString();
        return true;
    }
    if (kind_ == Kind::Supplier) {
        if (!dm_.run(q,
                     u"SELECT ID, ClientNO, ClientName, AccountNo, Remark FROM tabClient "
                     "WHERE ID = ? AND CSFlag = 1"_s,
                     {id}, &error_) ||
            !q.next())
            return false;
        r->id = q.value(0).toInt();
        r->number = q.value(1).toString();
        r->name = q.value(2).toString();
        r->barcode = q.value(3).toString();
        r->remark = q.value(4).toString();
        return true;
    }
    if (!dm_.run(q,
                 u"SELECT ID, ClientNO, ClientName, ClGrdID, CreditDegree, ManName, Phone, Fax, Mobile, "
                 "ImpInfo, AccountNo, DutiesNo, Address, Commerce, Remark, TypeID, classID "
                 "FROM tabClient WHERE ID = ? AND CSFlag = 0"_s,
                 {id}, &error_) ||
        !q.next())
        return false;
    r->id = q.value(0).toInt();
    r->number = q.value(1).toString();
    r->name = q.value(2).toString();
    // For a client, barcode carries ClGrdID, and save writes it back to that column.
    r->barcode = q.value(3).toString();
    r->creditDegree = Money::fromVariant(q.value(4));
    r->manName = q.value(5).toString();
    r->phone = q.value(6).toString();
    r->fax = q.value(7).toString();
    r->mobile = q.value(8).toString();
    r->impInfo = q.value(9).toString();
    r->accountNo = q.value(10).toString();
    r->dutiesNo = q.value(11).toString();
    r->address = q.value(12).toString();
    r->commerce = q.value(13).toString();
    r->remark = q.value(14).toString();
    // A NULL TypeID reads as -1, and save passes typeId through unchanged.
    r->typeId = q.value(15).isNull() ? -1 : q.value(15).toInt();
    r->classId = q.value(16).toInt();
    return true;
}

bool BaseRecordStore::exists(const QString &statement, const QVariantList &params, bool *found) {
    *found = false;
    QSqlQuery q = dm_.storeQuery();
    // found reports only whether any row came back. A false result here means the query itself
    // failed.
    if (!dm_.run(q, statement, params, &error_))
        return false;
    *found = q.next();
    return true;
}

BaseRecordStore::Refusal BaseRecordStore::check(const BaseRecord &r, const QString &loadedNumber,
                                                const QString &loadedName) {
    error_.clear();
    const QString number = r.number.trimmed();
    const QString name = r.name.trimmed();
    const QString barcode = r.barcode.trimmed();
    // A new record has no ID of its own to leave out.
    const int own = r.id > 0 ? r.id : -1;
    bool found = false;
    // taken() returns false only when the query fails; whether a row matched is left in found.
    auto taken = [&](const QString &sql, const QVariantList &params) { return exists(sql, params, &found); };

    if (kind_ == Kind::Client) {
        // The refusal keys on the number as loaded, so retyping the number does not get past it.
        if (r.id > 0 && loadedNumber == u"00000")
            return Refusal::DefaultRecord;
        if (number.isEmpty())
            return Refusal::EmptyNumber;
        // Uniqueness is asked only when the trimmed number differs from the loaded one, so an
        // unchanged number costs no query.
        if (number != loadedNumber) {
            if (!taken(u"SELECT ID FROM tabClient WHERE CSFlag = 0 AND ClientNO = ? AND ID <> ?"_s,
                       {number, own}))
                return Refusal::CheckFailed;
            if (found)
                return Refusal::DuplicateNumber;
        }
        if (name.isEmpty())
            return Refusal::EmptyName;
        if (name != loadedName) {
            if (!taken(u"SELECT ID FROM tabClient WHERE CSFlag = 0 AND ClientName = ? AND ID <> ?"_s,
                       {name, own}))
                return Refusal::CheckFailed;
            if (found)
                return Refusal::DuplicateName;
        }
        return Refusal::None;
    }

    // Suppliers and warehouses check all three blanks before any duplicate. An empty barcode is
    // therefore reported even when the number is also taken.
    if (number.isEmpty())
        return Refusal::EmptyNumber;
    if (name.isEmpty())
        return Refusal::EmptyName;
    if (barcode.isEmpty())
        return Refusal::EmptyBarcode;
    struct Rule {
        QString sql;
        Refusal refusal;
        QString value;
    };
    QList<Rule> rules;
    if (kind_ == Kind::Supplier) {
        rules = {{u"SELECT ID FROM tabClient WHERE CSFlag = 1 AND ClientNO = ? AND ID <> ?"_s,
                  Refusal::DuplicateNumber, number},
                 {u"SELECT ID FROM tabClient WHERE CSFlag = 1 AND ClientName = ? AND ID <> ?"_s,
                  Refusal::DuplicateName, name},
                 // A supplier's barcode may not be any client's account number either.
                 {u"SELECT ID FROM tabClient WHERE AccountNo = ? AND ID <> ?"_s, Refusal::DuplicateBarcode,
                  barcode}};
    } else {
        rules = {
            {u"SELECT ID FROM tabPlace WHERE PlaceNo = ? AND ID <> ?"_s, Refusal::DuplicateNumber, number},
            {u"SELECT ID FROM tabPlace WHERE PlaceName = ? AND ID <> ?"_s, Refusal::DuplicateName, name},
            {u"SELECT ID FROM tabPlace WHERE Fax = ? AND ID <> ?"_s, Refusal::DuplicateBarcode, barcode}};
    }
    // The rules run in order and the first hit wins: a supplier whose number and name are both
    // taken gets DuplicateNumber.
    for (const Rule &rule : std::as_const(rules)) {
        if (!taken(rule.sql, {rule.value, own}))
            return Refusal::CheckFailed;
        if (found)
            return rule.refusal;
    }
    return Refusal::None;
}

QString BaseRecordStore::refusalText(Refusal refusal) const {
    // Clients have no barcode refusals, and the other kinds have no DefaultRecord. Those cases,
    // CheckFailed and None all give an empty string.
    if (kind_ == Kind::Client) {
        switch (refusal) {
        case Refusal::DefaultRecord:
            return u"此记录为系统默认记录不能改变！"_s;
        case Refusal::EmptyNumber:
            return u"客户编号不能为空!"_s;
        case Refusal::DuplicateNumber:
            return u"客户编号不能重复！"_s;
        case Refusal::EmptyName:
            return u"客户名称不能为空!"_s;
        case Refusal::DuplicateName:
            return u"客户名称不能重复！"_s;
        default:
            return {};
        }
    }
    const bool place = kind_ == Kind::Warehouse;
    switch (refusal) {
    case Refusal::EmptyNumber:
        return u"编号不能为空，请重新输入！"_s;
    case Refusal::EmptyName:
        return u"名称不能为空，请重新输入！"_s;
    case Refusal::EmptyBarcode:
        return u"条形码不能为空，请重新输入！"_s;
    case Refusal::DuplicateNumber:
        return place ? u"已有相当的仓库编号，请重新输入"_s : u"已有相当的客户编号，请重新输入"_s;
    case Refusal::DuplicateName:
        return place ? u"已有相当的仓库名称，请重新输入"_s : u"已有相当的客户名称，请重新输入"_s;
    case Refusal::DuplicateBarcode:
        return place ? u"已有相当的仓库条形码，请重新输入"_s : u"已有相当的客户条形码，请重新输入"_s;
    default:
        return {};
    }
}

bool BaseRecordStore::save(const BaseRecord &r, const QString &winFlag, int *id) {
    error_.clear();
    // categoryGone_ is reset on each call, so it speaks only of this save.
    categoryGone_ = false;
    *id = 0;
    // An id of zero or below saves as new, through an INSERT with RETURNING ID; any other id is an
    // UPDATE by ID.
    const bool isNew = r.id <= 0;
    const QString number = r.number.trimmed();
    const QString name = r.name.trimmed();
    const QString barcode = r.barcode.trimmed();
    QString sql;
    QVariantList params;
    switch (kind_) {
    case Kind::Supplier:
        // Number, name and barcode are stored trimmed, the same way check compared them.
        params = {number, name, barcode, text(r.remark)};
        sql = isNew ? u"INSERT INTO tabClient (ClientNO, ClientName, AccountNo, Remark, CSFlag) "
                      "VALUES (?, ?, ?, ?, 1) RETURNING ID"_s
                    : u"UPDATE tabClient SET ClientNO = ?, ClientName = ?, AccountNo = ?, Remark = ? "
                      "WHERE ID = ? AND CSFlag = 1"_s;
        break;
    case Kind::Warehouse:
        params = {number, name, barcode, text(r.remark)};
        sql =
            isNew
                ? u"INSERT INTO tabPlace (PlaceNo, PlaceName, Fax, Remark) VALUES (?, ?, ?, ?) RETURNING ID"_s
                : u"UPDATE tabPlace SET PlaceNo = ?, PlaceName = ?, Fax = ?, Remark = ? WHERE ID = ?"_s;
        break;
    case Kind::Client:
        // These are fifteen values in column order. A new client adds classID as the sixteenth and
        // an update adds the ID, so both statements get sixteen parameters. A client's barcode
        // (ClGrdID) goes through text() untrimmed.
        params = {number,           name,
                  text(r.barcode),  r.typeId,
                  text(r.manName),  text(r.phone),
                  text(r.fax),      text(r.mobile),
                  text(r.impInfo),  text(r.accountNo),
                  text(r.dutiesNo), text(r.address),
                  text(r.commerce), Money::toVariant(r.creditDegree, &dm_),
                  text(r.remark)};
        if (isNew) {
            // With no category (classId 0 or below), a typed NULL is written into classID.
            params << (r.classId > 0 ? QVariant(r.classId) : QVariant(QMetaType::fromType<int>()));
            sql =
                u"INSERT INTO tabClient (ClientNO, ClientName, ClGrdID, TypeID, ManName, Phone, Fax, Mobile, "
                "ImpInfo, AccountNo, DutiesNo, Address, Commerce, CreditDegree, Remark, classID, AccountRec, "
                "CSFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0) RETURNING ID"_s;
        } else {
            sql = u"UPDATE tabClient SET ClientNO = ?, ClientName = ?, ClGrdID = ?, TypeID = ?, ManName = ?, "
                  "Phone = ?, Fax = ?, Mobile = ?, ImpInfo = ?, AccountNo = ?, DutiesNo = ?, Address = ?, "
                  "Commerce = ?, CreditDegree = ?, Remark = ? WHERE ID = ? AND CSFlag = 0"_s;
        }
        break;
    }
    // Every UPDATE ends with WHERE ID = ?, so the ID goes last.
    if (!isNew)
        params << r.id;

    // The queries live past the transaction: a failure rolls back before they are freed.
    QSqlQuery write = dm_.storeQuery();
    QSqlQuery log = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return false;
    }
    if (kind_ == Kind::Client && isNew && r.classId > 0) {
        // The category stays until the save ends: a delete of it waits, then takes this client
        // along or refuses; a category deleted before is refused here.
        NamedRows named(dm_);
        bool there = true;
        // A failed keep is a store error, while a category found gone is a refusal. categoryGone_
        // tells the two apart.
        if (!named.keep(NamedRows::Table::ClientCategory, r.classId, &there)) {
            error_ = named.error();
            dm_.RollbackTrans();
            return false;
        }
        if (!there) {
            categoryGone_ = true;
            error_ = u"客户分类已不存在（可能已被其他用户删除），没有保存！"_s;
            dm_.RollbackTrans();
            return false;
        }
    }
    if (!dm_.run(write, sql, params, &error_)) {
        dm_.RollbackTrans();
        return false;
    }
    int savedId = r.id;
    if (isNew) {
        // Without a returned row there is no ID to hand back, so the insert is undone.
        if (!write.next()) {
            error_ = u"no ID returned"_s;
            dm_.RollbackTrans();
            return false;
        }
        savedId = write.value(0).toInt();
    } else if (write.numRowsAffected() == 0) {
        error_ = u"记录已不存在"_s;
        dm_.RollbackTrans();
        return false;
    }
    write.finish();
    // The log row is written in the same transaction, so a client change and its log entry commit
    // or roll back together.
    if (kind_ == Kind::Client) {
        // Example: a change to client number 001 named ABC logs "修改编号为001名称为ABC的客户".
        const QString remark = isNew ? QString(u"增加客户"_s + name)
                                     : QString(u"修改编号为"_s + number + u"名称为"_s + name + u"的客户"_s);
        if (!dm_.run(log,
                     u"INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, Remark) "
                     "VALUES (?, ?, ?, ?, ?, ?)"_s,
                     {text(dm_.CurrentAcct), QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s),
                      text(dm_.LocalIP), isNew ? u"增加"_s : u"修改"_s, text(winFlag), remark},
                     &error_)) {
            dm_.RollbackTrans();
            return false;
        }
        log.finish();
    }
    // *id is set only after the commit succeeds; every earlier return leaves it 0.
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return false;
    }
    *id = savedId;
    return true;
}

bool BaseRecordStore::usage(int id, Usage *u) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    return usageOn(q, id, u);
}

// Runs on the caller's query, so remove can count inside its own transaction. u is reset first,
// and the counts of the groups add up into it.
bool BaseRecordStore::usageOn(QSqlQuery &q, int id, Usage *u) {
    *u = Usage();
    QString sql;
    QVariantList params;
    // One pass: 0 stock documents by Flag, 1 production documents by Flag, 2 stock rows.
    if (kind_ == Kind::Supplier) {
        // Suppliers appear only in stock documents and stock rows, so there is no source 1 part.
        sql = u"SELECT 0, Flag, COUNT(*), MIN(InComeNo) FROM tabDuctIn WHERE SupplyID = ? GROUP BY Flag "
              "UNION ALL SELECT 2, 0, COUNT(*), NULL FROM tabStorage WHERE SupplyID = ?"_s;
        params = {id, id};
    } else {
        sql = u"SELECT 0, Flag, COUNT(*), MIN(InComeNo) FROM tabDuctIn WHERE PlaceID = ? GROUP BY Flag "
              "UNION ALL SELECT 1, Flag, COUNT(*), MIN(OutComeNo) FROM tabDuctOut WHERE PlaceID = ? GROUP BY "
              "Flag "
              "UNION ALL SELECT 2, 0, COUNT(*), NULL FROM tabStorage WHERE PlaceID = ?"_s;
        params = {id, id, id};
    }
    if (!dm_.run(q, sql, params, &error_))
        return false;
    // The tabStorage part always gives exactly one row, often with a count of 0, which the n == 0
    // test skips.
    while (q.next()) {
        const int source = q.value(0).toInt();
        const int flag = q.value(1).toInt();
        const int n = q.value(2).toInt();
        if (n == 0)
            continue;
        if (source == 2) {
            u->stockRows = n;
            continue;
        }
        // Flag 0 counts as stock in or requisition, and any other flag as stock out or return.
        // Example: two Flag 0 and one Flag 1 stock documents give stockIn 2, stockOut 1, and each
        // group's smallest number as a sample.
        if (source == 0)
            (flag == 0 ? u->stockIn : u->stockOut) += n;
        else
            (flag == 0 ? u->requisitions : u->returns) += n;
        const QString number = q.value(3).toString();
        if (!number.isEmpty())
            u->numbers << number;
    }
    return true;
}

BaseRecordStore::Removal BaseRecordStore::remove(int id, Usage *u) {
    error_.clear();
    *u = Usage();
    // Clients are refused outright, before any transaction starts.
    if (kind_ == Kind::Client) {
        error_ = u"clients are deleted by the client window"_s;
        return Removal::Failed;
    }
    QSqlQuery look = dm_.storeQuery();
    QSqlQuery del = dm_.storeQuery();
    SaveTransaction trans(&dm_);
    if (!trans.started()) {
        transactionFailed(u"BEGIN"_s);
        return Removal::Failed;
    }
    // Claimed first: a save naming the row finishes before the check, and is counted by it.
    NamedRows named(dm_);
    // A supplier is claimed under the Client table, since suppliers are tabClient rows.
    if (!named.claim(kind_ == Kind::Supplier ? NamedRows::Table::Client : NamedRows::Table::Warehouse,
                     {id})) {
        error_ = named.error();
        dm_.RollbackTrans();
        return Removal::Failed;
    }
    if (!usageOn(look, id, u)) {
        dm_.RollbackTrans();
        return Removal::Failed;
    }
    look.finish();
    // On InUse, u is left filled so inUseText can name the documents.
    if (u->inUse())
        return Removal::InUse; // rolled back on leaving: nothing was written
    // The guard repeats the check in the delete itself, for a document saved in between.
    const QString sql = kind_ == Kind::Supplier
                            ? u"DELETE FROM tabClient WHERE ID = ? AND CSFlag = 1 "
                              "AND NOT EXISTS (SELECT 1 FROM tabDuctIn WHERE SupplyID = ?) "
                              "AND NOT EXISTS (SELECT 1 FROM tabStorage WHERE SupplyID = ?)"_s
                            : u"DELETE FROM tabPlace WHERE ID = ? "
                              "AND NOT EXISTS (SELECT 1 FROM tabDuctIn WHERE PlaceID = ?) "
                              "AND NOT EXISTS (SELECT 1 FROM tabDuctOut WHERE PlaceID = ?) "
                              "AND NOT EXISTS (SELECT 1 FROM tabStorage WHERE PlaceID = ?)"_s;
    // The supplier's DELETE has three placeholders and the warehouse's has four: the ID plus one
    // for each NOT EXISTS.
    QVariantList params = {id, id, id};
    if (kind_ == Kind::Warehouse)
        params << id;
    if (!dm_.run(del, sql, params, &error_)) {
        dm_.RollbackTrans();
        return Removal::Failed;
    }
    del.finish();
    if (!trans.commit()) {
        transactionFailed(u"COMMIT"_s);
        return Removal::Failed;
    }
    return Removal::Done;
}

QString BaseRecordStore::inUseText(const Usage &u) const {
    // Example: a warehouse with 2 inbound documents and 5 stock rows gives the first sentence plus
    // "使用它的有：入库单 2 张，库存记录 5 条。"
    QString out =
        kind_ == Kind::Warehouse ? u"该仓库已经发生业务，不能删除！"_s : u"供应商已发生业务，不能删除!"_s;
    QStringList parts;
    auto add = [&parts](int n, const QString &what, const QString &unit) {
        if (n > 0)
            parts << what + u' ' + QString::number(n) + u' ' + unit;
    };
    add(u.stockIn, u"入库单"_s, u"张"_s);
    add(u.stockOut, u"出库单"_s, u"张"_s);
    add(u.requisitions, u"生产领料单"_s, u"张"_s);
    add(u.returns, u"生产退料单"_s, u"张"_s);
    add(u.stockRows, u"库存记录"_s, u"条"_s);
    // With no counts the message is the bare first sentence.
    if (parts.isEmpty())
        return out;
    out += u"\n使用它的有："_s + parts.join(u"，"_s) + u'。';
    if (!u.numbers.isEmpty())
        out += u"\n单号如："_s + u.numbers.join(u"、"_s) + u'。';
    return out;
}
