/*
 * Reads and writes the organisation tree (tabOrg), its staff (tabMan) and the recommendations
 * between staff (TabIntro) through dm_.run, which leaves a failed statement's text in error_.
 * Every write opens a SaveTransaction, makes its changes and appends its operation-log row inside
 * that same transaction, so the log and the change commit together or not at all. New organisation
 * and staff codes are the parent's code plus a counter that raiseCounter raises on the parent row.
 * The query-page methods fill a PersonnelRows with field names and raw rows, rewriting a few
 * columns into display text.
 */
#include "personnelstore.h"

#include "dmpublic.h"
#include "gbk.h"
#include "kitnumber.h"
#include "money.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

// A NULL column gives an empty text, so callers can compare and trim without a null check.
QString text(const QSqlQuery &q, int i) {
    return q.value(i).toString();
}

// LEFT JOIN keeps an organisation that has no head, or whose head row is gone, with a NULL head
// name; these six columns are what every orgRows result carries.
const QString kOrgColumns = u"SELECT o.OrgID, o.OrgName, o.GradeNo, m.ManName, o.State, o.Remark "
                            "FROM tabOrg o LEFT JOIN tabMan m ON m.ManID = o.MangerID"_s;

// The log row as WriteOperLog writes one, but inside the caller's transaction.
const QString kLogInsert =
    u"INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, Remark) VALUES (?, ?, ?, ?, ?, ?)"_s;

// Values in the order of kLogInsert's columns. A null account, address or remark is bound as an
// empty string rather than NULL, and the time is local text to the second.
QVariantList logValues(const TdmPublic &dm, const QString &operType, const QString &winFlag,
                       const QString &remark) {
    return {dm.CurrentAcct.isNull() ? u""_s : dm.CurrentAcct,
            QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s),
            dm.LocalIP.isNull() ? u""_s : dm.LocalIP,
            operType,
            winFlag,
            remark.isNull() ? u""_s : remark};
}

// Clears both lists first, so a reused PersonnelRows holds only this result. The field names come
// from the record before the first row is read. Every row keeps the statement's column order,
// which staffRows and IntroStore::list rely on when they rewrite columns by index.
void readRows(QSqlQuery &q, PersonnelRows *out) {
    out->fields.clear();
    out->rows.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out->fields << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        out->rows.push_back(row);
    }
}

// IDs bound in one statement: far below every engine's limit on bound values.
constexpr qsizetype kIdsPerStatement = 500;

// Placeholders for an IN list: n = 3 gives "?, ?, ?". Only called with a non-empty chunk, so an
// empty "IN ()" is never built.
QString marks(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        s += i == 0 ? u"?"_s : u", ?"_s;
    return s;
}

// The organisation bound first and every organisation below it, walked by parent code (blanks
// removed, as the tree reads it), never by code prefix: an organisation's code followed by a
// person's three digits can read as a sub-organisation's code followed by one digit (staff 001010
// of 001 begins like sub-organisation 00101). UNION, not UNION ALL, ends a cycle of parents.
const QString kSubtree =
    u"WITH RECURSIVE sub(OrgID) AS (SELECT OrgID FROM tabOrg WHERE OrgID = ? "
    "UNION SELECT o.OrgID FROM tabOrg o JOIN sub ON REPLACE(o.POrgID, ' ', '') = sub.OrgID) "_s;

// A failed begin or commit can leave no driver text; the fixed text keeps error() from being empty
// on failure.
QString transactionError(TdmPublic &dm) {
    const QString why = dm.database().lastError().text();
    return why.isEmpty() ? u"事务处理失败"_s : why;
}

} // namespace

// ---- organisations ----------------------------------------------------------------------------

QString PersonnelStore::childCode(const QString &parent, int counter, int width) {
    // Parent "001", counter 7, width 2 gives "00107"; width 3 gives "001007". A counter wider than
    // the width is not cut: 100 at width 2 gives "001100".
    return parent + QString::number(counter).rightJustified(width, u'0');
}

// The position in this list is the stored Learn value; staffRows maps it back with value(), so an
// index outside the list shows as empty.
QStringList PersonnelStore::educations() {
    return {u"本科"_s,         u"大专"_s, u"中专"_s, u"硕士"_s, u"博士"_s,
            u"技校（职高）"_s, u"高中"_s, u"初中"_s, u"小学"_s};
}

// Any value other than 0 or 1 shows as empty.
QString PersonnelStore::sexText(int sex) {
    return sex == 0 ? u"男"_s : sex == 1 ? u"女"_s : QString();
}

// Both checks must pass: Isnumeric on the GBK bytes of the trimmed text, then Money::parse. A
// negative amount is refused too, and on false the output is left untouched.
bool PersonnelStore::parsePay(const QString &typed, qint64 *tenThousandths) {
    const QString t = typed.trimmed();
    if (t.isEmpty() || !sharedkit::Isnumeric(kit::Gbk::encode(t), true))
        return false;
    qint64 v = 0;
    if (!Money::parse(t, &v) || v < 0)
        return false;
    *tenThousandths = v;
    return true;
}

bool PersonnelStore::organisations(QList<Node> *out) {
    out->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT OrgID, POrgID, OrgName FROM tabOrg ORDER BY OrgID ASC"_s, {}, &error_))
        return false;
    // Parent codes lose their blanks here as they do in kSubtree, so the client-side tree and the
    // recursive walk link the same rows.
    while (q.next())
        out->append({text(q, 0), text(q, 1).remove(u' '), text(q, 2)});
    return true;
}

bool PersonnelStore::staffOf(const QString &orgId, QList<QPair<QString, QString>> *out) {
    out->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT ManID, ManName FROM tabMan WHERE OrgID = ? ORDER BY ManID ASC"_s, {orgId},
                 &error_))
        return false;
    while (q.next())
        out->append({text(q, 0), text(q, 1)});
    return true;
}

// False both when the statement fails (error() set) and when no organisation has the ID (error()
// empty).
bool PersonnelStore::loadOrg(const QString &id, OrgRecord *out) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q,
                 u"SELECT o.OrgID, o.POrgID, o.GradeNo, o.OrgName, o.MangerID, m.ManName, o.State, o.Remark "
                 "FROM tabOrg o LEFT JOIN tabMan m ON m.ManID = o.MangerID WHERE o.OrgID = ?"_s,
                 {id}, &error_) ||
        !q.next())
        return false;
    out->id = text(q, 0);
    out->parentId = text(q, 1).remove(u' ');
    out->grade = q.value(2).toInt();
    out->name = text(q, 3);
    out->headId = text(q, 4).trimmed();
    out->headName = text(q, 5);
    out->state = text(q, 6);
    out->remark = text(q, 7);
    return true;
}

// The people of the organisation and of every organisation below it, as "name(id)" in code order,
// leaving out `except`.
bool PersonnelStore::headCandidates(const QString &orgId, const QString &except, QStringList *out) {
    out->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    // A null `except` is bound as empty text, because ManID <> NULL is never true in SQL and would
    // drop every row.
    if (!dm_.run(q,
                 kSubtree + u"SELECT ManID, ManName FROM tabMan WHERE OrgID IN (SELECT OrgID FROM sub) "
                            "AND ManID <> ? ORDER BY ManID"_s,
                 {orgId, except.isNull() ? u""_s : except}, &error_))
        return false;
    while (q.next())
        out->append(text(q, 1) + u'(' + text(q, 0) + u')');
    return true;
}

// begin and finish turn a failed start or commit of the transaction into error() text.
bool PersonnelStore::begin(SaveTransaction &tx) {
    if (tx.started())
        return true;
    error_ = transactionError(dm_);
    return false;
}

bool PersonnelStore::finish(SaveTransaction &tx) {
    if (tx.commit())
        return true;
    error_ = transactionError(dm_);
    return false;
}

// The counter is raised and read back by the same statement rather than by a read followed by a
// write, and the grade comes with it. No returned row means the organisation is gone. The query is
// finished on both outcomes so its result does not stay open into the next statement of the
// transaction.
bool PersonnelStore::raiseCounter(const QString &orgId, int *counter, int *grade) {
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(
            q,
            u"UPDATE tabOrg SET ChdNum = COALESCE(ChdNum, 0) + 1 WHERE OrgID = ? RETURNING ChdNum, GradeNo"_s,
            {orgId}, &error_))
        return false;
    if (!q.next()) {
        q.finish();
        error_ = u"组织 %1 不存在"_s.arg(orgId);
        return false;
    }
    *counter = q.value(0).toInt();
    if (grade)
        *grade = q.value(1).toInt();
    q.finish();
    return true;
}

// The queries are made before the transaction, for the reason deleteOrg gives. The parent's
// counter is raised inside the transaction, so a failed insert or log does not keep the raised
// number. The child sits one grade below its parent and takes a two-digit suffix.
bool PersonnelStore::addOrg(const QString &parentId, const QString &state, const QString &winFlag,
                            OrgRecord *created) {
    error_.clear();
    QSqlQuery ins = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    int counter = 0, grade = 0;
    if (!raiseCounter(parentId, &counter, &grade))
        return false;
    OrgRecord org;
    org.id = childCode(parentId, counter, 2);
    org.parentId = parentId;
    org.grade = grade + 1;
    org.name = u"新部门"_s;
    org.state = state;
    if (!dm_.run(ins,
                 u"INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) "
                 "VALUES (?, ?, ?, ?, '', ?, '', 0)"_s,
                 {org.id, parentId, org.grade, org.name, state.isNull() ? u""_s : state}, &error_) ||
        !dm_.run(lg, kLogInsert, logValues(dm_, u"新增"_s, winFlag, u"新增组织新部门"_s), &error_))
        return false;
    // *created is set only after the commit, so the caller never receives an organisation that was
    // not stored.
    if (!finish(tx))
        return false;
    *created = org;
    return true;
}

// Only name, head, state and remark change; code, parent and grade stay as stored.
bool PersonnelStore::saveOrg(const OrgRecord &org, const QString &winFlag) {
    error_.clear();
    QSqlQuery up = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    auto v = [](const QString &s) { return s.isNull() ? u""_s : s; };
    if (!dm_.run(up, u"UPDATE tabOrg SET OrgName = ?, MangerID = ?, State = ?, Remark = ? WHERE OrgID = ?"_s,
                 {v(org.name), v(org.headId), v(org.state), v(org.remark), org.id}, &error_))
        return false;
    // No row matched, so the organisation was deleted meanwhile; the method fails here instead of
    // committing a log row alone.
    if (up.numRowsAffected() == 0) {
        error_ = u"组织 %1 已不存在"_s.arg(org.id);
        return false;
    }
    if (!dm_.run(lg, kLogInsert, logValues(dm_, u"修改"_s, winFlag, u"组织名称改成"_s + org.name), &error_))
        return false;
    return finish(tx);
}

bool PersonnelStore::deleteOrg(const QString &id, const QString &nodeText, const QString &winFlag) {
    error_.clear();
    if (id.isEmpty()) {
        error_ = u"没有组织编号"_s;
        return false;
    }
    // The queries before the transaction: leaving early rolls back first, and a server refuses to
    // free a prepared statement inside an aborted transaction.
    QSqlQuery lg = dm_.storeQuery();
    QSqlQuery tree = dm_.storeQuery();
    QSqlQuery heads = dm_.storeQuery();
    QSqlQuery intros = dm_.storeQuery();
    QSqlQuery staff = dm_.storeQuery();
    QSqlQuery orgs = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    // The subtree is read once, in the transaction of the deletes, and every delete works on it.
    if (!dm_.run(tree, kSubtree + u"SELECT OrgID FROM sub"_s, {id}, &error_))
        return false;
    QVariantList gone;
    while (tree.next())
        gone << tree.value(0);
    tree.finish();
    // One log row covers the whole subtree and is written before any delete.
    if (!dm_.run(lg, kLogInsert, logValues(dm_, u"删除"_s, winFlag, u"删除组织"_s + nodeText), &error_))
        return false;
    // IDs go in chunks of kIdsPerStatement: 1200 organisations take three rounds of 500, 500 and
    // 200, each binding one placeholder per ID.
    for (qsizetype from = 0; from < gone.size(); from += kIdsPerStatement) {
        const QVariantList chunk = gone.mid(from, kIdsPerStatement);
        const QString in = u" IN ("_s + marks(chunk.size()) + u')';
        // `people` finds the staff through tabMan by organisation, so the statements that use it
        // must run before the staff rows are deleted, when it would match no one. The
        // recommendation delete binds the chunk twice, once for each IN list.
        const QString people = u" IN (SELECT ManID FROM tabMan WHERE OrgID"_s + in + u')';
        // Nothing may name a removed person afterwards: heads elsewhere are cleared, and the
        // recommendations of or by them go.
        if (!dm_.run(heads, u"UPDATE tabOrg SET MangerID = '' WHERE MangerID"_s + people, chunk, &error_) ||
            !dm_.run(intros, u"DELETE FROM TabIntro WHERE IntroID"_s + people + u" OR IntroedID"_s + people,
                     chunk + chunk, &error_) ||
            !dm_.run(staff, u"DELETE FROM tabMan WHERE OrgID"_s + in, chunk, &error_) ||
            !dm_.run(orgs, u"DELETE FROM tabOrg WHERE OrgID"_s + in, chunk, &error_))
            return false;
    }
    return finish(tx);
}

// ---- staff ------------------------------------------------------------------------------------

bool PersonnelStore::newPersonCode(const QString &orgId, QString *code) {
    // Raises the counter outside any transaction opened here, so each call uses up a number even
    // if the code is never saved; three digits, as addPerson gives.
    error_.clear();
    int counter = 0;
    if (!raiseCounter(orgId, &counter, nullptr))
        return false;
    *code = childCode(orgId, counter, 3);
    return true;
}

// Works like addOrg: the counter is raised inside the transaction, the code takes a three-digit
// suffix, and the new row gets zero pay amounts in the form Money::toVariant gives.
bool PersonnelStore::addPerson(const QString &orgId, int age, int sex, int learn, int typeId,
                               const QString &winFlag, PersonRecord *created) {
    error_.clear();
    QSqlQuery ins = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    QSqlQuery org = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    int counter = 0;
    if (!raiseCounter(orgId, &counter, nullptr))
        return false;
    PersonRecord p;
    p.id = childCode(orgId, counter, 3);
    p.orgId = orgId;
    p.name = u"新员工"_s;
    p.age = age;
    p.sex = sex;
    p.learn = learn;
    p.typeId = typeId;
    const QVariant zero = Money::toVariant(0, &dm_);
    if (!dm_.run(
            ins,
            u"INSERT INTO tabMan (ManID, OrgID, ManName, Age, Sex, Learn, CardNo, Address, ZIP, Tel, Remark, "
            "TypeID, Barcode, basePay, PrizePay, otherPay, Tolpay, pPath, jobs) "
            "VALUES (?, ?, ?, ?, ?, ?, '', '', '', '', '', ?, '', ?, ?, ?, ?, '', '')"_s,
            {p.id, orgId, p.name, age, sex, learn, typeId, zero, zero, zero, zero}, &error_) ||
        !dm_.run(lg, kLogInsert, logValues(dm_, u"新增"_s, winFlag, u"新增人员新员工"_s), &error_) ||
        !dm_.run(org, u"SELECT OrgName FROM tabOrg WHERE OrgID = ?"_s, {orgId}, &error_))
        return false;
    // The organisation name is read in the same transaction only to fill the returned record; a
    // missing row leaves it empty.
    if (org.next())
        p.orgName = text(org, 0);
    org.finish();
    if (!finish(tx))
        return false;
    *created = p;
    return true;
}

// The organisation code is trimmed and pay is read through Money::fromVariant; the picture bytes
// come along, while personPicture reads only the picture.
bool PersonnelStore::loadPerson(const QString &id, PersonRecord *out) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(
            q,
            u"SELECT m.ManID, m.OrgID, o.OrgName, m.ManName, m.Age, m.Sex, m.Learn, m.CardNo, m.Address, "
            "m.ZIP, m.Tel, m.Remark, m.TypeID, m.Barcode, m.basePay, m.PrizePay, m.otherPay, m.Tolpay, "
            "m.pPath, m.pImage, m.jobs FROM tabMan m LEFT JOIN tabOrg o ON o.OrgID = m.OrgID "
            "WHERE m.ManID = ?"_s,
            {id}, &error_) ||
        !q.next())
        return false;
    PersonRecord p;
    p.id = text(q, 0);
    p.orgId = text(q, 1).trimmed();
    p.orgName = text(q, 2);
    p.name = text(q, 3);
    p.age = q.value(4).toInt();
    p.sex = q.value(5).toInt();
    p.learn = q.value(6).toInt();
    p.cardNo = text(q, 7);
    p.address = text(q, 8);
    p.zip = text(q, 9);
    p.tel = text(q, 10);
    p.remark = text(q, 11);
    p.typeId = q.value(12).toInt();
    p.barcode = text(q, 13);
    p.basePay = Money::fromVariant(q.value(14));
    p.prizePay = Money::fromVariant(q.value(15));
    p.otherPay = Money::fromVariant(q.value(16));
    p.tolPay = Money::fromVariant(q.value(17));
    p.picturePath = text(q, 18);
    p.picture = q.value(19).toByteArray();
    p.jobs = text(q, 20);
    *out = p;
    return true;
}

// True with the stored bytes, and the path only when asked for, even when both are empty; false
// when the statement fails or no person has the ID.
bool PersonnelStore::personPicture(const QString &id, QByteArray *bytes, QString *path) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT pImage, pPath FROM tabMan WHERE ManID = ?"_s, {id}, &error_) || !q.next())
        return false;
    *bytes = q.value(0).toByteArray();
    if (path)
        *path = text(q, 1);
    return true;
}

// Checks in a fixed order and stops at the first failure, with *message set: barcode present, then
// the code only when it differs from previousId, then barcode uniqueness only when it differs from
// rememberedBarcode, then the three pay texts. None means passed, or that a lookup failed with
// error() set.
PersonnelStore::Check PersonnelStore::check(const PersonRecord &p, const QString &previousId,
                                            const QString &rememberedBarcode, const QStringList &payTexts,
                                            QString *message) {
    error_.clear();
    if (p.barcode.trimmed().isEmpty()) {
        *message = u"人员条码不能为空，请重新输入！"_s;
        return Check::Barcode;
    }
    if (p.id != previousId) {
        // orgId "001" with id "001012" leaves tail "012", which is accepted; "00112" leaves "12",
        // only two digits, which is refused.
        const QString tail = p.id.startsWith(p.orgId) ? p.id.mid(p.orgId.size()) : QString();
        if (p.orgId.isEmpty() || !p.id.startsWith(p.orgId) || tail.size() != 3 ||
            !sharedkit::IsInteger(kit::Gbk::encode(tail), true)) {
            *message = u"无效的人员编号！"_s;
            return Check::Code;
        }
        QSqlQuery q = dm_.storeQuery();
        if (!dm_.run(q, u"SELECT COUNT(*) FROM tabMan WHERE ManID = ?"_s, {p.id}, &error_))
            return Check::None;
        const bool used = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (used) {
            *message = u"人员有重复编号，请重新输入！"_s;
            return Check::Code;
        }
    }
    if (p.barcode != rememberedBarcode) {
        QSqlQuery q = dm_.storeQuery();
        // The person's own row, under previousId, does not count as a duplicate.
        if (!dm_.run(q, u"SELECT COUNT(*) FROM tabMan WHERE Barcode = ? AND ManID <> ?"_s,
                     {p.barcode, previousId}, &error_))
            return Check::None;
        const bool used = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (used) {
            *message = u"人员有重复条码，请重新输入！"_s;
            return Check::Barcode;
        }
    }
    // pays, texts and payTexts run in parallel by index; a missing pay text reads as empty and
    // fails.
    static const Check pays[] = {Check::BasePay, Check::PrizePay, Check::OtherPay};
    static const char16_t *texts[] = {u"无效的基本工资!", u"无效的奖金!", u"无效的岗位津贴!"};
    for (int i = 0; i < 3; ++i) {
        qint64 v = 0;
        if (!parsePay(payTexts.value(i), &v)) {
            *message = QString::fromUtf16(texts[i]);
            return pays[i];
        }
    }
    return Check::None;
}

// ManID itself may change: the row is found by previousId and given p.id. Picture columns are
// written only when a picture was chosen, so an unchanged picture is not sent back.
bool PersonnelStore::savePerson(const QString &previousId, const PersonRecord &p, bool pictureChosen,
                                const QString &winFlag) {
    error_.clear();
    QSqlQuery up = dm_.storeQuery();
    QSqlQuery head = dm_.storeQuery();
    QSqlQuery intro1 = dm_.storeQuery();
    QSqlQuery intro2 = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    auto v = [](const QString &s) { return s.isNull() ? u""_s : s; };
    QString sql =
        u"UPDATE tabMan SET ManID = ?, ManName = ?, Age = ?, Sex = ?, Learn = ?, Address = ?, CardNo = ?, "
        "Tel = ?, ZIP = ?, jobs = ?, TypeID = ?, Remark = ?, Barcode = ?, basePay = ?, PrizePay = ?, "
        "otherPay = ?, Tolpay = ?"_s;
    QVariantList values = {p.id,
                           v(p.name),
                           p.age,
                           p.sex,
                           p.learn,
                           v(p.address),
                           v(p.cardNo),
                           v(p.tel),
                           v(p.zip),
                           v(p.jobs),
                           p.typeId,
                           v(p.remark),
                           v(p.barcode),
                           Money::toVariant(p.basePay, &dm_),
                           Money::toVariant(p.prizePay, &dm_),
                           Money::toVariant(p.otherPay, &dm_),
                           Money::toVariant(p.tolPay, &dm_)};
    if (pictureChosen) {
        sql += u", pPath = ?, pImage = ?"_s;
        values << v(p.picturePath) << p.picture;
    }
    sql += u" WHERE ManID = ?"_s;
    values << previousId;
    if (!dm_.run(up, sql, values, &error_))
        return false;
    // No row matched, so the person was removed meanwhile.
    if (up.numRowsAffected() == 0) {
        error_ = u"人员 %1 已不存在"_s.arg(previousId);
        return false;
    }
    // A new code follows the person where other rows name it: as head of an organisation and in
    // the recommendations.
    if (p.id != previousId && (!dm_.run(head, u"UPDATE tabOrg SET MangerID = ? WHERE MangerID = ?"_s,
                                        {p.id, previousId}, &error_) ||
                               !dm_.run(intro1, u"UPDATE TabIntro SET IntroID = ? WHERE IntroID = ?"_s,
                                        {p.id, previousId}, &error_) ||
                               !dm_.run(intro2, u"UPDATE TabIntro SET IntroedID = ? WHERE IntroedID = ?"_s,
                                        {p.id, previousId}, &error_)))
        return false;
    // The remark carries the name as saved, whether or not it changed.
    if (!dm_.run(lg, kLogInsert, logValues(dm_, u"修改"_s, winFlag, u"人员名称改成"_s + p.name), &error_))
        return false;
    return finish(tx);
}

// The log row is written first and every statement runs in one transaction, so the person and
// every reference go together or nothing changes.
bool PersonnelStore::deletePerson(const QString &id, const QString &nodeText, const QString &winFlag) {
    error_.clear();
    QSqlQuery lg = dm_.storeQuery();
    QSqlQuery head = dm_.storeQuery();
    QSqlQuery intros = dm_.storeQuery();
    QSqlQuery del = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!begin(tx))
        return false;
    // Nothing may name the person afterwards: as head the organisation is left without one, and
    // the recommendations of or by the person go.
    if (!dm_.run(lg, kLogInsert, logValues(dm_, u"删除"_s, winFlag, u"删除人员"_s + nodeText), &error_) ||
        !dm_.run(head, u"UPDATE tabOrg SET MangerID = '' WHERE MangerID = ?"_s, {id}, &error_) ||
        !dm_.run(intros, u"DELETE FROM TabIntro WHERE IntroID = ? OR IntroedID = ?"_s, {id, id}, &error_) ||
        !dm_.run(del, u"DELETE FROM tabMan WHERE ManID = ?"_s, {id}, &error_))
        return false;
    return finish(tx);
}

// Only types above 0, as (TypeID, MyCode) pairs in TypeID order.
bool PersonnelStore::categories(QList<QPair<int, QString>> *out) {
    out->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT TypeID, MyCode FROM TabRule WHERE TypeID > 0 ORDER BY TypeID"_s, {}, &error_))
        return false;
    while (q.next())
        out->append({q.value(0).toInt(), text(q, 1)});
    return true;
}

// ---- the query page ---------------------------------------------------------------------------

bool PersonnelStore::maxGrade(int *grade) {
    // An empty table gives MAX = NULL, which reads as 0, the same as no row.
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT MAX(GradeNo) FROM tabOrg"_s, {}, &error_))
        return false;
    *grade = q.next() ? q.value(0).toInt() : 0;
    return true;
}

// `where` goes into the statement as text and `values` bind its placeholders; rows come in code
// order.
bool PersonnelStore::orgRows(const QString &where, const QVariantList &values, PersonnelRows *out) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, kOrgColumns + u" WHERE "_s + where + u" ORDER BY o.OrgID"_s, values, &error_))
        return false;
    readRows(q, out);
    return true;
}

bool PersonnelStore::orgsOfGrade(int grade, PersonnelRows *out) {
    return orgRows(u"o.GradeNo = ?"_s, {grade}, out);
}

// A search that is not exact matches every code that begins with `code`: "001" would find "001",
// "00101" and "00102".
bool PersonnelStore::orgsByCode(const QString &code, bool exact, PersonnelRows *out) {
    if (exact)
        return orgRows(u"o.OrgID = ?"_s, {code}, out);
    return orgRows(u"substr(o.OrgID, 1, ?) = ?"_s, {int(code.size()), code}, out);
}

// Sex (column 6) and Learn (column 7) are replaced by their display texts; a NULL becomes an empty
// value, and an unknown Learn index shows as empty.
bool PersonnelStore::staffRows(const QString &orgId, PersonnelRows *out) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(
            q,
            u"SELECT m.ManID, m.ManName, m.Barcode, o.OrgName, m.Tolpay, m.Age, m.Sex, m.Learn, m.CardNo, "
            "m.Tel, m.ZIP, m.Address, m.jobs, m.Remark FROM tabMan m LEFT JOIN tabOrg o ON o.OrgID = m.OrgID "
            "WHERE m.OrgID = ? ORDER BY m.ManID"_s,
            {orgId}, &error_))
        return false;
    readRows(q, out);
    const QStringList learn = educations();
    for (QVariantList &row : out->rows) {
        row[6] = row[6].isNull() ? QString() : sexText(row[6].toInt());
        row[7] = row[7].isNull() ? QString() : learn.value(row[7].toInt());
    }
    return true;
}

// Every person as (ManID, ManName), in code order.
bool PersonnelStore::staffPicks(QList<QPair<QString, QString>> *out) {
    out->clear();
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT ManID, ManName FROM tabMan ORDER BY ManID ASC"_s, {}, &error_))
        return false;
    while (q.next())
        out->append({text(q, 0), text(q, 1)});
    return true;
}

// ---- recommendations --------------------------------------------------------------------------

bool IntroStore::list(PersonnelRows *out) {
    // Each name comes from a subselect and is NULL when no person has the code; the date (column
    // 5) becomes display text through TdmPublic::dateText.
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q,
                 u"SELECT TabIntro.ID, TabIntro.IntroID, (SELECT TabMan.ManName FROM TabMan WHERE "
                 u"TabIntro.IntroID "
                 "= TabMan.ManID) AS ManName, TabIntro.IntroedID, (SELECT TabMan.ManName FROM TabMan WHERE "
                 "TabIntro.IntroedID = TabMan.ManID) AS IntroMan, TabIntro.IntrTime, TabIntro.Remark FROM "
                 "TabIntro "
                 "ORDER BY TabIntro.ID"_s,
                 {}, &error_))
        return false;
    readRows(q, out);
    for (QVariantList &row : out->rows)
        row[5] = TdmPublic::dateText(row[5]);
    return true;
}

// Reuses logValues for the first five columns and swaps the empty remark for introId, so the
// database builds the remark from "推荐人" and the person's current name; an unknown ID leaves only
// the prefix.
bool IntroStore::logged(const QString &operType, const QString &introId, const QString &winFlag,
                        QSqlQuery &q) {
    QVariantList values = logValues(dm_, operType, winFlag, QString());
    values.removeLast();
    values << introId;
    return dm_.run(
        q,
        u"INSERT INTO TabOperRecord (ManID, OperDate, IpAddress, OperType, WinFlag, Remark) "
        "SELECT ?, ?, ?, ?, ?, '推荐人' || COALESCE((SELECT ManName FROM tabMan WHERE ManID = ?), '')"_s,
        values, &error_);
}

// RETURNING ID hands back the new row's ID, or 0 if no row came. The insert's result is finished
// before the log statement runs, and *id is set only after the commit.
bool IntroStore::add(const Intro &intro, const QString &winFlag, int *id) {
    error_.clear();
    QSqlQuery ins = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!tx.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (!dm_.run(
            ins,
            u"INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES (?, ?, ?, ?) RETURNING ID"_s,
            {intro.introId, intro.introedId, intro.time.toString(u"yyyy-MM-dd"_s),
             intro.remark.isNull() ? u""_s : intro.remark},
            &error_))
        return false;
    const int newId = ins.next() ? ins.value(0).toInt() : 0;
    ins.finish();
    if (!logged(u"增加"_s, intro.introId, winFlag, lg))
        return false;
    if (!tx.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (id)
        *id = newId;
    return true;
}

// The log names the recommender given in `intro`, looked up by the database.
bool IntroStore::update(const Intro &intro, const QString &winFlag) {
    error_.clear();
    QSqlQuery up = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!tx.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (!dm_.run(up,
                 u"UPDATE TabIntro SET IntroID = ?, IntroedID = ?, IntrTime = ?, Remark = ? WHERE ID = ?"_s,
                 {intro.introId, intro.introedId, intro.time.toString(u"yyyy-MM-dd"_s),
                  intro.remark.isNull() ? u""_s : intro.remark, intro.id},
                 &error_) ||
        !logged(u"修改"_s, intro.introId, winFlag, lg))
        return false;
    if (!tx.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    return true;
}

// The recommender is read before the delete so the log can still name the person; an ID with no
// row logs with an empty name.
bool IntroStore::remove(int id, const QString &winFlag) {
    error_.clear();
    QSqlQuery who = dm_.storeQuery();
    QSqlQuery del = dm_.storeQuery();
    QSqlQuery lg = dm_.storeQuery();
    SaveTransaction tx(&dm_);
    if (!tx.started()) {
        error_ = transactionError(dm_);
        return false;
    }
    if (!dm_.run(who, u"SELECT IntroID FROM TabIntro WHERE ID = ?"_s, {id}, &error_))
        return false;
    const QString introId = who.next() ? who.value(0).toString() : QString();
    who.finish();
    if (!logged(u"删除"_s, introId, winFlag, lg) ||
        !dm_.run(del, u"DELETE FROM TabIntro WHERE ID = ?"_s, {id}, &error_))
        return false;
    if (!tx.commit()) {
        error_ = transactionError(dm_);
        return false;
    }
    return true;
}

// An unknown ID gives true with an empty name; false only when the statement fails.
bool IntroStore::personName(const QString &manId, QString *name) {
    error_.clear();
    QSqlQuery q = dm_.storeQuery();
    if (!dm_.run(q, u"SELECT ManName FROM tabMan WHERE ManID = ?"_s, {manId}, &error_))
        return false;
    *name = q.next() ? q.value(0).toString() : QString();
    return true;
}
