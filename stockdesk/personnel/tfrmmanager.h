#pragma once

#include "mdiwindow.h"
#include "personnelstore.h"

class ListGrid;
class ProductPicturePanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class HeadBox;
class TfrmManEdit;

// "人事管理": the organisation tree with its organisation and person panels (pay, photograph,
// staff badge), the query page with the organisation and staff lists, and the recommendations.
// Each page loads its data the first time it is shown.
class TfrmManager : public MdiWindow {
    Q_OBJECT
public:
    enum class NodeKind { Root, Org, Person };
    enum Page { EditPage = 0, QueryPage = 1, IntroPage = 2 };

    explicit TfrmManager(const WindowContext &context, QWidget *parent = nullptr);
    ~TfrmManager() override;

    static QString caption() { return QStringLiteral("人事管理"); }

    void showPage(int page);
    int currentPage() const;

    // The tree.
    QTreeWidget *tree() const { return tvOrg; }
    QTreeWidgetItem *findNode(const QString &code) const;
    static NodeKind kindOf(const QTreeWidgetItem *item);
    static QString codeOf(const QTreeWidgetItem *item);
    // Selects the organisation, or the person (loading its organisation's staff first).
    bool selectOrg(const QString &code);
    bool selectPerson(const QString &code);
    // The context menu's entries for the selected node, as shown.
    QStringList menuEntries() const;

    // Commands of the first page.
    void addChildOrg();
    void addSiblingOrg();
    void saveOrg();
    void deleteOrg();
    void addPerson();
    bool savePerson();
    void deletePerson();
    void addUpPay();
    void importPicture();
    void savePicture();
    void printBadge();
    // 新加/确定/删除 of the panel shown (Ctrl+A, Ctrl+W, Ctrl+D).
    void panelNew();
    void panelSave();
    void panelDelete();
    bool personPanelShown() const;

    // The query page.
    void runQuery();
    void gradeChosen(int index);
    void printOrgs();
    void printStaff();
    void exportOrgs();
    void exportStaff();
    void editOrgOfRow();
    void editPersonOfRow();
    ListGrid *orgGrid() const { return gridOrg_; }
    ListGrid *staffGrid() const { return gridMan_; }
    QLabel *orgCaption() const { return capOrg_; }
    QLabel *staffCaption() const { return capMan_; }
    QLineEdit *queryBox() const { return edtQuery; }
    QCheckBox *exactBox() const { return chkExact; }
    QComboBox *gradeBox() const { return cbGrade; }

    // The recommendation page.
    void reloadIntros();
    void openIntroEditor();
    void printIntros();
    void editRecommender(bool recommended);
    ListGrid *introGrid() const { return gridIntro_; }
    TfrmManEdit *introEditor() const { return editor_; }
    // The current recommendation as stored, false when the list has none.
    bool currentIntro(IntroStore::Intro *out) const;
    // Moves the list's current row by `step`; false at either end.
    bool stepIntro(int step);

    // The panels' boxes (legacy names).
    QLineEdit *orgIdBox() const { return edtOrgID; }
    QLineEdit *orgNameBox() const { return edtOrgName; }
    QLineEdit *gradeNoBox() const { return edtGrd; }
    QComboBox *headBox() const;
    QLineEdit *orgStateBox() const { return edtState; }
    QPlainTextEdit *orgRemarkBox() const { return moRemark; }
    QLineEdit *manIdBox() const { return edtManID; }
    QLineEdit *manOrgBox() const { return edtManOrg; }
    QLineEdit *nameBox() const { return edtName; }
    QSpinBox *ageBox() const { return seAge; }
    QComboBox *sexBox() const { return cbSex; }
    QComboBox *learnBox() const { return cbLearn; }
    QComboBox *categoryBox() const { return cbSalary; }
    QLineEdit *cardBox() const { return edtCardNo; }
    QLineEdit *addressBox() const { return edtAddress; }
    QLineEdit *telBox() const { return edtTel; }
    QLineEdit *infoBox() const { return edtInfo; }
    QLineEdit *jobsBox() const { return edtJobs; }
    QLineEdit *barcodeBox() const { return edtcode; }
    QPlainTextEdit *remarkBox() const { return mmRemark; }
    QLineEdit *basePayBox() const { return edtBasePay; }
    QLineEdit *prizePayBox() const { return edtPrizePay; }
    QLineEdit *otherPayBox() const { return edtOtherPay; }
    QLineEdit *totalPayBox() const { return edtTolPay; }
    ProductPicturePanel *picturePanel() const { return picture_; }
    QString chosenPicture() const { return chosenPicture_; }
    QString rememberedBarcode() const { return barcode_; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildEditPage();
    QWidget *buildOrgPanel();
    QWidget *buildPersonPanel();
    QWidget *buildQueryPage();
    QWidget *buildIntroPage();
    void pageShown(int page);
    // After a delete: the recommendations list, when shown, loses the rows that went with it.
    void dropGoneIntros();
    void loadTree();
    void nodeExpanded(QTreeWidgetItem *item);
    void loadStaff(QTreeWidgetItem *item);
    void nodeSelected(QTreeWidgetItem *item);
    void showOrg(const QString &code);
    void showPerson(const QString &code);
    void fillHeads();
    void treeMenu(const QPoint &at);
    void addOrg(QTreeWidgetItem *parent);
    QTreeWidgetItem *orgNodeForNewPerson() const;
    void showOrgRows(const PersonnelRows &rows, const QString &caption);
    void orgRowChanged();
    bool keyHandled(const QKeyEvent *event) const;
    QTreeWidgetItem *makeNode(QTreeWidgetItem *parent, NodeKind kind, const QString &code,
                              const QString &name, int index = -1);

    QTabWidget *pages_;
    bool shown_[3] = {false, false, false};

    QTreeWidget *tvOrg;
    QMenu *treeMenu_;
    QStackedWidget *panels_;
    QWidget *orgPanel_;
    QWidget *personPanel_;

    QLineEdit *edtOrgID, *edtOrgName, *edtGrd, *edtState;
    HeadBox *cboxManger;
    QPlainTextEdit *moRemark;
    bool headsFilled_ = false;
    QString headId_, headName_;

    QLineEdit *edtManID, *edtManOrg, *edtName;
    QSpinBox *seAge;
    QComboBox *cbSex, *cbLearn, *cbSalary;
    QLineEdit *edtCardNo, *edtAddress, *edtTel, *edtInfo, *edtJobs, *edtcode;
    QPlainTextEdit *mmRemark;
    QLineEdit *edtBasePay, *edtPrizePay, *edtOtherPay, *edtTolPay;
    ProductPicturePanel *picture_;
    QString barcode_;
    QString chosenPicture_;
    QString personOrgId_;

    QLineEdit *edtQuery;
    QCheckBox *chkExact;
    QComboBox *cbGrade;
    ListGrid *gridOrg_, *gridMan_;
    QLabel *capOrg_, *capMan_;
    bool queried_ = false;

    ListGrid *gridIntro_;
    TfrmManEdit *editor_ = nullptr;
};
