#pragma once

#include "gridcolumn.h"
#include "listgridmodel.h"

#include <QPageLayout>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPainter;
class QPrinter;
class QSqlQuery;
class QToolButton;
class GridFooter;
class GroupPanel;

// The one list component of stockdesk: columns from a query with fixed captions and widths,
// a footer with the row count and sums, a group panel (drag a heading onto it), filtering and
// sorting, a column chooser, several rows selectable, export to .xlsx and print as shown.
class ListGrid : public QWidget {
    Q_OBJECT
public:
    explicit ListGrid(QWidget *parent = nullptr);

    ListGridModel *model() const { return model_; }
    QTreeView *view() const { return view_; }

    // Rebuilds the columns from the query's fields and reads its rows.
    void load(QSqlQuery &query, const QList<GridColumn> &specs);
    void setRows(const QStringList &fields, const QList<GridColumn> &specs, std::vector<QVariantList> rows);
    // Rows after the last (ListGridModel::appendRows); the view shows the last of them.
    void appendRows(std::vector<QVariantList> rows);

    void setGroupPanelVisible(bool visible);
    void setMultiSelect(bool multi);
    void setColumnVisible(int column, bool visible);
    // Widens every shown column whose caption or text (in the first `sampleRows` shown rows) does
    // not fit its width, to at most `widest` pixels; never narrows one.
    void widenColumnsToText(int sampleRows = 500, int widest = 360);

    // Source rows of the selection, in shown order; the current row (-1 when none).
    QList<int> selectedSourceRows() const;
    int currentSourceRow() const;
    void setCurrentSourceRow(int sourceRow);

    // The column chooser: every column but the hidden ones, checked when shown. The same menu
    // for the grid's life; attachColumnChooser() gives it to a button that opens it on a click.
    QMenu *columnChooser();
    void attachColumnChooser(QToolButton *button);

    // Save dialog proposing <caption><yyyymmdd>.xlsx in the program folder's xls/, asks before
    // overwriting, writes all rows as shown. Nothing happens on an empty list. `writtenTo` (when
    // given) gets the file written.
    bool exportToExcel(const QString &caption, QString *writtenTo = nullptr);
    // Shown columns in their shown order.
    QList<int> shownColumns() const;
    static bool writeXlsx(const ListGridModel &model, const QList<int> &columns, const QString &sheetName,
                          const QString &path, QString *error);

    // Print or preview the list as shown under a page header with the caption centred. The
    // preview (and its PDF) needs no printer; printing to paper asks the printer check. A report
    // title (when given) stands once above the rows of the first page, in the body font, followed
    // by an empty line.
    void print(const QString &caption, bool preview, const QString &reportTitle = QString());
    // The paper's orientation for print(); portrait unless a window asks otherwise (a wide report).
    void setPrintOrientation(QPageLayout::Orientation orientation) { printOrientation_ = orientation; }
    static void render(const ListGridModel &model, const QList<int> &columns, const QString &caption,
                       QPrinter &printer, const QString &reportTitle = QString());

    // The row menu (a right click on a row). A window above the grid layer installs one action for
    // rows that carry an item barcode (the item history); the grid finds the barcode by the field
    // name of a column (barcodeFields(), case-blind, the first one present wins). `run` gets the
    // grid and the row's barcode; an empty `run` removes the action. `available` (when given) says
    // whether the action can work from that grid at all (a list in a window that reaches no main
    // window cannot open another window).
    using BarcodeAction = std::function<void(ListGrid *grid, const QString &barcode)>;
    using BarcodeAvailable = std::function<bool(const ListGrid *grid)>;
    static void setBarcodeAction(const QString &caption, BarcodeAction run, BarcodeAvailable available = {});
    static const QStringList &barcodeFields();
    // The item barcode of a row, trimmed; empty when the grid has no barcode column, the cell is
    // empty or the list's barcodes are not items'.
    QString barcodeAt(int sourceRow) const;
    // A list whose barcode column holds no item barcodes (the staff list's badges) says so: its
    // rows get no barcode action.
    void setItemBarcodes(bool items) { itemBarcodes_ = items; }
    // Fills the menu a right click on the row shows: the barcode action when it applies, then the
    // column chooser. False (the menu left empty) when no action applies to the row: the grid then
    // shows no menu, as before.
    bool fillRowMenu(QMenu *menu, int sourceRow);

Q_SIGNALS:
    void rowActivated(int sourceRow); // double click
    void currentSourceRowChanged(int sourceRow);

private:
    void applyColumns();
    void fillColumnChooser();

    ListGridModel *model_;
    QTreeView *view_;
    GroupPanel *groupPanel_;
    GridFooter *footer_;
    QMenu *chooser_ = nullptr;
    QPageLayout::Orientation printOrientation_ = QPageLayout::Portrait;
    bool itemBarcodes_ = true;
    int scrollTo_ = -1; // the appended row the view scrolls to when the event loop comes round
};
