#pragma once

#include "handover.h"
#include "mdiwindow.h"
#include "terminalimport.h"

#include <QKeyCombination>
#include <QList>
#include <QStringList>

#include <utility>

class ListGrid;
class ProgramWindow;
class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class ScanField;

// "导入条形码": the holding area for barcodes brought in from the terminal, a text file or the
// loader. Shows every held barcode (those no product has marked as such), marks rows, hands the
// marked ones to a stock-in, stock-out, production requisition or return, deletes them, and checks all held
// barcodes against stock.
class TfrmCopy : public MdiWindow, public BarcodeReceiver {
    Q_OBJECT
public:
    explicit TfrmCopy(const WindowContext &context, QWidget *parent = nullptr);
    ~TfrmCopy() override;

    // Holds one barcode; the list is not refilled (call RefreshList after a batch).
    bool AddBarcode(const QString &text);
    void RefreshList();

    // Barcodes handed back (a document reset gives its barcodes back): held again, list refilled.
    // A single scan from the scan field: held, a barcode held already noted as a duplicate, and
    // only its row appended to the list.
    void BeginHandOver(HandOver &) override {}
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    void EndHandOver(HandOver &handOver) override;
    QWidget *receiverWindow() override { return this; }

    // The commands of the toolbar.
    void importTextFile();
    void exportExcel();
    void printList(bool preview);
    void terminalImport();
    void loaderImport();
    void selectAllOrNone();
    void deleteMarked();
    void handOver(bool stockOut);
    // The documents the marked barcodes can go to.
    enum class Document { StockIn, StockOut, Requisition, Return };
    void handOverTo(Document document);
    void stockCheck();

    // Keeps a delivered file (BARCODE.txt, temp.txt) in the upload archive, reads the barcode column
    // of the archived copy, holds every barcode, refills the list, deletes the file and says so;
    // the file stays when anything failed.
    bool importFile(const QString &path, UploadArchive::Kind kind);

    void toggleMark(int sourceRow);
    bool isMarked(int sourceRow) const;
    // Whether the row's barcode belongs to a product; the others show unregisteredText() as name.
    bool isRegistered(int sourceRow) const;
    // Barcodes of the marked rows, in the order the list shows them.
    QStringList markedBarcodes() const;
    // Waiting for BARCODE.txt, or giving a found one its moment before reading it.
    bool polling() const { return terminal_->polling(); }

    static constexpr int kMarkColumn = 8;
    static constexpr int kNameColumn = 2;
    static QString unregisteredText() { return QStringLiteral("未登记"); }

    QToolBar *toolBar = nullptr;
    QAction *tbRefresh = nullptr;
    QAction *tbTextFile = nullptr;
    QAction *tbExcel = nullptr;
    QAction *tbPreview = nullptr;
    QAction *tbPrint = nullptr;
    QAction *tbImport = nullptr;
    QAction *tbSelect = nullptr;
    QAction *tbDelete = nullptr;
    QAction *tbDuctIn = nullptr;
    QAction *tbDuctOut = nullptr;
    QAction *tbLeadOut = nullptr; // production requisition
    QAction *tbSendOut = nullptr; // production return
    QAction *tbCheck = nullptr;
    QAction *tbLoader = nullptr;
    QLabel *lblPlace = nullptr;
    QComboBox *comboPlace = nullptr;
    ListGrid *grid = nullptr;
    ScanField *scanField = nullptr;      // the scanner's field; focused when the window opens
    QStringList placeIds;                // tabPlace.ID beside each entry of comboPlace
    ProgramWindow *linkWindow = nullptr; // brings scanlink's window to the front

    // What the terminal import waits for, and how long the loader gets.
    static constexpr int kPollMs = TerminalImport::kPollMs;
    static constexpr int kSettleMs = TerminalImport::kSettleMs;
    static constexpr int kLoaderWaitMs = 3000;

protected:
    void windowClosing() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    void loadPlaces();
    bool allMarked() const;
    // The select button's hint says what its next press does.
    void updateSelectHint();

    TerminalImport *terminal_ = nullptr; // scanlink, BARCODE.txt and the poll
    QStringList scanned_;                // held by the scan under way
    bool scanFocused_ = false;
};
