#pragma once

#include "categorylist.h"

#include <QList>
#include <QString>

class QSqlQuery;
class TdmPublic;

// The client categories of tabCltType.
class ClientCategories : public CategoryList {
public:
    explicit ClientCategories(TdmPublic &dm)
        : CategoryList(dm, {QStringLiteral("tabCltType"), QStringLiteral("id"), QStringLiteral("pCltType"),
                            QStringLiteral("CltName")}) {}
};

// The statements of the client window on tabClient (the customers, CSFlag 0) and tabCltType: the
// list, the deletes of clients and of categories with their subtree, and moving clients to a
// category. Nothing a document, an order or a stock row still names is deleted: such a delete
// is refused whole. Nothing is shown here; a refusal or a failure leaves its text in error().
class ClientStore {
public:
    enum class Outcome { Done, Refused, Failed };

    // The client the book starts with; no client delete removes it.
    static constexpr int kBuiltInClient = 2;

    explicit ClientStore(TdmPublic &dm) : dm_(dm) {}

    // The customers of one category (only its own, not those below it), or every customer when
    // `categoryId` is 0 (the root). Fields in this order: ID, ClientNO, ClientName, the category's
    // name, ClGrdID, CreditDegree, AccountRec (0 when empty), ManName, Phone, Fax, Mobile, ImpInfo,
    // AccountNo, DutiesNo, Address, Commerce, Remark. `rows` is left open on the result.
    bool list(int categoryId, QSqlQuery *rows);

    // Deletes the clients with these IDs, all but the built-in one, in one transaction with one
    // "删除" row of the operation log ("删除客户" + `currentName`, WinFlag `winFlag`). Refused when
    // one of them is named by a stock document, an order or a stock row.
    Outcome remove(const QList<int> &ids, const QString &currentName, const QString &winFlag);

    // Deletes a category (never the root), every category below it and the clients of them all,
    // in one transaction with one "删除" log row ("删除分类" + its name). The built-in client stays,
    // without a category. Refused when one of those clients is still named as above; the
    // category tree is read inside the transaction, so that rows another workstation added count.
    Outcome removeCategory(int categoryId, const QString &winFlag);

    // Puts the clients into the category.
    bool moveTo(const QList<int> &ids, int categoryId);

    QString error() const { return error_; }

    // The refusals.
    static QString clientInUseText(const QString &client);
    static QString categoryInUseText(const QString &category, const QString &client);
    static QString rootText() { return QStringLiteral("总分类不能删除！"); }

private:
    // The first of the clients matched by `where` (on tabClient as c) that something still names:
    // its name and category id; false when the look-up failed.
    bool firstInUse(QSqlQuery &q, const QString &where, const QVariantList &params, bool *found,
                    QString *name, int *category);
    bool log(QSqlQuery &q, const QString &winFlag, const QString &remark);
    Outcome failed();

    TdmPublic &dm_;
    QString error_;
};
