#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class QSqlQuery;
class TdmPublic;

// What the stock overview asks for. `today` is the day the ages are counted to (the window passes
// the current date; tests pass a fixed one).
struct OverviewRequest {
    enum class Period { Day, Month };

    QDate today;
    QDate from, to; // the movements' range, both days included (the other way round when to < from)
    Period period = Period::Day;
    // Upper edges of the age buckets in days, ascending: {30, 90, 180, 365} gives 0–30, 31–90,
    // 91–180, 181–365 and over 365 days.
    QList<int> edges;
    int slowMovers = 10; // how many slow movers to list
};

// Items in stock under one warehouse or one product category.
struct StockBar {
    QString id;   // PlaceID or category ID; empty for items without a (known) category
    QString name; // warehouse or category name
    qint64 items = 0;
    qint64 quantity = 0; // ten-thousandths
    qint64 reserved = 0; // items marked as reserved by an order
};

// The movement lines of one day or month.
struct MovementPoint {
    enum Kind { StockIn, StockOut, Requisition, Return };
    static constexpr int kKinds = 4;

    QDate period; // the day, or the first day of the month
    std::array<qint64, kKinds> items{};
    std::array<qint64, kKinds> quantity{}; // ten-thousandths, what moved (never negative)
};

// The items of one warehouse by age bucket.
struct AgeingRow {
    QString placeId;
    QString placeName;
    QList<qint64> items;    // one a bucket
    QList<qint64> quantity; // one a bucket, ten-thousandths
    qint64 undated = 0;     // items whose stock row keeps no receipt date
};

// A product (name and 规格) whose items have sat longest.
struct SlowMover {
    QString name;
    QString specs;
    qint64 items = 0;
    qint64 quantity = 0;
    QDate oldest;       // the earliest receipt date
    int oldestDays = 0; // its age
    double averageDays = 0;
};

struct Overview {
    QDate today, from, to;
    OverviewRequest::Period period = OverviewRequest::Period::Day;
    QList<int> edges;
    QList<StockBar> byPlace;
    QList<StockBar> byCategory;
    QList<MovementPoint> movements; // only days (months) that moved, oldest first
    QList<AgeingRow> ageing;        // warehouse by warehouse, by name
    QList<SlowMover> slowMovers;    // longest sitting first

    qint64 totalItems() const;
    qint64 totalQuantity() const;
    // Items a bucket over every warehouse.
    QList<qint64> bucketTotals() const;
};

// One item of an age bucket, with its last movement.
struct AgedItem {
    QString barcode;
    QString product;
    QString specs;
    QString placeName;
    QDate received;
    int days = 0;
    QString lastKind; // 商品入库, 商品出库, 生产领料, 生产退料; empty when no document moved it
    QString lastNumber; // the document's number
    QDate lastDate;
};

// Where the stock list is restricted to (the bars of the overview): one warehouse or one
// product category; a category with an empty ID stands for the items without a known category.
struct StockScope {
    enum class By { All, Place, Category };
    By by = By::All;
    QString id;
    QString name; // for the caption
    bool isAll() const { return by == By::All; }
};

// The figures of the stock overview: stock by warehouse and by product category, the movement
// lines of stock-ins, stock-outs, requisitions and returns per day or month, the items in stock by
// age per warehouse and the slowest movers. load() runs five set statements over the whole book,
// whatever its size; every value is bound. No widget.
class StockOverview {
public:
    explicit StockOverview(TdmPublic &dm) : dm_(dm) {}

    bool load(const OverviewRequest &request, Overview *out);

    // The items of one bucket (-1: without a receipt date), of one warehouse or of all (empty
    // `placeId`), oldest first, each with the last document that moved it.
    bool bucketItems(const OverviewRequest &request, int bucket, const QString &placeId,
                     QList<AgedItem> *out);

    // The items in stock of a scope, in the fields and order of the stock report (StockReports'
    // StockDetail): the rows are left open on `rows`.
    bool openStock(const StockScope &scope, QSqlQuery *rows);

    QString error() const { return error_; }

    static QList<int> defaultEdges() { return {30, 90, 180, 365}; }
    // Edges typed as "30, 90, 180, 365": whole days, ascending, at least one. False with the reason.
    static bool parseEdges(const QString &text, QList<int> *edges, QString *why);
    static QString edgesText(const QList<int> &edges);
    // "0–30天", "31–90天", ..., "365天以上"; bucket -1 is "无入库日期".
    static QString bucketLabel(const QList<int> &edges, int bucket);
    static int bucketCount(const QList<int> &edges) { return int(edges.size()) + 1; }
    static QString kindText(MovementPoint::Kind kind);
    static QString uncategorisedText();
    static QString noPlaceText();

private:
    bool checkRequest(const OverviewRequest &request);
    bool loadAgeing(const OverviewRequest &request, Overview *out);
    bool loadCategories(Overview *out);
    bool loadMovements(const OverviewRequest &request, Overview *out);
    bool loadSlowMovers(const OverviewRequest &request, Overview *out);
    // The bucket of a stock row's CurDate as a CASE over the cutoff days bound in `params`.
    QString bucketCase(const OverviewRequest &request, QVariantList *params) const;
    QString daysSince(const QString &column) const;

    TdmPublic &dm_;
    QString error_;
};
