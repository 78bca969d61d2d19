#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// "显示错误信息": the barcodes a document refused, one numbered line each, shown modally.
class TfrmShwErrMsg : public QDialog {
    Q_OBJECT
public:
    // Fills the box from `errors` (the main window's ErrList); the list is left as it is.
    explicit TfrmShwErrMsg(const QStringList &errors, QWidget *parent = nullptr);

    // The text for a list of refusals, numbered from 0.
    static QString formatErrors(const QStringList &errors);

    QPlainTextEdit *moError() const { return moError_; }
    // Replaces the text (the import window shows its own).
    void setText(const QString &text);

private:
    QPlainTextEdit *moError_;
};
