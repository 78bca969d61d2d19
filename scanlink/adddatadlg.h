#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;

// Typing product records into RK.txt: "确认" appends one line with the eleven values,
// "退出" leaves without writing.
class CAddDataDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddDataDlg(const QStringList &values = {}, QWidget *parent = nullptr);

    QStringList values() const;
    void setValues(const QStringList &values);

    // Appends one typed line to the program folder's RK.txt (created when missing).
    static bool appendRecord(const QStringList &values, QString *error = nullptr);

public Q_SLOTS:
    void onConfirm();

private:
    QList<QLineEdit *> edits_;
};
