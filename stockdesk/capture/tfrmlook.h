#pragma once

#include "handover.h"
#include "mdiwindow.h"
#include "uploadarchive.h"

#include <QStringList>

class ListGrid;
class ProductPicturePanel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class TerminalImport;
struct GridColumn;

// "客户浏览信息": the items a customer looked at, scanned on the terminal or handed over from a
// stock-in, listed with their pictures and whether they are reserved (已订). The selection becomes
// a customer order for the chosen customer or a stock-out from the chosen warehouse. The list is
// a temporary table of the book's connection: it lives from opening to closing.
class TfrmLook : public MdiWindow, public BarcodeReceiver {
    Q_OBJECT
public:
    explicit TfrmLook(const WindowContext &context, QWidget *parent = nullptr);
    ~TfrmLook() override;

    // Keeps one barcode in the list; the grid is not refilled (RefreshList after a batch).
    bool AddBarcode(const QString &text);
    void RefreshList();

    // Barcodes handed over (the stock-in's browse button): kept, then the list is refilled.
    void BeginHandOver(HandOver &) override {}
    void AcceptBarcode(const QString &barcode, HandOver &handOver) override;
    void AcceptBarcodes(const QStringList &barcodes, HandOver &handOver) override;
    void EndHandOver(HandOver &) override { RefreshList(); }
    QWidget *receiverWindow() override { return this; }

    // The toolbar's commands.
    void deleteSelected();
    void terminalImport();
    void exportExcel();
    void printList(bool preview);
    void togglePictures();
    void makeOrder();
    void makeStockOut();
    void priorPicture(); // 前翻
    void nextPicture();  // 后翻
    void toggleInfoStrip();
    void switchPicture();
    // Shows the current row's picture in the panel.
    void showPicture();

    // Barcodes of the selected rows, in the order the grid shows them.
    QStringList selectedBarcodes() const;
    bool importFile(const QString &path, UploadArchive::Kind kind);
    bool polling() const;
    int pictureNumber() const { return picture_; }

    // Grid columns.
    enum Column {
        cBarcode = 0,
        cNo,
        cName,
        cSpecs,
        cPly,
        cColor,
        cDNumber,
        cTypeNo,
        cClient,
        cOne,
        cExt1,
        cId1,
        cExt2,
        cId2,
        cReserved
    };
    static QList<GridColumn> listColumns();

    ListGrid *grid = nullptr;
    QToolBar *toolBar = nullptr;
    QComboBox *CobClient = nullptr;
    QComboBox *comboPlace = nullptr;
    QStringList clientIds; // tabClient.ID beside each entry of CobClient
    QStringList placeIds;  // tabPlace.ID beside each entry of comboPlace
    QWidget *picturePane = nullptr;
    ProductPicturePanel *picturePanel = nullptr;
    QWidget *infoStrip = nullptr;
    QToolButton *tbInfo = nullptr;
    QPushButton *btnPrior = nullptr;
    QPushButton *btnNext = nullptr;
    QLineEdit *edtName = nullptr, *edtNo = nullptr, *edtSpecs = nullptr, *edtPly = nullptr,
              *edtColor = nullptr, *edtDNumber = nullptr, *edtTypeNo = nullptr;

protected:
    void windowClosing() override;

private:
    void buildUi();
    void loadLists();
    void dropList();
    QString cell(int sourceRow, int column) const;
    // Moves the current row one step; false at the end of the list.
    bool step(int delta);

    TerminalImport *terminal_ = nullptr;
    QSplitter *split_ = nullptr;
    int picture_ = 1;
    bool listCreated_ = false;
};
