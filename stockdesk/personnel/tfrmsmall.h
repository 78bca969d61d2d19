#pragma once

#include <QDialog>
#include <QList>

class QTableWidget;

// The staff pick list: code and name of every staff member, searched as the user types. Digits,
// letters and Backspace edit the search text (the caption); the first entry whose search column
// begins with it is selected, the name column by its pinyin initials. A right click on a column
// heading makes it the search column. Enter or a double click chooses, Esc or Home cancels.
class TfrmSmall : public QDialog {
    Q_OBJECT
public:
    struct FindRec {
        QString code;
        QString name;
    };

    TfrmSmall(const QList<FindRec> &entries, const QString &typed, QWidget *parent = nullptr);

    // The chosen entry after Accepted.
    FindRec chosen() const { return chosen_; }
    QString searchText() const { return search_; }
    int searchColumn() const { return column_; }
    int currentRow() const;
    QTableWidget *table() const { return grid_; }

    void setSearchColumn(int column);
    void typeText(const QString &text);
    void backspace();
    void choose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillRows();
    void findSearch();
    void markHeader();

    QTableWidget *grid_;
    QList<FindRec> entries_;
    QString search_;
    int column_ = 0;
    bool searching_ = false;
    FindRec chosen_;
};
