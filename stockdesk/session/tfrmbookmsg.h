#pragma once

#include "bookcreation.h"
#include "dmpublic.h"
#include "recbook.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The account-book creation wizard "建帐向导": five pages (book, administrator, database
// connection, financial system, a closing note), each checked before the next one opens. It only
// collects and checks; createBook() runs it and makes the book.
class TFrmBookMsg : public QDialog {
    Q_OBJECT
public:
    // `bookCodes`: the codes of the books already listed, which a new book may not take again.
    explicit TFrmBookMsg(const QStringList &bookCodes, QWidget *parent = nullptr);

    // Writes the book's line to Config.ini (the server password to the protected store); false with
    // `error` when it could not.
    using LineWriter = std::function<bool(const RecBook &book, const QString &password, QString *error)>;
    // 新建 of the account-book dialog: the wizard, then, once it ends with 创建帐套, the book's
    // database made all or nothing (or an existing one taken as it is), and only then its line. A
    // line that cannot be written takes the new database away again. True when a book was added.
    // `edit` may change the creation's statements (tests break one on purpose).
    static bool createBook(QWidget *parent, const QStringList &bookCodes, const LineWriter &writeLine,
                           const BookCreation::ScriptEdit &edit = {});

    int page() const;
    // The book's line as the wizard fills it (svrPass stays empty: the password goes to the store).
    RecBook book() const;
    QString password() const; // the server login's
    NewBook newBook() const;
    bool createDatabase() const; // 新建帐套文件

    // Step titles in the left column: the current one green and bold.
    static QColor markColor() { return QColor(0, 128, 0); }

    QLabel *lblStep[4] = {};
    QStackedWidget *pages = nullptr;
    QLineEdit *edtBookNo = nullptr;
    QLineEdit *edtCompany = nullptr;
    QDateEdit *dtpStartDate = nullptr;
    QLineEdit *edtAdmin = nullptr;
    QLineEdit *edtAdminPwd = nullptr;
    QLineEdit *edtAdminPwdChk = nullptr;
    QLineEdit *edtServer = nullptr;
    QLineEdit *edtDatabase = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
    QCheckBox *chkNewDB = nullptr;
    QComboBox *cbFinBook = nullptr;
    QListWidget *lbFinYear = nullptr;
    QCheckBox *chkLinkFin = nullptr;
    QPlainTextEdit *memNote = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPrior = nullptr;
    QPushButton *btnNext = nullptr;

public Q_SLOTS:
    void onNext();
    void onPrior();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool checkPage(int page);
    bool refuse(QWidget *field, const QString &text);
    void offerLeftovers(BookCreation &creation, const NewBook &server);
    void goTo(int page);
    void markStep(int step);
    QList<QWidget *> fieldsOf(int page) const;

    QStringList bookCodes_;
    TdmPublic checkDm_; // the server page's checks connect here, never on the program's module
    bool centred_ = false;
};
