#pragma once

#include "gridcolumn.h"
#include "mdiwindow.h"
#include "stockoverview.h"

#include <QDate>

class ListGrid;
class QAction;
class QDateEdit;
class QToolBar;

// The inventory reports, one window a kind: 库存汇总表 (0), 出入库明细帐 (1), 库存明细表 (2),
// 进销存储表(报表) (3) and 订单汇总 (4). Each is one statement of StockReports shown read-only on
// the list grid with fixed captions, widths and footers; kinds 1, 3 and 4 read the date range of
// the panel on the toolbar. Repeating the command of an open kind sets it up again.
class TfrmStorage : public MdiWindow {
    Q_OBJECT
public:
    TfrmStorage(const WindowContext &context, int kind, QWidget *parent = nullptr);

    // Remembers the kind, captions the window, shows the date panel when the kind reads dates and
    // runs the report with the panel's dates (the other way round when the end comes first).
    void SetUpKind(int kind);

    // The items in stock of one warehouse or one category only (kind 2; the stock overview's bars),
    // captioned with its name; an empty scope shows them all again. Sets the report up anew.
    void showStockOf(const StockScope &scope);
    StockScope stockScope() const { return scope_; }

    // The commands.
    void recompute();
    bool exportExcel(QString *writtenTo = nullptr);
    void printReport(bool preview);

    int kind() const { return kind_; }
    ListGrid *grid() const { return grid_; }
    QDateEdit *fromBox() const { return dtpFrom; }
    QDateEdit *toBox() const { return dtpTo; }
    bool datePanelShown() const;
    // The range the shown report was computed for, start first.
    QDate shownFrom() const { return shownFrom_; }
    QDate shownTo() const { return shownTo_; }

    static QString caption(int kind);
    // The columns of a kind, by position in its statement's fields.
    static QList<GridColumn> columns(int kind);
    // The quantity format of the lists, and the colour of a stock-out movement.
    static QString quantityFormat() { return QStringLiteral(",0.00;-,0.00"); }
    static QColor stockOutColor() { return QColor(Qt::red); }

private:
    int kind_ = -1;
    QToolBar *toolBar_;
    QAction *datePanel_;
    QDateEdit *dtpFrom;
    QDateEdit *dtpTo;
    ListGrid *grid_;
    QDate shownFrom_, shownTo_;
    StockScope scope_;
};
