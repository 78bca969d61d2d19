#pragma once

#include "mdiwindow.h"
#include "stockoverview.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>

class ListGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QTabWidget;
class QToolBar;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

// 库存概览: stock by warehouse and by category, the movements of a range per day or month, the
// items in stock by age per warehouse and the slowest movers, as charts with their tables beside
// them, every figure from StockOverview. A bar opens the stock list of its warehouse or category,
// a point of the movements the movement report of its day (or month), a bucket the list of its
// items, from which an item's history opens. Charts go to PNG and PDF, tables to one workbook,
// charts to the print preview. F5, the command again and coming forward compute anew.
class TfrmStockOverview : public MdiWindow {
    Q_OBJECT
public:
    enum Page { Distribution, Movements, Ageing, SlowMovers };

    explicit TfrmStockOverview(const WindowContext &context, QWidget *parent = nullptr);

    // Reads the figures again with the panel's range, period and age buckets. False (the charts
    // left empty and the reason shown) when the buckets are not valid or a statement failed.
    bool refresh();

    // The day ages are counted to; today unless a caller fixes one.
    void setToday(const QDate &day) { today_ = day; }
    QDate today() const { return today_.isValid() ? today_ : QDate::currentDate(); }

    // The ways out of the charts, as a click runs them.
    void openPlaceStock(int index);    // a warehouse bar
    void openCategoryStock(int index); // a category bar
    void openMovementsOf(const QDate &period);
    void showBucket(int bucket, const QString &placeId); // bucket -1: items without a receipt date
    void openItemHistory(int itemRow);

    // Export and print.
    bool exportCharts(QString *writtenTo = nullptr); // PNG of the page in front, or PDF of every chart
    bool exportTables(QString *writtenTo = nullptr); // every table, one sheet each
    void printPreview();
    // Every chart, one a page under its title; false with the reason when the device cannot be
    // painted on.
    bool paintCharts(QPagedPaintDevice &device, QString *error);
    bool writePdf(const QString &path, QString *error);
    bool writePng(int page, const QString &path, QString *error);

    const Overview &overview() const { return overview_; }
    QTabWidget *pages() const { return pages_; }
    QDateEdit *fromBox() const { return dtpFrom; }
    QDateEdit *toBox() const { return dtpTo; }
    QComboBox *periodBox() const { return comboPeriod; }
    QLineEdit *edgesBox() const { return edtBuckets; }
    QChart *chart(int which) const { return charts_.value(which); }
    QChartView *chartView(int which) const { return chartViews_.value(which); }
    int chartCount() const { return int(charts_.size()); }
    QString chartTitle(int which) const;
    ListGrid *placeTable() const { return placeTable_; }
    ListGrid *categoryTable() const { return categoryTable_; }
    ListGrid *movementTable() const { return movementTable_; }
    ListGrid *ageingTable() const { return ageingTable_; }
    ListGrid *bucketItemsTable() const { return bucketItems_; }
    ListGrid *slowTable() const { return slowTable_; }
    QLabel *bucketCaption() const { return bucketCaption_; }
    QList<AgedItem> shownBucketItems() const { return bucketList_; }

    // The charts in their order in the PDF and the preview.
    enum Chart { PlaceChart, CategoryChart, MovementChart, AgeingChart, SlowChart };

protected:
    bool event(QEvent *event) override;

private:
    void buildPages();
    // A new empty chart for a reading, in place of the one shown.
    QChart *freshChart(int which);
    void fillDistribution();
    void fillMovements();
    void fillAgeing();
    void fillSlowMovers();
    void clearFigures();
    void openStock(const StockScope &scope);
    // Whether a click may open the window of another command; tells the account when it may not.
    bool mayOpen(const QString &commandId);
    // The periods of the range (days or months), every one, moved or not.
    QList<QDate> periods() const;
    QList<ListGrid *> tables() const;
    QString tableTitle(const ListGrid *table) const;

    QToolBar *toolBar_;
    QDateEdit *dtpFrom;
    QDateEdit *dtpTo;
    QComboBox *comboPeriod;
    QLineEdit *edtBuckets;
    QLabel *lblTotals;
    QTabWidget *pages_;
    QList<QChart *> charts_;
    QList<QChartView *> chartViews_;
    ListGrid *placeTable_;
    ListGrid *categoryTable_;
    ListGrid *movementTable_;
    ListGrid *ageingTable_;
    ListGrid *bucketItems_;
    ListGrid *slowTable_;
    QLabel *bucketCaption_;

    QDate today_;
    Overview overview_;
    QList<AgedItem> bucketList_;
    bool loading_ = false;
    bool loadedOnce_ = false;
    QElapsedTimer sinceLoad_;
};
