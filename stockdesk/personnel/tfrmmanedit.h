#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;
class TfrmManager;

// "推荐表编辑": one recommendation of the list, beside the personnel window and not modal; closing
// it only hides it. Esc hides it, Page Up and Page Down step through the list; those keys act
// while the editor has the focus, not elsewhere in the program.
class TfrmManEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmManEdit(TfrmManager *manager);

    // Fills the editor from the current recommendation ("new" mode when there is none) and shows it.
    void openEditor();
    void fill();
    void startNew();
    bool save();
    void remove();
    // A staff member for the recommender (first) or the recommended (second) from the pick list,
    // its search text starting with `typed`.
    void pick(bool recommended, const QString &typed);

    bool newMode() const { return new_; }
    QLineEdit *introIdBox() const { return edtIntroID; }
    QLineEdit *introNameBox() const { return edtIntroName; }
    QLineEdit *introedIdBox() const { return edtIntroedID; }
    QLineEdit *introedNameBox() const { return edtIntroedName; }
    QDateEdit *timeBox() const { return dtpTime; }
    QLineEdit *remarkBox() const { return edtRemark; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmManager *manager_;
    QLineEdit *edtIntroID, *edtIntroName, *edtIntroedID, *edtIntroedName, *edtRemark;
    QDateEdit *dtpTime;
    bool new_ = false;
    bool opened_ = false;
};
