#pragma once

#include "categorytree.h"
#include "mdiwindow.h"
#include "productcategories.h"

class ListGrid;
class ProductPicturePanel;
class QComboBox;
class QDateEdit;
class QSplitter;
class QToolBar;
class TFrmPrdtEdt;

// "条码登记表": the registered item barcodes with their product data, filtered by registration
// date and stock; new/modify/delete through the product editor, workbook import, the exports
// for Excel and the terminal, printing, the two pictures and the hand-over to a stock-in.
class TFrm_Product : public MdiWindow {
    Q_OBJECT
public:
    explicit TFrm_Product(const WindowContext &context, QWidget *parent = nullptr);
    ~TFrm_Product() override;

    Q_INVOKABLE void RefreshList();
    Q_INVOKABLE void LocateProduct(const QString &id);
    // 0 back, 1 forward; productStepped tells the new current row.
    Q_INVOKABLE void StepProduct(int direction);

    // The commands.
    void newProduct();
    void modifyProduct();
    void deleteProducts();
    void importProducts();
    void openTemplate();
    void handOver();
    void exportExcel();
    bool exportText(bool terminal);
    void printList(bool preview);
    // Shows or hides the picture panel on the right of the list.
    void togglePictures();
    void showPicture();
    void switchPicture();
    void newCategory();
    void modifyCategory();
    // "刷新": categories and tree again, and so the list.
    void reloadCategories();

    // Wires an editor to the list: its saves refresh the list and locate the saved row, its
    // 前翻/后翻 step through the list and load the row stepped to. The registry opens its own
    // editors wired so; neither holds the other.
    void connectEditor(TFrmPrdtEdt &editor);

    ListGrid *grid() const { return grid_; }
    QDateEdit *fromBox() const { return dtpFrom; }
    QDateEdit *toBox() const { return dtpTo; }
    QComboBox *stockBox() const { return ComboBox1; }
    ProductPicturePanel *picturePanel() const { return panel_; }
    CategoryTree *categoryTree() const { return tvType; }
    const ProductCategories &categories() const { return categories_; }
    int pictureNumber() const { return picture_; }
    QString currentId() const;

    static QString caption() { return QStringLiteral("条码登记表"); }
    static QString templatePath();

Q_SIGNALS:
    // StepProduct moved the current row to the product with that ID.
    void productStepped(int id);

private:
    void buildTree();
    int selectedCategoryId() const;
    QString cellText(int sourceRow, int column) const;
    void runEditor(int id);
    void chooseColumns();

    QToolBar *toolBar_;
    QSplitter *split_;
    QDateEdit *dtpFrom;
    QDateEdit *dtpTo;
    QComboBox *ComboBox1;
    ListGrid *grid_;
    CategoryTree *tvType;
    ProductPicturePanel *panel_;
    ProductCategories categories_;
    int picture_ = 1;
};
