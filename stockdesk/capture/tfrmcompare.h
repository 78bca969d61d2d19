#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QSplitter;
class QToolButton;

// "条码对帐情况表": the stock check's two lists side by side, held barcodes missing from stock
// on the left, stock barcodes that are not held on the right; each list can be saved as text.
class TfrmCompare : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompare(QWidget *parent = nullptr);

    void fill(const QStringList &heldOnly, const QStringList &stockOnly);
    QStringList leftItems() const;
    QStringList rightItems() const;

    // Save dialog, then the list one barcode a line; false when cancelled or not written.
    bool saveList(bool left);

    QSplitter *splitter = nullptr;
    QLabel *lblLeft = nullptr;
    QLabel *lblRight = nullptr;
    QToolButton *btnSaveLeft = nullptr;
    QToolButton *btnSaveRight = nullptr;
    QListWidget *lstLeft = nullptr;
    QListWidget *lstRight = nullptr;

    static QPixmap barcodeIcon();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *half(const QString &title, QLabel **label, QToolButton **save, QListWidget **list);
};
