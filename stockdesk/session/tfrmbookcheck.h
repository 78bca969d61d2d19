#pragma once

#include "bookcheck.h"
#include "mdiwindow.h"

#include <QList>

class ListGrid;
class QLabel;
class QToolBar;

// "帐套检查": the findings of BookCheck over the whole book, grouped by kind with the barcode or
// the document each is about, a summary line, export to .xlsx and print. It runs the check when
// it opens and on F5; it changes nothing in the book.
class TfrmBookCheck : public MdiWindow {
    Q_OBJECT
public:
    explicit TfrmBookCheck(const WindowContext &context, QWidget *parent = nullptr);

    // The commands.
    void recheck();
    bool exportExcel(QString *writtenTo = nullptr);
    void printList(bool preview);

    const QList<BookCheck::Finding> &findings() const { return findings_; }
    // The finding a row of the grid shows.
    const BookCheck::Finding &findingAt(int sourceRow) const;
    // "共 N 项问题：..." with the count of each kind present, or that the check found nothing or
    // did not finish.
    QString summaryText() const;
    bool failed() const { return failed_; }

    ListGrid *grid = nullptr;
    QToolBar *toolBar = nullptr;
    QLabel *lblSummary = nullptr;

    // Grid columns.
    enum Column { KindCol, BarcodeCol, DocumentCol, TextCol, IndexCol };

    static QString caption() { return QStringLiteral("帐套检查"); }

private:
    void fillGrid();

    QList<BookCheck::Finding> findings_;
    bool failed_ = false; // the last check stopped at a failed statement
};
