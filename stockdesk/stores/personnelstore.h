#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class QSqlQuery;
class SaveTransaction;
class TdmPublic;

// One organisation of tabOrg.
struct OrgRecord {
    QString id;
    QString parentId;
    int grade = 0;
    QString name;
    QString headId;
    QString headName;
    QString state;
    QString remark;
};

// One staff member of tabMan, as the person panel shows and saves it. Amounts in ten-thousandths.
struct PersonRecord {
    QString id;
    QString orgId;
    QString orgName;
    QString name;
    int age = 0;
    int sex = 0;
    int learn = 0;
    QString cardNo;
    QString address;
    QString zip; // 重要信息
    QString tel;
    QString remark;
    int typeId = 0;
    QString barcode;
    qint64 basePay = 0;
    qint64 prizePay = 0;
    qint64 otherPay = 0;
    qint64 tolPay = 0;
    QString picturePath;
    QByteArray picture; // empty: none stored
    QString jobs;
};

// Rows for a list: field names and values, ready for ListGrid::setRows.
struct PersonnelRows {
    QStringList fields;
    std::vector<QVariantList> rows;
};

// The organisation tree (tabOrg), its staff (tabMan) and the staff categories (TabRule). New
// codes come from the parent organisation's ChdNum, one counter for child organisations and staff:
// an organisation's code is the parent's plus two digits, a person's the organisation's plus three.
// Every change is one transaction with its operation-log row. Nothing is shown: a failed statement
// returns false with the engine's text in error().
class PersonnelStore {
public:
    struct Node {
        QString id;
        QString parentId; // blanks removed
        QString name;
    };
    // The person panel's checks, in the order they run.
    enum class Check { None, Barcode, Code, BasePay, PrizePay, OtherPay };

    explicit PersonnelStore(TdmPublic &dm) : dm_(dm) {}

    // Every organisation in code order; the first is the root.
    bool organisations(QList<Node> *out);
    // Code and name of every staff member of the organisation, in code order.
    bool staffOf(const QString &orgId, QList<QPair<QString, QString>> *out);
    // False also when the row is gone (error() empty then).
    bool loadOrg(const QString &id, OrgRecord *out);
    // "name(code)" of every staff member of the organisation and of the organisations below it,
    // except `except`.
    bool headCandidates(const QString &orgId, const QString &except, QStringList *out);

    // A child organisation "新部门" under `parentId`, with `state` as its 所在地.
    bool addOrg(const QString &parentId, const QString &state, const QString &winFlag, OrgRecord *created);
    bool saveOrg(const OrgRecord &org, const QString &winFlag);
    // The organisation with every organisation below it (by parent, never by code prefix) and
    // the staff of them all, in one transaction. Heads and recommendations naming a removed person
    // are cleared: MangerID is left blank, the TabIntro rows go.
    bool deleteOrg(const QString &id, const QString &nodeText, const QString &winFlag);

    // A staff member "新员工" under `orgId` with the age, sex, education and category given.
    bool addPerson(const QString &orgId, int age, int sex, int learn, int typeId, const QString &winFlag,
                   PersonRecord *created);
    // A fresh person code of the organisation (its counter raised by one).
    bool newPersonCode(const QString &orgId, QString *code);
    bool loadPerson(const QString &id, PersonRecord *out);
    // The first check that fails with its message; Check::None when the person may be saved.
    // `previousId` is the code the row has, `rememberedBarcode` the barcode it was loaded with, and
    // the pay texts are the boxes as typed. A failed look-up returns Check::None with error() set.
    Check check(const PersonRecord &person, const QString &previousId, const QString &rememberedBarcode,
                const QStringList &payTexts, QString *message);
    // Updates the row of `previousId`; with `pictureChosen` the photograph and its path too. One
    // transaction with the log row "修改" "人员名称改成<name>".
    bool savePerson(const QString &previousId, const PersonRecord &person, bool pictureChosen,
                    const QString &winFlag);
    // Deletes the person, leaves blank the MangerID of an organisation the person heads and
    // deletes the recommendations of or by the person, in one transaction.
    bool deletePerson(const QString &id, const QString &nodeText, const QString &winFlag);
    bool personPicture(const QString &id, QByteArray *bytes, QString *path);

    // Staff categories: TypeID and name of the TabRule rows with TypeID > 0, by TypeID.
    bool categories(QList<QPair<int, QString>> *out);

    // The query page.
    bool maxGrade(int *grade);
    bool orgsOfGrade(int grade, PersonnelRows *out);
    bool orgsByCode(const QString &code, bool exact, PersonnelRows *out);
    // Staff of one organisation with 性别 and 学历 as texts.
    bool staffRows(const QString &orgId, PersonnelRows *out);
    // ManID, ManName of every staff member in code order (the pick list).
    bool staffPicks(QList<QPair<QString, QString>> *out);

    // A pay box as typed: a non-negative number (Isnumeric), read exactly.
    static bool parsePay(const QString &typed, qint64 *tenThousandths);
    static QStringList educations();
    static QString sexText(int sex);
    // Code + counter padded with zeros to `width`.
    static QString childCode(const QString &parent, int counter, int width);

    QString error() const { return error_; }

private:
    bool raiseCounter(const QString &orgId, int *counter, int *grade);
    bool orgRows(const QString &where, const QVariantList &values, PersonnelRows *out);
    bool begin(SaveTransaction &tx);
    bool finish(SaveTransaction &tx);
    bool log(const QString &operType, const QString &winFlag, const QString &remark);

    TdmPublic &dm_;
    QString error_;
};

// Recommendations between staff members (TabIntro).
class IntroStore {
public:
    struct Intro {
        int id = 0;
        QString introId;
        QString introName;
        QString introedId;
        QString introedName;
        QDate time;
        QString remark;
    };

    explicit IntroStore(TdmPublic &dm) : dm_(dm) {}

    // ID, IntroID, ManName, IntroedID, IntroMan, IntrTime, Remark.
    bool list(PersonnelRows *out);
    // The row's ID in `id`. Log "增加" "推荐人<name of the recommender>".
    bool add(const Intro &intro, const QString &winFlag, int *id = nullptr);
    bool update(const Intro &intro, const QString &winFlag);
    bool remove(int id, const QString &winFlag);
    bool personName(const QString &manId, QString *name);

    QString error() const { return error_; }

private:
    bool logged(const QString &operType, const QString &introId, const QString &winFlag, QSqlQuery &q);

    TdmPublic &dm_;
    QString error_;
};
