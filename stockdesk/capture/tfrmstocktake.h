#pragma once

#include "mdiwindow.h"
#include "stocktakestore.h"

#include <QList>
#include <QStringList>

class ListGrid;
class QComboBox;
class QLabel;
class QToolBar;

// "盘点差异说明": the held barcodes (what was scanned) against the stock of one warehouse, each
// difference with its explanation (StocktakeStore), grouped and filterable by kind, with the
// counts per kind. From the explanations it makes the resolving documents: a stock-in into this
// warehouse for the found items a stock-in can take, a stock-out from it to the chosen customer
// for the missing ones; the user reviews and saves them in their own windows. The barcodes stay
// held: once the documents are saved, the next count agrees.
class TfrmStocktake : public MdiWindow {
    Q_OBJECT
public:
    explicit TfrmStocktake(const WindowContext &context, QWidget *parent = nullptr);

    // Chooses the warehouse by ID (the capture window's choice) and explains again.
    void showPlace(const QString &placeId);
    QString placeId() const;

    // The commands.
    void recompute();
    bool exportExcel(QString *writtenTo = nullptr);
    void printList(bool preview);
    // Save dialog, then the barcodes of one side one a line: found (held, not in this warehouse's
    // stock) or missing; false when cancelled or not written.
    bool saveList(bool found);
    // The found items of the selection (no selection: of the shown rows) that a stock-in can
    // take, handed to the stock-in with this warehouse.
    void makeStockIn();
    // The missing items of the selection (no selection: of the shown rows), handed to the
    // stock-out with this warehouse and the chosen customer.
    void makeStockOut();

    const QList<StocktakeStore::Difference> &differences() const { return differences_; }
    // The barcodes of one side, ascending, as saveList writes them.
    QStringList foundBarcodes() const;
    QStringList missingBarcodes() const;
    // The difference a row of the grid shows.
    const StocktakeStore::Difference &differenceAt(int sourceRow) const;
    // The summary line: the count of each kind present.
    QString countsText() const;

    ListGrid *grid = nullptr;
    QToolBar *toolBar = nullptr;
    QComboBox *comboPlace = nullptr;
    QComboBox *comboKind = nullptr;   // 全部 or one kind: filters the grid
    QComboBox *comboClient = nullptr; // the customer of the stock-out
    QLabel *lblCounts = nullptr;
    QStringList placeIds;  // tabPlace.ID beside each entry of comboPlace
    QStringList clientIds; // tabClient.ID beside each entry of comboClient

    // Grid columns.
    enum Column {
        BarcodeCol,
        ProductCol,
        KindCol,
        ExplanationCol,
        DocumentCol,
        NumberCol,
        DateCol,
        IndexCol
    };

    // Whether a document was made since the last explanation; the window explains again when it
    // is brought forward (the document saved meanwhile changed what there is to explain).
    bool awaitingDocuments() const { return awaitingDocuments_; }

    static QString caption() { return QStringLiteral("盘点差异说明"); }
    static QString agreedText() { return QStringLiteral("库存的条码与采集器中的条码完全相同！"); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadLists();
    void fillGrid();
    void applyKindFilter();
    // Source rows the documents take: the selected ones, or all shown rows when none is.
    QList<int> chosenRows() const;
    QStringList sideBarcodes(bool found) const;

    QList<StocktakeStore::Difference> differences_;
    QString shownPlaceId_;
    bool failed_ = false;     // the last explanation failed: nothing is listed
    bool justOpened_ = false; // explained by the constructor, no showPlace since
    bool awaitingDocuments_ = false;
    bool watchingActivation_ = false;
};
