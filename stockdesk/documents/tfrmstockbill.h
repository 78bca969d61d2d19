#pragma once

#include "billprintdata.h"
#include "documentopener.h"
#include "handover.h"
#include "mdiwindow.h"
#include "picklists.h"
#include "repairrecordsub.h"
#include "stockbillmodel.h"
#include "stockbillstore.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <functional>

class BillCard;
class ListGrid;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class ScanField;
class QTabWidget;
class QToolButton;
struct GridColumn;

// The window every stock document shares: toolbar, header card, the line grid tlSaleItem and
// the quantity grid tlNumItem, and the life cycle of a document (new, hand-over, load, browse
// with 向前/向后, change test, save, reset, delete, print, close). The document itself (lines,
// quantity table, snapshot, print data) is a StockBillModel and its statements a StockBillStore;
// the window holds the widgets and decides what the user sees. A subclass gives its captions,
// its hand-over check and its template.
class TfrmStockBill : public MdiWindow, public BarcodeReceiver, public DocumentOpener {
    Q_OBJECT
public:
    // How one window differs from the others.
    struct Settings {
        StockBillStore::Kind kind = StockBillStore::StockIn;
        QString caption; // "商品入库单"
        QString title;   // "商 品 入 库 单"
        QString clientLabel, numberLabel, dateLabel, personLabel;
        PickLists::ClientKind clientKind = PickLists::ClientKind::Supplier; // the client pick box
        QString templateName;                                               // "DB/采购入库单.frf"
        QStringList lineCaptions;                                           // the nine columns of tlSaleItem
        bool multiSelect = true;
        bool browseButton = false;
        QString deleteLineTip; // "删除明细" or empty
        // The production requisition and return differ in these.
        QString saveTip = QStringLiteral("确认物料入库单(Ctrl+S)");
        QString resetTip = QStringLiteral("重置物料入库单(Ctrl+Z)");
        QString deleteTip = QStringLiteral("删除物料入库单(DEL)");
        bool deleteLineButton = true; // ToolButton4; the customer order has none
        bool clientLists = true;      // client and person pick boxes filled
        bool productionLines = false; // the line grid of StockBillModel::Layout::Production
        // One a caption; room for a whole product name such as "涤纶低弹丝线轴 150D/48F 本白" on the
        // first screen.
        QList<int> lineWidths = {130, 80, 220, 100, 50, 60, 80, 70, 90};
        int hiddenLineColumn = 1; // -1: every column shows
        bool quantityTab = false; // "数量表 " shown
        QString quantityCaption = QStringLiteral("入库数量");
        // What a document without warehouse or person leaves out (the customer order).
        bool placeBox = true;
        bool personBox = true;
        int titlePixelSize = 16;
        QString titleFamily; // empty: the window's own
    };

    ~TfrmStockBill() override;

    // Hand-over (deliverBarcodes): the warehouse of the hand-over is selected, every barcode is
    // offered to the kind's check, the end shows the lines and the refusals.
    void BeginHandOver(HandOver &handOver) override;
    void EndHandOver(HandOver &handOver) override;
    QWidget *receiverWindow() override { return this; }
    // Loads the saved document with that header ID without asking; true when found.
    bool OpenBill(const QString &id);
    // A journal's 定位: unsaved work is asked about as on closing (是 saves, 否 gives it up, 取消
    // keeps it and opens nothing), then the document is loaded; a document that is gone is said.
    bool openDocument(const QString &id) override;
    QWidget *documentWindow() override { return this; }
    // A document kind with statements of its own (the customer order, the production documents)
    // replaces the life-cycle steps below; the toolbar, the browse buttons and closing call them.
    virtual void NewBill();

    // The toolbar commands.
    virtual bool saveBill();   // tbOk; true when the document was saved
    virtual void resetBill();  // tbRetry
    virtual void deleteBill(); // tbCancle
    void priorBill();          // tbPrior
    void nextBill();           // tbNext
    void deleteLine();         // ToolButton4
    void printBill();          // tbPreview

    virtual bool isChanged() const;
    // Asks whether to save a changed document; false: do not go on (it was reset).
    bool AskSave();
    // Before the window closes. Closing the window itself asks as AskSave does, except that a save
    // that was refused keeps the window open. Quitting the program: 是 saves (refused: the program
    // stays open), 否 gives the handed-over barcodes back and lets it end, 取消 keeps everything.
    bool maybeSave(Closing why) override;

    bool isNewBill() const { return newBill_; }
    QString currentId() const { return currentId_; }
    QString chosenClientId() const { return chosenClientId_; }
    const StockBillModel &model() const { return model_; }
    const QList<RepairRecordsub> &lines() const { return model_.lines(); }
    const QList<RepairRecordsub> &quantityTable() const { return model_.quantities(); }
    QString statusText() const;
    QStringList placeIds() const { return placeIds_; }
    QStringList clientIds() const { return clientIds_; }
    const Settings &settings() const { return settings_; }

    // The template file in the program folder and what it is answered with.
    QString templatePath() const;
    virtual BillPrintData printData() const;

    // A barcode without blanks and control characters at either end.
    static QString cleanBarcode(const QString &text);

    // The scanner's field above the lines; it has the focus when the window opens.
    ScanField *scanField() const { return scan_; }
    ListGrid *tlSaleItem() const { return tlSaleItem_; }
    ListGrid *tlNumItem() const { return tlNumItem_; }
    QComboBox *clientBox() const { return ClientName_; }
    QLineEdit *numberBox() const { return BillEdtNo_; }
    QDateEdit *dateBox() const { return dateNo_; }
    QComboBox *placeBox() const { return comboPlace_; }
    QComboBox *personBox() const { return edtGiveIt_; }
    QLineEdit *makerBox() const { return edtGetIt_; }
    QLineEdit *remarkBox() const { return edtRemark_; }
    QLineEdit *contractBox() const { return edtContractNo_; }
    QLineEdit *testNoBox() const { return edtTestNo_; }
    QToolButton *button(const QString &name) const { return toolButton(name); }
    // The logged-in account (the maker of a new document).
    QString currentAcct() const;

protected:
    TfrmStockBill(const Settings &settings, const WindowContext &context, QWidget *parent);
    // Runs the start of a window: lists, current ID, a new document.
    void initWindow();

    // The window's own check of distinct barcodes, one result each in order.
    using Check = std::function<QList<StockBillStore::Check>(const QStringList &barcodes)>;
    // The common steps of AcceptBarcodes around the window's own check: the whole batch is
    // checked at once, then each barcode in order is handled as a single scan would be (blanks
    // and barcodes already in the document skipped, a refusal for each refused occurrence).
    void offerBarcodes(const QStringList &barcodes, HandOver &handOver, const Check &check);

    // Before barcodes go into the window: a loaded document gives way to a new one, and when it
    // was changed the user is asked first (是 saves, 否 drops the changes, 取消 keeps it). False:
    // the document stays and every barcode is refused (handed over from a list, they go back to
    // the import table); the answer holds until the hand-over ends.
    bool startNewForBarcodes(const QStringList &barcodes, HandOver &handOver);
    // Ends what startNewForBarcodes() decided, for a kind whose EndHandOver does not call ours.
    void forgetLoadedAnswer() { keepLoaded_ = false; }

    // Browse (stock-in only).
    virtual void browseSelected() {}

    // What a kind of document does its own way; the defaults are the stock-in's and stock-out's.
    // The header card's fields, laid out once when the window starts.
    virtual void layoutCard(QGridLayout *fields);
    // The header fields of a new document (NewBill).
    virtual void clearHeader();
    // Reads the header into the fields and the saved lines; false when there is no such document.
    virtual bool readBill(StockBillStore::Seek seek, const QString &id, QString *docId,
                          QList<RepairRecordsub> *lines);
    // The header as the fields show it (change test, print, save).
    virtual BillHeader currentHeader() const;
    // The ID the window starts from: the largest of its kind plus one.
    virtual QString firstBillId();

    // For the kinds' own save and delete.
    QWidget *cardWidget() const;
    QLabel *addCardLabel(QGridLayout *fields, const QString &text, int row, int col);
    bool reloadBill() { return loadBill(StockBillStore::Seek::ById, currentId_); }

    StockBillStore &store() { return store_; }
    void windowClosing() override;
    void showEvent(QShowEvent *event) override;

    // Loads a saved document (by ID, or the nearest before or after `id`); true when found.
    virtual bool loadBill(StockBillStore::Seek seek, const QString &id);
    // For a kind that loads and saves on its own.
    void setNewBill(bool isNew) { newBill_ = isNew; }
    void setCurrentId(const QString &id) { currentId_ = id; }
    void setStatus(const QString &text);
    void setBrowseEnabled(bool prior, bool next);
    // The saved document is gone (another workstation deleted it): the window keeps the card and
    // every line, now unsaved, as a new document.
    void keepAsNew();

private:
    // Tells the user why a delete did not go through; true when it did.
    bool deleteDone(StockBillStore::Outcome outcome, const QString &refusal);

    void buildUi();
    void loadLists();
    // The pick lists read again, each box keeping what it shows (see initWindow).
    void refreshLists();
    QList<GridColumn> lineGridColumns() const;
    QList<GridColumn> quantityGridColumns() const;
    void moveTo(StockBillStore::Seek seek);
    void redrawLines();
    // After a single scan: only the lines added since the grid was filled are appended, and the
    // quantity table's rows they touch updated.
    void showNewLines();
    void rebuildQuantities();
    void takeSnapshot();
    void clientLookup();
    void giveBackToImport();

    Settings settings_;
    StockBillStore store_;

    bool newBill_ = true;
    QString currentId_ = QStringLiteral("0");
    QString chosenClientId_;
    QStringList clientIds_;
    QStringList placeIds_;
    StockBillModel model_;

    BillCard *card_ = nullptr;
    QComboBox *ClientName_ = nullptr;
    QLineEdit *BillEdtNo_ = nullptr;
    QDateEdit *dateNo_ = nullptr;
    QComboBox *comboPlace_ = nullptr;
    QComboBox *edtGiveIt_ = nullptr;
    QLineEdit *edtGetIt_ = nullptr;
    QLineEdit *edtRemark_ = nullptr;
    QLineEdit *edtContractNo_ = nullptr;
    QLineEdit *edtTestNo_ = nullptr;
    QGridLayout *cardFields_ = nullptr;
    QScrollArea *cardScroll_ = nullptr;
    QWidget *cardHolder_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    ListGrid *tlSaleItem_ = nullptr;
    ListGrid *tlNumItem_ = nullptr;
    QLabel *pnlHint_ = nullptr;
    ScanField *scan_ = nullptr;
    bool scanFocused_ = false;
    bool keepLoaded_ = false; // this hand-over keeps the loaded document (startNewForBarcodes)
    QToolButton *tbPrior_ = nullptr;
    QToolButton *tbNext_ = nullptr;
};
