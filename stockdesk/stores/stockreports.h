#pragma once

#include <QDate>
#include <QString>

class QSqlQuery;
class TdmPublic;

// The statements of the inventory reports: stock by warehouse and item, the movements of the
// stock documents, the items in stock, opening/receipts/issues/closing per origin and product
// name, and the order lines. Each report is one statement with its dates bound; the rows are
// left open on the caller's query. A failed statement returns false with the engine's text in
// error(); nothing is shown.
class StockReports {
public:
    enum Kind { StockSum = 0, Movements = 1, StockDetail = 2, StockBook = 3, OrderLines = 4 };
    static constexpr int kKinds = 5;

    explicit StockReports(TdmPublic &dm) : dm_(dm) {}

    // Whether the kind reads a date range (movements, the stock book, order lines).
    static bool usesDates(int kind);
    // A range given end first is read the other way round.
    static void orderRange(QDate *from, QDate *to);

    // Runs the kind's report for the range (both days included; ignored by kinds without dates).
    // Fields in this order:
    //   StockSum:    仓库名称, 产品条码, 名称, 规格, 生产单位, 数量
    //   Movements:   条码, 品名, 样号, 地色, 道数, 规格, 厚度, 尺数, 生产单位, 单号, 发生时间, 类别,
    //                单位, CC (the document's global serial); stock-outs carry negative 尺数
    //   StockDetail: 仓库名称, 条形码, 商品名称, 样号, 地色, 道数, 规格型号, 厚度, 尺数, 单位,
    //                供应商名称, 接收时间
    //   StockBook:   产地, 品种, 期初库存, 期间入库, 期间出库, 期末库存
    //   OrderLines:  订单号, 日期, 制单人, 客户, 条码, 名称, 规格, 道数, 厚度, 底色, 色样, 备注
    bool open(int kind, QDate from, QDate to, QSqlQuery *rows);

    // The statement of a kind, as open() runs it (for the benchmarks' query plans).
    static QString statement(int kind);

    QString error() const { return error_; }

private:
    TdmPublic &dm_;
    QString error_;
};
