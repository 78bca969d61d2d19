#pragma once

#include "ductoutstore.h"
#include "tfrmstockbill.h"

class QLineEdit;

// What the production requisition (TfrmLeadOut) and the production return (TfrmSendOut) share on
// the stock document window: the header card of tabDuctOut (typed number, project, process,
// keeper, requisitioner or returner, warehouse, maker, remark), the line grid with the supplier,
// the quantity table on its own tab, their saves, deletes and print. Their statements are a
// DuctOutStore's.
class TfrmProductionBill : public TfrmStockBill {
    Q_OBJECT
public:
    bool saveBill() override;
    void deleteBill() override;
    BillPrintData printData() const override;

    // Loads this kind's saved document with that number without asking; true when found.
    bool openBillByNumber(const QString &number);

    DuctOutStore::Kind kind() const { return ductOut_.kind(); }
    QLineEdit *wrkNoBox() const { return edtWrkNo_; }
    QLineEdit *wrkGrpBox() const { return edtWrkGrp_; }
    QLineEdit *getManBox() const { return edtGetMan_; }
    // The maker (制 单 人), edtGiveMan.
    QLineEdit *giveManBox() const { return makerBox(); }

protected:
    TfrmProductionBill(const Settings &settings, DuctOutStore::Kind kind, const QString &getManLabel,
                       const WindowContext &context, QWidget *parent);

    void layoutCard(QGridLayout *fields) override;
    void clearHeader() override;
    bool readBill(StockBillStore::Seek seek, const QString &id, QString *docId,
                  QList<RepairRecordsub> *lines) override;
    BillHeader currentHeader() const override;
    QString firstBillId() override;

    DuctOutStore &ductOut() { return ductOut_; }
    // Shows a failed hand-over lookup, as the data module's box would.
    void showCheckError();

private:
    // The save's checks in the kind's order: the first that fails says so and takes the focus.
    bool checksPass();

    DuctOutStore ductOut_;
    QString getManLabel_;
    QLineEdit *edtWrkNo_ = nullptr;
    QLineEdit *edtWrkGrp_ = nullptr;
    QLineEdit *edtGetMan_ = nullptr;
};
