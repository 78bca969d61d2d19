#pragma once

#include "gridcolumn.h"
#include "itemhistorystore.h"
#include "mdiwindow.h"

class ListGrid;
class ProductPicturePanel;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSplitter;

// 单品追溯: the whole life of one item on one screen. A barcode field at the top (a scanner types
// the barcode and Enter), the events oldest first on the list grid, the product card with its
// picture beside it and the item's state under it. A row of a document opens that document in
// its own window (double click, Enter, 打开单据). Reused for every barcode: a list's row menu
// brings the open window forward with the new barcode.
class TfrmItemHistory : public MdiWindow {
    Q_OBJECT
public:
    explicit TfrmItemHistory(const WindowContext &context, QWidget *parent = nullptr);

    static QString caption() { return QStringLiteral("单品追溯"); }

    // Puts the barcode in the field and looks it up.
    void showBarcode(const QString &barcode);
    // Looks up the barcode in the field; false when a statement failed (the box says why).
    bool lookUp();
    // Opens the document of the current row in its window. False when the row has no document,
    // the window could not open or kept its own unsaved work.
    bool openCurrentDocument();
    bool exportExcel(QString *writtenTo = nullptr);
    void printList(bool preview);

    QLineEdit *barcodeBox() const { return edtBarcode_; }
    ListGrid *grid() const { return grid_; }
    QLabel *stateLine() const { return lblState_; }
    ProductPicturePanel *picturePanel() const { return panel_; }
    // The card's value of a field ("条码", "品名", "规格", ...), as shown.
    QString cardText(const QString &field) const;
    const ItemHistory &history() const { return history_; }

    // The command whose window shows a document of that kind; empty for an event without one.
    static QString documentCommand(ItemEvent::Kind kind);
    static const QStringList &eventFields();
    static QList<GridColumn> eventColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showHistory();
    void showCard();

    QLineEdit *edtBarcode_;
    ListGrid *grid_;
    QSplitter *split_;
    QLabel *lblState_;
    ProductPicturePanel *panel_;
    QList<QPair<QString, QLabel *>> card_;
    ItemHistory history_;
};
