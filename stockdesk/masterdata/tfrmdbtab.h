#pragma once

#include "mdiwindow.h"

#include <QColor>

class ListGrid;
class QDateEdit;
class QSplitter;
class QWidget;

// One list window for the basic tables and the journals, one window a kind: 0 suppliers and
// 1 warehouses (kept through the basic-data editor TfrmDBEdit), 3 to 6 the journals of stock-in,
// stock-out, requisition and return documents with the lines of the current document below,
// 7 and 8 the summaries of stock and requisition documents per item. 定位 (or a double click)
// opens a journal's document in its own window.
class TfrmDBTab : public MdiWindow {
    Q_OBJECT
public:
    TfrmDBTab(const WindowContext &context, int kind, QWidget *parent = nullptr);

    int kind() const { return kind_; }
    static QString captionOf(int kind);
    // The command that opens the document window of a journal kind (3 to 6); empty otherwise.
    static QString documentCommand(int kind);

    // Runs the kind's list with the dates shown and rebuilds the list (and the lines); the row
    // that was current stays current when it is still listed. False when the list could not be
    // read (the list stays as it was).
    bool setUp();
    // The commands.
    void refresh();               // 刷新(F5)
    void locate();                // 定位, double click in a journal
    void addRecord();             // 新增(Alt+A)
    void changeRecord();          // 修改(Alt+E), double click in kinds 0 and 1
    void deleteRecord();          // 删除(Del)
    void exportExcel();           // 保存到Excel(Alt+S)
    void printList(bool preview); // 打印预览(Alt+P), 打印(Ctrl+P)

    // The lines of the current list row (kinds 3 to 6).
    void loadLines();

    ListGrid *grid() const { return grid_; }
    ListGrid *lineGrid() const { return lines_; }
    QDateEdit *fromBox() const { return dtpFrom; }
    QDateEdit *toBox() const { return dtpTo; }
    QWidget *datePanel() const { return datePanel_; }
    // The summaries' ink of a row: red when its quantity is negative, black when it is zero or
    // more, grey when it is no number; invalid (the list's own) in the other kinds.
    QColor rowInk(int sourceRow) const;
    // The ID of the current list row, empty when there is none.
    QString currentId() const;
    // Makes the row with that ID current; false when it is not listed.
    bool locateId(const QString &id);

private:
    int kind_;
    ListGrid *grid_ = nullptr;
    ListGrid *lines_ = nullptr;
    QSplitter *split_ = nullptr;
    QWidget *datePanel_ = nullptr;
    QDateEdit *dtpFrom = nullptr;
    QDateEdit *dtpTo = nullptr;
    int linesFor_ = 0; // the document whose lines are shown, -1 for none
};
