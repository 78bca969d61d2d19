#pragma once

#include "bookconfig.h"
#include "recbook.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The account-book dialog "选择帐套" shown once at start-up: pick a book (确定), create one with the
// creation wizard (新建) or drop one from Config.ini (删除). Hands back the chosen book's connection
// string and database name; both are empty when no book was chosen.
class TFrmBook : public QDialog {
    Q_OBJECT
public:
    // The creation wizard: shown modally; on OK it has filled `book` and `password` (and created the
    // database when asked to), and the dialog appends the book's line.
    using CreationWizard = std::function<bool(QWidget *parent, RecBook &book, QString &password)>;
    // 新建 as a whole: the wizard and the book's database, and only once that is complete the line,
    // through `writeLine` (false with its error when it could not be written). True when a book was
    // added. The program's is TFrmBookMsg::createBook.
    using LineWriter = std::function<bool(const RecBook &book, const QString &password, QString *error)>;
    using Creation =
        std::function<bool(QWidget *parent, const QStringList &bookCodes, const LineWriter &writeLine)>;

    explicit TFrmBook(QWidget *parent = nullptr, PasswordStore store = PasswordStore());

    QString connString() const { return connString_; }
    QString dbName() const { return dbName_; }
    const QList<RecBook> &books() const { return config_.books(); }

    // The wizard 新建 opens; the program registers it once, a dialog may be given its own. A
    // wizard given this way takes the place of the creation below.
    static void setDefaultWizard(CreationWizard wizard);
    void setWizard(CreationWizard wizard) {
        wizard_ = std::move(wizard);
        creation_ = {};
    }
    // 新建 with the creation wizard of the program, unless a wizard was given above.
    static void setDefaultCreation(Creation creation);
    void setCreation(Creation creation) {
        creation_ = std::move(creation);
        wizard_ = {};
    }

    // Start-up of the data module: show the dialog; false when it was closed without 确定.
    static bool choose(QString &connString, QString &dbName);

    void done(int result) override;

    static QColor selectedColor() { return QColor(225, 228, 190); }

    // The line shipped in Config.ini (book "demo" in Books/demo.sqlite): the one book whose file
    // is made on its first use. Any other embedded book whose file is missing is refused.
    static bool isShippedDemo(const RecBook &book);
    static QString missingBookText(const RecBook &book, const QString &file);
    // Why the embedded book `book` (its file `file`) cannot be opened: missing, or no book at
    // all. Empty when it may be.
    static QString embeddedRefusal(const RecBook &book, const QString &file);
    // Whether 确定 tries a server book before the dialog ends (the start-up dialog does, so that a
    // refused or silent server is told while the user can still choose another book).
    void setCheckServers(bool check) { checkServers_ = check; }
    QLabel *statusLabel() const { return lblStatus_; }
    QLabel *storeNotice() const { return lblStore_; }

public Q_SLOTS:
    void onOk();
    void onNew();
    void onDelete();
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void markCurrent(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // The trial connection, the dialog showing what it waits for; the failure's words or empty.
    QString tryServer(const RecBook &book);

    BookConfig config_;
    CreationWizard wizard_;
    Creation creation_;
    QString connString_;
    QString dbName_;
    bool centred_ = false;
    bool checkServers_ = false;

    QLabel *lblTitle_ = nullptr;
    QTreeWidget *lvBook_ = nullptr;
    QToolButton *btnMenu_ = nullptr;
    QMenu *menuBook_ = nullptr;
    QAction *actNew_ = nullptr;
    QAction *actDelete_ = nullptr;
    QPushButton *btnOk_ = nullptr;
    QPushButton *btnClose_ = nullptr;
    QLabel *lblStatus_ = nullptr;
    QLabel *lblStore_ = nullptr;
};
