#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class TdmPublic;

// One supplier, warehouse or client as the basic-data editor shows it. Suppliers and clients
// are rows of tabClient (CSFlag 1 and 0), warehouses rows of tabPlace.
struct BaseRecord {
    int id = 0; // 0: not saved yet
    // Supplier: ClientNO, ClientName, AccountNo. Warehouse: PlaceNo, PlaceName, Fax.
    // Client: ClientNO, ClientName, ClGrdID (the client's barcode).
    QString number;
    QString name;
    QString barcode;
    QString remark;

    // Clients only.
    qint64 creditDegree = 0; // ten-thousandths
    QString manName;
    QString phone;
    QString fax;
    QString mobile; // shown as 电子信箱
    QString impInfo;
    QString accountNo;
    QString dutiesNo;
    QString address;
    QString commerce;
    int typeId = -1; // position in the client-type list, -1 for none
    int classId = 0; // the client's category (tabCltType.id); 0 for none
};

// The single-record statements of suppliers, warehouses and clients: load, the checks before a
// save, insert, update, and the delete of a supplier or warehouse that nothing uses. A failed
// statement returns false with the engine's text in error(); nothing is shown.
class BaseRecordStore {
public:
    enum class Kind { Supplier, Warehouse, Client };
    // Why a save is refused, in the order the checks run.
    enum class Refusal {
        None,
        DefaultRecord, // client "00000" may not change
        EmptyNumber,
        EmptyName,
        EmptyBarcode, // supplier and warehouse
        DuplicateNumber,
        DuplicateName,
        DuplicateBarcode, // supplier and warehouse
        CheckFailed,      // a look-up failed: error() says why
    };
    // What still uses a supplier or a warehouse, so that it may not be deleted.
    struct Usage {
        int stockIn = 0;      // tabDuctIn Flag 0
        int stockOut = 0;     // tabDuctIn Flag 1
        int requisitions = 0; // tabDuctOut Flag 0 (warehouses)
        int returns = 0;      // tabDuctOut Flag 1 (warehouses)
        int stockRows = 0;    // tabStorage
        QStringList numbers;  // a few document numbers, for the message
        bool inUse() const { return stockIn + stockOut + requisitions + returns + stockRows > 0; }
    };
    enum class Removal { Done, InUse, Failed };

    BaseRecordStore(TdmPublic &dm, Kind kind) : dm_(dm), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The list of kind 0 (suppliers) or 1 (warehouses): ID, 条形码, 编号, 名称, 备注 in ID order.
    // `rows` is left open on the result.
    bool list(QSqlQuery *rows);

    // False when the look-up failed (error() set) or there is no such record (error() empty).
    bool load(int id, BaseRecord *record);

    // The first check a save fails. `loadedNumber`/`loadedName` are what the record had when it
    // was loaded (empty for a new one); the record's own ID never counts as a duplicate.
    Refusal check(const BaseRecord &record, const QString &loadedNumber, const QString &loadedName);
    // The message of a refusal for this kind.
    QString refusalText(Refusal refusal) const;

    // Inserts (record.id 0) or updates the record: one transaction with the operation-log row
    // of a client (WinFlag `winFlag`). A new record gets its ID in `id`. A new client's category
    // is kept from deletion until the save ends; when it is gone the save is refused with
    // categoryGone() true and the refusal in error().
    bool save(const BaseRecord &record, const QString &winFlag, int *id);
    bool categoryGone() const { return categoryGone_; }

    // What uses the supplier or warehouse (documents and stock rows).
    bool usage(int id, Usage *usage);
    // Deletes the supplier or warehouse when nothing uses it; InUse with `usage` filled
    // changes nothing. The row is claimed before the check, so that a document being saved into
    // it meanwhile is counted.
    Removal remove(int id, Usage *usage);
    // The refusal of a delete, naming what uses the record.
    QString inUseText(const Usage &usage) const;

    QString error() const { return error_; }

private:
    bool usageOn(QSqlQuery &query, int id, Usage *usage);
    bool exists(const QString &statement, const QVariantList &params, bool *found);
    void transactionFailed(const QString &what);

    TdmPublic &dm_;
    Kind kind_;
    QString error_;
    bool categoryGone_ = false;
};
